/*
 * Exercises CSmallStr and its wide form CSmallStrW: copies sharing storage until one is changed,
 * ordering and case rules, searching and slicing, appending, trimming, plain and bounded
 * replacement, byte-for-unit conversion, and a length-prefixed stream format. The stream tests run
 * through VectorStream, an in-memory stream that records how it was read and can be told to fail
 * writes. Several tests feed sizes in the hundreds of thousands so that a slow algorithm or a
 * single huge allocation shows up as a failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/smallstr.h"

namespace {

// Each case copies a string, changes only the copy, and then expects the copy to have left the
// shared block while the original still reads " Abc ".
TEST(SmallStr, CopiesShareUntilOneChanges) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because captureless lambdas convert to it.
    void (*change)(CSmallStr&);
    const char* expected;
  };
  const Case cases[] = {
      {"assign", [](CSmallStr& s) { s = "other"; }, "other"},
      {"append", [](CSmallStr& s) { s.Append("!"); }, " Abc !"},
      {"trim", [](CSmallStr& s) { s.Trim(); }, "Abc"},
      {"lower", [](CSmallStr& s) { s.MakeLower(); }, " abc "},
      {"replace char", [](CSmallStr& s) { s.Replace('b', 'x'); }, " Axc "},
      {"replace text", [](CSmallStr& s) { s.Replace("bc", "z"); }, " Az "},
  };
  for (const Case& c : cases) {
    CSmallStr a(" Abc ");
    CSmallStr b(a);
    EXPECT_TRUE(a.SharesWith(b)) << c.name;
    c.change(b);
    EXPECT_FALSE(a.SharesWith(b)) << c.name;
    EXPECT_STREQ(" Abc ", a.Text()) << c.name;
    EXPECT_STREQ(c.expected, b.Text()) << c.name;
  }
}

// Both forms give the string its own storage as the source, so the text has to survive being both
// the source and the target.
TEST(SmallStr, AssigningItselfKeepsTheBlock) {
  CSmallStr a("x");
  CSmallStr& alias = a;
  a = alias;
  EXPECT_STREQ("x", a.Text());
  a.AssignIfDifferent(a.RawText());
  EXPECT_STREQ("x", a.Text());
}

// Compare and CompareNoCase return exactly -1, 0 or 1. A default-constructed string has no text
// and ranks below the empty text.
TEST(SmallStr, CompareRules) {
  CSmallStr none;
  CSmallStr empty("");
  CSmallStr abc("abc");
  EXPECT_EQ(-1, none.Compare(""));  // no text is less than anything, even the empty text
  EXPECT_EQ(0, empty.Compare(""));
  // A null argument ranks below any text, so "abc" compares greater than it.
  EXPECT_EQ(1, abc.Compare(nullptr));
  EXPECT_EQ(-1, abc.Compare("abd"));
  EXPECT_EQ(1, abc.Compare("ab"));
  // 'a' is 0x61 and 0xE9 stays 233 when read as unsigned, so "abc" ranks first and the result is
  // -1.
  EXPECT_EQ(-1, abc.Compare("\xE9"));  // bytes compare unsigned
  EXPECT_EQ(0, abc.CompareNoCase("ABC"));
  EXPECT_EQ(-1, none.CompareNoCase("x"));
  EXPECT_EQ(0, CSmallStr("\xC9").CompareNoCase("\xC9"));
  EXPECT_NE(0, CSmallStr("\xC9").CompareNoCase("\xE9"));  // only ASCII letters fold
}

// std::map orders keys with the case-sensitive comparison, so "Key" and "key" are two separate
// entries.
TEST(SmallStr, MapKeysAreCaseSensitive) {
  std::map<CSmallStr, int> m;
  m[CSmallStr("Key")] = 1;
  m[CSmallStr("key")] = 2;
  EXPECT_EQ(2u, m.size());
  EXPECT_EQ(1, m[CSmallStr("Key")]);
}

// Only "on", "true" and "1" count as true, with ASCII case ignored. Surrounding spaces, extra
// characters and other words such as "yes" make the text false.
TEST(SmallStr, IsTrueText) {
  const std::pair<const char*, bool> cases[] = {
      {"on", true},  {"ON", true},  {"oN", true},   {"true", true}, {"TrUe", true}, {"1", true},
      {" 1", false}, {"1 ", false}, {"yes", false}, {"0", false},   {"", false},    {"onn", false},
  };
  for (auto& c : cases) EXPECT_EQ(c.second, CSmallStr(c.first).IsTrueText()) << '"' << c.first << '"';
  EXPECT_FALSE(CSmallStr().IsTrueText());
}

// Positions are zero-based and -1 means not found. In "a/b\\c/d" the indices are a0 /1 b2 \3 c4 /5
// d6, so a search for '/' that starts at 7 begins past the end.
TEST(SmallStr, FindFamily) {
  CSmallStr s("a/b\\c/d");
  EXPECT_EQ(1, s.Find('/'));
  EXPECT_EQ(5, s.Find('/', 2));
  EXPECT_EQ(-1, s.Find('/', 7));
  EXPECT_EQ(-1, s.Find('z'));
  EXPECT_EQ(2, s.Find("b\\"));
  EXPECT_EQ(-1, CSmallStr().Find("a"));
  EXPECT_EQ(5, s.ReverseFind('/'));
  // These expectations match a search for either separator, '/' or '\\', starting at the given
  // index: from 2 it finds '\\' at 3, and from 6 only 'd' is left.
  EXPECT_EQ(1, s.FindOneOf(0));
  EXPECT_EQ(3, s.FindOneOf(2));
  EXPECT_EQ(-1, s.FindOneOf(6));
  EXPECT_EQ(-1, s.FindOneOf(-1));
  EXPECT_EQ(2, CSmallStrW(L"a,b,c").Count(L','));
}

// Counts that run past the end are clamped. Mid returns empty when the start is at the end, the
// start is negative, or the count is zero.
TEST(SmallStr, LeftRightMid) {
  CSmallStr s("hello");
  struct Case {
    CSmallStr got;
    const char* want;
  };
  const Case cases[] = {
      {s.Left(2), "he"},    {s.Left(9), "hello"}, {s.Left(0), ""},   {s.Right(3), "llo"}, {s.Right(9), "hello"},
      {s.Mid(1, 3), "ell"}, {s.Mid(3, 9), "lo"},  {s.Mid(5, 1), ""}, {s.Mid(-1, 2), ""},  {s.Mid(0, 0), ""},
  };
  int i = 0;
  for (const Case& c : cases) EXPECT_STREQ(c.want, c.got.Text()) << "case " << i++;
}

// AppendInt writes the value in decimal with its sign. Appending an empty or null text changes
// nothing.
TEST(SmallStr, AppendForms) {
  CSmallStr s;
  s.Append("ab");
  s.Append('c');
  s.AppendInt(-42);
  s.Append("");
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_STREQ("abc-42", s.Text());
  // The string is its own source here, so its whole text must appear twice afterwards.
  s.Append(s);  // appending itself
  EXPECT_STREQ("abc-42abc-42", s.Text());
  CSmallStrW w(L"x");
  // AppendOther widens each byte into one unit without UTF-8 decoding, so byte 0xE9 becomes unit
  // 0xE9.
  w.AppendOther("\xE9");
  EXPECT_EQ(2, w.GetLength());
  EXPECT_EQ(0xE9, static_cast<int>(w.Text()[1]));
}

// Trim strips spaces and \t\r\n\v\f from both ends. A string made only of spaces becomes empty.
TEST(SmallStr, Trim) {
  CSmallStr spaces("   ");
  spaces.Trim();
  EXPECT_TRUE(spaces.IsEmpty());
  CSmallStr a("a");
  CSmallStr copy(a);
  a.Trim();
  EXPECT_TRUE(a.SharesWith(copy));  // unchanged text keeps its block
  CSmallStr ws("\t\r\n\v\f x y \n");
  ws.Trim();
  EXPECT_STREQ("x y", ws.Text());
}

TEST(SmallStr, ReplaceText) {
  struct Case {
    const char* text;
    const char* find;
    const char* repl;
    const char* want;
  };
  const Case cases[] = {
      {"a''''b", "''", "'", "a'b"},  // restart rule: a run of four quotes collapses to one
      {"aXbXc", "X", "", "abc"},    {"abc", "z", "y", "abc"},
      {"aa", "a", "aa", "aaaa"},  // replacement holds the text: each occurrence once, so it ends
      {"xax", "a", "bab", "xbabx"}, {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    CSmallStr s(c.text);
    s.Replace(c.find, c.repl);
    EXPECT_STREQ(c.want, s.Text()) << c.text << " / " << c.find << " -> " << c.repl;
  }
  CSmallStr s("abc");
  s.Replace("b", nullptr);  // a null replacement counts as empty
  EXPECT_STREQ("ac", s.Text());
  // An empty search text matches nothing, so the string is left unchanged.
  s.Replace("", "x");
  EXPECT_STREQ("ac", s.Text());
}

// Replace with two characters returns how many characters it replaced. A string with no text
// reports 0.
TEST(SmallStr, ReplaceCharCounts) {
  CSmallStr p("a/b/c");
  EXPECT_EQ(2, p.Replace('/', '\\'));
  EXPECT_STREQ("a\\b\\c", p.Text());
  EXPECT_EQ(0, CSmallStr().Replace('a', 'b'));
}

// Each byte 0..255 maps to the unit of the same value in both directions; no code page is
// involved.
TEST(SmallStr, ConversionsAreByteForUnit) {
  CSmallStr narrow("A\xE9\xFF");
  CSmallStrW wide(narrow);
  ASSERT_EQ(3, wide.GetLength());
  EXPECT_EQ(0x41, static_cast<int>(wide.Text()[0]));
  EXPECT_EQ(0xE9, static_cast<int>(wide.Text()[1]));
  EXPECT_EQ(0xFF, static_cast<int>(wide.Text()[2]));
  CSmallStr back(wide);
  EXPECT_STREQ("A\xE9\xFF", back.Text());
  // Converting back builds a new block, so the result never shares storage with the original
  // narrow string.
  EXPECT_FALSE(back.SharesWith(narrow));
  const wchar_t high[] = {L'a', static_cast<wchar_t>(0x20AC), L'b', 0};
  EXPECT_STREQ("a?b", CSmallStr(high).Text());  // units above 0xFF have no narrow form
}

TEST(SmallStr, AssignFirstNAndAdopt) {
  CSmallStr s;
  s.Assign("abcdef", 3);
  EXPECT_STREQ("abc", s.Text());
  // A count larger than the text stops at the terminator. A count of 0 leaves no block at all, so
  // RawText is null.
  s.Assign("ab", 10);
  EXPECT_STREQ("ab", s.Text());
  s.Assign("ab", 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(nullptr, s.RawText());
  char* buf = new char[4];
  std::strcpy(buf, "xyz");
  // RawText returns the same pointer afterwards, so the adopted buffer becomes the string's
  // storage without a copy.
  s.Adopt(buf);
  EXPECT_EQ(buf, s.RawText());
  EXPECT_EQ(3, s.GetLength());
}

// A sequential stream over a byte vector, with an optional failure point.
struct VectorStream {
  std::vector<unsigned char> bytes;
  // pos is the read cursor into bytes, which Write only ever appends to.
  size_t pos = 0;
  int reads = 0;
  unsigned long largest_read = 0;  // the most bytes one Read was asked for
  bool fail_writes = false;
  // Write appends every byte it is given, unless fail_writes is set, in which case every call
  // returns E_FAIL.
  HRESULT Write(const void* p, unsigned long n, unsigned long* written) {
    if (fail_writes) return E_FAIL;
    const unsigned char* b = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), b, b + n);
    if (written) *written = n;
    return S_OK;
  }
  // A short read still returns S_OK and reports the real count in *got. For bytes {3,0}, a 4-byte
  // request gets 2, and the reader has to notice the shortfall itself.
  HRESULT Read(void* p, unsigned long n, unsigned long* got) {
    ++reads;
    if (n > largest_read) largest_read = n;
    size_t left = bytes.size() - pos;
    size_t k = n < left ? n : left;
    std::memcpy(p, bytes.data() + pos, k);
    pos += k;
    if (got) *got = static_cast<unsigned long>(k);
    return S_OK;
  }
};

// The format is a four-byte little-endian length followed by the characters, with no terminator.
// ReadFrom replaces the old text "old".
TEST(SmallStr, StreamRoundTrip) {
  VectorStream st;
  ASSERT_EQ(S_OK, CSmallStr("abc").WriteTo(&st));
  const std::vector<unsigned char> want = {3, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(want, st.bytes);
  CSmallStr back("old");
  ASSERT_EQ(S_OK, back.ReadFrom(&st));
  EXPECT_STREQ("abc", back.Text());
}

TEST(SmallStr, StreamEdgeCases) {
  VectorStream zero;
  zero.bytes = {0, 0, 0, 0};
  CSmallStr s("x");
  EXPECT_EQ(S_OK, s.ReadFrom(&zero));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(1, zero.reads);  // no read after a zero length

  VectorStream shortLen;
  shortLen.bytes = {3, 0};
  // Only two of the four length bytes are present, so ReadFrom returns E_FAIL.
  EXPECT_EQ(E_FAIL, s.ReadFrom(&shortLen));

  VectorStream shortText;
  shortText.bytes = {5, 0, 0, 0, 'a', 'b'};
  // A length of 5 with only two characters behind it fails and leaves the string empty, neither
  // partial nor "x".
  EXPECT_TRUE(FAILED(s.ReadFrom(&shortText)));
  EXPECT_TRUE(s.IsEmpty());

  VectorStream failing;
  failing.fail_writes = true;
  EXPECT_EQ(E_FAIL, CSmallStr("a").WriteTo(&failing));
  VectorStream empty;
  // A string with no text writes just its zero length: four bytes.
  EXPECT_EQ(S_OK, CSmallStr().WriteTo(&empty));
  EXPECT_EQ(4u, empty.bytes.size());
}

// Guards against trusting a stream's length: a 1 GB claim over three bytes allocated 1 GB first
// (on the 32-bit player an uncaught std::bad_alloc).
TEST(SmallStr, ReadFromDoesNotTrustTheLength) {
  VectorStream lying;
  lying.bytes = {0xF0, 0xFF, 0xFF, 0x3F, 'a', 'b', 'c'};
  CSmallStr s("x");
  EXPECT_EQ(E_FAIL, s.ReadFrom(&lying));
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_LE(lying.largest_read, 65536u) << "read in pieces, never into a block of the claimed size";

  // 200,000 characters is more than 65,536, so at least four pieces have to be read and joined in
  // order.
  VectorStream big;
  std::string text(200000, 'q');
  ASSERT_EQ(S_OK, CSmallStr(text.c_str()).WriteTo(&big));
  ASSERT_EQ(S_OK, s.ReadFrom(&big));
  EXPECT_EQ(text, s.Text()) << "a long text arrives whole across the pieces";
}

// Guards against replacing in time quadratic in the text: each replacement copied the whole text,
// so 400,000 quotes collapsing to one took some 10^11 steps.
TEST(SmallStr, ReplaceIsLinear) {
  CSmallStr quotes(std::string(400000, '\'').c_str());
  quotes.Replace("''", "'");
  EXPECT_STREQ("'", quotes.Text());
  std::string ab;
  for (int i = 0; i < 200000; ++i) ab += "ab";
  CSmallStr s(ab.c_str());
  s.Replace("b", "");
  EXPECT_EQ(std::string(200000, 'a'), s.Text());
}

// maxLength caps the length of the result. steps is a budget that ReplaceBounded lowers as it
// works and that the test reads back.
struct BoundCase {
  const char* what;
  const char* text;
  const char* find;
  const char* repl;
  int32_t maxLength;
  int64_t steps;
  bool done;
  const char* want;  // the text afterwards
};

// Guards against rewriting without end: under the restart rule "ab" -> "bbaa" grows "aab" forever.
TEST(SmallStr, ReplaceBoundedStopsAtItsBounds) {
  // When ReplaceBounded returns false, the text is expected to be exactly as it was before. "too
  // few steps" needs more than a budget of 30 for its twenty leading a's.
  const BoundCase cases[] = {
      {"fits", "x#A#y#A#", "#A#", "12", 100, 100, true, "x12y12"},
      {"restart rule kept", "a''''b", "''", "'", 100, 100, true, "a'b"},
      {"grows without end", "aab", "ab", "bbaa", 1000, 1000000, false, "aab"},
      {"result too long", "#A##A#", "#A#", "123456", 10, 100, false, "#A##A#"},
      {"too few steps", "aaaaaaaaaaaaaaaaaaaab", "ab", "b", 100, 30, false, "aaaaaaaaaaaaaaaaaaaab"},
      {"no occurrence", "abc", "x", "y", 1, 3, true, "abc"},
  };
  for (const BoundCase& c : cases) {
    CSmallStr s(c.text);
    int64_t steps = c.steps;
    EXPECT_EQ(c.done, s.ReplaceBounded(c.find, c.repl, c.maxLength, &steps)) << c.what;
    EXPECT_STREQ(c.want, s.Text()) << c.what;
    // The budget that comes back is never larger than the one handed in.
    EXPECT_LE(steps, c.steps) << c.what;
  }
}

}  // namespace
