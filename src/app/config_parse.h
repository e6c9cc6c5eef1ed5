// The player's configuration record and the text parsers of its keys, as pure functions over
// plain data. The configuration keys' rows (config_keys.h) apply them; the window and display
// code read the record.
#pragma once

#include "app/display_modes.h"
#include "base/smallstr.h"
#include "script/game_identity.h"

// Everything the start script can configure, with the values a fresh player has.
struct PlayerConfig {
  CGameIdentity identity;          // GAMENAME, GAMEID, GAMESAVES and the maker's name
  CSmallStr focusVar;              // FOCUSVAR
  CSmallStr focusMethod;           // FOCUSMETHOD
  CSmallStr closeVar;              // GAMECLOSEVAR
  CSmallStr closeMethod;           // GAMECLOSEMETHOD
  CSmallStr mouseMessageVar;       // MOUSEMESSAGEVAR (kept, not used)
  CSmallStr mouseEventMethod;      // MOUSEEVENTMETHOD
  CSmallStr scriptCallback;        // AS30CALLBACK
  CSmallStr exitLink;              // GAMEURL
  int fullScreenPair[2] = {0, 0};  // FULLSCREEN (kept, not used)

  int stageWidth = 800;
  int stageHeight = 600;
  bool movieResize = false;
  int movieX = 0;
  int movieY = 0;
  bool movieCenter = true;
  bool wide = false;
  CSmallStr movieUrl;

  // Window, game, safe-area and requested sizes, explicit resolution, full-screen modes, centring,
  // position, caption and the display callbacks.
  display::DisplayConfig display;
};

namespace config {

// printf-style "%d,%d,..." with `count` fields (2 to 4); true only when every field was read.
bool ScanIntList(const char* text, int count, int* out);

// The on/true/1 rule: "on", "true" or "1" in any case is on, any other text off, an empty text
// keeps the current value. Returns true when *flag changed.
bool ApplyOnFlag(const char* text, bool* flag);

// POSITION "x,y,w,h": the position is taken as given, the window only grows, and the game size
// follows the window. False (nothing changed) unless all four numbers were read.
bool ApplyPosition(const char* text, display::DisplayConfig* config);

// FULLSCREEN "a,b": negative numbers are stored as 0. False unless both were read.
bool ApplyFullScreenPair(const char* text, int pair[2]);

// EXPL_RES "w,h,rate": sets the flag. False unless all three were read.
bool ApplyExplicitResolution(const char* text, display::ExplicitResolution* res);

// requested width / requested height > 1.34 (a zero height counts as wide when the width is > 0).
bool IsWideRatio(int width, int height);

}  // namespace config
