// Display-mode decisions: tables of monitors, movies and settings against the expected choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/display_modes.h"

using namespace display;

namespace {

// Depth and rate default to 32 bits and 60 Hz, so most cases below give only a size.
Mode M(int w, int h, int bits = 32, int freq = 60) { return Mode{w, h, bits, freq}; }

// Classic dialog and sizing frames with an 18-pixel caption.
const Metrics kMetrics{3, 3, 18, 4, 4};

// A monitor whose largest mode is 1280x1024 (4:3 modes and its native 5:4).
std::vector<Mode> Monitor1280x1024() {
  // Index 2 is 1024x768 and index 5 is 1280x1024. Several expected indices below refer to these
  // two entries.
  return {M(640, 480), M(800, 600), M(1024, 768), M(1152, 864), M(1280, 960), M(1280, 1024)};
}

// Turns the small string into std::string so EXPECT_EQ can compare and print it.
std::string Str(const CSmallStr& s) { return s.Text(); }

}  // namespace

// Entry 0 holds the current mode, and device mode i goes to entry i+1. Devices past the nineteenth
// are dropped, and every entry after the last filled one up to kModeTableSize is expected to have
// width 0.
TEST(ModeTable, RecordsEntryZeroAndAtMostNineteenDevices) {
  struct Case {
    const char* name;
    int devices;
    int lastFilled;  // highest entry that holds a device mode
  } cases[] = {{"no devices", 0, 0}, {"three devices", 3, 3}, {"nineteen", 19, 19}, {"twenty-five", 25, 19}};
  for (const Case& c : cases) {
    std::vector<Mode> devs;
    // Device i gets width 1000+i, height 700+i and depth 16+i, so each entry can be traced back to
    // its device. Entry 3, for example, must hold width 1002 and depth 18.
    for (int i = 0; i < c.devices; ++i) devs.push_back(M(1000 + i, 700 + i, 16 + i));
    ModeTable t = RecordModeTable(M(1280, 1024, 32), devs);
    EXPECT_EQ(t.width[0], 1280) << c.name;
    EXPECT_EQ(t.height[0], 1024) << c.name;
    EXPECT_EQ(t.bits[0], 32) << c.name;
    for (int i = 1; i < kModeTableSize; ++i) {
      if (i <= c.lastFilled) {
        EXPECT_EQ(t.width[i], 1000 + i - 1) << c.name << " entry " << i;
        EXPECT_EQ(t.bits[i], 16 + i - 1) << c.name << " entry " << i;
      } else {
        EXPECT_EQ(t.width[i], 0) << c.name << " entry " << i;
      }
    }
  }
}

TEST(ModeTable, MaxDisplayModeTakesEachColumnSeparately) {
  // Entry 0 takes part too. Widths 1024, 1920, 1280 give 1920; heights 768, 1080, 1200 give 1200;
  // depths 16, 16, 32 give 32. The result, 1920x1200x32, is a combination no single mode has.
  ModeTable t = RecordModeTable(M(1024, 768, 16), {M(1920, 1080, 16), M(1280, 1200, 32)});
  int w = 0, h = 0, b = 0;
  MaxDisplayMode(t, &w, &h, &b);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1200);
  EXPECT_EQ(b, 32);
}

// A wider mode always wins. At the same width, a taller mode replaces the current pick only while
// it stays landscape: 1280x1280 is square and does not replace 1280x1024. The ratio is the
// winner's width over height, and an empty list gives index -1 and ratio 0.
TEST(NativeMode, WiderWinsOrTallerWhileLandscape) {
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    int index;
    float ratio;
  } cases[] = {
      {"largest 5:4 monitor", Monitor1280x1024(), 5, 1.25f},
      {"same width, taller landscape replaces", {M(1280, 720), M(1280, 1024)}, 1, 1.25f},
      {"same width, portrait does not replace", {M(1280, 1024), M(1024, 1280), M(1280, 1280)}, 0, 1.25f},
      {"equal modes: first stays", {M(800, 600, 16), M(800, 600, 32)}, 0, 800.0f / 600.0f},
      {"wide wins over taller", {M(1280, 1024), M(1680, 1050)}, 1, 1.6f},
      {"empty", {}, -1, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativeModeIndex(c.modes), c.index) << c.name;
    EXPECT_FLOAT_EQ(NativeRatio(c.modes), c.ratio) << c.name;
  }
}

TEST(RefreshRate, HighestUpToEightyFiveForSizeAndDepth) {
  // For 1024x768x32 the rates are 60, 75 and 100. 100 is above the limit, so 75 wins, while 85 at
  // 16 bits shows the limit is inclusive. No mode of the size gives 0. HasExactMode needs size,
  // depth and rate to match.
  std::vector<Mode> modes = {M(1024, 768, 32, 60), M(1024, 768, 32, 75), M(1024, 768, 32, 100), M(1024, 768, 16, 85),
                             M(800, 600, 32, 85)};
  EXPECT_EQ(BestRefreshRate(modes, 1024, 768, 32), 75);
  EXPECT_EQ(BestRefreshRate(modes, 1024, 768, 16), 85);
  EXPECT_EQ(BestRefreshRate(modes, 640, 480, 32), 0);
  EXPECT_TRUE(HasExactMode(modes, 1024, 768, 32, 75));
  EXPECT_FALSE(HasExactMode(modes, 1024, 768, 32, 70));
}

TEST(Frames, DialogFrameAndLargestClient) {
  // With a caption, the frame is twice the 3-pixel dialog frame wide (6) and caption plus two
  // frames high (18+6=24). Without a caption there is no frame. A 1280x994 work area therefore
  // leaves 1274x970 of client.
  EXPECT_EQ(FrameSize(kMetrics, true), (Size{6, 24}));
  EXPECT_EQ(FrameSize(kMetrics, false), (Size{0, 0}));
  EXPECT_EQ(LargestWindowedClient(Rect{0, 0, 1280, 994}, kMetrics), (Size{1274, 970}));
}

// The result is the index of the last mode that is at least the safe area, fits the available
// client area and is not above the request. With caption on a 1024x738 work area, 1018x714 is
// available: 640x480 and 800x600 fit a 640x480 safe area, so index 1 wins.
TEST(NativeResolution, LastModeBetweenSafeAreaAndAvailableWins) {
  struct Case {
    const char* name;
    Rect work;
    bool caption;
    int safeW, safeH, reqW, reqH;
    int index;
  } cases[] = {
      // available 1274x970: 1280 modes are too wide; of 1024x768 and 1152x864 the later wins
      {"large request", {0, 0, 1280, 994}, true, 1024, 768, 1600, 1200, 3},
      {"request caps the size", {0, 0, 1280, 994}, true, 1024, 768, 1024, 768, 2},
      // no caption: the whole work area is available
      {"no caption", {0, 0, 1280, 1024}, false, 1024, 768, 1600, 1200, 5},
      {"safe area above all", {0, 0, 1280, 994}, true, 1400, 1050, 1600, 1200, -1},
      {"work area smaller than safe", {0, 0, 1024, 738}, true, 1024, 768, 1600, 1200, -1},
      {"small safe area", {0, 0, 1024, 738}, true, 640, 480, 1600, 1200, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        ChooseNativeResolutionIndex(Monitor1280x1024(), c.work, kMetrics, c.caption, c.safeW, c.safeH, c.reqW, c.reqH),
        c.index)
        << c.name;
}

// When the window does not fit, the shrink steps are the mode's ratio reduced by Gcd. For example,
// 1024x768 steps by (4,3). The shrink is measured with the sizing frame, but the returned window
// carries the dialog frame: the client 948x711 becomes a 954x735 window.
TEST(FitWindow, FitsOrShrinksInRatioSteps) {
  struct Case {
    const char* name;
    Mode mode;
    Size limit;
    bool caption;
    Size window, client;
  } cases[] = {
      {"fits with dialog frame", M(800, 600), {1280, 994}, true, {806, 624}, {800, 600}},
      {"fits exactly", M(1274, 970), {1280, 994}, true, {1280, 994}, {1274, 970}},
      // sizing window 1032x794 shrinks by (4,3) 19 times to 956x737: client 948x711
      {"4:3 too tall for work area", M(1024, 768), {1024, 738}, true, {954, 735}, {948, 711}},
      {"no caption: no frame on the result", M(1024, 768), {1024, 738}, false, {948, 711}, {948, 711}},
      // gcd(1280,720)=80: one step of (16,9) from 1288x746
      {"16:9 too wide", M(1280, 720), {1280, 994}, true, {1270, 735}, {1264, 711}},
      {"empty mode", M(0, 0), {1280, 994}, true, {6, 24}, {0, 0}},
  };
  for (const Case& c : cases) {
    Fitted f = FitWindow(c.mode, c.limit, kMetrics, c.caption);
    EXPECT_EQ(f.window, c.window) << c.name;
    EXPECT_EQ(f.client, c.client) << c.name;
  }
}

// Regression: a limit smaller than the frame must not shrink forever.
TEST(FitWindow, LimitBelowFrameStops) {
  // A 2x2 limit is smaller than the 6x24 frame itself. The test expects the client to stay
  // positive in both directions.
  Fitted f = FitWindow(M(1024, 768), Size{2, 2}, kMetrics, true);
  EXPECT_GT(f.client.width, 0);
  EXPECT_GT(f.client.height, 0);
}

// The cases check which candidate stands per the game ratio and per the safe area, and what
// happens when none qualifies. Each runs against a 1920x1200 limit with a caption.
TEST(WindowedGeometry, CandidatesAndFallbacks) {
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    int gameW, gameH, safeW, safeH;
    Mode g, s;
  } cases[] = {
      {"16:9 game, 4:3 safe area",
       {M(640, 480), M(800, 600), M(1024, 768), M(1280, 720), M(1280, 1024)},
       1280,
       720,
       800,
       600,
       M(1280, 720),
       M(800, 600)},
      {"no eligible mode: both take the last mode",
       {M(800, 600), M(1024, 768), M(1280, 1024)},
       640,
       480,
       1024,
       768,
       M(1280, 1024),
       M(1280, 1024)},
      {"equal ratios: the first stays",
       {M(800, 600, 16), M(800, 600, 32), M(1024, 768, 32)},
       1024,
       768,
       800,
       600,
       M(800, 600, 16),
       M(800, 600, 16)},
      {"a closer ineligible mode does not replace an eligible candidate",
       {M(800, 600), M(1920, 1080)},
       1280,
       720,
       800,
       600,
       M(800, 600),
       M(800, 600)},
  };
  for (const Case& c : cases) {
    Candidates k = ExamineCandidates(c.modes, c.gameW, c.gameH, c.safeW, c.safeH, Size{1920, 1200}, kMetrics, true);
    EXPECT_EQ(k.byGame.mode.width, c.g.width) << c.name;
    EXPECT_EQ(k.byGame.mode.height, c.g.height) << c.name;
    EXPECT_EQ(k.byGame.mode.bits, c.g.bits) << c.name;
    EXPECT_EQ(k.bySafe.mode.width, c.s.width) << c.name;
    EXPECT_EQ(k.bySafe.mode.height, c.s.height) << c.name;
    EXPECT_EQ(k.bySafe.mode.bits, c.s.bits) << c.name;
  }
}

// ApplyWindowedGeometry copies the chosen candidate into the configuration.
TEST(WindowedGeometry, FavourPicksTheGameCandidateAndSetsTheConfiguration) {
  std::vector<Mode> modes = {M(640, 480), M(800, 600), M(1024, 768), M(1280, 720), M(1280, 1024)};
  // The game candidate is 1280x720, the safe candidate 800x600, and the limit is the 1280x994 work
  // area.
  Candidates k = ExamineCandidates(modes, 1280, 720, 800, 600, Size{1280, 994}, kMetrics, true);
  struct Case {
    const char* name;
    int favor;
    Size outer, client;
    int mode_w, mode_h;
  } cases[] = {{"favour on: G", 1, {1270, 735}, {1264, 711}, 1280, 720},
               {"favour off: S", 0, {806, 624}, {800, 600}, 800, 600}};
  for (const Case& c : cases) {
    DisplayConfig cfg;
    cfg.explicitRes.rate = 75;
    Size outer = ApplyWindowedGeometry(k, c.favor, &cfg);
    EXPECT_EQ(outer, c.outer) << c.name;
    EXPECT_EQ(cfg.windowWidth, c.client.width) << c.name;
    EXPECT_EQ(cfg.windowHeight, c.client.height) << c.name;
    EXPECT_EQ(cfg.explicitRes.flag, 1) << c.name;
    EXPECT_EQ(cfg.explicitRes.width, c.mode_w) << c.name;
    EXPECT_EQ(cfg.explicitRes.height, c.mode_h) << c.name;
    EXPECT_EQ(cfg.explicitRes.rate, 75) << c.name << ": rate untouched";
    EXPECT_EQ(cfg.requestedWidth, c.mode_w) << c.name;
    EXPECT_EQ(cfg.requestedHeight, c.mode_h) << c.name;
  }
}

// The mode with the lowest score wins. When the pick falls back to the native mode (index 5 here),
// native is set and the score is 0. An empty mode list gives ok false and index -1.
TEST(FullScreenScore, ChoosesLowestScore) {
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    bool favor;
    int rw, rh;
    bool ok;
    int index;
    bool native;
    float score;
  } cases[] = {
      {"1280x1024 monitor, 1024x768 movie, favour", Monitor1280x1024(), true, 1024, 768, true, 2, false, 21.0f},
      // t = native 1.25: v = 1/12, score = (v/1.25 + 1) + 1
      {"same without favour", Monitor1280x1024(), false, 1024, 768, true, 2, false, 1.0f / 15.0f + 2.0f},
      {"800x600 movie, favour", Monitor1280x1024(), true, 800, 600, true, 1, false, 21.0f},
      {"movie larger than every mode: native", Monitor1280x1024(), true, 1920, 1080, true, 5, true, 0.0f},
      {"16:9 movie on 4:3 monitor with favour: native", Monitor1280x1024(), true, 1280, 720, true, 5, true, 0.0f},
      // 16:10 monitor, native ratio 1.6: 1280x800 has v = 0 and the least extra area
      {"16:10 monitor, 1280x720 movie",
       {M(1024, 768), M(1280, 800), M(1440, 900), M(1680, 1050)},
       false,
       1280,
       720,
       true,
       1,
       false,
       1.0f + (1.0f + 102400.0f / 921600.0f)},
      {"equal scores: first enumerated", {M(1024, 768, 16), M(1024, 768, 32)}, true, 1024, 768, true, 0, false, 21.0f},
      {"no requested size: native", Monitor1280x1024(), true, 0, 0, true, 5, true, 0.0f},
      {"no modes", {}, true, 1024, 768, false, -1, false, 0.0f},
  };
  for (const Case& c : cases) {
    ScoredMode s = ScoreFullScreenMode(c.modes, c.favor, c.rw, c.rh);
    EXPECT_EQ(s.ok, c.ok) << c.name;
    EXPECT_EQ(s.index, c.index) << c.name;
    EXPECT_EQ(s.native, c.native) << c.name;
    EXPECT_NEAR(s.score, c.score, 1e-4) << c.name;
  }
}

// A negative score means the mode is rejected.
TEST(FullScreenScore, RejectionRules) {
  struct Case {
    const char* name;
    Mode mode;
    bool favor;
    int rw, rh;
    float nativeRatio;
    bool rejected;
  } cases[] = {
      {"more than 10% narrower", M(899, 1200), false, 1000, 1000, 0.75f, true},
      {"exactly 10% narrower is kept", M(900, 1200), false, 1000, 1000, 0.75f, false},
      {"more than 10% lower", M(1200, 899), false, 1000, 1000, 1.33f, true},
      {"smaller area", M(1050, 910), false, 1000, 1000, 1.15f, true},
      {"ratio off by more than 0.2 from native", M(1280, 720), false, 1024, 576, 1.25f, true},
      {"ratio off by more than 0.2 from movie with favour", M(1280, 1024), true, 1280, 720, 1.25f, true},
      {"ratio within 0.2 of native", M(1280, 1024), false, 1024, 768, 1.25f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ModeScore(c.mode, c.favor, c.rw, c.rh, c.nativeRatio) < 0.0f, c.rejected) << c.name;
}

TEST(FsModesChoice, PassesRatioPreferenceAndSameDevice) {
  // Entry 0 is a flagged 1024x768 mode showing 800x600. Entry 1 is an unflagged 1280x1024 mode
  // showing 1024x768. Whether an entry fits and how much it wastes are judged from its second size
  // against cw by ch.
  std::vector<FsModeEntry> entries = ParseFsModes("1x1,1024x768,a,800x600;0x0,1280x1024,b,1024x768");
  ASSERT_EQ(entries.size(), 2u);
  struct Case {
    const char* name;
    std::vector<FsModeEntry> list;
    int cw, ch;
    bool same, first;
    int ratioPref;  // a RatioPreference
    int result, winner;
  } cases[] = {
      {"both fit: least waste", entries, 1280, 1024, false, true, 0, 1, 1},
      {"nothing fits, remembered device, first pass", entries, 640, 480, true, true, 0, 0, -1},
      {"nothing fits, remembered device, second pass", entries, 640, 480, true, false, 0, 1, 0},
      {"nothing fits, other device", entries, 640, 480, false, true, 0, 1, 0},
      {"ratio preference on skips unflagged entries", entries, 1280, 1024, true, true, 2, 1, 0},
      {"ratio preference on, other device: no skipping", entries, 1280, 1024, false, true, 2, 1, 1},
      {"ratio preference off keeps unflagged", entries, 1280, 1024, true, true, 1, 1, 1},
      {"only the small one fits", entries, 1000, 700, false, true, 0, 1, 0},
      {"empty list: nothing to choose", {}, 1280, 1024, true, true, 0, 1, -1},
      {"equal waste: first stays", ParseFsModes("1x1,1x1,a,800x600;1x1,2x2,b,600x800"), 800, 800, false, true, 0, 1, 0},
      {"negative size never fits (unsigned)", ParseFsModes("1x1,1x1,a,-1x600;1x1,2x2,b,800x600"), 1024, 768, false,
       true, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // Winner starts at 7 so each case proves that the pass writes it, including -1 for an empty
    // list.
    int winner = 7;
    EXPECT_EQ(ChooseFsModePass(c.list, c.cw, c.ch, c.same, c.first, static_cast<RatioPreference>(c.ratioPref), &winner),
              c.result)
        << c.name;
    EXPECT_EQ(winner, c.winner) << c.name;
  }
}

TEST(FsModesChoice, ApplyCopiesTheEntry) {
  // Apply copies the mode, the size and the text into the chosen entry, and the size into the
  // requested size.
  std::vector<FsModeEntry> e = ParseFsModes("1x1,1024x768,wide,800x600");
  ASSERT_EQ(e.size(), 1u);
  DisplayConfig cfg;
  ApplyFsModeChoice(e[0], &cfg);
  EXPECT_EQ(cfg.chosen.modeWidth, 1024);
  EXPECT_EQ(cfg.chosen.modeHeight, 768);
  EXPECT_EQ(cfg.chosen.sizeWidth, 800);
  EXPECT_EQ(cfg.chosen.sizeHeight, 600);
  EXPECT_EQ(Str(cfg.chosen.text), "wide");
  EXPECT_EQ(cfg.requestedWidth, 800);
  EXPECT_EQ(cfg.requestedHeight, 600);
}

// Entries are split by ';' and each needs four comma-separated pieces. "1x1" gives first 1 and a
// set flag, while "0x0" leaves the flag clear. A pair without 'x' drops only its own entry. Empty
// pieces read as 0, so ",,," yields one all-zero entry, and a trailing ';' adds none.
TEST(FsModesParse, EntriesAndMalformedPieces) {
  std::vector<FsModeEntry> e = ParseFsModes("1x1,1024x768,a,800x600;0x0,1280x1024,b,1024x768");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].first, 1);
  EXPECT_TRUE(e[0].flag);
  EXPECT_FALSE(e[1].flag);
  EXPECT_EQ(e[1].modeWidth, 1280);
  EXPECT_EQ(e[1].sizeHeight, 768);
  EXPECT_EQ(Str(e[1].text), "b");

  struct Case {
    const char* name;
    const char* text;
    size_t count;
  } cases[] = {{"empty text", "", 0},
               {"three parts skipped", "1x1,1024x768,a", 0},
               {"pair without x skipped", "1x1,1024,a,800x600;1x1,1x1,b,2x2", 1},
               {"empty pieces read as 0", ",,,", 1},
               {"trailing separator", "1x1,1x1,a,2x2;", 1}};
  for (const Case& c : cases) EXPECT_EQ(ParseFsModes(c.text).size(), c.count) << c.name;
  std::vector<FsModeEntry> z = ParseFsModes(",,,");
  EXPECT_EQ(z[0].sizeWidth, 0);
  EXPECT_FALSE(z[0].flag);
}

// The text is two pairs. The first pair is the explicit size (0 0 when none), replaced by the
// window size when windowed. The second pair is the explicit size, or the game size when there is
// no explicit resolution or it is below the 1024x768 safe area.
TEST(SizeReport, TextByExplicitResolutionAndFullScreen) {
  struct Case {
    const char* name;
    ExplicitResolution expl;
    bool fullScreen;
    const char* text;
  } cases[] = {
      {"no explicit resolution: reported 0 0, game size", {0, 0, 0, 0}, false, "0 0 1280 720"},
      {"windowed: window size", {1, 1024, 768, 0}, false, "1000 700 1024 768"},
      {"full screen: explicit size", {1, 1024, 768, 0}, true, "1024 768 1024 768"},
      {"explicit below safe area: game size", {1, 800, 600, 0}, true, "800 600 1280 720"},
  };
  for (const Case& c : cases) {
    DisplayConfig cfg;
    cfg.explicitRes = c.expl;
    cfg.windowWidth = 1000;
    cfg.windowHeight = 700;
    cfg.safeWidth = 1024;
    cfg.safeHeight = 768;
    cfg.gameWidth = 1280;
    cfg.gameHeight = 720;
    EXPECT_EQ(Str(SizeReportText(cfg, c.fullScreen)), c.text) << c.name;
  }
}

// Centred on the 1280x994 work area: (1280-806)/2=237 and (994-624)/2=185. A window larger than
// the area would centre at a negative offset and goes to 0. Uncentred, the given 10,20 is offset
// by the monitor origin 1280,0 to 1290,20.
TEST(Layout, CentredOrPositionedOnTheRecordedMonitor) {
  int x = -1, y = -1;
  LayoutOrigin(Rect{0, 0, 1280, 994}, Size{806, 624}, true, 5, 5, 0, 0, &x, &y);
  EXPECT_EQ(x, 237);
  EXPECT_EQ(y, 185);
  LayoutOrigin(Rect{0, 0, 800, 570}, Size{806, 624}, true, 5, 5, 0, 0, &x, &y);
  EXPECT_EQ(x, 0) << "negative centring becomes 0";
  EXPECT_EQ(y, 0);
  LayoutOrigin(Rect{1280, 0, 2560, 994}, Size{806, 624}, false, 10, 20, 1280, 0, &x, &y);
  EXPECT_EQ(x, 1290);
  EXPECT_EQ(y, 20);
}

std::string RectStr(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Joins the bars in the order the layout holds them; this is empty when barCount is 0.
std::string BarsStr(const ScaledLayout& l) {
  std::string s;
  for (int i = 0; i < l.barCount; ++i) s += (i ? " " : "") + RectStr(l.bars[i]);
  return s;
}

TEST(ScaledFullScreen, WindowStageAndBarsByMonitorScreenAndStage) {
  // The clamping case expects stage edges at the ends of the int range instead of wrapped values.
  const int kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const char* name;
    Rect monitor;
    Size screen;         // what a mode switch would have set
    Rect stageOnScreen;  // the movie's window on that screen
    std::string window;
    std::string stage;  // client coordinates
    std::string bars;   // top, bottom, left, right
  } cases[] = {
      {"4:3 on a wide monitor: bars left and right",
       {0, 0, 1920, 1080},
       {1024, 768},
       {0, 0, 1024, 768},
       "0,0,1920,1080",
       "240,0,1680,1080",
       "0,0,240,1080 1680,0,1920,1080"},
      {"4:3 on 5:4: bars above and below",
       {0, 0, 1280, 1024},
       {1024, 768},
       {0, 0, 1024, 768},
       "0,0,1280,1024",
       "0,32,1280,992",
       "0,0,1280,32 0,992,1280,1024"},
      {"same ratio: exactly twice, no bars",
       {0, 0, 1600, 1200},
       {800, 600},
       {0, 0, 800, 600},
       "0,0,1600,1200",
       "0,0,1600,1200",
       ""},
      {"stage centred on a larger screen: scaled with it, halves round up",
       {0, 0, 1920, 1080},
       {1024, 768},
       {112, 84, 912, 684},
       "0,0,1920,1080",
       "398,118,1523,962",
       "0,0,1920,118 0,962,1920,1080 0,118,398,962 1523,118,1920,962"},
      {"second monitor: the window on it, the stage in client coordinates",
       {1920, 0, 3200, 1024},
       {640, 480},
       {0, 0, 640, 480},
       "1920,0,3200,1024",
       "0,32,1280,992",
       "0,0,1280,32 0,992,1280,1024"},
      {"screen larger than the monitor: scaled down",
       {0, 0, 1280, 1024},
       {1920, 1080},
       {0, 0, 1920, 1080},
       "0,0,1280,1024",
       "0,152,1280,872",
       "0,0,1280,152 0,872,1280,1024"},
      {"portrait monitor",
       {0, 0, 1080, 1920},
       {1024, 768},
       {0, 0, 1024, 768},
       "0,0,1080,1920",
       "0,555,1080,1365",
       "0,0,1080,555 0,1365,1080,1920"},
      {"screen without a size: the monitor itself",
       {0, 0, 1280, 1024},
       {0, 0},
       {0, 0, 1280, 1024},
       "0,0,1280,1024",
       "0,0,1280,1024",
       ""},
      {"stage larger than the screen: clipped, no bars",
       {0, 0, 1600, 1200},
       {800, 600},
       {-112, -84, 912, 684},
       "0,0,1600,1200",
       "-224,-168,1824,1368",
       ""},
      {"stage off the screen: all bar",
       {0, 0, 1280, 1024},
       {640, 480},
       {5000, 5000, 5320, 5240},
       "0,0,1280,1024",
       "10000,10032,10640,10512",
       "0,0,1280,1024"},
      {"far-out stage edges clamp instead of overflowing",
       {0, 0, 1600, 1200},
       {800, 600},
       {-2000000000, 0, 2000000000, 600},
       "0,0,1600,1200",
       std::to_string(kMin) + ",0," + std::to_string(kMax) + ",1200",
       ""},
      {"no monitor: nothing to scale", {0, 0, 0, 0}, {0, 0}, {0, 0, 320, 240}, "0,0,0,0", "0,0,320,240", ""},
  };
  for (const Case& c : cases) {
    ScaledLayout l = LayOutScaledFullScreen(c.monitor, c.screen, c.stageOnScreen);
    EXPECT_EQ(RectStr(l.window), c.window) << c.name;
    EXPECT_EQ(RectStr(l.stage), c.stage) << c.name;
    EXPECT_EQ(BarsStr(l), c.bars) << c.name;
  }
}

// The 1000x750 screen scales by 768/750 to 1024 wide and is centred on the 1366-wide monitor. The
// edge at 333 is computed once for both neighbours, so a.right equals b.left.
TEST(ScaledFullScreen, NeighbouringRectanglesStayNeighbours) {
  // Each edge is scaled alone: two halves of the screen meet without a gap or an overlap.
  ScaledScreen v = ScaleScreenToMonitor(Rect{0, 0, 1366, 768}, Size{1000, 750});
  Rect a = ScaleRectToWindow(v, Rect{0, 0, 333, 750}), b = ScaleRectToWindow(v, Rect{333, 0, 1000, 750});
  EXPECT_EQ(a.right, b.left);
  EXPECT_EQ(a.left, v.to.left);
  EXPECT_EQ(b.right, v.to.right);
}

// FitWindow's shrink steps come from this: 1024x768 reduces by 256 to (4,3). Zero with zero gives
// 0, and zero with n gives n.
TEST(Gcd, Basics) {
  EXPECT_EQ(Gcd(1024, 768), 256);
  EXPECT_EQ(Gcd(1366, 768), 2);
  EXPECT_EQ(Gcd(0, 0), 0);
  EXPECT_EQ(Gcd(0, 5), 5);
}
