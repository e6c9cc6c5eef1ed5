// Text conversions and decimal numbers of the base library.
#include <gtest/gtest.h>

#include <string>

#include "base/numbers.h"
#include "base/text.h"

namespace {

// Copies exactly GetLength units into a std::wstring, so EXPECT_EQ can compare values and print
// them on failure.
std::wstring W(const CSmallStrW& s) { return std::wstring(s.Text(), static_cast<size_t>(s.GetLength())); }

// Valid input converts the same way under both rules. U+1F600 becomes the surrogate pair 0xD83D
// 0xDE00, so the wide text is UTF-16.
TEST(Utf8, WellFormedRoundTrips) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"abc", L"abc"},
      {"", L""},
      {"\xC3\xA9", std::wstring(1, wchar_t(0xE9))},
      {"\xE2\x82\xAC", std::wstring(1, wchar_t(0x20AC))},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE6\x97\xA5",
       std::wstring{L'G', L'r', wchar_t(0xFC), wchar_t(0xDF), L'e', L' ', wchar_t(0x65E5)}},
  };
  for (const Case& c : cases) {
    for (IllFormed rule : {IllFormed::kReplace, IllFormed::kStop}) {
      EXPECT_EQ(c.wide, W(Utf8ToWide(c.utf8, rule))) << c.utf8;
      EXPECT_STREQ(c.utf8, WideToUtf8(c.wide.c_str(), rule).Text()) << c.utf8;
    }
  }
  // Null input converts to empty text in both directions.
  EXPECT_EQ(L"", W(Utf8ToWide(nullptr)));
  EXPECT_STREQ("", WideToUtf8(nullptr).Text());
}

// kStop keeps only the text before the first bad sequence. kReplace emits one U+FFFD for a valid
// start that is cut short ("\xC3(" gives one), and one for each byte that cannot take part in a
// sequence (overlong C0 80 gives two).
TEST(Utf8, IllFormedSequences) {
  const wchar_t R = wchar_t(0xFFFD);
  struct Case {
    const char* utf8;
    std::wstring stopped;
    std::wstring replaced;
  } cases[] = {
      {"a\xC3(b", L"a", std::wstring{L'a', R, L'(', L'b'}},                 // missing continuation
      {"a\xC0\x80z", L"a", std::wstring{L'a', R, R, L'z'}},                 // overlong lead
      {"ab\xED\xA0\x80z", L"ab", std::wstring{L'a', L'b', R, R, R, L'z'}},  // encoded surrogate
      {"a\xFFz", L"a", std::wstring{L'a', R, L'z'}},                        // never a lead
      {"a\xE2\x82", L"a", std::wstring{L'a', R}},                           // cut short at the end
      {"a\xF4\x90\x80\x80z", L"a", std::wstring{L'a', R, R, R, R, L'z'}},   // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stopped, W(Utf8ToWide(c.utf8, IllFormed::kStop))) << c.utf8;
    EXPECT_EQ(c.replaced, W(Utf8ToWide(c.utf8, IllFormed::kReplace))) << c.utf8;
  }
  // A lone surrogate has no UTF-8 form. kReplace writes EF BF BD, the three-byte encoding of
  // U+FFFD, in its place.
  const wchar_t lone[] = {L'x', wchar_t(0xDC00), L'y', 0};
  EXPECT_STREQ("x", WideToUtf8(lone, IllFormed::kStop).Text());
  EXPECT_STREQ("x\xEF\xBF\xBDy", WideToUtf8(lone, IllFormed::kReplace).Text());
  const wchar_t high[] = {L'x', wchar_t(0xD800), 0};
  // With no rule given, a high surrogate at the end is replaced rather than cutting the text
  // short.
  EXPECT_STREQ("x\xEF\xBF\xBD", WideToUtf8(high).Text());
}

TEST(Utf8, ExplicitLengthStopsThere) {
  // The third argument limits how much input is read, even though a terminator comes later.
  EXPECT_EQ(L"ab", W(Utf8ToWide("abc", IllFormed::kReplace, 2)));
  EXPECT_STREQ("ab", WideToUtf8(L"abc", IllFormed::kReplace, 2).Text());
}

// Regression: appending unit by unit reallocated the whole text each time (quadratic).
TEST(Utf8, LargeTextConvertsWhole) {
  // 1<<20 is 1,048,576 'x' bytes, so the two-byte é becomes unit number 1,048,577, at index 1<<20.
  std::string big(1 << 20, 'x');
  big += "\xC3\xA9";
  CSmallStrW wide = Utf8ToWide(big.c_str());
  ASSERT_EQ((1 << 20) + 1, wide.GetLength());
  EXPECT_EQ(wchar_t(0xE9), wide.Text()[1 << 20]);
  EXPECT_EQ(big, std::string(WideToUtf8(wide.Text()).Text()));
}

TEST(Ansi, AsciiRoundTripsThroughUtf8) {
  // ASCII text reads the same in ANSI and in UTF-8, so these round trips come back unchanged.
  EXPECT_STREQ("plain text", AnsiToUtf8("plain text").Text());
  EXPECT_STREQ("plain text", Utf8ToAnsi("plain text").Text());
  EXPECT_EQ(L"abc", W(AnsiToWide("abc")));
  EXPECT_STREQ("abc", WideToAnsi(L"abc").Text());
  EXPECT_STREQ("", AnsiToUtf8(nullptr).Text());
}

TEST(Numbers, DecimalText) {
  EXPECT_STREQ("0", DecimalText(0).Text());
  EXPECT_STREQ("-12", DecimalText(-12).Text());
  // INT64_MIN has no positive counterpart in int64, yet it must print with all its digits.
  EXPECT_STREQ("-9223372036854775808", DecimalText(INT64_MIN).Text());
  EXPECT_EQ(L"4294967296", W(DecimalTextW(4294967296LL)));
}

// Leading whitespace and one sign are skipped. Digits are then read up to the first non-digit, and
// the result is clamped to the int32 range. "-" alone reads no digit and gives 0.
TEST(Numbers, ParseIntSaturating) {
  struct Case {
    const char* text;
    int32_t value;
    bool digits;
  } cases[] = {
      {"42", 42, true},
      {"  -7x", -7, true},
      {"+3", 3, true},
      {"", 0, false},
      {"abc", 0, false},
      {"-", 0, false},
      {"2147483648", INT32_MAX, true},
      {"-2147483649", INT32_MIN, true},
      {"99999999999999999999999", INT32_MAX, true},
      {"\t\n12 34", 12, true},
  };
  for (const Case& c : cases) {
    // The flag starts at the opposite of the expected value, which proves the parser writes it.
    bool digits = !c.digits;
    EXPECT_EQ(c.value, ParseIntSaturating(c.text, &digits)) << c.text;
    EXPECT_EQ(c.digits, digits) << c.text;
    // The text is widened byte by byte so that the wide overload sees the same characters.
    std::wstring wide(c.text, c.text + std::string(c.text).size());
    EXPECT_EQ(c.value, ParseIntSaturating(wide.c_str())) << c.text;
  }
  EXPECT_EQ(0, ParseIntSaturating(static_cast<const char*>(nullptr)));
}

TEST(Numbers, ParseDigitsSaturating) {
  const char text[] = "1234567890123";
  // Only the digits in [begin, end) are read. Thirteen digits exceed INT32_MAX and clamp to it,
  // and an empty range gives 0.
  EXPECT_EQ(123, ParseDigitsSaturating(text, text + 3));
  EXPECT_EQ(INT32_MAX, ParseDigitsSaturating(text, text + 13));
  EXPECT_EQ(0, ParseDigitsSaturating(text, text));
}

// Appending piece by piece keeps every earlier piece (the block grows in place).
TEST(SmallStrAppend, GrowsWithoutLosingText) {
  // A thousand single-character appends check that text already written is never lost as the block
  // grows.
  CSmallStr s;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    s.Append(static_cast<char>('a' + i % 26));
    expected.push_back(static_cast<char>('a' + i % 26));
  }
  EXPECT_EQ(expected, std::string(s.Text()));
  CSmallStr shared(s);
  s.Append("!");
  // Appending to s must not change the copy that shared its block.
  EXPECT_EQ(expected, std::string(shared.Text())) << "a copy keeps its text";
  EXPECT_EQ(expected + "!", std::string(s.Text()));
  s.Append(s);  // appending itself
  EXPECT_EQ(expected + "!" + expected + "!", std::string(s.Text()));
}

}  // namespace
