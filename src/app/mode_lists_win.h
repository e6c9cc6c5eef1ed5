// The display modes of each device, read once and kept until the displays change. Listing a
// device's modes asks the system for each mode on its own, which is slow (about half a millisecond
// a mode under Wine, 40 modes on a common display), and the movie statement, the window's geometry
// and full screen all want the whole list; at start it can be read on a thread of its own while
// the window is being made.
#pragma once

#include <windows.h>

#include <vector>

#include "app/display_modes.h"
#include "base/smallstr.h"

struct IDisplayDevices;

// A mode record with only its size set, as the system's display calls want it.
DEVMODEA EmptyMode();
// The size, depth and rate of a mode record.
display::Mode ToMode(const DEVMODEA& mode);

class CModeLists {
 public:
  // A device listing more modes than this is read up to this many.
  static constexpr size_t kMaxModes = 4096;
  // Lists kept at once; the oldest goes first (devices come and go without a display change).
  static constexpr size_t kMaxDevices = 16;

  explicit CModeLists(IDisplayDevices* devices) : devices_(devices) {}
  ~CModeLists();  // waits for a reading in progress
  CModeLists(const CModeLists&) = delete;
  CModeLists& operator=(const CModeLists&) = delete;

  // Starts reading the primary display's list on a thread of its own (once; the devices must
  // answer from any thread). When the thread cannot start, the list is read when first asked for.
  void Prefetch();
  // The device's modes in the system's order; waits for a reading started by Prefetch.
  std::vector<display::Mode> Modes(const char* device);
  // The displays changed: every list is read again when next asked for.
  void Forget();

  // The device's modes, asked for one by one (at most kMaxModes).
  static std::vector<display::Mode> Read(IDisplayDevices* devices, const char* device);

 private:
  struct List {
    CSmallStr device;
    std::vector<display::Mode> modes;
  };
  static DWORD WINAPI PrefetchThread(void* self);
  void JoinPrefetch();
  void Keep(List list);

  IDisplayDevices* devices_;
  HANDLE thread_ = nullptr;
  // Written by the thread, read only after it has ended.
  bool prefetchedOk_ = false;
  List prefetched_;
  std::vector<List> lists_;  // the owner's thread only
};
