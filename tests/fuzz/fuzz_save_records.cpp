// Save-set files and save records from arbitrary bytes; and the bytes as a save-set name, whose
// file name must stay a single safe name inside the data folder.
#include <cctype>
#include <cstring>
#include <string>

#include "persist/save_set.h"
#include "persist/store_names.h"
#include "store_fuzz.h"

namespace {

using store_fuzz::Require;

// The file name must be 1 to 200 characters long. It must not start or end with a dot or space,
// and it may hold only printable characters outside the reserved set. Unless the name was
// shortened, undoing each %XX escape must give back the exact name.
void CheckFileName(const std::string& name) {
  std::string file = SaveSetFileName(name.c_str()).Text();
  Require(!file.empty() && file.size() <= 200);
  Require(file[0] != '.' && file[0] != ' ' && file.back() != '.' && file.back() != ' ');
  for (unsigned char c : file) Require(c >= 0x20 && c != 0x7F && !std::strchr("<>:\"/\\|?*", c));
  if (file.find("%~") != std::string::npos) return;  // shortened: a prefix and a hash
  std::string decoded;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '%') {
      // Each '%' must be followed by two hex digits inside the string.
      Require(i + 2 < file.size() && std::isxdigit(static_cast<unsigned char>(file[i + 1])) &&
              std::isxdigit(static_cast<unsigned char>(file[i + 2])));
      decoded += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += file[i];
    }
  }
  // An empty name is written as an escaped zero byte, so it decodes to a single '\0'.
  Require(name.empty() ? decoded == std::string(1, '\0') : decoded == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  auto write = [](const CSaveManager& s, CByteStream* out) { return s.WriteTo(out); };
  auto exercise = [](const CSaveManager& saves, const unsigned char*, size_t) {
    CSmallStr text;
    saves.ToXml(&text);
    CSaveManager copy(saves);
    for (const CSave& s : saves.Saves()) {
      // Every listed slot must be readable from the copy. Writing it again must not add a slot.
      Require(copy.GetData(s.slot, &text));
      copy.SetSave(s.slot, "t", "d");
    }
    Require(copy.Saves().size() <= saves.Saves().size());
    while (!copy.Saves().empty()) Require(SUCCEEDED(copy.RemoveSlot(copy.Saves().front().slot)));
  };
  store_fuzz::FuzzStoreFile<CSaveManager>(data, size, kSavesKey, true, write, exercise);
  // strnlen stops at the first zero byte, so the name is the input up to that byte, or all of it.
  CheckFileName(std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)));
  return 0;
}
