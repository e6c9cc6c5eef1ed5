// Add-ons: extra content packages "Addons\*.ulm" in the current folder, each holding an "addon.xml"
// whose top-level statements extend the start script. They are applied after the start script has
// been loaded and prepared, before it runs.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/smallstr.h"

class CScriptEngine;
class CXMLParser;

// The add-on files to apply, full paths (<current folder>\Addons\x.ulm) in the order the system
// lists them: files whose long name ends in ".ulm" (never a match by short name), with any
// characters (a name the ANSI code page cannot write is given by its short name).
std::vector<CSmallStr> FindAddOnFiles();

// Reads each add-on's "addon.xml" through the engine's file loader with the add-on as its default
// package (so the add-on's own scripts, movies and data come from it), orders the documents by
// version text in byte order ("*" when there is none; a version seen before drops the later
// add-on), prepares each like a start script and appends copies of its top-level statements to the
// start script's top element. Unreadable add-ons, failed loads and failed preparations are skipped.
// True when at least one add-on file was found.
bool LoadAddOns(CScriptEngine& engine, const std::vector<CSmallStr>& files);
inline bool LoadAddOns(CScriptEngine& engine) { return LoadAddOns(engine, FindAddOnFiles()); }
