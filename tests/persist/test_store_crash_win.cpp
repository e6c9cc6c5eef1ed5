/*
 * Kills a separate writer process at random moments and checks that the save and score files it
 * was writing still decode afterwards. Start launches store_writer.exe from the test's own folder
 * with the game name and a mode. The test waits for the save file to appear, sleeps a random time,
 * terminates the process and only then inspects the folder. SavesDecode and ScoresDecode judge the
 * files, while Temporaries counts leftover names containing "%tmp". A final normal run must exit
 * with 0, keep the saves whole and leave no temporaries.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "content/package.h"
#include "crash_payload.h"
#include "persist/data_folder.h"
#include "persist/high_scores.h"
#include "persist/save_set_files.h"
#include "persist/store_names.h"
#include "script/game_identity.h"
#include "win_support.h"

namespace {

std::string WriterExe() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  // With no backslash in the path, rfind gives npos and npos + 1 wraps to 0, leaving just the bare
  // file name.
  return path.substr(0, path.rfind('\\') + 1) + "store_writer.exe";
}

HANDLE Start(const std::string& game, const char* mode) {
  std::string line = "\"" + WriterExe() + "\" " + game + " " + mode;
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  // CreateProcessA may write into its command line, so it gets the string's writable buffer.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  // Only the process handle is returned; the caller closes it after waiting.
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Every save whole: its data is what its title's number gives.
::testing::AssertionResult SavesDecode(const std::string& path) {
  CSaveManager saves;
  HRESULT hr = DecodeSaveFile(path, "crash", &saves);
  if (FAILED(hr)) return ::testing::AssertionFailure() << "the save file does not decode: " << std::hex << hr;
  // A file that decodes to no saves also counts as a failure.
  if (saves.Saves().empty()) return ::testing::AssertionFailure() << "no saves";
  for (const CSave& s : saves.Saves()) {
    // The number is parsed from the title after its first character. A save is whole only if both
    // its title and its data equal what CrashTitle and CrashPayload give for that number.
    unsigned n = static_cast<unsigned>(std::strtoul(s.title.Text() + 1, nullptr, 10));
    if (s.title.Text() != CrashTitle(n) || s.data.Text() != CrashPayload(n))
      return ::testing::AssertionFailure() << "save " << s.slot << " is torn";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ScoresDecode(const std::string& path) {
  // A missing score file passes, since a kill can come before the writer has written any scores.
  if (!FileExists(path)) return ::testing::AssertionSuccess();
  CByteStream stream;
  HRESULT hr = ReadFileEntry(path.c_str(), "Table", kScoresKey, &stream);
  CHighScoreManager scores;
  if (SUCCEEDED(hr)) hr = scores.ReadFrom(&stream);
  if (FAILED(hr)) return ::testing::AssertionFailure() << "the score file does not decode: " << std::hex << hr;
  return ::testing::AssertionSuccess();
}

std::string Listing(const std::string& folder) {
  std::string text;
  for (const std::string& name : ListFolder(folder)) text += " " + name;
  return text;
}

int Temporaries(const std::string& folder) {
  int n = 0;
  // Each comparison adds 0 or 1, so n counts the matching names.
  for (const std::string& name : ListFolder(folder)) n += name.find("%tmp") != std::string::npos;
  return n;
}

// A writer process killed outright at any moment leaves the old or the new file, never a damaged one.
TEST(StoreCrash, FilesDecodeAfterEveryKill) {
  CGameIdentity identity;
  identity.SetProvider("Brivel");
  std::string game = UniqueName("CrashGame");
  identity.SetGameName(game.c_str());
  // The data folder follows from the identity, and the unique game name keeps runs from sharing
  // it.
  std::string folder = GetDataFolder(identity).Text();
  std::string saveFile = folder + "\\" + CSaveSetFiles::FileNameIn(folder.c_str(), "crash").Text();
  std::string scoreFile = folder + "\\" + kHighScoreFile;
  // A fixed seed gives the same kill delays on every run.
  std::mt19937 random(20240611);

  int killedWithTemporary = 0;
  const int kKills = 30;
  for (int kill = 0; kill < kKills; ++kill) {
    // Odd kills run the writer in "flush" mode and even kills in "writer" mode.
    HANDLE process = Start(game, kill % 2 ? "flush" : "writer");
    ASSERT_NE(process, nullptr) << WriterExe();
    // This polls up to 1000 times at 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && !FileExists(saveFile); ++i) Sleep(10);
    ASSERT_TRUE(FileExists(saveFile)) << "the writer wrote nothing";
    // The kill lands between 20 and 319 ms after the file first appears.
    Sleep(20 + random() % 300);
    TerminateProcess(process, 9);
    // Waiting for the exit makes sure the killed process has released its files before they are
    // checked.
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    // Temporaries left by a kill are only counted, not failed; the final normal run must remove
    // them.
    killedWithTemporary += Temporaries(folder) > 0;
    ASSERT_TRUE(SavesDecode(saveFile)) << "after kill " << kill << "; the folder holds" << Listing(folder);
    ASSERT_TRUE(ScoresDecode(scoreFile)) << "after kill " << kill;
  }
  std::printf("%d of %d kills left a temporary file behind\n", killedWithTemporary, kKills);

  // A run that ends normally takes the temporaries of the killed ones away.
  HANDLE process = Start(game, "once");
  ASSERT_NE(process, nullptr);
  WaitForSingleObject(process, INFINITE);
  // The code starts at 1, so a failing GetExitCodeProcess cannot pass the check below.
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(SavesDecode(saveFile));
  EXPECT_EQ(Temporaries(folder), 0);
  RemoveTree(folder);
}

}  // namespace
