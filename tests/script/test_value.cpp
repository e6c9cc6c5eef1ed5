/*
 * Table-driven checks of the script Value helpers: conversion to text, truth, 32-bit integer,
 * comparison and equality, how copies own their text, UTF-8 and wide conversion, and a failed
 * resource-string load. The builders below set a type tag and one raw union member directly, so
 * each case states the exact payload a conversion sees. TextOf frees the returned BSTR and turns a
 * null result into "<null>" so a mismatch still prints.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "framework/resource_strings.h"
#include "script/value.h"

namespace {

// Stores the whole 64-bit payload; a narrower tag reads only part of it, e.g. VT_I2 with 0xFFFF
// gives -1 in ValueToInt.
Value Make(VARTYPE vt, long long payload) {
  Value v;
  v.vt = vt;
  v.llVal = payload;
  return v;
}
Value Real(double d) {
  Value v;
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}
Value Float(float f) {
  Value v;
  v.vt = VT_R4;
  v.fltVal = f;
  return v;
}
Value Text(const wchar_t* t) {
  Value v;
  v.SetWide(t);
  return v;
}
// Copies SysStringLen characters rather than up to the first null, and shows a null BSTR as
// "<null>"; SysFreeString accepts null.
std::wstring TextOf(const VARIANT& v) {
  BSTR b = ValueToText(v);
  std::wstring s = b ? std::wstring(b, SysStringLen(b)) : L"<null>";
  SysFreeString(b);
  return s;
}

TEST(Value, ToText) {
  Value cy;
  cy.vt = VT_CY;
  cy.cyVal.int64 = 15000;  // 1.5 as currency: the raw payload, not divided
  struct Case {
    const char* name;
    Value v;
    const wchar_t* want;
  };
  // Expected text per tag: unsigned tags print unsigned (0xFFFFFFFF as 4294967295), VT_ERROR
  // prints signed, VT_R4 uses six fixed decimals while VT_R8 uses exponent form with three
  // exponent digits, VT_DATE prints its tag name, VT_BOOL reads true for -1 and false for 1, and
  // VT_I1 gives NOT_IMPL.
  const Case cases[] = {
      {"empty", Value(), L""},
      {"i2", Make(VT_I2, -7), L"-7"},
      {"i4", Make(VT_I4, -123456), L"-123456"},
      {"ui1", Make(VT_UI1, 200), L"200"},
      {"ui2", Make(VT_UI2, 65535), L"65535"},
      {"ui4", Make(VT_UI4, 0xFFFFFFFF), L"4294967295"},
      {"error", Make(VT_ERROR, 0x80004005), L"-2147467259"},
      {"r4", Float(1.5f), L"1.500000"},
      {"r8", Real(1.5), L"1.500000e+000"},
      {"cy", cy, L"15000"},
      {"date", Make(VT_DATE, 0), L"VT_DATE"},
      {"bool true", Make(VT_BOOL, -1), L"true"},
      {"bool 1", Make(VT_BOOL, 1), L"false"},
      {"i1 is not handled", Make(VT_I1, 1), L"NOT_IMPL"},
      {"text", Text(L"h\u00e9"), L"h\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::wstring(c.want), TextOf(c.v)) << c.name;
  // Checked with ValueToText directly, since TextOf would turn a null result into "<null>": a null
  // VT_BSTR must come back null, not as an empty BSTR.
  VARIANT nullText;
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  EXPECT_EQ(nullptr, ValueToText(nullText));  // null text stays null
}

TEST(Value, IsTrue) {
  // Real sets the tag; the payload is then overwritten with NaN.
  Value nan = Real(0.0);
  nan.dblVal = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Value v;
    bool want;
  };
  // Truth per tag: a NaN double is true, VT_BOOL is true for -1 and false for 1, text is false
  // even when it reads "true", VT_ERROR is true for 0 and false for -1, VT_DATE is true and VT_I1
  // false.
  const Case cases[] = {
      {"empty", Value(), false},
      {"i4 0", Make(VT_I4, 0), false},
      {"i4 5", Make(VT_I4, 5), true},
      {"r8 0", Real(0.0), false},
      {"r8 nan", nan, true},
      {"bool -1", Make(VT_BOOL, -1), true},
      {"bool 1", Make(VT_BOOL, 1), false},
      {"text true", Text(L"true"), false},
      {"error -1", Make(VT_ERROR, -1), false},
      {"error 0", Make(VT_ERROR, 0), true},
      {"date", Make(VT_DATE, 0), true},
      {"i1", Make(VT_I1, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, ValueIsTrue(c.v)) << c.name;
}

TEST(Value, ToInt) {
  struct Case {
    const char* name;
    Value v;
    int32_t want;
  };
  // VT_I2 sign-extends its low 16 bits, doubles truncate toward zero (-2.9 to -2), VT_BOOL -1
  // gives 1, text is not parsed ("5" gives 0), VT_DATE gives 1, and VT_CY keeps the low 32 bits
  // (0x100000005 to 5).
  const Case cases[] = {
      {"i2", Make(VT_I2, 0xFFFF), -1}, {"ui2", Make(VT_UI2, 0xFFFF), 65535},
      {"r8", Real(-2.9), -2},          {"r4", Float(3.7f), 3},
      {"bool", Make(VT_BOOL, -1), 1},  {"bool 1", Make(VT_BOOL, 1), 0},
      {"text 5", Text(L"5"), 0},       {"empty", Value(), 0},
      {"date", Make(VT_DATE, 0), 1},   {"cy low bits", Make(VT_CY, 0x100000005LL), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, ValueToInt(c.v)) << c.name;
}

TEST(Value, CompareAndEqual) {
  // ValueCompare returns 1 for equal, 0 for less and 2 for greater; VT_I1 gives 0 even for -1
  // against 1.
  EXPECT_EQ(1, ValueCompare(Make(VT_I4, 3), Make(VT_I4, 3)));
  EXPECT_EQ(0, ValueCompare(Make(VT_I4, 2), Make(VT_I4, 3)));
  EXPECT_EQ(2, ValueCompare(Make(VT_UI4, 0xFFFFFFFF), Make(VT_UI4, 1)));  // unsigned, not -1
  EXPECT_EQ(0, ValueCompare(Make(VT_I1, -1), Make(VT_I1, 1)));
  EXPECT_TRUE(ValuesEqual(Text(L"abc"), Text(L"abc")));
  EXPECT_FALSE(ValuesEqual(Text(L"abc"), Text(L"abd")));
  EXPECT_FALSE(ValuesEqual(Make(VT_I4, 1), Make(VT_I2, 1)));  // tags differ
  Value n1, n2;
  n1.vt = VT_NULL;
  n2.vt = VT_NULL;
  EXPECT_TRUE(ValuesEqual(n1, n2));
}

TEST(Value, CopiesOwnTheirText) {
  // Copy construction and assignment must duplicate the BSTR: the pointers differ, and a later
  // SetWide on the source leaves the copy's text intact.
  Value a = Text(L"one");
  Value b(a);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  a.SetWide(L"two");
  EXPECT_EQ(L"one", TextOf(b));
  b = a;
  EXPECT_EQ(L"two", TextOf(b));
}

TEST(Value, TextConversions) {
  Value u;
  u.SetUtf8("\xC3\xA9t\xC3\xA9");  // UTF-8 for script literals
  EXPECT_EQ(L"\u00e9t\u00e9", TextOf(u));
  Value b;
  b.SetBool(true);
  EXPECT_EQ(VT_BOOL, b.vt);
  EXPECT_EQ(VARIANT_TRUE, b.boolVal);
  // One non-ASCII character is converted in each direction and must come back as given.
  EXPECT_STREQ("\xC3\xA9", WideToUtf8(L"\u00e9").Text());
  EXPECT_EQ(std::wstring(L"\u00e9"), std::wstring(Utf8ToWide("\xC3\xA9").Text()));
}

TEST(Value, LoadResourceStringMissingEntryLeavesOutput) {
  // A failed load returns false and neither clears nor overwrites the string passed in.
  CSmallStr s("keep");
  EXPECT_FALSE(LoadResourceString(s, 4000));
  EXPECT_STREQ("keep", s.Text());
}

}  // namespace
