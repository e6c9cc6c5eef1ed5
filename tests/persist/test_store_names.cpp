#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "persist/store_names.h"

namespace {

std::string FileName(const std::string& set, int maxLength = 200) {
  return SaveSetFileName(set.c_str(), maxLength).Text();
}

// Reverses the %XX encoding of a file name that was not shortened.
std::string Decoded(const std::string& file) {
  std::string out;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '%' && i + 2 < file.size() && file[i + 1] != '~') {
      out += static_cast<char>(std::stoi(file.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += file[i];
    }
  }
  return out;
}

TEST(SaveSetFileName, PlainNamesKeepTheirFileAndTheRestIsEncoded) {
  struct Case {
    std::string name, file;
  } cases[] = {
      // Names a file can hold map to themselves, so existing save files keep their names.
      {"profile1", "profile1"},
      {"My Save 2", "My Save 2"},
      {"a.b.c", "a.b.c"},
      {"x_y-z!@#$&()[]{}=+,;'", "x_y-z!@#$&()[]{}=+,;'"},
      // '~': "SAVEGA~1" could be another file's short name, through which Windows reaches that file.
      {"x~y", "x%7Ey"},
      {"SAVEGA~1", "SAVEGA%7E1"},
      {"caf\xE9", "caf\xE9"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"nul1", "nul1"},
      {"xCON", "xCON"},
      // Separators and reserved characters.
      {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},
      {"<>:\"|?*", "%3C%3E%3A%22%7C%3F%2A"},
      {"C:", "C%3A"},
      {"100%", "100%25"},
      // Control characters.
      {"\x01tab\there\x1F\x7F", "%01tab%09here%1F%7F"},
      // Leading and trailing dots and spaces.
      {".hidden", "%2Ehidden"},
      {"end.", "end%2E"},
      {" lead", "%20lead"},
      {"trail ", "trail%20"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "%2E.%2E"},
      {"../up", "%2E.%2Fup"},
      {"..\\..\\win.ini", "%2E.%5C..%5Cwin.ini"},
      // Device names, any case, with or without an extension.
      {"CON", "%43ON"},
      {"con", "%63on"},
      {"Prn", "%50rn"},
      {"aux.sav", "%61ux.sav"},
      {"NUL.tar.gz", "%4EUL.tar.gz"},
      {"nul .txt", "%6Eul .txt"},
      {"COM1", "%43OM1"},
      {"com9.x", "%63om9.x"},
      {"LPT1", "%4CPT1"},
      {"lpt5", "%6Cpt5"},
      {"COM\xB9", "%43OM\xB9"},
      {"CONIN$", "%43ONIN$"},
      {"conout$.log", "%63onout$.log"},
      // The empty name has a file of its own.
      {"", "%00"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.file, FileName(c.name)) << "name '" << c.name << "'";
    if (!c.name.empty()) {
      EXPECT_EQ(c.name, Decoded(c.file)) << "name '" << c.name << "'";
    }
  }
  EXPECT_EQ("%00", std::string(SaveSetFileName(nullptr).Text()));
}

// Files that earlier versions wrote (with '~' as itself) are still found under their old names.
TEST(SaveSetFileName, TheRuleBeforeTildeKeepsTheOldNames) {
  for (const char* name : {"SAVEGA~1", "x_y-z~!@#$&()[]{}=+,;'", "plain", "a/b~"}) {
    std::string old = SaveSetFileName(name, 200, SetNameRule::kBeforeTilde).Text();
    std::string expected = FileName(name);
    size_t at;
    while ((at = expected.find("%7E")) != std::string::npos) expected.replace(at, 3, "~");
    EXPECT_EQ(expected, old) << name;
  }
}

TEST(SaveSetFileName, TrickyPairsNeverShareAFile) {
  const std::string longA(300, 'a');
  const std::vector<std::string> names = {
      "a/b",
      "a%2Fb",
      "a\\b",
      "a%5Cb",
      "a%2fb",
      ".",
      "%2E",
      "..",
      "%2E%2E",
      "%2E.%2E",
      "...",
      "CON",
      "%43ON",
      "con",
      "%63on",
      "",
      "%00",
      "x.",
      "x%2E",
      "x ",
      "x%20",
      "%",
      "%25",
      "%2525",
      longA,
      longA + "b",
      longA + "c",
      std::string(250, 'a') + "%~",
      std::string(182, 'a'),
      std::string(200, 'a'),
      std::string(201, 'a'),
      "SAVEGA~1",
      "SAVEGA%7E1",
  };
  std::set<std::string> files;
  for (const std::string& n : names) {
    std::string f = FileName(n);
    EXPECT_TRUE(files.insert(f).second) << "'" << n << "' shares the file " << f;
    EXPECT_EQ(f, FileName(n)) << "one file per name";
  }
}

TEST(SaveSetFileName, LongNamesBecomeAPrefixAndAHashWithinTheLimit) {
  EXPECT_EQ(std::string(200, 'a'), FileName(std::string(200, 'a'))) << "at the limit: unchanged";
  struct Case {
    std::string name;
    int limit;
  } cases[] = {
      {std::string(201, 'a'), 200},
      {std::string(1000, 'z'), 200},
      {std::string(300, '/'), 200},               // every byte encoded: three times as long
      {std::string(60, 'q') + "/" + "tail", 64},  // the cut would fall inside %2F
      {std::string(61, 'q') + "/" + "tail", 64},
      {std::string(100, 'r'), 5},  // limits below 32 count as 32
  };
  for (auto& c : cases) {
    std::string f = FileName(c.name, c.limit);
    int limit = c.limit < 32 ? 32 : c.limit;
    EXPECT_LE(f.size(), static_cast<size_t>(limit)) << f;
    EXPECT_GE(f.size(), static_cast<size_t>(limit - 2)) << f;
    size_t mark = f.find("%~");
    ASSERT_NE(std::string::npos, mark) << f;
    EXPECT_EQ(f.size() - 18, mark) << f;
    EXPECT_EQ(std::string::npos, f.find_first_not_of("0123456789ABCDEF", mark + 2)) << f;
    std::string prefix = f.substr(0, mark);
    for (size_t p = prefix.find('%'); p != std::string::npos; p = prefix.find('%', p + 1))
      EXPECT_LE(p + 3, prefix.size()) << "no %XX cut in two: " << f;
  }
  // The hash covers the whole name: long names that differ only at the end differ.
  EXPECT_NE(FileName(std::string(400, 'a') + "1"), FileName(std::string(400, 'a') + "2"));
  // Names differing only in case share a file on Windows, long ones too: only the case differs.
  std::string lower = FileName(std::string(400, 'a') + "x"), upper = FileName(std::string(400, 'A') + "X");
  for (char& c : upper) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower, upper);
}

}  // namespace
