/*
 * Puts store file reads, writes and removals through one mutex-guarded object that wraps an
 * IStoreFolder. A write or removal answered kBusy is kept in pending_, keyed by the case-folded
 * path, and Read, Stamp and Exists answer from that kept entry before touching the folder.
 * RetryPending and Settle replay kept operations through PutInPlace and RemoveNow, and Settle also
 * leaves a still-held write beside its file as "<path>%new". Read prefers "%new" over the file,
 * and PutInPlace writes through "%new" whenever it exists, so the newest bytes are always in one
 * of the two.
 */
#include "persist/store_files.h"

#include <new>
#include <thread>

const char kNewerSuffix[] = "%new";

namespace {

CSmallStr Newer(const char* path) {
  CSmallStr newer(path);
  newer.Append(kNewerSuffix);
  return newer;
}

}  // namespace

CSmallStr InFolder(const CSmallStr& folder, const char* fileName) {
  CSmallStr path(folder);
  path.Append('\\');
  path.Append(fileName);
  return path;
}

// Only ASCII A-Z are folded and '/' becomes '\\', so "Saves/A.DAT" and "saves\\a.dat" share one
// pending entry; every other byte stays as it is.
std::string CStoreFiles::KeyOf(const char* path) {
  std::string key(path);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

StoreIo CStoreFiles::Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(lock_);
  // Kept content is newer than both the file and "%new", so it wins; a kept removal reads as
  // kMissing even while the file is still on disk.
  auto it = pending_.find(KeyOf(path));
  if (it != pending_.end()) {
    if (it->second.remove) return StoreIo::kMissing;
    if (it->second.bytes.size() > maxBytes) return StoreIo::kTooLarge;
    try {
      *out = it->second.bytes;
    } catch (const std::bad_alloc&) {
      return StoreIo::kNoMemory;
    }
    return StoreIo::kOk;
  }
  CSmallStr newer = Newer(path);
  StoreIo r = folder_.Read(newer, maxBytes, out);
  // A "%new" that reads whole is the newest version; if the rename fails it simply stays, and the
  // next Read finds it again.
  if (r == StoreIo::kOk) {
    folder_.Move(newer, path);  // tidying up; while the file is held it simply stays
    return r;
  }
  // The newest version is there but cannot be read now: an older one must not stand in for it.
  if (r != StoreIo::kMissing) return r;
  return folder_.Read(path, maxBytes, out);
}

StoreIo CStoreFiles::PutInPlace(const char* path, const unsigned char* bytes, size_t size) {
  CSmallStr newer = Newer(path);
  // With no "%new" a direct write is enough, since the folder replaces the whole file in one step;
  // with one, a direct write would leave the stale "%new" ahead of it for later reads.
  if (!folder_.Exists(newer)) return folder_.Write(path, bytes, size);
  // Through "%new", so that a stop at any point leaves the newest content in one of the two.
  StoreIo r = folder_.Write(newer, bytes, size);
  if (r != StoreIo::kOk) return r;
  // The rename's result is not needed: "%new" already holds the new bytes and Read prefers it.
  folder_.Move(newer, path);
  return StoreIo::kOk;
}

StoreIo CStoreFiles::Write(const char* path, const unsigned char* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(lock_);
  std::string key = KeyOf(path);
  // New content supersedes any kept operation for this path; only kBusy is kept, and every other
  // result returns with nothing kept.
  pending_.erase(key);
  StoreIo r = PutInPlace(path, bytes, size);
  if (r != StoreIo::kBusy) return r;
  try {
    Pending& p = pending_[key];
    p.path = path;
    p.bytes.assign(bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    // The half-made entry is dropped, so kNoMemory leaves nothing kept.
    pending_.erase(key);
    return StoreIo::kNoMemory;
  }
  return StoreIo::kOk;
}

StoreIo CStoreFiles::Create(const char* path, const unsigned char* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(lock_);
  // A kept write or a "%new" already holds newer content than bytes, so nothing is written and kOk
  // is answered.
  if (pending_.count(KeyOf(path)) || folder_.Exists(Newer(path))) return StoreIo::kOk;
  return folder_.Write(path, bytes, size, true);
}

StoreIo CStoreFiles::RemoveNow(const char* path) {
  StoreIo newer = folder_.Remove(Newer(path));
  StoreIo file = folder_.Remove(path);
  // Both names are always attempted; kBusy from either wins so the removal is retried, else the
  // first failure is reported, "%new" first.
  if (newer == StoreIo::kBusy || file == StoreIo::kBusy) return StoreIo::kBusy;
  return newer != StoreIo::kOk ? newer : file;
}

StoreIo CStoreFiles::Remove(const char* path) {
  std::lock_guard<std::mutex> lock(lock_);
  std::string key = KeyOf(path);
  pending_.erase(key);
  StoreIo r = RemoveNow(path);
  if (r != StoreIo::kBusy) return r;
  try {
    Pending& p = pending_[key];
    p.path = path;
    p.remove = true;
  } catch (const std::bad_alloc&) {
    // A removal that cannot be recorded for lack of memory is not kept; kBusy is returned either
    // way.
    pending_.erase(key);
  }
  return StoreIo::kBusy;
}

StoreIo CStoreFiles::Stamp(const char* path, FileStamp* out) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = pending_.find(KeyOf(path));
  if (it != pending_.end()) return it->second.remove ? StoreIo::kMissing : StoreIo::kBusy;
  return folder_.Stamp(path, out);
}

bool CStoreFiles::Exists(const char* path) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = pending_.find(KeyOf(path));
  if (it != pending_.end()) return !it->second.remove;
  // Either name counts, since Read finds content under "%new" alone.
  return folder_.Exists(Newer(path)) || folder_.Exists(path);
}

bool CStoreFiles::TryPending(const Pending& p) {
  StoreIo r = p.remove ? RemoveNow(p.path.c_str()) : PutInPlace(p.path.c_str(), p.bytes.data(), p.bytes.size());
  // Any result but kBusy, failures included, counts as done, so operations that waiting cannot
  // pass are dropped.
  return r != StoreIo::kBusy;
}

void CStoreFiles::RetryPending() {
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (TryPending(it->second)) it = pending_.erase(it);
    else ++it;
  }
}

bool CStoreFiles::HasPending() {
  std::lock_guard<std::mutex> lock(lock_);
  return !pending_.empty();
}

// The lock is released between passes so other threads can use the object during the 25 ms sleeps;
// with patience 0, one pass runs and Settle returns.
void CStoreFiles::Settle(std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (auto it = pending_.begin(); it != pending_.end();) {
        const Pending& p = it->second;
        bool done = TryPending(p);
        // The file is held: its newer version goes beside it, for the next run to find.
        if (!done && !p.remove)
          done = folder_.Write(Newer(p.path.c_str()), p.bytes.data(), p.bytes.size()) != StoreIo::kBusy;
        // A "%new" write that fails other than with kBusy also counts as done and is dropped.
        if (done) it = pending_.erase(it);
        else ++it;
      }
      if (pending_.empty()) return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}
