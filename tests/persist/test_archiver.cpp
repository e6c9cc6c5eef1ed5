/*
 * Checks CChainedBuffer's joining, and checks CArchiver, BuildReplacedArchive and
 * BuildSingleEntryArchive. Each output is compared byte for byte with hand-built expectations and
 * read back through ParsePackage and ExtractEntry. The layout under test has a four-byte header:
 * 0xCF, then 0 for stored or 1 for compressed, then a two-byte directory length, low byte first.
 * The directory comes next, followed by the entries' data back to back. Parse and Extract give the
 * read side; Deflated and Inflated use zlib directly, apart from the archiver.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/package.h"
#include "hand_package.h"
#include "persist/archiver.h"
#include "persist/chained_buffer.h"

namespace {

// Passed as the entry key throughout. One test uses "another" to make an entry this key cannot
// read.
const char kKey[] = "k3Y!k3Y?";

Bytes BytesOf(CBaseBuffer& b) {
  const unsigned char* p = b.GetBytes();
  // A null GetBytes, as from an empty chain, gives an empty vector instead of a null range.
  return p ? Bytes(p, p + b.GetSize()) : Bytes();
}

// The parsed form of archive bytes (the directory owns a copy).
std::unique_ptr<PackageDirectory> Parse(const Bytes& bytes) {
  auto dir = std::make_unique<PackageDirectory>();
  auto buf = std::make_unique<CSmartBuffer>();
  buf->Assign(static_cast<int32_t>(bytes.size()), bytes.data());
  // buf is moved into ParsePackage. dir is returned only when parsing succeeds, so callers
  // ASSERT_TRUE on the result.
  return ParsePackage(std::move(buf), dir.get()) ? std::move(dir) : nullptr;
}

std::string Extract(PackageDirectory* dir, int i, const char* key) {
  CSmartBuffer out;
  // The sentinel makes a failed extraction show up as a mismatch in the EXPECT message.
  if (!ExtractEntry(dir, i, key, &out)) return "<does not extract>";
  return std::string(reinterpret_cast<char*>(out.GetData()), static_cast<size_t>(out.GetSize()));
}

// What an independent writer makes of a compressed entry: zlib level 9, then the key.
Bytes Deflated(const Bytes& in, const char* key) {
  // compressBound gives the worst-case size. compress2 lowers len to the real size, and the vector
  // is then trimmed to it.
  uLongf len = compressBound(static_cast<uLong>(in.size()));
  Bytes out(len);
  EXPECT_EQ(Z_OK, compress2(out.data(), &len, in.data(), static_cast<uLong>(in.size()), 9));
  out.resize(len);
  return key ? Xor(out, key) : out;
}

Bytes Inflated(const unsigned char* p, size_t n) {
  // Output is capped at 64 KiB. Anything larger makes uncompress fail the EXPECT, which is ample
  // for the small directories here.
  Bytes out(1 << 16);
  uLongf len = out.size();
  EXPECT_EQ(Z_OK, uncompress(out.data(), &len, p, static_cast<uLong>(n)));
  out.resize(len);
  return out;
}

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// A zero-size null block is accepted and counted as a block. A negative size returns 0. GetBytes
// joins the blocks into a copy that GetSize does not count.
TEST(ChainedBuffer, JoinsBlocksInOrderAndCountsOnlyThem) {
  CChainedBuffer chain;
  EXPECT_EQ(0, chain.GetSize());
  EXPECT_EQ(nullptr, chain.GetBytes()) << "nothing to join";
  ASSERT_EQ(1, chain.AppendBlock(3, U("abc")));
  ASSERT_EQ(1, chain.AppendBlock(0, nullptr));
  ASSERT_EQ(1, chain.AppendBlock(2, U("de")));
  EXPECT_EQ(3u, chain.BlockCount());
  EXPECT_EQ(5, chain.GetSize());
  EXPECT_EQ(B("abcde"), BytesOf(chain));
  EXPECT_EQ(5, chain.GetSize()) << "the joined copy does not count";
  EXPECT_EQ(0, chain.AppendBlock(-1, U("x")));
  chain.Clear();
  EXPECT_EQ(0, chain.GetSize());
}

TEST(Archiver, EmptyCompressedArchiveIsHeaderAndThreeByteDirectory) {
  CArchiver a;
  // Reset gives room for four entries but none are added, so the inflated directory is version 1
  // with a count of 0.
  a.Reset(4);
  CSmartBuffer out;
  ASSERT_NE(nullptr, a.Build(&out));
  Bytes b = BytesOf(out);
  ASSERT_GE(b.size(), 4u);
  EXPECT_EQ(0xCF, b[0]);
  EXPECT_EQ(1, b[1]);
  // The length is read low byte first and must equal every byte after the header.
  EXPECT_EQ(b.size() - 4, static_cast<size_t>(b[2] | (b[3] << 8)));
  EXPECT_EQ((Bytes{1, 0, 0}), Inflated(b.data() + 4, b.size() - 4));
  auto dir = Parse(b);
  ASSERT_TRUE(dir);
  EXPECT_EQ(0, dir->count);
}

// Stored mode makes every byte predictable: the whole archive as a table.
TEST(Archiver, StoredArchiveIsExactlyTheHandWrittenBytes) {
  CArchiver a;
  a.SetMode(kModeStored);
  a.Reset(2);
  EXPECT_EQ(0, a.AddEntry(3, "a", U("xyz"), kKey));
  EXPECT_EQ(1, a.AddEntry(5, "Bc", U("hello"), kKey));
  CSmartBuffer out;
  ASSERT_NE(nullptr, a.Build(&out));
  const Bytes expected = {
      0xCF, 0x00, 0x18, 0x00,                                            // magic, stored, directory of 24 bytes
      0x01, 0x02, 0x00,                                                  // version 1, two entries
      0x01, 'a',  0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,        // "a": 3 stored, 3 unpacked
      0x02, 'B',  'c',  0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // "Bc": 5, 5
      'x',  'y',  'z',  'h',  'e',  'l',  'l',  'o',                     // the data, no gaps
  };
  EXPECT_EQ(expected, BytesOf(out));
}

// The store's mode: the archive as an independent writer would make it from hand-written
// directory bytes, and the reader of content packages gets the entries back.
TEST(Archiver, CompressedArchivesMatchAnIndependentWriterAndTheReader) {
  struct Entry {
    const char* name;
    std::string content;
  };
  // The second archive has 300 repeated bytes and a text with 0x01 and 0xFF in it, so non-text
  // bytes must also survive.
  const std::vector<std::vector<Entry>> archives = {
      {{"profile1", "one entry"}},
      {{"Easy", std::string(300, 'e')}, {"Hard", "second \x01\xFF entry"}},
  };
  for (const auto& entries : archives) {
    CArchiver a;
    a.Reset(static_cast<int32_t>(entries.size()));
    // The count's high byte is written as 0, which holds while fewer than 256 entries are used.
    Bytes directory = {0x01, static_cast<unsigned char>(entries.size()), 0x00};
    Bytes data;
    for (const Entry& e : entries) {
      Bytes stored = Deflated(B(e.content), kKey);
      directory.push_back(static_cast<unsigned char>(std::strlen(e.name)));
      Cat(&directory, B(e.name));
      // The stored size is that of the deflated, keyed bytes; the unpacked size is the content's,
      // in the order of the stored table.
      Le32(&directory, static_cast<uint32_t>(stored.size()));
      Le32(&directory, static_cast<uint32_t>(e.content.size()));
      Cat(&data, stored);
      ASSERT_GE(a.AddEntry(static_cast<int32_t>(e.content.size()), e.name, U(e.content.data()), kKey), 0);
    }
    // The directory itself is deflated without a key.
    Bytes block = Deflated(directory, nullptr);
    Bytes expected = {0xCF, 0x01};
    Le16(&expected, static_cast<uint32_t>(block.size()));
    Cat(&expected, block);
    Cat(&expected, data);

    CSmartBuffer out;
    ASSERT_NE(nullptr, a.Build(&out));
    Bytes got = BytesOf(out);
    EXPECT_EQ(expected, got) << entries.size() << " entries";
    // Inflating exactly the header's declared length must give back the hand-written directory.
    EXPECT_EQ(directory, Inflated(got.data() + 4, got[2] | (got[3] << 8)));
    auto dir = Parse(got);
    ASSERT_TRUE(dir);
    ASSERT_EQ(static_cast<int>(entries.size()), dir->count);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_STREQ(entries[i].name, dir->entries[i].name);
      EXPECT_EQ(entries[i].content, Extract(dir.get(), static_cast<int>(i), kKey));
    }
  }
}

// A name's length is one byte, so 255 fits and 256 is refused. Null names and negative sizes are
// refused too. Refused calls take no index, so the accepted ones get 0, 1 and 2.
TEST(Archiver, RefusesWhatTheFormatCannotHold) {
  CArchiver a;
  a.Reset(3);
  const std::string longest(255, 'n');
  EXPECT_EQ(0, a.AddEntry(1, longest.c_str(), U("x"), kKey));
  EXPECT_EQ(-1, a.AddEntry(1, (longest + "n").c_str(), U("x"), kKey)) << "a 256-byte name";
  EXPECT_EQ(-1, a.AddEntry(1, nullptr, U("x"), kKey));
  EXPECT_EQ(-1, a.AddEntry(-1, "neg", U("x"), kKey));
  EXPECT_EQ(1, a.AddEntry(1, "", U("x"), kKey)) << "an empty name fits the format";
  EXPECT_EQ(2, a.AddEntry(0, "empty", nullptr, kKey));
  // Reset(3) fixes the capacity, so a fourth entry is refused even though its name and size are
  // valid.
  EXPECT_EQ(-1, a.AddEntry(1, "full", U("x"), kKey)) << "beyond the capacity";
  EXPECT_EQ(3, a.Count());
  CSmartBuffer out;
  ASSERT_NE(nullptr, a.Build(&out));
  auto dir = Parse(BytesOf(out));
  ASSERT_TRUE(dir);
  ASSERT_EQ(3, dir->count) << "refused entries left nothing behind";
  EXPECT_EQ(longest, dir->entries[0].name);
  // Entry 1 is the one with the empty name.
  EXPECT_EQ("x", Extract(dir.get(), 1, kKey));
  // A zero-size entry takes no data bytes even in compressed mode.
  EXPECT_EQ(0u, dir->entries[2].storedSize);
}

TEST(Archiver, EntryCountStopsAt65535) {
  CArchiver a;
  // The capacity asked for is over 65,535, so the cap comes from the 16-bit count, not from Reset.
  a.Reset(70000);
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(i, a.AddStoredEntry("e", U("s"), 1, 1));
  EXPECT_EQ(-1, a.AddStoredEntry("e", U("s"), 1, 1)) << "the 65,536th entry";
  EXPECT_EQ(-1, a.AddEntry(1, "e", U("s"), kKey));
  CSmartBuffer out;
  ASSERT_NE(nullptr, a.Build(&out));
  auto dir = Parse(BytesOf(out));
  ASSERT_TRUE(dir);
  EXPECT_EQ(65535, dir->count);
}

// 258 names of 245 bytes make a stored directory of exactly 65,535 bytes; one byte more does not
// fit the 16-bit length field and must not be cut to it.
TEST(Archiver, DirectoryOverTheLengthFieldIsRefusedNotCut) {
  for (int extra : {0, 1}) {
    CArchiver a;
    a.SetMode(kModeStored);
    a.Reset(258);
    for (int i = 0; i < 258; ++i) {
      // 3 + 258 × (1 + 245 + 4 + 4) = 65,535. Lengthening only the first name by one byte makes
      // 65,536.
      std::string name(i == 0 ? 245 + extra : 245, static_cast<char>('a' + i % 26));
      ASSERT_EQ(i, a.AddEntry(0, name.c_str(), nullptr, nullptr));
    }
    CSmartBuffer out;
    // out starts holding "old", so the refused build can be seen to leave it empty.
    out.Assign(3, U("old"));
    if (extra == 0) {
      ASSERT_NE(nullptr, a.Build(&out));
      Bytes b = BytesOf(out);
      EXPECT_EQ(0xFF, b[2]);
      EXPECT_EQ(0xFF, b[3]);
      EXPECT_EQ(4u + 65535u, b.size());
    } else {
      EXPECT_EQ(nullptr, a.BuildHeader());
      EXPECT_EQ(nullptr, a.Build(&out));
      EXPECT_EQ(0, out.GetSize()) << "nothing built";
    }
  }
  // Compressed: names that do not compress.
  CArchiver a;
  // Raw, this directory is 3 + 400 × (1 + 255 + 4 + 4) = 105,603 bytes, and the test expects
  // deflate not to bring it under 65,536.
  a.Reset(400);
  uint32_t seed = 1;
  for (int i = 0; i < 400; ++i) {
    std::string name(255, ' ');
    // Each character is drawn from the 94 printable ASCII characters '!' to '~'.
    for (char& c : name) c = static_cast<char>('!' + ((seed = seed * 1103515245u + 12345u) >> 16) % 94);
    ASSERT_EQ(i, a.AddEntry(1, name.c_str(), U("x"), kKey));
  }
  CSmartBuffer out;
  EXPECT_EQ(nullptr, a.Build(&out));
  // The same out buffer still takes an archive after the refused build.
  EXPECT_EQ(S_OK, BuildSingleEntryArchive("fine", U("x"), 1, kKey, &out)) << "a small one still builds";
}

// An archive as a store finds it: entries a and B, each with its own content.
Bytes TwoTables(const char* key) {
  CArchiver a;
  a.Reset(2);
  // The upper-case "B" lets the replace cases check that an entry's old spelling is kept.
  a.AddEntry(3, "a", U("old"), key);
  a.AddEntry(4, "B", U("old2"), key);
  CSmartBuffer out;
  a.Build(&out);
  return BytesOf(out);
}

// Names match ignoring case, and '/' matches '\\'. A replaced entry keeps its place and spelling,
// and a new name goes last. The result is always compressed, even from a stored archive; there
// "x/y" reads back as "x\\y".
TEST(ReplacedArchive, KeepsOrderSpellingAndTheOtherEntries) {
  struct Case {
    const char* what;
    Bytes old;  // empty: no old archive
    const char* name;
    std::vector<std::string> names, contents;
  } cases[] = {
      {"replace b: old spelling B, same place", TwoTables(kKey), "b", {"a", "B"}, {"old", "new"}},
      {"replace A", TwoTables(kKey), "A", {"a", "B"}, {"new", "old2"}},
      {"append c", TwoTables(kKey), "c", {"a", "B", "c"}, {"old", "old2", "new"}},
      {"no old archive", {}, "Easy", {"Easy"}, {"new"}},
      {"empty old archive",
       [] {
         CArchiver a;
         a.Reset(0);
         CSmartBuffer out;
         a.Build(&out);
         return BytesOf(out);
       }(),
       "Easy",
       {"Easy"},
       {"new"}},
      {"stored old archive is compressed now",
       HandStored({{"x/y", "plain"}, {"z", "zz"}}),
       "Z",
       {"x\\y", "z"},
       {"plain", "new"}},
      {"'/' finds a name stored with '\\'", HandStored({{"x/y", "plain"}}), "X/Y", {"x\\y"}, {"new"}},
  };
  for (auto& c : cases) {
    // With no old archive, old stays null, and BuildReplacedArchive takes null as "none".
    std::unique_ptr<PackageDirectory> old;
    if (!c.old.empty()) {
      old = Parse(c.old);
      ASSERT_TRUE(old) << c.what;
    }
    CSmartBuffer out;
    ASSERT_EQ(S_OK, BuildReplacedArchive(old.get(), c.name, U("new"), 3, kKey, &out)) << c.what;
    Bytes got = BytesOf(out);
    // Header byte 1 is 1 for a compressed archive, as the first archiver tests show.
    EXPECT_EQ(1, got[1]) << c.what << ": compressed";
    auto dir = Parse(got);
    ASSERT_TRUE(dir) << c.what;
    std::vector<std::string> names, contents;
    for (int i = 0; i < dir->count; ++i) {
      names.push_back(dir->entries[i].name);
      contents.push_back(Extract(dir.get(), i, kKey));
    }
    EXPECT_EQ(c.names, names) << c.what;
    EXPECT_EQ(c.contents, contents) << c.what;
  }
}

// Guards against losing another store's entry that this key cannot read: it is carried over as it
// was, not emptied.
TEST(ReplacedArchive, CarriesEntriesItCannotReadOverUnchanged) {
  CArchiver a;
  a.Reset(3);
  // This entry is keyed with "another", so kKey cannot read it.
  a.AddEntry(6, "other key", U("theirs"), "another");
  a.AddEntry(3, "Easy", U("old"), kKey);
  a.AddEntry(4, "Hard", U("hard"), kKey);
  CSmartBuffer built;
  a.Build(&built);
  auto old = Parse(BytesOf(built));
  ASSERT_TRUE(old);
  CSmartBuffer out;
  ASSERT_EQ(S_OK, BuildReplacedArchive(old.get(), "easy", U("new"), 3, kKey, &out));
  auto dir = Parse(BytesOf(out));
  ASSERT_TRUE(dir);
  ASSERT_EQ(3, dir->count);
  EXPECT_EQ("theirs", Extract(dir.get(), 0, "another"));
  EXPECT_EQ("new", Extract(dir.get(), 1, kKey)) << "Easy and easy are one entry";
  EXPECT_STREQ("Easy", dir->entries[1].name);
  EXPECT_EQ("hard", Extract(dir.get(), 2, kKey)) << "writing Easy leaves Hard unchanged";
  // Entries 0 and 2 must keep identical stored bytes, which shows they were copied over without
  // being decoded and encoded again.
  for (int i : {0, 2}) {
    const PackageEntry &was = old->entries[i], &now = dir->entries[i];
    ASSERT_EQ(was.storedSize, now.storedSize);
    // Each offset points into the buffer owned by its own directory.
    EXPECT_EQ(0, std::memcmp(old->bytes->GetBytes() + was.offset, dir->bytes->GetBytes() + now.offset, was.storedSize));
  }
}

TEST(ReplacedArchive, RefusesWhatTheFormatCannotHold) {
  CSmartBuffer out;
  EXPECT_EQ(E_INVALIDARG, BuildReplacedArchive(nullptr, std::string(256, 'n').c_str(), U("x"), 1, kKey, &out));
  EXPECT_EQ(E_INVALIDARG, BuildReplacedArchive(nullptr, nullptr, U("x"), 1, kKey, &out));
  // Null data with size 1 is refused.
  EXPECT_EQ(E_INVALIDARG, BuildSingleEntryArchive("n", nullptr, 1, kKey, &out));
  // A full old archive takes a replacement but no 65,536th entry.
  CArchiver a;
  a.Reset(65535);
  // Entry 0 is named "first" so that "FIRST" finds it without regard to case. The replacement
  // keeps the count at 65,535 and succeeds; "new" would be the 65,536th entry.
  for (int i = 0; i < 65535; ++i) a.AddStoredEntry(i == 0 ? "first" : "e", U("s"), 1, 1);
  CSmartBuffer built;
  ASSERT_NE(nullptr, a.Build(&built));
  auto old = Parse(BytesOf(built));
  ASSERT_TRUE(old);
  EXPECT_EQ(S_OK, BuildReplacedArchive(old.get(), "FIRST", U("x"), 1, kKey, &out));
  // Refilling out shows that the E_FAIL build leaves it empty, not holding the earlier archive.
  out.Assign(3, U("old"));
  EXPECT_EQ(E_FAIL, BuildReplacedArchive(old.get(), "new", U("x"), 1, kKey, &out));
  EXPECT_EQ(0, out.GetSize());
}

}  // namespace
