// DEBUG_ASSERT marks a programming error at an internal seam: a condition every caller inside the
// player keeps (an out-parameter that is never null, a name that is always there). A debug build
// stops at once, naming the condition and the place; a release build checks nothing. Input from
// outside (the movie, the plug-in, files, extension libraries) is checked with a failure status
// instead, never asserted.
#pragma once

// Writes where the assertion failed to stderr and ends the process.
[[noreturn]] void DebugAssertionFailed(const char* condition, const char* file, int line);

#ifdef NDEBUG
#define DEBUG_ASSERT(condition) static_cast<void>(0)
#else
#define DEBUG_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : DebugAssertionFailed(#condition, __FILE__, __LINE__))
#endif
