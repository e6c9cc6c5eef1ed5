/*
 * Checks on Windows how a game's data folder is named, placed, created and given its access list.
 * SafeSavesPath turns a saves name into a relative path that stays inside the maker folder, and
 * the table test traces many such names. DataFolderTest gives each test a maker folder of its own
 * under the store base folder and removes that whole tree in TearDown. Each GetDataFolder call in
 * the fixture tests creates the folder and resets the maker folder's access list as a side effect.
 * The last two tests check the scope names and the current folder.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "persist/data_folder.h"
#include "persist/data_folder_rules.h"
#include "script/game_identity.h"
#include "win_support.h"

namespace {

// Traced cases: parent steps are dropped ("a\\..\\..\\b" keeps "a\\b"), a drive or root prefix is
// dropped, an inner ':' and other illegal characters become '_', and trailing dots and spaces are
// trimmed. A name that ends up empty falls back to "GameBase". Device names such as CON or com1
// get a leading '_' even with an extension, while COM10 is not a device and is kept.
TEST(SafeSavesPath, KeepsRelativeFoldersAndNeverLeavesTheMakerFolder) {
  struct Case {
    const char* saves;
    const char* path;
  } cases[] = {
      {"Game", "Game"},
      {"Saves\\Slot", "Saves\\Slot"},
      {"Saves/Slot", "Saves\\Slot"},
      {"..\\..\\Windows", "Windows"},
      {"a\\..\\..\\b", "a\\b"},
      {"a\\.\\b\\", "a\\b"},
      {"C:\\Temp\\x", "Temp\\x"},
      {"\\Rooted", "Rooted"},
      {"\\\\server\\share\\x", "server\\share\\x"},
      {"x:y", "x_y"},
      {"a<b>c|d?e*f\"g", "a_b_c_d_e_f_g"},
      {"tab\there", "tab_here"},
      {"name. .", "name"},
      {"...", "GameBase"},
      {"..", "GameBase"},
      {"", "GameBase"},
      {"CON", "_CON"},
      {"Saves\\nul.txt", "Saves\\_nul.txt"},
      {"com1", "_com1"},
      {"COM10", "COM10"},
      // Superscript digits make device names too (Latin-1 bytes).
      {"COM\xB9", "_COM\xB9"},
      {"Saves\\lpt\xB2.txt", "Saves\\_lpt\xB2.txt"},
      {"com\xB3", "_com\xB3"},
      {"COM\xB4", "COM\xB4"},
  };
  // The streamed text names the failing input, since the table gives no other clue.
  for (const Case& c : cases) EXPECT_STREQ(SafeSavesPath(c.saves).Text(), c.path) << "GAMESAVES " << c.saves;
}

class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    base_ = GetStoreBaseFolder().Text();
    // The store base folder must not be empty, or maker_ would become a bare "\\<provider>" path
    // at the drive root.
    ASSERT_FALSE(base_.empty());
    // A maker of its own: the test's folders never meet another test's or the player's.
    provider_ = UniqueName("Maker");
    identity_.SetProvider(provider_.c_str());
    maker_ = base_ + "\\" + provider_;
  }
  // Removing the whole maker tree also removes every data folder that GetDataFolder created under
  // it.
  void TearDown() override { RemoveTree(maker_); }

  std::string base_, provider_, maker_;
  CGameIdentity identity_;
};

TEST_F(DataFolderTest, BaseIsTheApplicationDataFolder) {
  char appData[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
  EXPECT_EQ(base_, appData);
}

TEST_F(DataFolderTest, NamedAfterSavesElseGameElseGameBaseAndCreated) {
  // With neither a game nor a saves name set, the name falls back to GameBase, and the folder is
  // created, not just named.
  EXPECT_EQ(GetDataFolder(identity_).Text(), maker_ + "\\GameBase");
  EXPECT_TRUE(FileExists(maker_ + "\\GameBase"));

  identity_.SetGameName("Quest");
  EXPECT_EQ(GetDataFolder(identity_).Text(), maker_ + "\\Quest");

  identity_.SetSavesName("Saves\\Slot");
  // A saves name wins over the game name, and all of its nested folders are created.
  EXPECT_EQ(GetDataFolder(identity_).Text(), maker_ + "\\Saves\\Slot");
  EXPECT_TRUE(FileExists(maker_ + "\\Saves\\Slot"));
}

TEST_F(DataFolderTest, SavesNameCannotEscapeTheMakerFolder) {
  std::string outside = UniqueName("Escaped");
  identity_.SetSavesName(("..\\..\\" + outside).c_str());
  // Both parent steps are dropped, so the folder lands inside the maker folder; the second check
  // makes sure nothing appeared beside it at the base.
  EXPECT_EQ(GetDataFolder(identity_).Text(), maker_ + "\\" + outside);
  EXPECT_FALSE(FileExists(base_ + "\\" + outside));
}

// The entries of a folder's access list as text (the list's control flags left out).
std::string AccessEntries(const std::string& folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  // The A-API takes a writable char*, so the path is copied into a null-terminated buffer.
  std::vector<char> path(folder.begin(), folder.end());
  path.push_back(0);
  if (GetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS)
    return "<unreadable>";
  char* text = nullptr;
  std::string entries = "<none>";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                           nullptr)) {
    entries = text;
    // SDDL text starts with "D:" and flags such as "P" or "AI" before the first '('. Cutting there
    // keeps only the entries. With no '(', find gives npos, min clamps it to size(), and the
    // result is empty.
    entries = entries.substr(std::min(entries.find('('), entries.size()));
    LocalFree(text);
  }
  // dacl points into sd, so only sd is freed.
  LocalFree(sd);
  return entries;
}

// What a folder there gets when nobody sets its access list: only what it inherits. (Wine models no
// inheritance; it derives the list from the file's mode, which the reset restores as well.)
TEST_F(DataFolderTest, ExistingMakerFolderLosesItsExplicitAccessEntries) {
  // A fresh sibling made with default security shows what a folder here inherits; that list is the
  // expected value.
  std::string sibling = base_ + "\\" + UniqueName("Sibling");
  ASSERT_TRUE(CreateDirectoryA(sibling.c_str(), nullptr));
  std::string inherited = AccessEntries(sibling);
  RemoveDirectoryA(sibling.c_str());

  ASSERT_TRUE(CreateDirectoryA(maker_.c_str(), nullptr));
  PSECURITY_DESCRIPTOR sd = nullptr;
  // An explicit entry (full file access for WD) makes the maker folder's list differ from the
  // inherited one.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
  ASSERT_TRUE(SetFolderAccess(maker_.c_str(), sd));
  LocalFree(sd);
  // A precondition: if the lists were already equal, the final check would prove nothing.
  ASSERT_NE(AccessEntries(maker_), inherited);

  // Only the side effect on the maker folder's access list matters here.
  GetDataFolder(identity_);
  EXPECT_EQ(AccessEntries(maker_), inherited);
}

// Guards against a maker folder whose inheritance was turned off keeping no access at all (an empty
// protected list), which makes every store fail while saves report success.
TEST_F(DataFolderTest, MakerFolderWithInheritanceTurnedOffGetsItBack) {
  ASSERT_TRUE(CreateDirectoryA(maker_.c_str(), nullptr));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;WD)", SDDL_REVISION_1, &sd, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL protectedList = nullptr;
  // protectedList points into sd, so sd is freed only after SetNamedSecurityInfoA has used it.
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &protectedList, &defaulted));
  std::vector<char> makerPath(maker_.begin(), maker_.end());
  makerPath.push_back(0);
  // The PROTECTED flag blocks inheritance, leaving only the explicit entry.
  ASSERT_EQ(SetNamedSecurityInfoA(makerPath.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  protectedList, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(sd);
  // A failed read counts as protected, so a read error makes the final expectation fail rather
  // than pass.
  auto isProtected = [this] {
    PSECURITY_DESCRIPTOR got = nullptr;
    PACL dacl = nullptr;
    std::vector<char> path(maker_.begin(), maker_.end());
    path.push_back(0);
    if (GetNamedSecurityInfoA(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &got) != ERROR_SUCCESS)
      return true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(got, &control, &revision);
    LocalFree(got);
    return (control & SE_DACL_PROTECTED) != 0;
  };
  // Wine keeps no protection flag on a file's access list: there is nothing to see then.
  if (!isProtected()) GTEST_SKIP() << "this system does not model inheritance";
  GetDataFolder(identity_);
  EXPECT_FALSE(isProtected());
}

TEST(ScopeName, AllUsersIsDefaultAndTheUserScopeIsTheUserName) {
  // Any nonzero scope, positive or negative, is the all-users scope; 0 is the user's own.
  EXPECT_STREQ(GetScopeName(1).Text(), ".DEFAULT");
  EXPECT_STREQ(GetScopeName(-3).Text(), ".DEFAULT");
  char user[256] = {};
  DWORD n = sizeof(user);
  ASSERT_TRUE(GetUserNameA(user, &n));
  EXPECT_STREQ(GetScopeName(0).Text(), user);
  // Rules out a pass in which both sides are empty.
  EXPECT_STRNE(user, "");
}

TEST(CurrentFolder, IsTheProcessCurrentFolder) {
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_STREQ(GetCurrentFolder().Text(), current);
}

}  // namespace
