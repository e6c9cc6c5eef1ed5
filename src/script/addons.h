// Add-ons: extra content packages "Addons\*.ulm" (relative to the current folder), each holding an
// "addon.xml" whose top-level statements extend the start script. They are applied after the start
// script has been loaded and prepared, before it runs.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/smallstr.h"

class CScriptEngine;
class CXMLParser;

// The add-on files to apply, as the engine enumerates them: "Addons\x.ulm" in the order found.
std::vector<CSmallStr> FindAddOnFiles();

// Reads each add-on's "addon.xml" through the engine's file loader with the add-on as its default
// package (so the add-on's own scripts, movies and data come from it), orders the documents by
// version text in byte order ("*" when there is none; a version seen before drops the later
// add-on), prepares each like a start script and appends copies of its top-level statements to the
// start script's top element. Unreadable add-ons, failed loads and failed preparations are skipped.
// True when at least one add-on file was found.
bool LoadAddOns(CScriptEngine& engine, const std::vector<CSmallStr>& files);
inline bool LoadAddOns(CScriptEngine& engine) { return LoadAddOns(engine, FindAddOnFiles()); }
