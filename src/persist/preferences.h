// The player's own settings kept between runs (the display's monitor, its ratio and favour
// preferences, the full-screen way): one short text each, under a name. Whoever owns the stores
// keeps them; the code that uses a preference only names it.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "commands/command_roles.h"

struct IPreferences {
  // kStoreNotFound when nothing is kept under the name; another failure when the store cannot
  // be read.
  virtual HRESULT ReadPreference(const char* name, CSmallStr* out) = 0;
  virtual HRESULT WritePreference(const char* name, const char* value) = 0;

 protected:
  ~IPreferences() = default;
};

// The preferences' names.
namespace prefs {
inline constexpr char kDisplayDevice[] = "device";  // the monitor the game was closed on
inline constexpr char kRatio[] = "ratio";           // ON or OFF
inline constexpr char kFavor[] = "favor";           // ON or OFF
inline constexpr char kScale[] = "scale";           // ON or OFF: full screen scales the game
}  // namespace prefs

// Each preference is slot 0 of a small save set of its own in the saved-game store, with a
// title of its own: the files older versions of the player wrote and read. A name without a set
// is refused (E_INVALIDARG).
class CSaveSetPreferences : public IPreferences {
 public:
  explicit CSaveSetPreferences(ISavedGames& saves) : saves_(saves) {}
  HRESULT ReadPreference(const char* name, CSmallStr* out) override;
  HRESULT WritePreference(const char* name, const char* value) override;

 private:
  ISavedGames& saves_;
};
