/*
 * Formats integers with the string's own AppendInt, and parses decimal text into int32_t, clamping
 * at the 32-bit bounds; one template serves both the narrow and the wide parser.
 */
#include "base/numbers.h"

namespace {

template <class T>
bool IsSpace(T c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class T>
int32_t Saturating(const T* text, bool* digits) {
  if (digits) *digits = false;
  if (!text) return 0;
  const T* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  const T* first = p;
  while (*p >= '0' && *p <= '9') {
    // Accumulation stops once v passes INT32_MAX + 1, which keeps v inside long long while later
    // digits are still consumed; "-2147483648" still reaches exactly INT32_MIN.
    if (v <= static_cast<long long>(INT32_MAX) + 1) v = v * 10 + (*p - '0');
    ++p;
  }
  if (digits) *digits = p != first;
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

CSmallStr DecimalText(long long value) {
  CSmallStr s;
  s.AppendInt(value);
  return s;
}

CSmallStrW DecimalTextW(long long value) {
  CSmallStrW s;
  s.AppendInt(value);
  return s;
}

int32_t ParseIntSaturating(const char* text, bool* digits) { return Saturating(text, digits); }
int32_t ParseIntSaturating(const wchar_t* text, bool* digits) { return Saturating(text, digits); }

int32_t ParseDigitsSaturating(const char* begin, const char* end) {
  long long v = 0;
  for (const char* p = begin; p < end; ++p) {
    v = v * 10 + (*p - '0');
    // Checked after each digit, so v never grows beyond long long.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}
