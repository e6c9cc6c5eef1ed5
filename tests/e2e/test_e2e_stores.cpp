// Saved games, high scores, the virtual registry and the display preferences through the real
// player: what the movie gets back, what the files hold, and what survives the end of a run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/buffer.h"
#include "content/package.h"
#include "content/paths.h"
#include "driver.h"
#include "game_folder.h"
#include "persist/byte_stream.h"
#include "persist/save_set.h"
#include "persist/store_names.h"

namespace {

// Thirty seconds, in milliseconds, for a run's main window to appear in Play.
const DWORD kStartTimeout = 30000;
using Files = std::vector<std::pair<std::string, std::string>>;

// A game of its own for every test: its name is its data folder's, removed afterwards.
std::string StartScript(const std::string& game) {
  // onResult is the handler that Movie defines, so the answer to each ext command reaches the
  // movie as a call; gameclose is the variable that Movie declares.
  return "<game>\n"
         "  <assign name=\"GAMENAME\" expr=\"'" +
         game +
         "'\"/>\n"
         "  <assign name=\"AS30CALLBACK\" expr=\"'onResult'\"/>\n"
         "  <assign name=\"GAMECLOSEVAR\" expr=\"'gameclose'\"/>\n"
         "  <assign name=\"POSITION\" expr=\"'0,0,320,240'\"/>\n"
         "  <movie url=\"main.mov\" width=\"320\" height=\"240\" safeAreaWidth=\"320\" safeAreaHeight=\"240\"/>\n"
         "  <fscommand name=\"'OSFC'\" args=\"'on'\"/>\n"
         "</game>\n";
}

std::string Movie(const std::string& load) {
  // Every answer is traced as "result <text>", and "trace done" marks the end of the load handler;
  // Results waits for the one and collects the other. Each line of load must end with a newline.
  return "stage 320 240 #203040\nvar gameclose on\non call onResult {\n  trace \"result $1\"\n}\non load {\n" + load +
         "  trace done\n}\n";
}

// The saves a set file holds, read with the format and the build's key; false when it does not
// decode.
bool DecodeSaves(const std::string& path, const char* set, CSaveManager* saves) {
  CSmartBuffer bytes;
  // A missing or empty file counts as not decoding, so WaitFor keeps polling while the writer has
  // yet to finish.
  if (FAILED(ReadWholeFile(path.c_str(), &bytes)) || bytes.GetSize() == 0) return false;
  auto owned = std::make_unique<CSmartBuffer>();
  // ParsePackage takes ownership of the buffer, so the bytes are moved into one it can own.
  owned->TakeFrom(bytes);
  PackageDirectory directory;
  if (!ParsePackage(std::move(owned), &directory)) return false;
  CSmartBuffer entry;
  // The set's entry is found by the set's name and read with the saves key.
  if (!FindEntry(&directory, set, &entry, kSavesKey)) return false;
  CByteStream stream(entry.GetData(), static_cast<size_t>(entry.GetSize()));
  return SUCCEEDED(saves->ReadFrom(&stream));
}

class StoresGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process 1234 running DisplayPreferencesAreKeptBetweenRuns gives
    // "E2EStores1234_DisplayPreferencesAreKeptBetweenRuns", so concurrent runs and separate tests
    // never share a data folder or a registry key.
    game_ = "E2EStores" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dataFolder_ = DataFolder(game_);
  }
  void TearDown() override {
    // On failure the movie's trace is printed, because the folder holding it is removed with the
    // fixture.
    if (HasFailure())
      for (const std::string& line : folder_.Trace()) std::printf("  trace| %s\n", line.c_str());
    // Any player still running is killed before its data folder and registry key are removed.
    game_process_.Kill();
    RemoveDataFolder(game_);
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Brivel\\" + game_).c_str());
    // The key itself is deleted after its tree; both results are ignored, so a test that made no
    // key is unaffected.
    RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Brivel\\" + game_).c_str());
  }

  // Starts the game with this movie (a fresh trace) and waits for its main window.
  bool Play(const std::string& movie) {
    // The previous run's trace is deleted, so Results cannot stop at that run's "trace done".
    DeleteFileA(folder_.TracePath().c_str());
    if (!folder_.WritePackage("data.pak", {{"init.xml", StartScript(game_)}, {"main.mov", movie}})) return false;
    // The player is copied into the folder only once, and every later run of the same test reuses
    // it.
    if (player_.empty()) player_ = folder_.AddPlayer();
    if (!game_process_.Start(player_, folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}})) return false;
    // The window is kept so that CloseAndWait can post WM_CLOSE to it.
    window_ = game_process_.WaitMainWindow(kStartTimeout);
    return window_ != nullptr;
  }
  // The movie's results, in order, once its load handler has finished.
  std::vector<std::string> Results() {
    std::vector<std::string> lines;
    // The trace is read again on every poll and the last read is kept. A timeout is ignored, so
    // the lines found so far are returned and the comparison shows them.
    WaitFor([&] { return FindLine(lines = folder_.Trace(), "trace done") >= 0; }, 20000);
    std::vector<std::string> results;
    for (const std::string& l : lines)
      if (l.rfind("trace result ", 0) == 0) results.push_back(l.substr(13));
    return results;
  }
  void CloseAndWait() {
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
    DWORD code = 1;
    // An ASSERT here ends only this helper; the test itself goes on.
    ASSERT_TRUE(game_process_.WaitExit(20000, &code));
    EXPECT_EQ(0u, code);
  }
  // A set's file is named after the set alone, inside the game's data folder.
  std::string SetFile(const std::string& set) const { return dataFolder_ + "\\" + set; }

  std::string game_, dataFolder_, player_;
  GameFolder folder_;
  GameProcess game_process_;
  HWND window_ = nullptr;
};

TEST_F(StoresGameTest, EveryStoreAnswersTheMovieAndKeepsItsValuesForTheNextRun) {
  ASSERT_TRUE(
      Play(Movie("  ext \"SS|progress|1|Chapter \\\"1\\\"\" \"data one\"\n"
                 "  ext \"ES|progress\" list\n"
                 "  ext \"GS|progress|1\" g\n"
                 "  ext \"GS|progress|7\" g\n"
                 "  ext \"SHS|top|3\" \"100 a\"\n"
                 "  ext \"SHS|top|3\" \"250 b\"\n"
                 "  ext \"IHS|top|3|150\" r\n"
                 "  ext \"GHS|top\" h\n"
                 "  ext \"SK|level\" 3\n"
                 "  ext \"LK|level\" v\n"
                 "  ext \"LK|Level\" v\n"
                 "  ext \"SUKname\" you\n"
                 "  ext \"LUKname\" v\n"
                 "  ext \"LK|name\" v\n")));
  // The answers come in command order. LK|Level answers unknown where LK|level answers 3, so key
  // names are case-sensitive. LK|name answers unknown after SUKname, so the two key stores are
  // separate. IHS answers with the place the score would take, counted from zero: 150 between 250
  // and 100 gives 1.
  EXPECT_EQ((std::vector<std::string>{"0",
                                      // The title goes in unescaped; the trace writes line feeds as \n.
                                      "<saves>\\n\\t<save n=\"Chapter \"1\"\" s=\"1\"/>\\n</saves>", "data one",
                                      "empty", "0", "0", "1",
                                      "<highscores>\\n\\t<score value=\"250 b\"/>\\n\\t<score value=\"100 a\"/>\\n"
                                      "</highscores>",
                                      "0", "3", "unknown", "0", "you", "unknown"}),
            Results());
  CloseAndWait();

  // A second run of the same game reads what the first one left: the save, the scores (300 now
  // takes place 0) and both kinds of key.
  ASSERT_TRUE(
      Play(Movie("  ext \"GS|progress|1\" g\n"
                 "  ext \"IHS|top|3|300\" r\n"
                 "  ext \"LK|level\" v\n"
                 "  ext \"LUKname\" v\n")));
  EXPECT_EQ((std::vector<std::string>{"data one", "0", "3", "you"}), Results()) << "kept between runs";
  CloseAndWait();
}

TEST_F(StoresGameTest, WriterPutsASetOnDiskWhileTheGameRuns) {
  ASSERT_TRUE(Play(Movie("  ext \"GS|run|0\" g\n  ext \"SS|run|0|t\" written\n")));
  ASSERT_EQ((std::vector<std::string>{"empty", "0"}), Results());
  // About 100 ms after the change; generous, so a loaded machine does not fail the test.
  CSaveManager saves;
  // Polls until the writer's file decodes, while the game is still running.
  EXPECT_TRUE(WaitFor([&] { return DecodeSaves(SetFile("run"), "run", &saves); }, 10000));
  ASSERT_EQ(1u, saves.Saves().size());
  EXPECT_STREQ("written", saves.Saves().front().data.Text());
  EXPECT_TRUE(game_process_.Running()) << "written while the game runs";
  CloseAndWait();
}

TEST_F(StoresGameTest, ChangesWithoutAnyLoadAreWrittenWhenTheGameCloses) {
  // SS is sent with no GS or ES before it, so the set is never loaded during the run.
  ASSERT_TRUE(Play(Movie("  ext \"SS|quiet|2|t\" kept\n")));
  ASSERT_EQ((std::vector<std::string>{"0"}), Results());
  CloseAndWait();
  CSaveManager saves;
  // The file exists after the close alone.
  ASSERT_TRUE(DecodeSaves(SetFile("quiet"), "quiet", &saves));
  ASSERT_EQ(1u, saves.Saves().size());
  EXPECT_EQ(2, saves.Saves().front().slot);
  EXPECT_STREQ("kept", saves.Saves().front().data.Text());
}

TEST_F(StoresGameTest, SetFileInTheGameFolderIsCarriedIntoTheDataFolder) {
  // A first run makes a set file; a copy of it placed beside the game is what an installer leaves.
  ASSERT_TRUE(Play(Movie("  ext \"SS|shipped|0|t\" \"from the box\"\n")));
  ASSERT_EQ((std::vector<std::string>{"0"}), Results());
  CloseAndWait();
  std::string bytes;
  FILE* f = std::fopen(SetFile("shipped").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  // With the data folder gone, the next run can find the set only in the game folder.
  RemoveDataFolder(game_);
  ASSERT_TRUE(folder_.Write("shipped", bytes));

  ASSERT_TRUE(Play(Movie("  ext \"GS|shipped|0\" g\n")));
  EXPECT_EQ((std::vector<std::string>{"from the box"}), Results());
  CloseAndWait();
  CSaveManager saves;
  // The copy carried in by the second run decodes from the data folder.
  EXPECT_TRUE(DecodeSaves(SetFile("shipped"), "shipped", &saves)) << "copied into the data folder";
}

TEST_F(StoresGameTest, LegacyRegistryValuesSeedTheStoreOnce) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Brivel\\" + game_).c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The size 2 includes the terminating zero of "0".
  RegSetValueExA(key, "sound", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
  DWORD five = 5;
  RegSetValueExA(key, "level", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), sizeof five);
  RegCloseKey(key);
  ASSERT_TRUE(Play(Movie("  ext \"LK|sound\" v\n  ext \"LK|level\" v\n  ext \"LUKsound\" v\n")));
  // A REG_DWORD arrives as its bytes up to the first zero: here the character 5.
  EXPECT_EQ((std::vector<std::string>{"0", "\\x05", "0"}), Results());
  CloseAndWait();
  // With the registry key gone, any value in the next run can only come from the store.
  RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\Brivel\\" + game_).c_str());
  ASSERT_TRUE(Play(Movie("  ext \"LK|sound\" v\n")));
  EXPECT_EQ((std::vector<std::string>{"0"}), Results()) << "seeded once; the registry is not read again";
  CloseAndWait();
}

TEST_F(StoresGameTest, DisplayPreferencesAreKeptBetweenRuns) {
  ASSERT_TRUE(Play(Movie("  ext \"GPCR\" r\n  ext SPCR on\n  ext \"GPCR\" r\n")));
  // GPCR answers 0 before SPCR and 1 after it.
  EXPECT_EQ((std::vector<std::string>{"0", "0", "1"}), Results());
  CloseAndWait();
  ASSERT_TRUE(Play(Movie("  ext \"GPCR\" r\n")));
  EXPECT_EQ((std::vector<std::string>{"1"}), Results());
  CloseAndWait();
}

// A player killed outright while a timer keeps saving leaves a file that decodes, every time.
TEST_F(StoresGameTest, KilledPlayerLeavesASaveFileThatDecodes) {
  const std::string movie =
      "stage 320 240\nvar n 0\non load {\n  ext \"GS|busy|0\" g\n  trace started\n}\n"
      "on timer 20 {\n  set n $n + 1\n  ext \"SS|busy|0|t\" \"save $n\"\n}\n";
  int decoded = 0;
  for (int round = 0; round < 6; ++round) {
    ASSERT_TRUE(Play(movie));
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitFor([&] { return FindLine(lines = folder_.Trace(), "trace started") >= 0; }, 20000));
    ::Sleep(150 + 97 * round);
    game_process_.Kill();
    if (GetFileAttributesA(SetFile("busy").c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    CSaveManager saves;
    ASSERT_TRUE(DecodeSaves(SetFile("busy"), "busy", &saves)) << "after kill " << round;
    ASSERT_EQ(1u, saves.Saves().size());
    // Whatever the kill interrupted, the single save holds one complete "save <n>" text.
    EXPECT_EQ(0u, std::string(saves.Saves().front().data.Text()).find("save ")) << "after kill " << round;
    ++decoded;
  }
  EXPECT_GT(decoded, 0) << "the writer never got a file out before a kill";
}

}  // namespace
