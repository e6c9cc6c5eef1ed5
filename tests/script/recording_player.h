// A player that records every call the script engine makes, one line per call.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "script/script_player.h"
#include "script/xml_reader.h"

// "TAG:text" for a Value: the tag name, then its text (raw payload for VT_BOOL).
inline std::string DescribeValue(const Value& v) {
  // 64 bytes holds the longest tag with a formatted number, such as "R8:" followed by a %g value.
  char buf[64];
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY:";
    case VT_NULL: return "NULL:";
    // The raw boolVal is printed, not true or false, so tests see the stored payload.
    case VT_BOOL: snprintf(buf, sizeof buf, "BOOL:%d", v.boolVal); return buf;
    case VT_I2: return std::string("I2:") + ValueToAnsi(v).Text();
    case VT_I4: return std::string("I4:") + ValueToAnsi(v).Text();
    case VT_UI4: return std::string("UI4:") + ValueToAnsi(v).Text();
    case VT_INT: return std::string("INT:") + ValueToAnsi(v).Text();
    case VT_UINT: return std::string("UINT:") + ValueToAnsi(v).Text();
    case VT_R8: snprintf(buf, sizeof buf, "R8:%g", v.dblVal); return buf;
    case VT_BSTR: return std::string("BSTR:") + ValueToAnsi(v).Text();
    // Unlisted types show their numeric vt, then whatever ValueToAnsi makes of the value.
    default: snprintf(buf, sizeof buf, "VT%d:", v.vt); return buf + std::string(ValueToAnsi(v).Text());
  }
}

// name[attr=value,...] of an element without its hidden attributes.
inline std::string DescribeElement(const CXMLElement* e) {
  // For <movie name='m' url='x'/> this gives "movie[name=m,url=x]", in the order Attributes()
  // iterates; with no visible attributes it gives just the name.
  std::string s = e->Name().Text();
  std::string attrs;
  for (const auto& kv : e->Attributes()) {
    // Hidden attributes such as __base__ are left out, so call lines do not vary with the loader's
    // base URL; elementBases records that separately.
    if (kv.second.hidden) continue;
    if (!attrs.empty()) attrs += ",";
    attrs += std::string(kv.first.Text()) + "=" + kv.second.value.Text();
  }
  return attrs.empty() ? s : s + "[" + attrs + "]";
}

// Plays both the player role and the timer role. Each accepted callback appends one line to calls,
// so a test can compare the engine's whole call sequence at once.
class RecordingPlayer : public IScriptPlayer, public IScriptTimers {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> bases;         // base text of each SetConfigValue call
  std::vector<std::string> elementBases;  // hidden __base__ of each element handed to load, ref, movie
  // Only these keys are accepted; any other key gets E_INVALIDARG and leaves no trace in calls or
  // bases.
  std::set<std::string> configKeys{"GAMENAME", "GAMESAVES", "CAPTION", "AS30CALLBACK"};

  HRESULT LoadLayer(CXMLElement* e) override { return Element("LoadLayer", e); }
  HRESULT LoadReference(CXMLElement* e) override { return Element("LoadReference", e); }
  HRESULT StartMovie(CXMLElement* e) override { return Element("StartMovie", e); }
  HRESULT SetConfigValue(const char* key, const Value& value, const char* base) override {
    if (!configKeys.count(key)) return E_INVALIDARG;
    calls.push_back(std::string("SetConfigValue ") + key + "=" + DescribeValue(value));
    bases.push_back(base);
    return S_OK;
  }
  HRESULT AddResult(const char* name, const Value& value) override {
    calls.push_back(std::string("AddResult ") + name + "=" + DescribeValue(value));
    return S_OK;
  }
  HRESULT SetTimeout(int delay, const char* text) override { return Timer("SetTimeout", delay, text); }
  HRESULT SetInterval(int delay, const char* text) override { return Timer("SetInterval", delay, text); }
  HRESULT SendCommand(const char* command, const char* argument) override {
    calls.push_back(std::string("SendCommand ") + command + "|" + argument);
    return S_OK;
  }

  // An engine's roles, both this recorder.
  ScriptRoles Roles(IFileLoader* loader) { return ScriptRoles{loader, this, this}; }

 private:
  HRESULT Element(const char* what, CXMLElement* e) {
    calls.push_back(std::string(what) + " " + DescribeElement(e));
    // DescribeElement skips hidden attributes, so __base__ is read here directly; an element
    // without one adds whatever Attribute returns for a missing name.
    elementBases.push_back(e->Attribute("__base__").Text());
    return S_OK;
  }
  HRESULT Timer(const char* what, int delay, const char* text) {
    // A line reads, for example, "SetTimeout 100 <text>": delay in decimal, then the script text
    // as given.
    calls.push_back(std::string(what) + " " + std::to_string(delay) + " " + text);
    return S_OK;
  }
};
