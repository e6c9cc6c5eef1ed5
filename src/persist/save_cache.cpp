#include "persist/save_cache.h"

#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "base/debug_assert.h"
#include "persist/store_limits.h"

namespace {

// Slots removed from a set whose file cannot be read, remembered for the merge: beyond this many a
// removal fails (a game removes a handful of slots, not a hundred thousand).
constexpr size_t kMaxRemovedSlots = 100000;

template <class F>
HRESULT Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

CSaveSetCache::SetLock::~SetLock() {
  // Only where the runtime's own destructor leaves the lock alone (it is statically initialised).
#if defined(__MINGW32__) && defined(_GLIBCXX_USE_PTHREAD_RWLOCK_T) && defined(PTHREAD_RWLOCK_INITIALIZER)
  pthread_rwlock_destroy(static_cast<pthread_rwlock_t*>(native_handle()));
#endif
}

CSaveSetCache::CSaveSetCache(ISaveSetFiles& files, std::chrono::milliseconds period) : files_(files), period_(period) {}

CSaveSetCache::~CSaveSetCache() { Flush(); }

CSaveSetCache::EntryPtr CSaveSetCache::Find(const std::string& name) {
  std::shared_lock<std::shared_mutex> lock(cacheLock_);
  auto it = sets_.find(name);
  return it == sets_.end() ? nullptr : it->second;
}

CSaveSetCache::EntryPtr CSaveSetCache::Obtain(const std::string& name, bool keepFailed, HRESULT* loadStatus,
                                              bool* wasCached) {
  *loadStatus = S_OK;
  *wasCached = true;
  if (EntryPtr cached = Find(name)) {
    TryMerge(name, cached);
    return cached;
  }
  *wasCached = false;
  // The disk is read without any lock held.
  auto fresh = std::make_shared<Entry>();
  bool merged = false;
  HRESULT hr = files_.LoadSet(name.c_str(), &fresh->saves, &merged);
  *loadStatus = hr;
  if (FAILED(hr)) {
    if (!keepFailed) return nullptr;
    fresh->saves = CSaveManager();  // a damaged file may have given part of its saves
    fresh->unread = hr == kStoreUnreadable;
  } else {
    fresh->changed = merged;
  }
  std::unique_lock<std::shared_mutex> lock(cacheLock_);
  return sets_.emplace(name, fresh).first->second;
}

void CSaveSetCache::TryMerge(const std::string& name, const EntryPtr& entry) {
  {
    std::shared_lock<std::shared_mutex> lock(entry->lock);
    if (!entry->unread || entry->removed) return;
  }
  CSaveManager base;
  bool merged = false;
  HRESULT hr = files_.LoadSet(name.c_str(), &base, &merged);
  if (hr == kStoreUnreadable) return;
  // No file, or a damaged one: the changes are the whole set, as for any set that starts empty.
  if (FAILED(hr)) base = CSaveManager();
  std::unique_lock<std::shared_mutex> lock(entry->lock);
  if (!entry->unread || entry->removed) return;
  MergeChanges(&base, entry->saves, entry->removedSlots);
  entry->changed = entry->changed || merged;
  entry->saves = std::move(base);
  entry->removedSlots.clear();
  entry->unread = false;
}

HRESULT CSaveSetCache::GetSaveList(const char* name, CSmallStr* out) {
  return Guarded([&] { return GetSaveListImpl(name, out); });
}

HRESULT CSaveSetCache::GetSaveListImpl(const char* name, CSmallStr* out) {
  DEBUG_ASSERT(name && out);
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, false, &load, &cached);
  if (!entry) return load == kStoreUnreadable ? kStoreNotFound : load;
  CSmallStr list;
  {
    std::shared_lock<std::shared_mutex> lock(entry->lock);
    entry->saves.ToXml(&list);
  }
  *out = list;
  return S_OK;
}

HRESULT CSaveSetCache::LoadSave(const char* name, int slot, CSmallStr* out) {
  return Guarded([&] { return LoadSaveImpl(name, slot, out); });
}

HRESULT CSaveSetCache::LoadSaveImpl(const char* name, int slot, CSmallStr* out) {
  DEBUG_ASSERT(name && out);
  StartWriter();
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, true, &load, &cached);
  if (load == kStoreUnreadable) load = S_OK;  // answered from what was stored since, if anything
  if (FAILED(load)) return load;
  std::shared_lock<std::shared_mutex> lock(entry->lock);
  CSmallStr data;
  if (!entry->saves.GetData(slot, &data)) return kStoreNotFound;
  // A copy of its own: the cached text may be freed by the writer thread after a removal.
  *out = CSmallStr(data.Text());
  return S_OK;
}

HRESULT CSaveSetCache::StoreSave(const char* name, int slot, const char* title, const char* data) {
  return Guarded([&] { return StoreSaveImpl(name, slot, title, data); });
}

HRESULT CSaveSetCache::StoreSaveImpl(const char* name, int slot, const char* title, const char* data) {
  DEBUG_ASSERT(name);
  if (!title) title = "";
  if (!data) data = "";
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, true, &load, &cached);
  std::unique_lock<std::shared_mutex> lock(entry->lock);
  // Never a set that could not be written, or read back.
  if (entry->saves.RecordBytesWith(slot, std::strlen(title), std::strlen(data)) > kMaxStoreRecordBytes)
    return E_OUTOFMEMORY;
  entry->saves.SetSave(slot, title, data);
  entry->changed = true;
  return S_OK;
}

HRESULT CSaveSetCache::RemoveSave(const char* name, int slot) {
  return Guarded([&] { return RemoveSaveImpl(name, slot); });
}

HRESULT CSaveSetCache::RemoveSaveImpl(const char* name, int slot) {
  DEBUG_ASSERT(name);
  std::string key(name);
  if (slot < 0) {
    {
      std::unique_lock<std::shared_mutex> cacheLock(cacheLock_);
      auto it = sets_.find(key);
      if (it != sets_.end()) {
        std::unique_lock<std::shared_mutex> setLock(it->second->lock);
        it->second->removed = true;
        it->second->changed = false;
        setLock.unlock();
        sets_.erase(it);
      }
    }
    // After a write of this set that is under way, never before it.
    std::lock_guard<std::mutex> order(fileOrder_);
    files_.DeleteSet(name);
    return S_OK;
  }
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(key, true, &load, &cached);
  std::unique_lock<std::shared_mutex> lock(entry->lock);
  if (entry->unread) {
    if (entry->removedSlots.size() >= kMaxRemovedSlots && !entry->removedSlots.count(slot)) return E_OUTOFMEMORY;
    entry->removedSlots.insert(slot);
  }
  HRESULT hr = entry->saves.RemoveSlot(slot);
  entry->changed = true;
  return cached && !entry->unread ? hr : S_OK;
}

void CSaveSetCache::StartWriter() {
  if (writerStarted_) return;
  std::lock_guard<std::mutex> lock(writerMutex_);
  if (writerStarted_ || stopping_) return;
  try {
    writer_ = std::thread(&CSaveSetCache::WriterLoop, this);
    writerStarted_ = true;
  } catch (const std::system_error&) {
    // No thread: changes wait for Flush.
  }
}

void CSaveSetCache::WriterLoop() {
  std::unique_lock<std::mutex> lock(writerMutex_);
  while (!stopping_) {
    lock.unlock();
    // Nothing ends this thread but stopping: a pass that runs out of memory is simply repeated.
    try {
      WritePass();
    } catch (...) {
    }
    lock.lock();
    writerWake_.wait_for(lock, period_, [this] { return stopping_; });
  }
}

void CSaveSetCache::WritePass() {
  files_.RetryPending();
  struct Pending {
    std::string name;
    EntryPtr entry;
    CByteStream records;
  };
  std::vector<Pending> pending;
  std::vector<std::pair<std::string, EntryPtr>> unread;
  {
    std::shared_lock<std::shared_mutex> cacheLock(cacheLock_);
    for (auto& item : sets_) {
      std::unique_lock<std::shared_mutex> setLock(item.second->lock);
      if (item.second->unread) {
        unread.emplace_back(item.first, item.second);
        continue;
      }
      if (!item.second->changed) continue;
      CByteStream records;
      if (FAILED(item.second->saves.WriteTo(&records))) continue;  // stays changed
      pending.push_back({item.first, item.second, std::move(records)});
      item.second->changed = false;
    }
  }
  // Sets whose files could not be read are merged once they can be; their writes follow next pass.
  for (auto& u : unread) TryMerge(u.first, u.second);
  for (Pending& p : pending) {
    std::lock_guard<std::mutex> order(fileOrder_);
    {
      std::shared_lock<std::shared_mutex> setLock(p.entry->lock);
      if (p.entry->removed) continue;
    }
    HRESULT hr = files_.WriteSet(p.name.c_str(), p.records);
    if (SUCCEEDED(hr) || hr == E_INVALIDARG || hr == E_ACCESSDENIED || hr == kStoreTooLarge) continue;
    // Tried again on the next pass.
    std::unique_lock<std::shared_mutex> setLock(p.entry->lock);
    if (!p.entry->removed) p.entry->changed = true;
  }
}

void CSaveSetCache::KeepUnmergedChanges() {
  std::vector<std::pair<std::string, EntryPtr>> unread;
  {
    std::shared_lock<std::shared_mutex> cacheLock(cacheLock_);
    for (auto& item : sets_) unread.emplace_back(item.first, item.second);
  }
  for (auto& u : unread) {
    // No merge here: a set merged now would be left unwritten.
    std::shared_lock<std::shared_mutex> setLock(u.second->lock);
    if (!u.second->unread || u.second->removed) continue;
    if (u.second->saves.Saves().empty() && u.second->removedSlots.empty()) continue;
    files_.KeepUnmerged(u.first.c_str(), u.second->saves, u.second->removedSlots);
  }
}

void CSaveSetCache::Flush() {
  std::lock_guard<std::mutex> flushing(flushMutex_);
  {
    std::lock_guard<std::mutex> lock(writerMutex_);
    stopping_ = true;
  }
  writerWake_.notify_all();
  if (writer_.joinable()) writer_.join();
  try {
    WritePass();  // ends by merging the sets whose files can be read now
    WritePass();  // and writes them
    KeepUnmergedChanges();
  } catch (...) {
    // Out of memory at exit: what could be written was.
  }
}
