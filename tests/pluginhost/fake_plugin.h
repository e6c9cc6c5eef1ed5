// A small plug-in DLL for the host's tests: it fills the plug-in table, records every call the
// host makes into a text log, and lets the test steer its answers through FakeControl().
#pragma once

#include "pluginhost/npapi.h"

struct FakePluginControl {
  // One line per call, "\n"-separated.
  char log[1 << 16];
  int logLength;

  // write: > 0 accepts up to that many bytes; 0 accepts none; < 0 is returned as it is.
  int writeAnswer;
  NPError setwindowResult;
  // Bytes received by write, at their offsets (the first 8 KiB).
  unsigned char received[8192];

  NPNetscapeFuncs* browser;  // the table handed to NP_Initialize
  NPP lastInstance;
  void* lastBrowserData;  // instance->ndata at the last call that took the instance

  // The scriptable object's CallFunction.
  bool callFunctionAnswer;       // what invoke returns
  const char* callFunctionText;  // when non-null, the string result
  char lastInvokeXml[8192];

  // GetVariable stub: 0 answers getVariableText, 1 answers null, 2 gives no answer.
  int getVariableMode;
  char getVariableText[256];
  char lastVariableName[256];

  // Called by every write before it reads the bytes (the test's own code, in the host's process).
  void (*duringWrite)(void* context);
  void* duringWriteContext;
};

typedef FakePluginControl* (*FakeControlFunc)();
// Sends an fscommand the way the movie runtime does: FindClass, GetMethodID, CallMethod.
typedef void (*FakeFsCommandFunc)(const char* command, const char* argument);
