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

int CreateFolderPath(const char* path) {
  if (!path || !*path) return 1;
  CSmallStr p(path);
  for (int i = 1; i < p.GetLength(); ++i) {
    char c = p.Text()[i];
    if (c == '\\' || c == '/') CreateDirectoryA(p.Left(i).Text(), nullptr);
  }
  CreateDirectoryA(path, nullptr);
  return 1;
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
