/*
 * Runs the paktool command line in-process through RunPakTool and checks its exit code, standard
 * output and error text. A fixture gives each test a fresh temporary folder named after the test,
 * plus a small game tree to pack. The round trips pack that tree and then read the result back
 * with list, extract, cat and verify. Packages built by hand with hand_package.h cover reading,
 * corruption messages and unsafe entry names. A derived fixture writes save, score and registry
 * stores to check the text and JSON inspection commands. In these tests, 0 is success, 1 a failed
 * operation and 2 a usage error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "content/paths.h"
#include "hand_package.h"
#include "paktool.h"
#include "persist/store_names.h"

namespace fs = std::filesystem;

namespace {

// The result of one run: the exit code and everything the tool wrote to its output and error
// streams.
struct ToolRun {
  int code;
  std::string out, err;
};

// Puts "paktool" in front as argv[0], so the caller's arguments start at the command word, as on a
// real command line.
ToolRun Tool(std::vector<std::string> args) {
  args.insert(args.begin(), "paktool");
  std::vector<const char*> argv;
  // The argv pointers borrow from the strings in args, so args must not change size until
  // RunPakTool returns.
  for (auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = RunPakTool(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  // Reads the file as binary. A missing file also yields an empty string, because the stream reads
  // nothing.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& p, const std::string& s) {
  // Creates the parent folders, so tests can write nested paths in one call.
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << s;
}
void WriteBytes(const fs::path& p, const Bytes& b) { WriteAll(p, std::string(b.begin(), b.end())); }

class PakTool : public testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the test keeps tests from sharing files. Removing it first clears
    // anything left by an earlier run.
    root_ = fs::path(testing::TempDir()) /
            (std::string("paktool_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // Uses the error_code overload, so a failed cleanup cannot throw out of TearDown.
    fs::remove_all(root_, ec);
  }
  std::string P(const std::string& rel) const { return (root_ / rel).string(); }
  // A small game folder: nested folders, an empty file, binary bytes.
  void MakeGame(const std::string& folder) {
    WriteAll(root_ / folder / "init.xml", "<init/>");
    // The explicit length 3 is needed because the literal starts with a NUL byte, which would
    // otherwise end the string at once.
    WriteAll(root_ / folder / "movies" / "intro.swf", std::string(5000, 'm') + std::string("\0\x01\xff", 3));
    WriteAll(root_ / folder / "movies" / "b" / "deep.txt", "deep");
    WriteAll(root_ / folder / "empty.bin", "");
  }
  fs::path root_;
};

TEST_F(PakTool, PackListExtractCatVerifyRoundTrip) {
  MakeGame("game");
  // Each case gives the pack options, the key options used to read the result back, and the mode
  // word that list must show. In the stored case, reading passes a key that packing never used, so
  // reading stored entries must not depend on the key.
  struct Case {
    std::vector<std::string> packOptions, keyOptions;
    const char* mode;
  } cases[] = {
      {{}, {}, "compressed"},
      {{"--key", "other7"}, {"--key", "other7"}, "compressed"},
      {{"--key", ""}, {"--key", ""}, "compressed"},
      {{"--stored"}, {"--key", "ignored"}, "stored"},
  };
  for (auto& c : cases) {
    // Builds a label for failure messages, for example "compressed key other7", or "compressed key
    // default" when no options were given.
    std::string what = std::string(c.mode) + " key " + (c.packOptions.size() > 1 ? c.packOptions[1] : "default");
    std::vector<std::string> pack = {"pack"};
    pack.insert(pack.end(), c.packOptions.begin(), c.packOptions.end());
    pack.insert(pack.end(), {P("game"), P("out.pak")});
    ToolRun r = Tool(pack);
    ASSERT_EQ(0, r.code) << what << ": " << r.err;

    r = Tool({"list", P("out.pak")});
    ASSERT_EQ(0, r.code) << what << ": " << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> names;
    // Each list line is the entry name, a tab, then fields that must include the case's mode word.
    for (std::string line; std::getline(lines, line);) {
      names.push_back(line.substr(0, line.find('\t')));
      EXPECT_NE(std::string::npos, line.find(std::string("\t") + c.mode)) << what << ": " << line;
    }
    // Names come out sorted and with forward slashes, whatever order the file system lists them
    // in.
    EXPECT_EQ((std::vector<std::string>{"empty.bin", "init.xml", "movies/b/deep.txt", "movies/intro.swf"}), names)
        << what << ": sorted names";

    std::vector<std::string> extract = {"extract"};
    extract.insert(extract.end(), c.keyOptions.begin(), c.keyOptions.end());
    extract.insert(extract.end(), {P("out.pak"), P("x")});
    r = Tool(extract);
    ASSERT_EQ(0, r.code) << what << ": " << r.err;
    // Compares byte for byte, so the binary tail and the empty file must survive the round trip
    // unchanged.
    for (const char* f : {"init.xml", "movies/intro.swf", "movies/b/deep.txt", "empty.bin"})
      EXPECT_EQ(ReadAll(root_ / "game" / f), ReadAll(root_ / "x" / f)) << what << ": " << f;
    // Checked on its own because ReadAll returns "" for a missing file too, so the comparison
    // above cannot tell a missing file from an empty one.
    ASSERT_TRUE(fs::exists(root_ / "x" / "empty.bin")) << what;

    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), c.keyOptions.begin(), c.keyOptions.end());
    // The lookup name differs in case and uses a backslash, yet it must still find
    // movies/intro.swf.
    cat.insert(cat.end(), {P("out.pak"), "MOVIES\\Intro.swf"});
    r = Tool(cat);
    ASSERT_EQ(0, r.code) << what << ": " << r.err;
    EXPECT_EQ(ReadAll(root_ / "game" / "movies" / "intro.swf"), r.out) << what;

    std::vector<std::string> verify = {"verify"};
    verify.insert(verify.end(), c.keyOptions.begin(), c.keyOptions.end());
    verify.push_back(P("out.pak"));
    r = Tool(verify);
    EXPECT_EQ(0, r.code) << what << ": " << r.err;
    // Clears the extract folder, so the next case starts empty.
    fs::remove_all(root_ / "x");
  }
}

// Packing the same tree twice must give identical bytes.
TEST_F(PakTool, SameFolderGivesSameBytes) {
  MakeGame("game");
  ASSERT_EQ(0, Tool({"pack", P("game"), P("a.pak")}).code);
  ASSERT_EQ(0, Tool({"pack", P("game"), P("b.pak")}).code);
  EXPECT_EQ(ReadAll(root_ / "a.pak"), ReadAll(root_ / "b.pak"));
}

TEST_F(PakTool, ExtractsNamedEntriesOnly) {
  MakeGame("game");
  ASSERT_EQ(0, Tool({"pack", P("game"), P("g.pak")}).code);
  // Names after the target folder limit extraction to those entries; all other entries stay
  // unwritten.
  ToolRun r = Tool({"extract", P("g.pak"), P("x"), "movies/b/deep.txt"});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_EQ("deep", ReadAll(root_ / "x" / "movies" / "b" / "deep.txt"));
  EXPECT_FALSE(fs::exists(root_ / "x" / "init.xml"));
  // An unknown name fails with code 1 and names the entry that is missing.
  r = Tool({"extract", P("g.pak"), P("x"), "nope.txt"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("no entry named nope.txt")) << r.err;
}

TEST_F(PakTool, ReadsHandMadePackagesWithEitherKey) {
  // Runs with the default key, then with another key. Only the non-default key is passed with
  // --key.
  for (const std::string& key : {std::string(kDefaultContentKey), std::string("k3y")}) {
    WriteBytes(root_ / "hand.pak", HandCompressed({{"a/b.txt", "hand made"}, {"c.txt", "second"}}, key));
    std::vector<std::string> keyOpt;
    if (key != kDefaultContentKey) keyOpt = {"--key", key};
    std::vector<std::string> cat = {"cat"};
    cat.insert(cat.end(), keyOpt.begin(), keyOpt.end());
    cat.insert(cat.end(), {P("hand.pak"), "a/b.txt"});
    ToolRun r = Tool(cat);
    ASSERT_EQ(0, r.code) << key << ": " << r.err;
    EXPECT_EQ("hand made", r.out) << key;
    std::vector<std::string> verify = {"verify"};
    verify.insert(verify.end(), keyOpt.begin(), keyOpt.end());
    verify.push_back(P("hand.pak"));
    EXPECT_EQ(0, Tool(verify).code) << key;
  }
  // A stored package reads back without any key option.
  WriteBytes(root_ / "stored.pak", HandStored({{"s.txt", "plain"}}));
  ToolRun r = Tool({"cat", P("stored.pak"), "s.txt"});
  EXPECT_EQ("plain", r.out);
}

TEST_F(PakTool, CorruptPackagesAreReportedClearly) {
  Bytes good = HandStored({{"a.txt", "hello"}, {"b.txt", "world!"}});
  // Returns a copy of the good package with one byte replaced at the given offset.
  auto with = [&](size_t at, unsigned char v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"bad magic", with(0, 0x50), "not a package (bad magic 0x50)"},
      {"bad mode", with(1, 2), "bad mode 2"},
      {"short directory", {0xCF, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "directory length 9 is below 10"},
      {"directory past the end", with(3, 1), "directory runs past the end"},
      {"records past the block", with(7, 200), "corrupt directory"},
      {"data past the end", Bytes(good.begin(), good.end() - 1), "corrupt directory"},
      {"compressed directory", with(1, 1), "compressed directory is corrupt"},
      {"wrong key", HandCompressed({{"ok.txt", "x"}}, "other1"), "entry ok.txt does not extract (wrong key"},
      {"empty file", {}, "cannot read"},
  };
  for (auto& c : cases) {
    WriteBytes(root_ / "bad.pak", c.bytes);
    ToolRun r = Tool({"verify", P("bad.pak")});
    EXPECT_EQ(1, r.code) << c.what;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.what << ": " << r.err;
    // Every corruption must be reported on exactly one line of error output.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.what << ": one line";
  }
  // A missing file fails with code 1 and says "no such file".
  ToolRun r = Tool({"list", P("missing.pak")});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("no such file")) << r.err;
}

TEST_F(PakTool, ExtractRefusesNamesLeavingTheFolder) {
  // Covers a leading "..", roots given with either separator, a ".." that climbs past its own
  // folder, a drive letter, and backslash ".." steps inside a slash path.
  for (const char* name : {"../evil.txt", "/abs.txt", "\\abs.txt", "a/../../evil.txt", "C:/evil.txt", "ok/..\\..\\e"}) {
    // The harmless entry comes first, so all names must be checked before anything is written.
    WriteBytes(root_ / "evil.pak", HandStored({{"fine.txt", "f"}, {name, "bad"}}));
    ToolRun r = Tool({"extract", P("evil.pak"), P("x/y")});
    EXPECT_EQ(1, r.code) << name;
    EXPECT_NE(std::string::npos, r.err.find("would leave the target folder")) << name << ": " << r.err;
    EXPECT_FALSE(fs::exists(root_ / "x" / "y" / "fine.txt")) << name << ": nothing written before the check";
    EXPECT_FALSE(fs::exists(root_ / "x" / "evil.txt")) << name;
  }
  // Only ".." as a whole path component is refused; "a..b" and "..c.txt" are ordinary names.
  WriteBytes(root_ / "dots.pak", HandStored({{"a..b/..c.txt", "dots in names are fine"}}));
  EXPECT_EQ(0, Tool({"extract", P("dots.pak"), P("d")}).code);
  EXPECT_EQ("dots in names are fine", ReadAll(root_ / "d" / "a..b" / "..c.txt"));
}

TEST_F(PakTool, RefusesNamesOver255Bytes) {
  // The relative name is 200 + 1 + 64 = 265 bytes, which is over the 255 limit even though each
  // component is shorter.
  WriteAll(root_ / "game" / std::string(200, 'd') / (std::string(60, 'f') + ".txt"), "x");
  ToolRun r = Tool({"pack", P("game"), P("long.pak")});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("longer than 255 bytes")) << r.err;
  // A refused pack must leave no partial package behind.
  EXPECT_FALSE(fs::exists(root_ / "long.pak"));
}

TEST_F(PakTool, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  } cases[] = {
      {{"--help"}, 0, "usage: paktool"},
      {{}, 2, "usage: paktool"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"pack", P("only-one")}, 2, "pack needs FOLDER and PACKAGE"},
      {{"list", "--bogus", "x.pak"}, 2, "unknown option --bogus"},
      {{"list", "--json", "x.pak"}, 2, "--json only applies to saves, scores and registry"},
      {{"scores"}, 2, "scores needs FILE"},
      {{"--help"}, 0, "registry [--key KEY] [--json] FILE"},
      {{"cat", "x.pak", "--key"}, 2, "--key needs a value"},
      {{"pack", P("no-such-folder"), P("o.pak")}, 1, "not a folder"},
  };
  for (auto& c : cases) {
    ToolRun r = Tool(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(c.code, r.code) << what;
    // Help text and error text may go to either stream, so the expected text is searched in both.
    EXPECT_NE(std::string::npos, (r.out + r.err).find(c.text)) << what << ": " << r.out << r.err;
  }
}

// Store records written by hand: a count, then per record its fields (numbers as 4 bytes, texts as
// a 4-byte length and their bytes).
struct Record {
  // The raw bytes of one store entry, built up by chained calls.
  Bytes bytes;
  // Appends v with Le32 and returns *this, so calls can chain.
  Record& N(uint32_t v) {
    Le32(&bytes, v);
    return *this;
  }
  Record& T(const std::string& text) {
    // A text is written as its byte count, then its bytes, with no terminator.
    Le32(&bytes, static_cast<uint32_t>(text.size()));
    Cat(&bytes, B(text));
    return *this;
  }
  std::string S() const { return std::string(bytes.begin(), bytes.end()); }
};

// Writes one saves store, one scores store and one registry store, each compressed with its own
// key.
class StoreInspection : public PakTool {
 protected:
  void SetUp() override {
    PakTool::SetUp();
    // A save set: a quote and a line feed, invalid UTF-8, and an "é".
    WriteBytes(
        root_ / "profile1",
        HandCompressed(
            {{"profile1", Record().N(2).N(1).T("Level \"2\"").T("x=5\n\xFF").N(0xFFFFFFFF).T("").T("\xC3\xA9").S()}},
            kSavesKey));
    WriteBytes(
        root_ / "bstscore.dat",
        HandCompressed({{"Easy", Record().N(2).T("250 Ann").T("100 7").S()}, {"Hard", Record().N(0).S()}}, kScoresKey));
    // The registry has scope ".DEFAULT" with one name/value pair and scope "ann" with two, one
    // name holding a backslash and one value empty.
    WriteBytes(root_ / "localrgs.dat", HandCompressed({{".DEFAULT", Record().N(1).T("level").T("3").S()},
                                                       {"ann", Record().N(2).T("Sound").T("0").T("a\\b").T("").S()}},
                                                      kRegistryKey));
  }
};

TEST_F(StoreInspection, ShowsEveryStoreAsTextAndJson) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"saves", P("profile1")},
       "save set \"profile1\", 2 saves\n"
       "  slot 1: title \"Level \\\"2\\\"\", data \"x=5\\n\\xff\"\n"
       "  slot -1: title \"\", data \"\xC3\xA9\"\n"},
      {{"saves", "--json", P("profile1")},
       "{\"kind\": \"saves\", \"sets\": [\n"
       "  {\"name\": \"profile1\", \"saves\": [\n"
       "    {\"slot\": 1, \"title\": \"Level \\\"2\\\"\", \"data\": \"x=5\\n\\udcff\"},\n"
       "    {\"slot\": -1, \"title\": \"\", \"data\": \"\xC3\xA9\"}\n"
       "  ]}\n"
       "]}\n"},
      {{"scores", P("bstscore.dat")},
       "table \"Easy\", 2 scores\n"
       "  0: \"250 Ann\"\n"
       "  1: \"100 7\"\n"
       "table \"Hard\", 0 scores\n"},
      {{"scores", "--json", P("bstscore.dat")},
       "{\"kind\": \"scores\", \"tables\": [\n"
       "  {\"name\": \"Easy\", \"scores\": [\n"
       "    \"250 Ann\",\n"
       "    \"100 7\"\n"
       "  ]},\n"
       "  {\"name\": \"Hard\", \"scores\": []}\n"
       "]}\n"},
      {{"registry", P("localrgs.dat")},
       "scope \".DEFAULT\", 1 value\n"
       "  \"level\" = \"3\"\n"
       "scope \"ann\", 2 values\n"
       "  \"Sound\" = \"0\"\n"
       "  \"a\\\\b\" = \"\"\n"},
      {{"registry", "--json", P("localrgs.dat")},
       "{\"kind\": \"registry\", \"scopes\": [\n"
       "  {\"name\": \".DEFAULT\", \"values\": {\n"
       "    \"level\": \"3\"\n"
       "  }},\n"
       "  {\"name\": \"ann\", \"values\": {\n"
       "    \"Sound\": \"0\",\n"
       "    \"a\\\\b\": \"\"\n"
       "  }}\n"
       "]}\n"},
      {{"verify", P("profile1")}, P("profile1") + ": ok, saved games, 1 set, every entry decodes\n"},
      {{"verify", P("bstscore.dat")}, P("bstscore.dat") + ": ok, high scores, 2 tables, every entry decodes\n"},
      {{"verify", P("localrgs.dat")}, P("localrgs.dat") + ": ok, virtual registry, 2 scopes, every entry decodes\n"},
  };
  for (auto& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(0, r.code) << c.args[0] << ": " << r.err;
    EXPECT_EQ(c.out, r.out) << c.args[0] << " " << c.args[1];
    // A successful inspection must write nothing to the error stream.
    EXPECT_EQ("", r.err) << c.args[0];
  }
}

TEST_F(StoreInspection, KeyOptionReadsFilesOfAnotherBuild) {
  WriteBytes(root_ / "other", HandCompressed({{"s", Record().N(1).T("t").S()}}, "Other!K9"));
  // Without --key the file does not decode with the scores key, so the run fails with 1.
  EXPECT_EQ(1, Tool({"scores", P("other")}).code);
  ToolRun r = Tool({"scores", "--key", "Other!K9", P("other")});
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ("table \"s\", 1 score\n  0: \"t\"\n", r.out);
  r = Tool({"verify", "--key", "Other!K9", P("other")});
  EXPECT_EQ(P("other") + ": ok, high scores, 1 table, every entry decodes\n", r.out) << r.err;
  // A content package stays one.
  MakeGame("game");
  ASSERT_EQ(0, Tool({"pack", P("game"), P("g.pak")}).code);
  // Verify still reports a packed game folder as a content package, not as a store.
  r = Tool({"verify", P("g.pak")});
  EXPECT_NE(std::string::npos, r.out.find("ok, 4 entries, compressed")) << r.out << r.err;
}

TEST_F(StoreInspection, DamagedStoreFilesAreReportedInOneLine) {
  // Wraps a record as the single table "Easy" of a scores store.
  auto scores = [](const Record& r) { return HandCompressed({{"Easy", r.S()}}, kScoresKey); };
  // Every failure must print nothing on standard output and exactly one error line. The huge count
  // 0xFFFFFFFF is printed unsigned, as 4294967295. Three raw bytes cannot hold a four-byte count.
  // The short save has count 1 but only 8 bytes follow, below the 12 the message says one save
  // needs. The wrong-key case reads a scores file as saves.
  struct Case {
    const char* what;
    std::string command;
    Bytes file;
    const char* message;
  } cases[] = {
      {"huge count", "scores", scores(Record().N(0xFFFFFFFF).T("x")),
       "entry \"Easy\" is not a valid score table: count 4294967295 cannot fit"},
      {"text past the end", "scores", scores(Record().N(2).T("a").N(99)),
       "score text 2 of 2 runs past the end of the entry"},
      {"no count", "scores", scores(Record{{1, 2, 3}}), "too short for its count (3 bytes)"},
      {"short save", "saves", HandCompressed({{"p", Record().N(1).N(7).N(0).S()}}, kSavesKey),
       "count 1 cannot fit: 1 saves take at least 12 bytes, 8 follow"},
      {"value past the end", "registry", HandCompressed({{"u", Record().N(1).T("n").N(5).S()}}, kRegistryKey),
       "name/value pair 1 of 1 runs past the end"},
      {"wrong key", "saves", scores(Record().N(0)), "entry \"Easy\" does not extract (wrong key or corrupt data)"},
      {"verify names the kind", "verify", scores(Record().N(3)),
       "high scores: entry \"Easy\" does not decode: count 3"},
      {"not a package", "registry", B("PK not a package"), "not a package (bad magic 0x50)"},
  };
  for (auto& c : cases) {
    WriteBytes(root_ / "bad.dat", c.file);
    ToolRun r = Tool({c.command, P("bad.dat")});
    EXPECT_EQ(1, r.code) << c.what;
    EXPECT_EQ("", r.out) << c.what;
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.what << ": " << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.what << ": one line";
  }
}

}  // namespace
