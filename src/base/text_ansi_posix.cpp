// Without a thread code page the ANSI form is Latin-1: the byte-for-unit conversion.
#include "base/text.h"

CSmallStrW AnsiToWide(const char* ansi) { return ansi ? CSmallStrW(ansi) : CSmallStrW(); }

CSmallStr WideToAnsi(const wchar_t* wide) { return wide ? CSmallStr(wide) : CSmallStr(); }
