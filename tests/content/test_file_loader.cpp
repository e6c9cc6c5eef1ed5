/*
 * Tests how CFileLoader resolves a requested name, first against the *.pak packages it lists in
 * the game folder (plus named or added add-on packages) and then against loose files on disk. Each
 * result carries a status, the bytes, the source file, the entry name and a folder URL. Each test
 * writes packages into a per-process, per-test temporary folder, built by BuildPackage, by
 * hand-corrupted copies or by the package tool. The results are then compared after Take copies
 * them into strings. Later tests cover package caching, the mapped-file buffer and the Windows
 * path helpers.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/mapped_file.h"
#include "content/package.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "content/paths_win.h"
#include "hand_package.h"
#include "paktool.h"

namespace fs = std::filesystem;

namespace {

// Every expected folder URL starts with this prefix, followed by a package path or
// HDD_ABSOLUTE_PATH, then "/end_of_story\" and the entry's folder with backslashes.
const std::string kBase = kBaseUrl;

void WriteBytes(const fs::path& p, const Bytes& b) {
  // Parent folders are created first, so nested paths such as Addons/pack.ulm need no setup in the
  // test.
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Package(const std::vector<std::pair<std::string, std::string>>& files, bool compressed = true,
              const char* key = kDefaultContentKey) {
  std::vector<PackageSource> src;
  for (auto& f : files) src.push_back({f.first, B(f.second)});
  Bytes out;
  std::string error;
  // A failed build is reported with the writer's error text, but out is still returned, so the
  // test goes on with whatever bytes it holds.
  EXPECT_TRUE(BuildPackage(src, compressed, key, &out, &error)) << error;
  return out;
}

struct Loaded {
  HRESULT hr;
  std::string bytes;
  std::string url;
  bool noBytes;  // the buffer holds no block at all
};

// Copies the bytes while the LoadedContent still owns them. A null data pointer gives an empty
// string with noBytes set, which tells a miss apart from a found but empty file.
Loaded Take(const LoadedContent& found) {
  const char* bytes = reinterpret_cast<const char*>(found.bytes.Data());
  return Loaded{found.status, bytes ? std::string(bytes, found.bytes.Size()) : std::string(), found.folderUrl.Text(),
                bytes == nullptr};
}

// Each test gets a fresh game folder and a loader of its own for it.
class FileLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // The process id and test name keep parallel runs and separate tests out of each other's
    // folders.
    folder_ = fs::path(testing::TempDir()) / ("loader_" + std::to_string(GetCurrentProcessId()) + "_" + name);
    fs::create_directories(folder_);
    std::string f = folder_.string();
    // The loader is given the folder with forward slashes and a trailing slash. Win turns these
    // back into backslashes to match the Windows-form source paths the loader reports.
    for (char& c : f)
      if (c == '\\') c = '/';
    exeFolder_ = f + "/";
    loader_.SetGameFolder(exeFolder_.c_str());
  }
  // Windows form of a path in the game folder.
  std::string Win(const std::string& rel) const {
    std::string s = exeFolder_ + rel;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  Loaded Load(const std::string& name, const char* defaultPackage = nullptr) {
    return Take(loader_.Load(name.c_str(), defaultPackage));
  }
  Loaded FromPackages(const std::string& name, const char* key, const char* defaultPackage = nullptr) {
    return Take(loader_.LoadFromPackages(name.c_str(), defaultPackage, key));
  }
  // Names of the *.pak files in the order the system lists them.
  std::vector<std::string> ListedPackages() {
    std::vector<FoundFile> found;
    // Enumeration order comes from the file system, so tests whose result depends on which package
    // is searched first read the order here instead of assuming one.
    CFileEnumerator((exeFolder_ + "*.pak").c_str()).Enumerate(&found);
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.name.Text());
    return names;
  }

  fs::path folder_;
  std::string exeFolder_;
  CFileLoader loader_;
};

TEST_F(FileLoaderTest, FirstListedPackageWinsAndUrlNamesTheDefaultPackage) {
  WriteBytes(folder_ / "data.pak", Package({{"init.xml", "from data"}, {"only_data.txt", "d"}}));
  WriteBytes(folder_ / "extra.pak", Package({{"init.xml", "from extra"}, {"only_extra.txt", "e"}}));
  std::vector<std::string> order = ListedPackages();
  ASSERT_EQ(2u, order.size());
  Loaded l = Load("init.xml");
  ASSERT_EQ(S_OK, l.hr);
  // The winning text depends on which package is listed first. With no default package, the URL is
  // built on data.pak even when the bytes came from extra.pak.
  EXPECT_EQ(order[0] == "data.pak" ? "from data" : "from extra", l.bytes);
  EXPECT_EQ(kBase + "data.pak/end_of_story\\", l.url);
  l = Load("only_extra.txt");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("e", l.bytes);
  EXPECT_EQ(kBase + "data.pak/end_of_story\\", l.url) << "the URL names the request's package";
}

// What a request says of itself: a stored entry's bytes are the package's own (a view, no copy), a
// compressed one's are inflated by Load and, from kStreamPackedFrom bytes on, left packed by
// LoadForStream; where each came from.
TEST_F(FileLoaderTest, ALoadSaysWhatItFoundAndWhere) {
  WriteBytes(folder_ / "stored.pak", Package({{"s/a.txt", "stored bytes"}}, false));
  // The entry is exactly kStreamPackedFrom bytes long, the size from which LoadForStream hands out
  // a compressed entry still packed.
  const std::string big(kStreamPackedFrom, 'b');
  WriteBytes(folder_ / "packed.pak", Package({{"p/b.txt", "packed bytes"}, {"p/big.bin", big}}, true));
  WriteBytes(folder_ / "loose.txt", B("disk bytes"));
  struct Case {
    const char* name;
    bool forStream;
    ContentOrigin origin;
    const char* source;  // the file it came from, in the game folder
    const char* entry;
    bool view, packed;
    const char* bytes;
  } cases[] = {
      {"s/a.txt", false, ContentOrigin::kPackage, "stored.pak", "s\\a.txt", true, false, "stored bytes"},
      {"s/a.txt", true, ContentOrigin::kPackage, "stored.pak", "s\\a.txt", true, false, "stored bytes"},
      {"p/b.txt", false, ContentOrigin::kPackage, "packed.pak", "p\\b.txt", false, false, "packed bytes"},
      // Small enough to be inflated whole first, so that damage is found before a stream starts.
      {"p/b.txt", true, ContentOrigin::kPackage, "packed.pak", "p\\b.txt", false, false, "packed bytes"},
      {"p/big.bin", true, ContentOrigin::kPackage, "packed.pak", "p\\big.bin", false, true, ""},
      {"loose.txt", true, ContentOrigin::kDisk, "loose.txt", "", false, false, "disk bytes"},
  };
  // Entry names come back with backslashes and are empty for a disk file. Only stored entries are
  // views. Only big.bin has packed data, and its bytes are then empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.forStream ? " for a stream" : ""));
    LoadedContent found = c.forStream ? loader_.LoadForStream(c.name) : loader_.Load(c.name, nullptr);
    ASSERT_TRUE(found.Found());
    EXPECT_EQ(c.origin, found.origin);
    EXPECT_EQ(Win(c.source), found.source.Text());
    EXPECT_STREQ(c.entry, found.entry.Text());
    EXPECT_EQ(c.view, found.bytes.IsView());
    EXPECT_EQ(c.packed, found.packed.Present());
    EXPECT_EQ(c.bytes, found.bytes.Data() ? std::string(reinterpret_cast<const char*>(found.bytes.Data()),
                                                        static_cast<size_t>(found.bytes.Size()))
                                          : std::string());
  }
  // A stream request for a name nowhere to be found reports not found.
  EXPECT_FALSE(loader_.LoadForStream("missing.txt").Found());
}

TEST_F(FileLoaderTest, NameFoldingSuffixMatchAndUrls) {
  WriteBytes(folder_ / "data.pak",
             Package({{"movies/intro.swf", "intro"}, {"movies/myintro.swf", "my"}, {"\\lead.txt", "lead"}}));
  struct Case {
    std::string name;
    HRESULT hr;
    std::string bytes, url;
  } cases[] = {
      {"Movies/Intro.SWF", S_OK, "intro", kBase + "data.pak/end_of_story\\movies\\"},
      {"MOVIES\\intro.swf", S_OK, "intro", kBase + "data.pak/end_of_story\\movies\\"},
      {"intro.swf", S_OK, "intro", kBase + "data.pak/end_of_story\\movies\\"},
      {"myintro.swf", S_OK, "my", kBase + "data.pak/end_of_story\\movies\\"},
      {"ntro.swf", E_FAIL, "", ""},
      {"lead.txt", S_OK, "lead", ""},  // separator first: no folder, no URL
      {kBase + "data.pak/end_of_story\\movies\\intro.swf", S_OK, "intro", kBase + "data.pak/end_of_story\\movies\\"},
      {kBase + "other.pak/end_of_story/movies/intro.swf", S_OK, "intro", kBase + "other.pak/end_of_story\\movies\\"},
  };
  // Names match without regard to case or slash direction. A bare name matches an entry path
  // ending in it after a separator, so "intro.swf" is not taken from "myintro.swf" and "ntro.swf"
  // matches nothing. A URL naming the missing other.pak still finds the entry, and the returned
  // URL keeps the requested package name.
  for (auto& c : cases) {
    Loaded l = Load(c.name);
    EXPECT_EQ(c.hr, l.hr) << c.name;
    EXPECT_EQ(c.bytes, l.bytes) << c.name;
    EXPECT_EQ(c.url, l.url) << c.name;
    // A failed load must hold no buffer at all, not just an empty one.
    if (FAILED(c.hr)) {
      EXPECT_TRUE(l.noBytes) << c.name;
    }
  }
}

TEST_F(FileLoaderTest, DiskFallbackAndHddUrls) {
  WriteBytes(folder_ / "data.pak", Package({{"a.txt", "packed"}}));
  WriteBytes(folder_ / "loose" / "b.txt", B("loose b"));
  WriteBytes(folder_ / "a.txt", B("disk a"));
  // The same name exists both in data.pak and as a loose file; the package copy wins.
  Loaded l = Load("a.txt");
  EXPECT_EQ("packed", l.bytes) << "packages come before the disk";

  l = Load("loose/b.txt");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("loose b", l.bytes);
  // A loose file's URL is HDD_ABSOLUTE_PATH followed by the file's folder as an absolute Windows
  // path, with no trailing separator.
  const std::string hddUrl = kBase + "HDD_ABSOLUTE_PATH/end_of_story\\" + Win("loose");
  EXPECT_EQ(hddUrl, l.url);

  // A request the plug-in makes relative to that URL comes back as a URL and reads the same file.
  l = Load(hddUrl + "/b.txt");
  ASSERT_EQ(S_OK, l.hr) << hddUrl;
  EXPECT_EQ("loose b", l.bytes);
  EXPECT_EQ(hddUrl, l.url);

  // A drive letter may arrive as D#.
  std::string hashed = Win("loose\\b.txt");
  // Win yields an absolute path such as C:\...\loose\b.txt, so index 1 is the drive colon, and it
  // is replaced by '#'.
  ASSERT_EQ(':', hashed[1]);
  hashed[1] = '#';
  l = Load(kBase + "HDD_ABSOLUTE_PATH/end_of_story/" + hashed);
  ASSERT_EQ(S_OK, l.hr) << hashed;
  EXPECT_EQ("loose b", l.bytes);

  // A name found in no package and not on disk fails with no bytes and an empty URL.
  l = Load("missing.txt");
  EXPECT_EQ(E_FAIL, l.hr);
  EXPECT_TRUE(l.noBytes);
  EXPECT_EQ("", l.url);
}

TEST_F(FileLoaderTest, LoadFromDiskRejectsNullName) {
  // A null name is rejected with E_INVALIDARG and an empty buffer.
  LoadedContent found = loader_.LoadFromDisk(nullptr);
  EXPECT_EQ(E_INVALIDARG, found.status);
  EXPECT_EQ(nullptr, found.bytes.Data()) << "no bytes";
  EXPECT_EQ(0, found.bytes.Size());
}

TEST_F(FileLoaderTest, NamedPackageOutsideTheListIsSearchedFirst) {
  WriteBytes(folder_ / "data.pak", Package({{"a.txt", "base a"}, {"b.txt", "base b"}}));
  WriteBytes(folder_ / "Addons" / "pack.ulm", Package({{"a.txt", "addon a"}, {"gfx/c.png", "addon c"}}));
  struct Case {
    std::string name;
    const char* defaultPackage;
    std::string bytes, url;
  } cases[] = {
      {kBase + "Addons/pack.ulm/end_of_story/a.txt", nullptr, "addon a", kBase + "Addons/pack.ulm/end_of_story\\"},
      {"a.txt", "Addons/pack.ulm", "addon a", kBase + "Addons/pack.ulm/end_of_story\\"},
      {"b.txt", "Addons/pack.ulm", "base b", kBase + "Addons/pack.ulm/end_of_story\\"},
      {"c.png", "Addons/pack.ulm", "addon c", kBase + "Addons/pack.ulm/end_of_story\\gfx\\"},
      {"a.txt", nullptr, "base a", kBase + "data.pak/end_of_story\\"},
  };
  // A package named by URL or as the default is searched before the listed ones, and the URL names
  // it even when the bytes come from data.pak (b.txt). A suffix hit inside it puts the entry's
  // folder in the URL (gfx for c.png). Without a named package, data.pak answers.
  for (auto& c : cases) {
    Loaded l = Load(c.name, c.defaultPackage);
    ASSERT_EQ(S_OK, l.hr) << c.name;
    EXPECT_EQ(c.bytes, l.bytes) << c.name;
    EXPECT_EQ(c.url, l.url) << c.name;
  }
}

// Guards against "*.pak" also matching short 8.3 names (a package renamed "old.pak_off" to switch
// it off was still searched) and against a package whose name the ANSI code page cannot write being
// skipped.
TEST_F(FileLoaderTest, OnlyLongNamesEndingInPakAreSearchedWhateverTheirCharacters) {
  WriteBytes(folder_ / "data.pak", Package({{"base.txt", "base"}}));
  WriteBytes(folder_ / "old.pak_off", Package({{"off.txt", "switched off"}}));
  WriteBytes(folder_ / "old.pakx", Package({{"pakx.txt", "switched off"}}));
  WriteBytes(folder_ / "LOUD.PAK", Package({{"loud.txt", "loud"}}));
  // The name uses characters outside a typical ANSI code page, so it must be found through its
  // wide name.
  WriteBytes(folder_ / L"\u0436\u03c9\u30dc\u0101.pak", Package({{"wide/wide.txt", "wide"}}));
  struct Case {
    const char* name;
    HRESULT hr;
    std::string bytes, url;
  } cases[] = {
      {"base.txt", S_OK, "base", kBase + "data.pak/end_of_story\\"},
      {"loud.txt", S_OK, "loud", kBase + "data.pak/end_of_story\\"},
      {"wide.txt", S_OK, "wide", kBase + "data.pak/end_of_story\\wide\\"},
      {"off.txt", E_FAIL, "", ""},
      {"pakx.txt", E_FAIL, "", ""},
  };
  // The package extension matches in any case (LOUD.PAK). Names that merely start with ".pak" are
  // not searched. Every hit's URL names data.pak, because no default package is given.
  for (const Case& c : cases) {
    Loaded l = FromPackages(c.name, nullptr);
    EXPECT_EQ(c.hr, l.hr) << c.name;
    EXPECT_EQ(c.bytes, l.bytes) << c.name;
    EXPECT_EQ(c.url, l.url) << c.name;
  }
  // The URL handed out for the file comes back to the same package.
  Loaded again = FromPackages(kBase + "data.pak/end_of_story\\wide\\wide.txt", nullptr);
  EXPECT_EQ("wide", again.bytes);
}

TEST_F(FileLoaderTest, NamedPackageThatIsListedKeepsListOrder) {
  WriteBytes(folder_ / "data.pak", Package({{"x.txt", "data"}}));
  WriteBytes(folder_ / "extra.pak", Package({{"x.txt", "extra"}}));
  std::vector<std::string> order = ListedPackages();
  ASSERT_EQ(2u, order.size());
  std::string first = order[0] == "data.pak" ? "data" : "extra";
  // Naming an already listed package as the default, in any case, does not move it ahead; the
  // first listed package still serves x.txt.
  for (const char* named : {"data.pak", "extra.pak", "EXTRA.PAK"}) {
    Loaded l = Load("x.txt", named);
    EXPECT_EQ(first, l.bytes) << named;
  }
}

// A stream of a small compressed entry whose data is damaged must not start with the bytes before
// the damage: the entry reads as not there, and the next package that has it serves it.
TEST_F(FileLoaderTest, ADamagedSmallEntryIsPassedOverForAStream) {
  Bytes damaged = Package({{"x.txt", std::string(4000, 'd')}}, true);
  PackageDirectory parsed;
  {
    auto buffer = std::make_unique<CSmartBuffer>();
    buffer->Assign(static_cast<int32_t>(damaged.size()), damaged.data());
    // The production parser is used only to learn the entry's offset and stored size in the
    // package bytes; a nonzero return means it parsed.
    ASSERT_NE(0, ParsePackage(std::move(buffer), &parsed));
  }
  const PackageEntry& e = parsed.entries[0];
  // One byte mid-way through the stored data and the last one are flipped, so the early bytes a
  // stream would send first still look intact.
  damaged[e.offset + e.storedSize / 2] ^= 0x5A;
  damaged[e.offset + e.storedSize - 1] ^= 0x5A;
  // The a_ and b_ prefixes give the damaged package a name that sorts ahead of the good one.
  WriteBytes(folder_ / "a_damaged.pak", damaged);
  WriteBytes(folder_ / "b_good.pak", Package({{"x.txt", "good"}}, true));
  LoadedContent found = loader_.LoadForStream("x.txt");
  ASSERT_TRUE(found.Found());
  // The good entry is small, so it is inflated whole rather than left packed.
  EXPECT_FALSE(found.packed.Present());
  EXPECT_EQ(Win("b_good.pak"), found.source.Text());
  EXPECT_EQ("good", std::string(reinterpret_cast<const char*>(found.bytes.Data()), 4));
}

TEST_F(FileLoaderTest, CorruptPackagesAreSkipped) {
  Bytes good = Package({{"x.txt", "good"}}, false);
  Bytes badMagic = good, badMode = good;
  badMagic[0] = 0x00;
  badMode[1] = 7;
  Bytes truncated(good.begin(), good.end() - 1);
  // The byte 0xCF starts a package, followed by mode 0 and a directory length of 9 stored
  // little-endian, with the 9 directory bytes after it.
  Bytes shortDir = {0xCF, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes pastBlock = good;
  // Byte 7 comes after 4 header bytes, 1 version byte and 2 count bytes, so it is the first name's
  // length.
  pastBlock[7] = 200;  // first name length runs past the directory
  WriteBytes(folder_ / "a_magic.pak", badMagic);
  WriteBytes(folder_ / "b_mode.pak", badMode);
  WriteBytes(folder_ / "c_truncated.pak", truncated);
  WriteBytes(folder_ / "d_short.pak", shortDir);
  WriteBytes(folder_ / "e_past.pak", pastBlock);
  WriteBytes(folder_ / "f_empty.pak", {});
  WriteBytes(folder_ / "g_wrongkey.pak", Package({{"x.txt", "wrong key"}}, true, "other1"));
  fs::create_directories(folder_ / "h_folder.pak");
  WriteBytes(folder_ / "z_good.pak", good);
  // Each file from a_ to h_ breaks one thing: magic, mode, length, directory, name length,
  // emptiness, key, or being a folder. z_good is the only one holding a readable x.txt, so the
  // search must pass over every other one.
  Loaded l = Load("x.txt");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("good", l.bytes);
}

TEST_F(FileLoaderTest, WrongKeyInSuffixMatchEndsTheSearch) {
  // The named add-on package is searched first, which fixes the order.
  WriteBytes(folder_ / "Addons" / "bad.ulm", Package({{"movies/intro.swf", "scrambled"}}, true, "other1"));
  WriteBytes(folder_ / "data.pak", Package({{"movies/intro.swf", "good"}}));
  // A suffix request that hits an entry it cannot extract ends the whole search with E_FAIL.
  EXPECT_EQ(E_FAIL, Load("intro.swf", "Addons/bad.ulm").hr) << "no later package is tried";
  // An exact name that fails to extract is only a miss: the next package answers.
  Loaded l = Load("movies/intro.swf", "Addons/bad.ulm");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("good", l.bytes);
  // With its own key the add-on reads.
  l = FromPackages("intro.swf", "other1", "Addons/bad.ulm");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("scrambled", l.bytes);
}

TEST_F(FileLoaderTest, ReadsPackagesMadeByThePackageTool) {
  WriteBytes(folder_ / "src" / "init.xml", B("<init/>"));
  WriteBytes(folder_ / "src" / "movies" / "intro.swf", Bytes(4000, 9));
  WriteBytes(folder_ / "src" / "empty.txt", {});
  std::string src = (folder_ / "src").string();
  std::ostringstream out, err;
  std::string dataPak = Win("data.pak"), keyedPak = Win("keyed.pak");
  const char* packDefault[] = {"paktool", "pack", src.c_str(), dataPak.c_str()};
  // The argument count matches each array: 4 for the default-key pack, 6 with --key and its value.
  ASSERT_EQ(0, RunPakTool(4, packDefault, out, err)) << err.str();
  const char* packKeyed[] = {"paktool", "pack", "--key", "Other9", src.c_str(), keyedPak.c_str()};
  ASSERT_EQ(0, RunPakTool(6, packKeyed, out, err)) << err.str();

  Loaded l = Load("init.xml");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ("<init/>", l.bytes);
  l = Load("intro.swf");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ(std::string(4000, '\x09'), l.bytes);
  // An empty source file loads with S_OK and zero bytes, not as a miss.
  l = Load("empty.txt");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ(0u, l.bytes.size());
  // The keyed package answers with its key (the default-key data.pak is then only a miss on the
  // exact name, as long as it is not listed first with a suffix request).
  l = FromPackages("movies/intro.swf", "Other9", "keyed.pak");
  ASSERT_EQ(S_OK, l.hr);
  EXPECT_EQ(std::string(4000, '\x09'), l.bytes);
}

TEST_F(FileLoaderTest, AddedPackageIsSearchedAfterTheListedOnes) {
  WriteBytes(folder_ / "data.pak", Package({{"both.txt", "from data"}}));
  fs::create_directories(folder_ / "Addons");
  WriteBytes(folder_ / "Addons" / "extra.ulm", Package({{"both.txt", "from extra"}, {"only.txt", "extra only"}}));
  WriteBytes(folder_ / "Addons" / "junk.ulm", {0x01, 0x02});
  // extra.ulm is neither listed nor named, so its entries are unreachable until AddPackage.
  EXPECT_EQ(E_FAIL, Load("only.txt").hr) << "not searched before it is added";
  // Bytes that do not parse as a package, and a missing file, both fail and add nothing.
  EXPECT_EQ(E_FAIL, loader_.AddPackage("Addons/junk.ulm")) << "not a package: not added";
  EXPECT_EQ(E_FAIL, loader_.AddPackage("Addons/missing.ulm"));
  ASSERT_EQ(S_OK, loader_.AddPackage("Addons/extra.ulm"));
  // Adding the same path again in another case succeeds and leaves the order alone, so the listed
  // data.pak still serves both.txt.
  EXPECT_EQ(S_OK, loader_.AddPackage("addons/EXTRA.ulm")) << "already listed: nothing changes";
  EXPECT_EQ("extra only", Load("only.txt").bytes);
  EXPECT_EQ("from data", Load("both.txt").bytes) << "the listed packages come first";
}

TEST_F(FileLoaderTest, OpenPackageCachesByPathIgnoringCaseAndRetriesFailures) {
  WriteBytes(folder_ / "late.pak", {0x00});
  PackageDirectory* dir = nullptr;
  // A one-byte file fails to open, and the out pointer is left null.
  EXPECT_EQ(E_FAIL, loader_.OpenPackage(Win("late.pak").c_str(), &dir));
  EXPECT_EQ(nullptr, dir);
  WriteBytes(folder_ / "late.pak", Package({{"a", "1"}}));
  // The same path now opens, so the earlier failure was not cached.
  ASSERT_EQ(S_OK, loader_.OpenPackage(Win("late.pak").c_str(), &dir)) << "a failure is not cached";
  PackageDirectory* again = nullptr;
  std::string upper = Win("late.pak");
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(S_OK, loader_.OpenPackage(upper.c_str(), &again));
  // The upper-case path returns the same cached directory pointer, so the cache ignores case.
  EXPECT_EQ(dir, again);
}

TEST_F(FileLoaderTest, MappedFileRefusesEmptyAndMissingFiles) {
  WriteBytes(folder_ / "empty.bin", {});
  WriteBytes(folder_ / "three.bin", {1, 2, 3});
  CMappedFileBuffer m;
  // Opening an empty file fails just as a missing one does; only a non-empty file maps.
  EXPECT_EQ(E_FAIL, m.Open(Win("empty.bin").c_str()));
  EXPECT_EQ(E_FAIL, m.Open(Win("missing.bin").c_str()));
  ASSERT_EQ(S_OK, m.Open(Win("three.bin").c_str()));
  EXPECT_EQ(3, m.GetSize());
  EXPECT_EQ(3, m.GetBytes()[2]);
}

TEST(PathsWin, ExecutableFolderHoldsTheExecutable) {
  CSmallStr folder = ExecutableFolder();
  ASSERT_FALSE(folder.IsEmpty());
  // The folder ends in '/' and contains no backslash.
  EXPECT_EQ('/', folder.Text()[folder.GetLength() - 1]);
  EXPECT_EQ(-1, folder.Find('\\'));
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string m = module;
  for (char& c : m)
    if (c == '\\') c = '/';
  EXPECT_EQ(0u, m.find(folder.Text())) << m;
  // After the folder prefix no '/' remains in the module path, so the folder is the executable's
  // own and not a parent of it.
  EXPECT_EQ(std::string::npos, m.find('/', folder.GetLength())) << "the folder, not a parent";
  EXPECT_EQ(std::string(folder.Text()) + "x.pak", InExecutableFolder("x.pak").Text());
}

TEST(PathsWin, CreateFolderPathAndEnumerate) {
  fs::path root = fs::path(testing::TempDir()) / ("mkpath_" + std::to_string(GetCurrentProcessId()));
  std::string path = (root / "a" / "b").string() + "/c";
  // Creating a nested path returns 1, and so does a second call on the existing path, which keeps
  // the folder's contents.
  EXPECT_EQ(1, CreateFolderPath(path.c_str()));
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
  WriteBytes(root / "a" / "b" / "c" / "keep.txt", B("k"));
  EXPECT_EQ(1, CreateFolderPath(path.c_str())) << "existing path";
  EXPECT_TRUE(fs::exists(root / "a" / "b" / "c" / "keep.txt"));

  std::vector<FoundFile> found;
  CFileEnumerator(((root / "a" / "b").string() + "\\*").c_str()).Enumerate(&found);
  bool sawFolder = false;
  for (auto& f : found)
    if (std::string(f.name.Text()) == "c") sawFolder = (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  EXPECT_TRUE(sawFolder) << "directories are listed too";
  found.clear();
  // A pattern that matches nothing leaves the list empty.
  CFileEnumerator(((root).string() + "\\*.nothing").c_str()).Enumerate(&found);
  EXPECT_TRUE(found.empty());
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing.
  fs::remove_all(root, ec);
}

}  // namespace
