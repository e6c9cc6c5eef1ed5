/*
 * Resolves content requests on Windows: a name is looked up first in the game folder's packages,
 * then on disk. The package list is built lazily from the folder's "*.pak" files plus any added
 * ones. Each opened package is mapped, parsed and indexed once into cache_, which keeps it for the
 * loader's lifetime; SetGameFolder resets the list but not the cache. LoadAny ties the two
 * searches together and, when a diagnostics sink exists, reports each request with its source,
 * size and time.
 */
#include <windows.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "content/file_loader.h"
#include "content/mapped_file.h"
#include "content/package.h"
#include "content/package_index.h"
#include "content/paths.h"
#include "content/paths_win.h"

// One opened package; kept mapped and parsed for the life of the loader.
struct CFileLoader::CachedPackage {
  // The full backslash path, which OpenCached matches without regard to case.
  CSmallStr path;
  PackageDirectory directory;
  // Built from directory after parsing succeeds.
  std::unique_ptr<PackageIndex> index;
};

namespace {

// Folds ASCII case only. A text shorter than prefix mismatches at its terminator, which ends the
// loop before it reads any further.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A drive path ("C:\\..." or "C:/...") or a share ("\\\\server\\..." or "//server/...").
bool IsAbsolutePath(const char* path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  // path[1] is read only when path[0] is not the terminator, and path[2] only when path[1] is ':',
  // so short strings are not overrun.
  if (path[0] && path[1] == ':' && separator(path[2])) return true;
  return separator(path[0]) && separator(path[1]);
}

// The folder is expected to end in a separator, so the name is appended directly.
CSmallStr InFolder(const CSmallStr& folder, const char* name) {
  CSmallStr s(folder);
  s.Append(name);
  return s;
}

}  // namespace

CFileLoader::CFileLoader(const char* folder) : folder_(folder ? CSmallStr(folder) : ExecutableFolder()) {}

CFileLoader::~CFileLoader() = default;

void CFileLoader::SetGameFolder(const char* folder) {
  folder_ = folder ? CSmallStr(folder) : ExecutableFolder();
  packages_.clear();
  listed_ = false;
}

void CFileLoader::ListPackages() {
  // The folder is listed once; SetGameFolder clears listed_ so the next search lists it again.
  if (listed_) return;
  listed_ = true;
  for (const FoundFile& f : ListFilesEndingIn(folder_, ".pak")) packages_.push_back(f.name);
}

CFileLoader::CachedPackage* CFileLoader::OpenCached(const char* fullPath) {
  if (!fullPath) return nullptr;
  // A cached package with the same path, ignoring case, is returned, so each file is mapped and
  // parsed once.
  for (auto& p : cache_)
    if (_stricmp(p->path.Text(), fullPath) == 0) return p.get();
  auto view = std::make_unique<CMappedFileBuffer>();
  if (FAILED(view->Open(fullPath))) return nullptr;
  auto pkg = std::make_unique<CachedPackage>();
  // ParsePackage takes the mapping. On failure nothing is cached, so a later request tries to open
  // the file again.
  if (!ParsePackage(std::move(view), &pkg->directory)) return nullptr;
  pkg->path = fullPath;
  // pkg lives on the heap, so moving it into cache_ keeps directory at the address the index was
  // built from.
  pkg->index = std::make_unique<PackageIndex>(pkg->directory);
  cache_.push_back(std::move(pkg));
  return cache_.back().get();
}

HRESULT CFileLoader::OpenPackage(const char* fullPath, PackageDirectory** directory) {
  // Cleared first so that a failed open leaves no stale pointer.
  if (directory) *directory = nullptr;
  CachedPackage* pkg = OpenCached(fullPath);
  if (!pkg) return E_FAIL;
  if (directory) *directory = &pkg->directory;
  return S_OK;
}

HRESULT CFileLoader::AddPackage(const char* relativeName) {
  // ListPackages runs before the duplicate check; without it, a "*.pak" file listed later could
  // appear twice.
  if (!relativeName || !*relativeName) return E_INVALIDARG;
  ListPackages();
  for (const CSmallStr& p : packages_)
    if (_stricmp(p.Text(), relativeName) == 0) return S_OK;
  CSmallStr full = InFolder(folder_, relativeName);
  full.Replace('/', '\\');
  // Only a package that maps and parses joins the search list.
  if (!OpenCached(full)) return E_FAIL;
  packages_.push_back(CSmallStr(relativeName));
  return S_OK;
}

LoadedContent CFileLoader::Load(const char* name, const char* defaultPackage) {
  return LoadAny(name, defaultPackage, false);
}

LoadedContent CFileLoader::LoadForStream(const char* name) { return LoadAny(name, nullptr, true); }

LoadedContent CFileLoader::LoadAny(const char* name, const char* defaultPackage, bool packed) {
  IDiagnostics* diagnostics = Diagnostics();
  // The clock is read only when a diagnostics sink exists.
  const double start = diagnostics ? DiagnosticsClockMs() : 0;
  LoadedContent found = FromPackages(name, defaultPackage, nullptr, packed);
  // Any package miss or failure, including a damaged entry, still falls through to disk.
  if (!found.Found()) found = LoadFromDisk(name);
  if (diagnostics) {
    CSmallStr served;
    if (found.origin == ContentOrigin::kPackage) {
      served = "package ";
      served.Append(found.source);
      served.Append(" entry ");
      served.Append(found.entry);
    } else if (found.origin == ContentOrigin::kDisk) {
      served = "disk ";
      served.Append(found.source);
    }
    // For an entry left packed, bytes are empty, so the directory's unpacked size is reported
    // instead; a miss reports 0.
    diagnostics->OnContentRequest(name ? name : "", found.Found() ? served.Text() : nullptr,
                                  !found.Found()           ? 0
                                  : found.packed.Present() ? static_cast<int32_t>(found.packed.unpackedSize)
                                                           : found.bytes.Size(),
                                  DiagnosticsClockMs() - start);
  }
  return found;
}

LoadedContent CFileLoader::LoadFromPackages(const char* name, const char* defaultPackage, const char* key) {
  return FromPackages(name, defaultPackage, key, false);
}

LoadedContent CFileLoader::FromPackages(const char* name, const char* defaultPackage, const char* key, bool packed) {
  LoadedContent found;
  if (!name) {
    found.status = E_INVALIDARG;
    return found;
  }
  if (!key) key = kDefaultContentKey;
  CSmallStr path, package;
  // The name splits into an in-package path and a package name; the path is folded once and reused
  // for every package.
  SplitContentUrl(name, defaultPackage, &path, &package);
  CSmallStr folded = FoldContentName(path);

  ListPackages();
  // The request's own package goes first when it is not one of the listed ones: add-ons carry
  // their content that way. A full path (an add-on in the current folder) is taken as it is.
  std::vector<CSmallStr> candidates;
  bool listed = false;
  for (const CSmallStr& p : packages_)
    if (_stricmp(p.Text(), package.Text()) == 0) listed = true;
  // For example, "Addons/x.ulm" absent from the list becomes the game folder plus that name, and
  // is searched before every listed package.
  if (!listed && !package.IsEmpty())
    candidates.push_back(IsAbsolutePath(package) ? CSmallStr(package) : InFolder(folder_, package));
  for (const CSmallStr& p : packages_) candidates.push_back(InFolder(folder_, p));

  for (CSmallStr& full : candidates) {
    // Backslashes make the path match the cache key for the same file.
    full.Replace('/', '\\');
    CachedPackage* pkg = OpenCached(full);
    // A package that cannot be opened is skipped, not fatal.
    if (!pkg) continue;
    CSmallStr folder;
    bool hasFolder = false;
    int entry = -1;
    // A packed record is asked for only for streams; kStreamPackedFrom is the entry size from
    // which an entry may stay packed.
    LookupResult r = LookupInPackage(&pkg->directory, pkg->index.get(), folded, key, &found.bytes, &folder, &hasFolder,
                                     &entry, packed ? &found.packed : nullptr, kStreamPackedFrom);
    if (r == LookupResult::kNotHere) continue;
    // A suffix match that will not extract ends the search, even if another package has it.
    if (r == LookupResult::kFailed) {
      // Partial bytes or a packed record are cleared, so the caller sees a plain failure with
      // status still E_FAIL.
      found.bytes.Reset();
      found.packed = PackedContent();
      return found;
    }
    // For example, package "data.pak" and folder "gfx" give kBaseUrl, then "data.pak", then
    // kEndOfStory, then "\gfx".
    if (hasFolder) {
      found.folderUrl = kBaseUrl;
      found.folderUrl.Append(package);
      found.folderUrl.Append(kEndOfStory);
      found.folderUrl.Append('\\');
      found.folderUrl.Append(folder);
    }
    found.status = S_OK;
    found.origin = ContentOrigin::kPackage;
    found.source = full;
    if (entry >= 0) found.entry = pkg->directory.entries[entry].name;
    return found;
  }
  return found;
}

LoadedContent CFileLoader::LoadFromDisk(const char* name) {
  LoadedContent found;
  if (!name) {
    found.status = E_INVALIDARG;
    return found;
  }
  CSmallStr b;
  SplitContentUrl(name, nullptr, &b, nullptr);
  CSmallStr slashed(name);
  slashed.Replace('\\', '/');
  // Content URLs carry their own (absolute or current-folder) path; plain names sit in the game folder.
  CSmallStr candidate = StartsWithNoCase(slashed, kBaseUrl) ? b : InFolder(folder_, b);
  candidate.Replace('/', '\\');
  // A drive letter may arrive as D#\ (the movie cannot put ':' in that part of a URL).
  candidate.Replace('#', ':');
  CSmallStr readPath = candidate;
  CSmartBuffer data;
  HRESULT hr = ReadWholeFile(candidate, &data);
  // When the resolved path fails, the bare path part is tried as given; if both fail, the second
  // read's code is returned.
  if (FAILED(hr)) {
    readPath = b;
    readPath.Replace('#', ':');
    hr = ReadWholeFile(readPath, &data);
    if (FAILED(hr)) {
      found.status = hr;
      return found;
    }
  }
  found.bytes = CContentBytes::Own(data);
  // Own keeps data's block when it fails, which tells a failed record apart from a read that
  // produced no block at all.
  if (!found.bytes.Data() && data.GetData()) {
    found.status = E_OUTOFMEMORY;
    return found;
  }
  found.status = S_OK;
  found.origin = ContentOrigin::kDisk;
  found.source = readPath;
  int last = readPath.ReverseFind('\\');
  // The folder is everything before the last backslash, so "C:\game\a.swf" gives "C:\game"; a path
  // with no backslash past its first character gets no folder URL.
  if (last > 0) {
    found.folderUrl = kBaseUrl;
    found.folderUrl.Append(kDiskPackage);
    found.folderUrl.Append(kEndOfStory);
    found.folderUrl.Append('\\');
    found.folderUrl.Append(readPath.Left(last));
  }
  return found;
}
