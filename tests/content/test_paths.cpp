/*
 * Table tests for the content path helpers. They split content URLs into a path and a package,
 * resolve relative paths against a base, read whole files, and cut paths into folder prefixes and
 * a folder part. Each case pairs an input with the expected CSmallStr text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/paths.h"

namespace {

// Converts CSmallStr results to std::string so vectors can be compared and printed.
std::vector<std::string> Strings(const std::vector<CSmallStr>& v) {
  std::vector<std::string> out;
  for (const CSmallStr& s : v) out.push_back(s.Text());
  return out;
}

const std::string kBase = kBaseUrl;

TEST(ContentUrl, BaseUrlIsAbsoluteHttpEndingInSlash) {
  EXPECT_EQ(0u, kBase.rfind("http://", 0));
  EXPECT_EQ('/', kBase.back());
  // The CONTENT_KEY_VALUE macro and kDefaultContentKey must hold the same text.
  EXPECT_STREQ(CONTENT_KEY_VALUE, kDefaultContentKey);
}

// A name splits only when it contains the base URL exactly and then end_of_story, and the base may
// appear after other text. An uppercase variant, or a name without end_of_story, is returned whole
// with the default package. Backslashes in the path become forward slashes, repeated separators
// are dropped, and the default package is data.pak when none is given.
TEST(SplitContentUrl, Table) {
  struct Case {
    std::string name;
    const char* defaultPackage;
    std::string path, package;
  } cases[] = {
      {"init.xml", nullptr, "init.xml", "data.pak"},
      {"movies\\intro.swf", "extra.pak", "movies\\intro.swf", "extra.pak"},
      {kBase + "data.pak/end_of_story\\movies\\intro.swf", nullptr, "movies/intro.swf", "data.pak"},
      {kBase + "other.pak/end_of_story//\\a.txt", "x.pak", "a.txt", "other.pak"},
      {kBase + "Addons/pack.ulm/end_of_story/a/b.swf", nullptr, "a/b.swf", "Addons/pack.ulm"},
      {kBase + "HDD_ABSOLUTE_PATH/end_of_story\\C:\\Games\\x.swf", nullptr, "C:/Games/x.swf", "HDD_ABSOLUTE_PATH"},
      {"http:\\\\game.zentrova.invalid\\data.pak\\end_of_story\\a", nullptr, "a", "data.pak"},
      {kBase + "data.pak/a.txt", nullptr, kBase + "data.pak/a.txt", "data.pak"},  // no end_of_story
      {"prefix " + kBase + "p.pak/end_of_story/q", nullptr, "q", "p.pak"},        // contained, not leading
      {"HTTP://GAME.ZENTROVA.INVALID/p.pak/end_of_story/q", nullptr,
       "HTTP://GAME.ZENTROVA.INVALID/p.pak/end_of_story/q", "data.pak"},
      {kBase + "p.pak/end_of_story", nullptr, "", "p.pak"},
      {"", nullptr, "", "data.pak"},
  };
  for (auto& c : cases) {
    CSmallStr path, package;
    SplitContentUrl(c.name.c_str(), c.defaultPackage, &path, &package);
    EXPECT_EQ(c.path, path.Text()) << c.name;
    EXPECT_EQ(c.package, package.Text()) << c.name;
  }
}

// ".." removes the component before it and is kept when there is nothing left to remove. A base
// ending in a file name loses that name, and backslashes become forward slashes. A name starting
// with the base URL is returned unchanged, but one that only contains it is resolved from its part
// after end_of_story.
TEST(ResolvePath, Table) {
  struct Case {
    std::string relative, base, result;
  } cases[] = {
      {"a/b/../c", "", "a/c"},
      {"../x", "", "../x"},
      {"..\\", "C:\\Games\\Game\\game.exe", "C:/Games/Game/"},
      {"x.swf", "C:/Games/", "C:/Games/x.swf"},
      {"../x.swf", "C:/Games/Game/", "C:/Games/x.swf"},
      {"a/../../x", "", "../x"},
      {"a/b/c/../../d", "", "a/d"},
      {"x/../y", "", "y"},
      {kBase + "data.pak/end_of_story\\m\\a.swf", "C:/base/", kBase + "data.pak/end_of_story\\m\\a.swf"},
      {"pre" + kBase + "p.pak/end_of_story/m/../a.swf", "C:/base/", "C:/base/a.swf"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.result, ResolvePath(c.relative.c_str(), c.base.c_str()).Text()) << c.relative << " against " << c.base;
  }
}

TEST(ReadWholeFile, EmptyMissingAndWhole) {
  std::string dir = testing::TempDir();
  std::string empty = dir + "content_empty.bin", full = dir + "content_full.bin";
  std::FILE* f = std::fopen(empty.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  f = std::fopen(full.c_str(), "wb");
  ASSERT_TRUE(f);
  // NUL and CR LF bytes prove the file is read in binary mode, with no text translation.
  std::fwrite("a\0\r\nb", 1, 5, f);
  std::fclose(f);

  CSmartBuffer data;
  ASSERT_EQ(S_OK, ReadWholeFile(empty.c_str(), &data));
  EXPECT_EQ(0, data.GetSize());
  ASSERT_EQ(S_OK, ReadWholeFile(full.c_str(), &data));
  ASSERT_EQ(5, data.GetSize());
  EXPECT_EQ(std::string("a\0\r\nb", 5), std::string(reinterpret_cast<char*>(data.GetData()), 5)) << "binary read";
  // After a failed read the buffer holds no data, even though it held 5 bytes before.
  EXPECT_EQ(E_FAIL, ReadWholeFile((dir + "no_such_file.bin").c_str(), &data));
  EXPECT_EQ(nullptr, data.GetData());
  EXPECT_EQ(0, data.GetSize());
  std::remove(empty.c_str());
  std::remove(full.c_str());
}

// FolderPrefixes lists each folder up to the last separator and keeps the separators as written.
// CutAtFileName keeps everything through the last separator, or "" when there is none.
TEST(Paths, FolderSteps) {
  EXPECT_EQ((std::vector<std::string>{"C:", "C:\\a", "C:\\a/b"}), Strings(FolderPrefixes("C:\\a/b\\c")))
      << "a last component without separator is not a folder";
  EXPECT_EQ((std::vector<std::string>{"C:", "C:\\a", "C:\\a\\b"}), Strings(FolderPrefixes("C:\\a\\b\\")));
  EXPECT_TRUE(FolderPrefixes("file.txt").empty());
  EXPECT_STREQ("C:\\x\\", CutAtFileName("C:\\x\\out.txt").Text());
  EXPECT_STREQ("C:/x/", CutAtFileName("C:/x/out.txt").Text());
  EXPECT_STREQ("", CutAtFileName("out.txt").Text());
}

}  // namespace
