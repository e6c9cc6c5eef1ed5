/*
 * Unit tests for the pure text helpers of the movie runtime: CRC-32 and eight-digit hex, one-line
 * trace escaping, URL resolution against a base, the script string handed to the host's evaluate,
 * XML entity coding, invoke XML parsing into typed arguments, argument formatting and appending
 * lines to a file. Most tests walk a table of inputs and compare exact outputs, so the expected
 * strings fix the formats the runtime writes to its trace and to the host.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "movie_text.h"

using namespace movie;

TEST(MovieText, Crc32MatchesTheStandardCheckValue) {
  // "123456789" is the usual CRC-32 check input; an empty buffer gives 0, and Hex8 pads to eight
  // uppercase digits, so 0xA becomes 0000000A.
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
  EXPECT_EQ(Hex8(0xCBF43926u), "CBF43926");
  EXPECT_EQ(Hex8(0x0000000Au), "0000000A");
}

TEST(MovieText, TraceEscapeKeepsOneLine) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain text", "plain text"},   {"a\nb", "a\\nb"}, {"a\r\n", "a\\r\\n"},
      {"tab\there", "tab\\there"},    {"\x01", "\\x01"}, {"C:\\dir\\x", "C:\\dir\\x"},  // backslashes stay as they are
      {"caf\xC3\xA9", "caf\xC3\xA9"},                                                   // UTF-8 passes untouched
  };
  // Control bytes such as newline, carriage return, tab and 0x01 become escapes so a traced value
  // never splits a trace line, while backslashes and bytes of 0x80 and up are copied as they are.
  for (const Case& c : cases) EXPECT_EQ(TraceEscape(c.in), c.out) << "case: " << c.in;
}

TEST(MovieText, ResolveUrlAgainstTheMoviesFolder) {
  const std::string base = "http://zentrova.invalid/data.pak/end_of_story/movies/main.mov";
  struct Case {
    std::string base, rel, out;
  } cases[] = {
      {base, "level2.mov", "http://zentrova.invalid/data.pak/end_of_story/movies/level2.mov"},
      {base, "sub/x.txt", "http://zentrova.invalid/data.pak/end_of_story/movies/sub/x.txt"},
      {"http://h/p/end_of_story/a\\b\\main.mov", "c.txt", "http://h/p/end_of_story/a\\b\\c.txt"},
      {base, "http://other/x", "http://other/x"},
      {base, "javascript:top.location+\"__flashplugin_unique__\"",
       "javascript:top.location+\"__flashplugin_unique__\""},
      {base, "C:\\games\\x.txt", "C:\\games\\x.txt"},
      {"", "x.txt", "x.txt"},
      {"main.mov", "x.txt", "x.txt"},
      {base, "", ""},
  };
  // A relative name replaces whatever follows the last slash or backslash of the base, so
  // "sub/x.txt" lands in the movies folder; a full URL, a javascript: string or a drive path comes
  // back unchanged, a base with no separator yields the name alone, and an empty name stays empty.
  for (const Case& c : cases) EXPECT_EQ(ResolveUrl(c.base, c.rel), c.out) << "case: " << c.base << " + " << c.rel;
}

TEST(MovieText, ExternalScriptHasTheShapeTheHostParses) {
  // The function name is pasted in verbatim, even with bars in it, and inside the quoted argument
  // only newline and tab are escaped.
  EXPECT_EQ(BuildExternalScript("GHS", "scores"),
            "try { __flash__toXML(GHS(\"scores\")) ; } catch (e) { \"<undefined/>\"; }");
  // Only the escapes the host undoes are written; quotes stay as they are (the host strips the
  // outer pair only).
  EXPECT_EQ(BuildExternalScript("SS|a|1|t", "l1\nl2\tx\"y"),
            "try { __flash__toXML(SS|a|1|t(\"l1\\nl2\\tx\"y\")) ; } catch (e) { \"<undefined/>\"; }");
}

TEST(MovieText, XmlEntities) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a&lt;b&gt;c", "a<b>c"},   {"&quot;q&quot; &apos;s&apos;", "\"q\" 's'"},
      {"x &amp; y", "x & y"},     {"bare & amp", "bare & amp"},
      {"&amp;lt;", "&lt;"},  // decoded once, not twice
      {"&unknown;", "&unknown;"}, {"trailing &", "trailing &"},
  };
  // Only the five named entities are decoded, in a single pass, so "&amp;lt;" gives "&lt;"; an
  // unknown entity or a lone ampersand stays literal.
  for (const Case& c : cases) EXPECT_EQ(DecodeXmlEntities(c.in), c.out) << "case: " << c.in;
  EXPECT_EQ(EncodeXmlEntities("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
  // Encoding then decoding gives back the original for all five special characters.
  EXPECT_EQ(DecodeXmlEntities(EncodeXmlEntities("<&>\"'")), "<&>\"'");
}

TEST(MovieText, ParsesTheHostsInvokeXml) {
  std::string name;
  std::vector<InvokeArg> args;
  // String arguments are entity-decoded; number arguments keep their text as written, such as
  // "-5".
  ASSERT_TRUE(
      ParseInvokeXml("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>a&lt;b &amp; "
                     "c</string><number>-5</number><string></string></arguments></invoke>",
                     &name, &args));
  EXPECT_EQ(name, "onResult");
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0].kind, InvokeArg::String);
  EXPECT_EQ(args[0].text, "a<b & c");
  EXPECT_EQ(args[1].kind, InvokeArg::Number);
  EXPECT_EQ(args[1].text, "-5");
  EXPECT_EQ(args[2].text, "");
  // Strings are quoted and numbers left bare, joined by commas without spaces.
  EXPECT_EQ(FormatArgs(args), "[\"a<b & c\",-5,\"\"]");
}

TEST(MovieText, InvokeXmlVariants) {
  struct Case {
    const char* xml;
    bool ok;
    size_t count;
  } cases[] = {
      {"<invoke name=\"f\" returntype=\"string\"><arguments></arguments></invoke>", true, 0},
      {"<invoke name=\"f\"><arguments/></invoke>", true, 0},
      {"<invoke name=\"f\"/>", true, 0},
      {"<invoke name=\"f\"></invoke>", true, 0},
      {"<invoke name=\"f\"><arguments><true/><false/><null/><undefined/><string/></arguments></invoke>", true, 5},
      {"  <invoke name='f'>\n<arguments>\n<string>x</string>\n</arguments></invoke>", true, 1},
      {"<invoke returntype=\"string\"><arguments></arguments></invoke>", false, 0},   // no name
      {"<invoke name=\"\"><arguments></arguments></invoke>", false, 0},               // empty name
      {"<call name=\"f\"><arguments></arguments></invoke>", false, 0},                // not an invoke
      {"<invoke name=\"f\"><arguments><string>open</arguments></invoke>", false, 0},  // unclosed string
      {"<invoke name=\"f\"><arguments><object>x</object></arguments></invoke>", false, 0},
      {"<invoke name=\"f\"><arguments><string>x</string>", false, 0},  // truncated
      {"", false, 0},
  };
  // The cases show the name attribute must be present and non-empty, in either quote style,
  // surrounding whitespace and self-closing arguments or invoke are accepted, and an object child,
  // an unclosed string or truncated input fails.
  for (const Case& c : cases) {
    std::string name;
    std::vector<InvokeArg> args;
    EXPECT_EQ(ParseInvokeXml(c.xml, &name, &args), c.ok) << "case: " << c.xml;
    if (c.ok) {
      // The count is compared only for accepted input.
      EXPECT_EQ(args.size(), c.count) << "case: " << c.xml;
    }
  }
}

TEST(MovieText, FormatArgsQuotesStringsOnly) {
  std::vector<InvokeArg> args = {{InvokeArg::String, "say \"hi\"\\"}, {InvokeArg::Number, "12"},
                                 {InvokeArg::True, "true"},           {InvokeArg::Null, "null"},
                                 {InvokeArg::Undefined, ""},          {InvokeArg::String, "two\nlines"}};
  // Inside quotes, a quote, a backslash and a newline are escaped; True and Null print their text,
  // and Undefined prints undefined even though its text is empty.
  EXPECT_EQ(FormatArgs(args), "[\"say \\\"hi\\\"\\\\\",12,true,null,undefined,\"two\\nlines\"]");
  EXPECT_EQ(FormatArgs({}), "[]");
}

TEST(MovieText, AppendLineAppendsWholeLines) {
  std::string path = "test_movie_text_append.trace";  // in the test's working folder
  // Any file left by an earlier run is removed first, or its lines would come before "first".
  std::remove(path.c_str());
  ASSERT_TRUE(AppendLine(path, "first"));
  ASSERT_TRUE(AppendLine(path, "second line"));
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  // Each call adds exactly one newline; the binary read keeps any newline translation from hiding
  // extra bytes.
  EXPECT_EQ(all.str(), "first\nsecond line\n");
  in.close();
  std::remove(path.c_str());
  // An empty path cannot be opened, so the call reports failure.
  EXPECT_FALSE(AppendLine("", "x"));
}
