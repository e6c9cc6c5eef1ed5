// Win32 path helpers: the executable's folder, UTF-8 conversion, folders, file enumeration.
#pragma once

#include <windows.h>

#include <vector>

#include "base/smallstr.h"

// Folder of the running executable, '/' separators and a trailing '/', e.g. C:/Games/Game/.
// Empty when the module name cannot be read.
CSmallStr ExecutableFolder();
// ExecutableFolder() followed by name.
CSmallStr InExecutableFolder(const char* name);

// Creates every folder along path ('\\' or '/'), the whole path last: the program's one way of
// making a folder path. Steps that are no folder (a leading separator, a drive) are skipped.
// 1 when every level exists afterwards; 0 when one could not be created (the rest are still tried).
int CreateFolderPath(const char* path);

struct FoundFile {
  CSmallStr name;  // name only, no folder
  DWORD attributes = 0;
  FILETIME created = {};
  FILETIME lastAccess = {};
  FILETIME lastWrite = {};
};

class FileEnumerator {
 public:
  virtual ~FileEnumerator() = default;
  // Appends one record per match, in the order the system reports them.
  virtual void Enumerate(std::vector<FoundFile>* found) = 0;
};

// Matches of a wildcard pattern (e.g. C:/Games/Game/*.pak), directories included.
class CFileEnumerator : public FileEnumerator {
 public:
  explicit CFileEnumerator(const char* pattern) : pattern_(pattern) {}
  void Enumerate(std::vector<FoundFile>* found) override;

 private:
  CSmallStr pattern_;
};
