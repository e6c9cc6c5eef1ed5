// The roles the script engine acts through outside the script tree: the player (the movie, its
// layers, answers for the movie, configuration, host commands) and the timers. Each has a null
// object that fails every statement, which is what a statement meets in an engine without them.
#pragma once

#include "base/hresult.h"
#include "script/value.h"

class CXMLElement;
struct IFileLoader;

struct IScriptPlayer {
  virtual HRESULT LoadLayer(CXMLElement* element) = 0;
  virtual HRESULT LoadReference(CXMLElement* element) = 0;
  virtual HRESULT StartMovie(CXMLElement* element) = 0;
  // A failure means "not a configuration key": the engine then keeps the value as a variable.
  virtual HRESULT SetConfigValue(const char* key, const Value& value, const char* base) = 0;
  virtual HRESULT AddResult(const char* name, const Value& value) = 0;
  // Both texts are narrow ANSI; the player widens them for the command processor.
  virtual HRESULT SendCommand(const char* command, const char* argument) = 0;

 protected:
  ~IScriptPlayer() = default;
};

// The timeout and interval statements: text evaluated in the global scope after delay ms.
struct IScriptTimers {
  virtual HRESULT SetTimeout(int delay, const char* text) = 0;
  virtual HRESULT SetInterval(int delay, const char* text) = 0;

 protected:
  ~IScriptTimers() = default;
};

class CNullScriptPlayer : public IScriptPlayer {
 public:
  HRESULT LoadLayer(CXMLElement*) override { return E_FAIL; }
  HRESULT LoadReference(CXMLElement*) override { return E_FAIL; }
  HRESULT StartMovie(CXMLElement*) override { return E_FAIL; }
  HRESULT SetConfigValue(const char*, const Value&, const char*) override { return E_FAIL; }
  HRESULT AddResult(const char*, const Value&) override { return E_FAIL; }
  HRESULT SendCommand(const char*, const char*) override { return E_FAIL; }
};

class CNullScriptTimers : public IScriptTimers {
 public:
  HRESULT SetTimeout(int, const char*) override { return E_FAIL; }
  HRESULT SetInterval(int, const char*) override { return E_FAIL; }
};

// What an engine is built with: where its content comes from and the roles its statements reach.
// A null loader reads nothing; a null role is its null object.
struct ScriptRoles {
  IFileLoader* loader = nullptr;
  IScriptPlayer* player = nullptr;
  IScriptTimers* timers = nullptr;
};
