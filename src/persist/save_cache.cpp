#include "persist/save_cache.h"

#include <system_error>
#include <utility>
#include <vector>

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
  if (EntryPtr cached = Find(name)) return cached;
  *wasCached = false;
  // The disk is read without any lock held.
  auto fresh = std::make_shared<Entry>();
  HRESULT hr = files_.LoadSet(name.c_str(), &fresh->saves);
  *loadStatus = hr;
  if (FAILED(hr)) {
    if (!keepFailed) return nullptr;
    fresh->saves = CSaveManager();  // a damaged file may have given part of its saves
    fresh->guarded = hr == kSetFileUnreadable;
  }
  std::unique_lock<std::shared_mutex> lock(cacheLock_);
  return sets_.emplace(name, fresh).first->second;
}

HRESULT CSaveSetCache::GetSaveList(const char* name, CSmallStr* out) {
  if (!name || !out) return E_INVALIDARG;
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, false, &load, &cached);
  if (!entry) return load == kSetFileUnreadable ? E_ACCESSDENIED : load;
  std::shared_lock<std::shared_mutex> lock(entry->lock);
  entry->saves.ToXml(out);
  return S_OK;
}

HRESULT CSaveSetCache::LoadSave(const char* name, int slot, CSmallStr* out) {
  if (!name || !out) return E_INVALIDARG;
  StartWriter();
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, true, &load, &cached);
  if (load == kSetFileUnreadable) return E_ACCESSDENIED;  // no readable file, as for a missing one
  if (FAILED(load)) return load;
  std::shared_lock<std::shared_mutex> lock(entry->lock);
  CSmallStr data;
  if (!entry->saves.GetData(slot, &data)) return E_ACCESSDENIED;
  // A copy of its own: the cached text may be freed by the writer thread after a removal.
  *out = CSmallStr(data.Text());
  return S_OK;
}

HRESULT CSaveSetCache::StoreSave(const char* name, int slot, const char* title, const char* data) {
  if (!name) return E_INVALIDARG;
  HRESULT load;
  bool cached;
  EntryPtr entry = Obtain(name, true, &load, &cached);
  std::unique_lock<std::shared_mutex> lock(entry->lock);
  entry->saves.SetSave(slot, title ? title : "", data ? data : "");
  entry->changed = true;
  return S_OK;
}

HRESULT CSaveSetCache::RemoveSave(const char* name, int slot) {
  if (!name) return E_INVALIDARG;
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
  HRESULT hr = entry->saves.RemoveSlot(slot);
  entry->changed = true;
  return cached ? hr : S_OK;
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
    WritePass();
    lock.lock();
    writerWake_.wait_for(lock, period_, [this] { return stopping_; });
  }
}

void CSaveSetCache::WritePass() {
  struct Pending {
    std::string name;
    EntryPtr entry;
    CByteStream records;
  };
  std::vector<Pending> pending;
  {
    std::shared_lock<std::shared_mutex> cacheLock(cacheLock_);
    for (auto& item : sets_) {
      std::unique_lock<std::shared_mutex> setLock(item.second->lock);
      if (!item.second->changed || item.second->guarded) continue;
      CByteStream records;
      if (FAILED(item.second->saves.WriteTo(&records))) continue;  // stays changed
      item.second->changed = false;
      pending.push_back({item.first, item.second, std::move(records)});
    }
  }
  for (Pending& p : pending) {
    std::lock_guard<std::mutex> order(fileOrder_);
    {
      std::shared_lock<std::shared_mutex> setLock(p.entry->lock);
      if (p.entry->removed) continue;
    }
    HRESULT hr = files_.WriteSet(p.name.c_str(), p.records);
    if (SUCCEEDED(hr) || hr == E_INVALIDARG) continue;
    // Tried again on the next pass (a scanner may hold the file for longer than a write waits).
    std::unique_lock<std::shared_mutex> setLock(p.entry->lock);
    if (!p.entry->removed) p.entry->changed = true;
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
  WritePass();
}
