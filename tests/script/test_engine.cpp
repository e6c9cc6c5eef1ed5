/*
 * Exercises the script engine's statements end to end. Each test hands XML script text to the
 * fixture, then checks two things: the variables left in the engine, read through Var, and the
 * calls the recording player logged in player.calls. The tests cover var and assign scoping, if
 * bodies and their operators, functions and call, timers, set results, player statements,
 * fscommand, element selection with document caching, start-script loading, statement name case
 * rules and the statement observer. Calls accumulate across runs in one fixture, so tests that run
 * several scripts either clear player.calls or compare the whole list.
 */
#include "engine_fixture.h"

namespace {

TEST_F(EngineTest, VarDeclaresThenSets) {
  // The second var of 'a' overwrites the first instead of failing. 'a+' evaluates to 2 because a
  // trailing operator with no right operand leaves the running value as it was.
  Start("<g><var name='a' expr='1'/><var name='a' expr='2'/><var name='b'/><var name='c' expr='a+'/></g>");
  EXPECT_EQ("I4:2", Var("a"));
  EXPECT_EQ("EMPTY:", Var("b")) << "an empty expr is an empty Value";
  EXPECT_EQ("I4:2", Var("c"));
}

TEST_F(EngineTest, VarFailuresChangeNothing) {
  // Each failing var leaves state alone. 'nothing' is an undefined name, so a stays 1. The var
  // without a name is skipped. '1.5' fails to evaluate because the evaluator rejects decimal
  // points, so z is never declared.
  Start("<g><var name='a' expr='1'/><var name='a' expr='nothing'/><var expr='3'/><var name='z' expr='1.5'/></g>");
  EXPECT_EQ("I4:1", Var("a"));
  EXPECT_EQ("undefined", Var("z"));
}

TEST_F(EngineTest, IfBodyScopeAndAssign) {
  Start(
      "<g><var name='a' expr='1'/><var name='b' expr='1'/>"
      "<if expr1='1' expr2='1' op='=='>"
      "  <var name='a' expr='10'/><assign name='b' expr='20'/><var name='local' expr='5'/>"
      "  <fscommand name=\"'inside'\" args='a+local'/>"
      "</if>"
      "<fscommand name=\"'after'\" args='a'/></g>");
  EXPECT_EQ("I4:1", Var("a")) << "a var of a global name inside a body is local to the body";
  EXPECT_EQ("I4:20", Var("b")) << "assign changes the global";
  EXPECT_EQ("undefined", Var("local"));
  // Inside the body, a is the local 10 and local is 5, so args 'a+local' sends 15. After the body,
  // the global a is seen again as 1.
  EXPECT_EQ((Calls{"SendCommand inside|15", "SendCommand after|1"}), player.calls);
}

TEST_F(EngineTest, AssignConfigurationKeysGoToThePlayer) {
  Start(
      "<g><assign name='GAMENAME' expr=\"'Demo'\"/><assign name='free' expr='3'/>"
      "<assign name='free' expr='4'/></g>");
  // Of the three assigns, only the GAMENAME one reaches the player. 'free' is no configuration
  // key, so both of its assigns land in a variable and the second overwrites the first.
  EXPECT_EQ((Calls{"SetConfigValue GAMENAME=BSTR:Demo"}), player.calls);
  EXPECT_EQ("undefined", Var("GAMENAME")) << "a key taken by the player is no variable";
  EXPECT_EQ("I4:4", Var("free")) << "an undeclared name is declared, then set";
  ASSERT_EQ(1u, player.bases.size());
  EXPECT_EQ(FakeFileLoader::BaseFor(""), player.bases[0]) << "the element's base goes along";
}

TEST_F(EngineTest, FunctionsSeeGlobalsNotCallersLocals) {
  Start(
      "<g><var name='global' expr='7'/>"
      "<function name='f'><fscommand name=\"'g'\" args='global'/><fscommand name=\"'l'\" args='local'/>"
      "  <var name='inner' expr='1'/></function>"
      "<if expr1='1' expr2='1' op='=='><var name='local' expr='5'/><call name='f'/></if>"
      "<call name='missing'/><call name=''/><call/>"
      "<fscommand name=\"'end'\"/></g>");
  // Inside f, 'global' resolves to 7, but the caller's 'local' is not visible, so the 'l'
  // fscommand sends nothing. Calls to a missing, empty or absent name also send nothing and do not
  // stop the script, which still reaches 'end'.
  EXPECT_EQ((Calls{"SendCommand g|7", "SendCommand end|"}), player.calls);
  EXPECT_EQ("undefined", Var("inner")) << "the function's scope ends with it";
}

TEST_F(EngineTest, CallFunctionAndListFunctions) {
  // Before any script is loaded, both entry points fail.
  EXPECT_EQ(E_FAIL, engine.CallFunction("f")) << "no script";
  std::vector<CSmallStr> names;
  EXPECT_EQ(E_FAIL, engine.ListFunctions("menu", &names));
  Start(
      "<g><function name='a' type='menu'/><function name='b'/><function name='c' type='Menu'/>"
      "<function type='menu'/><function name='d' type='menu'><fscommand name=\"'d'\"/></function>"
      "<function name='d'><fscommand name=\"'second d'\"/></function></g>");
  // A null name fails, while an unknown name succeeds without running anything.
  EXPECT_EQ(E_FAIL, engine.CallFunction(nullptr));
  EXPECT_EQ(S_OK, engine.CallFunction("nothing"));
  EXPECT_EQ(S_OK, engine.CallFunction("d"));
  EXPECT_EQ((Calls{"SendCommand d|"}), player.calls) << "the first function of that name runs";
  ASSERT_EQ(S_OK, engine.ListFunctions("menu", &names));
  // ListFunctions matches the type exactly and keeps script order. So 'Menu' on c and the untyped
  // b are left out, and the nameless menu function is listed as an empty name between a and d.
  ASSERT_EQ(3u, names.size());
  EXPECT_STREQ("a", names[0]);
  EXPECT_STREQ("", names[1]);
  EXPECT_STREQ("d", names[2]);
}

// Guards against a stack overflow when a function calls itself without end.
TEST_F(EngineTest, RecursiveFunctionEnds) {
  Start(
      "<g><var name='n' expr='0'/><function name='loop'><assign name='n' expr='n+1'/><call name='loop'/></function>"
      "<call name='loop'/><fscommand name=\"'after'\"/></g>");
  // The recursion stops at some depth instead of overflowing, and the script still goes on to
  // 'after'.
  EXPECT_EQ((Calls{"SendCommand after|"}), player.calls);
  Value n;
  ASSERT_EQ(S_OK, engine.GetVariable("n", &n));
  // n counts the calls that ran before the recursion stopped. Only more than ten is required, not
  // an exact depth.
  EXPECT_GT(n.lVal, 10);
}

// One row of the if operator table: the two operand expressions, the op attribute text, and
// whether the body should run.
struct IfCase {
  const char* expr1;
  const char* op;
  const char* expr2;
  bool runs;
};

TEST_F(EngineTest, IfOperators) {
  // Only the listed spellings act as operators. '=', an empty op and 'eq' never run the body.
  // Because x is undefined here, 'x==x' makes the condition fail rather than compare equal.
  const IfCase cases[] = {
      {"1", "==", "1", true},     {"1", "==", "2", false},    {"1", "!=", "2", true},    {"1", "!=", "1", false},
      {"'a'", "!=", "'b'", true}, {"'a'", "==", "'b'", true}, {"2", "&gt;", "1", true},  {"1", "&gt;", "1", false},
      {"1", "&lt;", "2", true},   {"2", "<", "1", false},     {"1", "&gt;=", "1", true}, {"1", "&lt;=", "0", false},
      {"1", "&lt;=", "1", true},  {"1", "=", "1", false},     {"1", "", "1", false},     {"1", "eq", "1", false},
      {"1", "!=", "''", true},    {"x", "==", "x", false},
  };
  for (const IfCase& c : cases) {
    player.calls.clear();
    // Each case builds a one-if script. The op sits in single quotes and the operands in double
    // quotes, so quoted string operands like 'a' fit inside the attribute.
    RunText(std::string("<s><if expr1=\"") + c.expr1 + "\" op='" + c.op + "' expr2=\"" + c.expr2 +
            "\"><fscommand name=\"'ran'\"/></if></s>");
    // A run shows up as exactly one recorded call, the 'ran' fscommand.
    EXPECT_EQ(c.runs, player.calls.size() == 1) << c.expr1 << " " << c.op << " " << c.expr2;
  }
}

TEST_F(EngineTest, IfBodyRunsOnACopy) {
  loader.Add("d.xml", "<data><item n='1'/></data>");
  // A top-level element statement replaces itself with its selection, as the caching test below
  // shows. Inside an if body it must act on a copy, so the if keeps 'element' as its child 0.
  Start("<g><if expr1='1' expr2='1' op='=='><element select='data/item' url='d.xml'/></if></g>");
  EXPECT_STREQ("element", engine.Script()->Child(0)->Child(0)->Name()) << "the script tree keeps its element statement";
}

TEST_F(EngineTest, Timers) {
  Start(
      "<g><timeout value='500ms' expr='f()'/><timeout value='0' expr='f()'/><timeout value='abc' expr='x'/>"
      "<timeout value='100' expr=''/><timeout expr='x'/><timeinterval value=' 250' expr='tick()'/>"
      "<TimeOut value='7' expr='late'/></g>");
  // '500ms' and ' 250' read their leading digits. A value of 0, non-numeric text, an empty expr
  // and a missing value add no timer. The statement name matches regardless of case, as TimeOut
  // shows.
  EXPECT_EQ((Calls{"SetTimeout 500 f()", "SetInterval 250 tick()", "SetTimeout 7 late"}), player.calls);
}

TEST_F(EngineTest, SetWithExpressionAndWithBody) {
  loader.Add("data/scores.xml", "<scores top='1'><s v='10'/><s v='20'/><s v='30'/></scores>");
  Start(
      "<g><var name='x' expr='2'/><set var='r' expr='x*3'/><set expr='1'/><set var='bad' expr='nope'/>"
      "<set var='table' x='hidden'><element select='scores/s[position()&lt;3]' url='data/scores.xml'/>"
      "<var name='inner' expr='1'/></set><set var='empty' expr=''/></g>");
  // There are three results: r from x*3 = 6, table from the body, and empty from expr=''. The set
  // without a var and the set whose expr 'nope' fails add nothing.
  ASSERT_EQ(3u, player.calls.size());
  EXPECT_EQ("AddResult r=I4:6", player.calls[0]);
  // With a body, the result is that body serialized as text after it runs. The element child has
  // become the scores subtree holding the first two s entries (position()<3), followed by the
  // inner var. The set's own attributes, like x, are not included.
  EXPECT_EQ(
      "AddResult table=BSTR:<set>\n\t<scores top=\"1\" >\n\t\t<s v=\"10\" />\n\t\t<s v=\"20\" />\n\t</scores>"
      "\n\t<var expr=\"1\"  name=\"inner\" />\n</set>",
      player.calls[1]);
  EXPECT_EQ("AddResult empty=EMPTY:", player.calls[2]);
  EXPECT_EQ("undefined", Var("inner")) << "the body has its own scope";
}

TEST_F(EngineTest, PlayerStatementsGetTheirElements) {
  Start(
      "<g><load url='m/layer.swf' layer='2'/><REF url='lib.swf' alias='lib'/><Movie url='main.swf' width='800'/>"
      "<unknown/><trace expr='f()'/><trace expr='nothing'/><trace/></g>");
  // Each player statement sends its element with the url resolved against the script's base. Names
  // match regardless of case, as REF and Movie show, while the unknown and trace statements add no
  // player call.
  EXPECT_EQ((Calls{"LoadLayer load[layer=2,url=" + Url("data.pak/end_of_story/m/layer.swf") + "]",
                   "LoadReference REF[alias=lib,url=" + Url("data.pak/end_of_story/lib.swf") + "]",
                   "StartMovie Movie[url=" + Url("data.pak/end_of_story/main.swf") + ",width=800]"}),
            player.calls);
  // Index 2 is the base sent along with the Movie element, the third call.
  EXPECT_EQ(FakeFileLoader::BaseFor(""), player.elementBases[2]);
}

TEST_F(EngineTest, FsCommand) {
  Start(
      "<g><var name='n' expr='3'/><fscommand name=\"'SV'\" args=\"'slot'+n\"/><fscommand name='n' args='n=3'/>"
      "<fscommand name=\"'noargs'\"/><fscommand args='1'/><fscommand name='undefinedname'/>"
      "<fscommand name=\"'badargs'\" args='undefinedargs'/></g>");
  // Both name and args are expressions. "'slot'+n" gives slot3, name='n' evaluates to 3, and args
  // 'n=3' is a comparison giving true. No args sends an empty string. A missing name, an undefined
  // name or undefined args send nothing.
  EXPECT_EQ((Calls{"SendCommand SV|slot3", "SendCommand 3|true", "SendCommand noargs|"}), player.calls);
}

TEST_F(EngineTest, ElementStatementSelectsOnceAndCachesDocuments) {
  loader.Add("levels/list.xml", "<levels><level id='a'/><level id='b'/><level id='c'/></levels>");
  Start(
      "<g><element select='levels/level[position()&gt;1]' url='levels/list.xml'/>"
      "<element select='levels/level' url='levels/list.xml'/><element select='' url='levels/list.xml'/>"
      "<element select='levels/level' url='nofile.xml'/><element select='bad' url='levels/list.xml'/></g>");
  // After the run, each successful element statement has been replaced in the tree by a levels
  // element holding the selected nodes.
  CXMLElement* script = engine.Script();
  ASSERT_EQ(5u, script->ChildCount());
  // position()>1 keeps b and c out of a, b, c.
  EXPECT_EQ("levels{level[id=b],level[id=c]}", DescribeElement(script->Child(0)) + "{" +
                                                   DescribeElement(script->Child(0)->Child(0)) + "," +
                                                   DescribeElement(script->Child(0)->Child(1)) + "}");
  EXPECT_EQ("levels", DescribeElement(script->Child(1)));
  EXPECT_STREQ("element", script->Child(2)->Name()) << "an empty select does nothing";
  EXPECT_STREQ("element", script->Child(3)->Name()) << "a missing document does nothing";
  EXPECT_STREQ("element", script->Child(4)->Name()) << "a failed selection does nothing";

  int loads = 0;
  // Each request whose text contains list.xml counts as one load, since a bool adds as 0 or 1.
  for (const std::string& r : loader.requests) loads += r.find("list.xml") != std::string::npos;
  EXPECT_EQ(1, loads) << "the document is read once";

  // With the file gone, a rerun must neither reload nor re-select, because child 0 is now a levels
  // element and no longer an element statement.
  loader.Remove("levels/list.xml");
  engine.Execute(script, &engine);
  EXPECT_EQ("levels", DescribeElement(script->Child(0))) << "running again does not select again";
  ASSERT_NE(nullptr, engine.GetDocument(Url("data.pak/end_of_story/levels/list.xml").c_str()))
      << "still cached after the file went away";
  // GetDocument is keyed by the resolved url. nofile.xml never loaded, so nothing is cached under
  // it.
  EXPECT_EQ(nullptr, engine.GetDocument("nofile.xml"));
}

TEST_F(EngineTest, ElementWithoutBaseUsesDbBase) {
  loader.Add("db/items.xml", "<items><i n='1'/></items>");
  Start("<g/>");
  Value base;
  // DBBASE points at the db folder. So the relative url 'items.xml', in script text that has no
  // base of its own, resolves to db/items.xml.
  base.SetText((std::string(kBaseUrl) + "data.pak/end_of_story/db/").c_str());
  engine.DeclareVariable("DBBASE", base);
  CXMLParser text;
  ASSERT_EQ(1, text.Parse("<s><element select='items/i' url='items.xml'/><set var='v'><element "
                          "select='items/i' url='items.xml'/></set></s>"));
  // In this separately parsed tree, the top-level element statement is replaced by items, and the
  // one inside set is serialized into v.
  engine.Execute(text.Top(), &engine);
  EXPECT_STREQ("items", text.Top()->Child(0)->Name());
  ASSERT_EQ(1u, player.calls.size());
  EXPECT_EQ("AddResult v=BSTR:<set>\n\t<items>\n\t\t<i n=\"1\" />\n\t</items>\n</set>", player.calls[0]);
}

TEST_F(EngineTest, LoadStartScriptFailures) {
  EXPECT_EQ(E_FAIL, engine.LoadStartScript()) << "no init.xml";
  EXPECT_EQ(nullptr, engine.Script());
  // Text holding only a comment parses to no element, which counts as a failure.
  loader.Add("init.xml", "<!-- nothing here -->");
  EXPECT_EQ(E_FAIL, engine.LoadStartScript()) << "no element";
  EXPECT_EQ(nullptr, engine.Script());
  loader.Add("init.xml", "<g><function name='f'/></g>");
  ASSERT_EQ(S_OK, engine.LoadStartScript());
  CXMLElement* first = engine.Script();
  loader.Add("init.xml", "");
  EXPECT_EQ(E_FAIL, engine.LoadStartScript());
  EXPECT_EQ(first, engine.Script()) << "a failed reload keeps the script that was there";
  // A later good load replaces the script, whatever the root element is named.
  loader.Add("init.xml", "<h/>");
  ASSERT_EQ(S_OK, engine.LoadStartScript());
  EXPECT_STREQ("h", engine.Script()->Name());
}

TEST_F(EngineTest, StatementNamesIgnoreCaseAttributesDoNot) {
  // VAR runs as var. Var has no lowercase name attribute, so b is never declared. ASSIGN has no
  // lowercase expr, so c is declared and set to an empty value.
  Start("<g><VAR name='a' expr='1'/><Var Name='b' expr='2'/><ASSIGN name='c' EXPR='3'/></g>");
  EXPECT_EQ("I4:1", Var("a"));
  EXPECT_EQ("undefined", Var("b"));
  EXPECT_EQ("EMPTY:", Var("c"));
}

TEST_F(EngineTest, GlobalsSurviveForTimersAndCommands) {
  Start("<g><var name='score' expr='10'/><function name='add'><assign name='score' expr='score+5'/></function></g>");
  Value out;
  // add() runs from a plain Evaluate after the script finished, so the global score must still be
  // reachable: 10+5 gives 15.
  ASSERT_EQ(S_OK, engine.Evaluate("add()", &engine, &out));
  ASSERT_EQ(S_OK, engine.Evaluate("score", &engine, &out));
  EXPECT_EQ("I4:15", DescribeValue(out));
  Value t;
  EXPECT_EQ(S_OK, engine.Evaluate("CURRENTTIME", &engine, &t)) << "the frame scope is the outermost";
}

// Records what the statement observer sees: each statement before and after it runs, with its status.
struct StatementLog : IStatementObserver {
  // Entries are '+name' before a statement and '-name' after it, with ' failed' appended when the
  // status is a failure.
  std::vector<std::string> seen;
  void BeforeStatement(CXMLElement* e, CExecContext*) override { seen.push_back(std::string("+") + e->Name().Text()); }
  void AfterStatement(CXMLElement* e, CExecContext*, HRESULT hr) override {
    seen.push_back(std::string("-") + e->Name().Text() + (FAILED(hr) ? " failed" : ""));
  }
};

TEST_F(EngineTest, StatementObserverSeesEveryStatementAndItsStatus) {
  StatementLog log;
  engine.SetStatementObserver(&log);
  Start(
      "<s><var name='a' expr='1'/><note/><call name='f'/><trace expr='1.5'/>"
      "<function name='f'><VAR name='b' expr='nope'/></function></s>");
  // note and the function definition are not reported. The call is reported around the body it
  // runs, so +VAR and '-VAR failed' nest inside it, and the call itself does not fail. trace fails
  // on the decimal 1.5.
  const std::vector<std::string> want = {"+var",        "-var",  "+call",  "+VAR",
                                         "-VAR failed", "-call", "+trace", "-trace failed"};
  EXPECT_EQ(want, log.seen);
  // The observer is a stack object, so it is detached before log goes out of scope.
  engine.SetStatementObserver(nullptr);
}

// Guards against an element running as the statement its old name made: an element statement
// that took the name of a statement from its data, or a name set by code, runs as what it is
// named now.
TEST_F(EngineTest, ElementsRunAsWhatTheyAreNamedNow) {
  loader.Add("d.xml", "<var name='picked' expr='7'><item/></var>");
  // On this first run, the element statement becomes the selected var root with name picked and
  // expr 7, but it is not run as var in the same pass, so picked stays undefined. note is no
  // statement.
  Start("<g><element select='var/item' url='d.xml'/><note name='renamed' expr='8'/><trace expr='1'/></g>");
  EXPECT_EQ("undefined", Var("picked"));
  // SetName gives the note node a statement name, with its name and expr attributes already in
  // place. trace becomes a name that matches no statement.
  engine.Script()->Child(1)->SetName(CSmallStr("VAR"));
  engine.Script()->Child(2)->SetName(CSmallStr("trace2"));
  // On this run, child 0 is looked up by its current name var and child 1 by VAR, and each
  // declares its variable.
  engine.Execute(engine.Script(), &engine);
  EXPECT_EQ("I4:7", Var("picked")) << "the element statement became a var statement";
  EXPECT_EQ("I4:8", Var("renamed")) << "a name set by code counts";
  StatementLog log;
  engine.SetStatementObserver(&log);
  // Only the two var statements run and are logged; trace2 runs as nothing.
  engine.Execute(engine.Script(), &engine);
  engine.SetStatementObserver(nullptr);
  EXPECT_EQ((std::vector<std::string>{"+var", "-var", "+VAR", "-VAR"}), log.seen) << "trace2 is no statement";
}

}  // namespace
