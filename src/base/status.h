// Status codes of our own, for failures that no platform code means. They are HRESULTs with the
// customer bit set, so they never equal a code the system or a library returns, and each family
// has a facility of its own. A platform code is kept wherever it says what happened.
#pragma once

#include <cstdint>

#include "base/hresult.h"

constexpr HRESULT MakeOwnStatus(uint32_t facility, uint32_t code) {
  return static_cast<HRESULT>(0xA0000000u | ((facility & 0x7FFu) << 16) | (code & 0xFFFFu));
}

// The stores' facility: saved games, high scores, the virtual registry.
constexpr uint32_t kFacilityStores = 0x5A1;

// Nothing readable is stored under the name: no such save set or slot, or no file for it. The
// movie hears "empty".
constexpr HRESULT kStoreNotFound = MakeOwnStatus(kFacilityStores, 1);
// A file that is there but cannot be read now (another program holds it, this user may not read
// it, or memory ran out reading it): it must not be written over, or what it holds would be lost.
constexpr HRESULT kStoreUnreadable = MakeOwnStatus(kFacilityStores, 2);
// A record beyond the stores' size bounds: it is not tried again until it changes.
constexpr HRESULT kStoreTooLarge = MakeOwnStatus(kFacilityStores, 3);

// The start-up's facility: how a stage ends it.
constexpr uint32_t kFacilityStartup = 0x5A2;
