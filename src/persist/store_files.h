// Every store file write and read goes through CStoreFiles, which keeps the user-interface thread
// from ever waiting on another program and keeps nothing the movie stored from being lost to one:
// - a write or removal that another program blocks (kBusy) is kept and tried again by the save
//   writer's passes (RetryPending); reads see the kept content meanwhile;
// - at exit (Settle), a write that still cannot be put in place is left beside its file as
//   "<file>%new", a whole newer version: later reads prefer it, and the next write of the file goes
//   through it, so the newest content is always either in the file or in "%new";
// - what cannot pass by waiting (a read-only file, no rights) fails at once and is not tried again.
// Thread-safe: the user-interface thread and the save writer both use it; one operation at a time.
// Portable.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "persist/store_folder.h"

// Beside a file: its newer version, left when the file could not be replaced.
extern const char kNewerSuffix[];  // "%new"

class CStoreFiles {
 public:
  explicit CStoreFiles(IStoreFolder& folder) : folder_(folder) {}
  CStoreFiles(const CStoreFiles&) = delete;
  CStoreFiles& operator=(const CStoreFiles&) = delete;

  // The file's newest content: kept for a later try, else "%new", else the file.
  StoreIo Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out);
  // kOk: in place, or kept to be tried again (another program holds the file). Otherwise nothing
  // changed: kDenied (cannot pass by waiting), kNoMemory, kFailed.
  StoreIo Write(const char* path, const unsigned char* bytes, size_t size);
  // Creates the file with bytes unless it exists (kOk either way); never kept for later.
  StoreIo Create(const char* path, const unsigned char* bytes, size_t size);
  // kOk: gone (also its "%new"), or to be removed by a later try, which reads already see.
  StoreIo Remove(const char* path);
  // kMissing when neither the file nor anything kept for it exists. A kept write has no stamp of
  // its own (kBusy).
  StoreIo Stamp(const char* path, FileStamp* out);
  bool Exists(const char* path);

  // One more try of everything kept (the save writer, on each pass). What cannot pass is dropped.
  void RetryPending();
  // Tries what is kept for up to patience in all, then leaves each write that is still kept as
  // "%new" beside its file. Nothing is kept afterwards except what could not even be left there.
  void Settle(std::chrono::milliseconds patience);
  bool HasPending();

  IStoreFolder& Folder() { return folder_; }

 private:
  struct Pending {
    std::string path;  // as given
    bool remove = false;
    std::vector<unsigned char> bytes;
  };
  using Map = std::map<std::string, Pending>;  // by path, ASCII case folded
  static std::string KeyOf(const char* path);
  StoreIo PutInPlace(const char* path, const unsigned char* bytes, size_t size);
  StoreIo RemoveNow(const char* path);
  // Tries one kept operation; true when it is done with (in place, or it cannot pass).
  bool TryPending(const Pending& p);

  IStoreFolder& folder_;
  std::mutex lock_;  // one operation at a time, I/O included, so writes land in the order made
  Map pending_;
};
