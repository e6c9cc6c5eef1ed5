// IScriptDilator: the player as the script engine sees it. Every statement that acts outside the
// script tree (configuration, movies, results, timers, commands) goes through these operations.
#pragma once

#include "base/smallstr.h"
#include "script/value.h"

class CXMLElement;

struct IScriptDilator {                                     // slot order matters
  virtual HRESULT LoadLayer(CXMLElement* element) = 0;      // 0
  virtual HRESULT LoadReference(CXMLElement* element) = 0;  // 1
  virtual HRESULT StartMovie(CXMLElement* element) = 0;     // 2
  // A failure means "not a configuration key": the engine then keeps the value as a variable.
  virtual HRESULT SetConfigValue(const char* key, const Value& value, const char* base) = 0;  // 3
  virtual HRESULT AddResult(const char* name, const Value& value) = 0;                        // 4
  virtual HRESULT SetTimeout(int delay, const char* text) = 0;                                // 5
  virtual HRESULT SetInterval(int delay, const char* text) = 0;                               // 6
  // Both texts are narrow ANSI; the player widens them for the command processor.
  virtual HRESULT SendCommand(const char* command, const char* argument) = 0;                // 7
  virtual HRESULT UpdateWindowLayout() = 0;                                                  // 8
  virtual HRESULT AttachPlayerWindow() = 0;                                                  // 9
  virtual HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) = 0;  // 10
  virtual HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) = 0;      // 11
  virtual HRESULT ChooseFullScreenMode() = 0;                                                // 12
  virtual HRESULT ChooseNativeResolution() = 0;                                              // 13
  virtual HRESULT Reserved14() = 0;                                                          // 14 does nothing

 protected:
  ~IScriptDilator() = default;  // not deleted through the interface; keeps the slot order
};
