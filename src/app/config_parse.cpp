/*
 * Turns key text into configuration fields. The fixed-count integer lists are scanned with sscanf
 * into a scratch array. They are copied out only when every field was read, so a failed parse
 * leaves the target untouched.
 */
#include "app/config_parse.h"

#include <cstdio>
#include <cstdlib>

namespace config {

bool ScanIntList(const char* text, int count, int* out) {
  if (!text || !out) return false;
  int v[4] = {};
  int got = 0;
  switch (count) {
    case 2: got = std::sscanf(text, "%d,%d", &v[0], &v[1]); break;
    case 3: got = std::sscanf(text, "%d,%d,%d", &v[0], &v[1], &v[2]); break;
    case 4: got = std::sscanf(text, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]); break;
    default: return false;
  }
  if (got != count) return false;
  for (int i = 0; i < count; ++i) out[i] = v[i];
  return true;
}

bool ApplyOnFlag(const char* text, bool* flag) {
  if (!text || !*text || !flag) return false;
  bool on = display::IsOnText(text);
  // The comparison is made before storing so that the caller can tell whether anything changed;
  // e.g. "TRUE" over a flag that is already true returns false.
  bool changed = on != *flag;
  *flag = on;
  return changed;
}

bool ApplyPosition(const char* text, display::DisplayConfig* c) {
  int v[4];
  if (!c || !ScanIntList(text, 4, v)) return false;
  c->posX = v[0];
  c->posY = v[1];
  // Negative sizes count as 0, so they never shrink the window; e.g. a 640x480 window given
  // "0,0,800,-5" becomes 800x480, and so does the game size.
  int w = v[2] < 0 ? 0 : v[2];
  int h = v[3] < 0 ? 0 : v[3];
  if (w > c->windowWidth) c->windowWidth = w;
  if (h > c->windowHeight) c->windowHeight = h;
  c->gameWidth = c->windowWidth;
  c->gameHeight = c->windowHeight;
  return true;
}

bool ApplyFullScreenPair(const char* text, int pair[2]) {
  int v[2];
  if (!pair || !ScanIntList(text, 2, v)) return false;
  pair[0] = v[0] < 0 ? 0 : v[0];
  pair[1] = v[1] < 0 ? 0 : v[1];
  return true;
}

bool ApplyExplicitResolution(const char* text, display::ExplicitResolution* res) {
  int v[3];
  if (!res || !ScanIntList(text, 3, v)) return false;
  res->flag = 1;
  res->width = v[0];
  res->height = v[1];
  res->rate = v[2];
  return true;
}

bool IsWideRatio(int width, int height) {
  if (height == 0) return width > 0;  // what the float division would give, without dividing by 0
  // The single-precision quotient against the number 1.34 itself: 67:50 (1.34 rounded up to a
  // float) counts as wide. Stored, so that x87 code cannot compare a wider intermediate.
  volatile float quotient = static_cast<float>(width) / static_cast<float>(height);
  // E.g. 4:3 gives 1.3333 and is not wide; 16:9 gives 1.7778 and is.
  return static_cast<double>(quotient) > 1.34;
}

}  // namespace config
