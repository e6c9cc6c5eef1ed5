// Which files load as extension libraries, in which order, and by which path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/extension_files.h"

namespace {

std::vector<std::string> Order(const std::vector<const char*>& found) {
  std::vector<CSmallStr> in;
  for (const char* f : found) in.push_back(CSmallStr(f));
  std::vector<std::string> out;
  for (const CSmallStr& s : ExtensionLoadOrder(in)) out.push_back(s.Text());
  return out;
}

TEST(ExtensionLoadOrder, SortsByBytesIgnoringAsciiCase) {
  // The file system's order is not the load order: the same set loads the same way everywhere.
  EXPECT_EQ(Order({"zeta.dll", "Beta.dll", "alpha.dll", "_first.dll", "Z2.DLL"}),
            (std::vector<std::string>{"_first.dll", "alpha.dll", "Beta.dll", "Z2.DLL", "zeta.dll"}));
  // Only ASCII folds: a byte above 0x7F sorts after every ASCII letter.
  EXPECT_EQ(Order({"\xC9t\xE9.dll", "eta.dll"}), (std::vector<std::string>{"eta.dll", "\xC9t\xE9.dll"}));
  // Names equal but for case keep plain byte order (upper case first).
  EXPECT_EQ(Order({"ab.dll", "AB.dll"}), (std::vector<std::string>{"AB.dll", "ab.dll"}));
}

TEST(ExtensionLoadOrder, KeepsOnlyPlainDllNames) {
  // "*.dll" also matches longer extensions through short names on some systems.
  EXPECT_EQ(Order({"a.dll", "b.dllx", "c.dll.bak", ".dll", "d.txt", "sub/e.dll", "f\\g.dll", "h:.dll", "I.Dll"}),
            (std::vector<std::string>{"a.dll", "I.Dll"}));
  EXPECT_TRUE(Order({}).empty());
}

TEST(ExtensionLibraryPath, FullPathsOnly) {
  struct Case {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"C:/Games/Catch/", "ext.dll", "C:\\Games\\Catch\\ext.dll"},
      {"C:\\Games\\Catch", "ext.dll", "C:\\Games\\Catch\\ext.dll"},
      {"d:/", "*.dll", "d:\\*.dll"},
      {"\\\\server\\share\\game\\", "ext.dll", "\\\\server\\share\\game\\ext.dll"},
      {"//server/share/", "ext.dll", "\\\\server\\share\\ext.dll"},
      // Anything the system would resolve through a search path or the current folder: nothing.
      {"", "ext.dll", ""},
      {nullptr, "ext.dll", ""},
      {"Games/Catch/", "ext.dll", ""},
      {"C:Games/", "ext.dll", ""},
      {"/Games/", "ext.dll", ""},
      {"\\\\", "ext.dll", ""},
      {"C:/Games/", "", ""},
      {"C:/Games/", nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(ExtensionLibraryPath(c.folder, c.name).Text(), c.path)
        << (c.folder ? c.folder : "(null)") << " + " << (c.name ? c.name : "(null)");
}

TEST(ForwardSlashFolder, SlashesAndTrailingSlash) {
  EXPECT_STREQ(ForwardSlashFolder("C:\\Games\\Catch").Text(), "C:/Games/Catch/");
  EXPECT_STREQ(ForwardSlashFolder("C:/Games/Catch/").Text(), "C:/Games/Catch/");
  EXPECT_STREQ(ForwardSlashFolder("").Text(), "");
  EXPECT_STREQ(ForwardSlashFolder(nullptr).Text(), "");
}

}  // namespace
