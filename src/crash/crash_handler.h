// The player's one crash handler. Whatever ends the process unplanned reaches it: an exception
// nothing handled, in any thread and any module (the plug-in, an extension, the player), through
// the process's unhandled-exception filter; a C runtime's abort (the player's own and the shared
// runtimes extensions use), through their SIGABRT handler; and the C++ runtime's terminate. It
// writes a text report and a minidump into the game's crash folder (<data folder>\crashes, the
// newest few kept), removes the extracted plug-in file, shows one message box and ends the process
// with a non-zero code (the exception's code; 3 for abort and termination, as the runtimes use).
//
// While it reports it allocates nothing of its own: everything it needs (the folder, the game's
// name, the texts, the minidump writer) is ready in fixed buffers beforehand, and the work runs on
// a thread of its own started at installation (a fresh stack, also after a stack overflow). A
// fault while reporting ends the process at once; a crash of another thread meanwhile waits for
// the end. Exceptions handled where they happen never reach it.
#pragma once

#include "crash/crash_trail.h"

class CGameIdentity;

struct CrashHandlerSettings {
  // The executable as built ("player.exe"): the name its symbols are kept under, whatever the game
  // maker renamed the file to.
  const char* executableName = nullptr;
  // The message box's caption and texts: "%1" stands for the module that failed, "%2" for the
  // folder of the report. Without a text no box is shown.
  const wchar_t* caption = nullptr;
  const wchar_t* reportedText = nullptr;    // a report was written
  const wchar_t* unreportedText = nullptr;  // none could be
  // Tests: runs on the reporting thread before anything is written (to make the handler fail).
  void (*beforeReport)() = nullptr;
};

// Installs the handler for the whole process (once; later calls only take new settings). False
// when the reporting thread could not be started: the handler then reports on the crashing thread.
bool InstallCrashHandler(const CrashHandlerSettings& settings);

// The crash folder follows the game's identity from now on: the game's name and the folder are
// taken now and after every change. Null stops following (before the identity goes); the last
// folder stays in use.
void FollowGameIdentity(CGameIdentity* identity);
// Sets the game's name and its data folder directly (ANSI, as the identity has them); the reports
// go to dataFolder\crashes.
void SetCrashGame(const char* gameName, const char* dataFolder);

// The process's trail of recent commands and requests, whose receiver the player installs.
CCrashTrail& CrashTrail();
