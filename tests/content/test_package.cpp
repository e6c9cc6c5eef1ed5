/*
 * Tests reading and writing the package format. ParsePackage turns a header and a directory block
 * into a PackageDirectory that takes ownership of the bytes, and FindEntry and ExtractEntry then
 * serve entries that are either stored or zlib-compressed under a repeating XOR key. It also
 * checks the sizing rules PlanInflate and GrowInflate, the DecompressBuffer and CompressBuffer
 * pair, CSmartBuffer, and BuildPackage output that must read back intact. Packages are assembled
 * by hand or through the hand_package helpers, so corrupt variants can be made from a good one by
 * changing single bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/package.h"
#include "content/package_writer.h"
#include "hand_package.h"

namespace {

// Owns an exactly sized copy, so a read past the end is caught by the sanitizers.
class OwnedBytes : public CBaseBuffer {
 public:
  // The block is at least one byte long, so even empty input yields a non-null block for the
  // destructor to delete, while size_ stays 0.
  explicit OwnedBytes(const Bytes& b) {
    size_ = static_cast<int32_t>(b.size());
    data_ = new unsigned char[b.empty() ? 1 : b.size()];
    if (!b.empty()) std::memcpy(data_, b.data(), b.size());
  }
  ~OwnedBytes() override { delete[] data_; }
};

// Parses bytes; the directory keeps them alive. Returns ParsePackage's answer.
int Parse(const Bytes& bytes, PackageDirectory* dir) { return ParsePackage(std::make_unique<OwnedBytes>(bytes), dir); }

std::string Text(CSmartBuffer& b) { return std::string(reinterpret_cast<char*>(b.GetData()), b.GetSize()); }

// Key used for the compressed fixtures; FindEntry and ExtractEntry take it as a plain C string.
const char kKey[] = "Zq7LmW";

TEST(SmartBuffer, ResizeAppendAssignDetach) {
  CSmartBuffer b;
  ASSERT_EQ(1, b.Append(3, reinterpret_cast<const unsigned char*>("abc")));
  ASSERT_EQ(1, b.Append(2, reinterpret_cast<const unsigned char*>("de")));
  EXPECT_EQ("abcde", Text(b));
  ASSERT_EQ(1, b.Resize(2));
  EXPECT_EQ("ab", Text(b));
  // A zero length drops the storage even though a source pointer is passed, which leaves null data
  // and size 0.
  ASSERT_EQ(1, b.Assign(0, reinterpret_cast<const unsigned char*>("x")));
  EXPECT_EQ(nullptr, b.GetData());
  EXPECT_EQ(0, b.GetSize());
  ASSERT_EQ(1, b.Assign(2, reinterpret_cast<const unsigned char*>("xy")));
  CSmartBuffer copy(b);
  int32_t n = 0;
  // Detach hands the block and its length to the caller, who must delete[] it, and leaves the
  // buffer empty.
  unsigned char* block = copy.Detach(&n);
  EXPECT_EQ(2, n);
  EXPECT_EQ(0, std::memcmp(block, "xy", 2));
  EXPECT_EQ(nullptr, copy.GetData());
  delete[] block;
}

// A key of "ab" over zeros yields the key bytes repeated. An empty or null key leaves the input
// unchanged. Key byte 0x01 clears the low bit, so 1 becomes 0 and 3 becomes 2.
TEST(XorWithKey, RepeatsKeyAndIgnoresEmptyKey) {
  struct Case {
    const char* key;
    Bytes in, out;
  } cases[] = {
      {"ab", {0, 0, 0, 0, 0}, {'a', 'b', 'a', 'b', 'a'}},
      {"", {1, 2}, {1, 2}},
      {nullptr, {1, 2}, {1, 2}},
      {"\x01", {1, 3}, {0, 2}},
  };
  for (auto& c : cases) {
    Bytes b = c.in;
    XorWithKey(static_cast<int32_t>(b.size()), b.data(), c.key);
    EXPECT_EQ(c.out, b) << "key " << (c.key ? c.key : "(null)");
  }
}

// Guards the word-at-a-time XOR against drifting from the byte rule at any length or offset.
TEST(XorWithKey, MatchesByteRuleForLongInputs) {
  // Key lengths 1, 6, 8, 9 and 71 and input lengths on either side of 8 and 48 make sure
  // whole-word steps and leftover tail bytes both follow the byte rule.
  for (const std::string& key :
       std::vector<std::string>{"k", "Zq7LmW", "eightchr", "ninechars", std::string(70, 'K') + "z"}) {
    for (int n : {0, 7, 8, 9, 47, 48, 49, 1000}) {
      Bytes b(n), want(n);
      for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 37 + 11);
      // The key restarts at the first byte of the buffer, so byte i takes key[i mod key length].
      for (int i = 0; i < n; ++i) want[i] = b[i] ^ static_cast<unsigned char>(key[i % key.size()]);
      XorWithKey(n, b.data(), key.c_str());
      EXPECT_EQ(want, b) << "key length " << key.size() << ", " << n << " bytes";
    }
  }
}

TEST(ParsePackage, ReadsHandMadeStoredPackage) {
  // CF 00 L | 01 | count 2 | "gfx/a.png" 3 3 | "b.txt" 2 2 | "abc" "hi"
  Bytes p = {0xCF, 0x00, 35, 0x00, 0x01, 0x02, 0x00, 9};
  Cat(&p, B("gfx/a.png"));
  Cat(&p, {3, 0, 0, 0, 3, 0, 0, 0, 5});
  Cat(&p, B("b.txt"));
  Cat(&p, {2, 0, 0, 0, 2, 0, 0, 0});
  Cat(&p, B("abchi"));
  PackageDirectory dir;
  ASSERT_EQ(1, Parse(p, &dir));
  ASSERT_EQ(2, dir.count);
  EXPECT_EQ(kModeStored, dir.mode);
  EXPECT_STREQ("gfx\\a.png", dir.entries[0].name);
  // The header is 4 bytes and the directory block is 35: version (1), count (2), then 1+9+8 and
  // 1+5+8 for the two records. Data therefore starts at 4+35=39, and entry 1 follows entry 0's 3
  // bytes at 42. Names stored with '/' come back with '\\'.
  EXPECT_EQ(39u, dir.entries[0].offset);
  EXPECT_EQ(42u, dir.entries[1].offset);
  CSmartBuffer out;
  // Matching ignores case, since the upper-case request finds the lower-case entry.
  ASSERT_EQ(1, FindEntry(&dir, "GFX\\A.PNG", &out, kKey));  // stored entries ignore the key
  EXPECT_EQ("abc", Text(out));
  ASSERT_EQ(1, ExtractEntry(&dir, 1, nullptr, &out));
  EXPECT_EQ("hi", Text(out));
  EXPECT_EQ(0, FindEntry(&dir, "gfx/a.png", &out, nullptr)) << "callers pass '\\' separators";
  // Index 2 is past a count of 2, so the call fails and empties out, as checked on the next line.
  EXPECT_EQ(0, ExtractEntry(&dir, 2, nullptr, &out));
  EXPECT_EQ(nullptr, out.GetData());
}

TEST(ParsePackage, ReadsLiteralCompressedEntryWithKey) {
  // "hi!" as a stored-block zlib stream, XOR-ed with Zq7LmW.
  Bytes entry = {0x22, 0x70, 0x36, 0x4f, 0x6d, 0xab, 0xa5, 0x19, 0x5e, 0x6d, 0x6f, 0x79, 0x5a, 0x82};
  std::vector<HandEntry> es = {{"x.txt", entry, 3}};
  // A mode byte of 1 makes the directory block itself a zlib stream, here built from stored
  // blocks.
  Bytes p = HandPackage(1, ZlibStored(HandDirectory(es)), es);
  PackageDirectory dir;
  ASSERT_EQ(1, Parse(p, &dir));
  CSmartBuffer out;
  ASSERT_EQ(1, FindEntry(&dir, "X.TXT", &out, kKey));
  EXPECT_EQ("hi!", Text(out));
  // A key differing only in its last character must give failure and a null result.
  EXPECT_EQ(0, FindEntry(&dir, "x.txt", &out, "Zq7LmX")) << "wrong key must fail, not give garbage";
  EXPECT_EQ(nullptr, out.GetData());
  EXPECT_EQ(0, FindEntry(&dir, "x.txt", &out, nullptr));
}

// Entry 1 decodes only if the key is applied from its own first byte rather than continued from
// where entry 0 ended. The empty key checks that unkeyed compressed entries work as well.
TEST(ParsePackage, KeyRestartsForEveryEntry) {
  for (const std::string key : {"Zq7LmW", "k3y", ""}) {
    Bytes p = HandCompressed({{"a", "first entry"}, {"dir/b", "second one, a bit longer"}}, key);
    PackageDirectory dir;
    ASSERT_EQ(1, Parse(p, &dir)) << "key '" << key << "'";
    CSmartBuffer out;
    ASSERT_EQ(1, ExtractEntry(&dir, 0, key.c_str(), &out)) << "key '" << key << "'";
    EXPECT_EQ("first entry", Text(out));
    ASSERT_EQ(1, ExtractEntry(&dir, 1, key.c_str(), &out)) << "key '" << key << "'";
    EXPECT_EQ("second one, a bit longer", Text(out));
  }
}

TEST(ParsePackage, ZeroEntries) {
  PackageDirectory dir;
  // An empty stored directory is the version byte plus a 2-byte count, 3 bytes in all, which is
  // below the 10-byte minimum the parser demands.
  EXPECT_EQ(0, Parse(HandStored({}), &dir)) << "a stored empty directory is 3 bytes, under the minimum";
  ASSERT_EQ(1, Parse(HandCompressed({}, kKey), &dir));
  EXPECT_EQ(0, dir.count);
  CSmartBuffer out;
  EXPECT_EQ(0, FindEntry(&dir, "", &out, nullptr));
  // A stored directory padded to the minimum length is fine.
  Bytes padded = {0xCF, 0, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(1, Parse(padded, &dir));
  EXPECT_EQ(0, dir.count);
}

TEST(ParsePackage, RejectsCorruptPackagesWithoutReadingOutside) {
  Bytes good = HandStored({{"a.txt", "hello"}, {"b.txt", "world!"}});
  // Copies good and overwrites one byte. In good, byte 3 is the high byte of the directory length,
  // byte 7 the first name length (5), bytes 8 to 12 "a.txt" and bytes 13 to 16 the first
  // little-endian size. So writing 0xFF at 16 makes that size at least 0xFF000000.
  auto with = [&](size_t at, unsigned char v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // The directory block is bytes 4..: version, count (2), records from offset 7.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"header only, short", {0xCF, 0x00, 0x0A}},
      {"bad magic", with(0, 0xCE)},
      {"mode 2", with(1, 2)},
      {"mode 255", with(1, 255)},
      {"directory length below 10", {0xCF, 0, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"directory block past the end", with(3, 0x01)},
      {"version 2", with(4, 2)},
      {"count beyond the records", with(5, 3)},
      {"name length past the block", with(7, 200)},
      {"data past the end", Bytes(good.begin(), good.end() - 1)},
      {"stored size past the end", with(13, 0xFF)},
      {"stored size 4 GB", with(16, 0xFF)},
      {"compressed directory garbage", with(1, 1)},
  };
  for (auto& c : cases) {
    PackageDirectory dir;
    EXPECT_EQ(0, Parse(c.bytes, &dir)) << c.what;
    // A rejected package must also leave count at 0, so a failed parse never leaves a partly
    // filled directory.
    EXPECT_EQ(0, dir.count) << c.what;
  }
  Bytes trailing = good;
  trailing.push_back(0);
  PackageDirectory dir;
  EXPECT_EQ(1, Parse(trailing, &dir)) << "bytes after the last entry are tolerated";
}

TEST(ParsePackage, CompressedDirectoryShorterThanHeaderIsRejected) {
  std::vector<HandEntry> none;
  // The directory decompresses to two bytes, version 1 and one count byte, which is one short of
  // the three bytes a directory starts with.
  Bytes p = HandPackage(1, ZlibStored({1, 0}), none);  // version and half a count
  PackageDirectory dir;
  EXPECT_EQ(0, Parse(p, &dir));
}

TEST(ParsePackage, ReparseReleasesPreviousBytes) {
  PackageDirectory dir;
  ASSERT_EQ(1, Parse(HandStored({{"a", "1"}}), &dir));
  // The second parse replaces the bytes held from the first, so a sanitizer leak check would
  // report them if they were not freed.
  ASSERT_EQ(1, Parse(HandStored({{"b", "22"}, {"c", "3"}}), &dir));  // leak shows under ASan
  EXPECT_EQ(2, dir.count);
  EXPECT_STREQ("b", dir.entries[0].name);
}

// A package's bytes that count how often they are freed.
class CountedBytes : public OwnedBytes {
 public:
  CountedBytes(const Bytes& b, int* freed) : OwnedBytes(b), freed_(freed) {}
  // The base destructor runs after this one and still deletes the block, so counting does not
  // change the freeing.
  ~CountedBytes() override { ++*freed_; }

 private:
  int* freed_;
};

// Guards the ownership rule: how far a parse got must not decide who frees the bytes (once it
// was the caller before the directory block was read and the directory after).
TEST(ParsePackage, DirectoryOwnsTheBytesWhateverTheAnswer) {
  Bytes good = HandStored({{"a.txt", "hello"}});
  struct Case {
    const char* what;
    Bytes bytes;
    int parses;
  } cases[] = {
      {"empty", {}, 0},
      {"bad magic", Bytes{0xCE, 0, 0, 0, 0, 0}, 0},
      {"compressed directory garbage", HandPackage(1, Bytes(12, 0xAA), {}), 0},
      {"data past the end", Bytes(good.begin(), good.end() - 1), 0},
      {"good", good, 1},
  };
  for (const Case& c : cases) {
    int freed = 0;
    PackageDirectory dir;
    // The bytes are handed over whether or not the parse succeeds, so freed must stay 0 and the
    // directory must keep the full buffer in every case.
    EXPECT_EQ(c.parses, ParsePackage(std::make_unique<CountedBytes>(c.bytes, &freed), &dir)) << c.what;
    EXPECT_EQ(0, freed) << c.what << ": freed while the directory holds them";
    ASSERT_TRUE(dir.bytes) << c.what;
    EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), dir.bytes->GetSize()) << c.what << ": kept for a look";
    // Parsing nothing returns 0, frees the held bytes exactly once and resets count.
    EXPECT_EQ(0, ParsePackage(nullptr, &dir)) << c.what;
    EXPECT_EQ(1, freed) << c.what << ": freed once when the directory parses again";
    EXPECT_EQ(0, dir.count) << c.what;
  }
}

TEST(FindEntry, FirstMatchInDirectoryOrderWins) {
  PackageDirectory dir;
  ASSERT_EQ(1, Parse(HandStored({{"Same.txt", "one"}, {"same.TXT", "two"}}), &dir));
  CSmartBuffer out;
  ASSERT_EQ(1, FindEntry(&dir, "SAME.txt", &out, nullptr));
  EXPECT_EQ("one", Text(out));
}

// For 10 input bytes the first output size is 4*10=40 and the limit is 16384*10=163840. A hint is
// taken only when it is above 40 and no more than 11424. For 1<<20 bytes, 16384 times the input
// would overflow 32 bits, so the limit is clamped to 0x7FFFFFFF. An input of zero or less gives a
// limit of 0.
TEST(PlanInflate, StartsAtFourTimesTheInputAndTakesOnlyAPlausibleHint) {
  struct Case {
    int32_t n;
    uint32_t hint, first, limit;
  } cases[] = {
      {10, 0, 40, 163840},
      {10, 5, 40, 163840},  // smaller than the usual start
      {10, 1000, 1000, 163840},
      {10, 11424, 11424, 163840},  // the most deflate can give 10 bytes, with slack
      {10, 11425, 40, 163840},     // beyond it: a lying directory, ignored
      {10, 0xFFFFFFFFu, 40, 163840},
      {1 << 20, 0, 4u << 20, 0x7FFFFFFFu},  // the limit stays inside a 32-bit size
      {0x7FFFFFFF, 0, 0x7FFFFFFFu, 0x7FFFFFFFu},
  };
  for (auto& c : cases) {
    InflatePlan plan = PlanInflate(c.n, c.hint);
    EXPECT_EQ(c.first, plan.first) << c.n << " hint " << c.hint;
    EXPECT_EQ(c.limit, plan.limit) << c.n << " hint " << c.hint;
    EXPECT_LE(plan.fallback, plan.first);
  }
  EXPECT_EQ(0u, PlanInflate(0, 100).limit);
  EXPECT_EQ(0u, PlanInflate(-5, 100).limit);
}

// 40 doubles to 80. 81921 doubled is 163842, above the limit, so the result is clamped to 163840.
// At 0x7FFFFFFF doubling would wrap, so the limit is returned instead.
TEST(GrowInflate, DoublesUpToTheLimit) {
  EXPECT_EQ(80u, GrowInflate(40, 163840));
  EXPECT_EQ(163840u, GrowInflate(81920 + 1, 163840));
  EXPECT_EQ(0x7FFFFFFFu, GrowInflate(0x7FFFFFFFu, 0x7FFFFFFFu)) << "no wrap at the top";
}

// Makes a real zlib stream at level 9: the buffer is sized by compressBound, then trimmed to the
// length compress2 reports.
Bytes Deflated(const Bytes& plain) {
  uLongf len = compressBound(static_cast<uLong>(plain.size()));
  Bytes z(len);
  EXPECT_EQ(Z_OK, compress2(z.data(), &len, plain.data(), static_cast<uLong>(plain.size()), 9));
  z.resize(len);
  return z;
}

TEST(DecompressBuffer, GrowsFromAnySizeHint) {
  // 4 MB of a short repeat packs into a few KB: the block grows many times over.
  Bytes plain(4u << 20);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>("growing"[i % 7]);
  const Bytes z = Deflated(plain);
  // The hints are 0, one too small to use, the exact output size and one byte more. Whichever hint
  // is taken or ignored, the full 4 MB must come out.
  for (uint32_t hint : {0u, 100u, static_cast<uint32_t>(plain.size()), static_cast<uint32_t>(plain.size() + 1)}) {
    CSmartBuffer out;
    ASSERT_EQ(1, DecompressBuffer(z.data(), static_cast<int32_t>(z.size()), nullptr, &out, hint)) << hint;
    ASSERT_EQ(static_cast<int32_t>(plain.size()), out.GetSize()) << hint;
    EXPECT_EQ(0, std::memcmp(plain.data(), out.GetData(), plain.size())) << hint;
  }
}

TEST(DecompressBuffer, KeyRunsAcrossChunksOfTheInput) {
  // Incompressible input well past one 64 KB chunk, with key lengths that do and do not divide it.
  Bytes plain(300000);
  uint32_t x = 12345;
  // Taking the top byte of a linear congruential sequence gives data that barely compresses, so
  // the deflated stream spans several input chunks.
  for (auto& b : plain) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
  // A 64 KB chunk is a multiple of key lengths 1 and 16 but not of 7, so with "seven77" the key
  // position must carry across chunk boundaries.
  for (const char* key : {"k", "seven77", "0123456789abcdef", "an odd-length key of 37 characters.."}) {
    const Bytes z = Xor(Deflated(plain), key);
    CSmartBuffer out;
    ASSERT_EQ(1, DecompressBuffer(z.data(), static_cast<int32_t>(z.size()), key, &out)) << key;
    ASSERT_EQ(static_cast<int32_t>(plain.size()), out.GetSize()) << key;
    EXPECT_EQ(0, std::memcmp(plain.data(), out.GetData(), plain.size())) << key;
  }
}

TEST(DecompressBuffer, ZeroLengthAndBadInputFail) {
  CSmartBuffer out;
  const unsigned char junk[4] = {1, 2, 3, 4};
  // A zero length, null input, bytes that are not a zlib stream and a stream cut short by one byte
  // must each return 0 and leave out null.
  EXPECT_EQ(0, DecompressBuffer(junk, 0, nullptr, &out));
  EXPECT_EQ(0, DecompressBuffer(nullptr, 4, nullptr, &out));
  EXPECT_EQ(0, DecompressBuffer(junk, 4, nullptr, &out));
  Bytes z = ZlibStored(B("abcdef"));
  EXPECT_EQ(0, DecompressBuffer(z.data(), static_cast<int32_t>(z.size() - 1), nullptr, &out)) << "truncated stream";
  EXPECT_EQ(nullptr, out.GetData());
}

TEST(DecompressBuffer, LeavesCallersBytesUnchanged) {
  // The XOR must work on a private copy, because the input is compared byte for byte afterwards
  // and may be a read-only view.
  Bytes z = Xor(ZlibStored(B("mapped views are read-only")), kKey);
  const Bytes before = z;
  CSmartBuffer out;
  ASSERT_EQ(1, DecompressBuffer(z.data(), static_cast<int32_t>(z.size()), kKey, &out));
  EXPECT_EQ("mapped views are read-only", Text(out));
  EXPECT_EQ(before, z);
}

TEST(CompressBuffer, RoundTripsWithKeyAndRefusesEmptyInput) {
  std::string text(5000, 'q');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  CSmartBuffer packed, plain;
  ASSERT_EQ(1, CompressBuffer(&packed, static_cast<int32_t>(text.size()),
                              reinterpret_cast<const unsigned char*>(text.data()), kKey));
  // Packed under kKey, the stream cannot be inflated without the key.
  EXPECT_EQ(0, DecompressBuffer(packed.GetData(), packed.GetSize(), nullptr, &plain));
  ASSERT_EQ(1, DecompressBuffer(packed.GetData(), packed.GetSize(), kKey, &plain));
  EXPECT_EQ(text, Text(plain));
  // One byte does not compress into two: exercises the doubling retry.
  ASSERT_EQ(1, CompressBuffer(&packed, 1, reinterpret_cast<const unsigned char*>("x"), nullptr));
  ASSERT_EQ(1, DecompressBuffer(packed.GetData(), packed.GetSize(), nullptr, &plain));
  EXPECT_EQ("x", Text(plain));
  packed.Assign(2, reinterpret_cast<const unsigned char*>("ab"));
  // A zero-length input is refused before out is touched, so out keeps the two bytes assigned just
  // above.
  EXPECT_EQ(0, CompressBuffer(&packed, 0, reinterpret_cast<const unsigned char*>("x"), nullptr));
  EXPECT_EQ(2, packed.GetSize()) << "a refused call leaves out untouched";
}

TEST(BuildPackage, WrittenPackagesReadBackWithEachKey) {
  // The empty source checks that a zero-length entry survives both the stored and the compressed
  // mode under each key. unpackedSize must match each source's length.
  std::vector<PackageSource> src = {{"init.xml", B("<x/>")}, {"movies/intro.swf", Bytes(3000, 7)}, {"empty.bin", {}}};
  for (bool compressed : {false, true}) {
    for (const char* key : {"Zq7LmW", "other1"}) {
      Bytes pkg;
      std::string error;
      ASSERT_TRUE(BuildPackage(src, compressed, key, &pkg, &error)) << error;
      PackageDirectory dir;
      ASSERT_EQ(1, Parse(pkg, &dir));
      ASSERT_EQ(3, dir.count);
      for (int i = 0; i < 3; ++i) {
        CSmartBuffer out;
        ASSERT_EQ(1, ExtractEntry(&dir, i, key, &out)) << src[i].name << " compressed " << compressed;
        EXPECT_EQ(src[i].bytes, Bytes(out.GetData(), out.GetData() + out.GetSize())) << src[i].name;
        EXPECT_EQ(src[i].bytes.size(), dir.entries[i].unpackedSize);
      }
    }
  }
}

TEST(BuildPackage, RefusesWhatTheFormatCannotHold) {
  Bytes pkg;
  std::string error;
  // A name length is one byte in a record, so 256 characters is refused and 255 is accepted.
  EXPECT_FALSE(BuildPackage({{std::string(256, 'n'), {}}}, false, nullptr, &pkg, &error));
  EXPECT_NE(std::string::npos, error.find("255")) << error;
  EXPECT_TRUE(BuildPackage({{std::string(255, 'n'), {}}}, false, nullptr, &pkg, &error)) << error;

  std::vector<PackageSource> many(65536);
  for (size_t i = 0; i < many.size(); ++i) many[i].name = std::to_string(i);
  // 65536 entries do not fit in the 2-byte count, whose largest value is 65535.
  EXPECT_FALSE(BuildPackage(many, true, nullptr, &pkg, &error));
  EXPECT_NE(std::string::npos, error.find("too many entries")) << error;

  std::vector<PackageSource> wide(300);
  // Each record holds a 1-byte name length, about 252 name bytes and two 4-byte sizes. 300 such
  // records come to roughly 78,000 bytes, more than a 2-byte directory length can state.
  for (size_t i = 0; i < wide.size(); ++i) wide[i].name = std::string(250, 'a') + std::to_string(i);
  EXPECT_FALSE(BuildPackage(wide, false, nullptr, &pkg, &error));
  EXPECT_NE(std::string::npos, error.find("directory too large")) << error;
  // A refused build leaves pkg empty, even though the earlier successful call had filled it.
  EXPECT_TRUE(pkg.empty());
}

}  // namespace
