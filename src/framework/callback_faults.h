// Faults in foreign code that a window callback runs (the plug-in, an extension library) must end
// the process through its unhandled-exception handling. Left alone, some systems drop an exception
// that reaches the boundary of a window callback (32-bit processes on 64-bit Windows, and Wine):
// the callback just returns, and start-up, which runs inside the main window's creation, would stop
// halfway and leave a blank window that never ends.
#pragma once

#include <windows.h>

// Turns that dropping off for the whole process through kernel32's user-mode callback exception
// policy, where the system has it (looked up at run time: older systems and Wine lack it). True
// when the policy was found and is now off. Call once at process start.
bool KeepCallbackFaults();

// Lives on the stack of a window procedure: an exception that nothing called from there handles
// goes to the process's unhandled-exception filter (where a crash handler sits) and then ends the
// process with the exception's code, before the system's callback boundary could drop it. Inner
// handlers (the foreign code's own) see every exception first.
class CCallbackFaultFrame {
 public:
  CCallbackFaultFrame();
  ~CCallbackFaultFrame();
  CCallbackFaultFrame(const CCallbackFaultFrame&) = delete;
  CCallbackFaultFrame& operator=(const CCallbackFaultFrame&) = delete;

 private:
  EXCEPTION_REGISTRATION_RECORD record_;
};

// Lives on the stack of code that must not fail in turn (a crash handler's own work): an
// exception that nothing called from there handles ends the process at once with exitCode,
// without going to any filter.
class CExitOnFaultFrame {
 public:
  explicit CExitOnFaultFrame(UINT exitCode);
  ~CExitOnFaultFrame();
  CExitOnFaultFrame(const CExitOnFaultFrame&) = delete;
  CExitOnFaultFrame& operator=(const CExitOnFaultFrame&) = delete;

 private:
  struct Record {
    EXCEPTION_REGISTRATION_RECORD frame;  // first: the system passes its address to the handler
    UINT exitCode;
  } record_;
};
