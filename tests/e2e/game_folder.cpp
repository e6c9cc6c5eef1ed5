/*
 * Builds and tears down a throw-away game folder for one end-to-end test. The constructor picks a
 * fresh directory under the temporary folder, the add and write methods fill it with the built
 * player, other build products, plain files and packages, and the destructor deletes the whole
 * tree. Package entries go through BuildPackage with the default content key, and Trace splits the
 * movie runtime's trace file into lines. Free helpers remove a game's data folder, hash bytes the
 * way the trace prints them, and search trace lines by prefix.
 */
#include "game_folder.h"

#include "content/package_writer.h"
#include "content/paths.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

// Depth first: each subfolder is emptied and removed before this folder's own RemoveDirectoryA at
// the end; failures along the way are ignored, so a file still in use leaves part of the tree in
// place.
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      // The listing includes the folder itself and its parent; following them would recurse upward
      // instead of down.
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(full.c_str());
      }
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
  }
  ::RemoveDirectoryA(dir.c_str());
}

std::string DataFolder(const std::string& savesName) {
  char appData[MAX_PATH] = {};
  ::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::string(appData) + "\\Brivel\\" + savesName;
}

void RemoveDataFolder(const std::string& savesName) {
  // With an empty name the path would be the Brivel folder that holds every game's data folder, so
  // nothing is removed.
  if (!savesName.empty()) RemoveTree(DataFolder(savesName));
}

std::string PlayerExe() { return PLAYER_EXE; }

GameFolder::GameFolder() {
  char tmp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, tmp);
  // The counter lives across instances and, with the process id, gives each folder a new name,
  // e.g. zgame_1234_1 then zgame_1234_2; a name that already exists makes CreateDirectoryA fail
  // and the loop tries the next one.
  static int counter = 0;
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof name, "zgame_%lu_%d", ::GetCurrentProcessId(), ++counter);
    path_ = std::string(tmp) + name;
    if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
}

GameFolder::~GameFolder() { RemoveTree(path_); }

std::string GameFolder::AddPlayer() const {
  std::string dst = File("player.exe");
  ::CopyFileA(PlayerExe().c_str(), dst.c_str(), FALSE);
  return dst;
}

bool GameFolder::AddBuilt(const std::string& name) const {
  std::string player = PlayerExe();
  std::string source = player.substr(0, player.find_last_of('\\') + 1) + name;
  return ::CopyFileA(source.c_str(), File(name).c_str(), FALSE) != FALSE;
}

bool GameFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(File(name), std::ios::binary);
  f << bytes;
  return static_cast<bool>(f);
}

bool GameFolder::Read(const std::string& name, std::string* bytes) const {
  std::ifstream f(File(name), std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  // Streams the whole file in binary; when it cannot be opened *bytes is left as it was.
  s << f.rdbuf();
  *bytes = s.str();
  return true;
}

bool GameFolder::Exists(const std::string& name) const {
  return ::GetFileAttributesA(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool GameFolder::WritePackage(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                              bool compressed) const {
  std::vector<PackageSource> entries;
  for (auto& f : files) entries.push_back({f.first, std::vector<unsigned char>(f.second.begin(), f.second.end())});
  std::vector<unsigned char> bytes;
  std::string error;
  if (!BuildPackage(entries, compressed, kDefaultContentKey, &bytes, &error)) return false;
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> GameFolder::Trace() const {
  std::string all;
  std::vector<std::string> lines;
  if (!Read("trace.txt", &all)) return lines;
  size_t start = 0;
  // A trailing newline ends the loop without an empty last line, and a CR before each LF is
  // dropped: "a\r\nb\n" gives the two lines a and b.
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Crc32Hex(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Bitwise reflected CRC-32: 0u - (crc & 1u) is all ones when the low bit is set, so the
    // polynomial is XORed in without a branch. Empty input gives 00000000.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char out[9];
  std::snprintf(out, sizeof out, "%08X", crc ^ 0xFFFFFFFFu);
  return out;
}

int FindLine(const std::vector<std::string>& lines, const std::string& prefix, int from) {
  // A negative from, such as the -1 another FindLine returns, starts the search at 0; a line
  // shorter than the prefix compares unequal.
  for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
  return -1;
}
