// Display-mode decisions as pure functions over plain data: which modes a monitor has, which one
// the window or full screen should use, what size the window gets, and what the movie is told.
// The Win32 adapter (display_win.h) gathers the inputs and applies the choices.
#pragma once

#include <cstdint>
#include <vector>

#include "base/smallstr.h"

namespace display {

struct Mode {
  int width = 0;
  int height = 0;
  int bits = 0;
  int freq = 0;  // refresh rate in Hz, 0 when unknown
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};

// System frame metrics (SM_CXDLGFRAME, SM_CYDLGFRAME, SM_CYCAPTION, SM_CXFRAME, SM_CYFRAME).
struct Metrics {
  int cxDlgFrame = 0;
  int cyDlgFrame = 0;
  int cyCaption = 0;
  int cxFrame = 0;
  int cyFrame = 0;
};

// Entry 0: current mode of the window's monitor; 1..19: current modes of the attached devices.
constexpr int kModeTableSize = 20;
struct ModeTable {
  int width[kModeTableSize] = {};
  int height[kModeTableSize] = {};
  int bits[kModeTableSize] = {};
};

// One FSMODES entry: "first x second, mode w x h, text, size w x h".
struct FsModeEntry {
  int first = 0;
  bool flag = false;  // second number of the first pair > 0
  int modeWidth = 0;
  int modeHeight = 0;
  CSmallStr text;
  int sizeWidth = 0;
  int sizeHeight = 0;
};

// The player core's record that the FSMODES choice fills.
struct ChosenFsMode {
  int modeWidth = 0;
  int modeHeight = 0;
  int sizeWidth = 0;
  int sizeHeight = 0;
  CSmallStr text;
};

struct ExplicitResolution {
  int flag = 0;
  int width = 0;
  int height = 0;
  int rate = 0;  // third EXPL_RES value: the refresh rate to ask for
};

// The configuration fields that the display code reads and writes. The player core embeds or
// mirrors this record; the defaults are those of a fresh player.
struct DisplayConfig {
  int windowWidth = 640;  // client size that goes with the outer window size
  int windowHeight = 480;
  int gameWidth = 0;  // from POSITION; upper bound for windowed modes
  int gameHeight = 0;
  int safeWidth = 0;  // smallest size the game accepts (movie statement)
  int safeHeight = 0;
  int requestedWidth = 0;  // movie size as asked for
  int requestedHeight = 0;
  ExplicitResolution explicitRes;
  std::vector<FsModeEntry> fsModes;
  ChosenFsMode chosen;
  bool captionShown = true;
  bool center = true;
  int posX = 0;
  int posY = 0;
  CSmallStr resizeCallback;      // GAMERESIZEDCALLBACK
  CSmallStr nativeResCallback;   // HAS_NAT_RES
  bool scaleFullScreen = false;  // FSSCALE: full screen scales instead of switching the mode
};

// --- Mode table -------------------------------------------------------------------------------

// Entries 1..19 from the devices' current modes in enumeration order (devices whose current mode
// could not be read are left out of the list by the caller); entry 0 is `current`.
ModeTable RecordModeTable(const Mode& current, const std::vector<Mode>& deviceModes);
// Replaces entry 0 only.
void SetModeTableEntry0(ModeTable* table, const Mode& current);
// The largest value of each column, taken separately.
void MaxDisplayMode(const ModeTable& table, int* width, int* height, int* bits);

// --- Monitor modes ----------------------------------------------------------------------------

// The native mode: a mode replaces the best so far when it is wider, or taller while being wider
// than tall (unsigned compares). Index -1 when the list is empty.
int NativeModeIndex(const std::vector<Mode>& modes);
// Native width / height as a float; 0 when the list is empty.
float NativeRatio(const std::vector<Mode>& modes);
// True when the list holds a mode of exactly width x height.
bool HasModeOfSize(const std::vector<Mode>& modes, int width, int height);
// Highest refresh rate offered for width x height x bits, at most 85; 0 when none.
int BestRefreshRate(const std::vector<Mode>& modes, int width, int height, int bits);
// True when the list holds exactly width x height x bits at `freq` Hz.
bool HasExactMode(const std::vector<Mode>& modes, int width, int height, int bits, int freq);

// --- Frames and the window --------------------------------------------------------------------

// Dialog-frame outer additions: (2 cxDlgFrame, cyCaption + 2 cyDlgFrame) with a caption, else 0.
Size FrameSize(const Metrics& m, bool captionShown);
// Work area minus the dialog frame with caption (the largest windowed client).
Size LargestWindowedClient(const Rect& workArea, const Metrics& m);

// Native-resolution choice: the last mode with safe <= size <= min(available, requested) in both
// directions, where available is the work area minus the frame. Index -1 when none qualifies.
int ChooseNativeResolutionIndex(const std::vector<Mode>& modes, const Rect& workArea, const Metrics& m,
                                bool captionShown, int safeWidth, int safeHeight, int requestedWidth,
                                int requestedHeight);

struct Fitted {
  Mode mode;  // the candidate mode (0 x 0 when the monitor offers none)
  Size window;
  Size client;
};

struct Candidates {
  Fitted byGame;  // candidate G: closest to the game-size ratio
  Fitted bySafe;  // candidate S: closest to the safe-area ratio
};

// Window and client size for `mode`: the dialog-framed window when it fits `limit`; otherwise
// the sizing-framed window shrunk in ratio-keeping steps of (w/gcd, h/gcd) until it fits, then
// converted back to the dialog frame.
Fitted FitWindow(const Mode& mode, const Size& limit, const Metrics& m, bool captionShown);

// Candidates G and S with their fallbacks and fitted sizes.
Candidates ExamineCandidates(const std::vector<Mode>& modes, int gameWidth, int gameHeight, int safeWidth,
                             int safeHeight, const Size& limit, const Metrics& m, bool captionShown);

// Applies the chosen candidate to the configuration and returns the outer window size.
Size ApplyWindowedGeometry(const Candidates& c, int favor, DisplayConfig* config);

// --- Full screen ------------------------------------------------------------------------------

struct ScoredMode {
  bool ok = false;      // false only when the monitor has no modes at all
  int index = -1;       // winning mode's index in the list
  bool native = false;  // no mode scored: the native mode was taken
  float score = 0.0f;   // the winner's score (0 for the native fallback)
  Mode mode;
};

// Full-screen mode by score: lowest (v / t + 1) * weight + (u + 1) wins, first of equals.
ScoredMode ScoreFullScreenMode(const std::vector<Mode>& modes, bool favor, int requestedWidth, int requestedHeight);
// Score of one mode, or a negative value when the mode is rejected.
float ModeScore(const Mode& mode, bool favor, int requestedWidth, int requestedHeight, float nativeRatio);

// The player's ratio preference (SPCR/GPCR), as the FSMODES choice reads it.
enum RatioPreference : int {
  kRatioNotRead = 0,  // not asked yet
  kRatioOff = 1,
  kRatioOn = 2,  // restricted passes keep only the entries flagged for the ratio
};

// One pass of the FSMODES choice. Returns 1 (chosen, or nothing to choose from) or 0 (nothing fits
// on a restricted pass); *winner is the chosen entry's index or -1.
int ChooseFsModePass(const std::vector<FsModeEntry>& entries, int currentWidth, int currentHeight, bool sameDevice,
                     bool firstPass, RatioPreference ratioPreference, int* winner);
// Copies entry `index` into the chosen record and the requested movie size.
void ApplyFsModeChoice(const FsModeEntry& entry, DisplayConfig* config);

// Parses an FSMODES text; entries with fewer than four parts or a non-empty pair without 'x' are
// skipped, empty pieces read as 0.
std::vector<FsModeEntry> ParseFsModes(const char* text);

// --- Full screen by scaling ------------------------------------------------------------------

// Full screen without a mode switch: the main window covers the monitor at its current mode, and
// the screen the game would have had after a mode switch is scaled into it, aspect ratio kept and
// centred. Everything the stage leaves uncovered is black.
struct ScaledScreen {
  Rect window;  // the main window, screen coordinates: the monitor
  Size from;    // the game's screen: the size a mode switch would have set
  Rect to;      // where that screen lies in the window's client area
};

// The monitor's rectangle and the game's screen size; a screen without a size stands for the
// monitor itself (scale 1, no bars).
ScaledScreen ScaleScreenToMonitor(const Rect& monitor, Size screen);
// A rectangle of the game's screen in the window's client coordinates. Edges are scaled one by
// one, so neighbouring rectangles stay neighbours; far-out values are clamped, never overflow.
Rect ScaleRectToWindow(const ScaledScreen& view, const Rect& onScreen);

struct ScaledLayout {
  Rect window;   // screen coordinates
  Rect stage;    // the movie's window, client coordinates
  Rect bars[4];  // the client outside the stage: top, bottom, left, right; empty ones left out
  int barCount = 0;
};

// The whole decision: the window, the stage (its rectangle on the game's screen, as after a mode
// switch) scaled into the window, and the black bars around it.
ScaledLayout LayOutScaledFullScreen(const Rect& monitor, Size screen, const Rect& stageOnScreen);
// The parts of a client of `client` size that `stage` does not cover, as up to four rectangles.
int BarsAround(Size client, const Rect& stage, Rect bars[4]);

// --- Reports ----------------------------------------------------------------------------------

// "reported-w reported-h mode-w mode-h" for the resize callback.
CSmallStr SizeReportText(const DisplayConfig& config, bool fullScreen);

// Window origin that the layout uses: centred in the work area (negative becomes 0) or POSITION
// relative to the recorded monitor's top-left corner.
void LayoutOrigin(const Rect& workArea, const Size& outer, bool center, int posX, int posY, int monitorX, int monitorY,
                  int* x, int* y);

// Greatest common divisor, gcd(0, 0) = 0.
int Gcd(int a, int b);

// "on", "true" or "1" in any case.
bool IsOnText(const char* text);

}  // namespace display
