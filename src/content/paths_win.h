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

// Files (no folders) in folder whose long name ends exactly in extension (".pak"; its letters in
// any case), in the order the system reports them. Unlike a "*.pak" pattern this never matches by a
// short 8.3 name, which would take "old.pak_off" for "OLD~1.PAK". Names may hold any characters:
// each FoundFile name is one the narrow file functions open, the long name when the ANSI code page
// writes it exactly, else the file's short name; a file with neither (no short names on its volume)
// cannot be named in narrow text and is left out.
std::vector<FoundFile> ListFilesEndingIn(const char* folder, const char* extension);

// A narrow (ANSI) form of a wide path that the narrow file functions open: the path itself when the
// code page writes it exactly, else its short form. Empty when there is neither.
CSmallStr NarrowPathOf(const wchar_t* path);

// The process's current folder in narrow form with a trailing '\\' (see NarrowPathOf); empty when
// it cannot be read or named.
CSmallStr CurrentFolder();

// Matches of a wildcard pattern (e.g. C:/Games/Game/*.pak), directories included.
class CFileEnumerator : public FileEnumerator {
 public:
  explicit CFileEnumerator(const char* pattern) : pattern_(pattern) {}
  void Enumerate(std::vector<FoundFile>* found) override;

 private:
  CSmallStr pattern_;
};
