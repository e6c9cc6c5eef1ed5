// UTF-8 <-> UTF-16 by the standard algorithms, portable.
#include <cstdint>
#include <string>

#include "base/text.h"

namespace {

// Written for each maximal ill-formed part under kReplace, and for each unpaired surrogate in the
// other direction.
const uint32_t kReplacement = 0xFFFD;

template <class T>
int LengthOf(const T* text, int length) {
  // A non-negative length is taken as given; callers still stop early at a zero unit inside it.
  if (length >= 0) return length;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

// Decodes one scalar value at s[0..n); returns the bytes it used, or 0 when the sequence is
// ill-formed. *bad then holds the length of its maximal ill-formed part (at least 1).
int DecodeOne(const unsigned char* s, int n, uint32_t* value, int* bad) {
  uint32_t c = s[0];
  if (c < 0x80) {
    *value = c;
    return 1;
  }
  int extra;
  uint32_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only begin overlong two-byte forms, so they fall to the final branch with
  // continuation bytes and F5..FF, one bad byte each.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    c &= 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    c &= 0x0F;
    // After E0 and F0 the tightened ranges reject overlong forms; after F4 they reject values
    // beyond U+10FFFF.
    if (s[0] == 0xE0) low = 0xA0;
    if (s[0] == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    c &= 0x07;
    if (s[0] == 0xF0) low = 0x90;
    if (s[0] == 0xF4) high = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (int k = 1; k <= extra; ++k) {
    // A byte past n reads as 0 and fails every check: with n = 2, E2 82 gives bad = 2, one
    // replacement for both bytes.
    uint32_t b = k < n ? s[k] : 0;
    bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    // The failing byte is not consumed, so it is decoded again as the start of the next sequence.
    if (!ok) {
      *bad = k;
      return 0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  *value = c;
  return extra + 1;
}

template <class Out>
void PutUtf16(Out& out, uint32_t c) {
  // U+1F600 becomes 0xF600 here, giving high 0xD83D (0xF600 >> 10 = 0x3D) and low 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

CSmallStrW Utf8ToWide(const char* utf8, IllFormed rule, int length) {
  if (!utf8) return CSmallStrW();
  int n = LengthOf(utf8, length);
  std::wstring out;
  out.reserve(static_cast<size_t>(n));  // never more units than bytes
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  int i = 0;
  while (i < n && s[i]) {
    uint32_t c = 0;
    int bad = 0;
    int used = DecodeOne(s + i, n - i, &c, &bad);
    if (used == 0) {
      // kStop returns what was decoded before the ill-formed part and drops the rest.
      if (rule == IllFormed::kStop) break;
      out.push_back(static_cast<wchar_t>(kReplacement));
      i += bad;
      continue;
    }
    PutUtf16(out, c);
    i += used;
  }
  return CSmallStrW(out.c_str(), static_cast<int>(out.size()));
}

CSmallStr WideToUtf8(const wchar_t* wide, IllFormed rule, int length) {
  if (!wide) return CSmallStr();
  int n = LengthOf(wide, length);
  std::string out;
  // One unit gives at most three bytes and a surrogate pair gives four for two units, so three per
  // unit covers every case.
  out.reserve(static_cast<size_t>(n) * 3);
  for (int i = 0; i < n && wide[i]; ++i) {
    // Only the low 16 bits are read, so a wider wchar_t is still treated as one UTF-16 unit.
    uint32_t c = static_cast<uint32_t>(wide[i]) & 0xFFFFu;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate at the end of the given length pairs with 0 and so is treated as
      // unpaired.
      uint32_t d = i + 1 < n ? static_cast<uint32_t>(wide[i + 1]) & 0xFFFFu : 0;
      if (d >= 0xDC00 && d <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        ++i;
      } else {
        if (rule == IllFormed::kStop) break;
        c = kReplacement;
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      if (rule == IllFormed::kStop) break;
      c = kReplacement;
    }
    PutUtf8(out, c);
  }
  return CSmallStr(out.c_str(), static_cast<int>(out.size()));
}

// The temporary wide string lives to the end of the full expression, so its Text() stays valid
// during the outer call.
CSmallStr AnsiToUtf8(const char* ansi) { return WideToUtf8(AnsiToWide(ansi).Text(), IllFormed::kStop); }

CSmallStr Utf8ToAnsi(const char* utf8) { return WideToAnsi(Utf8ToWide(utf8, IllFormed::kStop).Text()); }
