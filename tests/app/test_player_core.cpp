// The player core: configuration keys and their parsers, the movie, layer, reference and result
// statements, the stores behind the store commands, against a recording holder.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/numbers.h"
#include "app/config_parse.h"
#include "app/player_core.h"
#include "fake_holder.h"
#include "script/script_limits.h"
#include "script/xml_reader.h"

namespace {

using Calls = std::vector<std::string>;

// The window and the mouse, recorded instead of acted on.
struct RecordedWindow : IPlayerWindow, CNullInputCommands {
  // Counts UpdateWindowLayout calls, so a test can tell whether a key or a movie laid the window
  // out again; an unreadable POSITION leaves it unchanged.
  int layouts = 0;
  // Counts ChooseFullScreenMode calls; each FSMODES key adds one, even when its text holds no
  // entry.
  int fullScreenChoices = 0;
  // Counts ChooseNativeResolution calls; StartMovie makes one when no full-screen modes are set
  // and none when they are.
  int nativeChoices = 0;
  int nativeWidth = 0;  // when set, ChooseNativeResolution replaces the requested size
  int nativeHeight = 0;
  // Points at the core's own display configuration; TestPlayer's constructor sets it, and
  // ChooseNativeResolution writes through it whenever nativeWidth is nonzero.
  display::DisplayConfig* display = nullptr;

  // No real window exists, so the holder records AttachWindow(null) when a movie starts.
  HWND Handle() override { return nullptr; }
  HRESULT UpdateWindowLayout() override {
    ++layouts;
    return S_OK;
  }
  HRESULT ChooseFullScreenMode() override {
    ++fullScreenChoices;
    return S_OK;
  }
  // With nativeWidth at zero the requested size stays as StartMovie left it; with 1280 by 720 a
  // 1024 by 768 movie becomes a 1280 by 720, wide stage.
  HRESULT ChooseNativeResolution() override {
    ++nativeChoices;
    if (nativeWidth) {
      display->requestedWidth = nativeWidth;
      display->requestedHeight = nativeHeight;
    }
    return S_OK;
  }
  // A fixed position, so the GMP| command's answer reads "3|-4" in the holder's record.
  HRESULT GetMousePos(int* x, int* y) override {
    *x = 3;
    *y = -4;
    return S_OK;
  }
};

// The player core on a recorded window, with the stores given (none: the null stores).
class TestPlayer : public RecordedWindow, public CPlayerCore {
 public:
  // RecordedWindow is the first base, so it is already built when the builder is handed this as
  // window and input; display is set in the body because Config() belongs to CPlayerCore, which is
  // built only after the initializer runs.
  explicit TestPlayer(IPlayerPersistence* stores = nullptr)
      : CPlayerCore(CPlayerBuilder().Window(this).Input(this).Stores(stores)) {
    display = &Config().display;
  }
};

// Records the store calls with their scope.
class RecordingPersistence : public IPlayerPersistence {
 public:
  // One entry per store call, in call order, each formed by Log as name(argument,number).
  Calls calls;
  // Every store operation only logs its set or table name and its slot or keep count, and leaves
  // the text it would answer untouched, except Read.
  HRESULT GetSaveList(const char* set, CSmallStr*) override { return Log("GetSaveList", set); }
  HRESULT LoadSave(const char* set, int slot, CSmallStr*) override { return Log("LoadSave", set, slot); }
  HRESULT StoreSave(const char* set, int slot, const char*, const char*) override {
    return Log("StoreSave", set, slot);
  }
  HRESULT RemoveSave(const char* set, int slot) override { return Log("RemoveSave", set, slot); }
  HRESULT GetHighScores(const char* t, CSmallStr*) override { return Log("GetHighScores", t); }
  HRESULT AddHighScore(int keep, const char* t, const char*) override { return Log("AddHighScore", t, keep); }
  HRESULT RankHighScore(int keep, const char* t, const char*, int*) override { return Log("RankHighScore", t, keep); }
  HRESULT PutHighScore(int, int keep, const char* t, const char*) override { return Log("PutHighScore", t, keep); }
  // The scope shows which command family wrote: SK writes with scope 1, SUK with scope 0.
  HRESULT WriteVirtualRegistry(const char* name, const char* value, int scope) override {
    return Log("Write", std::string(name) + "=" + value, scope);
  }
  // Every read answers "v", so a test can see the stores' answer reach the movie as
  // AddResultA(name,v).
  HRESULT ReadVirtualRegistry(const char* name, CSmallStr* out, int scope) override {
    *out = "v";
    return Log("Read", name, scope);
  }
  void Flush() override { calls.push_back("Flush"); }

 private:
  // The number defaults to 0, so Log("GetSaveList", "s") records "GetSaveList(s,0)".
  HRESULT Log(const std::string& op, const std::string& a, int n = 0) {
    calls.push_back(op + "(" + a + "," + std::to_string(n) + ")");
    return 7;  // a distinct success, so forwarding of the status shows
  }
};

// SetConfigValue takes a Value, so narrow test text is wrapped in one here.
Value Text(const char* s) {
  Value v;
  v.SetText(s);
  return v;
}

// Parses one element of XML text; the parser owns it.
CXMLElement* Parse(CXMLParser& p, const char* xml) {
  // A parse that does not return 1 fails the test but goes on, and the parser's top element is
  // still returned.
  EXPECT_EQ(1, p.Parse(xml)) << xml;
  // The element lives inside p, so each test keeps the parser alive for as long as it uses the
  // element.
  return p.Top();
}

class PlayerCoreTest : public ::testing::Test {
 protected:
  // Attaching in SetUp means every fixture test records holder calls from its first statement.
  void SetUp() override { player.AttachHolder(&holder); }
  // The third argument is always empty here.
  HRESULT Set(const char* key, const char* value) { return player.SetConfigValue(key, Text(value), ""); }

  // Members are destroyed in reverse order, so player goes before the holder it points to.
  FakeHolder holder;
  TestPlayer player;
};

}  // namespace

// ---- Parsers -----------------------------------------------------------------------------------

TEST(ConfigParse, ScanIntListNeedsEveryField) {
  struct Case {
    const char* text;
    // How many comma-separated integers the text must supply.
    int count;
    bool ok;
  } cases[] = {
      {"10,20,800,600", 4, true},   {"10,20,800", 4, false}, {"10, 20,800,600", 4, true},  // %d skips spaces
      {"10 ,20,800,600", 4, false}, {"", 2, false},          {"-5,7", 2, true},
      {"1,2,3junk", 3, true},       {"x,1", 2, false},       {"1;2", 2, false},
  };
  // v has room for four, the largest count; text after the last needed field is allowed
  // ("1,2,3junk" with 3), but a space before a comma fails ("10 ,20,800,600").
  for (const Case& c : cases) {
    int v[4] = {};
    EXPECT_EQ(c.ok, config::ScanIntList(c.text, c.count, v)) << c.text;
  }
}

TEST(ConfigParse, OnFlagRuleKeepsOnEmpty) {
  struct Case {
    const char* text;
    bool before;
    bool after;
  } cases[] = {{"on", false, true},  {"TRUE", false, true}, {"1", false, true}, {"off", true, false},
               {"yes", true, false}, {"", true, true},      {"", false, false}, {"On", false, true}};
  // Case is ignored ("TRUE", "On"), any other non-empty text such as "yes" clears the flag, and
  // empty text leaves it as it was.
  for (const Case& c : cases) {
    bool flag = c.before;
    config::ApplyOnFlag(c.text, &flag);
    EXPECT_EQ(c.after, flag) << "'" << c.text << "' from " << c.before;
  }
}

TEST(ConfigParse, PositionGrowsTheWindowOnly) {
  struct Case {
    const char* text;
    bool ok;
    int x, y, windowW, windowH, gameW, gameH;
  } cases[] = {
      {"10,20,800,600", true, 10, 20, 800, 600, 800, 600},
      {"10,20,320,240", true, 10, 20, 640, 480, 640, 480},
      {"10,20,800", false, 0, 0, 640, 480, 0, 0},
      {"5,6,-100,900", true, 5, 6, 640, 900, 640, 900},
  };
  // A width or height below 640 by 480 is raised to it in both window and game size
  // ("10,20,320,240" gives 640 by 480, "-100,900" gives 640 by 900); a failed parse keeps the
  // defaults: position 0, window 640 by 480, game 0 by 0.
  for (const Case& c : cases) {
    display::DisplayConfig d;
    EXPECT_EQ(c.ok, config::ApplyPosition(c.text, &d)) << c.text;
    EXPECT_EQ(c.x, d.posX) << c.text;
    EXPECT_EQ(c.y, d.posY) << c.text;
    EXPECT_EQ(c.windowW, d.windowWidth) << c.text;
    EXPECT_EQ(c.windowH, d.windowHeight) << c.text;
    EXPECT_EQ(c.gameW, d.gameWidth) << c.text;
    EXPECT_EQ(c.gameH, d.gameHeight) << c.text;
  }
}

TEST(ConfigParse, WideRatio) {
  // The cut is a ratio strictly above 1.34: 1280/720 is about 1.78, 1024/768 about 1.33 and
  // 133/100 is 1.33.
  EXPECT_TRUE(config::IsWideRatio(1280, 720));
  EXPECT_FALSE(config::IsWideRatio(1024, 768));
  EXPECT_TRUE(config::IsWideRatio(67, 50)) << "exactly 1.34 as a float is above 1.34";
  EXPECT_FALSE(config::IsWideRatio(133, 100));
  EXPECT_FALSE(config::IsWideRatio(0, 0));   // 0/0 is no number, and no number is greater
  EXPECT_TRUE(config::IsWideRatio(800, 0));  // guards against dividing by zero
  // A leading number is read past spaces and stops at the first non-digit; text with no digits
  // gives 0.
  EXPECT_EQ(-12, ParseIntSaturating(" -12px"));
  EXPECT_EQ(0, ParseIntSaturating("px"));
}

// ---- Configuration keys ------------------------------------------------------------------------

TEST_F(PlayerCoreTest, EveryKeyIsAcceptedAndOthersRefused) {
  // Nineteen keys, each accepted with an empty value.
  const char* keys[] = {
      "GAMENAME",   "GAMEID",      "GAMESAVES",       "FOCUSVAR",     "GAMECLOSEVAR",     "MOUSEMESSAGEVAR",
      "CENTER",     "POSITION",    "FULLSCREEN",      "GAMEURL",      "FLASHVARS",        "FSMODES",
      "EXPL_RES",   "FOCUSMETHOD", "GAMECLOSEMETHOD", "AS30CALLBACK", "MOUSEEVENTMETHOD", "GAMERESIZEDCALLBACK",
      "HAS_NAT_RES"};
  for (const char* key : keys) EXPECT_EQ(S_OK, Set(key, "")) << key;
  // Exact names only: these become script variables.
  for (const char* key : {"gamename", "GAMENAME ", "CAPTION", "", "POS"}) EXPECT_EQ(E_FAIL, Set(key, "x")) << key;
  // None of the empty values, GAMENAME among them, replaced the default name.
  EXPECT_STREQ("GameBase", player.Identity().GameName().Text());
}

TEST_F(PlayerCoreTest, TextKeysAndGameIdentity) {
  EXPECT_EQ(S_OK, Set("GAMENAME", ""));
  EXPECT_STREQ("GameBase", player.Identity().GameName().Text()) << "an empty GAMENAME keeps the default";
  Set("GAMENAME", "Puzzle");
  Set("GAMEURL", "http://example.test/more");
  Set("FOCUSVAR", "fv");
  Set("FOCUSMETHOD", "onFocus");
  Set("GAMECLOSEVAR", "cv");
  Set("GAMECLOSEMETHOD", "onClose");
  Set("MOUSEEVENTMETHOD", "onMouse");
  Set("GAMERESIZEDCALLBACK", "onResize");
  Set("HAS_NAT_RES", "onNative");
  const PlayerConfig& c = player.Config();
  EXPECT_STREQ("Puzzle", player.Identity().GameName().Text());
  EXPECT_STREQ("http://example.test/more", c.exitLink.Text());
  EXPECT_STREQ("fv", c.focusVar.Text());
  EXPECT_STREQ("onFocus", c.focusMethod.Text());
  EXPECT_STREQ("cv", c.closeVar.Text());
  EXPECT_STREQ("onClose", c.closeMethod.Text());
  EXPECT_STREQ("onMouse", c.mouseEventMethod.Text());
  EXPECT_STREQ("onResize", c.display.resizeCallback.Text());
  EXPECT_STREQ("onNative", c.display.nativeResCallback.Text());
  // Unlike GAMENAME, an empty FOCUSVAR does overwrite the stored name.
  Set("FOCUSVAR", "");
  EXPECT_TRUE(player.Config().focusVar.IsEmpty()) << "an empty name switches the notification off";
}

TEST_F(PlayerCoreTest, NumberKeys) {
  // A readable POSITION lays the window out once.
  EXPECT_EQ(S_OK, Set("POSITION", "10,20,800,600"));
  EXPECT_EQ(1, player.layouts);
  EXPECT_EQ(S_OK, Set("POSITION", "10,20,800"));
  EXPECT_EQ(1, player.layouts) << "an unreadable POSITION changes nothing, not even the layout";
  // The width from the first, readable POSITION stays.
  EXPECT_EQ(800, player.Config().display.windowWidth);

  // The negative first number is stored as 0; the second is kept as given.
  Set("FULLSCREEN", "-5,7");
  EXPECT_EQ(0, player.Config().fullScreenPair[0]);
  EXPECT_EQ(7, player.Config().fullScreenPair[1]);

  // EXPL_RES needs width, height and rate; with two numbers its flag stays 0.
  Set("EXPL_RES", "1280,720");
  EXPECT_EQ(0, player.Config().display.explicitRes.flag) << "two numbers are not enough";
  Set("EXPL_RES", "1280,720,75");
  const display::ExplicitResolution& e = player.Config().display.explicitRes;
  EXPECT_EQ(1, e.flag);
  EXPECT_EQ(1280, e.width);
  EXPECT_EQ(720, e.height);
  EXPECT_EQ(75, e.rate);

  Set("CENTER", "off");
  EXPECT_FALSE(player.Config().display.center);
  // CENTER follows the same on-flag rule as ApplyOnFlag.
  Set("CENTER", "");
  EXPECT_FALSE(player.Config().display.center) << "an empty CENTER keeps the value";
  Set("CENTER", "TRUE");
  EXPECT_TRUE(player.Config().display.center);
}

TEST_F(PlayerCoreTest, FullScreenModesAreReplacedAndChosen) {
  // Entries are split by ';' and fields by ','; a first field of 1x1 sets the entry's flag and 0x0
  // clears it, the second gives the mode size and the third its text.
  Set("FSMODES", "1x1,1024x768,a,800x600;0x0,1280x1024,b,1024x768");
  const auto& modes = player.Config().display.fsModes;
  ASSERT_EQ(2u, modes.size());
  EXPECT_TRUE(modes[0].flag);
  EXPECT_FALSE(modes[1].flag);
  EXPECT_EQ(1280, modes[1].modeWidth);
  EXPECT_STREQ("b", modes[1].text.Text());
  // Setting the list ran the full-screen choice once.
  EXPECT_EQ(1, player.fullScreenChoices);
  Set("FSMODES", "");
  EXPECT_TRUE(player.Config().display.fsModes.empty()) << "the list is emptied before it is refilled";
  EXPECT_EQ(2, player.fullScreenChoices) << "the choice runs even without an entry";
}

TEST_F(PlayerCoreTest, CallbackAndFlashVarsReturnTheHolderStatus) {
  // The name is stored even though the holder refuses it, and the holder's status is what Set
  // returns.
  holder.callbackStatus = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, Set("AS30CALLBACK", "onResult"));
  EXPECT_STREQ("onResult", player.Config().scriptCallback.Text());
  // A positive status is passed back unchanged.
  holder.flashVarsStatus = 3;
  EXPECT_EQ(3, Set("FLASHVARS", "a=1"));
  EXPECT_EQ((Calls{"SetCallbackName(onResult)", "SetFlashVars(a=1)"}), holder.calls);
}

TEST_F(PlayerCoreTest, CallbackNameKeepsCharactersOutsideTheCodePage) {
  Value v;
  // U+65E5 lies outside a narrow code page, yet the recorded call carries its UTF-8 bytes E6 97
  // A5.
  v.SetWide(L"cb\x65E5");
  player.SetConfigValue("AS30CALLBACK", v, "");
  EXPECT_EQ((Calls{"SetCallbackName(cb\xE6\x97\xA5)"}), holder.calls);
}

// ---- Statements --------------------------------------------------------------------------------

TEST_F(PlayerCoreTest, MovieStartsInOrder) {
  CXMLParser p;
  // Without safeAreaWidth and safeAreaHeight the safe area is 1024 by 768, and 1280 by 720 counts
  // as wide.
  EXPECT_EQ(S_OK, player.StartMovie(Parse(p,
                                          "<movie url='m/main.swf' width='1280' height='720' posx='5' "
                                          "posy='6' resize='on' center='off'/>")));
  const PlayerConfig& c = player.Config();
  // The holder is reset and given the window before the size is set, and the movie is opened last.
  EXPECT_EQ((Calls{"ResetInstance()", "AttachWindow(null)", "SetMovieSize(1280,720)", "OpenMovie(m/main.swf)"}),
            holder.calls);
  EXPECT_EQ(1, player.nativeChoices);
  EXPECT_EQ(1, player.layouts);
  EXPECT_TRUE(c.wide);
  EXPECT_EQ(1024, c.display.safeWidth);
  EXPECT_EQ(768, c.display.safeHeight);
  EXPECT_EQ(1280, c.stageWidth);
  EXPECT_EQ(720, c.display.windowHeight);
  EXPECT_EQ(5, c.movieX);
  EXPECT_EQ(6, c.movieY);
  EXPECT_TRUE(c.movieResize);
  EXPECT_FALSE(c.movieCenter);
}

TEST_F(PlayerCoreTest, MovieSizeSources) {
  struct Case {
    const char* name;
    const char* xml;
    const char* explicitRes;  // EXPL_RES first, or null
    int nativeW, nativeH;     // what ChooseNativeResolution substitutes (0: nothing)
    int stageW, stageH;
    bool wide;
  } cases[] = {
      {"attributes", "<movie url='a' width='1024' height='768'/>", nullptr, 0, 0, 1024, 768, false},
      {"stage when empty", "<movie url='a'/>", nullptr, 0, 0, 800, 600, false},
      {"explicit resolution wins", "<movie url='a' width='640' height='480'/>", "1600,900,60", 0, 0, 1600, 900, true},
      {"native choice replaces", "<movie url='a' width='1024' height='768'/>", nullptr, 1280, 720, 1280, 720, true},
  };
  for (const Case& c : cases) {
    // A fresh player and holder per case keep counts and the explicit resolution from carrying
    // over.
    TestPlayer p;
    FakeHolder h;
    p.AttachHolder(&h);
    p.nativeWidth = c.nativeW;
    p.nativeHeight = c.nativeH;
    // EXPL_RES is set before StartMovie so that its size can win over the movie's attributes.
    if (c.explicitRes) p.SetConfigValue("EXPL_RES", Text(c.explicitRes), "");
    CXMLParser parser;
    EXPECT_EQ(S_OK, p.StartMovie(Parse(parser, c.xml))) << c.name;
    EXPECT_EQ(c.stageW, p.Config().stageWidth) << c.name;
    EXPECT_EQ(c.stageH, p.Config().stageHeight) << c.name;
    EXPECT_EQ(c.wide, p.Config().wide) << c.name;
  }
}

// With full-screen modes set, StartMovie skips the native choice and takes the requested size
// instead of the movie's 640 by 480.
TEST_F(PlayerCoreTest, MovieWithFullScreenModesKeepsTheChosenSize) {
  Set("FSMODES", "1x1,1024x768,a,800x600");
  // Config() hands out a writable reference, so the test can stand in for the full-screen choice.
  player.Config().display.requestedWidth = 1000;  // as the full-screen choice would have set it
  player.Config().display.requestedHeight = 500;
  CXMLParser p;
  player.StartMovie(Parse(p, "<movie url='a' width='640' height='480'/>"));
  EXPECT_EQ(0, player.nativeChoices);
  EXPECT_EQ(1000, player.Config().stageWidth);
  EXPECT_EQ(500, player.Config().stageHeight);
}

TEST_F(PlayerCoreTest, MovieWithoutUrlFailsAndStartsNothing) {
  CXMLParser p;
  // Attributes are read in order: the safe area comes before the url, resize after it, so a
  // missing url leaves resize unread and the stage at its 800 default.
  EXPECT_EQ(E_FAIL, player.StartMovie(Parse(p, "<movie width='1280' height='720' resize='on' safeAreaWidth='900'/>")));
  EXPECT_TRUE(holder.calls.empty());
  EXPECT_FALSE(player.Config().movieResize);
  EXPECT_EQ(800, player.Config().stageWidth);
  EXPECT_EQ(900, player.Config().display.safeWidth) << "the safe area is read before the url";
}

TEST_F(PlayerCoreTest, MovieAttributesKeepValuesWhenEmpty) {
  CXMLParser p1, p2;
  // Attributes that are empty or absent in a later movie keep the values of the earlier one; only
  // the url is replaced.
  player.StartMovie(Parse(p1, "<movie url='a' posx='7' posy='8' resize='1' center='no'/>"));
  player.StartMovie(Parse(p2, "<movie url='b' posx='' resize=''/>"));
  EXPECT_EQ(7, player.Config().movieX);
  EXPECT_EQ(8, player.Config().movieY);
  EXPECT_TRUE(player.Config().movieResize);
  EXPECT_FALSE(player.Config().movieCenter);
  EXPECT_STREQ("b", player.Config().movieUrl.Text());
}

TEST_F(PlayerCoreTest, LoadLayer) {
  struct Case {
    const char* xml;
    Calls calls;
  } cases[] = {
      {"<load url='m/a.swf' layer='2'/>", {"LoadMovie(2,m/a.swf)"}},
      {"<load url='m/a.swf' layer='3rd'/>", {"LoadMovie(3,m/a.swf)"}},
      {"<load url='m/a.swf' layer='0'/>", {}},
      {"<load url='m/a.swf' layer='-1'/>", {}},
      {"<load url='m/a.swf'/>", {}},
      {"<load layer='2'/>", {}},
  };
  for (const Case& c : cases) {
    holder.calls.clear();
    CXMLParser p;
    EXPECT_EQ(S_OK, player.LoadLayer(Parse(p, c.xml))) << c.xml;
    EXPECT_EQ(c.calls, holder.calls) << c.xml;
  }
  // A call that does load returns the holder's status.
  holder.loadMovieStatus = E_ACCESSDENIED;
  CXMLParser p;
  EXPECT_EQ(E_ACCESSDENIED, player.LoadLayer(Parse(p, "<load url='x' layer='1'/>")));
}

TEST_F(PlayerCoreTest, LoadReference) {
  CXMLParser p1;
  // A reference with a url is loaded as a movie on layer -1.
  EXPECT_EQ(S_OK, player.LoadReference(Parse(p1, "<ref url='data/a.xml' alias='a'/>")));
  EXPECT_EQ((Calls{"LoadMovie(-1,data/a.xml)"}), holder.calls);

  holder.calls.clear();
  CXMLParser p2;
  // Without a url the children are written out as text and registered under the alias; the text
  // starts after a tab and holds every child.
  EXPECT_EQ(E_NOTIMPL, player.LoadReference(Parse(p2, "<ref alias='inline'><a x='1'/><b/></ref>")));
  ASSERT_EQ(1u, holder.calls.size());
  const std::string& call = holder.calls[0];
  EXPECT_EQ(0u, call.find("RegisterDocument(-1,\t<a")) << call;
  EXPECT_NE(std::string::npos, call.find("<b")) << call;
  EXPECT_NE(std::string::npos, call.find(",inline)")) << call;
  EXPECT_EQ(std::string::npos, call.find("<ref")) << "the element's own tag stays out: " << call;

  holder.registerStatus = 5;  // a positive status counts as 0
  CXMLParser p3;
  EXPECT_EQ(S_OK, player.LoadReference(Parse(p3, "<ref alias='x'><a/></ref>")));
}

TEST_F(PlayerCoreTest, AddResultGoesToTheNarrowResultOperation) {
  Value n;
  n.SetInt(42);
  // The integer reaches the holder as the narrow text 42; with no holder attached the call fails.
  EXPECT_EQ(S_OK, player.AddResult("score", n));
  EXPECT_EQ((Calls{"AddResultA(score,42)"}), holder.calls);
  player.AttachHolder(nullptr);
  EXPECT_EQ(E_FAIL, player.AddResult("score", n));
}

// ---- Commands, persistence, reserved slots -----------------------------------------------------

TEST_F(PlayerCoreTest, SendCommandReachesTheProcessor) {
  // GMP| answers the mouse position under the name given as args; an unknown command records
  // nothing.
  EXPECT_EQ(S_OK, player.SendCommand("GMP|", "pos"));
  EXPECT_EQ(S_OK, player.SendCommand("NOSUCHCOMMAND", "x")) << "success whatever the command did";
  EXPECT_EQ((Calls{"AddResultA(pos,3|-4)"}), holder.calls);
}

TEST_F(PlayerCoreTest, StartScriptFsCommandsReachTheProcessor) {
  CXMLParser p;
  // The fscommand's name and args are expressions, so 'GMP'+'|' runs as the GMP| command.
  player.Engine().Execute(Parse(p, "<s><fscommand name=\"'GMP'+'|'\" args=\"'where'\"/></s>"), &player.Engine());
  EXPECT_EQ((Calls{"AddResultA(where,3|-4)"}), holder.calls);
}

// The store commands reach the stores the player is built with, the registry commands with
// their scope.
TEST(PlayerCoreStores, StoreCommandsReachTheStoresWithTheirScope) {
  RecordingPersistence store;
  TestPlayer player(&store);
  FakeHolder holder;
  player.AttachHolder(&holder);
  // SK gets "80" as the value to write, every other command "20"; for LK that names the result, so
  // the movie receives AddResultA(20,v) while SK answers nothing.
  for (const char* command : {"SK|volume", "LK|volume", "SUKvolume", "LUKvolume", "ES|s", "GS|s|2", "SS|s|3|t",
                              "RS|s|-1", "GHS|h", "SHS|h|10", "IHS|h|11|1", "SHIP|h|0|12"})
    player.SendCommand(command, std::string(command).substr(0, 2) == "SK" ? "80" : "20");
  // Slot and keep numbers pass through as given, -1 included; commands without one log 0, as Log's
  // default.
  EXPECT_EQ((Calls{"Write(volume=80,1)", "Read(volume,1)", "Write(volume=20,0)", "Read(volume,0)", "GetSaveList(s,0)",
                   "LoadSave(s,2)", "StoreSave(s,3)", "RemoveSave(s,-1)", "GetHighScores(h,0)", "AddHighScore(h,10)",
                   "RankHighScore(h,11)", "PutHighScore(h,12)"}),
            store.calls);
  EXPECT_EQ("AddResultA(20,v)", holder.calls.at(0)) << "the stores' answer reaches the movie";
}

// Without stores of its own the player's store commands answer as for stores that keep nothing.
TEST_F(PlayerCoreTest, StoresThatDoNotExistYetAnswerFailure) {
  // Every answer is made under the name r.
  for (const char* command : {"GS|s|0", "ES|s", "SS|s|0|t", "LK|a", "LUKa", "GHS|h", "IHS|h|10|1"})
    player.SendCommand(command, "r");
  EXPECT_EQ((Calls{"AddResultW(r,empty)", "AddResultW(r,<empty/>)", "AddResultA(r,unknown)", "AddResultA(r,unknown)",
                   "AddResultA(r,<empty/>)"}),
            holder.calls)
      << "no such save, no list, no key, no table; no rank";
}

// The holder's commands reach the processor through the player's sink.
TEST(PlayerCoreSink, RunsCommands) {
  TestPlayer player;
  // The sink runs commands even with no holder attached.
  IFlashPlayerNotifySink* sink = player.CommandSink();
  EXPECT_EQ(S_OK, sink->OnFSCommand(L"GF", L"full"));
  // A null command and null args are refused.
  EXPECT_EQ(E_INVALIDARG, sink->OnFSCommand(nullptr, nullptr));
}

// Guards against a script whose commands answer megabytes each holding the window for minutes: the
// text of the answers a script's commands make counts towards the script's work, so the answers
// of one unit of work stay within what its steps allow.
TEST(PlayerCoreAnswers, AnswersOfAScriptsCommandsCountTowardsItsWork) {
  // Counts what it is handed instead of keeping it.
  struct CountingHolder : FakeHolder {
    size_t characters = 0;
    // Counts characters rather than keeping them, so two hundred megabyte answers cost no memory.
    HRESULT AddResultW(const wchar_t*, const wchar_t* text) override {
      characters += text ? std::wcslen(text) : 0;
      return S_OK;
    }
  } holder;
  // Every save is a megabyte.
  struct BigSaves : CNullPersistence {
    HRESULT LoadSave(const char*, int, CSmallStr* out) override {
      *out = CSmallStr(std::string(1000000, 's').c_str());
      return S_OK;
    }
  } saves;
  TestPlayer player(&saves);
  player.AttachHolder(&holder);
  std::string statements;
  // Unbounded, these 200 commands would hand over 200 million characters.
  for (int i = 0; i < 200; ++i) statements += "<fscommand name=\"'GS|s|0'\" args=\"'r'\"/>";
  CXMLParser p;
  player.Engine().Execute(Parse(p, ("<s>" + statements + "</s>").c_str()), &player.Engine());
  // The bound is the unit's step allowance in characters plus the one answer that may cross it.
  EXPECT_LE(holder.characters,
            static_cast<size_t>(script_limits::kMaxSteps * script_limits::kCharactersPerStep) + 1000000)
      << "one answer past the unit's steps at most";
  // Some answer must arrive, so the bound cannot be met by the script doing nothing.
  EXPECT_GT(holder.characters, 0u);
}
