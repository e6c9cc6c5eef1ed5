#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "content/file_loader.h"
#include "content/mapped_file.h"
#include "content/package.h"
#include "content/package_index.h"
#include "content/paths.h"
#include "content/paths_win.h"

namespace {

// One opened package; kept mapped and parsed for the life of the process.
struct CachedPackage {
  CSmallStr path;
  PackageDirectory directory;
  std::unique_ptr<PackageIndex> index;
};

std::vector<std::unique_ptr<CachedPackage>>& PackageCache() {
  static std::vector<std::unique_ptr<CachedPackage>> cache;
  return cache;
}

// The "*.pak" files beside the executable, listed on the first search of the process.
std::vector<FoundFile> g_packageList;
bool g_packageListRead = false;

CachedPackage* OpenCachedPackage(const char* fullPath) {
  if (!fullPath) return nullptr;
  for (auto& p : PackageCache())
    if (_stricmp(p->path.Text(), fullPath) == 0) return p.get();
  auto view = std::make_unique<CMappedFileBuffer>();
  if (FAILED(view->Open(fullPath))) return nullptr;
  auto pkg = std::make_unique<CachedPackage>();
  CMappedFileBuffer* raw = view.get();
  int ok = ParsePackage(raw, &pkg->directory, raw->GetSize());
  if (pkg->directory.bytes == raw) view.release();  // the directory owns the view now
  if (!ok) return nullptr;
  pkg->path = fullPath;
  pkg->index = std::make_unique<PackageIndex>(pkg->directory);
  PackageCache().push_back(std::move(pkg));
  return PackageCache().back().get();
}

void ClearOutputs(unsigned char** data, int* size, CSmallStr* url) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (url) url->Reset();
}

// Hands the buffer's block to the caller; an empty entry still gets a block of its own.
void HandOver(CSmartBuffer* buffer, unsigned char** data, int* size) {
  int32_t n = 0;
  unsigned char* block = buffer->Detach(&n);
  if (!block) block = new unsigned char[1];
  *data = block;
  *size = n;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

HRESULT OpenPackage(const char* fullPath, PackageDirectory** directory) {
  if (directory) *directory = nullptr;
  CachedPackage* pkg = OpenCachedPackage(fullPath);
  if (!pkg) return E_FAIL;
  if (directory) *directory = &pkg->directory;
  return S_OK;
}

void ForgetPackageList() {
  g_packageList.clear();
  g_packageListRead = false;
}

HRESULT CFileLoader::Load(const char* name, unsigned char** data, int* size, CSmallStr* url,
                          const char* defaultPackage) {
  HRESULT hr = LoadFromPackages(defaultPackage, nullptr, name, data, size, url);
  if (SUCCEEDED(hr)) return hr;
  return LoadFromDisk(name, data, size, url);
}

HRESULT CFileLoader::LoadFromPackages(const char* defaultPackage, const char* key, const char* name,
                                      unsigned char** data, int* size, CSmallStr* url) {
  ClearOutputs(data, size, url);
  if (!name || !data || !size) return E_INVALIDARG;
  if (!key) key = kDefaultContentKey;
  CSmallStr path, package;
  SplitContentUrl(name, defaultPackage, &path, &package);
  CSmallStr folded = FoldContentName(path);

  if (!g_packageListRead) {
    g_packageListRead = true;
    CFileEnumerator(InExecutableFolder("*.pak")).Enumerate(&g_packageList);
  }
  // The request's own package goes first when it is not one of the listed ones: add-ons
  // (Addons/x.ulm) carry their content that way.
  std::vector<CSmallStr> candidates;
  bool listed = false;
  for (const FoundFile& f : g_packageList)
    if (_stricmp(f.name.Text(), package.Text()) == 0) listed = true;
  if (!listed && !package.IsEmpty()) candidates.push_back(InExecutableFolder(package));
  for (const FoundFile& f : g_packageList) candidates.push_back(InExecutableFolder(f.name));

  for (CSmallStr& full : candidates) {
    full.Replace('/', '\\');
    CachedPackage* pkg = OpenCachedPackage(full);
    if (!pkg) continue;
    CSmartBuffer out;
    CSmallStr folder;
    bool hasFolder = false;
    LookupResult r = LookupInPackage(&pkg->directory, pkg->index.get(), folded, key, &out, &folder, &hasFolder);
    if (r == LookupResult::kNotHere) continue;
    // A suffix match that will not extract ends the search, even if another package has it.
    if (r == LookupResult::kFailed) return E_FAIL;
    if (url && hasFolder) {
      CSmallStr u(kBaseUrl);
      u.Append(package);
      u.Append(kEndOfStory);
      u.Append('\\');
      u.Append(folder);
      *url = u;
    }
    HandOver(&out, data, size);
    return S_OK;
  }
  return E_FAIL;
}

HRESULT CFileLoader::LoadFromDisk(const char* name, unsigned char** data, int* size, CSmallStr* url) {
  ClearOutputs(data, size, url);
  if (!name || !data || !size) return E_INVALIDARG;
  CSmallStr b;
  SplitContentUrl(name, nullptr, &b, nullptr);
  CSmallStr slashed(name);
  slashed.Replace('\\', '/');
  // Content URLs carry their own (absolute or current-folder) path; plain names sit beside the exe.
  CSmallStr candidate = StartsWithNoCase(slashed, kBaseUrl) ? b : InExecutableFolder(b);
  candidate.Replace('/', '\\');
  // A drive letter may arrive as D#\ (the movie cannot put ':' in that part of a URL).
  candidate.Replace('#', ':');
  CSmallStr readPath = candidate;
  HRESULT hr = ReadWholeFile(candidate, data, size);
  if (FAILED(hr)) {
    readPath = b;
    readPath.Replace('#', ':');
    hr = ReadWholeFile(readPath, data, size);
    if (FAILED(hr)) return hr;
  }
  int last = readPath.ReverseFind('\\');
  if (url && last > 0) {
    CSmallStr u(kBaseUrl);
    u.Append(kDiskPackage);
    u.Append(kEndOfStory);
    u.Append('\\');
    u.Append(readPath.Left(last));
    *url = u;
  }
  return S_OK;
}
