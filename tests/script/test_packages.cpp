// The start script read from real content packages through the real file loader.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "content/paths_win.h"
#include "recording_player.h"
#include "script/script_engine.h"

namespace {

// Gives each test its own temporary folder holding the packages it writes; the loader under test
// reads that folder, and TearDown removes what it can.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    // GetTempPathA returns a path that ends in a backslash, so the folder name can be appended
    // directly and folder_ itself ends in one.
    GetTempPathA(MAX_PATH, temp);
    // One folder per test: opened packages stay mapped (and locked) for the life of the process.
    folder_ = std::string(temp) + "script_pkg_" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    slashed_ = folder_;
    for (char& c : slashed_)
      if (c == '\\') c = '/';
  }
  void TearDown() override {
    for (const std::string& f : files_) DeleteFileA(f.c_str());  // best effort: mapped ones stay
    RemoveDirectoryA(folder_.c_str());
  }

  // Turns each name and text pair into a package source, builds the bytes with BuildPackage using
  // kDefaultContentKey, and writes them into the folder. The path is recorded so that TearDown can
  // delete the file.
  void WritePackage(const char* name, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<PackageSource> sources;
    for (const auto& e : entries)
      sources.push_back({e.first, std::vector<unsigned char>(e.second.begin(), e.second.end())});
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildPackage(sources, true, kDefaultContentKey, &bytes, &error)) << error;
    std::string path = folder_ + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    files_.push_back(path);
  }

  std::string folder_;
  std::string slashed_;  // the folder as the loader takes it
  std::vector<std::string> files_;
};

// init.xml in data.pak includes scripts/common.xml. That file includes extra.xml, which resolves
// to scripts/extra.xml and is found only in more.pak, so includes reach across packages. Width
// '#V#00' becomes 200, and the element keeps only level b, whose position is greater than 1.
TEST_F(PackageTest, StartScriptWithIncludesAcrossPackages) {
  WritePackage("data.pak",
               {{"init.xml",
                 "<game><include url='scripts/common.xml'/><define name='V' value='2'/>"
                 "<movie url='movies/main.swf' width='#V#00'/>"
                 "<element select='levels/level[position()&gt;1]' url='data/levels.xml'/></game>"},
                {"scripts/common.xml", "<c><assign name='GAMENAME' expr=\"'Packed'\"/><include url='extra.xml'/></c>"},
                {"data/levels.xml", "<levels><level id='a'/><level id='b'/></levels>"}});
  WritePackage("more.pak", {{"scripts/extra.xml", "<x><fscommand name=\"'from more'\"/></x>"}});

  CFileLoader loader(slashed_.c_str());
  RecordingPlayer player;
  CMainFrameCtx frame;
  CScriptEngine engine{player.Roles(&loader)};
  ASSERT_EQ(S_OK, engine.LoadStartScript());
  engine.SetParent(&frame);
  engine.Execute(engine.Script(), &engine);

  // Every resolved address starts with kBaseUrl, then the package holding the start script, then
  // end_of_story/.
  const std::string root = std::string(kBaseUrl) + "data.pak/end_of_story/";
  EXPECT_EQ((std::vector<std::string>{"SetConfigValue GAMENAME=BSTR:Packed", "SendCommand from more|",
                                      "StartMovie movie[url=" + root + "movies/main.swf,width=200]"}),
            player.calls);
  std::string scriptsBase = root + "scripts/";
  // Recorded bases use backslashes, unlike urls.
  for (char& c : scriptsBase)
    if (c == '/') c = '\\';
  EXPECT_EQ(scriptsBase, player.bases[0]) << "the included file's own folder";
  // The element statement, last in the script, has been replaced by the selected copy of levels.
  CXMLElement* selected = engine.Script()->Child(engine.Script()->ChildCount() - 1);
  EXPECT_STREQ("levels", selected->Name());
  ASSERT_EQ(1u, selected->ChildCount());
  EXPECT_STREQ("b", selected->Child(0)->Attribute("id"));
}

// Without init.xml in any package, loading fails and no script tree is kept.
TEST_F(PackageTest, MissingStartScriptFails) {
  WritePackage("data.pak", {{"other.xml", "<a/>"}});
  CFileLoader loader(slashed_.c_str());
  CScriptEngine engine{ScriptRoles{&loader}};
  EXPECT_TRUE(FAILED(engine.LoadStartScript()));
  EXPECT_EQ(nullptr, engine.Script());
}

}  // namespace
