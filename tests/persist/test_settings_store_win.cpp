/*
 * Checks the registry-backed settings store against a real key: each test gets a uniquely named
 * subkey of HKEY_CURRENT_USER, writes raw values with the Win32 API, then checks what ReadValue,
 * EnumerateValues and WriteValue report. SetUp must succeed first, since Set and SetText write
 * through the handle it opens. TearDown removes the subkey and everything under it, whatever the
 * test left behind.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "persist/registry_storage_win.h"
#include "win_support.h"

namespace {

// A key of its own under HKEY_CURRENT_USER\Software\Brivel, deleted afterwards.
class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // UniqueName keeps repeated or parallel runs from sharing one key.
    path_ = "Software\\Brivel\\" + UniqueName("SettingsTest");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    key_ = key;
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    // RegDeleteTreeA empties the key of values and subkeys, then RegDeleteKeyA removes the key
    // itself.
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
  }
  void Set(const char* name, DWORD type, const void* bytes, DWORD size) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
  }
  void SetText(const char* name, const std::string& text) {
    // The size counts the terminating zero, so the stored REG_SZ data ends in one.
    Set(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  bool KeyExists(const std::string& path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }

  std::string path_;
  HKEY key_ = nullptr;
  CRegistryConfigManager store_;
};

TEST_F(SettingsStoreTest, ValuesReadAsTheirBytesUpToTheFirstZero) {
  DWORD five = 5;
  // The DWORD is stored little-endian, so the read stops at the fourth byte and yields "234".
  DWORD big = 0x00343332;  // bytes 32 33 34 00
  std::string longText(300, 'x');
  longText[299] = 'y';
  const char binary[] = {'a', 'b', 0, 'c'};
  SetText("text", "hello");
  Set("five", REG_DWORD, &five, sizeof(five));
  Set("big", REG_DWORD, &big, sizeof(big));
  SetText("long", longText);
  Set("binary", REG_BINARY, binary, sizeof(binary));
  Set("unterminated", REG_BINARY, "abc", 3);

  // Expected text per value: DWORD 5 is bytes 05 00 00 00 and reads as "\x05", the binary value
  // stops before its zero, and the three bytes with no zero at all still read whole.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {{"text", "hello"},  {"five", "\x05"}, {"big", "234"},
               {"long", longText}, {"binary", "ab"}, {"unterminated", "abc"}};
  for (const Case& c : cases) {
    CSmallStr out;
    ASSERT_EQ(store_.ReadValue(path_.c_str(), c.name, &out), S_OK) << c.name;
    EXPECT_EQ(std::string(out.Text()), c.text) << c.name;
  }
}

TEST_F(SettingsStoreTest, MissingKeyOrValueFailsAndKeepsTheOutput) {
  CSmallStr out("kept");
  // A missing value and a missing key both give E_FAIL and leave the earlier contents of out
  // untouched.
  EXPECT_EQ(store_.ReadValue(path_.c_str(), "none", &out), E_FAIL);
  EXPECT_EQ(store_.ReadValue((path_ + "\\missing").c_str(), "none", &out), E_FAIL);
  EXPECT_STREQ(out.Text(), "kept");
  // The missing key fails the call with null callback and context, so no callback is reached here.
  EXPECT_EQ(store_.EnumerateValues((path_ + "\\missing").c_str(), nullptr, nullptr), E_FAIL);
}

HRESULT Collect(const char* name, const char* text, void* context) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(context)->emplace_back(name, text);
  return S_OK;
}

HRESULT StopAtOnce(const char* name, const char* text, void* context) {
  ++*static_cast<int*>(context);
  return E_FAIL;
}

TEST_F(SettingsStoreTest, EnumerationVisitsEveryValueAndStopsWhenAsked) {
  std::vector<std::pair<std::string, std::string>> seen;
  // An empty key enumerates with S_OK and no callbacks at all.
  EXPECT_EQ(store_.EnumerateValues(path_.c_str(), Collect, &seen), S_OK);
  EXPECT_TRUE(seen.empty());

  DWORD seven = 7;
  SetText("a", "1");
  Set("b", REG_DWORD, &seven, sizeof(seven));
  SetText("c", std::string(150, 'z'));
  EXPECT_EQ(store_.EnumerateValues(path_.c_str(), Collect, &seen), S_OK);
  ASSERT_EQ(seen.size(), 3u);
  // The values are expected in the order written, and the DWORD 7 arrives as the single byte
  // "\x07".
  EXPECT_EQ(seen[0], std::make_pair(std::string("a"), std::string("1")));
  EXPECT_EQ(seen[1], std::make_pair(std::string("b"), std::string("\x07")));
  EXPECT_EQ(seen[2].second, std::string(150, 'z'));

  int calls = 0;
  // StopAtOnce fails on its first call, which ends the walk after one value, yet EnumerateValues
  // itself still returns S_OK.
  EXPECT_EQ(store_.EnumerateValues(path_.c_str(), StopAtOnce, &calls), S_OK);
  EXPECT_EQ(calls, 1);
}

TEST_F(SettingsStoreTest, WriteSetsTextOnAnExistingKeyAndNeverCreatesOne) {
  EXPECT_EQ(store_.WriteValue(path_.c_str(), "name", "value"), S_OK);
  char buffer[16] = {};
  DWORD type = 0, size = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExA(key_, "name", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 6u);  // with the terminating zero
  EXPECT_STREQ(buffer, "value");

  std::string missing = path_ + "\\missing";
  // WriteValue does not create a missing key: the call fails and the path must still be absent.
  EXPECT_EQ(store_.WriteValue(missing.c_str(), "name", "value"), E_FAIL);
  EXPECT_FALSE(KeyExists(missing));
}

}  // namespace
