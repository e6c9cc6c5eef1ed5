/*
 * Checks CPlayerStores on Windows against its files: saved-game sets with one file each in the
 * data folder, high-score tables in bstscore.dat, and the virtual registry in localrgs.dat.
 * StoresTest gives every test a unique game name, so each test has its own data folder, game
 * folder and registry key, and TearDown removes all of them. Restart drops the in-memory cache
 * while keeping the files, so a check made after it reads from disk. The tests cover when sets are
 * written (a background writer that the first LoadSave starts, and Flush), damaged or locked
 * files, carry-over from the current folder, name mapping, and whole-set removal racing the
 * writer.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/status.h"
#include "content/file_loader.h"
#include "content/package.h"
#include "persist/data_folder.h"
#include "persist/high_scores.h"
#include "persist/player_stores_win.h"
#include "persist/store_archive.h"
#include "persist/store_folder_win.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"
#include "script/game_identity.h"
#include "win_support.h"

namespace {

// Turns a CSmallStr into std::string through Text(), which stops at the first zero byte.
std::string S(const CSmallStr& s) { return s.Text(); }

// Each test is a game of its own: its own name, data folder, registry key and game folder, all
// removed afterwards.
class StoresTest : public testing::Test {
 protected:
  void SetUp() override {
    game_ = UniqueName("StoresGame");
    identity_.SetProvider("Brivel");
    identity_.SetGameName(game_.c_str());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path that ends in a backslash, so the game name is appended directly.
    gameFolder_ = std::string(temp) + game_;
    CreateDirectoryA(gameFolder_.c_str(), nullptr);
    loader_ = std::make_unique<CFileLoader>((gameFolder_ + "/").c_str());
    // GetDataFolder creates the folder before stores_ exists, so tests can list it right away.
    dataFolder_ = GetDataFolder(identity_).Text();
    stores_ = std::make_unique<CPlayerStores>(identity_);
  }
  void TearDown() override {
    // stores_ is destroyed first, so whatever it does on destruction happens while the folders
    // still exist.
    stores_.reset();
    RemoveTree(dataFolder_);
    RemoveTree(gameFolder_);
    // The two calls together leave no trace of the game key, whether or not a test created it.
    RegDeleteTreeA(HKEY_CURRENT_USER, RegistryKey().c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, RegistryKey().c_str());
  }
  // A later run of the player: the cache starts empty, the files stay.
  void Restart() {
    // The old instance goes away before the new one is built, so two instances never work on the
    // same files at once.
    stores_.reset();
    stores_ = std::make_unique<CPlayerStores>(identity_);
  }
  std::string SetFile(const char* set) { return S(stores_->SaveSetPath(set)); }
  std::string Load(const char* set, int slot, HRESULT* hr = nullptr) {
    CSmallStr out;
    HRESULT r = stores_->LoadSave(set, slot, &out);
    if (hr) *hr = r;
    // A failure is returned as "<code>" text, so a test can compare a failed load as a string, as
    // the locked-file test does with kStoreNotFound.
    return SUCCEEDED(r) ? S(out) : "<" + std::to_string(static_cast<unsigned long>(r)) + ">";
  }
  std::string List(const char* set) {
    CSmallStr out;
    HRESULT hr = stores_->GetSaveList(set, &out);
    return SUCCEEDED(hr) ? S(out) : "<failed>";
  }
  std::string RegistryKey() const { return "Software\\Brivel\\" + game_; }

  std::string game_, gameFolder_, dataFolder_;
  CGameIdentity identity_;
  std::unique_ptr<CFileLoader> loader_;
  std::unique_ptr<CPlayerStores> stores_;
};

// --- saved games

TEST_F(StoresTest, SavesAnswerAndListAsTheMovieSeesThem) {
  CSmallStr out;
  EXPECT_EQ(stores_->GetSaveList("hero", &out), kStoreNotFound);
  // Storing slot 3 a second time replaces it. The list then shows slot 3 before slot 1, so it is
  // not sorted by slot number, and the quotes in a save's name are written as they are.
  EXPECT_EQ(stores_->StoreSave("hero", 3, "Cave \"deep\"", "d3"), S_OK);
  EXPECT_EQ(stores_->StoreSave("hero", 1, "Start", "d1"), S_OK);
  EXPECT_EQ(stores_->StoreSave("hero", 3, "Cave again", "d3b"), S_OK);
  EXPECT_EQ(List("hero"), "<saves>\n\t<save n=\"Cave again\" s=\"3\"/>\n\t<save n=\"Start\" s=\"1\"/>\n</saves>");
  HRESULT hr;
  EXPECT_EQ(Load("hero", 3), "d3b");
  Load("hero", 2, &hr);
  // A missing slot loads as kStoreNotFound, but removing it gives E_FAIL.
  EXPECT_EQ(hr, kStoreNotFound) << "GS of a missing slot: empty";
  EXPECT_EQ(stores_->RemoveSave("hero", 2), E_FAIL);

  // With the cache gone, the same list must now come from the set file.
  Restart();
  EXPECT_EQ(List("hero"), "<saves>\n\t<save n=\"Cave again\" s=\"3\"/>\n\t<save n=\"Start\" s=\"1\"/>\n</saves>");
  EXPECT_EQ(Load("hero", 1), "d1");
}

TEST_F(StoresTest, DamagedFileIsAnErrorOnceThenEmptyAndTheNextStoreRewritesIt) {
  ASSERT_TRUE(WriteText(SetFile("hero"), "not an archive"));
  HRESULT hr;
  Load("hero", 1, &hr);
  // The first load of a damaged file reports E_FAIL; after that the set counts as empty.
  EXPECT_EQ(hr, E_FAIL);
  Load("hero", 1, &hr);
  EXPECT_EQ(hr, kStoreNotFound);
  stores_->StoreSave("hero", 1, "t", "fresh");
  stores_->Flush();
  // DecodeSaveFile reads the file on its own, so only the new save can be in the rewritten
  // archive.
  CSaveManager saves;
  ASSERT_EQ(DecodeSaveFile(SetFile("hero"), "hero", &saves), S_OK);
  ASSERT_EQ(saves.Saves().size(), 1u);
  EXPECT_STREQ(saves.Saves().front().data.Text(), "fresh");
}

TEST_F(StoresTest, WholeSetRemovalDeletesTheFileAtOnce) {
  stores_->StoreSave("hero", 1, "t", "old");
  Restart();  // the file is there from an earlier run
  ASSERT_TRUE(FileExists(SetFile("hero")));
  // A change not yet on disk is pending when the whole set (-1) is removed; the file must be gone
  // at once, and the Restart shows that no later write restored it.
  stores_->StoreSave("hero", 1, "t", "not yet written");
  EXPECT_EQ(stores_->RemoveSave("hero", -1), S_OK);
  EXPECT_FALSE(FileExists(SetFile("hero")));
  Restart();
  EXPECT_FALSE(FileExists(SetFile("hero")));
  // List gives "<failed>" because the set no longer exists.
  EXPECT_EQ(List("hero"), "<failed>");
}

TEST_F(StoresTest, WriterPutsTheFileOnDiskSoonAfterTheFirstLoadSave) {
  stores_->StoreSave("hero", 1, "t", "v");
  // StoreSave alone does not start the writer; the Load below does.
  EXPECT_FALSE(stores_->SaveWriterStarted());
  Load("hero", 1);
  // The period is 100 ms; the bound only keeps a slow machine from failing the test.
  for (int i = 0; i < 500 && !FileExists(SetFile("hero")); ++i) Sleep(10);
  CSaveManager saves;
  EXPECT_EQ(DecodeSaveFile(SetFile("hero"), "hero", &saves), S_OK);
}

// Flush writes every set that changed, even though no writer was ever started.
TEST_F(StoresTest, FlushWithoutAnyLoadSaveWritesEveryChangedSet) {
  stores_->StoreSave("a", 1, "t", "va");
  stores_->StoreSave("b", 2, "t", "vb");
  stores_->Flush();
  EXPECT_FALSE(stores_->SaveWriterStarted());
  CSaveManager a, b;
  ASSERT_EQ(DecodeSaveFile(SetFile("a"), "a", &a), S_OK);
  ASSERT_EQ(DecodeSaveFile(SetFile("b"), "b", &b), S_OK);
  EXPECT_STREQ(a.Saves().front().data.Text(), "va");
  EXPECT_STREQ(b.Saves().front().data.Text(), "vb");
}

// Regression: a set file that another program held while the set was first used was taken for an
// empty set, and the next change wrote over every save in it.
TEST_F(StoresTest, SetFileThatCannotBeReadIsNeverWrittenOver) {
  stores_->StoreSave("slots", 1, "t", "precious");
  stores_->Flush();
  Restart();
  // A share mode of 0 denies every other open, so the player cannot read the set file while this
  // handle is held.
  HANDLE held = CreateFileA(SetFile("slots").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  HRESULT hr = S_OK;
  EXPECT_EQ("<" + std::to_string(static_cast<unsigned long>(kStoreNotFound)) + ">", Load("slots", 1, &hr))
      << "unreadable, as a missing file";
  // The set could not be read, so it is not taken for empty; the flush below must leave the file
  // alone rather than write a set holding only slot 2.
  stores_->StoreSave("slots", 2, "t", "new");
  stores_->Flush();
  CloseHandle(held);
  CSaveManager onDisk;
  ASSERT_EQ(DecodeSaveFile(SetFile("slots"), "slots", &onDisk), S_OK);
  // Exactly one save on disk shows that slot 2 never replaced the file's contents.
  ASSERT_EQ(1u, onDisk.Saves().size());
  EXPECT_STREQ("precious", onDisk.Saves().front().data.Text());
}

TEST_F(StoresTest, DataFolderIsTakenFromTheIdentityAtWritingTime) {
  stores_->StoreSave("hero", 1, "t", "v");
  std::string saves = UniqueName("LateSaves");
  identity_.SetSavesName(saves.c_str());  // the start script names the folder after the save
  // The saves name changes after the store but before the write, so the file follows the new
  // folder.
  stores_->Flush();
  std::string folder = S(GetDataFolder(identity_));
  EXPECT_TRUE(FileExists(folder + "\\hero"));
  EXPECT_FALSE(FileExists(dataFolder_ + "\\hero"));
  // TearDown removes only dataFolder_, so the new folder is removed here.
  RemoveTree(folder);
}

TEST_F(StoresTest, SetFileInTheCurrentFolderIsCarriedOverOnFirstUse) {
  CSaveManager saves;
  saves.SetSave(4, "Old", "carried");
  // A valid set file in the game folder, which becomes the current folder below, is the source
  // that carry-over copies from.
  ASSERT_TRUE(WriteBytes(gameFolder_ + "\\hero", SaveSetFileBytes("hero", saves)));
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(gameFolder_.c_str()));
  std::string loaded = Load("hero", 4);
  // The process folder is restored at once, because other tests and GetCurrentFolder depend on it.
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(loaded, "carried");
  EXPECT_TRUE(FileExists(dataFolder_ + "\\hero"));
}

// Guards against a removed set coming back at the next GS and every later start because its file
// was read-only and could not be deleted.
TEST_F(StoresTest, RemovedSetWhoseFileIsReadOnlyStaysRemoved) {
  stores_->StoreSave("hero", 1, "t", "old");
  Restart();
  // A read-only file cannot be deleted, yet the removal must still report S_OK and hold in this
  // run and the next two.
  ASSERT_TRUE(SetFileAttributesA(SetFile("hero").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Load("hero", 1), "old");
  EXPECT_EQ(stores_->RemoveSave("hero", -1), S_OK);
  HRESULT hr = S_OK;
  Load("hero", 1, &hr);
  EXPECT_EQ(hr, kStoreNotFound) << "this run";
  for (int run = 0; run < 2; ++run) {
    Restart();
    Load("hero", 1, &hr);
    EXPECT_EQ(hr, kStoreNotFound) << "run " << run + 2;
  }
  // The attribute is cleared so that TearDown's RemoveTree can delete the file.
  SetFileAttributesA(SetFile("hero").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Guards against a removed set being copied back from the current folder (the carry-over).
TEST_F(StoresTest, RemovedSetIsNotCarriedOverAgain) {
  CSaveManager saves;
  saves.SetSave(4, "Old", "carried");
  ASSERT_TRUE(WriteBytes(gameFolder_ + "\\hero", SaveSetFileBytes("hero", saves)));
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(gameFolder_.c_str()));
  std::string first = Load("hero", 4);
  // The file stays in the current folder, so only the removal itself can keep it from being
  // carried over again.
  stores_->RemoveSave("hero", -1);
  HRESULT sameRun = S_OK, nextRun = S_OK;
  Load("hero", 4, &sameRun);
  Restart();
  Load("hero", 4, &nextRun);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(first, "carried");
  EXPECT_EQ(sameRun, kStoreNotFound);
  EXPECT_EQ(nextRun, kStoreNotFound);
}

// Guards against a package (or any file that is no save set) named like a set being carried over.
TEST_F(StoresTest, OnlyASaveSetIsCarriedOver) {
  ASSERT_TRUE(WriteText(gameFolder_ + "\\data.pak", "not a save set"));
  ASSERT_TRUE(WriteText(gameFolder_ + "\\player.exe", "MZ"));
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(gameFolder_.c_str()));
  HRESULT pak = S_OK, exe = S_OK;
  // Neither file is in save-set format, so neither loads or gets copied into the data folder.
  Load("data.pak", 1, &pak);
  Load("player.exe", 1, &exe);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(pak, kStoreNotFound);
  EXPECT_EQ(exe, kStoreNotFound);
  EXPECT_FALSE(FileExists(dataFolder_ + "\\data.pak"));
  EXPECT_FALSE(FileExists(dataFolder_ + "\\player.exe"));
}

// Guards against a set named like another set's short (8.3) file name replacing that set's saves.
TEST_F(StoresTest, SetNamedLikeAnotherSetsShortNameKeepsToItself) {
  stores_->StoreSave("savegame_of_the_hero", 1, "t", "hero's");
  stores_->Flush();
  char shortPath[MAX_PATH] = {};
  // The OS is asked for the 8.3 name of the long set file, such as one containing '~'; on a volume
  // without short names the ASSERT stops the test.
  ASSERT_GT(GetShortPathNameA(SetFile("savegame_of_the_hero").c_str(), shortPath, MAX_PATH), 0u);
  std::string shortName = std::string(shortPath).substr(std::string(shortPath).rfind('\\') + 1);
  ASSERT_NE(shortName, "savegame_of_the_hero") << "no short names here";
  ASSERT_NE(shortName.find('~'), std::string::npos) << shortName;
  Restart();
  // A set stored under that short name must get a file of its own and not open the long-named
  // file.
  stores_->StoreSave(shortName.c_str(), 1, "t", "alias");
  stores_->Flush();
  Restart();
  EXPECT_EQ(Load("savegame_of_the_hero", 1), "hero's");
  EXPECT_EQ(Load(shortName.c_str(), 1), "alias");
}

TEST_F(StoresTest, NamesDifferingInCaseAreOneFile) {
  stores_->StoreSave("Hero", 1, "t", "upper");
  stores_->StoreSave("hero", 1, "t", "lower");
  // In memory the two names are separate sets, so "Hero" still holds its own value.
  EXPECT_EQ(Load("Hero", 1), "upper") << "separate sets in memory";
  // Both names map to paths of equal length, so neither gets a suffix that would tell them apart
  // on disk.
  EXPECT_EQ(SetFile("Hero").size(), SetFile("hero").size());
  stores_->Flush();
  std::vector<std::string> files = ListFolder(dataFolder_);
  EXPECT_EQ(files.size(), 1u);
  Restart();
  // The file system does not tell case apart, so after the restart both names read the one file,
  // and whichever set was written last wins.
  EXPECT_EQ(Load("HERO", 1), Load("hero", 1)) << "the last one written wins for both";
}

// "slot#1" guards against the loader's URL rule (a '#' read as ':') hiding a set's file.
TEST_F(StoresTest, SetNamesNeverLeaveTheDataFolder) {
  // Other tests share the folders above this game's; what could escape there has a name of its own.
  const std::string out = UniqueName("out");
  const std::vector<std::string> names = {
      "..\\..\\" + out, "../" + out, "a/b", "a\\b",         "CON",          "nul.txt", "x:y",   "<>|?*\"",
      " dot.",          "..",        "",    "bstscore.dat", "LOCALRGS.DAT", "100%",    "slot#1"};
  // Each set stores its own name as data, so the reload at the end can tell which file each name
  // reached.
  for (const std::string& name : names) stores_->StoreSave(name.c_str(), 1, "t", name.c_str());
  stores_->Flush();
  std::vector<std::string> files = ListFolder(dataFolder_);
  // One plain file per name: none of the names may share a file, create a folder, or be left
  // unwritten.
  EXPECT_EQ(files.size(), names.size());
  for (const std::string& file : files)
    EXPECT_FALSE(GetFileAttributesA((dataFolder_ + "\\" + file).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << file;
  // The maker folder is the data folder's parent and the base folder is the maker's parent,
  // because the data folder is named after the single-part game name.
  std::string maker = dataFolder_.substr(0, dataFolder_.rfind('\\'));
  std::string base = maker.substr(0, maker.rfind('\\'));
  EXPECT_FALSE(FileExists(maker + "\\" + out));
  EXPECT_FALSE(FileExists(base + "\\" + out));
  EXPECT_FALSE(FileExists(dataFolder_ + "\\bstscore.dat")) << "a set never takes another store's file";
  Restart();
  for (const std::string& name : names) EXPECT_EQ(Load(name.c_str(), 1), name) << "set \"" << name << "\"";
}

TEST_F(StoresTest, SetNameTooLongForAnEntryStaysInMemory) {
  // 300 characters is longer than one folder entry may be, so the set cannot get a file, and it
  // must still load from memory within this run.
  std::string name(300, 'n');
  stores_->StoreSave(name.c_str(), 1, "t", "v");
  stores_->Flush();
  EXPECT_EQ(Load(name.c_str(), 1), "v");
  EXPECT_TRUE(ListFolder(dataFolder_).empty());
}

// Guards against a snapshot taken just before a whole-set removal bringing the set back.
TEST_F(StoresTest, RemovedSetNeverReturnsWhileTheWriterRuns) {
  // The fixed seed makes the sleep timings the same on every run; 40 rounds move the removal to
  // different points of the writer's first pass.
  std::mt19937 random(777);
  for (int round = 0; round < 40; ++round) {
    Restart();
    // The data size changes by one byte each round, so every round writes different contents.
    stores_->StoreSave("hero", 1, "t", std::string(20000 + round, 'x').c_str());
    Load("other", 1);  // starts the writer, whose first pass writes hero
    Sleep(random() % 4);
    stores_->RemoveSave("hero", -1);
    Sleep(random() % 3);
    stores_->Flush();
    ASSERT_FALSE(FileExists(SetFile("hero"))) << "round " << round;
  }
}

// --- high scores

TEST_F(StoresTest, HighScoresKeepRulesAndTables) {
  CSmallStr out;
  // An empty table still answers with an empty element, and ranking against it gives place 0.
  EXPECT_EQ(stores_->GetHighScores("Easy", &out), S_OK);
  EXPECT_EQ(S(out), "<highscores>\n</highscores>");
  int place = -1;
  EXPECT_EQ(stores_->RankHighScore(10, "Easy", "50", &place), S_OK);
  EXPECT_EQ(place, 0);

  stores_->AddHighScore(10, "Hard", "999 hard");
  // With a limit of 3, four adds keep 250, "100 7" and "100 5"; "100", added last, falls off.
  for (const char* s : {"100 7", "100 5", "250", "100"}) EXPECT_EQ(stores_->AddHighScore(3, "Easy", s), S_OK);
  stores_->GetHighScores("Easy", &out);
  EXPECT_EQ(S(out),
            "<highscores>\n\t<score value=\"250\"/>\n\t<score value=\"100 7\"/>\n\t<score value=\"100 5\"/>\n"
            "</highscores>");
  stores_->RankHighScore(3, "Easy", "10", &place);
  // Place 3 is one past the last kept score, so "10" would not enter.
  EXPECT_EQ(place, 3) << "below all three kept scores";

  // Easy and easy are one table; Hard stays as it was.
  stores_->AddHighScore(0, "easy", "1");
  stores_->GetHighScores("Easy", &out);
  EXPECT_EQ(S(out), "<highscores>\n</highscores>");
  stores_->GetHighScores("Hard", &out);
  EXPECT_EQ(S(out), "<highscores>\n\t<score value=\"999 hard\"/>\n</highscores>");

  // Putting at place 2 of a one-entry table fills place 1 with an empty score.
  EXPECT_EQ(stores_->PutHighScore(2, 10, "Hard", "put \"q\""), S_OK);
  stores_->GetHighScores("Hard", &out);
  EXPECT_EQ(S(out),
            "<highscores>\n\t<score value=\"999 hard\"/>\n\t<score value=\"\"/>\n\t<score value=\"put \"q\"\"/>\n"
            "</highscores>");
  EXPECT_TRUE(FAILED(stores_->PutHighScore(-1, 10, "Hard", "x")));

  // One file, one entry per table.
  CWinStoreFolder folder;
  CStoreFiles files(folder);
  PackageDirectory directory;
  // The file is read through the store-file reader on its own; two entries means the emptied Easy
  // table is still kept, beside Hard.
  ASSERT_EQ(ReadStoreFile(files, (dataFolder_ + "\\bstscore.dat").c_str(), &directory), StoreRead::kOk);
  EXPECT_EQ(directory.count, 2);
}

// --- virtual registry

TEST_F(StoresTest, RegistryNamesAreCaseSensitiveAndScopesSeparate) {
  EXPECT_EQ(stores_->WriteVirtualRegistry("level", "3", 1), S_OK);
  CSmallStr out("x");
  EXPECT_EQ(stores_->ReadVirtualRegistry("level", &out, 1), S_OK);
  EXPECT_EQ(S(out), "3");
  // Names are case-sensitive, and a failed read leaves out empty instead of holding the earlier
  // "3".
  EXPECT_EQ(stores_->ReadVirtualRegistry("Level", &out, 1), E_FAIL);
  EXPECT_EQ(S(out), "");
  EXPECT_EQ(stores_->WriteVirtualRegistry("mine", "user", 0), S_OK);
  // The scopes are separate: a name written in one scope is not found in the other.
  EXPECT_EQ(stores_->ReadVirtualRegistry("mine", &out, 1), E_FAIL);
  EXPECT_EQ(stores_->ReadVirtualRegistry("level", &out, 0), E_FAIL);
  // Tab, newline, '=', ';', quotes, a backslash, 0x01 and 0xff must all come back unchanged.
  std::string anyBytes = "a\tb\nc=;\"\\\x01\xff";
  stores_->WriteVirtualRegistry("raw", anyBytes.c_str(), 0);
  stores_->ReadVirtualRegistry("raw", &out, 0);
  EXPECT_EQ(S(out), anyBytes);

  PackageDirectory directory;
  CByteStream stream;
  std::string file = dataFolder_ + "\\localrgs.dat";
  // The registry file holds one entry per scope that was written: .DEFAULT first, then the user's
  // name.
  ASSERT_EQ(ReadFileEntry(file.c_str(), GetScopeName(0), kRegistryKey, &stream, &directory), S_OK);
  ASSERT_EQ(directory.count, 2);
  EXPECT_STREQ(directory.entries[0].name, ".DEFAULT");
  EXPECT_STREQ(directory.entries[1].name, GetScopeName(0).Text());
}

TEST_F(StoresTest, RegistrySeedsEachScopeOnceFromTheGameKey) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, RegistryKey().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  DWORD five = 5;
  // The length 2 includes the terminating zero of "0".
  RegSetValueExA(key, "sound", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
  RegSetValueExA(key, "volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof(five));
  CSmallStr out;
  EXPECT_EQ(stores_->ReadVirtualRegistry("sound", &out, 1), S_OK);
  EXPECT_EQ(S(out), "0");
  EXPECT_EQ(stores_->ReadVirtualRegistry("volume", &out, 1), S_OK);
  // The DWORD's remaining bytes are zero, so S() keeps only the 0x05 byte.
  EXPECT_EQ(S(out), "\x05") << "a DWORD arrives as its raw bytes";
  EXPECT_EQ(stores_->ReadVirtualRegistry("sound", &out, 0), S_OK) << "the user scope is seeded too";

  // After seeding, changes to the key are ignored: the deleted value still reads, and the new one
  // is never added.
  RegDeleteValueA(key, "sound");
  RegSetValueExA(key, "late", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegCloseKey(key);
  EXPECT_EQ(stores_->ReadVirtualRegistry("sound", &out, 1), S_OK) << "seeded once: the file holds it now";
  EXPECT_EQ(S(out), "0");
  EXPECT_EQ(stores_->ReadVirtualRegistry("late", &out, 1), E_FAIL);
}

TEST_F(StoresTest, DamagedRegistryFileIsReplacedByTheReseededScope) {
  stores_->WriteVirtualRegistry("all", "1", 1);
  stores_->WriteVirtualRegistry("user", "2", 0);
  std::string file = dataFolder_ + "\\localrgs.dat";
  ASSERT_TRUE(WriteText(file, "damaged beyond repair"));
  CSmallStr out;
  // A damaged registry file makes the read fail, and the file is rewritten with only the reseeded
  // .DEFAULT scope.
  EXPECT_EQ(stores_->ReadVirtualRegistry("all", &out, 1), E_FAIL);
  PackageDirectory directory;
  CByteStream stream;
  ASSERT_EQ(ReadFileEntry(file.c_str(), ".DEFAULT", kRegistryKey, &stream, &directory), S_OK);
  EXPECT_EQ(directory.count, 1);
  CVirtualRegistryManager values;
  ASSERT_EQ(values.ReadFrom(&stream), S_OK);
  // This test never creates the game key, so reseeding gives a scope with no values.
  EXPECT_TRUE(values.Values().empty());
}

}  // namespace
