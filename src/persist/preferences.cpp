/*
 * Each preference name maps, through a fixed table, to a save set of its own, and the preference's
 * text is slot 0 of that set in the saved-game store.
 */
#include "persist/preferences.h"

#include <cstring>

#include "base/debug_assert.h"

namespace {

struct PreferenceSet {
  const char* name;
  const char* set;    // its save set; the games' own saves must not use these names
  const char* title;  // slot 0's title
};

const PreferenceSet kSets[] = {
    {prefs::kDisplayDevice, "monitorinfo", "DEVICE"},
    {prefs::kRatio, "ratioinfo", "ratio"},
    {prefs::kFavor, "favratio", "favor"},
    {prefs::kScale, "fsscale", "scale"},
};

// Linear search by exact, case-sensitive name: null or an unknown name gives null, which both
// methods answer with E_INVALIDARG.
const PreferenceSet* Find(const char* name) {
  if (!name) return nullptr;
  for (const PreferenceSet& s : kSets)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

}  // namespace

HRESULT CSaveSetPreferences::ReadPreference(const char* name, CSmallStr* out) {
  const PreferenceSet* s = Find(name);
  DEBUG_ASSERT(s && out);
  if (!s || !out) return E_INVALIDARG;
  return saves_.LoadSave(s->set, 0, out);
}

HRESULT CSaveSetPreferences::WritePreference(const char* name, const char* value) {
  const PreferenceSet* s = Find(name);
  DEBUG_ASSERT(s && value);
  if (!s || !value) return E_INVALIDARG;
  // Every write carries the set's fixed title: WritePreference(prefs::kScale, "ON") stores "ON" in
  // slot 0 of "fsscale", titled "scale".
  return saves_.StoreSave(s->set, 0, s->title, value);
}
