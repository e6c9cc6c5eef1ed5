// Loading a system library from the system folder only, never a same-named file that a game
// folder (searched first by name) might hold. Allocates nothing, so a crash handler may use it.
#pragma once

#include <windows.h>

// `name` is a file name such as L"winmm.dll"; null when the library is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);
