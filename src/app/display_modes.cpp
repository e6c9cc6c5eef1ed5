/*
 * Computes display choices from plain data: a mode table, the native mode and refresh rates, a
 * windowed size fitted to the work area, a scored full-screen mode or an FSMODES entry, and a
 * letterboxed layout for scaled full screen. The windowed path runs ExamineCandidates, which fits
 * each candidate through FitWindow; ApplyWindowedGeometry then writes the favoured one into
 * DisplayConfig. The scaled path runs ScaleScreenToMonitor, then ScaleRectToWindow for the stage,
 * then BarsAround for the uncovered client. Results leave only through return values and output
 * pointers.
 */
#include "app/display_modes.h"

#include "base/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace display {

// Device modes beyond the nineteenth are dropped. Unfilled slots stay 0, which MaxDisplayMode then
// treats as the smallest value.
ModeTable RecordModeTable(const Mode& current, const std::vector<Mode>& deviceModes) {
  ModeTable t;
  SetModeTableEntry0(&t, current);
  int n = 1;
  for (const Mode& m : deviceModes) {
    if (n >= kModeTableSize) break;
    t.width[n] = m.width;
    t.height[n] = m.height;
    t.bits[n] = m.bits;
    ++n;
  }
  return t;
}

void SetModeTableEntry0(ModeTable* table, const Mode& current) {
  table->width[0] = current.width;
  table->height[0] = current.height;
  table->bits[0] = current.bits;
}

// Because each column is maximised on its own, the result can mix entries; e.g. 1920x1080 and
// 1280x1440 give 1920x1440.
void MaxDisplayMode(const ModeTable& table, int* width, int* height, int* bits) {
  int w = table.width[0], h = table.height[0], b = table.bits[0];
  for (int i = 1; i < kModeTableSize; ++i) {
    if (table.width[i] > w) w = table.width[i];
    if (table.height[i] > h) h = table.height[i];
    if (table.bits[i] > b) b = table.bits[i];
  }
  if (width) *width = w;
  if (height) *height = h;
  if (bits) *bits = b;
}

int NativeModeIndex(const std::vector<Mode>& modes) {
  int best = -1;
  uint32_t bw = 0, bh = 0;
  for (size_t i = 0; i < modes.size(); ++i) {
    uint32_t w = static_cast<uint32_t>(modes[i].width), h = static_cast<uint32_t>(modes[i].height);
    // E.g. 1920x1080 followed by 1600x1200 makes 1600x1200 native, because 1200 > 1080 and 1600 >
    // 1200. The unsigned casts turn negative sizes into very large values.
    if (w > bw || (h > bh && w > h)) {
      best = static_cast<int>(i);
      bw = w;
      bh = h;
    }
  }
  // This is reached only when every width is 0; the first mode then stands.
  if (best < 0 && !modes.empty()) best = 0;
  return best;
}

float NativeRatio(const std::vector<Mode>& modes) {
  int i = NativeModeIndex(modes);
  // A zero height gives 0 rather than dividing by zero, and ModeScore then compares ratios against
  // 0 when it is not favouring the requested ratio.
  if (i < 0 || modes[i].height == 0) return 0.0f;
  return static_cast<float>(modes[i].width) / static_cast<float>(modes[i].height);
}

bool HasModeOfSize(const std::vector<Mode>& modes, int width, int height) {
  for (const Mode& m : modes)
    if (m.width == width && m.height == height) return true;
  return false;
}

int BestRefreshRate(const std::vector<Mode>& modes, int width, int height, int bits) {
  int best = 0;
  for (const Mode& m : modes)
    if (m.width == width && m.height == height && m.bits == bits && m.freq <= 85 && m.freq > best) best = m.freq;
  return best;
}

bool HasExactMode(const std::vector<Mode>& modes, int width, int height, int bits, int freq) {
  for (const Mode& m : modes)
    if (m.width == width && m.height == height && m.bits == bits && m.freq == freq) return true;
  return false;
}

Size FrameSize(const Metrics& m, bool captionShown) {
  // Without a caption no frame is added at all, not even the side borders.
  if (!captionShown) return Size{};
  return Size{2 * m.cxDlgFrame, m.cyCaption + 2 * m.cyDlgFrame};
}

Size LargestWindowedClient(const Rect& workArea, const Metrics& m) {
  // Unlike FrameSize, this always subtracts the caption and the dialog frame.
  return Size{workArea.Width() - 2 * m.cxDlgFrame, workArea.Height() - 2 * m.cyDlgFrame - m.cyCaption};
}

int ChooseNativeResolutionIndex(const std::vector<Mode>& modes, const Rect& workArea, const Metrics& m,
                                bool captionShown, int safeWidth, int safeHeight, int requestedWidth,
                                int requestedHeight) {
  Size f = FrameSize(m, captionShown);
  int maxW = workArea.Width() - f.width;
  int maxH = workArea.Height() - f.height;
  // The bound is the smaller of the work area minus the frame and the requested size; e.g. a
  // 1920x1040 work area with a 6x29 frame and a 1280x1024 request bounds modes to 1280x1011.
  if (requestedWidth < maxW) maxW = requestedWidth;
  if (requestedHeight < maxH) maxH = requestedHeight;
  int chosen = -1;
  for (size_t i = 0; i < modes.size(); ++i) {
    const Mode& mode = modes[i];
    if (safeWidth <= mode.width && mode.width <= maxW && safeHeight <= mode.height && mode.height <= maxH)
      chosen = static_cast<int>(i);  // the last qualifying mode wins
  }
  return chosen;
}

// Euclid's algorithm on absolute values; gcd(a, 0) = |a|, and e.g. gcd(1920, 1080) = 120.
int Gcd(int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  while (b) {
    int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

Fitted FitWindow(const Mode& mode, const Size& limit, const Metrics& m, bool captionShown) {
  Fitted out;
  out.mode = mode;
  Size f = FrameSize(m, captionShown);
  out.window = Size{mode.width + f.width, mode.height + f.height};
  out.client = Size{mode.width, mode.height};
  // The mode is kept whole when the dialog-framed window fits the limit on both sides.
  if (out.window.width <= limit.width && out.window.height <= limit.height) return out;

  // Too big: shrink the sizing-framed window keeping the mode's ratio.
  Size s{2 * m.cxFrame, m.cyCaption + 2 * m.cyFrame};
  int w = mode.width + s.width, h = mode.height + s.height;
  int g = Gcd(mode.width, mode.height);
  // g is 0 only for a 0x0 mode; then no shrinking occurs and the client stays 0x0.
  if (g > 0) {
    // E.g. 1920x1080 steps by 16x9. After k steps the client is (120 - k) times 16x9, exactly the
    // mode's ratio.
    int dw = mode.width / g, dh = mode.height / g;
    // Stops before the client would vanish, so a limit smaller than the frame cannot loop forever.
    while ((w > limit.width || h > limit.height) && w - s.width - dw > 0 && h - s.height - dh > 0) {
      w -= dw;
      h -= dh;
    }
  }
  // The client comes from the sizing-framed shrink, and the returned window is re-framed with the
  // dialog frame, so window minus client is always FrameSize.
  out.client = Size{w - s.width, h - s.height};
  out.window = Size{out.client.width + f.width, out.client.height + f.height};
  return out;
}

Candidates ExamineCandidates(const std::vector<Mode>& modes, int gameWidth, int gameHeight, int safeWidth,
                             int safeHeight, const Size& limit, const Metrics& m, bool captionShown) {
  const float G = static_cast<float>(gameWidth) / static_cast<float>(gameHeight);
  const float S = static_cast<float>(safeWidth) / static_cast<float>(safeHeight);
  float bestD = 100.0f, bestE = 100.0f;
  int candG = -1, candS = -1, fallG = -1, fallS = -1;
  for (size_t i = 0; i < modes.size(); ++i) {
    const Mode& mode = modes[i];
    float r = static_cast<float>(mode.width) / static_cast<float>(mode.height);
    float d = std::fabs(r - G), e = std::fabs(r - S);
    bool eligible =
        safeWidth <= mode.width && mode.width <= gameWidth && safeHeight <= mode.height && mode.height <= gameHeight;
    // bestD and bestE drop only for eligible modes. So when no mode is eligible, each fallback
    // ends as the last mode whose ratio gap is under 100.
    if (d < bestD) fallG = static_cast<int>(i);
    if (e < bestE) fallS = static_cast<int>(i);
    if (eligible && d < bestD) {
      bestD = d;
      candG = static_cast<int>(i);
    }
    if (eligible && e < bestE) {
      bestE = e;
      candS = static_cast<int>(i);
    }
  }
  if (candG < 0) candG = fallG;
  if (candS < 0) candS = fallS;
  Candidates c;
  // With no modes at all, both candidates fit a 0x0 mode, giving a 0x0 client inside a frame-only
  // window.
  c.byGame = FitWindow(candG >= 0 ? modes[candG] : Mode{}, limit, m, captionShown);
  c.bySafe = FitWindow(candS >= 0 ? modes[candS] : Mode{}, limit, m, captionShown);
  return c;
}

Size ApplyWindowedGeometry(const Candidates& c, int favor, DisplayConfig* config) {
  // Any non-zero favor picks the game-ratio candidate, and zero picks the safe-area one. Setting
  // explicitRes makes SizeReportText report this mode.
  const Fitted& f = favor ? c.byGame : c.bySafe;
  config->requestedWidth = f.mode.width;
  config->requestedHeight = f.mode.height;
  config->explicitRes.flag = 1;
  config->explicitRes.width = f.mode.width;
  config->explicitRes.height = f.mode.height;
  config->windowWidth = f.client.width;
  config->windowHeight = f.client.height;
  return f.window;
}

float ModeScore(const Mode& mode, bool favor, int rw, int rh, float nativeRatio) {
  if (rw <= 0 || rh <= 0 || mode.height <= 0) return -1.0f;  // nothing sensible to compare with
  const float frw = static_cast<float>(rw), frh = static_cast<float>(rh);
  // A mode up to 10% narrower or shorter than requested passes these checks, but the u test below
  // still rejects any mode with less total area.
  if (static_cast<float>(mode.width - rw) / frw < -0.1f) return -1.0f;
  if (static_cast<float>(mode.height - rh) / frh < -0.1f) return -1.0f;
  const float req = static_cast<float>(static_cast<int64_t>(rw) * rh);
  const float u = (static_cast<float>(static_cast<int64_t>(mode.width) * mode.height) - req) / req;
  if (u < 0.0f) return -1.0f;
  // Worked example with a 16:9 native ratio and an 800x600 request, not favouring: 1280x720 has u
  // 0.92 and v 0, scoring 2.92, while 1024x768 is rejected with v 0.44. Favouring instead: 800x600
  // scores 21 and beats 1024x768 at 21.64.
  const float t = favor ? frw / frh : nativeRatio;
  const float v = std::fabs(static_cast<float>(mode.width) / static_cast<float>(mode.height) - t);
  // Written negated so that a NaN gap is rejected too.
  if (!(v <= 0.2f)) return -1.0f;
  // Favouring weights the ratio term 20 times, so matching the ratio outweighs extra area.
  const float weight = favor ? 20.0f : 1.0f;
  return (v / t + 1.0f) * weight + (u + 1.0f);
}

ScoredMode ScoreFullScreenMode(const std::vector<Mode>& modes, bool favor, int rw, int rh) {
  ScoredMode out;
  if (modes.empty()) return out;
  // The native ratio is computed once and shared by every mode's score.
  const float n = NativeRatio(modes);
  for (size_t i = 0; i < modes.size(); ++i) {
    float s = ModeScore(modes[i], favor, rw, rh, n);
    if (s < 0.0f) continue;
    if (out.index < 0 || s < out.score) {
      out.index = static_cast<int>(i);
      out.score = s;
    }
  }
  if (out.index < 0) {
    out.index = NativeModeIndex(modes);
    out.native = true;
    out.score = 0.0f;
  }
  out.ok = true;
  out.mode = modes[out.index];
  return out;
}

int ChooseFsModePass(const std::vector<FsModeEntry>& entries, int currentWidth, int currentHeight, bool sameDevice,
                     bool firstPass, RatioPreference ratioPreference, int* winner) {
  *winner = -1;
  if (entries.empty()) return 1;
  // Only the first pass on the same device can return 0; every other pass ends with a winner or
  // with 1 on an empty list.
  const bool restricted = sameDevice && firstPass;
  const uint32_t cw = static_cast<uint32_t>(currentWidth), ch = static_cast<uint32_t>(currentHeight);
  uint32_t bestWaste = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const FsModeEntry& e = entries[i];
    // With the ratio preference on, a restricted pass considers only the flagged entries.
    if (restricted && ratioPreference == kRatioOn && !e.flag) continue;
    const uint32_t sw = static_cast<uint32_t>(e.sizeWidth), sh = static_cast<uint32_t>(e.sizeHeight);
    // An entry larger than the current mode in either direction never wins.
    if (sw > cw || sh > ch) continue;
    // Waste is the uncovered area in pixels; e.g. with a current mode of 1920x1080, entries of
    // 1280x1024 and 1600x900 waste 762880 and 633600, so 1600x900 wins.
    const uint32_t waste = cw * ch - sw * sh;
    if (*winner < 0 || waste < bestWaste) {
      *winner = static_cast<int>(i);
      bestWaste = waste;
    }
  }
  if (*winner >= 0) return 1;
  if (restricted) return 0;
  *winner = 0;
  return 1;
}

void ApplyFsModeChoice(const FsModeEntry& entry, DisplayConfig* config) {
  config->chosen.modeWidth = entry.modeWidth;
  config->chosen.modeHeight = entry.modeHeight;
  config->chosen.sizeWidth = entry.sizeWidth;
  config->chosen.sizeHeight = entry.sizeHeight;
  config->chosen.text = entry.text;
  // The requested movie size becomes the entry's size, not its mode size.
  config->requestedWidth = entry.sizeWidth;
  config->requestedHeight = entry.sizeHeight;
}

namespace {

// Empty parts are kept: "a;;b" gives three pieces, and an empty text gives one empty piece.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

int ReadInt(const std::string& s) { return ParseIntSaturating(s.c_str()); }

bool ReadPair(const std::string& s, int* a, int* b) {
  // An empty pair reads as 0x0 and counts as read.
  if (s.empty()) {
    *a = *b = 0;
    return true;
  }
  size_t x = s.find('x');
  // The text before the first 'x' is the first number and the rest is the second; e.g. "1280x1024"
  // gives 1280 and 1024.
  if (x == std::string::npos) return false;
  *a = ReadInt(s.substr(0, x));
  *b = ReadInt(s.substr(x + 1));
  return true;
}

}  // namespace

std::vector<FsModeEntry> ParseFsModes(const char* text) {
  std::vector<FsModeEntry> out;
  if (!text) return out;
  for (const std::string& piece : Split(text, ';')) {
    std::vector<std::string> parts = Split(piece, ',');
    // Parts after the fourth are ignored.
    if (parts.size() < 4) continue;
    FsModeEntry e;
    int second = 0;
    if (!ReadPair(parts[0], &e.first, &second) || !ReadPair(parts[1], &e.modeWidth, &e.modeHeight) ||
        !ReadPair(parts[3], &e.sizeWidth, &e.sizeHeight))
      continue;
    // E.g. "4x1,1920x1080,Wide,1600x900" gives first 4, flag on, mode 1920x1080, text Wide and
    // size 1600x900.
    e.flag = second > 0;
    e.text = parts[2].c_str();
    out.push_back(e);
  }
  return out;
}

namespace {

int ClampToInt(int64_t v) {
  // Saturating keeps scaled far-out edges from wrapping when they are narrowed to int.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

// v * num / den rounded to the nearest (halves up), for den > 0; 64-bit all the way.
int64_t ScaleRounded(int64_t v, int64_t num, int64_t den) {
  // Adding den / 2 before a floor division rounds halves up; e.g. 5 * 3 / 2 = 7.5 gives 8, and -5
  // * 3 / 2 = -7.5 gives -7.
  int64_t n = v * num + den / 2;
  int64_t q = n / den;
  if (n % den != 0 && n < 0) --q;  // floor, also below zero
  return q;
}

int ScaleEdge(int v, int offset, int to, int from) {
  // A zero or negative source size leaves the edge unscaled and unshifted.
  if (from <= 0) return v;
  return ClampToInt(offset + ScaleRounded(v, to, from));
}

}  // namespace

ScaledScreen ScaleScreenToMonitor(const Rect& monitor, Size screen) {
  ScaledScreen v;
  v.window = monitor;
  // Negative monitor sizes count as 0.
  const int mw = monitor.Width() > 0 ? monitor.Width() : 0, mh = monitor.Height() > 0 ? monitor.Height() : 0;
  if (screen.width <= 0 || screen.height <= 0) screen = Size{mw, mh};
  v.from = screen;
  if (screen.width <= 0 || screen.height <= 0) return v;  // no monitor either: nothing to scale
  int64_t tw, th;
  // Cross-multiplying in 64 bits compares the aspect ratios without dividing. E.g. on a 1920x1080
  // monitor with a 1024x768 screen, 1920 * 768 > 1080 * 1024, so the height fills and the screen
  // becomes 1440x1080 at left 240.
  if (static_cast<int64_t>(mw) * screen.height <= static_cast<int64_t>(mh) * screen.width) {
    tw = mw;  // the width fills the monitor, bars above and below
    th = ScaleRounded(screen.height, mw, screen.width);
  } else {
    th = mh;  // the height fills it, bars left and right
    tw = ScaleRounded(screen.width, mh, screen.height);
  }
  const int left = static_cast<int>((mw - tw) / 2), top = static_cast<int>((mh - th) / 2);
  v.to = Rect{left, top, left + static_cast<int>(tw), top + static_cast<int>(th)};
  return v;
}

Rect ScaleRectToWindow(const ScaledScreen& view, const Rect& r) {
  // Each edge maps to offset + edge * to / from with rounding; e.g. the full 1024x768 screen above
  // lands at 240,0,1680,1080.
  const int tw = view.to.Width(), th = view.to.Height();
  return Rect{ScaleEdge(r.left, view.to.left, tw, view.from.width), ScaleEdge(r.top, view.to.top, th, view.from.height),
              ScaleEdge(r.right, view.to.left, tw, view.from.width),
              ScaleEdge(r.bottom, view.to.top, th, view.from.height)};
}

int BarsAround(Size client, const Rect& stage, Rect bars[4]) {
  const int cw = client.width, ch = client.height;
  // An empty client yields no bars.
  if (cw <= 0 || ch <= 0) return 0;
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
  // Stage edges are clamped into the client with right >= left and bottom >= top, so a stage
  // partly outside the client still leaves bars covering the rest.
  const int l = clamp(stage.left, 0, cw), r = clamp(stage.right, l, cw);
  const int t = clamp(stage.top, 0, ch), b = clamp(stage.bottom, t, ch);
  int n = 0;
  if (l == r || t == b) {  // the stage covers nothing: all of the client is bar
    bars[n++] = Rect{0, 0, cw, ch};
    return n;
  }
  // The top and bottom bars span the full width and the side bars only the stage's height, so no
  // two bars overlap. E.g. a stage at 240,0,1680,1080 in a 1920x1080 client gives only left and
  // right bars.
  if (t > 0) bars[n++] = Rect{0, 0, cw, t};
  if (b < ch) bars[n++] = Rect{0, b, cw, ch};
  if (l > 0) bars[n++] = Rect{0, t, l, b};
  if (r < cw) bars[n++] = Rect{r, t, cw, b};
  return n;
}

ScaledLayout LayOutScaledFullScreen(const Rect& monitor, Size screen, const Rect& stageOnScreen) {
  ScaledLayout out;
  const ScaledScreen view = ScaleScreenToMonitor(monitor, screen);
  out.window = view.window;
  out.stage = ScaleRectToWindow(view, stageOnScreen);
  // The bars are measured against a client the size of the monitor, which is also the window's
  // size.
  out.barCount = BarsAround(Size{monitor.Width(), monitor.Height()}, out.stage, out.bars);
  return out;
}

CSmallStr SizeReportText(const DisplayConfig& c, bool fullScreen) {
  int rw = 0, rh = 0;
  // Without an explicit resolution the reported size is 0 0. Otherwise windowed reports the window
  // client size, and full screen reports the explicit size.
  if (c.explicitRes.flag) {
    rw = fullScreen ? c.explicitRes.width : c.windowWidth;
    rh = fullScreen ? c.explicitRes.height : c.windowHeight;
  }
  int mw = c.explicitRes.width, mh = c.explicitRes.height;
  // A mode below the safe area in either direction is replaced by the game size, whatever the flag
  // says. E.g. explicit 640x480 with safe 800x600 and game 1024x768 and no flag gives "0 0 1024
  // 768".
  if (mw < c.safeWidth || mh < c.safeHeight) {
    mw = c.gameWidth;
    mh = c.gameHeight;
  }
  CSmallStr t;
  t.AppendInt(rw);
  t.Append(' ');
  t.AppendInt(rh);
  t.Append(' ');
  t.AppendInt(mw);
  t.Append(' ');
  t.AppendInt(mh);
  return t;
}

void LayoutOrigin(const Rect& work, const Size& outer, bool center, int posX, int posY, int monitorX, int monitorY,
                  int* x, int* y) {
  // Centring uses integer halves of the spare space. A result at or left of 0 becomes 0, even when
  // the work area starts elsewhere.
  if (center) {
    *x = work.left + (work.Width() - outer.width) / 2;
    *y = work.top + (work.Height() - outer.height) / 2;
    if (*x <= 0) *x = 0;
    if (*y <= 0) *y = 0;
  } else {
    *x = posX + monitorX;
    *y = posY + monitorY;
  }
}

// Wraps the text in a CSmallStr to use its true-text test.
bool IsOnText(const char* text) { return CSmallStr(text).IsTrueText(); }

}  // namespace display
