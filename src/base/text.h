// Text conversions between the player's text forms: narrow ANSI (the thread's code page), UTF-8
// and wide UTF-16 (one unit per wchar_t, also where wchar_t is wider). The byte-for-unit form is
// CSmallStrT's own conversion between its narrow and wide instances.
//
// Every conversion takes time linear in the text: the result is sized first, then filled.
#pragma once

#include "base/smallstr.h"

// What a conversion does with an ill-formed UTF-8 sequence or an unpaired UTF-16 surrogate.
enum class IllFormed {
  kReplace,  // U+FFFD for each maximal ill-formed part, and go on (the platform's own rule)
  kStop,     // the text ends before it
};

// length < 0: up to the terminating zero. A null text gives an empty string.
CSmallStrW Utf8ToWide(const char* utf8, IllFormed rule = IllFormed::kReplace, int length = -1);
CSmallStr WideToUtf8(const wchar_t* wide, IllFormed rule = IllFormed::kReplace, int length = -1);

// The thread's ANSI code page on Windows; elsewhere Latin-1 (units above 0xFF become '?').
CSmallStrW AnsiToWide(const char* ansi);
CSmallStr WideToAnsi(const wchar_t* wide);

// ANSI <-> UTF-8 through UTF-16, stopping at an ill-formed sequence.
CSmallStr AnsiToUtf8(const char* ansi);
CSmallStr Utf8ToAnsi(const char* utf8);
