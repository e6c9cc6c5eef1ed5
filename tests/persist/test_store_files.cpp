// The stores over an in-memory folder: what is kept when another program holds a file, removed
// sets, carried-over and older files, changes kept across runs, bounds, and memory that runs out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "content/package.h"
#include "memory_folder.h"
#include "persist/archiver.h"
#include "persist/high_score_store.h"
#include "persist/high_scores.h"
#include "persist/registry_store.h"
#include "persist/config_manager.h"
#include "persist/save_cache.h"
#include "persist/save_set_files.h"
#include "persist/store_files.h"
#include "persist/store_limits.h"
#include "persist/store_names.h"
#include "script/game_identity.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes ArchiveOf(const char* entry, const Bytes& record, const char* key) {
  CSmartBuffer built;
  if (FAILED(BuildSingleEntryArchive(entry, record.data(), static_cast<int32_t>(record.size()), key, &built)))
    return Bytes();
  return Bytes(built.GetData(), built.GetData() + built.GetSize());
}

Bytes SetFileOf(const char* set, std::initializer_list<std::pair<int, const char*>> saves) {
  CSaveManager m;
  for (auto& s : saves) m.SetSave(s.first, "title", s.second);
  CByteStream records;
  m.WriteTo(&records);
  return ArchiveOf(set, Bytes(records.Data(), records.Data() + records.Size()), kSavesKey);
}

// --- what CStoreFiles keeps

TEST(StoreFiles, HeldFileIsWrittenLaterAndReadsSeeTheNewContentMeanwhile) {
  CMemoryFolder disk;
  CStoreFiles files(disk);
  disk.Put("D:\\f", B("old"));
  disk.SetBusy("D:\\f", true);
  EXPECT_EQ(files.Write("D:\\f", B("new").data(), 3), StoreIo::kOk);
  Bytes seen;
  ASSERT_EQ(files.Read("D:\\f", 100, &seen), StoreIo::kOk);
  EXPECT_EQ(S(seen), "new");
  files.RetryPending();
  EXPECT_TRUE(files.HasPending());
  disk.SetBusy("D:\\f", false);
  files.RetryPending();
  EXPECT_FALSE(files.HasPending());
  EXPECT_EQ(S(disk.Bytes("D:\\f")), "new");
}

// Guards against a read-only file costing a wait (or a retry forever) on every write.
TEST(StoreFiles, WriteThatCannotPassFailsAtOnceAndIsNotKept) {
  CMemoryFolder disk;
  CStoreFiles files(disk);
  disk.Put("D:\\f", B("old"));
  disk.SetReadOnly("D:\\f", true);
  EXPECT_EQ(files.Write("D:\\f", B("new").data(), 3), StoreIo::kDenied);
  EXPECT_FALSE(files.HasPending());
  EXPECT_EQ(S(disk.Bytes("D:\\f")), "old");
}

// Guards against a change lost at exit because another program held the file then.
TEST(StoreFiles, WhatIsStillHeldAtExitWaitsBesideTheFileForTheNextRun) {
  CMemoryFolder disk;
  disk.Put("D:\\f", B("old"));
  disk.SetBusy("D:\\f", true);
  {
    CStoreFiles files(disk);
    files.Write("D:\\f", B("new").data(), 3);
    files.Settle(0ms);
    EXPECT_FALSE(files.HasPending());
  }
  EXPECT_EQ(S(disk.Bytes("D:\\f%new")), "new");
  CStoreFiles nextRun(disk);
  Bytes seen;
  ASSERT_EQ(nextRun.Read("D:\\f", 100, &seen), StoreIo::kOk);
  EXPECT_EQ(S(seen), "new") << "while the file is held, its newer version stands in";
  ASSERT_EQ(nextRun.Write("D:\\f", B("newer").data(), 5), StoreIo::kOk);
  ASSERT_EQ(nextRun.Read("D:\\f", 100, &seen), StoreIo::kOk);
  EXPECT_EQ(S(seen), "newer");
  disk.SetBusy("D:\\f", false);
  ASSERT_EQ(nextRun.Read("D:\\f", 100, &seen), StoreIo::kOk);
  EXPECT_EQ(S(seen), "newer");
  EXPECT_EQ(S(disk.Bytes("D:\\f")), "newer") << "put in place once the file is free";
  EXPECT_FALSE(disk.Has("D:\\f%new"));
}

// --- save-set files

class SetFilesTest : public testing::Test {
 protected:
  SetFilesTest() : files_(disk_), sets_(places_, files_) {}
  std::string Path(const char* set) {
    return std::string("D:\\data\\") + CSaveSetFiles::FileNameIn("D:\\data", set).Text();
  }
  std::string Load(const char* set, int slot) {
    CSaveManager saves;
    HRESULT hr = sets_.LoadSet(set, &saves, nullptr);
    if (FAILED(hr)) return hr == kStoreNotFound ? "<no file>" : hr == kStoreUnreadable ? "<unreadable>" : "<damaged>";
    CSmallStr data;
    return saves.GetData(slot, &data) ? data.Text() : "<no save>";
  }
  // A run of the player: the cache over these files, written and flushed at its end.
  std::unique_ptr<CSaveSetCache> Run() { return std::make_unique<CSaveSetCache>(sets_); }
  std::string Get(CSaveSetCache& cache, const char* set, int slot) {
    CSmallStr out;
    HRESULT hr = cache.LoadSave(set, slot, &out);
    return SUCCEEDED(hr) ? out.Text() : hr == kStoreNotFound ? "empty" : "error";
  }

  CMemoryFolder disk_;
  CFixedPlaces places_;
  CStoreFiles files_;
  CSaveSetFiles sets_;
};

// Guards against a removed set coming back: from the current folder (the carry-over), or because
// its file could not be deleted (read-only, or held by another program), in this run or the next.
TEST_F(SetFilesTest, RemovedSetNeverComesBack) {
  struct Case {
    const char* name;
    bool inCurrentFolder, readOnly, held;
  } cases[] = {
      {"a copy in the current folder", true, false, false},
      {"a read-only file", false, true, false},
      {"a file held past the run", false, false, true},
      {"all at once", true, true, true},
  };
  for (const Case& c : cases) {
    CMemoryFolder disk;
    CFixedPlaces places;
    CStoreFiles files(disk);
    CSaveSetFiles sets(places, files);
    std::string path = std::string("D:\\data\\hero");
    disk.Put(path, SetFileOf("hero", {{1, "old"}}));
    if (c.inCurrentFolder) disk.Put("D:\\game\\hero", SetFileOf("hero", {{1, "shipped"}}));
    if (c.readOnly) disk.SetReadOnly(path, true);
    if (c.held) disk.SetBusy(path, true);
    {
      CSaveSetCache cache(sets);
      CSmallStr out;
      if (!c.held) {
        ASSERT_EQ(cache.LoadSave("hero", 1, &out), S_OK) << c.name;
      }
      EXPECT_EQ(cache.RemoveSave("hero", -1), S_OK) << c.name;
      EXPECT_EQ(cache.LoadSave("hero", 1, &out), kStoreNotFound) << c.name << ": this run";
      ASSERT_EQ(cache.GetSaveList("hero", &out), S_OK) << c.name;
      EXPECT_STREQ(out.Text(), "<saves>\n</saves>") << c.name;
      cache.Flush();
      files.Settle(0ms);
    }
    for (int run = 0; run < 2; ++run) {
      CStoreFiles nextFiles(disk);
      CSaveSetFiles nextSets(places, nextFiles);
      CSaveSetCache cache(nextSets);
      CSmallStr out;
      EXPECT_EQ(cache.LoadSave("hero", 1, &out), kStoreNotFound) << c.name << ": run " << run + 2;
      if (run == 0) disk.SetBusy(path, false);  // released: the next run deletes it
    }
    if (!c.readOnly) {
      EXPECT_FALSE(disk.Has(path)) << c.name;
    }
  }
}

TEST_F(SetFilesTest, SetStoredAgainAfterItsRemovalIsItsNewContent) {
  disk_.Put(Path("hero"), SetFileOf("hero", {{1, "old"}}));
  disk_.Put("D:\\game\\hero", SetFileOf("hero", {{1, "shipped"}}));
  {
    auto cache = Run();
    cache->RemoveSave("hero", -1);
    cache->StoreSave("hero", 2, "t", "fresh");
  }
  auto cache = Run();
  EXPECT_EQ(Get(*cache, "hero", 1), "empty");
  EXPECT_EQ(Get(*cache, "hero", 2), "fresh");
}

// Guards against files that are no save set (a package, the player) being carried over as one.
TEST_F(SetFilesTest, OnlyAFileThatReadsAsTheSetIsCarriedOver) {
  struct Case {
    const char* set;
    Bytes file;
    const char* expected;
  } cases[] = {
      {"data.pak", ArchiveOf("init.xml", B("<init/>"), "Zq7LmW"), "<no file>"},
      {"player.exe", B("MZ\x90\x00 not an archive"), "<no file>"},
      {"other", SetFileOf("hero", {{1, "hero's"}}), "<no file>"},
      {"hero", SetFileOf("hero", {{1, "carried"}}), "carried"},
  };
  for (const Case& c : cases) {
    disk_.Put(std::string("D:\\game\\") + c.set, c.file);
    EXPECT_EQ(Load(c.set, 1), c.expected) << c.set;
    EXPECT_EQ(disk_.Has(Path(c.set)), std::string(c.expected) != "<no file>") << c.set;
  }
}

// Files that a version before '~' was encoded wrote are read, then written under the new name.
TEST_F(SetFilesTest, SetWithATildeFindsItsFileOfAnEarlierVersion) {
  disk_.Put("D:\\data\\slot~1", SetFileOf("slot~1", {{1, "before"}}));
  {
    auto cache = Run();
    EXPECT_EQ(Get(*cache, "slot~1", 1), "before");
  }
  EXPECT_TRUE(disk_.Has("D:\\data\\slot%7E1"));
  EXPECT_FALSE(disk_.Has("D:\\data\\slot~1"));
  auto cache = Run();
  EXPECT_EQ(Get(*cache, "slot~1", 1), "before");
}

// Guards against saves stored while the set's file was held for a whole run being lost at exit.
TEST_F(SetFilesTest, ChangesToAFileHeldAllRunAreMergedByTheNextRun) {
  disk_.Put(Path("held"), SetFileOf("held", {{1, "d1"}, {2, "d2"}}));
  disk_.SetBusy(Path("held"), true);
  {
    auto cache = Run();
    cache->StoreSave("held", 3, "t", "d3");
    cache->RemoveSave("held", 2);
    EXPECT_EQ(Get(*cache, "held", 1), "empty") << "not readable yet";
    EXPECT_EQ(Get(*cache, "held", 3), "d3");
    cache->Flush();
    files_.Settle(0ms);
  }
  EXPECT_TRUE(disk_.Has(Path("held") + "%unmerged"));
  disk_.SetBusy(Path("held"), false);
  {
    auto cache = Run();
    EXPECT_EQ(Get(*cache, "held", 1), "d1");
    EXPECT_EQ(Get(*cache, "held", 2), "empty");
    EXPECT_EQ(Get(*cache, "held", 3), "d3");
  }
  EXPECT_FALSE(disk_.Has(Path("held") + "%unmerged")) << "gone once the merged set is written";
  auto cache = Run();
  EXPECT_EQ(Get(*cache, "held", 3), "d3");
}

// Guards against one record inflating to hundreds of megabytes: refused as damage before inflating.
TEST_F(SetFilesTest, RecordBeyondTheBoundIsDamage) {
  CSaveManager big;
  big.SetSave(1, "t", std::string(kMaxStoreRecordBytes + 16, 'x').c_str());
  CByteStream records;
  big.WriteTo(&records);
  disk_.Put(Path("big"), ArchiveOf("big", Bytes(records.Data(), records.Data() + records.Size()), kSavesKey));
  EXPECT_LT(disk_.Bytes(Path("big")).size(), 100000u) << "compressed, it is small";
  EXPECT_EQ(Load("big", 1), "<damaged>");
}

// Guards against memory that runs out while reading being taken for damage (which lets the next
// change replace the file with the new content only).
TEST_F(SetFilesTest, ReadThatRunsOutOfMemoryIsNoDamage) {
  disk_.Put(Path("hero"), SetFileOf("hero", {{1, "kept"}}));
  disk_.SetNoMemory(Path("hero"), true);
  {
    auto cache = Run();
    EXPECT_EQ(Get(*cache, "hero", 1), "empty");
    cache->StoreSave("hero", 2, "t", "new");
  }
  disk_.SetNoMemory(Path("hero"), false);
  auto cache = Run();
  EXPECT_EQ(Get(*cache, "hero", 1), "kept");
  EXPECT_EQ(Get(*cache, "hero", 2), "new");
}

// --- high scores and the registry

class ScoresAndRegistryTest : public testing::Test {
 protected:
  ScoresAndRegistryTest() : files_(disk_), scores_(places_, files_), registry_(identity_, places_, files_, settings_) {}
  struct NoSettings : ISettingsStore {
    HRESULT ReadValue(const char*, const char*, CSmallStr*) override { return E_FAIL; }
    HRESULT WriteValue(const char*, const char*, const char*) override { return E_FAIL; }
    HRESULT EnumerateValues(const char*, EnumValueProc, void*) override { return E_FAIL; }
  };
  std::string Table(const char* name) {
    CSmallStr out;
    scores_.GetHighScores(name, &out);
    return out.Text();
  }

  CMemoryFolder disk_;
  CFixedPlaces places_;
  CStoreFiles files_;
  CGameIdentity identity_;
  NoSettings settings_;
  CHighScoreStore scores_;
  CVirtualRegistryStore registry_;
};

// Guards against a failed read (no memory, or held) rewriting the file with only the table or
// scope at hand, and against a read-only file being retried.
TEST_F(ScoresAndRegistryTest, AFileThatCannotBeReadIsNeverRewritten) {
  const std::string scoreFile = "D:\\data\\bstscore.dat", registryFile = "D:\\data\\localrgs.dat";
  ASSERT_EQ(scores_.AddHighScore(10, "Easy", "5 a"), S_OK);
  ASSERT_EQ(scores_.AddHighScore(10, "Hard", "9 b"), S_OK);
  ASSERT_EQ(registry_.WriteVirtualRegistry("all", "1", 1), S_OK);
  ASSERT_EQ(registry_.WriteVirtualRegistry("mine", "2", 0), S_OK);
  const Bytes scoresBefore = disk_.Bytes(scoreFile), registryBefore = disk_.Bytes(registryFile);
  struct Case {
    const char* name;
    void (CMemoryFolder::*mark)(const std::string&, bool);
    HRESULT expected;
  } cases[] = {
      {"out of memory", &CMemoryFolder::SetNoMemory, E_OUTOFMEMORY},
      {"held", &CMemoryFolder::SetBusy, kStoreUnreadable},
  };
  for (const Case& c : cases) {
    (disk_.*c.mark)(scoreFile, true);
    (disk_.*c.mark)(registryFile, true);
    EXPECT_EQ(scores_.AddHighScore(10, "Easy", "7 c"), c.expected) << c.name;
    EXPECT_EQ(scores_.PutHighScore(0, 0, "Easy", "8 d"), c.expected) << c.name;
    EXPECT_EQ(registry_.WriteVirtualRegistry("all", "3", 1), c.expected) << c.name;
    CSmallStr value;
    EXPECT_EQ(registry_.ReadVirtualRegistry("new", &value, 1), c.expected) << c.name << ": no seeding either";
    (disk_.*c.mark)(scoreFile, false);
    (disk_.*c.mark)(registryFile, false);
    EXPECT_EQ(disk_.Bytes(scoreFile), scoresBefore) << c.name;
    EXPECT_EQ(disk_.Bytes(registryFile), registryBefore) << c.name;
    EXPECT_FALSE(files_.HasPending()) << c.name;
  }
  disk_.SetReadOnly(scoreFile, true);
  EXPECT_EQ(scores_.AddHighScore(10, "Easy", "7 c"), E_ACCESSDENIED);
  EXPECT_FALSE(files_.HasPending()) << "a read-only file is not tried again";
}

// Guards against the user-interface thread waiting on another program: the change is kept, seen by
// reads, and written by a later try.
TEST_F(ScoresAndRegistryTest, AScoreWrittenWhileTheFileIsHeldIsSeenAndWrittenLater) {
  const std::string scoreFile = "D:\\data\\bstscore.dat";
  ASSERT_EQ(scores_.AddHighScore(10, "Easy", "5 a"), S_OK);
  disk_.SetWriteBusy(scoreFile, true);
  EXPECT_EQ(scores_.AddHighScore(10, "Easy", "7 c"), S_OK);
  EXPECT_EQ(Table("Easy"), "<highscores>\n\t<score value=\"7 c\"/>\n\t<score value=\"5 a\"/>\n</highscores>");
  EXPECT_TRUE(files_.HasPending());
  disk_.SetWriteBusy(scoreFile, false);
  files_.RetryPending();
  EXPECT_FALSE(files_.HasPending());
  CStoreFiles nextRun(disk_);
  CHighScoreStore scores(places_, nextRun);
  CSmallStr out;
  scores.GetHighScores("Easy", &out);
  EXPECT_STREQ(out.Text(), "<highscores>\n\t<score value=\"7 c\"/>\n\t<score value=\"5 a\"/>\n</highscores>");
}

// Guards against a table that grows beyond what a record may hold being written (and refused when
// read back, which would lose the file's other tables).
TEST_F(ScoresAndRegistryTest, ChangeBeyondTheRecordBoundIsRefused) {
  ASSERT_EQ(scores_.AddHighScore(10, "Easy", "5 a"), S_OK);
  std::string huge(kMaxStoreRecordBytes, '9');
  EXPECT_EQ(scores_.AddHighScore(-1, "Easy", huge.c_str()), E_OUTOFMEMORY);
  EXPECT_EQ(registry_.WriteVirtualRegistry("big", huge.c_str(), 1), E_OUTOFMEMORY);
  EXPECT_EQ(Table("Easy"), "<highscores>\n\t<score value=\"5 a\"/>\n</highscores>");
}

}  // namespace
