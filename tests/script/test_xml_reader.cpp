/*
 * Tests the lenient XML reader. CXMLParser::Parse returns 1 with a tree under Top, or 0 with Top
 * emptied, and CXMLElement provides attributes, children, parent links, cloning, serialization and
 * in-place tree edits. Most parse behaviour is in kParseCases, compared through the one-line
 * DumpXml picture, each row pinning one rule. Entities are never decoded, only the first top-level
 * element is kept, text after a child or comment is dropped, and malformed input mostly ends
 * parsing early instead of failing. Other tests cover node and depth limits, and edits whose
 * source lies inside the edited tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/xml_reader.h"
#include "xml_dump.h"

namespace {

// One parse row; the tree is compared only when both the expected and the actual result are 1.
struct ParseCase {
  const char* name;
  const char* text;
  int result;
  const char* tree;  // DumpXml of the top element when result is 1
};

// Rows worth tracing: a duplicate attribute after whitespace keeps the first value, but one glued
// to the previous quote replaces it. A tab or line break right after the element name becomes part
// of the name. An unquoted value takes the text of the next quoted value. A '>' inside a quoted
// value closes the tag and loses every attribute. The end tag's name is never matched, so </c>
// closes <b>. <!DOCTYPE ...> becomes the top element and holds what follows it.
const ParseCase kParseCases[] = {
    {"nested with attribute and text", "<a><b/><c x='1'>hi</c></a>", 1, "a{b,c[x=1]\"hi\"}"},
    {"only comment and PI", "<!-- c --><?xml version='1.0'?>", 0, ""},
    {"empty text", "", 0, ""},
    {"no element at all", "just words", 0, ""},
    {"bytes before first tag (BOM)", "\xEF\xBB\xBF<a/>", 1, "a"},
    {"comment and PI before top", "<?xml version=\"1.0\"?>\n<!-- hi --><r k='v'/>", 1, "r[k=v]"},
    {"text after child is lost", "<a>one<b/>two</a>", 1, "a\"one\"{b}"},
    {"text trimmed", "<a>\n\t  spaced out \r\n</a>", 1, "a\"spaced out\""},
    {"other quote inside value", "<a x=\"it's\"/>", 1, "a[x=it's]"},
    {"duplicate after space keeps first", "<a x='1' x='2'/>", 1, "a[x=1]"},
    {"duplicate without space replaces", "<a x='1'x='2'/>", 1, "a[x=2]"},
    {"entities not decoded", "<a>&lt;</a>", 1, "a\"&lt;\""},
    {"entity in value not decoded", "<a op='&gt;='/>", 1, "a[op=&gt;=]"},
    {"doctype becomes top", "<!DOCTYPE game><a/>", 1, "!DOCTYPE{a}"},
    {"tab after name is part of it", "<a\tx='1'>", 1, "a\tx='1'"},
    {"line break after name is part of it", "<a\nx='1'/>", 1, "a\nx='1'"},
    {"spaces around attribute name trimmed", "<a  x\n = '1'/>", 1, "a[x=1]"},
    {"empty value", "<a x=''/>", 1, "a[x=]"},
    {"malformed value keeps earlier ones", "<a x='1' y=2><b/></a>", 1, "a[x=1]{b}"},
    {"unquoted value borrows next quote", "<a y=2 z='3'/>", 1, "a[y=3]"},
    {"unclosed quote ends list", "<a x='1' y='2></a>", 1, "a[x=1]"},
    {"'>' inside a value ends the tag early", "<a x=\"1>2\" y='3'/>", 1, "a"},
    {"end tag name not examined", "<a><b></c><d/></a>", 1, "a{b,d}"},
    {"missing end tags nest", "<a><b><c/>", 1, "a{b{c}}"},
    {"self-closing with attributes has no children", "<a x='1'/><b/>", 1, "a[x=1]"},
    {"self-closing without space", "<a/><b/>", 1, "a"},
    {"space before slash", "<a /><b/>", 1, "a"},
    {"anything after top ignored", "<a/><b/><c/>", 1, "a"},
    {"missing --> ends parse", "<a><b/><!-- open <c/></a>", 1, "a{b}"},
    {"missing ?> ends parse", "<a><b/><? open <c/></a>", 1, "a{b}"},
    {"start tag without > ends parse", "<a><b/><c", 1, "a{b}"},
    {"top without > fails", "<a x='1'", 0, ""},
    {"top name runs to the end", "<abc", 0, ""},
    {"end tag first fails", "</a><b/>", 0, ""},
    {"comment between children", "<a><b/><!-- x --><c/></a>", 1, "a{b,c}"},
    {"text only before first child", "<a>t<!-- x -->u<b/></a>", 1, "a\"t\"{b}"},
    {"CDATA is an element named !", "<a><![CDATA[x]]></a>", 1, "a{![CDATA[x]]}"},
    {"attributes stored in name order", "<a b='2' a='1'/>", 1, "a[a=1,b=2]"},
    {"case-sensitive names", "<a X='1' x='2'/>", 1, "a[X=1,x=2]"},
    // Regression: blank attribute names became keys without text, which do not order in the map.
    {"blank attribute names", "<a ='1'  ='2' b='3'/>", 1, "a[=1,b=3]"},
    {"empty element name", "<><b/></>", 1, "{b}"},
};

TEST(XmlParse, Table) {
  for (const ParseCase& c : kParseCases) {
    CXMLParser p;
    int r = p.Parse(c.text);
    EXPECT_EQ(c.result, r) << c.name;
    // A wrong result is already reported, so the tree is dumped only when parsing succeeded as
    // expected.
    if (c.result == 1 && r == 1) {
      EXPECT_EQ(c.tree, DumpXml(p.Top())) << c.name;
    }
  }
}

// Top has no parent; each child's Parent points to the element that holds it.
TEST(XmlParse, ParentPointers) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a><b><c/></b></a>"));
  EXPECT_EQ(nullptr, p.Top()->Parent());
  CXMLElement* b = p.Top()->Child(0);
  EXPECT_EQ(p.Top(), b->Parent());
  EXPECT_EQ(b, b->Child(0)->Parent());
}

TEST(XmlParse, ReparseReplacesOldDocument) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a x='1'>old<b/></a>"));
  ASSERT_EQ(1, p.Parse("<z/>"));
  EXPECT_EQ("z", DumpXml(p.Top()));
  // A failed parse still replaces the previous tree: Top becomes an element with no name,
  // attributes, text or children.
  EXPECT_EQ(0, p.Parse("<!-- nothing -->"));
  EXPECT_EQ("", DumpXml(p.Top())) << "a failed parse leaves an empty top element";
}

// Names and values beyond the old 1023-byte scratch buffer stay whole.
TEST(XmlParse, LongNamesAndValuesKeptWhole) {
  // The same 3000-byte string serves as element name and attribute name, so both long strings must
  // come back at full length.
  std::string name(3000, 'n'), value(5000, 'v');
  std::string text = "<" + name + " " + name + "='" + value + "'/>";
  CXMLParser p;
  ASSERT_EQ(1, p.Parse(text.c_str()));
  EXPECT_EQ(name, p.Top()->Name().Text());
  EXPECT_EQ(value, p.Top()->Attribute(name.c_str()).Text());
}

// Nests levels <a> elements around inside and closes each one; Nested(1000) has a tree height of
// 1000.
std::string Nested(int levels, const std::string& inside = "") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "<a>";
  text += inside;
  for (int i = 0; i < levels; ++i) text += "</a>";
  return text;
}

// nodeLimit counts elements and attributes together: the 5-node row holds a, x, b, c and y.
struct LimitCase {
  const char* what;
  std::string text;
  int32_t nodeLimit;
  bool parses;
};

// Guards against silent truncation and stack exhaustion: a document past a limit fails as a whole,
// where the reader used to drop everything after the deep block and report success.
TEST(XmlParse, DocumentPastALimitFailsWhole) {
  // Exactly 1000 levels parse, while a 1001st level fails. So do 200,000 unclosed <a> tags, where
  // substr keeps the 3-byte opening tags only. With a node limit of 5, three elements and two
  // attributes pass, and one more element or attribute fails.
  const LimitCase cases[] = {
      {"1,000 levels", Nested(1000), 1000000, true},
      {"1,001 levels, then a sibling", "<r>" + Nested(1000) + "<after/></r>", 1000000, false},
      {"200,000 open tags", Nested(200000).substr(0, 200000 * 3), 1000000, false},
      {"as many nodes as allowed", "<a x='1'><b/><c y='2'/></a>", 5, true},
      {"one node more, an attribute", "<a x='1'><b/><c y='2' z='3'/></a>", 5, false},
      {"one node more, an element", "<a x='1'><b/><c y='2'/><d/></a>", 5, false},
  };
  for (const LimitCase& c : cases) {
    CXMLParser p;
    p.SetNodeLimit(c.nodeLimit);
    EXPECT_EQ(c.parses ? 1 : 0, p.Parse(c.text.c_str())) << c.what;
    // LimitReached is true exactly for the rows that fail, telling a limit failure apart from
    // other parse failures.
    EXPECT_EQ(!c.parses, p.LimitReached()) << c.what;
    if (!c.parses) {
      EXPECT_EQ(0u, p.Top()->ChildCount()) << c.what << ": nothing of it is kept";
    }
  }
  CXMLParser p;
  ASSERT_EQ(1, p.Parse(Nested(1000).c_str()));
  EXPECT_EQ(1000, TreeHeight(p.Top()));
  // The depth failure sets LimitReached; the next successful Parse clears it.
  ASSERT_EQ(0, p.Parse(Nested(1001).c_str()));
  ASSERT_EQ(1, p.Parse("<a/>")) << "the next parse starts afresh";
  EXPECT_FALSE(p.LimitReached());
}

TEST(XmlElement, GetAttributeLeavesOutOnMiss) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a x='1'/>"));
  CSmallStr out("keep");
  // On a miss GetAttribute returns 0 and leaves out untouched; on a hit it returns 1 and
  // overwrites out.
  EXPECT_EQ(0, p.Top()->GetAttribute("y", &out));
  EXPECT_STREQ("keep", out);
  EXPECT_EQ(1, p.Top()->GetAttribute("x", &out));
  EXPECT_STREQ("1", out);
  EXPECT_EQ(0, p.Top()->GetAttribute("X", &out)) << "attribute names are case-sensitive";
}

TEST(XmlElement, SetAttributeRules) {
  CXMLElement e;
  // The third argument is the hidden flag; setting an existing attribute again changes only its
  // value.
  e.SetAttribute("h", "1", 1);
  e.SetAttribute("h", "2", 0);
  ASSERT_EQ(1u, e.Attributes().size());
  EXPECT_STREQ("2", e.Attributes().begin()->second.value);
  EXPECT_EQ(1, e.Attributes().begin()->second.hidden) << "an existing attribute keeps its hidden flag";
  // A new attribute's name is trimmed of surrounding spaces and line breaks before it is stored.
  e.SetAttribute("  k \n", "a");
  EXPECT_STREQ("a", e.Attribute("k"));
  e.SetAttribute(" k", "b");  // not found as given, trimmed name exists: nothing changes
  EXPECT_STREQ("a", e.Attribute("k"));
  e.SetAttribute("k", "c");
  EXPECT_STREQ("c", e.Attribute("k"));
}

TEST(XmlElement, FindChildrenExactName) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a><i n='1'/><I/><x/><i n='2'/></a>"));
  std::vector<CXMLElement*> found = p.Top()->FindChildren("i");
  ASSERT_EQ(2u, found.size());
  EXPECT_STREQ("1", found[0]->Attribute("n"));
  EXPECT_STREQ("2", found[1]->Attribute("n"));
  EXPECT_EQ(p.Top()->Child(0), found[0]) << "the elements themselves, not copies";
}

TEST(XmlElement, CloneShallowAndDeep) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<r><a x='1'>text<b y='2'>t2<c/></b></a></r>"));
  CXMLElement* a = p.Top()->Child(0);
  a->SetAttribute("__base__", "B", 1);

  // A shallow clone copies the name, the attributes with their hidden flags and the parent
  // pointer, but no text or children, and it is not linked into the parent.
  std::unique_ptr<CXMLElement> shallow = a->Clone(false);
  EXPECT_EQ("a[~__base__=B,x=1]", DumpXml(shallow.get()));
  EXPECT_EQ(p.Top(), shallow->Parent()) << "same parent pointer";
  EXPECT_EQ(1u, p.Top()->ChildCount()) << "the copy is not inserted into the parent";

  // A deep clone re-parents every copied child to its new copy and copies no element's text.
  std::unique_ptr<CXMLElement> deep = a->Clone(true);
  EXPECT_EQ("a[~__base__=B,x=1]{b[y=2]{c}}", DumpXml(deep.get())) << "no text is copied";
  EXPECT_EQ(deep.get(), deep->Child(0)->Parent());
  EXPECT_EQ(deep->Child(0), deep->Child(0)->Child(0)->Parent());
  EXPECT_EQ("r{a[~__base__=B,x=1]\"text\"{b[y=2]\"t2\"{c}}}", DumpXml(p.Top())) << "source untouched";
}

struct SerializeCase {
  const char* name;
  const char* xml;
  int depth;
  bool withTag, withAttributes;
  const char* prefix;  // what out holds before
  const char* expected;
};

// Traced rules: each attribute is written as a space, name="value" and a space, so two spaces
// separate neighbours. Text is followed by a line break before the end tag. Children are indented
// one tab per depth, and nothing is escaped. A non-empty out gets a line feed first. With withTag
// false only the children are written, each ending in a line feed.
const SerializeCase kSerializeCases[] = {
    {"attribute, no children", "<a x='1'/>", 0, true, true, "", "<a x=\"1\" />"},
    {"indented", "<a x='1'/>", 1, true, true, "", "\t<a x=\"1\" />"},
    {"text only", "<b>t</b>", 0, true, true, "", "<b>t\n</b>"},
    {"attributes in name order", "<a b='2' a='1'/>", 0, true, true, "", "<a a=\"1\"  b=\"2\" />"},
    {"nested", "<r><a x='1'/><b>t</b></r>", 0, true, true, "", "<r>\n\t<a x=\"1\" />\n\t<b>t\n\t</b>\n</r>"},
    {"without own attributes, children keep theirs", "<set var='v'><item a='1'/></set>", 0, true, false, "",
     "<set>\n\t<item a=\"1\" />\n</set>"},
    {"line feed before when out not empty", "<a/>", 0, true, true, "x", "x\n<a/>"},
    {"nothing escaped", "<a x='&amp;\"'>&lt;</a>", 0, true, true, "", "<a x=\"&amp;\"\" >&lt;\n</a>"},
    {"without tag: children only", "<r><a/></r>", 0, false, true, "", "\t<a/>\n"},
};

TEST(XmlElement, SerializeTable) {
  for (const SerializeCase& c : kSerializeCases) {
    CXMLParser p;
    ASSERT_EQ(1, p.Parse(c.xml)) << c.name;
    CSmallStr out(c.prefix);
    p.Top()->Serialize(&out, c.depth, c.withTag, c.withAttributes);
    EXPECT_STREQ(c.expected, out) << c.name;
  }
}

TEST(XmlElement, SerializeLeavesOutHiddenAttributes) {
  CXMLParser p;
  ASSERT_EQ(1, p.Parse("<a x='1'><b/></a>"));
  // Both __base__ attributes are hidden, so neither appears in the output.
  p.Top()->SetAttribute("__base__", "http:\\\\h\\", 1);
  p.Top()->Child(0)->SetAttribute("__base__", "q", 1);
  CSmallStr out;
  p.Top()->Serialize(&out, 0, true, true);
  EXPECT_STREQ("<a x=\"1\" >\n\t<b/>\n</a>", out);
}

TEST(XmlElement, ReplaceContent) {
  CXMLParser doc, src;
  ASSERT_EQ(1, doc.Parse("<r><element select='s' url='u'>keep<old/></element><after/></r>"));
  ASSERT_EQ(1, src.Parse("<data v='1'><item i='1'><sub/></item><item i='2'/></data>"));
  CXMLElement* e = doc.Top()->Child(0);
  // e takes the source's name, attributes and children as copies, but keeps its own text and its
  // place among its siblings; the source tree is unchanged.
  e->ReplaceContent(src.Top());
  EXPECT_EQ("r{data[v=1]\"keep\"{item[i=1]{sub},item[i=2]},after}", DumpXml(doc.Top()));
  EXPECT_EQ(e, e->Child(0)->Parent());
  EXPECT_EQ("data[v=1]{item[i=1]{sub},item[i=2]}", DumpXml(src.Top())) << "source untouched";
}

TEST(XmlElement, ReplaceContentFromOwnDescendant) {
  CXMLParser doc;
  ASSERT_EQ(1, doc.Parse("<r><x a='1'><y b='2'><z/></y></x></r>"));
  CXMLElement* x = doc.Top()->Child(0);
  // The source is x's own child, so y is copied before x's old children go: x ends up renamed to
  // y, with y's attribute and children.
  x->ReplaceContent(x->Child(0));
  EXPECT_EQ("r{y[b=2]{z}}", DumpXml(doc.Top()));
}

TEST(XmlElement, ReplaceWithChildrenOf) {
  CXMLParser doc, inc;
  ASSERT_EQ(1, doc.Parse("<r><a/><include url='x'/><b/></r>"));
  ASSERT_EQ(1, inc.Parse("<top t='1'><c>text<d/></c><e/></top>"));
  // Child 1 is removed and copies of inc's top-level children take its place in order; inc's own
  // name and attributes are not used, and c's text is not copied.
  doc.Top()->ReplaceChildWithChildrenOf(1, inc.Top());
  EXPECT_EQ("r{a,c{d},e,b}", DumpXml(doc.Top()));
  EXPECT_EQ(doc.Top(), doc.Top()->Child(1)->Parent());
  EXPECT_EQ(doc.Top(), doc.Top()->Child(2)->Parent());
  EXPECT_EQ(doc.Top()->Child(1), doc.Top()->Child(1)->Child(0)->Parent());
}

TEST(XmlElement, ReplaceWithNothing) {
  CXMLParser doc, inc;
  ASSERT_EQ(1, doc.Parse("<r><a/><include/><b/></r>"));
  ASSERT_EQ(1, inc.Parse("<top/>"));
  // A source with no children just removes the child at that index.
  doc.Top()->ReplaceChildWithChildrenOf(1, inc.Top());
  EXPECT_EQ("r{a,b}", DumpXml(doc.Top()));
}

TEST(XmlElement, Unwrap) {
  CXMLParser doc;
  ASSERT_EQ(1, doc.Parse("<r><a/><ifdef name='X'><b/><c><d/></c></ifdef><e/></r>"));
  CXMLElement* c = doc.Top()->Child(1)->Child(1);
  // The ifdef's children are spliced into its place, and the ifdef element itself is discarded.
  doc.Top()->UnwrapChild(1);
  EXPECT_EQ("r{a,b,c{d},e}", DumpXml(doc.Top()));
  EXPECT_EQ(c, doc.Top()->Child(2)) << "children are moved, not copied";
  EXPECT_EQ(doc.Top(), c->Parent());
}

TEST(XmlElement, NoChildAtIndexIsNotUnwrappedOrReplaced) {
  CXMLParser doc, src;
  ASSERT_EQ(1, doc.Parse("<r><a/></r>"));
  ASSERT_EQ(1, src.Parse("<s><b/></s>"));
  // Index 1 is past r's only child and a has no children, so all three calls leave the tree as it
  // was.
  doc.Top()->UnwrapChild(1);
  doc.Top()->ReplaceChildWithChildrenOf(1, src.Top());
  doc.Top()->Child(0)->UnwrapChild(0);
  EXPECT_EQ("r{a}", DumpXml(doc.Top()));
}

// The source of a replacement may be the replaced child itself, or lie inside it: it is copied
// before the child goes.
TEST(XmlElement, ReplaceChildWithItsOwnChildren) {
  CXMLParser doc;
  ASSERT_EQ(1, doc.Parse("<r><a/><x><y><z/></y><w/></x><b/></r>"));
  // First the replaced child is its own source. Next, and after reparsing, the source lies inside
  // the replaced child, so the copy must be made before the child is destroyed.
  doc.Top()->ReplaceChildWithChildrenOf(1, doc.Top()->Child(1));
  EXPECT_EQ("r{a,y{z},w,b}", DumpXml(doc.Top()));
  doc.Top()->ReplaceChildWithChildrenOf(1, doc.Top()->Child(1));
  EXPECT_EQ("r{a,z,w,b}", DumpXml(doc.Top()));
  ASSERT_EQ(1, doc.Parse("<r><x><y><z/></y></x></r>"));
  doc.Top()->ReplaceChildWithChildrenOf(0, doc.Top()->Child(0)->Child(0));
  EXPECT_EQ("r{z}", DumpXml(doc.Top()));
  EXPECT_EQ(doc.Top(), doc.Top()->Child(0)->Parent());
}

TEST(XmlElement, NameTagFollowsTheName) {
  CXMLParser doc, src;
  ASSERT_EQ(1, doc.Parse("<r><a><b/></a></r>"));
  ASSERT_EQ(1, src.Parse("<s/>"));
  CXMLElement* a = doc.Top()->Child(0);
  EXPECT_EQ(CXMLElement::kNoNameTag, a->NameTag()) << "read elements carry no tag";
  // Tags are set on an element and on its child to show that a deep clone carries both.
  a->SetNameTag(3);
  a->Child(0)->SetNameTag(4);
  std::unique_ptr<CXMLElement> copy = a->Clone(true);
  EXPECT_EQ(3, copy->NameTag()) << "copies keep it";
  EXPECT_EQ(4, copy->Child(0)->NameTag());
  a->SetName(CSmallStr("a"));
  EXPECT_EQ(CXMLElement::kNoNameTag, a->NameTag()) << "a new name, even the same text, drops it";
  copy->ReplaceContent(src.Top());
  EXPECT_EQ(CXMLElement::kNoNameTag, copy->NameTag()) << "so does taking another element's content";
}

}  // namespace
