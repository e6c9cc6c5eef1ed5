// The file loader: turns a content name (a relative path or a content URL handed out earlier)
// into bytes, searching the content packages of the game folder and then the disk.
#pragma once

#include <memory>
#include <vector>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "content/content_bytes.h"

struct PackageDirectory;

// Where a request's bytes came from.
enum class ContentOrigin { kNone, kPackage, kDisk };

// Entries smaller than this are inflated whole before a stream gets them, as by Load: damage then
// reads as "not here" (the search goes on, or the stream is empty). A larger one goes out a piece
// at a time, and damage ends its stream where it starts.
constexpr uint32_t kStreamPackedFrom = 1u << 20;

// What a content request found.
struct LoadedContent {
  HRESULT status = E_FAIL;
  // The file's bytes, read-only (a stored entry's are a view into its package); none on failure.
  CContentBytes bytes;
  // Only from LoadForStream: a compressed package entry of at least kStreamPackedFrom bytes, left
  // packed (bytes then empty) to be inflated a piece at a time as it is delivered.
  PackedContent packed;
  // The content URL of the folder the file came from; empty when it has none.
  CSmallStr folderUrl;
  ContentOrigin origin = ContentOrigin::kNone;
  // What served it: the package's full path and the entry's name, or the disk path read (no entry).
  CSmallStr source;
  CSmallStr entry;

  bool Found() const { return SUCCEEDED(status); }
};

// Callers that only read content hold this.
struct IFileLoader {
  // name: relative path or content URL. defaultPackage: "data.pak" if null.
  virtual LoadedContent Load(const char* name, const char* defaultPackage) = 0;
  // Load for a reader that takes the bytes a piece at a time (a stream): a compressed package entry
  // may come back packed, to be inflated as it is read, instead of whole. A loader without packed
  // entries loads as Load does.
  virtual LoadedContent LoadForStream(const char* name) { return Load(name, nullptr); }

 protected:
  ~IFileLoader() = default;
};

struct IFileLoader2 : IFileLoader {
  // key: the scrambling key of compressed entries; the build's content key when null.
  virtual LoadedContent LoadFromPackages(const char* name, const char* defaultPackage, const char* key) = 0;
  virtual LoadedContent LoadFromDisk(const char* name) = 0;

 protected:
  ~IFileLoader2() = default;
};

class CFileLoader : public IFileLoader2 {
 public:
  // folder: the game folder ('/' separators, trailing '/'); null for the executable's folder.
  explicit CFileLoader(const char* folder = nullptr);
  CFileLoader(const CFileLoader&) = delete;
  CFileLoader& operator=(const CFileLoader&) = delete;
  virtual ~CFileLoader();

  LoadedContent Load(const char* name, const char* defaultPackage) override;
  LoadedContent LoadForStream(const char* name) override;
  LoadedContent LoadFromPackages(const char* name, const char* defaultPackage, const char* key) override;
  LoadedContent LoadFromDisk(const char* name) override;

  // The game folder the packages and plain disk names are looked up in.
  const CSmallStr& GameFolder() const { return folder_; }
  // Another game folder: the package list is read again on the next search; opened packages stay.
  void SetGameFolder(const char* folder);

  // Adds a package (a name relative to the game folder, e.g. "Addons/bonus.ulm") to the end of
  // the searched list, after the "*.pak" files. S_OK when it opens and parses; E_FAIL otherwise
  // (nothing is added). Adding a package already listed changes nothing.
  HRESULT AddPackage(const char* relativeName);

  // The cached, parsed package at fullPath (compared without regard to case), opening and parsing
  // it on first use. Nothing is cached when the file cannot be mapped or is not a package. The
  // directory stays owned by the loader.
  HRESULT OpenPackage(const char* fullPath, PackageDirectory** directory);

 private:
  struct CachedPackage;
  CachedPackage* OpenCached(const char* fullPath);
  // Load and LoadForStream (packed); LoadFromPackages with packed entries left packed or not.
  LoadedContent LoadAny(const char* name, const char* defaultPackage, bool packed);
  LoadedContent FromPackages(const char* name, const char* defaultPackage, const char* key, bool packed);
  void ListPackages();

  CSmallStr folder_;
  std::vector<CSmallStr> packages_;  // names relative to the folder, in search order
  bool listed_ = false;
  std::vector<std::unique_ptr<CachedPackage>> cache_;
};
