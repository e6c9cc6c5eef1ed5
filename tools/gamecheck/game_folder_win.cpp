/*
 * Resolves a folder argument to the absolute form the checker keeps, and lists files of one
 * extension. To do so it turns '/' back into '\' and uses the player's own listing.
 */
#include <windows.h>

#include "content/paths_win.h"
#include "game_folder.h"

namespace gamecheck {

std::string GameFolder(const std::string& folder) {
  char full[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  // Zero is a failure; a value at least the buffer size is the size that would have been needed,
  // so a path that long is refused.
  if (n == 0 || n >= sizeof full) return std::string();
  DWORD attributes = GetFileAttributesA(full);
  // A file, or a path that does not exist, gives "" just like a failed resolve.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string();
  std::string s = full;
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::vector<std::string> FilesEndingIn(const std::string& folder, const char* extension) {
  std::string path = folder;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::vector<std::string> names;
  for (const FoundFile& f : ListFilesEndingIn(path.c_str(), extension)) names.push_back(f.name.Text());
  return names;
}

}  // namespace gamecheck
