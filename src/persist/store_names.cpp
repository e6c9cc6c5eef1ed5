#include "persist/store_names.h"

#include <cstring>
#include <string>

#include "base/name_hash.h"
#include "store_keys.h"

const char kSavesKey[] = SAVES_KEY_VALUE;
const char kScoresKey[] = SCORES_KEY_VALUE;
const char kRegistryKey[] = REGISTRY_KEY_VALUE;

const char kHighScoreFile[] = "bstscore.dat";
const char kRegistryFile[] = "localrgs.dat";
const char kAllUsersScope[] = ".DEFAULT";

// File names of save sets. Every byte that a file name cannot hold as itself is written as %XX
// (two upper-case hex digits), '%' included, so the encoding can be read back and two names never
// share a file through it. '%' is therefore always followed by two hex digits in an encoded name;
// a name too long for the limit becomes a prefix of its encoded form, "%~" (which no encoded name
// contains) and the FNV-1a 64-bit hash of the whole set name in 16 upper-case hex digits. The hash
// is taken with ASCII letters in lower case, so that long names differing only in case share a
// file as short ones do on Windows; other names can then only share a file when they share that
// prefix and their hashes collide.
namespace {

const char kHex[] = "0123456789ABCDEF";
constexpr int kHashedTail = 2 + 16;  // "%~" and the hash
constexpr int kShortestLimit = 32;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const char* a, size_t n, const char* word) {
  size_t k = std::strlen(word);
  if (k != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != word[i]) return false;
  return true;
}

// Windows opens a device for these names, also with an extension ("nul.txt") and with spaces
// before the dot. COM and LPT take a digit 1-9, or the superscripts 1, 2, 3 (Latin-1 bytes), which
// newer Windows versions also treat as devices.
bool IsDeviceName(const char* name) {
  size_t base = 0;
  while (name[base] && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  for (const char* word : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (SameNoCase(name, base, word)) return true;
  if (base == 4 && (SameNoCase(name, 3, "COM") || SameNoCase(name, 3, "LPT"))) {
    unsigned char d = static_cast<unsigned char>(name[3]);
    return (d >= '1' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
  }
  return false;
}

bool NeedsEncoding(unsigned char c, size_t i, size_t n, bool device, SetNameRule rule) {
  if (c < 0x20 || c == 0x7F || std::strchr("<>:\"/\\|?*%", c)) return true;
  // "SAVEGA~1" may be another file's short name, through which Windows would open that file.
  if (c == '~' && rule == SetNameRule::kCurrent) return true;
  if ((i == 0 || i + 1 == n) && (c == '.' || c == ' ')) return true;
  return i == 0 && device;
}

}  // namespace

CSmallStr SaveSetFileName(const char* setName, int maxLength, SetNameRule rule) {
  const char* name = setName ? setName : "";
  size_t n = std::strlen(name);
  // No set name holds a zero byte, so "%00" is free for the empty name (an empty file name would
  // be the folder itself).
  if (n == 0) return CSmallStr("%00");
  bool device = IsDeviceName(name);
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (NeedsEncoding(c, i, n, device, rule)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (maxLength < kShortestLimit) maxLength = kShortestLimit;
  if (out.size() > static_cast<size_t>(maxLength)) {
    size_t keep = static_cast<size_t>(maxLength - kHashedTail);
    // Never cut through a %XX.
    if (out[keep - 1] == '%') keep -= 1;
    else if (out[keep - 2] == '%') keep -= 2;
    out.resize(keep);
    out += "%~";
    out += NameHashText(name, HashCase::kFoldAscii).Text();
  }
  return CSmallStr(out.c_str());
}
