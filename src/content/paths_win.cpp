#include "content/paths_win.h"

#include <memory>

#include "content/paths.h"

namespace {
CSmallStr g_folderOverride;
bool g_hasOverride = false;
}  // namespace

void SetExecutableFolderForTesting(const char* folder) {
  g_hasOverride = folder != nullptr;
  g_folderOverride = folder;
}

CSmallStr ExecutableFolder() {
  if (g_hasOverride) return g_folderOverride;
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

char* Utf16ToUtf8(const wchar_t* text) {
  if (!text) return nullptr;
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  char* out = new char[n];
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, nullptr, nullptr) != n) {
    delete[] out;
    return nullptr;
  }
  return out;
}

wchar_t* Utf8ToUtf16(const char* text) {
  if (!text) return nullptr;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  wchar_t* out = new wchar_t[n];
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out, n) != n) {
    delete[] out;
    return nullptr;
  }
  return out;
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
