/*
 * Each byte, ASCII-folded first under kFoldAscii, is mixed into a 64-bit FNV-1a state that is then
 * written as hex.
 */
#include "base/name_hash.h"

#include <cstdint>

CSmallStr NameHashText(const char* name, HashCase rule) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (const char* p = name ? name : ""; *p; ++p) {
    char c = *p;
    if (rule == HashCase::kFoldAscii && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  static const char kHex[] = "0123456789ABCDEF";
  char text[17];
  // Most significant nibble first: shift 60 fills text[0] and shift 0 fills text[15].
  for (int i = 0; i < 16; ++i) text[i] = kHex[(h >> (60 - 4 * i)) & 0xF];
  text[16] = 0;
  return CSmallStr(text);
}
