// Crash reports through the real player: an extension that fails on command ends the game with a
// report and a minidump in the game's crash folder, one box that says where they are, a non-zero
// exit code and no plug-in file left in the temporary folder. What an extension handles itself
// leaves nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sstream>

#include "crash_reader.h"
#include "driver.h"
#include "game_folder.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The size check comes first so s.size() - tail.size() cannot wrap around.
bool Ends(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Each test gets its own game name, and so its own data and crash folders, cleared before and
// after it; the snapshot of temporary plug-in files lets ExpectCrash tell a file this run left
// from older ones.
class CrashGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name, e.g. E2ECrash1234_AnAccessViolationInAnExtensionLeavesAReport,
    // keeps tests and concurrent runs out of each other's crash folders.
    game_ = "E2ECrash" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    tempBefore_ = TempPluginFiles();
    RemoveDataFolder(game_);
  }
  void TearDown() override {
    // The player is ended first so its data folder is removed only after nothing runs that could
    // write into it.
    game_process_.Kill();
    RemoveDataFolder(game_);
  }
  std::string CrashFolder() const { return DataFolder(game_) + "\\crashes"; }

  // A game whose movie creates the extension's object and calls the given methods in turn.
  bool Play(const std::vector<std::string>& methods) {
    // onResult stores each callback's first argument in last, so obj takes the create command's
    // answer; each named method is then sent as its own PLUGIN_METHOD command, and trace done
    // marks the end of the load handler.
    std::string load = "  ext \"PLUGIN_CREATE|c\" Crash\n  set obj $last\n";
    for (const std::string& m : methods) load += "  ext \"PLUGIN_METHOD|obj|r\" " + m + "\n";
    const std::string movie =
        "stage 320 240\nvar gameclose on\non call onResult {\n  set last $1\n"
        "  trace \"result $1\"\n}\non load {\n" +
        load + "  trace done\n}\n";
    const std::string script = "<game>\n  <assign name=\"GAMENAME\" expr=\"'" + game_ +
                               "'\"/>\n  <assign name=\"AS30CALLBACK\" expr=\"'onResult'\"/>\n"
                               "  <assign name=\"GAMECLOSEVAR\" expr=\"'gameclose'\"/>\n"
                               "  <movie url=\"main.mov\" width=\"320\" height=\"240\"/>\n</game>\n";
    const Files files = {{"init.xml", script}, {"main.mov", movie}};
    if (!folder_.WritePackage("data.pak", files)) return false;
    // CRASH_EXTENSION is the built test extension, copied under the name that the box and the
    // report are expected to show.
    if (!::CopyFileA(CRASH_EXTENSION, folder_.File("crash_extension.dll").c_str(), FALSE)) return false;
    // CopyFileA with FALSE overwrites, so a test that plays several times replaces the previous
    // copies in the same folder.
    return game_process_.Start(folder_.AddPlayer(), folder_.Path(), {{"MOVIE_TRACE", folder_.TracePath()}});
  }

  // The box, the exit code and the one report with its minidump; returns the report's text.
  std::string ExpectCrash(DWORD exitCode) {
    // WaitMessageBox presses OK by default, which lets the player go on to its exit.
    MessageBoxInfo box = game_process_.WaitMessageBox(30000);
    EXPECT_TRUE(box.found) << "the crash box";
    EXPECT_EQ("Zentrova", box.caption);
    EXPECT_NE(std::string::npos, box.text.find("crash_extension.dll")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find(CrashFolder())) << "the box says where the report is:\n" << box.text;
    DWORD code = 0;
    EXPECT_TRUE(game_process_.WaitExit(20000, &code)) << "the player ends after the box";
    EXPECT_EQ(exitCode, code);
    std::vector<std::string> files = FilesIn(CrashFolder());
    std::string report;
    int reports = 0, dumps = 0;
    for (const std::string& f : files) {
      // Every .txt file counts as a report, and report keeps the text of the last one read.
      if (Ends(f, ".txt")) ++reports, report = FileBytes(CrashFolder() + "\\" + f);
      if (Ends(f, ".dmp")) {
        ++dumps;
        std::string dump = FileBytes(CrashFolder() + "\\" + f);
        // rfind at position 0 matches only at the start, so this checks that the file begins with
        // the MDMP signature.
        EXPECT_EQ(0u, dump.rfind("MDMP", 0)) << f << " is a minidump";
      }
    }
    EXPECT_EQ(1, reports) << ::testing::PrintToString(files);
    EXPECT_EQ(1, dumps) << ::testing::PrintToString(files);
    std::vector<std::string> temp = TempPluginFiles();
    // Every plug-in file present now must have existed at SetUp, so a file this run extracted and
    // did not remove fails the test.
    for (const std::string& name : temp)
      EXPECT_NE(tempBefore_.end(), std::find(tempBefore_.begin(), tempBefore_.end(), name))
          << "the extracted plug-in file is removed: " << name;
    return report;
  }

  std::string game_;
  std::vector<std::string> tempBefore_;
  // Members are destroyed in reverse order: game_process_ ends the player before folder_ deletes
  // the folder holding its executable.
  GameFolder folder_;
  GameProcess game_process_;
};

TEST_F(CrashGameTest, AnAccessViolationInAnExtensionLeavesAReport) {
  ASSERT_TRUE(Play({"Fault"}));
  // The expected exit code is the exception code itself, 0xC0000005, the same number the report's
  // crash line shows.
  std::string report = ExpectCrash(EXCEPTION_ACCESS_VIOLATION);
  EXPECT_NE(std::string::npos, report.find("\r\ngame: " + game_ + "\r\n")) << report;
  // Each search begins with CRLF, so it matches only at the start of a report line.
  EXPECT_NE(std::string::npos, report.find("\r\ncrash: access violation (0xC0000005) writing address 0x00000000\r\n"))
      << report;
  EXPECT_NE(std::string::npos, report.find("\r\nin: crash_extension.dll+0x")) << report;
  EXPECT_NE(std::string::npos, report.find("\r\nthread: main")) << report;
  EXPECT_NE(std::string::npos, report.find("\r\nmodule: crash_extension.dll build ")) << report;
  EXPECT_NE(std::string::npos, report.find("\r\nmodule: player.exe build ")) << "the player on the stack: " << report;
  // What the movie was doing: the files asked for, the commands sent, the one that failed.
  const size_t script = report.find("\r\nrecent: request init.xml\r\n");
  const size_t movie = report.find("/main.mov\r\n");
  const size_t create = report.find("\r\nrecent: command PLUGIN_CREATE\r\n");
  const size_t method = report.find("\r\nrecent: command PLUGIN_METHOD (running)\r\n");
  EXPECT_NE(std::string::npos, script) << report;
  EXPECT_NE(std::string::npos, movie) << report;
  EXPECT_NE(std::string::npos, create) << report;
  EXPECT_NE(std::string::npos, method) << report;
  EXPECT_LT(script, movie);
  EXPECT_LT(movie, create);
  EXPECT_LT(create, method);
  EXPECT_EQ(std::string::npos, report.find("|obj|r")) << "a command's fields stay out of the trail: " << report;
  EXPECT_NE(std::string::npos, report.find("\r\nminidump: crash-")) << report;

  // The player and the plug-in are named as their symbols are kept, by the build ids of this build.
  for (const std::string name : {"player.exe", "movieruntime.dll"}) {
    const std::string prefix = "\r\nmodule: " + name + " build ";
    size_t at = report.find(prefix);
    ASSERT_NE(std::string::npos, at) << name << " on the stack: " << report;
    // The build id is the 32 characters after the prefix; a symbols file named <module>-<id>.debug
    // must exist in SYMBOLS_DIR for it.
    const std::string id = report.substr(at + prefix.size(), 32);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((SYMBOLS_DIR "\\" + name + "-" + id + ".debug").c_str()))
        << "symbols of " << name << " build " << id;
  }
  EXPECT_NE(std::string::npos, report.find("(the plug-in)\r\n")) << report;

  // gamecheck --crash says it in one line.
  std::istringstream in(report);
  gamecheck::CrashSummary summary;
  std::string error;
  ASSERT_TRUE(gamecheck::ReadCrashReport(in, &summary, &error)) << error;
  const std::string line = gamecheck::CrashLine(summary);
  // rfind at 0 is a starts-with test on the one-line summary that ReadCrashReport and CrashLine
  // produce from the report text.
  EXPECT_EQ(0u, line.rfind("crash_extension.dll failed: access violation (0xC0000005) writing address 0x00000000 "
                           "at crash_extension.dll+0x",
                           0))
      << line;
  EXPECT_NE(std::string::npos, line.find(", while the host command PLUGIN_METHOD was running (before it: request ", 0))
      << line;
}

TEST_F(CrashGameTest, TerminationAndAbortInsideAnExtensionsOwnRuntimeLeaveAReport) {
  // Both methods run in one test; the data folder is cleared before each so ExpectCrash again
  // finds exactly one report and one dump.
  for (const char* method : {"Terminate", "Abort"}) {
    SCOPED_TRACE(method);
    RemoveDataFolder(game_);
    ASSERT_TRUE(Play({method}));
    // 3 is the exit code the C runtime's abort uses.
    std::string report = ExpectCrash(3);
    EXPECT_NE(std::string::npos, report.find("\r\ncrash: abort (the C runtime ended the program)\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nin: crash_extension.dll+0x")) << "who called abort: " << report;
    EXPECT_NE(std::string::npos, report.find("\r\nrecent: command PLUGIN_METHOD (running)\r\n")) << report;
  }
}

TEST_F(CrashGameTest, AStackOverflowAndAFaultOnAnotherThreadLeaveAReport) {
  for (const char* method : {"Overflow", "ThreadFault"}) {
    SCOPED_TRACE(method);
    RemoveDataFolder(game_);
    ASSERT_TRUE(Play({method}));
    // The overflow is expected on the main thread and the access violation on another thread, each
    // with its exception code as the exit code.
    bool overflow = std::string(method) == "Overflow";
    std::string report = ExpectCrash(overflow ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION);
    EXPECT_NE(std::string::npos,
              report.find(overflow ? "\r\ncrash: stack overflow (0xC00000FD)" : "\r\ncrash: access violation"))
        << report;
    EXPECT_NE(std::string::npos, report.find("\r\nin: crash_extension.dll+0x")) << report;
    EXPECT_NE(std::string::npos, report.find(overflow ? "\r\nthread: main" : "\r\nthread: other")) << report;
  }
}

// Only the newest reports stay; other files in the folder are left alone.
TEST_F(CrashGameTest, TheCrashFolderKeepsTheNewestFiveReports) {
  ::CreateDirectoryA(DataFolder(game_).c_str(), nullptr);
  ::CreateDirectoryA(CrashFolder().c_str(), nullptr);
  // Six old reports, days 1 to 6; with the new one that makes seven, and keeping five must drop
  // days 1 and 2.
  for (int day = 1; day <= 6; ++day) {
    char name[32];
    std::snprintf(name, sizeof name, "crash-200001%02d-120000-00042.txt", day);
    FILE* f = std::fopen((CrashFolder() + "\\" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
  }
  // A dump that belongs to the day-1 report, and a file not named crash-: the first must go with
  // its report, the second must stay.
  FILE* dump = std::fopen((CrashFolder() + "\\crash-20000101-120000-00042.dmp").c_str(), "wb");
  ASSERT_NE(nullptr, dump);
  std::fclose(dump);
  FILE* notes = std::fopen((CrashFolder() + "\\notes.txt").c_str(), "wb");
  ASSERT_NE(nullptr, notes);
  std::fclose(notes);

  ASSERT_TRUE(Play({"Fault"}));
  MessageBoxInfo box = game_process_.WaitMessageBox(30000);
  ASSERT_TRUE(box.found);
  DWORD code = 0;
  ASSERT_TRUE(game_process_.WaitExit(20000, &code));
  std::vector<std::string> files = FilesIn(CrashFolder());
  std::vector<std::string> reports;
  // Only crash-*.txt files count as reports, so notes.txt is left out of the count.
  for (const std::string& f : files)
    if (f.rfind("crash-", 0) == 0 && Ends(f, ".txt")) reports.push_back(f);
  ASSERT_EQ(5u, reports.size()) << ::testing::PrintToString(files);
  // FilesIn sorts the names, so reports[0] is the oldest kept; reports[4] not being day 6 means a
  // name sorting after it, the new report, is among the five.
  EXPECT_EQ("crash-20000103-120000-00042.txt", reports[0]) << "the two oldest went";
  EXPECT_NE("crash-20000106-120000-00042.txt", reports[4]) << "the new one is among them";
  EXPECT_EQ(files.end(), std::find(files.begin(), files.end(), "crash-20000101-120000-00042.dmp"))
      << "an old report's minidump goes with it";
  EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "notes.txt"));
}

TEST_F(CrashGameTest, ExceptionsHandledWhereTheyHappenLeaveNoReport) {
  ASSERT_TRUE(Play({"Handled"}));
  // Stops waiting once the load handler finished or the player ended early; the trace then shows
  // which.
  ASSERT_TRUE(WaitFor([&] { return FindLine(folder_.Trace(), "trace done") >= 0 || !game_process_.Running(); }, 30000));
  std::vector<std::string> trace = folder_.Trace();
  EXPECT_GE(FindLine(trace, "trace result handled"), 0) << ::testing::PrintToString(trace);
  HWND window = game_process_.WaitMainWindow(10000);
  ASSERT_NE(nullptr, window);
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  // Starts at 1 so a code never filled in cannot pass as 0.
  DWORD code = 1;
  ASSERT_TRUE(game_process_.WaitExit(20000, &code));
  EXPECT_EQ(0u, code);
  // GetFileAttributesA fails on a missing path, so this checks that no crash folder was created at
  // all.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(CrashFolder().c_str())) << "no crash folder";
}

}  // namespace
