/*
 * Drives CHighScoreManager through one table of cases covering score order, the keep limit of
 * WriteTo, and placement by PutScore. Each case builds its starting table by appending with
 * PutScore and applies the one operation named by Op. A kRank case then compares the table in
 * memory. Every other case writes the table with the case's keep, reads the bytes into a fresh
 * table, compares that, and checks that every written byte was consumed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persist/high_scores.h"

namespace {

using Texts = std::vector<std::string>;

enum class Op {
  kRank,   // IHS: InsertScore on the loaded table, nothing written; the place
  kAdd,    // SHS: InsertScore, then WriteTo(keep); the table as written
  kPut,    // SHIP: PutScore(place, text, keep == 0), then WriteTo(keep or -1); the status
  kWrite,  // WriteTo(keep) alone
};

struct Case {
  const char* what;
  Texts table;
  Op op;
  int place;  // kPut
  int keep;   // kAdd, kPut, kWrite
  const char* text;
  int answer;    // kRank, kAdd: the place; kPut: the status
  Texts result;  // the table as written (kRank: as sorted in memory)
};

// Gives prefix+from up to prefix+(n-1): Numbered(10, "t") is t0 to t9, and Numbered(9, "t", 1) is
// t1 to t8.
Texts Numbered(int n, const char* prefix, int from = 0) {
  Texts t;
  for (int i = from; i < n; ++i) t.push_back(prefix + std::to_string(i));
  return t;
}
Texts Join(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The score order, the keep rules and SHIP placement in one table; every example of the
// high-score rules appears here.
const Case kCases[] = {
    // The order: leading numbers field by field, larger first.
    {"100 7 before 100 5", {"100 7"}, Op::kRank, 0, 0, "100 5", 1, {"100 7", "100 5"}},
    {"100 7 goes before 100 5", {"100 5"}, Op::kRank, 0, 0, "100 7", 0, {"100 7", "100 5"}},
    {"100 3 ranks above 100", {"100"}, Op::kRank, 0, 0, "100 3", 0, {"100 3", "100"}},
    {"100 ranks below 100 3", {"100 3"}, Op::kRank, 0, 0, "100", 1, {"100 3", "100"}},
    {"250 ranks above 100 99", {"100 99"}, Op::kRank, 0, 0, "250", 0, {"250", "100 99"}},
    {"abc counts as 0", {"1", "-1"}, Op::kRank, 0, 0, "abc", 1, {"1", "abc", "-1"}},
    {"an empty text counts as 0", {"1", "-1"}, Op::kRank, 0, 0, "", 1, {"1", "", "-1"}},
    {"a sign and digits, then anything", {"+7x Ann", "-3"}, Op::kRank, 0, 0, "6", 1, {"+7x Ann", "6", "-3"}},
    {"a trailing space still goes on", {"100"}, Op::kRank, 0, 0, "100 ", 0, {"100 ", "100"}},
    {"numbers beyond 32 bits saturate",
     {"99999999999"},
     Op::kRank,
     0,
     0,
     "2147483647",
     1,
     {"99999999999", "2147483647"}},
    {"further fields decide", {"100 5 9", "100 5 1"}, Op::kRank, 0, 0, "100 5 4", 1, {"100 5 9", "100 5 4", "100 5 1"}},
    // Rank on an empty or missing table.
    {"IHS on an empty table answers 0", {}, Op::kRank, 0, 0, "42", 0, {"42"}},
    // Equal texts keep their order; the place is the earlier one's.
    {"two equal scores: the later after", {"100", "50"}, Op::kAdd, 0, 10, "50", 1, {"100", "50", "50"}},
    {"equal numbers keep insertion order", {"5 b", "5"}, Op::kRank, 0, 0, "5", 1, {"5 b", "5", "5"}},
    // SHS and keep.
    {"SHS below a full table keeps it unchanged",
     {"300", "200", "100"},
     Op::kAdd,
     0,
     3,
     "50",
     3,
     {"300", "200", "100"}},
    {"IHS of that score answers 3", {"300", "200", "100"}, Op::kRank, 0, 0, "50", 3, {"300", "200", "100", "50"}},
    {"SHS with keep 0 empties the table", {"300", "200"}, Op::kAdd, 0, 0, "250", 1, {}},
    {"SHS with the default keep 10 cuts to 10",
     {"20", "19", "18", "17", "16", "15", "14", "13", "12", "11"},
     Op::kAdd,
     0,
     10,
     "0",
     10,
     {"20", "19", "18", "17", "16", "15", "14", "13", "12", "11"}},
    {"SHS keep -1 keeps all", {"3", "2"}, Op::kAdd, 0, -1, "1", 2, {"3", "2", "1"}},
    {"SHS keep -2 is a very large limit", {"3", "2"}, Op::kAdd, 0, -2, "1", 2, {"3", "2", "1"}},
    {"SHS keep above the size keeps all", {"3"}, Op::kAdd, 0, 5, "4", 0, {"4", "3"}},
    // SHIP.
    {"SHIP past the end fills with empty texts",
     {"a", "b"},
     Op::kPut,
     5,
     10,
     "new",
     S_OK,
     {"a", "b", "", "", "", "new"}},
    {"SHIP at the end appends", {"a", "b"}, Op::kPut, 2, 10, "new", S_OK, {"a", "b", "new"}},
    {"SHIP keep 0 replaces", {"a", "b", "c"}, Op::kPut, 1, 0, "X", S_OK, {"a", "X", "c"}},
    {"SHIP keep 0 past the end appends", {"a"}, Op::kPut, 1, 0, "X", S_OK, {"a", "X"}},
    {"SHIP keep 10 inserts and cuts to 10", Numbered(10, "t"), Op::kPut, 1, 10, "X", S_OK,
     Join({"t0", "X"}, Numbered(9, "t", 1))},
    {"SHIP does not sort", {"1", "2"}, Op::kPut, 0, -1, "0", S_OK, {"0", "1", "2"}},
    {"SHIP with a negative place changes nothing", {"a", "b"}, Op::kPut, -1, 10, "X", E_INVALIDARG, {"a", "b"}},
    {"SHIP far past the end is refused", {"a"}, Op::kPut, 2000000000, 10, "X", E_INVALIDARG, {"a"}},
    // WriteTo keep alone.
    {"keep -1 writes all", {"a", "b"}, Op::kWrite, 0, -1, nullptr, 0, {"a", "b"}},
    {"keep INT_MIN writes all", {"a", "b"}, Op::kWrite, 0, INT32_MIN, nullptr, 0, {"a", "b"}},
    {"keep 1 writes the first", {"a", "b"}, Op::kWrite, 0, 1, nullptr, 0, {"a"}},
    {"keep 0 writes none", {"a", "b"}, Op::kWrite, 0, 0, nullptr, 0, {}},
};

Texts TextsOf(const CHighScoreManager& t) {
  Texts out;
  for (const CSmallStr& s : t.Scores()) out.push_back(s.Text());
  return out;
}

TEST(HighScoreRules, OneTableOfCases) {
  for (const Case& c : kCases) {
    CHighScoreManager table;
    // Inserting at the current size appends, so the table starts in the case's given order,
    // unsorted.
    for (const std::string& s : c.table) table.PutScore(static_cast<int>(table.Scores().size()), s.c_str(), false);
    // Guards the premise: if building the table reordered it, the case's expectations would not
    // apply.
    ASSERT_EQ(c.table, TextsOf(table)) << c.what;
    int answer = 0;
    int keep = c.keep;
    switch (c.op) {
      // InsertScore sorts the text into place and returns its index; for example, 50 into 300,
      // 200, 100 lands at index 3.
      case Op::kRank: answer = table.InsertScore(c.text); break;
      case Op::kAdd: answer = table.InsertScore(c.text); break;
      case Op::kPut:
        // keep == 0 tells PutScore to replace the text at place instead of inserting before it.
        answer = table.PutScore(c.place, c.text, c.keep == 0);
        // Replacement was already chosen, so the write keeps everything rather than writing an
        // empty table.
        if (keep == 0) keep = -1;
        break;
      case Op::kWrite: break;
    }
    EXPECT_EQ(c.answer, answer) << c.what;
    if (c.op == Op::kRank) {
      // kRank is checked in memory, where InsertScore leaves the table uncut even past a full
      // size.
      EXPECT_EQ(c.result, TextsOf(table)) << c.what;
      continue;
    }
    CByteStream out;
    // The write keeps only the first keep texts, so 0 writes none. The negative keeps tried here
    // (-1, -2 and INT32_MIN) all write every text.
    ASSERT_EQ(S_OK, table.WriteTo(&out, keep)) << c.what;
    out.Rewind();
    CHighScoreManager written;
    ASSERT_EQ(S_OK, written.ReadFrom(&out)) << c.what;
    EXPECT_EQ(c.result, TextsOf(written)) << c.what;
    // Nothing may follow the last text, so a reader of the written bytes stops exactly at the end.
    EXPECT_EQ(0u, out.Remaining()) << c.what;
  }
}

}  // namespace
