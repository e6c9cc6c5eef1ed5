// The file loader: turns a content name (a relative path or a content URL handed out earlier)
// into bytes, searching the content packages beside the executable and then the disk.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

struct PackageDirectory;

// Callers that only read content hold this.
struct IFileLoader {
  // name: relative path or content URL. data: new[] block (caller delete[]s), null on failure.
  // url (optional): content URL of the folder the file came from. defaultPackage: "data.pak" if null.
  virtual HRESULT Load(const char* name, unsigned char** data, int* size, CSmallStr* url,
                       const char* defaultPackage) = 0;
};

struct IFileLoader2 : IFileLoader {
  // key: the scrambling key of compressed entries; the build's content key when null.
  virtual HRESULT LoadFromPackages(const char* defaultPackage, const char* key, const char* name, unsigned char** data,
                                   int* size, CSmallStr* url) = 0;
  virtual HRESULT LoadFromDisk(const char* name, unsigned char** data, int* size, CSmallStr* url) = 0;
};

class CFileLoader : public IFileLoader2 {
 public:
  HRESULT Load(const char* name, unsigned char** data, int* size, CSmallStr* url, const char* defaultPackage) override;
  HRESULT LoadFromPackages(const char* defaultPackage, const char* key, const char* name, unsigned char** data,
                           int* size, CSmallStr* url) override;
  HRESULT LoadFromDisk(const char* name, unsigned char** data, int* size, CSmallStr* url) override;
};

// The cached, parsed package at fullPath (compared without regard to case), opening and parsing
// it on first use. Nothing is cached when the file cannot be mapped or is not a package.
// The directory stays owned by the cache for the life of the process.
HRESULT OpenPackage(const char* fullPath, PackageDirectory** directory);

// Tests only: forget the enumerated package list so the next search enumerates again.
void ForgetPackageList();
