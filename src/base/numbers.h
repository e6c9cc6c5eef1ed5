// Decimal text of integers: the one formatter and the parsers, each named for its rule.
#pragma once

#include <cstdint>

#include "base/smallstr.h"

// "-12", "0", "2147483648": plain decimal, no padding, no grouping.
CSmallStr DecimalText(long long value);
CSmallStrW DecimalTextW(long long value);

// The C rule: optional white space, an optional sign, then the leading digits; no digits give 0.
// Values beyond 32 bits saturate at INT32_MIN / INT32_MAX. *digits (optional) tells whether any
// digit was read.
int32_t ParseIntSaturating(const char* text, bool* digits = nullptr);
int32_t ParseIntSaturating(const wchar_t* text, bool* digits = nullptr);

// Digits only, from begin to end (no sign, no white space); beyond INT32_MAX saturates there.
int32_t ParseDigitsSaturating(const char* begin, const char* end);
