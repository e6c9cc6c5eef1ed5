/*
 * Pure decision functions for the main window: key and mouse message filtering, the movie's mouse
 * event codes and text, the close decision, the movie rectangle on resize, icon directory bounds
 * checks, and the script timer table. Each function reads only its arguments, so the window passes
 * in message numbers, lParam values and sizes and acts on the results.
 */
#include "app/frame_logic.h"

namespace frame {

bool DropsRepeat(unsigned message, uint32_t lParam, bool keyRepeatEnabled) {
  // Bit 30 of a key-down's lParam is the previous key state, so it is set only for auto-repeats;
  // the first press always passes.
  return message == kKeyDown && (lParam & (1u << 30)) != 0 && !keyRepeatEnabled;
}

bool IsMouseFilterMessage(unsigned message) {
  // The range includes mouse move and both wheels, not only the button messages.
  return (message >= kMouseFirst && message <= kMouseHWheel) || message == kMouseHover || message == kMouseLeave ||
         message == kTimer;
}

unsigned RightToMiddle(unsigned message) {
  switch (message) {
    case kRButtonDown: return kMButtonDown;
    case kRButtonUp: return kMButtonUp;
    case kRButtonDblClk: return kMButtonDblClk;
    default: return message;
  }
}

const char* MouseEventCode(unsigned message) {
  switch (message) {
    case kLButtonDown: return "0";
    case kLButtonUp: return "1";
    case kRButtonDown: return "2";
    case kRButtonUp: return "3";
    case kLButtonDblClk: return "4";
    case kRButtonDblClk: return "6";
    case kMButtonDblClk: return "7";
    case kMButtonDown: return "8";
    case kMButtonUp: return "9";
    case kMouseHover: return "10";
    case kMouseLeave: return "11";
    default: return nullptr;
  }
}

CSmallStr MouseEventText(const char* code, uint32_t lParam) {
  CSmallStr text(code);
  text.Append(' ');
  // The casts keep negative coordinates: lParam 0xFFFF0005 gives "code 5 -1".
  text.AppendInt(static_cast<int16_t>(lParam & 0xFFFF));
  text.Append(' ');
  text.AppendInt(static_cast<int16_t>((lParam >> 16) & 0xFFFF));
  return text;
}

bool IsAppsKey(unsigned message, uint32_t wParam) {
  return (message == kKeyDown || message == kKeyUp || message == kSysKeyDown || message == kSysKeyUp) &&
         wParam == kVkApps;
}

bool CharPasses(uint32_t code, uint32_t low, uint32_t high) { return code >= low && code <= high; }

bool CloseRequestCloses(bool fromCloseGame, bool variableRead, const char* value) {
  if (fromCloseGame) return true;
  return variableRead && CSmallStr(value).CompareNoCase("on") == 0;
}

display::Rect MovieRectOnSize(bool resize, bool center, int newWidth, int newHeight, const display::Rect& client,
                              int stageWidth, int stageHeight, int movieX, int movieY) {
  if (resize) return display::Rect{0, 0, newWidth, newHeight};
  int left = movieX, top = movieY;
  if (center) {
    // Example: client {0,0,800,600} with a 1024x768 stage gives left (800-1024-0)>>1 = -112 and
    // top (600-768)>>1 = -84.
    left = (client.right - stageWidth - client.left) >> 1;
    top = (client.bottom - stageHeight - client.top) >> 1;
  }
  return display::Rect{left, top, left + stageWidth, top + stageHeight};
}

namespace {
// Reads n bytes little-endian: the bytes 02 01 give 0x0102.
uint32_t Le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

bool IconDirectoryFits(const unsigned char* data, int size) {
  if (!data || size < 6) return false;
  // The image count is the 16-bit word at bytes 4 and 5, after the two reserved and type words.
  uint32_t count = Le(data + 4, 2);
  return count > 0 && 6 + 16 * static_cast<int64_t>(count) <= size;
}

bool IconImageFits(const unsigned char* data, int size, int chosenOffset, int* offset, int* bytes) {
  if (!IconDirectoryFits(data, size) || chosenOffset <= 0) return false;
  uint32_t count = Le(data + 4, 2);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry = data + 6 + 16 * i;
    // Each 16-byte entry holds the image's byte length at offset 8 and its start in the file at
    // offset 12.
    uint32_t length = Le(entry + 8, 4), start = Le(entry + 12, 4);
    if ((start & 0xFFFF) != static_cast<uint32_t>(chosenOffset)) continue;
    // The length check subtracts instead of adding start + length, so a huge length cannot wrap
    // past size.
    if (start >= static_cast<uint32_t>(size) || length == 0 || length > static_cast<uint32_t>(size) - start)
      return false;
    *offset = static_cast<int>(start);
    *bytes = static_cast<int>(length);
    return true;
  }
  return false;
}

unsigned ScriptTimerTable::Add(bool repeat, const char* text) {
  // last_id_ only grows, and neither Remove nor Clear resets it, so an id is never handed out
  // twice.
  unsigned id = ++last_id_;
  // operator[] creates the entry; the fresh id is never already present.
  Entry& e = entries_[id];
  e.repeat = repeat;
  e.text = text;
  return id;
}

ScriptTimerTable::Entry* ScriptTimerTable::Find(unsigned id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void ScriptTimerTable::Remove(unsigned id) { entries_.erase(id); }

std::vector<unsigned> ScriptTimerTable::Ids() const {
  std::vector<unsigned> ids;
  // std::map iterates in ascending key order, so ids come out oldest first.
  for (const auto& e : entries_) ids.push_back(e.first);
  return ids;
}

}  // namespace frame
