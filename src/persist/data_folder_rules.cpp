/*
 * Turns a saves name into a relative folder path and sizes store file names. SafeSavesPath splits
 * the name into steps, drops a first-step drive and dot steps, and passes each remaining step
 * through SafeStep. SafeStep replaces forbidden characters, cuts trailing dots and spaces, and
 * prefixes device names found by IsDeviceName. StoreFileNameLimit is separate arithmetic.
 */
#include "persist/data_folder_rules.h"

#include <cstring>
#include <vector>

namespace {

bool IsDeviceName(const CSmallStr& step) {
  // Windows reads a device name also with an extension or trailing spaces before it.
  int end = step.Find('.');
  if (end < 0) end = step.GetLength();
  while (end > 0 && step.Text()[end - 1] == ' ') --end;
  CSmallStr base = step.Left(end);
  base.MakeUpper();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices)
    if (base == d) return true;
  // COM and LPT take a digit 1-9, or the superscripts 1, 2, 3 (Latin-1 bytes), which newer
  // Windows versions also treat as devices.
  if (base.GetLength() == 4 && (base.StartsWith("COM") || base.StartsWith("LPT"))) {
    unsigned char n = static_cast<unsigned char>(base.Text()[3]);
    return (n >= '1' && n <= '9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
  }
  return false;
}

CSmallStr SafeStep(const char* text, int n) {
  std::vector<char> out(text, text + n);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("<>:\"|?*", c)) c = '_';
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  CSmallStr step(out.data(), static_cast<int>(out.size()));
  if (step.IsEmpty()) return step;
  if (IsDeviceName(step)) {
    CSmallStr prefixed("_");
    prefixed.Append(step);
    return prefixed;
  }
  return step;
}

bool IsDriveStep(const char* text, int n) {
  return n == 2 && text[1] == ':' && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

CSmallStr SafeSavesPath(const char* savesName) {
  CSmallStr result;
  const char* p = savesName ? savesName : "";
  bool first = true;
  while (true) {
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') ++end;
    int n = static_cast<int>(end - p);
    // Only the first step can be a drive, so "C:\Saves" yields "Saves", while "Saves\C:" keeps the
    // step and its colon becomes '_', giving "Saves\C_".
    bool drive = first && IsDriveStep(p, n);
    first = false;
    if (!drive && !(n == 1 && p[0] == '.') && !(n == 2 && p[0] == '.' && p[1] == '.')) {
      CSmallStr step = SafeStep(p, n);
      if (!step.IsEmpty()) {
        if (!result.IsEmpty()) result.Append('\\');
        result.Append(step);
      }
    }
    // A trailing separator leads to one last empty step, which SafeStep returns empty and nothing
    // is appended.
    if (!*end) break;
    p = end + 1;
  }
  if (result.IsEmpty()) result = "GameBase";
  return result;
}

int StoreFileNameLimit(int folderLength, int tempSuffix) {
  // With a 100-character folder and a 4-character suffix, room is 259 - 100 - 1 - 4 = 154, which
  // lies inside the clamp and is returned as is.
  int room = 259 - folderLength - 1 - tempSuffix;
  if (room > 200) return 200;
  if (room < 32) return 32;
  return room;
}
