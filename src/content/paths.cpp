/*
 * Splits content names that can name a package inside a URL-style prefix, resolves relative paths
 * containing "../" against a base, and reads whole files into buffers. A name holding the base
 * prefix and the end marker yields the package between them and the path after them. Any other
 * name goes to the default package unchanged. The build must define the content key.
 */
#include "content/paths.h"

#include <cstdio>
#include <new>

#ifndef CONTENT_KEY_VALUE
#error "CONTENT_KEY_VALUE must be defined by the build"
#endif

const char kBaseUrl[] = "http://game.zentrova.invalid/";
const char kDiskPackage[] = "HDD_ABSOLUTE_PATH";
const char kEndOfStory[] = "/end_of_story";
const char kDefaultPackage[] = "data.pak";
const char kDefaultContentKey[] = CONTENT_KEY_VALUE;

void SplitContentUrl(const char* name, const char* defaultPackage, CSmallStr* path, CSmallStr* package) {
  CSmallStr copy(name);
  copy.Replace('\\', '/');
  // With the prefix and then the marker, the package is the text between them, and the path is the
  // rest after skipping separators. For example, prefix + "pk/end_of_story//a/b.png" gives "pk"
  // and "a/b.png".
  int base = copy.Find(kBaseUrl);
  if (base >= 0) {
    int from = base + static_cast<int>(sizeof(kBaseUrl) - 1);
    int end = copy.Find(kEndOfStory, from);
    if (end >= 0) {
      if (package) *package = copy.Mid(from, end - from);
      int at = end + static_cast<int>(sizeof(kEndOfStory) - 1);
      while (at < copy.GetLength() && (copy.Text()[at] == '/' || copy.Text()[at] == '\\')) ++at;
      if (path) *path = copy.Mid(at);
      return;
    }
  }
  if (package) *package = defaultPackage ? defaultPackage : kDefaultPackage;
  if (path) *path = name;
}

CSmallStr ResolvePath(const char* relative, const char* base) {
  CSmallStr r(relative);
  r.Replace('\\', '/');
  // A name already holding the prefix is returned as given, separators included.
  if (r.StartsWith(kBaseUrl)) return CSmallStr(relative);
  CSmallStr p;
  SplitContentUrl(r, nullptr, &p, nullptr);
  CSmallStr s(base);
  s.Append(p);
  s.Replace('\\', '/');
  // Each step drops the folder before a "../"; one at the very start has nothing to drop.
  for (;;) {
    // For example, "a/b/../c": k = 4, t = "a/b", and the slash at 1 gives "a" + "/c" = "a/c". In
    // "b/../c", t has no slash, so only "c" remains.
    int k = s.Find("../");
    if (k <= 0) break;
    CSmallStr t = s.Left(k - 1);
    int slash = t.ReverseFind('/');
    if (slash >= 0) {
      CSmallStr joined = t.Left(slash);
      joined.Append(s.Mid(k + 2));
      s = joined;
    } else {
      s = s.Mid(k + 3);
    }
  }
  return s;
}

HRESULT ReadWholeFile(const char* path, CSmartBuffer* out) {
  if (out) out->Release();
  if (!path || !out) return E_INVALIDARG;
  FILE* f = std::fopen(path, "rb");
  if (!f) return E_FAIL;
  long n = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
  // The size comes from seeking to the end. Over INT32_MAX it is refused, because buffer sizes are
  // 32-bit.
  if (n < 0 || n > 0x7FFFFFFFL || std::fseek(f, 0, SEEK_SET) != 0 || !out->Allocate(static_cast<int32_t>(n))) {
    std::fclose(f);
    return E_FAIL;
  }
  // An empty file succeeds with nothing read.
  size_t got = n > 0 ? std::fread(out->GetData(), 1, static_cast<size_t>(n), f) : 0;
  std::fclose(f);
  if (got != static_cast<size_t>(n)) {
    out->Release();
    return E_FAIL;
  }
  return S_OK;
}

CSmallStr CutAtFileName(const char* fullPath) {
  CSmallStr p(fullPath);
  int cut = -1;
  for (int i = 0; i < p.GetLength(); ++i) {
    char c = p.Text()[i];
    if (c == '\\' || c == '/') cut = i;
  }
  // Keeps everything up to and including the last separator. With none, cut stays -1 and the
  // result is empty.
  return p.Left(cut + 1);
}

std::vector<CSmallStr> FolderPrefixes(const char* path) {
  std::vector<CSmallStr> out;
  CSmallStr p(path);
  for (int i = 0; i < p.GetLength(); ++i) {
    char c = p.Text()[i];
    // Each folder prefix without its separator: "a/b/c" gives "a" and "a/b".
    if (c == '\\' || c == '/') out.push_back(p.Left(i));
  }
  return out;
}
