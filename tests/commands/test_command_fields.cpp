// Field layouts of the host commands, one table per layout.
#include <gtest/gtest.h>

#include <string>

#include "commands/command_fields.h"
#include "commands/command_table.h"

using namespace cmdfields;

namespace {

// N narrows a wide result through CSmallStr so it can be compared with plain literals. W builds
// wide input from a narrow literal.
std::string N(const CSmallStrW& w) { return std::string(CSmallStr(w).Text()); }
CSmallStrW W(const char* s) { return CSmallStrW(s); }

// The cases show how ReadInt treats its text. Leading blanks and tabs are skipped, one sign is
// allowed, and digits are read up to the first other character ("1e3" gives 1). Out-of-range
// values stop at the int limits. The fallback is used only for empty text: "" gives 10, but "abc"
// and "-" give 0.
TEST(CommandFields, ReadIntTable) {
  struct Case {
    const char* text;
    int fallback;
    int want;
  } cases[] = {
      {"12", 0, 12},
      {"  -7x", 0, -7},
      {"+3", 0, 3},
      {"abc", 10, 0},
      {"", 10, 10},
      {"-", 5, 0},
      {"\t 42 7", 0, 42},
      {"99999999999", 0, 2147483647},
      {"-99999999999", 0, -2147483647 - 1},
      {"0012", 0, 12},
      {"1e3", 0, 1},
  };
  // The streamed text names the failing case, because the loop would otherwise report every case
  // at the same place.
  for (const Case& c : cases) EXPECT_EQ(ReadInt(W(c.text), c.fallback), c.want) << "text '" << c.text << "'";
}

// N separators give N+1 pieces, empty ones included. "a||b|" has three '|' and gives a, "", b, "".
// Empty text gives one empty piece.
TEST(CommandFields, SplitKeepsEmptyPieces) {
  auto p = Split(W("a||b|"), '|');
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(N(p[0]), "a");
  EXPECT_EQ(N(p[1]), "");
  EXPECT_EQ(N(p[2]), "b");
  EXPECT_EQ(N(p[3]), "");
  EXPECT_EQ(Split(W(""), '|').size(), 1u);
}

// SK, LK, ES and GHS skip one separator after the code, and a missing separator fails. SUK and LUK
// take everything right after the code, so "SUK|volume" keeps the '|'. Some codes also have a
// minimum text length: "SK|" passes with an empty tail, but "ES|" is too short.
TEST(CommandFields, TailTable) {
  struct Case {
    const wchar_t* code;
    const char* text;
    bool ok;
    const char* want;
  } cases[] = {
      {L"SK", "SK|volume", true, "volume"},  // SK skips the separator
      {L"SK", "SK", false, ""},              // no separator to skip
      {L"SK", "SK|", true, ""},
      {L"LK", "LK|volume", true, "volume"},
      {L"SUK", "SUKvolume", true, "volume"},  // SUK: name right after the code
      {L"SUK", "SUK|volume", true, "|volume"},
      {L"SUK", "SUK", true, ""},
      {L"LUK", "LUKvolume", true, "volume"},
      {L"ES", "ES|x", true, "x"},
      {L"ES", "ES|", false, ""},  // below ES's minimum of 4
      {L"GHS", "GHS|top", true, "top"},
      {L"GHS", "GHS|", false, ""},
  };
  for (const Case& c : cases) {
    CSmallStrW out;
    // The whole command text, code included, goes to Tail. The layout found from the code tells it
    // where the fields begin.
    bool ok = Tail(W(c.text), LayoutOf(c.code), &out);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_EQ(N(out), c.want) << c.text;
    }
  }
}

// The separator is whatever character follows the code ('|', '#', '-', '/'), and the code matches
// in any case ("gs"). The SS title is everything after the third separator, so "SS/a/2/t/x" keeps
// "t/x". Minimum lengths reject short texts even when the separators are present.
TEST(CommandFields, SaveLayouts) {
  struct Case {
    char kind;  // G(S), R(S), S(S)
    const char* text;
    bool ok;
    const char* name;
    int slot;
    const char* title;
  } cases[] = {
      {'G', "GS|a|1", true, "a", 1, ""},        {'G', "gs|Abc|12", true, "Abc", 12, ""},
      {'G', "GS#a#7", true, "a", 7, ""},        {'G', "GS|a|", true, "a", 0, ""},  // empty slot: 0
      {'G', "GS|a", false, "", 0, ""},                                             // below minimum
      {'G', "GS|ab", false, "", 0, ""},                                            // no second separator
      {'G', "GS|a|3|9", true, "a", 3, ""},  // slot is the rest, read up to the first non-digit
      {'R', "RS|set|-1", true, "set", -1, ""},  {'R', "RS|set|12", true, "set", 12, ""},
      {'R', "RS-set--1", true, "set", 0, ""},  // slot ends at the next separator: empty
      {'R', "RS|set", false, "", 0, ""},        {'S', "SS|a|1|My title", true, "a", 1, "My title"},
      {'S', "SS/a/2/t/x", true, "a", 2, "t/x"}, {'S', "SS|ab|1|", true, "ab", 1, ""},
      {'S', "SS|a|1|", false, "", 0, ""},  // below minimum 8
      {'S', "SS|a|12", false, "", 0, ""},  // no title separator
      {'S', "SS|a|1", false, "", 0, ""},   // below minimum 8
  };
  for (const Case& c : cases) {
    SaveFields f;
    // One table covers three parsers, chosen by kind. The layout always comes from the upper-case
    // code, whatever case the text uses.
    bool ok = c.kind == 'G'   ? ParseLoadSave(W(c.text), LayoutOf(L"GS"), &f)
              : c.kind == 'R' ? ParseRemoveSave(W(c.text), LayoutOf(L"RS"), &f)
                              : ParseStoreSave(W(c.text), LayoutOf(L"SS"), &f);
    EXPECT_EQ(ok, c.ok) << c.text;
    // Fields are checked only when both the parser and the case report success, since a failed
    // parse promises nothing about f.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(N(f.name), c.name) << c.text;
    EXPECT_EQ(f.slot, c.slot) << c.text;
    EXPECT_EQ(N(f.title), c.title) << c.text;
  }
}

// SHS takes the count after the name, where empty means 10 and text without digits means 0. IHS
// adds a score after a third separator and needs at least 9 characters. SHIP reads a place and
// then an optional count, which is 0 when absent.
TEST(CommandFields, ScoreLayouts) {
  struct Case {
    char kind;  // A(SHS), R(IHS), P(SHIP)
    const char* text;
    bool ok;
    const char* name;
    int count, place;
    const char* score;
  } cases[] = {
      {'A', "SHS|top|5", true, "top", 5, 0, ""},
      {'A', "SHS|top|", true, "top", 10, 0, ""},  // empty count: 10
      {'A', "SHS|t|x", true, "t", 0, 0, ""},      // no digits: 0
      {'A', "SHS|t|", false, "", 0, 0, ""},       // below minimum 7
      {'A', "SHS|top", false, "", 0, 0, ""},
      {'R', "IHS|top|5|1200", true, "top", 5, 0, "1200"},
      {'R', "IHS|top||1200", true, "top", 10, 0, "1200"},
      {'R', "IHS|top|5", false, "", 0, 0, ""},  // lacks the score separator (and short)
      {'R', "IHS|tt|5|", true, "tt", 5, 0, ""},
      {'R', "IHS|t|5|", false, "", 0, 0, ""},     // below minimum 9
      {'R', "IHS|top|512", false, "", 0, 0, ""},  // long enough, separator missing
      {'P', "SHIP|top|3", true, "top", 0, 3, ""},
      {'P', "SHIP|top|3|20", true, "top", 20, 3, ""},
      {'P', "SHIP|t|", true, "t", 0, 0, ""},
      {'P', "SHIP|top", false, "", 0, 0, ""},
  };
  for (const Case& c : cases) {
    ScoreFields f;
    bool ok = c.kind == 'A'   ? ParseAddHighScore(W(c.text), LayoutOf(L"SHS"), &f)
              : c.kind == 'R' ? ParseRankHighScore(W(c.text), LayoutOf(L"IHS"), &f)
                              : ParsePutHighScore(W(c.text), LayoutOf(L"SHIP"), &f);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok || !c.ok) continue;
    EXPECT_EQ(N(f.name), c.name) << c.text;
    EXPECT_EQ(f.count, c.count) << c.text;
    EXPECT_EQ(f.place, c.place) << c.text;
    EXPECT_EQ(N(f.score), c.score) << c.text;
  }
}

// Four numbers follow the code. Missing trailing fields are 0, a non-numeric field is 0, and extra
// fields are ignored. "FPP1P2P3P4" shows that the separator is taken by position, even when it is
// a letter of the code.
TEST(CommandFields, MovieRect) {
  struct Case {
    const char* text;
    bool ok;
    int r[4];
  } cases[] = {
      {"FP|1|2|3|4", true, {1, 2, 3, 4}},     {"FP|10|20", true, {10, 20, 0, 0}},  // missing width and height are 0
      {"FP|||5|", true, {0, 0, 5, 0}},        {"FPP1P2P3P4", true, {1, 2, 3, 4}},  // separator equal to a code letter
      {"FP|-5|x|7|8|9", true, {-5, 0, 7, 8}}, {"FP", false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Prefilled with -1 so that a field the parser fails to write shows as a mismatch instead of
    // passing by chance.
    int r[4] = {-1, -1, -1, -1};
    bool ok = ParseMovieRect(W(c.text), LayoutOf(L"FP"), r);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.r[i]) << c.text << " field " << i;
  }
}

// PLUGIN_CREATE yields only the result name. The target layouts yield the separator, the variable
// and the result name, which is everything after the second separator ("r#x").
TEST(CommandFields, PluginLayouts) {
  CSmallStrW name, var;
  wchar_t sep = 0;
  ASSERT_TRUE(ParsePluginCreate(W("PLUGIN_CREATE|res"), LayoutOf(L"PLUGIN_CREATE"), &name));
  EXPECT_EQ(N(name), "res");
  EXPECT_FALSE(ParsePluginCreate(W("PLUGIN_CREATE"), LayoutOf(L"PLUGIN_CREATE"), &name));

  ASSERT_TRUE(ParsePluginTarget(W("PLUGIN_METHOD|obj|res"), LayoutOf(L"PLUGIN_METHOD"), &sep, &var, &name));
  EXPECT_EQ(sep, L'|');
  EXPECT_EQ(N(var), "obj");
  EXPECT_EQ(N(name), "res");
  ASSERT_TRUE(ParsePluginTarget(W("PLUGIN_PROPGET#o#r#x"), LayoutOf(L"PLUGIN_PROPGET"), &sep, &var, &name));
  EXPECT_EQ(sep, L'#');
  EXPECT_EQ(N(var), "o");
  EXPECT_EQ(N(name), "r#x");
  EXPECT_FALSE(ParsePluginTarget(W("PLUGIN_METHOD|obj"), LayoutOf(L"PLUGIN_METHOD"), &sep, &var, &name));
  EXPECT_FALSE(ParsePluginTarget(W("PLUGIN_METHOD"), LayoutOf(L"PLUGIN_METHOD"), &sep, &var, &name));
}

// The whole argument is trimmed at both ends first. The first piece becomes the member and the
// remaining pieces become parameters in order, trailing empty ones included. Without a separator
// there are no parameters.
TEST(CommandFields, MethodCallSplitting) {
  struct Case {
    const char* arg;
    const char* member;
    std::vector<std::string> params;
  } cases[] = {
      {"reset", "reset", {}},
      {"add|1|", "add", {"1", ""}},
      {"  add|a|b  ", "add", {"a", "b"}},  // stripped at both ends
      {"add|", "add", {""}},
      {"|x", "", {"x"}},
  };
  for (const Case& c : cases) {
    CSmallStrW member;
    std::vector<CSmallStrW> params;
    SplitMethodCall(W(c.arg), '|', &member, &params);
    EXPECT_EQ(N(member), c.member) << c.arg;
    ASSERT_EQ(params.size(), c.params.size()) << c.arg;
    for (size_t i = 0; i < params.size(); ++i) EXPECT_EQ(N(params[i]), c.params[i]) << c.arg << " #" << i;
  }
}

// The third field holds mode letters in any case. A means append and R means raw, and an empty or
// other mode means replace. The missing third separator and the bare code fail. This parser takes
// narrow text.
TEST(CommandFields, WriteFileLayout) {
  struct Case {
    const char* text;
    bool ok;
    const char* file;
    bool append, raw;
  } cases[] = {
      {"SEF|out.txt|A", true, "out.txt", true, false},
      {"SEF|out.txt|AR", true, "out.txt", true, true},
      {"SEF|out.txt|ar", true, "out.txt", true, true},
      {"SEF|out.txt|W", true, "out.txt", false, false},
      {"SEF|out.txt|WR", true, "out.txt", false, true},
      {"SEF|out.txt|", true, "out.txt", false, false},
      {"SEF*dir\\a.txt*a", true, "dir\\a.txt", true, false},
      {"SEF|out.txt", false, "", false, false},
      {"SEF", false, "", false, false},
  };
  for (const Case& c : cases) {
    FileFields f;
    bool ok = ParseWriteFile(CSmallStr(c.text), LayoutOf(L"SEF"), &f);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    EXPECT_STREQ(f.fileName.Text(), c.file) << c.text;
    EXPECT_EQ(f.append, c.append) << c.text;
    EXPECT_EQ(f.raw, c.raw) << c.text;
  }
}

// Only a backslash directly before a quote is dropped. Other backslashes, including a trailing
// one, stay.
TEST(CommandFields, UnescapeQuotesTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"say \\\"hi\\\"", "say \"hi\""},
      {"a\\b", "a\\b"},
      {"\\\\\"", "\\\""},  // each pair once: backslash, backslash-quote -> backslash, quote
      {"end\\", "end\\"},
      {"", ""},
  };
  // The input is narrow CSmallStr text, and the result is compared as a C string.
  for (const Case& c : cases) EXPECT_STREQ(UnescapeQuotes(CSmallStr(c.in)).Text(), c.out) << c.in;
}

// An empty or missing field answers "NULL". Otherwise two backslashes are put in front and the
// forward slashes are left as they are.
TEST(CommandFields, ConvertUrlTable) {
  EXPECT_EQ(N(ConvertUrlResult(W("CVURL|"), LayoutOf(L"CVURL"))), "NULL");
  EXPECT_EQ(N(ConvertUrlResult(W("CVURL"), LayoutOf(L"CVURL"))), "NULL");
  EXPECT_EQ(N(ConvertUrlResult(W("CVURL|srv/share"), LayoutOf(L"CVURL"))), "\\\\srv/share");
}

// The separator is taken from the text, an empty y reads 0, and both separators are required.
// SeparatorOf fails when nothing follows the code.
TEST(CommandFields, MousePos) {
  wchar_t sep;
  int x = -1, y = -1;
  ASSERT_TRUE(ParseMousePos(W("SMP|10|20"), LayoutOf(L"SMP"), &sep, &x, &y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  ASSERT_TRUE(ParseMousePos(W("SMP,5,"), LayoutOf(L"SMP"), &sep, &x, &y));
  EXPECT_EQ(sep, L',');
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 0);
  EXPECT_FALSE(ParseMousePos(W("SMP|10"), LayoutOf(L"SMP"), &sep, &x, &y));
  EXPECT_FALSE(ParseMousePos(W("SMP"), LayoutOf(L"SMP"), &sep, &x, &y));
  EXPECT_TRUE(SeparatorOf(W("GMP;"), LayoutOf(L"GMP"), &sep));
  EXPECT_EQ(sep, L';');
  EXPECT_FALSE(SeparatorOf(W("GMP"), LayoutOf(L"GMP"), &sep));
}

// The last part after '/' or '\' is kept. Its extension after the last dot is removed only when
// that dot lies in the last part, then ".bmp" is added: "a\b\c.d.jpg" gives "c.d.bmp".
TEST(CommandFields, BitmapNameTable) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"gfx/photo.jpg", "photo.bmp"}, {"gfx/photo", "photo.bmp"},
      {"my.pics/photo", "photo.bmp"},  // the dot lies before the last separator
      {"a\\b\\c.d.jpg", "c.d.bmp"},   {"photo.jpeg", "photo.bmp"},
      {"photo", "photo.bmp"},
  };
  for (const Case& c : cases) EXPECT_STREQ(BitmapNameFor(CSmallStr(c.in)).Text(), c.out) << c.in;
}

// Match succeeds when an entry's code is a prefix of the text. MoveToFront puts the entry found
// first. After GF and then SS are used, the order 1,2,3 becomes 2,1,3 and then 3,2,1.
TEST(CommandTable, PrefixMatchAndMoveToFront) {
  CCommandTable<int> table;
  table.Add(L"GS", 1);
  table.Add(L"GF", 2);
  table.Add(L"SS", 3);
  EXPECT_EQ(table.Match(L"XYZ"), table.End());
  EXPECT_EQ(table.Match(L"G"), table.End());  // shorter than every code
  auto it = table.Match(L"GFX");
  ASSERT_NE(it, table.End());
  EXPECT_EQ(it->row, 2);
  table.MoveToFront(it);
  it = table.Match(L"SS|a|1|t");
  table.MoveToFront(it);
  std::vector<int> order;
  for (const auto& e : table.Items()) order.push_back(e.row);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

}  // namespace
