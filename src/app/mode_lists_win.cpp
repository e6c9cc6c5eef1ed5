#include "app/mode_lists_win.h"

#include <cstring>
#include <utility>

#include "app/display_win.h"

DEVMODEA EmptyMode() {
  DEVMODEA dm;
  std::memset(&dm, 0, sizeof dm);
  dm.dmSize = sizeof dm;
  return dm;
}

display::Mode ToMode(const DEVMODEA& dm) {
  return display::Mode{static_cast<int>(dm.dmPelsWidth), static_cast<int>(dm.dmPelsHeight),
                       static_cast<int>(dm.dmBitsPerPel), static_cast<int>(dm.dmDisplayFrequency)};
}

namespace {

// The primary display's device name; empty when the system names none.
CSmallStr PrimaryDevice(IDisplayDevices* devices) {
  DISPLAY_DEVICEA dd;
  for (DWORD i = 0; i < 64; ++i) {
    std::memset(&dd, 0, sizeof dd);
    dd.cb = sizeof dd;
    if (!devices->EnumDevice(i, &dd)) break;
    if (dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) return CSmallStr(dd.DeviceName);
  }
  return CSmallStr();
}

}  // namespace

CModeLists::~CModeLists() { JoinPrefetch(); }

std::vector<display::Mode> CModeLists::Read(IDisplayDevices* devices, const char* device) {
  std::vector<display::Mode> modes;
  DEVMODEA dm = EmptyMode();
  for (DWORD i = 0; i < kMaxModes && devices->EnumSettings(device, i, &dm); ++i) {
    modes.push_back(ToMode(dm));
    dm = EmptyMode();
  }
  return modes;
}

DWORD WINAPI CModeLists::PrefetchThread(void* parameter) {
  auto* self = static_cast<CModeLists*>(parameter);
  try {
    List list;
    list.device = PrimaryDevice(self->devices_);
    if (list.device.IsEmpty()) return 0;
    list.modes = Read(self->devices_, list.device.Text());
    self->prefetched_ = std::move(list);
    self->prefetchedOk_ = true;
  } catch (...) {
    // Out of memory: the list is read again when asked for.
  }
  return 0;
}

void CModeLists::Prefetch() {
  if (thread_ || !lists_.empty()) return;
  // Room for the mode record and what the system's display code needs below it.
  thread_ = ::CreateThread(nullptr, 256 * 1024, &PrefetchThread, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

void CModeLists::JoinPrefetch() {
  if (!thread_) return;
  ::WaitForSingleObject(thread_, INFINITE);
  ::CloseHandle(thread_);
  thread_ = nullptr;
  if (!prefetchedOk_) return;
  prefetchedOk_ = false;
  Keep(std::move(prefetched_));
}

void CModeLists::Keep(List list) {
  if (lists_.size() >= kMaxDevices) lists_.erase(lists_.begin());
  lists_.push_back(std::move(list));
}

std::vector<display::Mode> CModeLists::Modes(const char* device) {
  JoinPrefetch();
  const CSmallStr name(device ? device : "");
  for (const List& list : lists_)
    if (list.device.CompareNoCase(name.Text()) == 0) return list.modes;
  List list;
  list.device = name;
  list.modes = Read(devices_, device);
  // A null device is the primary display, whose name the lists do not know: not kept.
  if (!name.IsEmpty()) Keep(list);
  return list.modes;
}

void CModeLists::Forget() {
  JoinPrefetch();
  lists_.clear();
}
