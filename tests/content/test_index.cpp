/*
 * Tests how a request is matched to an entry of a parsed package. Matching tries the exact name
 * first, then a suffix that must start right after a backslash. Each request runs once through a
 * PackageIndex and once through a plain directory scan, and both must give the same answer. Load
 * builds a stored package from name and content pairs and parses it into a PackageDirectory; the
 * index is then built from that directory. Each lookup reports the served bytes, the folder of the
 * matching entry, whether a folder applies, and the entry number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/package_index.h"
#include "hand_package.h"

namespace {

// Keeps its own copy of the bytes and points the base at that copy, so the data stays valid for as
// long as this object lives.
class OwnedBytes : public CBaseBuffer {
 public:
  explicit OwnedBytes(const Bytes& b) : copy_(b) {
    // copy_ is built before the constructor body runs, so its buffer already exists when data_ is
    // set to point into it.
    data_ = copy_.data();
    size_ = static_cast<int32_t>(copy_.size());
  }

 private:
  Bytes copy_;
};

// A failed ASSERT_EQ here returns only from Load, so the calling test goes on and then fails on an
// empty directory.
void Load(const std::vector<std::pair<std::string, std::string>>& files, PackageDirectory* dir) {
  ASSERT_EQ(1, ParsePackage(std::make_unique<OwnedBytes>(HandStored(files)), dir));
}

// The names include case variants of one path, both separator kinds, a leading and a trailing
// separator, an empty name and a deeper path with the same tail. Their order matters because the
// first match in directory order wins, so "movies/intro.swf" is served ahead of "Movies/Intro.SWF"
// and "deep/movies/intro.swf".
std::vector<std::pair<std::string, std::string>> SampleFiles() {
  return {{"init.xml", "init"},
          {"movies/intro.swf", "intro"},
          {"movies/myintro.swf", "my"},
          {"Movies/Intro.SWF", "second"},
          {"gfx\\A.png", "a"},
          {"\\lead.txt", "lead"},
          {"", "noname"},
          {"deep/movies/intro.swf", "deep"},
          {"trail\\", "trail"}};
}

TEST(LookupInPackage, ExactThenSuffixWithFolders) {
  PackageDirectory dir;
  Load(SampleFiles(), &dir);
  PackageIndex index(dir);
  struct Case {
    const char* request;  // as the loader passes it: folded
    LookupResult result;
    std::string bytes;
    bool hasFolder;
    std::string folder;
  } cases[] = {
      {"init.xml", LookupResult::kFound, "init", true, ""},
      {"movies\\intro.swf", LookupResult::kFound, "intro", true, "movies\\"},  // first of two case variants
      {"intro.swf", LookupResult::kFound, "intro", true, "movies\\"},          // suffix match
      {"ntro.swf", LookupResult::kNotHere, "", false, ""},                     // not after a separator
      {"myintro.swf", LookupResult::kFound, "my", true, "movies\\"},
      {"a.png", LookupResult::kFound, "a", true, "gfx\\"},    // entry keeps its own case in the folder
      {"lead.txt", LookupResult::kFound, "lead", false, ""},  // separator first: no folder
      {"", LookupResult::kFound, "noname", true, ""},
      {"nothing", LookupResult::kNotHere, "", false, ""},
  };
  // Passing nullptr as the index makes LookupInPackage scan the directory, so every case checks
  // both paths against the same expectations.
  for (bool indexed : {true, false}) {
    for (auto& c : cases) {
      CSmartBuffer out;
      CSmallStr folder;
      // hasFolder and entry start at values that no correct lookup leaves behind. A lookup that
      // forgets to write them is caught: on a miss, entry must become -1.
      bool hasFolder = true;
      int entry = 99;
      LookupResult r =
          LookupInPackage(&dir, indexed ? &index : nullptr, c.request, nullptr, &out, &folder, &hasFolder, &entry);
      std::string what = std::string(c.request) + (indexed ? " (index)" : " (scan)");
      EXPECT_EQ(c.result, r) << what;
      if (r == LookupResult::kFound) {
        // The entry reported is the one whose bytes were served.
        CSmartBuffer again;
        ASSERT_EQ(1, ExtractEntry(&dir, entry, nullptr, &again)) << what;
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(again.GetData()), again.GetSize())) << what;
      } else {
        EXPECT_EQ(-1, entry) << what;
      }
      // On a miss c.bytes is empty, so this also checks that out stays empty when nothing is
      // served.
      EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out.GetData()), out.GetSize())) << what;
      EXPECT_EQ(c.hasFolder, hasFolder) << what;
      EXPECT_EQ(c.folder, folder.Text()) << what;
    }
  }
}

TEST(LookupInPackage, SuffixMatchThatWillNotExtractIsAFailure) {
  // The package is compressed under a single key, so passing any other key makes extraction of its
  // only entry fail.
  Bytes p = HandCompressed({{"movies/intro.swf", "x"}}, "Zq7LmW");
  PackageDirectory dir;
  ASSERT_EQ(1, ParsePackage(std::make_unique<OwnedBytes>(p), &dir));
  PackageIndex index(dir);
  CSmartBuffer out;
  CSmallStr folder;
  bool hasFolder;
  // The same entry is reached by its suffix "intro.swf", and here the failed extraction is
  // reported as kFailed.
  EXPECT_EQ(LookupResult::kFailed, LookupInPackage(&dir, &index, "intro.swf", "wrong!", &out, &folder, &hasFolder));
  // An exact entry that will not extract is a miss here, not a failure.
  EXPECT_EQ(LookupResult::kNotHere,
            LookupInPackage(&dir, &index, "movies\\intro.swf", "wrong!", &out, &folder, &hasFolder));
}

// Guards the index against drifting from the directory-order scan it replaces.
TEST(PackageIndex, AgreesWithDirectoryScanOnRandomNames) {
  // The fixed seed makes every round produce the same names and requests, so a failure can be
  // reproduced.
  std::mt19937 rng(7);
  // The seven characters mix both cases, both separators and a dot, so many names fold to the same
  // text and many requests hit as suffixes.
  const char alphabet[] = "aAbB\\/.";
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 40; ++i) {
      std::string name;
      // Names are 0 to 5 characters long, so empty names and names ending in a separator come up
      // often.
      for (int k = rng() % 6; k > 0; --k) name += alphabet[rng() % 7];
      files.push_back({name, std::to_string(i)});
    }
    PackageDirectory dir;
    Load(files, &dir);
    PackageIndex index(dir);
    for (int q = 0; q < 60; ++q) {
      std::string request;
      // Requests use only lower case and a backslash, as a folded request would, and are 0 to 3
      // characters long.
      for (int k = rng() % 4; k > 0; --k) request += "ab\\."[rng() % 4];
      CSmartBuffer a, b;
      CSmallStr fa, fb;
      bool ha, hb;
      LookupResult ra = LookupInPackage(&dir, &index, request.c_str(), nullptr, &a, &fa, &ha);
      LookupResult rb = LookupInPackage(&dir, nullptr, request.c_str(), nullptr, &b, &fb, &hb);
      ASSERT_EQ(ra, rb) << "request '" << request << "' round " << round;
      ASSERT_EQ(std::string(reinterpret_cast<char*>(a.GetData()), a.GetSize()),
                std::string(reinterpret_cast<char*>(b.GetData()), b.GetSize()))
          << "request '" << request << "' round " << round;
      // Beyond the result and the bytes, the folder text and the hasFolder flag must also agree
      // between the two paths.
      ASSERT_EQ(std::string(fa.Text()), std::string(fb.Text())) << "request '" << request << "'";
      ASSERT_EQ(ha, hb) << "request '" << request << "'";
    }
  }
}

TEST(FoldContentName, LowersAsciiAndTurnsSlashes) {
  EXPECT_STREQ("movies\\intro.swf", FoldContentName("Movies/Intro.SWF").Text());
  // Byte 0xC4 is outside ASCII and passes through unchanged, while '/' still turns into '\\' and
  // 'X' becomes lower case.
  EXPECT_STREQ("\xC4\\x", FoldContentName("\xC4/X").Text()) << "only ASCII letters fold";
}

}  // namespace
