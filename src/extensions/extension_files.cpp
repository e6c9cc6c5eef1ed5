/*
 * Decides from plain strings which found names count as extension libraries, the order they load
 * in, and how a folder and a name join into a '\\'-separated path. IsFullPath must accept the
 * folder before any join happens.
 */
#include "extensions/extension_files.h"

#include <algorithm>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsPlainDllName(const CSmallStr& name) {
  const int n = name.GetLength();
  // ".dll" alone is a name without a stem, which the system would not look for as a library.
  if (n <= 4 || name.Right(4).CompareNoCase(".dll") != 0) return false;
  // Any separator or ':' marks a path or a drive-relative name, not a plain file name.
  for (int i = 0; i < n; ++i)
    if (IsSeparator(name.Text()[i]) || name.Text()[i] == ':') return false;
  return true;
}

}  // namespace

CSmallStr ForwardSlashFolder(const char* folder) {
  CSmallStr s(folder ? folder : "");
  if (s.IsEmpty()) return s;
  s.Replace('\\', '/');
  if (!s.EndsWith("/")) s.Append('/');
  return s;
}

bool IsFullPath(const char* path) {
  if (!path) return false;
  const char c = path[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (letter && path[1] == ':' && IsSeparator(path[2])) return true;
  // Two separators must be followed by a character that is not a separator, so a lone separator or
  // three in a row fail. Short-circuiting stops the reads at a string's terminator.
  return IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] && !IsSeparator(path[2]);
}

std::vector<CSmallStr> ExtensionLoadOrder(const std::vector<CSmallStr>& found) {
  std::vector<CSmallStr> names;
  for (const CSmallStr& name : found)
    if (IsPlainDllName(name)) names.push_back(name);
  std::sort(names.begin(), names.end(), [](const CSmallStr& a, const CSmallStr& b) {
    // Names equal after case folding fall back to byte order, so "B.dll", "a.dll" and "A.dll" load
    // as "A.dll", "a.dll", "B.dll".
    const int folded = a.CompareNoCase(b.Text());
    return folded != 0 ? folded < 0 : a.Compare(b.Text()) < 0;
  });
  return names;
}

CSmallStr ExtensionLibraryPath(const char* folder, const char* name) {
  if (!IsFullPath(folder) || !name || !*name) return CSmallStr();
  CSmallStr path(folder);
  path.Replace('/', '\\');
  if (!path.EndsWith("\\")) path.Append('\\');
  path.Append(name);
  return path;
}
