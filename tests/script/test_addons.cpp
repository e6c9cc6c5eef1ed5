// Add-on packages: found beside the game in "Addons", ordered by version, their statements appended
// to the start script, their content served from themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "script/addons.h"
#include "script/script_engine.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// A game folder that is also the current folder, as when the player is started from its folder.
class AddOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "addons_" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
    GetCurrentDirectoryA(MAX_PATH, previous_);
    SetCurrentDirectoryA(folder_.c_str());
    std::string slashed = folder_;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    loader_.SetGameFolder(slashed.c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryA(previous_);
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) DeleteFileA(it->c_str());  // mapped ones stay
    for (const std::wstring& p : widePaths_) DeleteFileW(p.c_str());
    RemoveDirectoryA((folder_ + "Addons").c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  void Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    if (name.find('\\') != std::string::npos) CreateDirectoryA((folder_ + "Addons").c_str(), nullptr);
    std::string path = folder_ + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    written_.push_back(path);
  }
  // A package whose name (relative to the folder) may hold any characters.
  void WriteWidePackage(const std::wstring& name, const Files& entries) {
    std::vector<PackageSource> sources;
    for (const auto& e : entries)
      sources.push_back({e.first, std::vector<unsigned char>(e.second.begin(), e.second.end())});
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildPackage(sources, true, kDefaultContentKey, &bytes, &error)) << error;
    CreateDirectoryA((folder_ + "Addons").c_str(), nullptr);
    std::wstring path(folder_.begin(), folder_.end());  // the temporary folder's name is ASCII
    path += name;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    widePaths_.push_back(path);
  }
  void WritePackage(const std::string& name, const Files& entries) {
    std::vector<PackageSource> sources;
    for (const auto& e : entries)
      sources.push_back({e.first, std::vector<unsigned char>(e.second.begin(), e.second.end())});
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildPackage(sources, true, kDefaultContentKey, &bytes, &error)) << error;
    Write(name, bytes);
  }
  // The start script's top-level statement names after the add-ons were applied.
  std::vector<std::string> Statements() { return Statements(engine_); }
  static std::vector<std::string> Statements(CScriptEngine& engine) {
    std::vector<std::string> names;
    for (CXMLElement* c : engine.Script()->Children()) names.push_back(c->Attribute("name").Text());
    return names;
  }

  std::string folder_;
  char previous_[MAX_PATH] = {};
  std::vector<std::string> written_;
  std::vector<std::wstring> widePaths_;
  CFileLoader loader_;
  CScriptEngine engine_{ScriptRoles{&loader_}};
};

TEST_F(AddOnTest, NoAddonsFolderLeavesTheScript) {
  WritePackage("data.pak", {{"init.xml", "<init><var name='base'/></init>"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  EXPECT_FALSE(LoadAddOns(engine_));
  EXPECT_EQ(std::vector<std::string>{"base"}, Statements());
}

TEST_F(AddOnTest, StatementsAreAppendedInVersionOrder) {
  WritePackage("data.pak", {{"init.xml", "<init><var name='base'/></init>"}});
  // Byte order of the version texts: "*" (none) first, then "10" before "2".
  WritePackage("Addons\\two.ulm", {{"addon.xml", "<a version='2'><var name='v2a'/><var name='v2b'/></a>"}});
  WritePackage("Addons\\ten.ulm",
               {{"addon.xml", "<a version='10'><var name='v10a'/><var name='v10b'/><var name='v10c'/></a>"}});
  WritePackage("Addons\\none.ulm", {{"addon.xml", "<a><var name='star'/></a>"}});
  Write("Addons\\broken.ulm", {0xCF, 0x01, 0xFF});  // not a package: skipped
  WritePackage("Addons\\noxml.ulm", {{"other.xml", "<a/>"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  EXPECT_TRUE(LoadAddOns(engine_));
  EXPECT_EQ((std::vector<std::string>{"base", "star", "v10a", "v10b", "v10c", "v2a", "v2b"}), Statements());
  for (CXMLElement* c : engine_.Script()->Children()) EXPECT_EQ(engine_.Script(), c->Parent());
}

TEST_F(AddOnTest, ASecondAddOnOfTheSameVersionIsDropped) {
  WritePackage("data.pak", {{"init.xml", "<init/>"}});
  WritePackage("Addons\\first.ulm", {{"addon.xml", "<a version='1'><var name='x'/></a>"}});
  WritePackage("Addons\\second.ulm", {{"addon.xml", "<a version='1'><var name='y'/></a>"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  std::vector<CSmallStr> files = FindAddOnFiles();
  ASSERT_EQ(2u, files.size());
  EXPECT_TRUE(LoadAddOns(engine_, files));
  std::string kept = CSmallStr(files[0]).Find("first") >= 0 ? "x" : "y";  // the first one enumerated
  EXPECT_EQ(std::vector<std::string>{kept}, Statements());
}

TEST_F(AddOnTest, AnAddOnCarriesItsOwnScriptsAndMovies) {
  WritePackage("data.pak", {{"init.xml", "<init/>"}, {"level.mov", "from the game"}});
  WritePackage("Addons\\bonus.ulm",
               {{"addon.xml", "<a version='1'><include url='more/extra.xml'/><movie name='m' url='level.mov'/></a>"},
                {"more/extra.xml", "<x><var name='included'/></x>"},
                {"level.mov", "from the add-on"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  ASSERT_TRUE(LoadAddOns(engine_));
  ASSERT_EQ((std::vector<std::string>{"included", "m"}), Statements());
  // The movie's url names the add-on as its package, so the request is served from it.
  CSmallStr url = engine_.Script()->Child(1)->Attribute("url");
  EXPECT_NE(-1, url.Find("bonus.ulm")) << url.Text();
  LoadedContent loaded = loader_.Load(url, nullptr);
  ASSERT_EQ(S_OK, loaded.status);
  EXPECT_EQ("from the add-on", std::string(reinterpret_cast<const char*>(loaded.bytes.Data()), loaded.bytes.Size()));
}

// Guards against "Addons\\*.ulm" also matching short 8.3 names (an add-on renamed
// "bonus.ulm_disabled" to switch it off was still applied) and against an add-on whose name the ANSI
// code page cannot write being skipped.
TEST_F(AddOnTest, OnlyLongNamesEndingInUlmCountWhateverTheirCharacters) {
  WritePackage("data.pak", {{"init.xml", "<init><var name='base'/></init>"}});
  WritePackage("Addons\\on.ulm", {{"addon.xml", "<a version='1'><var name='on'/></a>"}});
  WritePackage("Addons\\LOUD.ULM", {{"addon.xml", "<a version='2'><var name='loud'/></a>"}});
  WritePackage("Addons\\bonus.ulm_disabled", {{"addon.xml", "<a version='3'><var name='disabled'/></a>"}});
  WritePackage("Addons\\bonus.ulmx", {{"addon.xml", "<a version='4'><var name='ulmx'/></a>"}});
  CreateDirectoryA((folder_ + "Addons\\folder.ulm").c_str(), nullptr);
  WriteWidePackage(
      L"Addons\\\u0436\u03c9\u30dc\u0101.ulm",
      {{"addon.xml", "<a version='5'><movie name='wide' url='wide.mov'/></a>"}, {"wide.mov", "from the wide add-on"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  ASSERT_TRUE(LoadAddOns(engine_));
  RemoveDirectoryA((folder_ + "Addons\\folder.ulm").c_str());
  ASSERT_EQ((std::vector<std::string>{"base", "on", "loud", "wide"}), Statements());
  // The movie's URL names the add-on, and a request with it is served from there.
  CSmallStr url = engine_.Script()->Child(3)->Attribute("url");
  LoadedContent loaded = loader_.Load(url, nullptr);
  ASSERT_EQ(S_OK, loaded.status) << url.Text();
  EXPECT_EQ("from the wide add-on",
            std::string(reinterpret_cast<const char*>(loaded.bytes.Data()), loaded.bytes.Size()));
}

// Guards against add-ons being listed in the current folder but read from the game folder: started
// from another folder, the player found add-ons it could not read.
TEST_F(AddOnTest, AddOnsAreListedAndReadFromTheCurrentFolder) {
  std::string game = folder_ + "game\\";
  CreateDirectoryA(game.c_str(), nullptr);
  WritePackage("game\\data.pak", {{"init.xml", "<init><var name='base'/></init>"}});
  WritePackage("Addons\\here.ulm", {{"addon.xml", "<a version='1'><movie name='m' url='here.mov'/></a>"},
                                    {"here.mov", "from the current folder"}});
  std::string slashed = game;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  CFileLoader gameLoader(slashed.c_str());
  CScriptEngine engine{ScriptRoles{&gameLoader}};
  ASSERT_EQ(S_OK, engine.LoadStartScript());
  ASSERT_TRUE(LoadAddOns(engine));
  ASSERT_EQ((std::vector<std::string>{"base", "m"}), Statements(engine));
  LoadedContent loaded = gameLoader.Load(engine.Script()->Child(1)->Attribute("url"), nullptr);
  ASSERT_EQ(S_OK, loaded.status);
  EXPECT_EQ("from the current folder",
            std::string(reinterpret_cast<const char*>(loaded.bytes.Data()), loaded.bytes.Size()));
  RemoveDirectoryA(game.c_str());
}

TEST_F(AddOnTest, AnIncludeThatLeadsNowhereStaysInert) {
  WritePackage("data.pak", {{"init.xml", "<init/>"}});
  WritePackage("Addons\\odd.ulm", {{"addon.xml", "<a version='1'><include url='missing.xml'/><var name='b'/></a>"}});
  WritePackage("Addons\\good.ulm", {{"addon.xml", "<a version='2'><var name='g'/></a>"}});
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  ASSERT_TRUE(LoadAddOns(engine_));
  EXPECT_EQ((std::vector<std::string>{"", "b", "g"}), Statements()) << "the include itself stays, without a name";
}

// Guards against a runaway statement of the start script failing the add-ons' statements after it:
// each of them, the add-ons' too, is a unit of work of its own.
TEST_F(AddOnTest, EachAddOnStatementHasItsOwnWork) {
  const std::string call = "<call name='f'/>";
  WritePackage("data.pak",
               {{"init.xml", "<init><function name='f'>" + call + call + "</function>" + call + "</init>"}});
  WritePackage("Addons\\one.ulm", {{"addon.xml", "<a version='1'>" + call + "<var name='one' expr='1'/></a>"}});
  WritePackage("Addons\\two.ulm", {{"addon.xml", "<a version='2'>" + call + "<var name='two' expr='2'/></a>"}});
  engine_.SetStepLimit(20000);  // a runaway statement spends it quickly
  ASSERT_EQ(S_OK, engine_.LoadStartScript());
  ASSERT_TRUE(LoadAddOns(engine_));
  CMainFrameCtx frame;
  engine_.SetParent(&frame);
  engine_.Execute(engine_.Script(), &engine_);
  Value v;
  EXPECT_EQ(S_OK, engine_.GetVariable("one", &v));
  EXPECT_EQ(S_OK, engine_.GetVariable("two", &v));
  engine_.SetParent(nullptr);
}

}  // namespace
