#include "content/paths_win.h"

#include <memory>

#include "content/paths.h"

CSmallStr ExecutableFolder() {
  for (DWORD cap = 1024; cap <= 65536; cap *= 2) {
    std::unique_ptr<char[]> name(new char[cap]);
    DWORD n = GetModuleFileNameA(nullptr, name.get(), cap);
    // A full buffer means the name was cut short.
    if (n == 0 || n >= cap) continue;
    return ResolvePath("..\\", name.get());
  }
  return CSmallStr();
}

CSmallStr InExecutableFolder(const char* name) {
  CSmallStr s = ExecutableFolder();
  s.Append(name);
  return s;
}

namespace {
bool IsDrive(const CSmallStr& step) { return step.GetLength() == 2 && step.Text()[1] == ':'; }

// Some systems answer "access denied" for an existing drive or share root rather than "exists".
bool MakeFolder(const CSmallStr& step) {
  if (step.IsEmpty() || IsDrive(step)) return true;
  if (CreateDirectoryA(step.Text(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  DWORD attributes = GetFileAttributesA(step.Text());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

int CreateFolderPath(const char* path) {
  if (!path || !*path) return 1;
  bool all = true;
  for (const CSmallStr& step : FolderPrefixes(path)) all = MakeFolder(step) && all;
  all = MakeFolder(CSmallStr(path)) && all;
  return all ? 1 : 0;
}

void CFileEnumerator::Enumerate(std::vector<FoundFile>* found) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern_.Text(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    FoundFile f;
    f.name = fd.cFileName;
    f.attributes = fd.dwFileAttributes;
    f.created = fd.ftCreationTime;
    f.lastAccess = fd.ftLastAccessTime;
    f.lastWrite = fd.ftLastWriteTime;
    found->push_back(f);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}
