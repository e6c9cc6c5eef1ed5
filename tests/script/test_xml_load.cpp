/*
 * Tests LoadXml, which reads a script document through an IFileLoader, parses it, and stamps
 * elements with a hidden __base__ attribute, a source file and a line, resolving url attributes
 * against that base. A FakeFileLoader serves in-memory files. Cases cover a file at the package
 * root and an explicit package, content URLs that are already absolute, an author-written
 * __base__, inputs that fail, and documents past the script limits. Those fail with E_OUTOFMEMORY,
 * report the byte count and keep no tree. A further case runs PrepareBase on its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/paths.h"
#include "fake_file_loader.h"
#include "script/script_limits.h"
#include "script/xml_reader.h"
#include "xml_dump.h"

namespace {

// An absolute content URL built from the shared base prefix, the form that resolved url attributes
// are expected to take.
std::string Url(const std::string& rest) { return std::string(kBaseUrl) + rest; }

TEST(LoadXml, BaseOnEveryElementAndUrlsResolved) {
  FakeFileLoader loader;
  // Bytes before the first tag are skipped. The url attribute is matched in any letter case, and
  // the ifdef block is there to show it is left alone.
  loader.Add("scripts/game.xml",
             "\xEF\xBB\xBF<r url='a.swf'><movie URL='m/x.swf' other='y.swf'><load Url='../up.swf'/></movie>"
             "<ifdef name='X'><movie url='z.swf'/></ifdef></r>");
  CXMLParser p;
  ASSERT_EQ(S_OK, LoadXml("scripts/game.xml", &p, nullptr, &loader));
  // With no package given, the expected URLs resolve inside data.pak; the base is the script's
  // folder written with a backslash.
  const std::string base = FakeFileLoader::BaseFor("scripts\\");

  CXMLElement* r = p.Top();
  EXPECT_EQ(base, r->Attribute("__base__").Text());
  // __base__ is stored with hidden set to 1, so Serialize leaves it out.
  EXPECT_EQ(1, r->Attributes().find(CSmallStr("__base__"))->second.hidden);
  // A relative url is resolved against the file's folder, so '../up.swf' climbs from scripts to
  // the package root.
  EXPECT_EQ(Url("data.pak/end_of_story/scripts/a.swf"), r->Attribute("url").Text());
  CXMLElement* movie = r->Child(0);
  EXPECT_EQ(base, movie->Attribute("__base__").Text());
  EXPECT_EQ(Url("data.pak/end_of_story/scripts/m/x.swf"), movie->Attribute("URL").Text()) << "any case of url";
  EXPECT_STREQ("y.swf", movie->Attribute("other")) << "other attributes are not paths";
  EXPECT_EQ(Url("data.pak/end_of_story/up.swf"), movie->Child(0)->Attribute("Url").Text());

  // Neither the ifdef nor its movie gets a __base__ or a resolved url, unlike the elements outside
  // it.
  CXMLElement* ifdef = r->Child(1);
  EXPECT_EQ("ifdef[name=X]{movie[url=z.swf]}", DumpXml(ifdef)) << "ifdef blocks are left as written";
}

TEST(LoadXml, FileAtPackageRootAndDefaultPackage) {
  FakeFileLoader loader;
  loader.Add("addon.xml", "<a url='x'/>");
  CXMLParser p;
  // The third argument names the package: the loader is asked for it, and both the base and the
  // resolved URLs use it.
  ASSERT_EQ(S_OK, LoadXml("addon.xml", &p, "extra.ulm", &loader));
  EXPECT_EQ("extra.ulm", loader.packages.back());
  EXPECT_EQ(FakeFileLoader::BaseFor("", "extra.ulm"), p.Top()->Attribute("__base__").Text());
  EXPECT_EQ(Url("extra.ulm/end_of_story/x"), p.Top()->Attribute("url").Text());
}

TEST(LoadXml, ContentUrlsStayAsTheyAre) {
  FakeFileLoader loader;
  // A url that is already a content URL must not be resolved a second time.
  std::string abs = Url("other.pak/end_of_story/movies/m.swf");
  loader.Add("s.xml", "<a url='" + abs + "'/>");
  CXMLParser p;
  ASSERT_EQ(S_OK, LoadXml("s.xml", &p, nullptr, &loader));
  EXPECT_EQ(abs, p.Top()->Attribute("url").Text());
}

TEST(LoadXml, AuthorsBaseAttributeIsOverwritten) {
  FakeFileLoader loader;
  loader.Add("s.xml", "<a __base__='mine'/>");
  CXMLParser p;
  ASSERT_EQ(S_OK, LoadXml("s.xml", &p, nullptr, &loader));
  EXPECT_EQ(FakeFileLoader::BaseFor(""), p.Top()->Attribute("__base__").Text());
}

struct FailCase {
  const char* name;
  const char* file;  // null: the file does not exist
};

TEST(LoadXml, Failures) {
  // Each of these gives E_FAIL: a file that is absent, no element at all, empty text, or text with
  // no tag; a null loader also fails.
  const FailCase cases[] = {
      {"missing file", nullptr},
      {"only a comment and a processing instruction", "<!-- nothing --><?pi?>"},
      {"empty file", ""},
      {"text without elements", "hello"},
  };
  for (const FailCase& c : cases) {
    FakeFileLoader loader;
    if (c.file) loader.Add("f.xml", c.file);
    CXMLParser p;
    EXPECT_EQ(E_FAIL, LoadXml("f.xml", &p, nullptr, &loader)) << c.name;
  }
  CXMLParser p;
  EXPECT_EQ(E_FAIL, LoadXml("f.xml", &p, nullptr, nullptr)) << "no loader";
}

// Guards against loading what the limits do not allow: the caller learns that a limit failed it.
TEST(LoadXml, FilesPastALimit) {
  // deep opens kMaxTreeDepth + 1 nested elements. many holds one element more than the node limit
  // once the outer <a> is counted.
  std::string deep, many = "<a>";
  for (int i = 0; i <= script_limits::kMaxTreeDepth; ++i) deep += "<a>";
  for (int i = 0; i < script_limits::kMaxDocumentNodes; ++i) many += "<b/>";
  many += "</a>";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"nested deeper than the tree limit", deep},
      {"larger than the byte limit", "<a x='" + std::string(script_limits::kMaxDocumentBytes, 'x') + "'/>"},
      {"more nodes than the node limit", many},
  };
  for (const auto& c : cases) {
    FakeFileLoader loader;
    loader.Add("f.xml", c.file);
    CXMLParser p;
    // bytes must equal the full file size even when the load is refused.
    size_t bytes = 0;
    EXPECT_EQ(E_OUTOFMEMORY, LoadXml("f.xml", &p, nullptr, &loader, &bytes)) << c.what;
    EXPECT_EQ(c.file.size(), bytes) << c.what;
    // A refused load leaves the parser's top element with no children.
    EXPECT_EQ(0u, p.Top()->ChildCount()) << c.what;
  }
}

TEST(PrepareBase, EmptyBase) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a url='x/y.swf'><b/></a>"));
  // With an empty base every element still gets a hidden, empty __base__, and the relative url
  // stays as written.
  PrepareBase(p.Top(), "");
  EXPECT_EQ("a[~__base__=,url=x/y.swf]{b[~__base__=]}", DumpXml(p.Top()));
}

// Diagnostics name an element by its file and the line of its start tag; copies keep both.
TEST(LoadXml, ElementsKnowTheirFileAndLine) {
  FakeFileLoader loader;
  loader.Add("scripts/start.xml", "<!-- a\ncomment -->\n<a>\n  <b/><c>\n\n    <d x='1\n2'/><e/>\n  </c>\n</a>");
  CXMLParser p;
  ASSERT_EQ(S_OK, LoadXml("scripts/start.xml", &p, nullptr, &loader));
  const CXMLElement* a = p.Top();
  // Source is the file's content URL, with backslash separators after the package part.
  const std::string file = std::string(kBaseUrl) + "data.pak" + kEndOfStory + "\\scripts\\start.xml";
  EXPECT_EQ(file, a->Source().Text());
  EXPECT_EQ(3, a->Line());
  const CXMLElement* c = a->Child(1);
  EXPECT_EQ(4, a->Child(0)->Line());
  EXPECT_EQ(4, c->Line());
  EXPECT_EQ(6, c->Child(0)->Line());
  EXPECT_EQ(7, c->Child(1)->Line()) << "a line break inside an attribute value counts";
  EXPECT_EQ(file, c->Child(1)->Source().Text());
  // A deep Clone keeps Line and Source on every copied element.
  std::unique_ptr<CXMLElement> copy = a->Clone(true);
  EXPECT_EQ(6, copy->Child(1)->Child(0)->Line());
  EXPECT_EQ(file, copy->Child(1)->Child(0)->Source().Text());

  CXMLParser text;  // parsed without LoadXml: no file name, lines still counted
  ASSERT_EQ(1, text.Parse("<a>\n<b/></a>"));
  EXPECT_TRUE(text.Top()->Source().IsEmpty());
  EXPECT_EQ(2, text.Top()->Child(0)->Line());
}

}  // namespace
