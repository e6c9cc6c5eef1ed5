// The crash handler in a real process: crash_child installs it and fails in one way per run; the
// report, the minidump and the exit code are checked from outside. A failure inside the handler
// must end the process, not hang it; exceptions handled where they happen leave nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "game_folder.h"

namespace {

std::string Folder() {
  char tmp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, tmp);
  return std::string(tmp) + "crash_child_" + std::to_string(::GetCurrentProcessId());
}

class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Folder();
    RemoveTree(folder_);
    ::CreateDirectoryA(folder_.c_str(), nullptr);
  }
  void TearDown() override { RemoveTree(folder_); }

  // Runs the child; true when it ended within the time (a hang is a failure).
  bool Run(const std::string& mode, DWORD* code, const std::string& folder = "", const char* extra = nullptr) {
    std::string command = "\"" CRASH_CHILD "\" " + mode + " \"" + (folder.empty() ? folder_ : folder) + "\"";
    if (extra) command += std::string(" ") + extra;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    ::CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    bool ended = ::WaitForSingleObject(pi.hProcess, extra ? 0 : 60000) == WAIT_OBJECT_0;
    if (extra) return true;  // the caller deals with the box first
    if (!ended) ::TerminateProcess(pi.hProcess, 99);
    ::GetExitCodeProcess(pi.hProcess, code);
    ::CloseHandle(pi.hProcess);
    return ended;
  }
  std::string Crashes() const { return folder_ + "\\crashes"; }
  // The one report's text ("" when there is none).
  std::string Report() {
    std::string text;
    for (const std::string& f : FilesIn(Crashes()))
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".txt") == 0) text = FileBytes(Crashes() + "\\" + f);
    return text;
  }
  bool HasMinidump() {
    for (const std::string& f : FilesIn(Crashes()))
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".dmp") == 0)
        return FileBytes(Crashes() + "\\" + f).rfind("MDMP", 0) == 0;
    return false;
  }

  std::string folder_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

TEST_F(CrashHandlerTest, EveryWayOfFailingEndsInOneReport) {
  struct Case {
    const char* mode;
    DWORD code;
    const char* crash;
    const char* in;
    const char* thread;
  };
  const Case cases[] = {
      {"fault", EXCEPTION_ACCESS_VIOLATION, "access violation (0xC0000005) writing address 0x00000000",
       "crash_child.exe+0x", "main"},
      {"thread", EXCEPTION_ACCESS_VIOLATION, "access violation (0xC0000005)", "crash_child.exe+0x", "other"},
      {"overflow", EXCEPTION_STACK_OVERFLOW, "stack overflow (0xC00000FD)", "crash_child.exe+0x", "main"},
      {"abort", 3, "abort (the C runtime ended the program)", "crash_child.exe+0x", "main"},
      {"ucrt-abort", 3, "abort (the C runtime ended the program)", "crash_child.exe+0x", "main"},
      {"ucrt-abort-early", 3, "abort (the C runtime ended the program)", "crash_child.exe+0x", "main"},
      {"terminate", 3, "C++ termination", "crash_child.exe+0x", "main"},
      {"throw", 3, "C++ termination (uncaught exception of type St13runtime_error)", "crash_child.exe+0x", "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RemoveTree(Crashes());
    DWORD code = 0;
    ASSERT_TRUE(Run(c.mode, &code)) << "the child ends";
    EXPECT_EQ(c.code, code);
    std::string report = Report();
    EXPECT_NE(std::string::npos, report.find("\r\ngame: Child\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find(std::string("\r\ncrash: ") + c.crash)) << report;
    EXPECT_NE(std::string::npos, report.find(std::string("\r\nin: ") + c.in)) << report;
    EXPECT_NE(std::string::npos, report.find(std::string("\r\nthread: ") + c.thread)) << report;
    EXPECT_NE(std::string::npos, report.find("\r\nmodule: crash_child.exe build ")) << report;
    EXPECT_TRUE(HasMinidump()) << ::testing::PrintToString(FilesIn(Crashes()));
    // The trail: request names without their query, command codes without their fields.
    EXPECT_NE(std::string::npos,
              report.find("\r\nrecent: request http://game.example.invalid/data.pak/end_of_story/intro.mov\r\n"
                          "recent: command SAVEGAME\r\nrecent: command PLUGIN_METHOD (running)\r\n"))
        << report;
    EXPECT_EQ(std::string::npos, report.find("secret")) << report;
  }
}

// A fault in the handler's own work ends the process with the first crash's code and leaves no
// report; it neither hangs nor reports again.
TEST_F(CrashHandlerTest, AFailureInsideTheHandlerEndsTheProcess) {
  struct Case {
    const char* mode;
    DWORD code;
  };
  for (const Case& c : {Case{"handler-fault", EXCEPTION_ACCESS_VIOLATION}, Case{"abort-handler-fault", 3}}) {
    SCOPED_TRACE(c.mode);
    DWORD code = 0;
    ASSERT_TRUE(Run(c.mode, &code)) << "the child ends";
    EXPECT_EQ(c.code, code);
    EXPECT_EQ("", Report());
  }
}

TEST_F(CrashHandlerTest, HandledExceptionsAndANormalEndLeaveNoReport) {
  for (const char* mode : {"handled", "exit"}) {
    SCOPED_TRACE(mode);
    DWORD code = 99;
    ASSERT_TRUE(Run(mode, &code));
    EXPECT_EQ(std::string(mode) == "exit" ? 7u : 0u, code);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(Crashes().c_str())) << "no crash folder";
  }
}

// The box names the module and the folder; when no report can be written it says so.
TEST_F(CrashHandlerTest, TheBoxSaysWhereTheReportIsOrThatThereIsNone) {
  // A file where the data folder would be: nothing can be written below it.
  const std::string blocked = folder_ + "\\blocked";
  FILE* f = std::fopen(blocked.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  struct Case {
    std::string folder;
    std::string text;
  };
  const Case cases[] = {
      {folder_, "Stopped in crash_child.exe; the report is in " + Crashes() + "."},
      {blocked, "Stopped in crash_child.exe; no report."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    DWORD code = 0;
    ASSERT_TRUE(Run("fault", &code, c.folder, "box"));
    HWND box = nullptr;
    WaitFor([&] { return (box = FindProcessWindow(pid_, "#32770", true)) != nullptr; }, 30000);
    ASSERT_NE(nullptr, box);
    char text[1024] = {};
    ::GetWindowTextA(::GetDlgItem(box, 0xFFFF), text, sizeof text);
    EXPECT_EQ(c.text, text);
    char caption[64] = {};
    ::GetWindowTextA(box, caption, sizeof caption);
    EXPECT_STREQ("Crash child", caption);
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process_, 20000)) << "the child ends after the box";
    ::GetExitCodeProcess(process_, &code);
    ::CloseHandle(process_);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), code);
  }
}

}  // namespace
