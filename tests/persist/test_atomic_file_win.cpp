#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "persist/atomic_file_win.h"
#include "persist/store_files.h"
#include "persist/store_folder_win.h"
#include "win_support.h"

namespace {

class AtomicFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + UniqueName("atomic");
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    target_ = folder_ + "\\store.dat";
  }
  void TearDown() override { RemoveTree(folder_); }

  HRESULT Write(const std::string& text, IWriteStepProbe* probe = nullptr, WriteMode mode = WriteMode::kReplace) {
    return WriteFileAtomically(target_.c_str(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), mode,
                               probe);
  }
  std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(folder_))
      if (name.find("%tmp") != std::string::npos) found.push_back(name);
    return found;
  }

  std::string folder_, target_;
};

class StopAt : public IWriteStepProbe {
 public:
  explicit StopAt(WriteStep step) : step_(step) {}
  bool Continue(WriteStep step) override { return step != step_; }

 private:
  WriteStep step_;
};

TEST_F(AtomicFileTest, StoppedAtAnyStepTheTargetHoldsTheOldOrTheNewContent) {
  const std::string oldText(100000, 'o');
  const std::string newText(150000, 'n');
  struct Case {
    WriteStep step;
    const char* name;
    bool replaced;
  } cases[] = {{WriteStep::kTempCreated, "temp created", false},
               {WriteStep::kHalfWritten, "half written", false},
               {WriteStep::kWritten, "written", false},
               {WriteStep::kFlushed, "flushed", false},
               {WriteStep::kReplaced, "replaced", true}};
  for (const Case& c : cases) {
    for (bool hadFile : {true, false}) {
      DeleteFileA(target_.c_str());
      if (hadFile) {
        ASSERT_EQ(Write(oldText), S_OK);
      }
      StopAt stop(c.step);
      EXPECT_EQ(Write(newText, &stop), E_ABORT) << c.name;
      std::string expected = c.replaced ? newText : (hadFile ? oldText : "");
      EXPECT_EQ(FileExists(target_), c.replaced || hadFile) << c.name;
      EXPECT_TRUE(ReadText(target_) == expected) << c.name << (hadFile ? ", over a file" : ", no file before");
      // What a killed write left behind belongs to this process here; a run of its own cleans up.
      for (const std::string& t : Temporaries()) DeleteFileA((folder_ + "\\" + t).c_str());
    }
  }
}

TEST_F(AtomicFileTest, NextWriteRemovesTemporariesOfAKilledRunOnly) {
  ASSERT_EQ(Write("old"), S_OK);
  const std::string leftover = target_ + "%tmp0000abcd00012345-00000007";
  ASSERT_TRUE(WriteText(leftover, "half"));
  // Files of other names that merely begin like the target's stay.
  ASSERT_TRUE(WriteText(target_ + "%25tmp", "another set"));
  ASSERT_TRUE(WriteText(target_ + "x", "another set"));

  ASSERT_EQ(Write("new"), S_OK);
  EXPECT_EQ(ReadText(target_), "new");
  EXPECT_FALSE(FileExists(leftover));
  EXPECT_TRUE(FileExists(target_ + "%25tmp"));
  EXPECT_TRUE(FileExists(target_ + "x"));
  EXPECT_TRUE(Temporaries().empty());
}

// A temporary name with the tag of process pid (at another moment than this process's own tag).
std::string TempNameOf(const std::string& target, DWORD pid) {
  char tag[32];
  std::snprintf(tag, sizeof(tag), "%%tmp%08lx%08lx-00000001", static_cast<unsigned long>(pid), 0x12345678ul);
  return target + tag;
}

void SetTimes(const std::string& path, const FILETIME* created, const FILETIME* written) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, created, nullptr, written);
  CloseHandle(h);
}

// Guards against a write removing the temporary file of another copy of the game that is writing
// the same target at that moment.
TEST_F(AtomicFileTest, LeftoversAreRemovedOnlyWhenTheirWriterIsGone) {
  ASSERT_EQ(Write("old"), S_OK);
  // A live writer: this process, with a tag of another moment (as a second copy's would be).
  const std::string live = TempNameOf(target_, GetCurrentProcessId());
  ASSERT_TRUE(WriteText(live, "being written"));

  // A writer that has ended: its file was made before it ran, named after it afterwards.
  const std::string made = folder_ + "\\made";
  ASSERT_TRUE(WriteText(made, "half"));
  char exe[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string line = std::string("\"") + exe + "\" --gtest_list_tests";
  STARTUPINFOA si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string dead = TempNameOf(target_, pi.dwProcessId);
  ASSERT_TRUE(MoveFileA(made.c_str(), dead.c_str()));

  // This process's id, but a file older than the process: the id belonged to another one then.
  const std::string reused = TempNameOf(target_, GetCurrentProcessId()) + "x";
  ASSERT_TRUE(WriteText(reused, "half"));
  FILETIME longAgo = {0x1000000u, 0x01B00000u};  // the 1990s
  SetTimes(reused, &longAgo, nullptr);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(reused.c_str(), GetFileExInfoStandard, &data);
  // Wine keeps no creation time of its own (it shows another of the file's times).
  const bool keepsCreationTime = CompareFileTime(&data.ftCreationTime, &longAgo) == 0;

  // A live process's file that nothing has written to for an hour: no write takes that long.
  const std::string abandoned = TempNameOf(target_, GetCurrentProcessId()) + "y";
  ASSERT_TRUE(WriteText(abandoned, "half"));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER hourAgo;
  hourAgo.LowPart = now.dwLowDateTime;
  hourAgo.HighPart = now.dwHighDateTime;
  hourAgo.QuadPart -= 36000000000ull;
  FILETIME written = {hourAgo.LowPart, hourAgo.HighPart};
  SetTimes(abandoned, nullptr, &written);

  ASSERT_EQ(Write("new"), S_OK);
  EXPECT_TRUE(FileExists(live)) << "another copy's write under way";
  EXPECT_FALSE(FileExists(dead));
  if (keepsCreationTime) {
    EXPECT_FALSE(FileExists(reused));
  }
  EXPECT_FALSE(FileExists(abandoned));
}

TEST_F(AtomicFileTest, KeepExistingLeavesAFileThatIsThere) {
  EXPECT_EQ(Write("first", nullptr, WriteMode::kKeepExisting), S_OK);
  EXPECT_EQ(Write("second", nullptr, WriteMode::kKeepExisting), S_FALSE);
  EXPECT_EQ(ReadText(target_), "first");
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(AtomicFileTest, LockedTargetFailsAtOnceAndStaysWhole) {
  ASSERT_EQ(Write("old"), S_OK);
  HANDLE held = CreateFileA(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FAILED(Write("new")));
  CloseHandle(held);
  EXPECT_EQ(ReadText(target_), "old");
  EXPECT_TRUE(Temporaries().empty());
}

// The stores never wait for another program: a held file's new content is kept and written by a
// later try, and reads see it meanwhile.
TEST_F(AtomicFileTest, TargetHeldForAMomentIsWrittenAfterIt) {
  ASSERT_EQ(Write("old"), S_OK);
  CWinStoreFolder folder;
  CStoreFiles files(folder);
  HANDLE held = CreateFileA(target_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(files.Write(target_.c_str(), reinterpret_cast<const unsigned char*>("new"), 3), StoreIo::kOk);
  std::vector<unsigned char> seen;
  ASSERT_EQ(files.Read(target_.c_str(), 100, &seen), StoreIo::kOk);
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "new");
  EXPECT_TRUE(files.HasPending());
  files.RetryPending();
  EXPECT_TRUE(files.HasPending()) << "still held";
  CloseHandle(held);
  files.RetryPending();
  EXPECT_FALSE(files.HasPending());
  EXPECT_EQ(ReadText(target_), "new");
}

TEST_F(AtomicFileTest, MissingFolderFailsWithoutCreatingAnything) {
  std::string inMissing = folder_ + "\\missing\\store.dat";
  EXPECT_TRUE(FAILED(WriteFileAtomically(inMissing.c_str(), reinterpret_cast<const unsigned char*>("x"), 1)));
  EXPECT_FALSE(FileExists(folder_ + "\\missing"));
}

TEST_F(AtomicFileTest, AnsiNamesBecomeTheirWideNames) {
  std::string name = folder_ + "\\caf\xe9.dat";  // e acute in the ANSI code page 1252
  ASSERT_EQ(GetACP(), 1252u);
  ASSERT_EQ(WriteFileAtomically(name.c_str(), reinterpret_cast<const unsigned char*>("x"), 1), S_OK);
  std::wstring wide = std::wstring(folder_.begin(), folder_.end()) + L"\\caf\u00e9.dat";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AtomicFileTest, RemoveTakesAFileAwayAndAcceptsAMissingOne) {
  ASSERT_EQ(Write("x"), S_OK);
  CWinStoreFolder folder;
  EXPECT_EQ(folder.Remove(target_.c_str()), StoreIo::kOk);
  EXPECT_FALSE(FileExists(target_));
  EXPECT_EQ(folder.Remove(target_.c_str()), StoreIo::kOk);
}

}  // namespace
