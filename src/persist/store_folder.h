// The file operations the stores need, each one attempt that never waits, answering what happened
// in words the stores act on: whether trying again later can pass (another program holds the
// file) or cannot (a read-only file, no rights). Implemented on Win32 and in memory for tests.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/smallstr.h"

enum class StoreIo {
  kOk,
  kMissing,   // no such file
  kBusy,      // another program holds it now: a later try may pass
  kDenied,    // it cannot be done as things stand (read-only, no rights, a folder in the way)
  kTooLarge,  // over the size asked for; nothing was read
  kNoMemory,
  kFailed,  // anything else
};

// When a file was last written and how large it is: tells one version of a file from another.
struct FileStamp {
  uint64_t size = 0;
  uint64_t writeTime = 0;
  bool operator==(const FileStamp& o) const { return size == o.size && writeTime == o.writeTime; }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// Paths are full narrow (ANSI) paths with '\\' separators. Every operation matches file names
// exactly as given: never through another file's short (8.3) name.
class IStoreFolder {
 public:
  // The whole file into out (emptied first). kTooLarge, reading nothing, when it has more than
  // maxBytes bytes.
  virtual StoreIo Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out) = 0;
  // Puts bytes in place as the whole file in one step: the name holds the old file or the new one,
  // never a part. keepExisting: an existing file stays (kOk, nothing written).
  virtual StoreIo Write(const char* path, const unsigned char* bytes, size_t size, bool keepExisting = false) = 0;
  // kOk also when there was no file.
  virtual StoreIo Remove(const char* path) = 0;
  // Renames from over to (replacing it) in one step.
  virtual StoreIo Move(const char* from, const char* to) = 0;
  // kMissing when there is no file.
  virtual StoreIo Stamp(const char* path, FileStamp* out) = 0;
  bool Exists(const char* path) {
    FileStamp ignored;
    return Stamp(path, &ignored) != StoreIo::kMissing;
  }

 protected:
  ~IStoreFolder() = default;
};

// Where the stores' files are. The data folder is asked for on every use (the start script may
// rename the game after the first save); asking creates it.
class IStorePlaces {
 public:
  virtual CSmallStr DataFolder() = 0;
  // The process's current folder (files from an older installation are carried over from there);
  // empty when unknown.
  virtual CSmallStr CurrentFolder() = 0;
  // ".DEFAULT" for a non-zero scope, else the user's name.
  virtual CSmallStr ScopeName(int scope) = 0;

 protected:
  ~IStorePlaces() = default;
};

// The most characters a write's temporary name adds to the file's path (file names are kept short
// enough that it still fits the path limit).
constexpr int kTempSuffixLength = 30;

// folder, a backslash and the file name.
CSmallStr InFolder(const CSmallStr& folder, const char* fileName);
