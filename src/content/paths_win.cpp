/*
 * Win32 side of path handling: it finds the executable's folder, builds folder paths one level at
 * a time, and turns wide names into ANSI names that the narrow file functions can open. ExactAnsi
 * converts a wide text to the code page and back and accepts it only when the round trip matches.
 * NarrowPathOf and ListFilesEndingIn fall back to a file's short name when that check fails.
 * ListFilesEndingIn filters a wide wildcard search by long name, while CFileEnumerator passes a
 * narrow pattern straight through and keeps every match.
 */
#include "content/paths_win.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "content/paths.h"
#include "framework/handles.h"

CSmallStr ExecutableFolder() {
  // The buffer doubles from 1024 up to 65536 characters, seven tries in all; if every try fails,
  // the result is an empty string.
  for (DWORD cap = 1024; cap <= 65536; cap *= 2) {
    std::unique_ptr<char[]> name(new char[cap]);
    DWORD n = GetModuleFileNameA(nullptr, name.get(), cap);
    // A full buffer means the name was cut short.
    if (n == 0 || n >= cap) continue;
    // The parent step is resolved against the full module name, which leaves the executable's
    // folder in ResolvePath's '/' form.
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
// A two-character step such as "C:" is a drive root, which CreateDirectoryA cannot create.
bool IsDrive(const CSmallStr& step) { return step.GetLength() == 2 && step.Text()[1] == ':'; }

// Some systems answer "access denied" for an existing drive or share root rather than "exists".
bool MakeFolder(const CSmallStr& step) {
  // An empty step is the prefix in front of a leading separator: for "/a/b" FolderPrefixes yields
  // "" first.
  if (step.IsEmpty() || IsDrive(step)) return true;
  if (CreateDirectoryA(step.Text(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  DWORD attributes = GetFileAttributesA(step.Text());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

int CreateFolderPath(const char* path) {
  // A null or empty path counts as success.
  if (!path || !*path) return 1;
  bool all = true;
  // MakeFolder is called before the && so that a failed level does not stop the deeper levels from
  // being tried.
  for (const CSmallStr& step : FolderPrefixes(path)) all = MakeFolder(step) && all;
  // FolderPrefixes leaves out the last component, so the whole path is created here as the final
  // level.
  all = MakeFolder(CSmallStr(path)) && all;
  return all ? 1 : 0;
}

namespace {

// The ANSI code page's form of a wide text when it writes it exactly (checked by converting back,
// which also catches best-fit replacements); false otherwise. The narrow file functions use this
// code page.
bool ExactAnsi(const wchar_t* wide, CSmallStr* out) {
  if (!wide || !*wide) return false;
  // Passing -1 as the length makes both counts include the terminator, which is why the second
  // call must return exactly n.
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  std::unique_ptr<char[]> narrow(new char[n]);
  if (WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow.get(), n, nullptr, nullptr) != n) return false;
  int back = MultiByteToWideChar(CP_ACP, 0, narrow.get(), -1, nullptr, 0);
  if (back <= 0) return false;
  std::unique_ptr<wchar_t[]> again(new wchar_t[back]);
  if (MultiByteToWideChar(CP_ACP, 0, narrow.get(), -1, again.get(), back) != back) return false;
  if (wcscmp(again.get(), wide) != 0) return false;
  *out = narrow.get();
  return true;
}

std::wstring WideOfAnsi(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  // n includes the terminator; dropping it lets the caller append to the pattern.
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

// The long name ends in extension, ASCII letters compared without case.
bool EndsInExtension(const wchar_t* name, const char* extension) {
  size_t n = wcslen(name), e = strlen(extension);
  // The name must be longer than the extension, so a file named just ".pak" is not matched.
  if (n <= e) return false;
  for (size_t i = 0; i < e; ++i) {
    wchar_t a = name[n - e + i];
    char b = extension[i];
    if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a - L'A' + L'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    // Only A–Z are folded; any other character must match exactly.
    if (a != static_cast<unsigned char>(b)) return false;
  }
  return true;
}

}  // namespace

CSmallStr NarrowPathOf(const wchar_t* path) {
  CSmallStr narrow;
  if (ExactAnsi(path, &narrow)) return narrow;
  DWORD n = GetShortPathNameW(path, nullptr, 0);
  if (n == 0) return CSmallStr();
  std::unique_ptr<wchar_t[]> shortPath(new wchar_t[n]);
  DWORD got = GetShortPathNameW(path, shortPath.get(), n);
  // A result of got >= n means the short form grew between the two calls and did not fit.
  if (got == 0 || got >= n || !ExactAnsi(shortPath.get(), &narrow)) return CSmallStr();
  return narrow;
}

CSmallStr CurrentFolder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return CSmallStr();
  std::unique_ptr<wchar_t[]> wide(new wchar_t[n]);
  DWORD got = GetCurrentDirectoryW(n, wide.get());
  if (got == 0 || got >= n) return CSmallStr();
  CSmallStr folder = NarrowPathOf(wide.get());
  // A separator is added only when missing: "C:\" already ends in one.
  if (!folder.IsEmpty() && !folder.EndsWith("\\") && !folder.EndsWith("/")) folder.Append('\\');
  return folder;
}

std::vector<FoundFile> ListFilesEndingIn(const char* folder, const char* extension) {
  std::vector<FoundFile> files;
  if (!folder || !extension || !*extension) return files;
  std::wstring pattern = WideOfAnsi(folder);
  // For folder "C:\Games" and ".pak" the pattern becomes "C:\Games\*.pak".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  pattern += WideOfAnsi(extension);
  WIN32_FIND_DATAW fd;
  CFindHandle find(FindFirstFileW(pattern.c_str(), &fd));
  if (!find) return files;
  do {
    // The pattern matches short names too: only the long name decides.
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !EndsInExtension(fd.cFileName, extension)) continue;
    FoundFile f;
    // The long name is tried first, then the short name; a file that neither can express is
    // skipped.
    if (!ExactAnsi(fd.cFileName, &f.name) && !ExactAnsi(fd.cAlternateFileName, &f.name)) continue;
    f.attributes = fd.dwFileAttributes;
    f.created = fd.ftCreationTime;
    f.lastAccess = fd.ftLastAccessTime;
    f.lastWrite = fd.ftLastWriteTime;
    files.push_back(f);
  } while (FindNextFileW(find.Get(), &fd));
  return files;
}

void CFileEnumerator::Enumerate(std::vector<FoundFile>* found) {
  WIN32_FIND_DATAA fd;
  CFindHandle find(FindFirstFileA(pattern_.Text(), &fd));
  if (!find) return;
  do {
    FoundFile f;
    f.name = fd.cFileName;
    f.attributes = fd.dwFileAttributes;
    f.created = fd.ftCreationTime;
    f.lastAccess = fd.ftLastAccessTime;
    f.lastWrite = fd.ftLastWriteTime;
    found->push_back(f);
  } while (FindNextFileA(find.Get(), &fd));
}
