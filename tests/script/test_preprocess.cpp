/*
 * Tests that loading prepares a script tree before it runs. Include elements are replaced by the
 * statements of the file they name, resolved against the including file's folder. Defines
 * substitute #NAME# patterns in later attribute values. An ifdef block is unwrapped in place when
 * a define of its name comes before it. Each test loads a script through the EngineTest fixture's
 * Start or LoadStartScript, then checks the prepared tree with Names or DumpXml and the calls the
 * recording player saw while the script ran.
 */
#include "engine_fixture.h"
#include "xml_dump.h"

namespace {

// Comma-joined names of e's direct children, or an empty string when it has none; gives the
// top-level shape of a prepared script in one comparable string.
std::string Names(const CXMLElement* e) {
  std::string s;
  for (const CXMLElement* c : e->Children()) s += std::string(s.empty() ? "" : ",") + c->Name().Text();
  return s;
}

// config.xml includes more.xml by a bare name, and more.xml is found in scripts/, the including
// file's folder; intro.swf is resolved against scripts/ for the same reason, and main.swf against
// the start script's own folder.
TEST_F(EngineTest, IncludesAcrossFilesAndFolders) {
  loader.Add("scripts/config.xml",
             "<cfg><assign name='GAMENAME' expr=\"'A'\"/><include url='more.xml'/>"
             "<load url='intro.swf' layer='1'/></cfg>");
  loader.Add("scripts/more.xml", "<m><assign name='CAPTION' expr=\"'C'\"/></m>");
  Start("<game><include url='scripts/config.xml'/><movie url='main.swf'/></game>");
  // The include element is gone and config.xml's three statements, with more.xml's assign spliced
  // into them, sit at the top level in file order before the movie.
  EXPECT_EQ("assign,assign,load,movie", Names(engine.Script()));
  EXPECT_EQ((Calls{"SetConfigValue GAMENAME=BSTR:A", "SetConfigValue CAPTION=BSTR:C",
                   "LoadLayer load[layer=1,url=" + Url("data.pak/end_of_story/scripts/intro.swf") + "]",
                   "StartMovie movie[url=" + Url("data.pak/end_of_story/main.swf") + "]"}),
            player.calls);
  EXPECT_EQ((std::vector<std::string>{FakeFileLoader::BaseFor("scripts\\"), FakeFileLoader::BaseFor("scripts\\")}),
            player.bases)
      << "each included element keeps the base of its own file";
  // The second recorded element base is the start script's own empty one, so elements from
  // different files carry different bases.
  EXPECT_EQ(FakeFileLoader::BaseFor(""), player.elementBases[1]);
}

// An include inside a function body is expanded at load as well, and an include inside the
// included file is expanded in turn.
TEST_F(EngineTest, IncludesAtDeeperLevels) {
  loader.Add("body.xml", "<b><fscommand name=\"'in f'\"/><include url='tail.xml'/></b>");
  loader.Add("tail.xml", "<t><fscommand name=\"'tail'\"/></t>");
  Start("<g><function name='f'><include url='body.xml'/></function><call name='f'/></g>");
  EXPECT_EQ((Calls{"SendCommand in f|", "SendCommand tail|"}), player.calls);
}

// A file that cannot be found and an include without a url both leave their include element in the
// tree, where it does nothing when run; later statements still run.
TEST_F(EngineTest, MissingOrEmptyIncludeStaysInert) {
  Start("<g><include url='missing.xml'/><include/><fscommand name=\"'still runs'\"/></g>");
  EXPECT_EQ("include,include,fscommand", Names(engine.Script()));
  EXPECT_EQ((Calls{"SendCommand still runs|"}), player.calls);
}

// a.xml includes b.xml, which includes a.xml again. That second include of a.xml is left in place
// unexpanded, so the names read: a's fscommand, b's fscommand, the leftover include, then rest.
TEST_F(EngineTest, IncludeCycleStopsAtTheClosingInclude) {
  loader.Add("a.xml", "<a><fscommand name=\"'a'\"/><include url='b.xml'/></a>");
  loader.Add("b.xml", "<b><fscommand name=\"'b'\"/><include url='a.xml'/></b>");
  Start("<g><include url='a.xml'/><fscommand name=\"'rest'\"/></g>");
  EXPECT_EQ("fscommand,fscommand,include,fscommand", Names(engine.Script()));
  // The leftover include at Child(2) still had its url resolved to the full address.
  EXPECT_EQ(Url("data.pak/end_of_story/a.xml"), engine.Script()->Child(2)->Attribute("url").Text());
  EXPECT_EQ((Calls{"SendCommand a|", "SendCommand b|", "SendCommand rest|"}), player.calls);
}

// A file including itself is expanded once, and so is one whose self-include is nested inside a
// group, so each command is sent once.
TEST_F(EngineTest, SelfIncludeAndNestedCycle) {
  loader.Add("self.xml", "<s><fscommand name=\"'self'\"/><include url='self.xml'/></s>");
  loader.Add("deep.xml", "<d><group><include url='deep.xml'/></group><fscommand name=\"'deep'\"/></d>");
  Start("<g><include url='self.xml'/><include url='deep.xml'/></g>");
  EXPECT_EQ((Calls{"SendCommand self|", "SendCommand deep|"}), player.calls);
}

// x.xml is expanded three times, twice directly and once through y.xml. Repeating a file without a
// cycle is not cut short.
TEST_F(EngineTest, SameFileIncludedTwiceWithoutCycle) {
  loader.Add("x.xml", "<x><fscommand name=\"'x'\"/></x>");
  loader.Add("y.xml", "<y><include url='x.xml'/></y>");
  Start("<g><include url='x.xml'/><include url='y.xml'/><include url='x.xml'/></g>");
  EXPECT_EQ((Calls{"SendCommand x|", "SendCommand x|", "SendCommand x|"}), player.calls);
}

// LEVEL is 3, so lv's expr '#LEVEL#+1' becomes '3+1' and gives I4:4. MODE's value 'hard#LEVEL#'
// becomes hard3. An empty-named define and GONE, which has no value, are both accepted.
TEST_F(EngineTest, DefinesSubstituteAttributeValues) {
  Start(
      "<g><define name='LEVEL' value='3'/><define name='MODE' value='hard#LEVEL#'/>"
      "<define name='UP' value='../up'/><define name=''/><define name='GONE'/>"
      "<var name='lv' expr='#LEVEL#+1'/><var name='mode' expr=\"'#MODE#'\"/>"
      "<var name='gone' expr=\"'[#GONE#]'\"/><var name='raw' expr=\"'#NOTDEFINED#'\"/>"
      "<movie url='#MODE#.swf'/><load url='#UP#/x.swf'/>"
      "<x#LEVEL# a='1'/><var name='k' expr='1' #LEVEL#='z'/></g>");
  EXPECT_EQ("I4:4", Var("lv"));
  EXPECT_EQ("BSTR:hard3", Var("mode")) << "a define's own value takes earlier defines";
  EXPECT_EQ("BSTR:[]", Var("gone")) << "a define without value removes the pattern";
  EXPECT_EQ("BSTR:#NOTDEFINED#", Var("raw"));
  // movie's url '#MODE#.swf' is first resolved to a full address and then substituted to end in
  // hard3.swf. The '../up' from UP is inserted after resolving and kept verbatim.
  EXPECT_EQ((Calls{"StartMovie movie[url=" + Url("data.pak/end_of_story/hard3.swf") + "]",
                   "LoadLayer load[url=" + Url("data.pak/end_of_story/../up/x.swf") + "]"}),
            player.calls)
      << "substituted after the url was resolved, and not resolved again";
  // Counting the children, defines stay in the tree: five defines at 0 to 4, four vars at 5 to 8,
  // movie at 9, load at 10, x#LEVEL# at 11 and the var with the #LEVEL# attribute at 12.
  EXPECT_STREQ("x#LEVEL#", engine.Script()->Child(11)->Name()) << "element names are not substituted";
  // The attribute is still found under its literal name #LEVEL#.
  EXPECT_EQ(1, engine.Script()->Child(12)->GetAttribute("#LEVEL#", nullptr)) << "nor attribute names";
}

// DEMO is defined, so its block's two statements take the block's place. FULL is never defined and
// 'demo' differs in case from DEMO, so those two blocks stay as inert ifdef elements.
TEST_F(EngineTest, IfdefBlocks) {
  Start(
      "<g><define name='DEMO'/>"
      "<ifdef name='DEMO'><fscommand name=\"'demo'\"/><movie url='raw.swf'/></ifdef>"
      "<ifdef name='FULL'><fscommand name=\"'full'\"/></ifdef>"
      "<ifdef name='demo'><fscommand name=\"'case'\"/></ifdef><fscommand name=\"'end'\"/></g>");
  EXPECT_EQ((Calls{"SendCommand demo|", "StartMovie movie[url=raw.swf]", "SendCommand end|"}), player.calls);
  EXPECT_EQ("", player.elementBases[0]) << "elements of an ifdef block are not prepared at load";
  EXPECT_EQ("define,fscommand,movie,ifdef,ifdef,fscommand", Names(engine.Script()));
}

// One define order: its description, the define elements placed before the nested blocks, and the
// comma-joined commands expected.
struct NestCase {
  const char* name;
  const char* defines;
  const char* expected;
};

// A block is unwrapped when the define of its name is met, and only defines after that point reach
// what it exposes. A then B: A passes while the inner block is still wrapped, so only outer runs.
// B then A: B exposes the inner block, and A then unwraps it. Only A: the outer block never opens.
TEST_F(EngineTest, NestedIfdefDependsOnDefineOrder) {
  const NestCase cases[] = {
      {"A then B: inner stays inert", "<define name='A'/><define name='B'/>", "outer"},
      {"B then A: both unwrapped", "<define name='B'/><define name='A'/>", "inner,outer"},
      {"only B", "<define name='B'/>", "outer"},
      {"only A", "<define name='A'/>", ""},
  };
  for (const NestCase& c : cases) {
    player.calls.clear();
    loader.Add("init.xml", std::string("<g>") + c.defines +
                               "<ifdef name='B'><ifdef name='A'><fscommand name=\"'inner'\"/></ifdef>"
                               "<fscommand name=\"'outer'\"/></ifdef></g>");
    ASSERT_EQ(S_OK, engine.LoadStartScript()) << c.name;
    engine.Execute(engine.Script(), &engine);
    std::string got;
    // Strips the 12-character "SendCommand " prefix and the trailing '|', so "SendCommand inner|"
    // becomes "inner".
    for (const std::string& call : player.calls) got += (got.empty() ? "" : ",") + call.substr(12, call.size() - 13);
    EXPECT_EQ(c.expected, got) << c.name;
  }
}

// A unwraps its block and exposes define B with the value '#A#2', which becomes 12. The
// now-defined B unwraps the second block, and '#B#' gives I4:12.
TEST_F(EngineTest, DefineFromUnwrappedBlockTakesEffect) {
  Start(
      "<g><define name='A' value='1'/><ifdef name='A'><define name='B' value='#A#2'/></ifdef>"
      "<ifdef name='B'><var name='b' expr='#B#'/></ifdef></g>");
  EXPECT_EQ("I4:12", Var("b"));
}

TEST_F(EngineTest, IncludedDefinesAndBlocks) {
  // Includes are expanded first, even inside ifdef blocks; a define only reaches into a block
  // once the block has been unwrapped, i.e. when it comes after the block's own define.
  const struct {
    const char* defines;
    const char* expected;
  } cases[] = {
      {"<d><define name='LANG' value='en'/><define name='BETA'/></d>", "SendCommand beta|#LANG#"},
      {"<d><define name='BETA'/><define name='LANG' value='en'/></d>", "SendCommand beta|en"},
  };
  // In the first case LANG is defined before the BETA block opens, so beta.xml's args keep the
  // literal #LANG#; in the second case LANG follows BETA and is substituted.
  for (const auto& c : cases) {
    player.calls.clear();
    loader.Add("settings/defs.xml", c.defines);
    loader.Add("settings/beta.xml", "<b><fscommand name=\"'beta'\" args=\"'#LANG#'\"/></b>");
    loader.Add(
        "init.xml",
        "<g><include url='settings/defs.xml'/><ifdef name='BETA'><include url='settings/beta.xml'/></ifdef></g>");
    ASSERT_EQ(S_OK, engine.LoadStartScript());
    engine.Execute(engine.Script(), &engine);
    EXPECT_EQ((Calls{c.expected}), player.calls) << c.defines;
  }
}

// PrepareScript takes a null tree with E_FAIL and prepares any parsed tree, not only the start
// script.
TEST_F(EngineTest, PrepareScriptOnAnyTree) {
  EXPECT_EQ(E_FAIL, engine.PrepareScript(nullptr));
  loader.Add("addon/extra.xml", "<e><fscommand name=\"'extra'\"/></e>");
  CXMLParser addon;
  ASSERT_EQ(1, addon.Parse("<addon><define name='X' value='x'/><include url='addon/extra.xml'/>"
                           "<ifdef name='X'><var name='v' expr=\"'#X#'\"/></ifdef></addon>"));
  ASSERT_EQ(S_OK, engine.PrepareScript(addon.Top()));
  // The dump shows the include replaced by extra.xml's fscommand, which carries a ~__base__
  // attribute naming addon\. The ifdef is unwrapped and the var's expr is substituted to 'x',
  // while the define remains.
  EXPECT_EQ("addon{define[name=X,value=x],fscommand[~__base__=" + FakeFileLoader::BaseFor("addon\\") +
                ",name='extra'],var[expr='x',name=v]}",
            DumpXml(addon.Top()));
}

// The whole road: a start script in a package with includes from other files, defines, ifdef
// blocks, functions and element selections, run against the recording player.
TEST_F(EngineTest, StartScriptEndToEnd) {
  // window.xml's '../common/funcs.xml' resolves from config/ to common/. Inside funcs.xml,
  // levels.xml then resolves against common/.
  loader.Add("config/window.xml",
             "<w><define name='W' value='800'/><define name='H' value='600'/>"
             "<assign name='CAPTION' expr=\"'My Game'\"/><include url='../common/funcs.xml'/></w>");
  loader.Add("common/funcs.xml",
             "<f><function name='onSave' type='hook'><fscommand name=\"'SV'\" args='slot'/></function>"
             "<function name='pickLevels' type='hook'><set var='levels'>"
             "<element select='levels/level[position()=random(2)]' url='levels.xml'/></set></function></f>");
  loader.Add("common/levels.xml", "<levels><level id='1'/><level id='2'/><level id='3'/></levels>");
  Start(
      "<game>"
      "<include url='config/window.xml'/>"
      "<define name='BUILD' value='demo'/>"
      "<assign name='GAMENAME' expr=\"'Game-#BUILD#'\"/>"
      "<var name='slot' expr='1'/>"
      "<ifdef name='BUILD'><timeout value='1000' expr='onSave()'/></ifdef>"
      "<ifdef name='RETAIL'><movie url='retail.swf'/></ifdef>"
      "<movie url='movies/main.swf' width='#W#' height='#H#'/>"
      "<if expr1='slot' op='&gt;=' expr2='1'><call name='onSave'/></if>"
      "</game>");
  // In order: CAPTION from the included window.xml, GAMENAME with BUILD substituted, the timeout
  // from the unwrapped BUILD block, and the movie sized by W and H from the include (the RETAIL
  // block stays inert). Last comes onSave, called because slot is 1, sending slot as the argument.
  EXPECT_EQ((Calls{"SetConfigValue CAPTION=BSTR:My Game", "SetConfigValue GAMENAME=BSTR:Game-demo",
                   "SetTimeout 1000 onSave()",
                   "StartMovie movie[height=600,url=" + Url("data.pak/end_of_story/movies/main.swf") + ",width=800]",
                   "SendCommand SV|1"}),
            player.calls);
  std::vector<CSmallStr> hooks;
  // Both functions typed hook are listed, in the order they appear in funcs.xml.
  ASSERT_EQ(S_OK, engine.ListFunctions("hook", &hooks));
  ASSERT_EQ(2u, hooks.size());
  EXPECT_STREQ("onSave", hooks[0]);
  EXPECT_STREQ("pickLevels", hooks[1]);

  player.calls.clear();
  ASSERT_EQ(S_OK, engine.CallFunction("pickLevels"));
  ASSERT_EQ(1u, player.calls.size());
  const std::string& r = player.calls[0];
  // The selection's result reaches the player as one AddResult of the serialized set, and
  // random(2) puts exactly two level elements in it.
  EXPECT_EQ(0u, r.find("AddResult levels=BSTR:<set>\n\t<levels>\n\t\t<level id=")) << r;
  size_t picks = 0;
  for (size_t at = r.find("<level "); at != std::string::npos; at = r.find("<level ", at + 1)) ++picks;
  EXPECT_EQ(2u, picks) << r;
}

}  // namespace
