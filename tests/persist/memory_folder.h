// Store files in memory, for the stores' tests: names match ignoring case (as on Windows), and a
// test can make a file held by another program, read-only, or run out of memory reading it.
#pragma once

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "persist/store_folder.h"

// Each method takes mutex_ first, so tests can read and write from several threads. Every path is
// folded by Key before lookup, so "A.DAT" and "a.dat" name one file.
class CMemoryFolder : public IStoreFolder {
 public:
  // The checks run in a fixed order: busy, then out of memory, then missing, then too large. A
  // busy mark therefore wins even for a file that does not exist. out is cleared first, so every
  // failure leaves it empty. The size check is strict: 10 bytes with maxBytes 10 reads, and with
  // maxBytes 9 gives kTooLarge.
  StoreIo Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    out->clear();
    std::string key = Key(path);
    if (busy_.count(key)) return StoreIo::kBusy;
    if (noMemory_.count(key)) return StoreIo::kNoMemory;
    auto it = files_.find(key);
    if (it == files_.end()) return StoreIo::kMissing;
    if (it->second.bytes.size() > maxBytes) return StoreIo::kTooLarge;
    *out = it->second.bytes;
    ++reads_;
    return StoreIo::kOk;
  }
  // A write-busy mark blocks writing but not reading. With keepExisting, an existing file gives
  // kOk untouched, and this is checked before readOnly, so a read-only file then also gives kOk.
  // readOnly only guards a file that is already there.
  StoreIo Write(const char* path, const unsigned char* bytes, size_t size, bool keepExisting) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key = Key(path);
    if (busy_.count(key) || writeBusy_.count(key)) return StoreIo::kBusy;
    auto it = files_.find(key);
    if (it != files_.end() && keepExisting) return StoreIo::kOk;
    if (it != files_.end() && it->second.readOnly) return StoreIo::kDenied;
    File& f = files_[key];
    f.bytes.assign(bytes, bytes + size);
    // Put and Write share one counter, so each store gets a larger time than any before it. Stamp
    // can then tell a rewrite of the same size from no change.
    f.time = ++clock_;
    ++writes_;
    return StoreIo::kOk;
  }
  StoreIo Remove(const char* path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key = Key(path);
    auto it = files_.find(key);
    // A missing file is kOk before the busy marks are looked at, so removing an absent busy file
    // succeeds.
    if (it == files_.end()) return StoreIo::kOk;
    if (busy_.count(key) || writeBusy_.count(key)) return StoreIo::kBusy;
    if (it->second.readOnly) return StoreIo::kDenied;
    files_.erase(it);
    return StoreIo::kOk;
  }
  StoreIo Move(const char* from, const char* to) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string source = Key(from), target = Key(to);
    // Only the target's write-busy mark blocks a move; a source that is merely write-busy can
    // still be moved away.
    if (busy_.count(source) || busy_.count(target) || writeBusy_.count(target)) return StoreIo::kBusy;
    auto it = files_.find(source);
    if (it == files_.end()) return StoreIo::kMissing;
    auto old = files_.find(target);
    if (old != files_.end() && old->second.readOnly) return StoreIo::kDenied;
    // The copy is taken before the erase. If from and to fold to the same key, the file is erased
    // and put back, not lost. The time and readOnly flag travel with it.
    File moved = it->second;
    files_.erase(it);
    files_[target] = moved;
    return StoreIo::kOk;
  }
  // Busy and out-of-memory marks are not checked here, so a held file can still be stamped.
  StoreIo Stamp(const char* path, FileStamp* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(Key(path));
    if (it == files_.end()) return StoreIo::kMissing;
    out->size = it->second.bytes.size();
    out->writeTime = it->second.time;
    return StoreIo::kOk;
  }

  // Test side.
  void Put(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Put ignores every mark, leaves writes_ unchanged, and keeps the readOnly flag of an existing
    // entry.
    File& f = files_[Key(path.c_str())];
    f.bytes = bytes;
    f.time = ++clock_;
  }
  bool Has(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(Key(path.c_str())) != 0;
  }
  std::vector<unsigned char> Bytes(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(Key(path.c_str()));
    return it == files_.end() ? std::vector<unsigned char>() : it->second.bytes;
  }
  // Held by another program: busy for everything, or only for replacing and removing it (a reader
  // that lets other readers in).
  void SetBusy(const std::string& path, bool busy) { Mark(busy_, path, busy); }
  void SetWriteBusy(const std::string& path, bool busy) { Mark(writeBusy_, path, busy); }
  void SetNoMemory(const std::string& path, bool noMemory) { Mark(noMemory_, path, noMemory); }
  // operator[] creates an empty file for a missing path, which Has and Names then report.
  void SetReadOnly(const std::string& path, bool readOnly) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[Key(path.c_str())].readOnly = readOnly;
  }
  // Counts only Write calls that stored bytes; keepExisting no-ops and Put are not counted.
  int Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  // Every file's name (as folded), sorted.
  std::vector<std::string> Names() {
    // std::map keeps its keys ordered, so the names come out sorted without a sort.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (auto& f : files_) names.push_back(f.first);
    return names;
  }

 private:
  struct File {
    std::vector<unsigned char> bytes;
    unsigned long long time = 0;
    bool readOnly = false;
  };
  static std::string Key(const char* path) {
    std::string key(path);
    // The unsigned char cast keeps bytes above 0x7F in the range std::tolower accepts.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  }
  void Mark(std::set<std::string>& marks, const std::string& path, bool on) {
    // Mark locks mutex_ itself, so callers must not already hold it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (on) marks.insert(Key(path.c_str()));
    else marks.erase(Key(path.c_str()));
  }

  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::set<std::string> busy_, writeBusy_, noMemory_;
  unsigned long long clock_ = 0;
  int writes_ = 0, reads_ = 0;
};

// Fixed places: the data folder "D:\\data", the current folder "D:\\game".
class CFixedPlaces : public IStorePlaces {
 public:
  CSmallStr DataFolder() override { return CSmallStr("D:\\data"); }
  CSmallStr CurrentFolder() override { return CSmallStr(current_.c_str()); }
  // A nonzero scope gives ".DEFAULT" and zero gives "player".
  CSmallStr ScopeName(int scope) override { return CSmallStr(scope ? ".DEFAULT" : "player"); }
  // current_ is public so a test can move the current folder.
  std::string current_ = "D:\\game";
};
