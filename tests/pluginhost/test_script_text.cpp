// Pure text functions of the plug-in host, as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content/paths.h"
#include "pluginhost/script_text.h"

namespace {

// Returns kBaseUrl as a std::string so that table cases can build expected URLs with +.
std::string Base() { return kBaseUrl; }

// The rows set these rules: <, >, double quote, apostrophe and backslash-quote become entities; a
// bare & and existing entities stay as they are, so nothing is double-escaped; the text %amp; is
// rewritten to &amp;.
TEST(EscapeXmlText, Table) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"a<b & c", L"a&lt;b & c"},  // bare ampersand stays
      {L"\"word\"", L"&quot;word&quot;"},
      {L"x &amp; y", L"x &amp; y"},  // existing &amp; survives
      {L"50%amp;", L"50&amp;"},      // literal %amp; comes out as &amp;
      {L"it's", L"it&apos;s"},
      {L"a>b", L"a&gt;b"},
      {L"&lt;b&gt;", L"&lt;b&gt;"},  // entities are normalised, not doubled
      {L"&quot;&apos;", L"&quot;&apos;"},
      {L"say \\\"hi\\\"", L"say &quot;hi&quot;"},  // backslash-quote is a quote
      {L"", L""},
  };
  // EscapeXmlText works in place, so each input is first copied into its own CSmallStrW.
  for (const Case& c : cases) {
    CSmallStrW t(c.in);
    EscapeXmlText(t);
    // The wide input is narrowed through CSmallStr so that gtest can print it beside a failure.
    EXPECT_EQ(std::wstring(c.out), std::wstring(t.Text())) << "input: " << CSmallStr(c.in).Text();
  }
}

// Only \n, \r and \t are turned into control characters; any other backslash pair is copied as it
// is.
TEST(UnescapeScriptText, Table) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"a\\nb", L"a\nb"},  {L"\\r\\t", L"\r\t"}, {L"\\x\\\"", L"\\x\\\""},  // no other escape is interpreted
      {L"\\\\n", L"\\\n"},  // left to right: the second backslash starts the escape
      {L"plain", L"plain"}, {L"", L""},
  };
  for (const Case& c : cases) {
    CSmallStrW t(c.in);
    UnescapeScriptText(t);
    EXPECT_EQ(std::wstring(c.out), std::wstring(t.Text())) << "input: " << CSmallStr(c.in).Text();
  }
}

// The name is the text between "__flash__toXML(" and the next "(". The argument is what lies
// inside that parenthesis, with one enclosing pair of quotes removed, so F("a","b") gives a","b.
// null and an empty list both give "". The end marker must be exactly ")) ; }".
TEST(ParseExternalInterfaceCall, Table) {
  struct Case {
    const char* script;
    bool ok;
    const char* name;
    const char* argument;
  } cases[] = {
      {"try { __flash__toXML(GHS(\"scores\")) ; } catch (e) { \"<undefined/>\"; }", true, "GHS", "scores"},
      {"try { __flash__toXML(F('a\\nb')) ; } catch (e) { }", true, "F", "a\\nb"},
      {"try { __flash__toXML(F(null)) ; } catch (e) { }", true, "F", ""},
      {"try { __flash__toXML(F(12,true)) ; } catch (e) { }", true, "F", "12,true"},
      {"try { __flash__toXML(F()) ; } catch (e) { }", true, "F", ""},
      {"try { __flash__toXML(F(\"a\",\"b\")) ; } catch (e) { }", true, "F", "a\",\"b"},
      {"try { __flash__toXML(F(\")) ; } catch (e) { }", true, "F", ""},    // lone quote: nothing left
      {"try { __flash__toXML(F)) ; } catch (e) { }", false, "", ""},       // no argument list
      {"try { F(\"x\")) ; } catch (e) { }", false, "", ""},                // no __flash__toXML(
      {"try { __flash__toXML(F(\"x\")); } catch (e) { }", false, "", ""},  // end marker differs
      {")) ; } catch (e) __flash__toXML(F(1)", false, "", ""},             // markers in the wrong order
  };
  for (const Case& c : cases) {
    // Both outputs start as "untouched", but they are checked only on success, so nothing here
    // fixes what a failed parse leaves in them.
    CSmallStr name("untouched"), argument("untouched");
    bool ok = ParseExternalInterfaceCall(c.script, std::strlen(c.script), &name, &argument);
    EXPECT_EQ(c.ok, ok) << c.script;
    // A mismatch in ok is already reported above, so name and argument are compared only when both
    // the expected and actual results are success.
    if (ok && c.ok) {
      EXPECT_STREQ(c.name, name.Text()) << c.script;
      EXPECT_STREQ(c.argument, argument.Text()) << c.script;
    }
  }
}

TEST(ParseExternalInterfaceCall, ReadsOnlyTheGivenLength) {
  // Guards against reading past an NPString that is not NUL-terminated.
  const char script[] = "try { __flash__toXML(F(1)) ; } catch (e) { }XXXX";
  // Twenty bytes end inside the script, so the end marker is never seen. The full length minus the
  // four X's ends on the marker. Null outputs are accepted when only the result matters.
  EXPECT_FALSE(ParseExternalInterfaceCall(script, 20, nullptr, nullptr));
  EXPECT_TRUE(ParseExternalInterfaceCall(script, std::strlen(script) - 4, nullptr, nullptr));
}

// String arguments are XML-escaped inside <string>, kInt and kUInt are written in decimal inside
// <number>, and kOther produces nothing. 4000000000 exceeds the int32 range, so it shows that the
// value stays 64-bit. An empty string still yields <string></string>.
TEST(BuildInvokeXml, ArgumentKinds) {
  InvokeArgument args[5];
  args[0].kind = InvokeArgument::kString;
  args[0].text = L"a<b";
  args[1].kind = InvokeArgument::kInt;
  args[1].number = -5;
  args[2].kind = InvokeArgument::kUInt;
  args[2].number = 4000000000LL;
  args[3].kind = InvokeArgument::kOther;  // skipped
  args[4].kind = InvokeArgument::kString;
  args[4].text = L"";
  CSmallStrW xml = BuildInvokeXml(L"cb", args, 5);
  EXPECT_EQ(std::wstring(L"<invoke name=\"cb\" returntype=\"string\"><arguments><string>a&lt;b</string>"
                         L"<number>-5</number><number>4000000000</number><string></string>"
                         L"</arguments></invoke>"),
            std::wstring(xml.Text()));
  // With no arguments, even a null array, the arguments element is empty but still present.
  EXPECT_EQ(std::wstring(L"<invoke name=\"f\" returntype=\"string\"><arguments></arguments></invoke>"),
            std::wstring(BuildInvokeXml(L"f", nullptr, 0).Text()));
}

// A relative name gets the base URL in front, a URL already under the base is left alone, and an
// empty name yields the base itself.
TEST(ContentUrl, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"movies/level1.swf", Base() + "movies/level1.swf"},
      {Base() + "data.pak/end_of_story/a.swf", Base() + "data.pak/end_of_story/a.swf"},
      {"", Base()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, MakeContentUrl(c.in.c_str()).Text()) << c.in;
  EXPECT_EQ(Base() + "default.html", PageUrl());
}

TEST(ExternalLink, Table) {
  struct Case {
    const char* url;
    const char* out;
  } cases[] = {
      {"http://example.org/x", "http://example.org/x"},
      {"see file:///c:/a.txt", "see file:///c:/a.txt"},  // "file:" anywhere
      {"help.html", "file:///C:\\games/help.html"},
      {"HTTP://upper", "file:///C:\\games/HTTP://upper"},  // the test is case-sensitive
  };
  for (const Case& c : cases) EXPECT_STREQ(c.out, MakeExternalLink(c.url, "C:\\games").Text()) << c.url;
}

// Only %20 is decoded, in a single pass: a truncated "%2" stays, and "%2520" stays because %25 is
// not decoded.
TEST(DecodeSpaces, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"my%20file.xml", "my file.xml"}, {"%20%20", "  "}, {"a%2", "a%2"}, {"a%2520", "a%2520"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.out, DecodeSpaces(c.in).Text()) << c.in;
}

}  // namespace
