/*
 * Tests the expression evaluator, the Value arithmetic and comparison helpers, and the
 * execution-context scope chain. EvaluatorTest declares a fixed set of typed variables on a
 * CScriptEngine. It also queues an init.xml that loads only when a test calls LoadStartScript.
 * Eval turns each result into 'TAG:text' or 'FAIL', and it checks that every failure returns
 * E_FAIL and leaves the out Value as it was. Tests outside the fixture call the Value helpers and
 * CExecContext directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "fake_file_loader.h"
#include "recording_player.h"
#include "script/script_engine.h"

namespace {

class EvaluatorTest : public ::testing::Test {
 protected:
  // Declares one variable per tag the table mixes: I4 x=7, R8 r=2.5, BOOL t and f, BSTR s, I2
  // short=3, UI4 big above INT_MAX, INT min at INT_MIN, UINT uten=10 and INT ineg=-9.
  void SetUp() override {
    Value v;
    v.SetInt(7);
    engine.DeclareVariable("x", v);
    v.Clear();
    v.vt = VT_R8;
    v.dblVal = 2.5;
    engine.DeclareVariable("r", v);
    v.SetBool(true);
    engine.DeclareVariable("t", v);
    v.SetBool(false);
    engine.DeclareVariable("f", v);
    v.SetText("str");
    engine.DeclareVariable("s", v);
    v.Clear();
    v.vt = VT_I2;
    v.iVal = 3;
    engine.DeclareVariable("short", v);
    v.Clear();
    v.vt = VT_UI4;
    v.ulVal = 4000000000u;
    engine.DeclareVariable("big", v);
    v.Clear();
    v.vt = VT_INT;
    v.intVal = INT_MIN;
    engine.DeclareVariable("min", v);
    v.Clear();
    v.vt = VT_UINT;
    v.uintVal = 10;
    engine.DeclareVariable("uten", v);
    v.Clear();
    v.vt = VT_INT;
    v.intVal = -9;
    engine.DeclareVariable("ineg", v);

    // This script is read only by tests that call LoadStartScript. f sends the value of x so that
    // a call shows in player.calls, and bad has an empty body.
    loader.Add("init.xml",
               "<game><function name='f'><fscommand name=\"'called'\" args='x'/></function>"
               "<function name='bad'/></game>");
  }

  // "TAG:text" of the result, or "FAIL".
  std::string Eval(const char* text) {
    Value out;
    // The out Value is seeded with text, so a failed Evaluate can be shown to have left it alone.
    out.SetText("untouched");
    HRESULT hr = engine.Evaluate(text, &engine, &out);
    if (FAILED(hr)) {
      EXPECT_EQ(E_FAIL, hr) << text;
      EXPECT_EQ("BSTR:untouched", DescribeValue(out)) << "a failure leaves the out Value: " << text;
      return "FAIL";
    }
    return DescribeValue(out);
  }

  FakeFileLoader loader;
  RecordingPlayer player;
  // engine is built from the player's roles over loader, so it must be declared after both, since
  // members are constructed in declaration order.
  CScriptEngine engine{player.Roles(&loader)};
};

struct Case {
  const char* expr;
  const char* result;
};

TEST_F(EvaluatorTest, Table) {
  // True is BOOL -1 and false is BOOL 0. Operators apply strictly left to right, so '1+2*3' is
  // (1+2)*3 = 9. The accumulator starts empty, so '*3' is 0 and '-5' is 0-5. An operand with no
  // operator before it reuses the pending one, which starts as addition: '1 2' is 3 and '10-2 3'
  // is 10-2-3 = 5. Literals above INT_MAX saturate, while arithmetic wraps: 2147483647+1 gives
  // INT_MIN.
  const Case cases[] = {
      // literals and the empty expression
      {"", "EMPTY:"},
      {"   ", "EMPTY:"},
      {"42", "I4:42"},
      {"007", "I4:7"},
      {"'a'", "BSTR:a"},
      {"\"dq\"", "BSTR:dq"},
      {"''", "BSTR:"},
      // no precedence: strictly left to right
      {"1+2*3", "I4:9"},
      {"10-2-3", "I4:5"},
      {"-5", "I4:-5"},
      {"2*(1+2)", "I4:6"},
      {"(1+2)*3", "I4:9"},
      {"((2))", "I4:2"},
      {"2<3+1", "I4:2"},
      {"*3", "I4:0"},
      {"/3", "I4:0"},
      {"1 2", "I4:3"},
      {"10-2 3", "I4:5"},
      {"()", "EMPTY:"},
      // comparisons
      {"2=2", "BOOL:-1"},
      {"2==2", "BOOL:-1"},
      {"2<=2", "BOOL:-1"},
      {"1< =2", "BOOL:0"},
      {"2< =2", "BOOL:-1"},
      {"3>=4", "BOOL:0"},
      {"3>2", "BOOL:-1"},
      {"3<2", "BOOL:0"},
      {"x=7", "BOOL:-1"},
      {"x >=7", "BOOL:-1"},
      {"x =7", "BOOL:-1"},
      {"r=2", "BOOL:-1"},
      {"r>2", "BOOL:0"},
      {"'abc'='xyz'", "BOOL:-1"},
      {"'abc'<'b'", "BOOL:0"},
      {"x='abc'", "BOOL:0"},
      {"'abc'=0", "BOOL:-1"},
      {"t>f", "BOOL:-1"},
      {"f<t", "BOOL:0"},
      {"f=t", "BOOL:-1"},
      {"t=t", "BOOL:-1"},
      // strings
      {"'a'+'b'", "BSTR:ab"},
      {"'it''s'", "BSTR:it's"},
      {"\"a'b\"", "BSTR:a'b"},
      {"'a''''b'", "BSTR:a'b"},
      {"\"say \"\"hi\"\"\"", "BSTR:say \"hi\""},
      {"'open", "BSTR:open"},
      {"'a'+1", "BSTR:a1"},
      {"1+'a'", "BSTR:1a"},
      {"s+t", "BSTR:strtrue"},
      {"3*'x'", "I4:3"},
      {"s-1", "I4:-1"},
      // variables and mixed tags
      {"x", "I4:7"},
      {"x ", "I4:7"},
      {"x+x", "I4:14"},
      {"x_x", "I4:14"},
      {"!x", "I4:7"},
      {"r+5", "R8:7.5"},
      {"5-t", "I4:4"},
      {"t+1", "I4:2"},
      {"t+t", "BOOL:-2"},
      {"f-t", "BOOL:1"},
      {"short+short", "I2:3"},
      {"short*2", "I4:0"},
      {"big+1", "UI4:4000000001"},
      {"big/2", "UI4:2000000000"},
      {"uten+x", "I4:17"},
      {"uten-20", "I4:-10"},
      {"ineg+x", "I4:-2"},
      {"ineg+uten", "UINT:1"},
      {"r*2", "R8:5"},
      {"r/2", "R8:1.25"},
      {"r+t", "R8:3.5"},
      {"r/t", "R8:2.5"},
      // integer division
      {"7/2", "I4:3"},
      {"-7/2", "I4:-3"},
      {"7/0", "FAIL"},
      {"7/(1-1)", "FAIL"},
      {"uten/0", "FAIL"},
      {"x/f", "I4:7"},
      {"big/0", "FAIL"},
      {"min/(0-1)", "I4:-2147483648"},
      {"ineg/2", "I4:-4"},
      {"x/uten", "I4:0"},
      // literals beyond 32 bits saturate
      {"2147483647", "I4:2147483647"},
      {"2147483648", "I4:2147483647"},
      {"99999999999999999999", "I4:2147483647"},
      {"2147483647+1", "I4:-2147483648"},
      // unmatched parentheses
      {"1)+2", "I4:1"},
      {"(1+2", "FAIL"},
      {"f(1", "FAIL"},
      // failures
      {"1.5", "FAIL"},
      {".", "FAIL"},
      {"undefined", "FAIL"},
      {"x+undefined", "FAIL"},
      {"f(undefined)", "FAIL"},
  };
  // Each row goes through Eval, so a FAIL row also checks E_FAIL and an untouched out. Integer
  // division truncates toward zero (7/2 = 3, -7/2 = -3), and a zero integer divisor fails whether
  // it is written directly or computed as (1-1).
  for (const Case& c : cases) EXPECT_EQ(c.result, Eval(c.expr)) << "expression: " << c.expr;
}

TEST_F(EvaluatorTest, CallRunsFunctionAndContributesNoOperand) {
  ASSERT_EQ(S_OK, engine.LoadStartScript());
  // f(1) runs f, which sends x's value 7, but it adds no operand. The pending + then takes 2 into
  // the empty accumulator, giving 2.
  EXPECT_EQ("I4:2", Eval("f(1)+2"));
  EXPECT_EQ(std::vector<std::string>{"SendCommand called|7"}, player.calls);
  EXPECT_EQ("I4:5", Eval("5 nofunction()")) << "an undefined function succeeds without effect";
  EXPECT_EQ("I4:3", Eval("1+bad( )2")) << "the pending operator survives the call";
}

TEST_F(EvaluatorTest, StringLiteralsAreUtf8) {
  Value out;
  // The bytes between the quotes are read as UTF-8, so each two-byte sequence becomes a single
  // wide character in the BSTR.
  ASSERT_EQ(S_OK, engine.Evaluate("'\xC3\xA9t\xC3\xA9'", &engine, &out));
  ASSERT_EQ(VT_BSTR, out.vt);
  EXPECT_STREQ(L"\u00e9t\u00e9", out.bstrVal);
}

// Without a loaded script, any call fails. This differs from an unknown function in a loaded
// script, which succeeds without effect.
TEST_F(EvaluatorTest, CallWithoutScriptFails) { EXPECT_EQ("FAIL", Eval("f()+1")); }

TEST_F(EvaluatorTest, PositionInAndOut) {
  const char* text = "1)+2";
  const char* pos = text;
  Value out;
  // Starting at the beginning, evaluation ends on the unmatched ')' with value 1 and leaves pos
  // just past it.
  ASSERT_EQ(S_OK, engine.Evaluate(text, &engine, &out, &pos));
  EXPECT_EQ(text + 2, pos) << "stops after the unmatched ')'";
  // The second call resumes at '+2' with an empty accumulator, so it yields 2 and pos ends at the
  // terminator.
  ASSERT_EQ(S_OK, engine.Evaluate(text, &engine, &out, &pos));
  EXPECT_EQ("I4:2", DescribeValue(out)) << "continues from the given position";
  EXPECT_EQ(text + 4, pos);
  const char* none = nullptr;
  ASSERT_EQ(S_OK, engine.Evaluate(text, &engine, &out, &none));
  EXPECT_EQ("I4:1", DescribeValue(out)) << "a null position starts at the beginning";
}

// Guards against a stack overflow on absurdly nested parentheses.
TEST_F(EvaluatorTest, DeepParenthesesFailInsteadOfCrashing) {
  // Eval also requires this to end in E_FAIL with out untouched, not merely to return.
  std::string deep(100000, '(');
  deep += "1";
  EXPECT_EQ("FAIL", Eval(deep.c_str()));
}

TEST(ValueOps, ComparisonsLeaveOperandsUnchanged) {
  Value a, b;
  a.SetInt(3);
  b.SetText("x");
  // An integer compared with text counts as greater, and neither operand is converted in place.
  EXPECT_TRUE(IsGreater(a, b));
  EXPECT_EQ("I4:3", DescribeValue(a));
  EXPECT_EQ("BSTR:x", DescribeValue(b));
}

TEST(ValueOps, EmptyAccumulatorTakesOperandTag) {
  // For each tag, subtracting from an empty Value gives a zero of the operand's tag. Text minus
  // text is empty text.
  struct {
    const char* name;
    VARTYPE tag;
    const char* afterSubtract;
  } cases[] = {
      {"text", VT_BSTR, "BSTR:"},
      {"bool", VT_BOOL, "BOOL:0"},
      {"I2", VT_I2, "I2:0"},
      {"R8", VT_R8, "R8:0"},
  };
  for (const auto& c : cases) {
    Value a, b;
    if (c.tag == VT_BSTR) {
      b.SetText("q");
    } else {
      b.vt = c.tag;
      // Writing llVal zeroes all eight union bytes, so the bool, I2 and R8 members read as zero.
      b.llVal = 0;
    }
    ASSERT_EQ(S_OK, SubtractValue(&a, b)) << c.name;
    EXPECT_EQ(c.afterSubtract, DescribeValue(a)) << c.name;
  }
}

TEST(ValueOps, MixedWithoutNumericTagLeavesAccumulator) {
  Value a, b;
  a.vt = VT_I2;
  a.iVal = 5;
  b.vt = VT_R4;
  b.fltVal = 1.5f;
  // The helpers have no rule for combining I2 with R4, so multiply and add both succeed and leave
  // a at 5.
  ASSERT_EQ(S_OK, MultiplyValue(&a, b));
  EXPECT_EQ("I2:5", DescribeValue(a));
  ASSERT_EQ(S_OK, AddValue(&a, b));
  EXPECT_EQ("I2:5", DescribeValue(a));
}

TEST(ValueOps, SameTagSmallIntegers) {
  Value a, b;
  a.vt = VT_UI1;
  a.bVal = 250;
  b.vt = VT_UI1;
  b.bVal = 10;
  // 250*10 = 2500 does not fit in a byte and wraps to 2500 - 9*256 = 196.
  ASSERT_EQ(S_OK, MultiplyValue(&a, b));
  EXPECT_EQ(static_cast<BYTE>(2500), a.bVal) << "8-bit wraps";
  a.bVal = 200;
  ASSERT_EQ(S_OK, DivideValue(&a, b));
  EXPECT_EQ(20, a.bVal);
  b.bVal = 0;
  // A zero divisor fails for the small integer tags too.
  EXPECT_EQ(E_FAIL, DivideValue(&a, b));
  Value c, d;
  c.vt = VT_I2;
  c.iVal = -32768;
  d.vt = VT_I2;
  d.iVal = -1;
  // -32768 / -1 would be 32768, one past the I2 range, so the quotient wraps back to -32768.
  ASSERT_EQ(S_OK, DivideValue(&c, d));
  EXPECT_EQ(-32768, c.iVal) << "16-bit quotient wraps";
}

TEST(ExecContext, Chain) {
  // inner has outer as its parent. Reads and writes walk from inner up to outer, while a
  // declaration looks only at the context it is made in.
  CExecContext outer, inner(&outer);
  Value one, two, out;
  one.SetInt(1);
  two.SetInt(2);
  EXPECT_EQ(E_FAIL, inner.GetVariable("a", &out));
  EXPECT_EQ(E_FAIL, inner.SetVariable("a", one)) << "setting an undeclared name fails";
  ASSERT_EQ(S_OK, outer.DeclareVariable("a", one));
  EXPECT_EQ(S_OK, inner.GetVariable("a", &out));
  EXPECT_EQ("I4:1", DescribeValue(out));
  EXPECT_EQ(S_OK, inner.DeclareVariable("a", two)) << "declarations ignore the parent chain";
  EXPECT_EQ(S_OK, inner.SetVariable("a", one));
  EXPECT_EQ(S_OK, outer.GetVariable("a", &out));
  EXPECT_EQ("I4:1", DescribeValue(out));
  EXPECT_EQ(E_FAIL, outer.DeclareVariable("a", two)) << "a name exists here";
  EXPECT_EQ(S_OK, inner.SetVariable("a", two));
  EXPECT_EQ(S_OK, outer.GetVariable("a", &out));
  EXPECT_EQ("I4:1", DescribeValue(out)) << "the nearest scope takes the write";
  ASSERT_EQ(S_OK, outer.DeclareVariable("b", one));
  EXPECT_EQ(S_OK, inner.SetVariable("b", two)) << "writes walk the chain";
  EXPECT_EQ(S_OK, outer.GetVariable("b", &out));
  EXPECT_EQ("I4:2", DescribeValue(out));
}

TEST(ExecContext, DeclareTrimsNames) {
  CExecContext c;
  Value one, two, out;
  one.SetInt(1);
  two.SetInt(2);
  // The stored key is the trimmed name, so a later lookup of plain 'n' finds it.
  ASSERT_EQ(S_OK, c.DeclareVariable("  n \t", one));
  EXPECT_EQ(S_OK, c.GetVariable("n", &out));
  EXPECT_EQ(S_OK, c.DeclareVariable(" n", two)) << "not present as given: succeeds";
  EXPECT_EQ(S_OK, c.GetVariable("n", &out));
  EXPECT_EQ("I4:1", DescribeValue(out)) << "but the trimmed name already exists: unchanged";
}

// Regression: a blank name became a key without text, which does not order in the map.
TEST(ExecContext, BlankNameIsTheEmptyName) {
  CExecContext c;
  Value one, out;
  one.SetInt(1);
  // A name of only spaces trims to the empty name. It sits in the map beside 'a' and is found by
  // an empty lookup, and declaring '' again fails as a duplicate.
  ASSERT_EQ(S_OK, c.DeclareVariable("  ", one));
  ASSERT_EQ(S_OK, c.DeclareVariable("a", one));
  EXPECT_EQ(S_OK, c.GetVariable("", &out));
  EXPECT_EQ(E_FAIL, c.DeclareVariable("", one));
  EXPECT_EQ(S_OK, c.GetVariable("a", &out));
}

TEST(ExecContext, CurrentTime) {
  CMainFrameCtx frame;
  CScriptEngine engine;
  // The frame context sits above the engine, so CURRENTTIME is found through the parent chain
  // while the engine has no variable of its own.
  engine.SetParent(&frame);
  Value out;
  ASSERT_EQ(S_OK, engine.GetVariable("CURRENTTIME", &out));
  EXPECT_EQ(VT_BSTR, out.vt);
  // The time text is not pinned down; it only has to be non-empty.
  EXPECT_FALSE(ValueToAnsi(out).IsEmpty());
  EXPECT_EQ(E_FAIL, engine.GetVariable("currenttime", &out)) << "the name is case-sensitive";
  Value mine;
  mine.SetInt(5);
  // Declaring the name on the engine succeeds because declarations ignore the parent chain, and
  // later reads then stop at the engine.
  ASSERT_EQ(S_OK, engine.DeclareVariable("CURRENTTIME", mine));
  ASSERT_EQ(S_OK, engine.GetVariable("CURRENTTIME", &out));
  EXPECT_EQ("I4:5", DescribeValue(out)) << "a global of that name hides it";
}

}  // namespace
