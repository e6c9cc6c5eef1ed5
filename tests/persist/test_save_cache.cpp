/*
 * Tests CSaveSetCache, which answers save-set requests from memory over an ISaveSetFiles backend.
 * Changed sets are written out by a background writer, started by the first LoadSave before any
 * Flush, or by Flush and the destructor. FakeSetFiles keeps files as byte vectors behind one
 * mutex, because the writer thread calls it while the test thread does. It lets a test delay or
 * fail writes, mark files unreadable, and inspect what was written and what KeepUnmerged received.
 * The cases cover status codes, damaged and held files, merging once a held file can be read,
 * retry rules, removal racing the writer, and handle leaks on Windows.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <map>
#include <set>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "persist/save_cache.h"
#include "persist/store_limits.h"

namespace {

using namespace std::chrono_literals;

// Set files in memory. A file is the set's records; "damaged" ones fail to decode.
class FakeSetFiles : public ISaveSetFiles {
 public:
  HRESULT LoadSet(const char* name, CSaveManager* out, bool* merged) override {
    // This fake never merges, so merged is cleared whenever the caller supplies it.
    if (merged) *merged = false;
    std::lock_guard<std::mutex> lock(mutex_);
    // An unreadable name answers kStoreUnreadable even when its file exists, because this is
    // checked before existence.
    if (unreadable_.count(name)) return kStoreUnreadable;
    auto it = files_.find(name);
    if (it == files_.end()) return kStoreNotFound;
    CByteStream stream(it->second.data(), it->second.size());
    // A damaged file's failing ReadFrom status is returned as it is.
    return out->ReadFrom(&stream);
  }
  HRESULT WriteSet(const char* name, const CByteStream& entry) override {
    // The delay is taken before the lock, so a slow write does not block other calls on the fake.
    // It also widens the gap between the writer's snapshot and its write.
    if (writeDelay_.count()) std::this_thread::sleep_for(writeDelay_);
    std::lock_guard<std::mutex> lock(mutex_);
    // Failed writes are counted too, so tests can see how many attempts were made.
    ++writes_;
    if (failWrites_) return failWith_;
    files_[name] = entry.Bytes();
    return S_OK;
  }
  HRESULT DeleteSet(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(name);
    return S_OK;
  }
  HRESULT KeepUnmerged(const char* name, const CSaveManager& changes, const std::set<int32_t>& removed) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the latest changes and removed slots per set are kept, each call overwriting the last.
    kept_[name] = {changes, removed};
    return S_OK;
  }

  void Put(const std::string& name, const CSaveManager& saves) {
    CByteStream s;
    saves.WriteTo(&s);
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name] = s.Bytes();
  }
  void PutDamaged(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[name] = {9, 0, 0, 0, 1};  // nine saves announced, one byte to hold them
  }
  bool Has(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_.count(name) != 0;
  }
  // The saves on "disk"; empty when there is no file.
  std::string Data(const std::string& name, int slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(name);
    // A missing file and a missing or undecodable slot give different marker texts, so tests can
    // tell them apart.
    if (it == files_.end()) return "<no file>";
    CByteStream stream(it->second.data(), it->second.size());
    CSaveManager saves;
    CSmallStr data;
    if (FAILED(saves.ReadFrom(&stream)) || !saves.GetData(slot, &data)) return "<no save>";
    return data.Text();
  }
  int Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

  void SetUnreadable(const std::string& name, bool unreadable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (unreadable) unreadable_.insert(name);
    else unreadable_.erase(name);
  }
  // What KeepUnmerged was given for the set: its saves' slots and data, then the removed slots.
  std::string Kept(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_.find(name);
    if (it == kept_.end()) return "<nothing kept>";
    std::string text;
    // Each change is written as slot=data followed by a space, so "2=new removed" means one change
    // and no removed slots.
    for (const CSave& s : it->second.first.Saves()) text += std::to_string(s.slot) + "=" + s.data.Text() + " ";
    text += "removed";
    for (int32_t slot : it->second.second) text += " " + std::to_string(slot);
    return text;
  }

  // writeDelay_ is read outside the mutex, so set it before the cache can start writing.
  std::chrono::milliseconds writeDelay_{0};
  bool failWrites_ = false;
  HRESULT failWith_ = E_FAIL;
  std::set<std::string> unreadable_;  // files another program holds

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<unsigned char>> files_;
  std::map<std::string, std::pair<CSaveManager, std::set<int32_t>>> kept_;
  int writes_ = 0;
};

std::string Text(const CSmallStr& s) { return s.Text(); }

TEST(SaveCache, AnswersAndListText) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  CSmallStr out;
  // A set with no file answers kStoreNotFound from GetSaveList.
  EXPECT_EQ(cache.GetSaveList("hero", &out), kStoreNotFound) << "no file: nothing cached";
  EXPECT_EQ(cache.StoreSave("hero", 2, "Cave \"deep\"", "d2"), S_OK);
  EXPECT_EQ(cache.StoreSave("hero", 1, "Start", "d1"), S_OK);
  EXPECT_EQ(cache.StoreSave("hero", 2, "Cave again", "d2b"), S_OK);
  ASSERT_EQ(cache.GetSaveList("hero", &out), S_OK);
  // Slot 2 is still listed first because its second store replaced it in place.
  EXPECT_EQ(Text(out), "<saves>\n\t<save n=\"Cave again\" s=\"2\"/>\n\t<save n=\"Start\" s=\"1\"/>\n</saves>");
  ASSERT_EQ(cache.LoadSave("hero", 2, &out), S_OK);
  EXPECT_EQ(Text(out), "d2b");
  // A missing slot answers kStoreNotFound from LoadSave but E_FAIL from RemoveSave.
  EXPECT_EQ(cache.LoadSave("hero", 3, &out), kStoreNotFound);
  EXPECT_EQ(cache.RemoveSave("hero", 3), E_FAIL);
  EXPECT_EQ(cache.RemoveSave("hero", 2), S_OK);
  ASSERT_EQ(cache.GetSaveList("hero", &out), S_OK);
  EXPECT_EQ(Text(out), "<saves>\n\t<save n=\"Start\" s=\"1\"/>\n</saves>");
  EXPECT_EQ(cache.RemoveSave("other", 5), S_OK) << "a set not cached answers 0";
}

TEST(SaveCache, DamagedFileIsAnErrorOnceThenAnEmptySet) {
  FakeSetFiles files;
  files.PutDamaged("hero");
  CSaveSetCache cache(files);
  CSmallStr out;
  // The first load reports the decode failure. The cache then holds an empty set, so later calls
  // see a missing save instead of the error again.
  EXPECT_EQ(cache.LoadSave("hero", 1, &out), E_FAIL);
  EXPECT_EQ(cache.LoadSave("hero", 1, &out), kStoreNotFound);
  ASSERT_EQ(cache.GetSaveList("hero", &out), S_OK);
  EXPECT_EQ(Text(out), "<saves>\n</saves>");
}

TEST(SaveCache, MissingFileThroughLoadSaveCachesAnEmptySet) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  CSmallStr out;
  // Loading through LoadSave caches an empty set for the missing file, so the list then succeeds,
  // whereas GetSaveList alone on a missing file answers kStoreNotFound.
  EXPECT_EQ(cache.LoadSave("hero", 1, &out), kStoreNotFound);
  ASSERT_EQ(cache.GetSaveList("hero", &out), S_OK);
  EXPECT_EQ(Text(out), "<saves>\n</saves>");
}

TEST(SaveCache, NamesAreCaseSensitive) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  cache.StoreSave("Hero", 1, "t", "upper");
  cache.StoreSave("hero", 1, "t", "lower");
  CSmallStr out;
  cache.LoadSave("Hero", 1, &out);
  EXPECT_EQ(Text(out), "upper");
  cache.LoadSave("hero", 1, &out);
  EXPECT_EQ(Text(out), "lower");
}

TEST(SaveCache, WriterPutsChangesOnDiskAfterTheFirstLoadSave) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  cache.StoreSave("hero", 1, "t", "v1");
  // StoreSave by itself does not start the writer.
  EXPECT_FALSE(cache.WriterStarted());
  CSmallStr out;
  cache.LoadSave("hero", 1, &out);
  EXPECT_TRUE(cache.WriterStarted());
  // The writer's own period is 100 ms; a generous bound keeps a busy machine from failing this.
  for (int i = 0; i < 500 && !files.Has("hero"); ++i) std::this_thread::sleep_for(10ms);
  // Has turning true marks the writer's first write, and that write must carry the value stored
  // before the writer started.
  EXPECT_EQ(files.Data("hero", 1), "v1");
}

TEST(SaveCache, FlushWritesChangesMadeWithoutAnyLoadSave) {
  FakeSetFiles files;
  {
    CSaveSetCache cache(files);
    cache.StoreSave("a", 1, "t", "va");
    cache.StoreSave("b", 1, "t", "vb");
    // Flush writes every changed set, including ones that were never loaded.
    cache.Flush();
    EXPECT_EQ(files.Data("a", 1), "va");
    EXPECT_EQ(files.Data("b", 1), "vb");
    // After Flush nothing runs in the background; the next Flush (here: the destructor) writes.
    cache.StoreSave("a", 1, "t", "va2");
    CSmallStr out;
    cache.LoadSave("a", 1, &out);
    EXPECT_FALSE(cache.WriterStarted());
    EXPECT_EQ(files.Data("a", 1), "va");
  }
  // Leaving the inner scope runs the destructor, whose final write carries the change made after
  // Flush.
  EXPECT_EQ(files.Data("a", 1), "va2");
}

TEST(SaveCache, UnchangedSetsAreNotWritten) {
  FakeSetFiles files;
  CSaveManager saves;
  saves.SetSave(1, "t", "on disk");
  files.Put("hero", saves);
  CSaveSetCache cache(files);
  CSmallStr out;
  cache.GetSaveList("hero", &out);
  cache.Flush();
  // Reading a set through GetSaveList does not mark it changed, so Flush finds nothing to write.
  EXPECT_EQ(files.Writes(), 0);
}

TEST(SaveCache, SetWhoseFileCannotBeReadKeepsItsChangesInMemory) {
  FakeSetFiles files;
  CSaveManager saved;
  saved.SetSave(1, "t", "precious");
  files.Put("held", saved);
  files.unreadable_.insert("held");
  CSaveSetCache cache(files);
  CSmallStr out;
  // A held file is reported to the caller as kStoreNotFound, not as kStoreUnreadable.
  EXPECT_EQ(kStoreNotFound, cache.LoadSave("held", 1, &out));
  EXPECT_EQ(S_OK, cache.StoreSave("held", 2, "t", "new"));
  cache.Flush();
  EXPECT_EQ("precious", files.Data("held", 1)) << "the file is never written over";
  // No write is even attempted while the file is held; the stored change goes to KeepUnmerged
  // instead.
  EXPECT_EQ(0, files.Writes());
  EXPECT_EQ("2=new removed", files.Kept("held")) << "what the movie stored is kept beside the file";
}

// Guards against saves stored while a set's file was held being dropped: once the file can be read,
// the changes are merged into its saves and written, by the next operation or writer pass.
TEST(SaveCache, SetWhoseFileWasHeldIsMergedOnceItCanBeRead) {
  FakeSetFiles files;
  CSaveManager saved;
  saved.SetSave(1, "one", "d1");
  saved.SetSave(2, "two", "d2");
  saved.SetSave(3, "three", "d3");
  files.Put("held", saved);
  files.SetUnreadable("held", true);
  CSaveSetCache cache(files);
  CSmallStr out;
  EXPECT_EQ(kStoreNotFound, cache.LoadSave("held", 1, &out)) << "not readable yet";
  // While the file is held, slot 3 is replaced, slot 4 is added and slot 2 is removed, all in
  // memory only.
  EXPECT_EQ(S_OK, cache.StoreSave("held", 3, "three", "d3 new"));
  EXPECT_EQ(S_OK, cache.StoreSave("held", 4, "four", "d4"));
  EXPECT_EQ(S_OK, cache.RemoveSave("held", 2));
  ASSERT_EQ(S_OK, cache.GetSaveList("held", &out));
  EXPECT_EQ(Text(out), "<saves>\n\t<save n=\"three\" s=\"3\"/>\n\t<save n=\"four\" s=\"4\"/>\n</saves>")
      << "meanwhile the list holds what was stored since";
  ASSERT_EQ(S_OK, cache.LoadSave("held", 4, &out));
  EXPECT_EQ(Text(out), "d4");

  files.SetUnreadable("held", false);
  // This call finds the file readable and merges. The file's slot 1 stays, removed slot 2 is
  // dropped, slot 3 takes the new data, and the new slot 4 goes last.
  ASSERT_EQ(S_OK, cache.GetSaveList("held", &out));
  EXPECT_EQ(Text(out),
            "<saves>\n\t<save n=\"one\" s=\"1\"/>\n\t<save n=\"three\" s=\"3\"/>\n\t<save n=\"four\" "
            "s=\"4\"/>\n</saves>");
  cache.Flush();
  EXPECT_EQ("d1", files.Data("held", 1));
  EXPECT_EQ("<no save>", files.Data("held", 2));
  EXPECT_EQ("d3 new", files.Data("held", 3));
  EXPECT_EQ("d4", files.Data("held", 4));
  EXPECT_EQ("<nothing kept>", files.Kept("held"));
}

TEST(SaveCache, WriterMergesASetWhoseFileBecomesReadable) {
  FakeSetFiles files;
  CSaveManager saved;
  saved.SetSave(1, "one", "d1");
  files.Put("held", saved);
  files.SetUnreadable("held", true);
  // The second argument is the writer's period; at 1 ms the writer notices quickly that the file
  // has become readable.
  CSaveSetCache cache(files, 1ms);
  CSmallStr out;
  cache.LoadSave("held", 1, &out);  // starts the writer
  cache.StoreSave("held", 2, "two", "d2");
  files.SetUnreadable("held", false);
  // Polls for up to about five seconds for the writer's merged write.
  for (int i = 0; i < 500 && files.Data("held", 2) != "d2"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ("d2", files.Data("held", 2));
  // Slot 1 is still on disk, so the writer merged the change into the file's saves instead of
  // writing the in-memory changes alone.
  EXPECT_EQ("d1", files.Data("held", 1));
}

// Guards against a write that can never pass (a read-only file) being tried on every pass forever.
TEST(SaveCache, WriteThatCannotPassIsTriedAgainOnlyAfterTheNextChange) {
  FakeSetFiles files;
  files.failWrites_ = true;
  files.failWith_ = E_ACCESSDENIED;
  CSaveSetCache cache(files);
  cache.StoreSave("hero", 1, "t", "v");
  cache.Flush();
  cache.Flush();
  // The second Flush does not retry the denied write, because nothing has changed since it failed.
  EXPECT_EQ(files.Writes(), 1);
  cache.StoreSave("hero", 1, "t", "v2");
  cache.Flush();
  // A new change makes the set eligible for exactly one more attempt.
  EXPECT_EQ(files.Writes(), 2);
}

// Guards against a store record too large to be read back being made at all.
TEST(SaveCache, StoreBeyondTheRecordBoundIsRefusedAndChangesNothing) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  ASSERT_EQ(cache.StoreSave("big", 1, "t", "small"), S_OK);
  // Data of exactly the bound's length, plus the count, slot, title and length fields, puts the
  // record over the bound.
  std::string huge(kMaxStoreRecordBytes, 'x');
  // A refusal on an existing slot keeps its old data, and a refusal on a new slot adds nothing.
  EXPECT_EQ(cache.StoreSave("big", 1, "t", huge.c_str()), E_OUTOFMEMORY);
  EXPECT_EQ(cache.StoreSave("big", 2, "t", huge.c_str()), E_OUTOFMEMORY);
  CSmallStr out;
  ASSERT_EQ(cache.LoadSave("big", 1, &out), S_OK);
  EXPECT_EQ(Text(out), "small");
  EXPECT_EQ(cache.LoadSave("big", 2, &out), kStoreNotFound);
}

TEST(SaveCache, FailedWriteIsTriedAgain) {
  FakeSetFiles files;
  files.failWrites_ = true;
  CSaveSetCache cache(files);
  cache.StoreSave("hero", 1, "t", "v");
  cache.Flush();
  // Unlike the E_ACCESSDENIED case, a plain E_FAIL leaves the set pending, so the next Flush
  // retries it without any new change.
  EXPECT_FALSE(files.Has("hero"));
  files.failWrites_ = false;
  cache.Flush();
  EXPECT_EQ(files.Data("hero", 1), "v");
}

TEST(SaveCache, WholeSetRemovalDeletesAtOnceAndForgetsPendingChanges) {
  FakeSetFiles files;
  CSaveManager saves;
  saves.SetSave(1, "t", "old");
  files.Put("hero", saves);
  CSaveSetCache cache(files);
  cache.StoreSave("hero", 1, "t", "pending");
  // Slot -1 means the whole set: the file is deleted at once rather than at the next write, and
  // the pending store to slot 1 is dropped.
  EXPECT_EQ(cache.RemoveSave("hero", -1), S_OK);
  EXPECT_FALSE(files.Has("hero"));
  cache.Flush();
  EXPECT_FALSE(files.Has("hero"));
  CSmallStr out;
  // The set is gone from memory as well, so it answers like a set without a file.
  EXPECT_EQ(cache.GetSaveList("hero", &out), kStoreNotFound);
}

// Guards against a snapshot taken before a whole-set removal being written after it.
TEST(SaveCache, RemovedSetNeverComesBackFromTheWriter) {
  // The fixed seed makes every round repeatable when one fails.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    FakeSetFiles files;
    // A write delay of 0 to 2 ms, plus a removal 0 to 3 ms after the writer starts, varies where
    // the removal lands relative to the writer's snapshot and its write.
    files.writeDelay_ = std::chrono::milliseconds(random() % 3);
    CSaveSetCache cache(files, 1ms);
    cache.StoreSave("hero", 1, "t", "v");
    CSmallStr out;
    cache.LoadSave("hero", 1, &out);  // starts the writer, which writes at once
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    cache.RemoveSave("hero", -1);
    cache.Flush();
    // The Flush after the removal must not bring the file back either.
    ASSERT_FALSE(files.Has("hero")) << "round " << round;
  }
}

// Guards against lost or torn data while the UI thread changes sets during the writer's passes.
TEST(SaveCache, ChangesDuringWriterPassesEndUpOnDisk) {
  FakeSetFiles files;
  CSaveSetCache cache(files, 1ms);
  CSmallStr out;
  // Starts the writer with a 1 ms period, so its passes interleave with the loop below.
  cache.LoadSave("s0", 0, &out);
  for (int i = 0; i < 2000; ++i) {
    std::string set = "s" + std::to_string(i % 7);
    cache.StoreSave(set.c_str(), i % 5, "title", std::to_string(i).c_str());
    // Every 97th step removes the whole set, discarding the saves stored in it so far.
    if (i % 97 == 0) cache.RemoveSave(set.c_str(), -1);
    if (i % 13 == 0) cache.GetSaveList(set.c_str(), &out);
  }
  cache.Flush();
  // The last 35 steps hit each pair of the 7 sets and 5 slots exactly once, since 7 and 5 share no
  // factor. The last removal is at step 1940, before that range, so each pair must be on disk with
  // its latest value.
  for (int i = 2000 - 35; i < 2000; ++i) EXPECT_EQ(files.Data("s" + std::to_string(i % 7), i % 5), std::to_string(i));
}

#ifdef _WIN32
// The handles this process holds: GetProcessHandleCount, or where that answers 0 (Wine) the
// process's entries in the system's handle list (information class 64).
long OwnHandles() {
  DWORD count = 0;
  // A count of zero is treated as unavailable and falls through to walking the system-wide list.
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return static_cast<long>(count);
  // The layout of one entry as this loop reads it. The buffer starts with a pointer-sized entry
  // count and one more pointer-sized value, and the entries follow.
  struct Entry {
    PVOID object;
    ULONG_PTR processId, handle;
    ULONG access;
    USHORT backTrace, typeIndex;
    ULONG attributes, reserved;
  };
  typedef LONG(WINAPI * Query)(ULONG, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  // A fixed 4 MiB buffer. A failed query or a missing function answers -1, which the test's check
  // for a positive count rejects.
  std::vector<unsigned char> buffer(4 << 20);
  ULONG needed = 0;
  if (!query || query(64, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) < 0) return -1;
  ULONG_PTR n = *reinterpret_cast<const ULONG_PTR*>(buffer.data());
  const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + 2 * sizeof(ULONG_PTR));
  long own = 0;
  // The size bound stops the walk at the buffer's end even if the reported count is larger.
  for (ULONG_PTR i = 0; i < n && (i + 1) * sizeof(Entry) + 2 * sizeof(ULONG_PTR) <= buffer.size(); ++i)
    if (entries[i].processId == GetCurrentProcessId()) ++own;
  return own;
}

// Guards a leak: with the MinGW runtime a std::shared_mutex never frees the lock it makes on first
// use, so every set entry a whole-set removal dropped left two semaphore handles behind.
TEST(SaveCache, WholeSetRemovalsLeaveNoHandlesBehind) {
  FakeSetFiles files;
  CSaveSetCache cache(files);
  // One store and removal before measuring, so handles made on first use are already included in
  // before.
  ASSERT_EQ(S_OK, cache.StoreSave("s", 0, "t", "d"));
  ASSERT_EQ(S_OK, cache.RemoveSave("s", -1));
  long before = OwnHandles();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(S_OK, cache.StoreSave("s", i, "t", "d"));
    CSmallStr list;
    ASSERT_EQ(S_OK, cache.GetSaveList("s", &list));
    ASSERT_EQ(S_OK, cache.RemoveSave("s", -1));
  }
  // A leak from every dropped entry over 200 removals would add hundreds of handles; the margin of
  // 20 allows for unrelated handles opened meanwhile.
  EXPECT_LT(OwnHandles() - before, 20);
}
#endif

}  // namespace
