// The save-set cache: every save set the movie touched, answered from memory, with a writer thread
// that puts changed sets on disk every period. Portable; the files are reached through
// ISaveSetFiles.
//
// Locks: the cache lock guards the map, each set's lock its saves and flags, always taken in the
// order cache lock, then set lock. The writer snapshots changed sets (their records serialised)
// under the locks and writes them without any. A third lock orders file writes and whole-set
// deletions: a write happens only while its set is not removed, and a deletion waits for a write
// under way, so a removed set never comes back from a snapshot taken before the removal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/status.h"
#include "persist/byte_stream.h"
#include "persist/save_set.h"

// Where the cache's sets live on disk.
class ISaveSetFiles {
 public:
  // The set's file into out. *merged (optional) is set when changes kept from an earlier run were
  // merged in, so that the set differs from its file. kStoreNotFound: no file; kStoreUnreadable:
  // a file that cannot be read now (the set must never be written over it); E_FAIL: an empty or
  // damaged one. One attempt, never waiting: called on the user-interface thread and by the writer.
  virtual HRESULT LoadSet(const char* name, CSaveManager* out, bool* merged) = 0;
  // entry (the set's records as CSaveManager::WriteTo gives them) as the set's whole file. Called
  // by one thread at a time, the writer's or the one that flushes. A failed write is tried again on
  // the next pass, except E_INVALIDARG, E_ACCESSDENIED and kStoreTooLarge: sets that cannot be
  // written as things stand (they stay in memory, and are tried again after their next change).
  virtual HRESULT WriteSet(const char* name, const CByteStream& entry) = 0;
  // Deletes the set's file, so that it never comes back; S_OK also when there was none.
  virtual HRESULT DeleteSet(const char* name) = 0;
  // At exit, for a set whose file could never be read: keeps the changes made to it (the saves
  // stored and the slots removed since) beside the file, for a later LoadSet to merge in.
  virtual HRESULT KeepUnmerged(const char* name, const CSaveManager& changes, const std::set<int32_t>& removed) = 0;
  // Once per writer pass: what the files keep to try again.
  virtual void RetryPending() {}

 protected:
  ~ISaveSetFiles() = default;
};

class CSaveSetCache {
 public:
  explicit CSaveSetCache(ISaveSetFiles& files, std::chrono::milliseconds period = std::chrono::milliseconds(100));
  CSaveSetCache(const CSaveSetCache&) = delete;
  CSaveSetCache& operator=(const CSaveSetCache&) = delete;
  // Flushes: nothing changed is left unwritten, no thread outlives the cache.
  ~CSaveSetCache();

  // Every operation answers E_OUTOFMEMORY, changing nothing, when memory runs out.
  //
  // A set whose file is there but cannot be read (another program holds it) is read again at each
  // later operation and writer pass; meanwhile it holds only the changes made since, which are
  // merged into the file's saves once it can be read, and are kept beside the file at exit if it
  // never could. The file is never written over before it has been read.

  // The list text; or the load failure (then nothing is cached), kStoreNotFound also for a file
  // that cannot be read now.
  HRESULT GetSaveList(const char* name, CSmallStr* out);
  // The save's data. kStoreNotFound: no such slot, or no readable file; E_FAIL: an empty or
  // damaged file (the set is then cached empty). The first call starts the writer.
  HRESULT LoadSave(const char* name, int slot, CSmallStr* out);
  // S_OK; never waits for the disk once the set is cached. E_OUTOFMEMORY, changing nothing, when
  // the set would pass kMaxStoreRecordBytes.
  HRESULT StoreSave(const char* name, int slot, const char* title, const char* data);
  // A negative slot removes the whole set and deletes its file at once: S_OK. Otherwise the slot
  // goes: E_FAIL when a cached set has no such slot.
  HRESULT RemoveSave(const char* name, int slot);

  // Stops the writer for good and writes every changed set (also those changed before any
  // LoadSave) before it returns; the changes to sets whose files could not be read go beside them.
  // Later changes are written by the next Flush.
  void Flush();

  bool WriterStarted() const { return writerStarted_; }  // tests

 private:
  // A set's lock. With the MinGW runtime (libstdc++ over winpthreads) a std::shared_mutex never
  // frees the lock it makes on first use, so every entry a whole-set removal drops would leave two
  // semaphore handles behind for good; this one frees it.
  struct SetLock : std::shared_mutex {
    SetLock() = default;
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    ~SetLock();
  };
  struct Entry {
    SetLock lock;
    CSaveManager saves;              // unread: only the saves stored since
    bool changed = false;            // differs from the file
    bool removed = false;            // erased by a whole-set removal: never written again
    bool unread = false;             // its file could not be read: never written until it has been merged
    std::set<int32_t> removedSlots;  // unread: slots removed since
  };
  using EntryPtr = std::shared_ptr<Entry>;

  EntryPtr Find(const std::string& name);
  // The cached entry, or one loaded now and cached unless an entry came meanwhile. A failed load
  // gives null when keepFailed is false; otherwise an empty set is cached.
  EntryPtr Obtain(const std::string& name, bool keepFailed, HRESULT* loadStatus, bool* wasCached);
  // An unread entry's file read again and, when it can be, merged with the changes made since.
  void TryMerge(const std::string& name, const EntryPtr& entry);
  HRESULT GetSaveListImpl(const char* name, CSmallStr* out);
  HRESULT LoadSaveImpl(const char* name, int slot, CSmallStr* out);
  HRESULT StoreSaveImpl(const char* name, int slot, const char* title, const char* data);
  HRESULT RemoveSaveImpl(const char* name, int slot);
  void StartWriter();
  void WriterLoop();
  void WritePass();
  void KeepUnmergedChanges();

  ISaveSetFiles& files_;
  const std::chrono::milliseconds period_;

  std::shared_mutex cacheLock_;
  std::map<std::string, EntryPtr> sets_;  // byte-wise names: case-sensitive
  std::mutex fileOrder_;                  // a set's file write or deletion, one at a time

  std::mutex writerMutex_;  // guards stopping_ and the thread object
  std::condition_variable writerWake_;
  bool stopping_ = false;
  std::atomic<bool> writerStarted_{false};
  std::thread writer_;
  std::mutex flushMutex_;
};
