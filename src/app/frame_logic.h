// The main window's decisions as pure functions over plain data: which input reaches the movie,
// which mouse messages become events, when a close request closes, the script timer table, and
// whether an icon file's directory fits. The window (main_frame.cpp) gathers the inputs and acts.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/display_modes.h"
#include "base/smallstr.h"

namespace frame {

// Window message numbers the decisions look at (kept here so the logic needs no platform header).
enum : unsigned {
  kKeyDown = 0x100,
  kKeyUp = 0x101,
  kChar = 0x102,
  kSysKeyDown = 0x104,
  kSysKeyUp = 0x105,
  kTimer = 0x113,
  kMouseFirst = 0x200,
  kMouseMove = 0x200,
  kLButtonDown = 0x201,
  kLButtonUp = 0x202,
  kLButtonDblClk = 0x203,
  kRButtonDown = 0x204,
  kRButtonUp = 0x205,
  kRButtonDblClk = 0x206,
  kMButtonDown = 0x207,
  kMButtonUp = 0x208,
  kMButtonDblClk = 0x209,
  kMouseHWheel = 0x20E,
  kMouseHover = 0x2A1,
  kMouseLeave = 0x2A3,
};
constexpr unsigned kVkApps = 0x5D;
constexpr unsigned kHoverTimerId = 111;
constexpr unsigned kHoverDelayMs = 500;

// An auto-repeated key-down (bit 30 of lParam) that must not reach the movie.
bool DropsRepeat(unsigned message, uint32_t lParam, bool keyRepeatEnabled);

// The messages the mouse filter looks at: 0x200..0x20E, hover, leave and WM_TIMER.
bool IsMouseFilterMessage(unsigned message);

// Right-button messages become middle-button ones; every other message is returned unchanged.
unsigned RightToMiddle(unsigned message);

// The movie's mouse event code of a message ("0".."11"), or null for messages without one.
const char* MouseEventCode(unsigned message);

// "code x y" with x and y the signed low and high words of lParam.
CSmallStr MouseEventText(const char* code, uint32_t lParam);

// Keys the movie never sees: VK_APPS down or up, plain or with Alt.
bool IsAppsKey(unsigned message, uint32_t wParam);

// WM_CHAR codes outside [low, high] (unsigned compare) are dropped.
bool CharPasses(uint32_t code, uint32_t low, uint32_t high);

// A close request closes when it comes from CloseGame (wParam = lParam = own window), or when
// the movie's close variable could be read and reads "on" in any case.
bool CloseRequestCloses(bool fromCloseGame, bool variableRead, const char* value);

// Where the movie's window goes when the frame is resized: the whole client when the movie
// resizes, else the stage centred in the client (halved by an arithmetic shift, so it may be
// negative), else the stage at the movie position.
display::Rect MovieRectOnSize(bool resize, bool center, int newWidth, int newHeight, const display::Rect& client,
                              int stageWidth, int stageHeight, int movieX, int movieY);

// An icon file (ICONDIR) whose 6-byte header and 16-byte entries all lie inside size bytes, with
// at least one entry; checked before the system reads the directory.
bool IconDirectoryFits(const unsigned char* data, int size);
// The directory entry whose image starts at the offset the system chose (it answers the low word
// of that offset) lies inside the file: true with the full offset and the image's size.
bool IconImageFits(const unsigned char* data, int size, int chosenOffset, int* offset, int* bytes);

// Script timers: id -> {once or repeat, owned text}. Ids count up from 0x10001.
class ScriptTimerTable {
 public:
  struct Entry {
    bool repeat = false;
    CSmallStr text;
  };

  // Stores the entry under the next id and returns that id.
  unsigned Add(bool repeat, const char* text);
  // Null when the id is not in the table.
  Entry* Find(unsigned id);
  void Remove(unsigned id);
  std::vector<unsigned> Ids() const;
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }
  unsigned LastId() const { return last_id_; }

 private:
  std::map<unsigned, Entry> entries_;
  unsigned last_id_ = 0x10000;
};

}  // namespace frame
