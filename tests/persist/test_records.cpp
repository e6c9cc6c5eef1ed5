/*
 * Checks the binary records of the three stores (save sets, high-score tables and registry values)
 * against hand-written bytes. It also covers their text listings, how damaged records are refused,
 * and how records travel inside single-entry archives. Each record is a little-endian 32-bit count
 * followed by items built from 32-bit length-prefixed texts. StreamOf and BytesOf move between
 * byte vectors and CByteStream, so each test can compare whole records.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/package.h"
#include "hand_package.h"
#include "persist/archiver.h"
#include "persist/byte_stream.h"
#include "persist/high_scores.h"
#include "persist/save_set.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"

namespace {

CByteStream StreamOf(const Bytes& b) { return CByteStream(b.data(), b.size()); }
Bytes BytesOf(const CByteStream& s) { return s.Bytes(); }
// Builds the string from GetLength rather than a terminator, so texts holding a zero byte still
// compare whole.
std::string Str(const CSmallStr& s) { return std::string(s.Text(), static_cast<size_t>(s.GetLength())); }

// A save set of two saves: a negative slot, an empty title and UTF-8 data.
const Bytes kSaveSetEntry = {
    0x02, 0x00, 0x00, 0x00,                                       // two saves
    0x01, 0x00, 0x00, 0x00,                                       // slot 1
    0x07, 0x00, 0x00, 0x00, 'L',  'e',  'v', 'e', 'l', ' ', '2',  // title
    0x03, 0x00, 0x00, 0x00, 'x',  '=',  '5',                      // data
    0xFF, 0xFF, 0xFF, 0xFF,                                       // slot -1
    0x00, 0x00, 0x00, 0x00,                                       // empty title
    0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9,                           // data "é"
};

// A table of three texts, the last empty.
const Bytes kScoreEntry = {
    0x03, 0x00, 0x00, 0x00,                           // three texts
    0x03, 0x00, 0x00, 0x00, '2', '5', '0',            // "250"
    0x05, 0x00, 0x00, 0x00, '1', '0', '0', ' ', '7',  // "100 7"
    0x00, 0x00, 0x00, 0x00,                           // ""
};

// Two values in byte order of their names: "Sound" before "level".
const Bytes kRegistryEntry = {
    0x02, 0x00, 0x00, 0x00,                           // two pairs
    0x05, 0x00, 0x00, 0x00, 'S', 'o', 'u', 'n', 'd',  // name
    0x01, 0x00, 0x00, 0x00, '0',                      // value
    0x05, 0x00, 0x00, 0x00, 'l', 'e', 'v', 'e', 'l',  // name
    0x01, 0x00, 0x00, 0x00, '3',                      // value
};

// SetSave order is record order: slot 1 was set first, so it is written first. Slot -1 is written
// as four 0xFF bytes and the empty title as a bare zero length.
TEST(SaveRecords, WriteGivesTheHandWrittenBytesAndReadsBack) {
  CSaveManager saves;
  saves.SetSave(1, "Level 2", "x=5");
  saves.SetSave(-1, "", "\xC3\xA9");
  CByteStream out;
  ASSERT_EQ(S_OK, saves.WriteTo(&out));
  EXPECT_EQ(kSaveSetEntry, BytesOf(out));

  // Reading the same bytes back gives the saves in record order, with the negative slot and the
  // two-byte UTF-8 data intact.
  CByteStream in = StreamOf(kSaveSetEntry);
  CSaveManager read;
  ASSERT_EQ(S_OK, read.ReadFrom(&in));
  ASSERT_EQ(2u, read.Saves().size());
  const CSave& first = read.Saves().front();
  const CSave& second = read.Saves().back();
  EXPECT_EQ(1, first.slot);
  EXPECT_EQ("Level 2", Str(first.title));
  EXPECT_EQ("x=5", Str(first.data));
  EXPECT_EQ(-1, second.slot);
  EXPECT_EQ("", Str(second.title));
  EXPECT_EQ("\xC3\xA9", Str(second.data));
}

// Slot 3 keeps its first position after being stored again, so a replacement never moves a save to
// the end of the record.
TEST(SaveRecords, SetSaveReplacesInPlaceAndRemoveTakesTheFirst) {
  CSaveManager saves;
  saves.SetSave(3, "a", "1");
  saves.SetSave(1, "b", "2");
  saves.SetSave(3, "c", "3");  // second store to slot 3: same place, new title and data
  ASSERT_EQ(2u, saves.Saves().size());
  EXPECT_EQ(3, saves.Saves().front().slot);
  EXPECT_EQ("c", Str(saves.Saves().front().title));
  CSmallStr data;
  ASSERT_TRUE(saves.GetData(3, &data));
  EXPECT_EQ("3", Str(data));
  // A missing slot is reported as false by GetData but as E_FAIL by RemoveSlot.
  EXPECT_FALSE(saves.GetData(7, &data));
  EXPECT_EQ(E_FAIL, saves.RemoveSlot(7));
  // Removing slot 3 leaves slot 1, which was stored second, as the only save.
  EXPECT_EQ(S_OK, saves.RemoveSlot(3));
  ASSERT_EQ(1u, saves.Saves().size());
  EXPECT_EQ(1, saves.Saves().front().slot);
}

TEST(SaveRecords, ListTextKeepsTitlesUnescaped) {
  CSaveManager saves;
  CSmallStr text;
  // An empty set still gives the opening and closing tags, each on its own line.
  saves.ToXml(&text);
  EXPECT_EQ("<saves>\n</saves>", Str(text));
  saves.SetSave(2, "say \"hi\" <now>", "d");
  saves.SetSave(-5, "", "");
  saves.ToXml(&text);
  // Each save is one tab-indented line with the title as n, then the slot as s. Quotes and angle
  // brackets in the title are copied as they are.
  EXPECT_EQ("<saves>\n\t<save n=\"say \"hi\" <now>\" s=\"2\"/>\n\t<save n=\"\" s=\"-5\"/>\n</saves>", Str(text));
}

// The score record has nothing after its texts, so reading it and then writing with keep -1 must
// reproduce the input byte for byte.
TEST(ScoreRecords, WriteGivesTheHandWrittenBytesAndReadsBack) {
  CHighScoreManager table;
  CByteStream in = StreamOf(kScoreEntry);
  ASSERT_EQ(S_OK, table.ReadFrom(&in));
  std::vector<std::string> texts;
  for (const CSmallStr& s : table.Scores()) texts.push_back(Str(s));
  EXPECT_EQ((std::vector<std::string>{"250", "100 7", ""}), texts);
  CByteStream out;
  ASSERT_EQ(S_OK, table.WriteTo(&out, -1));
  EXPECT_EQ(kScoreEntry, BytesOf(out));
}

TEST(ScoreRecords, TableTextKeepsTextsUnescaped) {
  CHighScoreManager table;
  CSmallStr text;
  table.ToXml(&text);
  EXPECT_EQ("<highscores>\n</highscores>", Str(text));
  // With false, PutScore inserts at the given place, so places 0 and then 1 on an empty table
  // append in order.
  table.PutScore(0, "100 \"Ann\"", false);
  table.PutScore(1, "", false);
  table.ToXml(&text);
  EXPECT_EQ("<highscores>\n\t<score value=\"100 \"Ann\"\"/>\n\t<score value=\"\"/>\n</highscores>", Str(text));
}

// Pairs are written in byte order of their names, so "Sound" (uppercase sorts before lowercase)
// comes before "level" whatever order they were set in. The repeated SetValue leaves a single pair
// holding the later value.
TEST(RegistryRecords, WriteGivesTheHandWrittenBytesAndReadsBack) {
  CVirtualRegistryManager reg;
  reg.SetValue("level", "9");
  reg.SetValue("Sound", "0");
  reg.SetValue("level", "3");  // replaces
  CByteStream out;
  ASSERT_EQ(S_OK, reg.WriteTo(&out));
  EXPECT_EQ(kRegistryEntry, BytesOf(out));

  CVirtualRegistryManager read;
  CByteStream in = StreamOf(kRegistryEntry);
  ASSERT_EQ(S_OK, read.ReadFrom(&in));
  CSmallStr v;
  ASSERT_TRUE(read.GetValue("level", &v));
  EXPECT_EQ("3", Str(v));
  // Lookups compare names byte for byte, and a null name finds nothing instead of failing.
  EXPECT_FALSE(read.GetValue("Level", &v)) << "names are case-sensitive";
  EXPECT_FALSE(read.GetValue(nullptr, &v));
}

TEST(RegistryRecords, ValuesOfAnyBytesAndRepeatedNamesReadBack) {
  // A repeated name keeps its last value; an empty name is a name like any other.
  Bytes entry = {0x03, 0,   0,    0, 0x01, 0, 0,    0,   'a',  0x01, 0, 0, 0, '1', 0x01, 0, 0,
                 0,    'a', 0x03, 0, 0,    0, '\t', '=', 0x01, 0,    0, 0, 0, 0,   0,    0, 0};
  CVirtualRegistryManager reg;
  CByteStream in = StreamOf(entry);
  ASSERT_EQ(S_OK, reg.ReadFrom(&in));
  // The repeated name collapses into one entry, so only two values remain.
  EXPECT_EQ(2u, reg.Values().size());
  CSmallStr v;
  ASSERT_TRUE(reg.GetValue("a", &v));
  // The value is compared by length because it holds a control byte; it is the later of the
  // repeated name's two values.
  EXPECT_EQ(std::string("\t=\x01", 3), Str(v));
  ASSERT_TRUE(reg.GetValue("", &v));
  EXPECT_EQ("", Str(v));
}

// Damaged entries of every store: each must fail cleanly, and a count or a length that the entry
// cannot hold must fail before anything is allocated for it (the sanitizers would catch a huge
// allocation or a read past the end).
TEST(DamagedEntries, FailWithoutTrustingCounts) {
  using Reader = std::function<HRESULT(CByteStream*)>;
  // Each reader parses into a fresh manager, so a partial result from one case cannot leak into
  // the next.
  Reader saves = [](CByteStream* s) { return CSaveManager().ReadFrom(s); };
  Reader scores = [](CByteStream* s) { return CHighScoreManager().ReadFrom(s); };
  Reader registry = [](CByteStream* s) { return CVirtualRegistryManager().ReadFrom(s); };
  // The announced count far exceeds what the twelve bytes after it could hold.
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A count of one, followed by a first length field far larger than the bytes that follow it.
  const Bytes hugeText = {0x01, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0};
  // Minimum item sizes are 12 bytes for a save (slot plus two lengths), 4 for a score text and 8
  // for a registry pair. The cases one byte short fail and the cases with exactly enough pass, so
  // the bound is exact. A missing count fails, but a zero count is a valid empty record.
  struct Case {
    const char* what;
    Reader read;
    Bytes bytes;
    HRESULT expected;
  } cases[] = {
      {"saves: empty entry", saves, {}, E_FAIL},
      {"saves: three bytes", saves, {1, 0, 0}, E_FAIL},
      {"saves: huge count", saves, huge, E_FAIL},
      {"saves: one save needs 12 bytes", saves, {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, E_FAIL},
      {"saves: one empty save", saves, {1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, S_OK},
      {"saves: title past the end", saves, {1, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}, E_FAIL},
      {"saves: huge title length", saves, {1, 0, 0, 0, 7, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, E_FAIL},
      {"saves: no saves", saves, {0, 0, 0, 0}, S_OK},
      {"scores: empty entry", scores, {}, E_FAIL},
      {"scores: huge count", scores, huge, E_FAIL},
      {"scores: two texts need 8 bytes", scores, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, E_FAIL},
      {"scores: two empty texts", scores, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, S_OK},
      {"scores: huge text length", scores, hugeText, E_FAIL},
      {"registry: empty entry", registry, {}, E_FAIL},
      {"registry: huge count", registry, huge, E_FAIL},
      {"registry: a pair needs 8 bytes", registry, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, E_FAIL},
      {"registry: value past the end", registry, {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'a'}, E_FAIL},
      {"registry: huge name length", registry, hugeText, E_FAIL},
  };
  for (auto& c : cases) {
    CByteStream in = StreamOf(c.bytes);
    EXPECT_EQ(c.expected, c.read(&in)) << c.what;
  }
}

TEST(DamagedEntries, SavesReadBeforeAFailureStay) {
  Bytes entry = kSaveSetEntry;
  // Dropping the last byte cuts the second save's two-byte data down to one.
  entry.resize(entry.size() - 1);  // the second save's data is one byte short
  CSaveManager saves;
  CByteStream in = StreamOf(entry);
  // ReadFrom keeps each save as soon as it is parsed and does not roll back, so the first save
  // survives the failure.
  EXPECT_EQ(E_FAIL, saves.ReadFrom(&in));
  ASSERT_EQ(1u, saves.Saves().size());
  EXPECT_EQ(1, saves.Saves().front().slot);
}

// The store files end to end: the record inside a one-entry archive, read with the reader of the
// content packages and the store's key; another key does not extract.
TEST(StoreFiles, RecordsTravelInsideArchivesScrambledWithTheirKey) {
  struct Case {
    const char* what;
    const char* name;
    const Bytes& entry;
    const char* key;
  } cases[] = {
      {"save set", "profile1", kSaveSetEntry, kSavesKey},
      {"score table", "Easy", kScoreEntry, kScoresKey},
      {"registry scope", kAllUsersScope, kRegistryEntry, kRegistryKey},
  };
  for (auto& c : cases) {
    CSmartBuffer file;
    // The record becomes the only entry of an archive scrambled with the store's key, and
    // ParsePackage must then find exactly one entry.
    ASSERT_EQ(S_OK, BuildSingleEntryArchive(c.name, c.entry.data(), static_cast<int32_t>(c.entry.size()), c.key, &file))
        << c.what;
    PackageDirectory dir;
    ASSERT_EQ(1, ParsePackage(std::make_unique<CSmartBuffer>(file), &dir)) << c.what;
    CSmartBuffer got;
    // FindEntry returns 1 and the entry's original bytes when given the key the archive was built
    // with.
    ASSERT_EQ(1, FindEntry(&dir, c.name, &got, c.key)) << c.what;
    EXPECT_EQ(c.entry, Bytes(got.GetData(), got.GetData() + got.GetSize())) << c.what;
    // Every other store key, and the empty key, must fail to extract, so no key can stand in for
    // another.
    for (const char* other : {kSavesKey, kScoresKey, kRegistryKey, ""}) {
      if (std::string(other) == c.key) continue;
      EXPECT_EQ(0, FindEntry(&dir, c.name, &got, other)) << c.what << " read with key '" << other << "'";
    }
  }
}

TEST(StoreFiles, KeysAreEightPrintableCharactersEachTheirOwn) {
  for (const char* key : {kSavesKey, kScoresKey, kRegistryKey}) {
    ASSERT_EQ(8u, std::string(key).size()) << key;
    // Characters from '!' to '~' are the printable range without the space.
    for (const char* c = key; *c; ++c) EXPECT_TRUE(*c >= '!' && *c <= '~') << key;
  }
  EXPECT_NE(std::string(kSavesKey), kScoresKey);
  EXPECT_NE(std::string(kSavesKey), kRegistryKey);
  EXPECT_NE(std::string(kScoresKey), kRegistryKey);
  EXPECT_STREQ("bstscore.dat", kHighScoreFile);
  EXPECT_STREQ("localrgs.dat", kRegistryFile);
  EXPECT_STREQ(".DEFAULT", kAllUsersScope);
}

TEST(ByteStream, TextsReadBackAndEmptyTakesFourBytes) {
  CByteStream s;
  ASSERT_EQ(S_OK, CSmallStr("abc").WriteTo(&s));
  ASSERT_EQ(S_OK, CSmallStr("").WriteTo(&s));
  // Each text is a four-byte length followed by its bytes with no terminator, so the empty text
  // costs exactly four bytes.
  EXPECT_EQ((Bytes{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}), s.Bytes());
  s.Rewind();
  CSmallStr a, b, c;
  EXPECT_EQ(S_OK, ReadText(&s, &a));
  EXPECT_EQ(S_OK, ReadText(&s, &b));
  // A third read finds no length field and fails.
  EXPECT_EQ(E_FAIL, ReadText(&s, &c)) << "nothing left";
  EXPECT_EQ("abc", Str(a));
  EXPECT_EQ("", Str(b));
  unsigned long done = 99;
  char byte;
  // Read at the end returns S_OK and reports zero bytes through done, so a caller has to check the
  // count and not only the status.
  EXPECT_EQ(S_OK, s.Read(&byte, 1, &done)) << "a short read is not an error";
  EXPECT_EQ(0u, done);
}

}  // namespace
