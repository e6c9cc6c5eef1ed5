// The order in which the player comes to life inside the main window's creation, each stage
// behind one call so that the sequence itself is plain logic.
#pragma once

#include "base/diagnostics.h"
#include "base/hresult.h"
#include "base/status.h"
#include "base/smallstr.h"

enum class InstanceCheck {
  kFirst,           // this is the only copy: go on
  kAlreadyRunning,  // the running copy was brought to the front: stop without a message
  kOtherUser,       // the name exists but may not be opened: another Windows user runs the game
};

// The stages of the start-up, in the order the sequence (kCreateSequence) runs them.
enum class Stage {
  kProviderName,
  kDisplayModes,
  kClearReturnToFullScreen,
  kWindowLayout,
  kPluginImage,   // prepares the holder, then loads the plug-in image
  kPluginWindow,  // creates the plug-in's child window
  kExtensionHost,
  kExtensions,
  kStartScriptLoad,
  kAddOns,
  kStartScriptRun,
  kReleaseExtensionHost,  // the local reference taken for start-up
  kPreferredDisplay,
  kSingleInstance,  // answers kStageStop when another copy was brought to the front
  kLoopHandlers,
  kNone,
};

// A stage's answer that ends the start-up without a message (another copy runs already).
constexpr HRESULT kStageStop = MakeOwnStatus(kFacilityStartup, 1);

// One row of the sequence: the stage, its name in a diagnostics log (null: not timed), and what a
// failure of it does: go on, or end the start-up, first running `before` (kNone: nothing) and then
// showing the message `box` (0: none).
struct StageRow {
  Stage stage;
  const char* name;
  bool stopOnFailure;
  unsigned box;
  Stage before;
};
// The WM_CREATE sequence, row by row: the whole truth about its order and its failures.
extern const StageRow kCreateSequence[];
extern const size_t kCreateSequenceLength;

// What the window does for each stage, and how it shows a message.
struct IStartupStages {
  virtual HRESULT Run(Stage stage) = 0;
  virtual void ShowErrorMessage(unsigned text_id) = 0;

 protected:
  ~IStartupStages() = default;
};

// Runs the WM_CREATE sequence; 0 to go on, -1 to make window creation fail. With a diagnostics
// receiver, each named stage is reported with its time.
int RunCreateSequence(IStartupStages& stages, IDiagnostics* diagnostics = nullptr);

// What the error code of creating the one-copy mutex means for the single-instance stage.
HRESULT InstanceStageResult(InstanceCheck check);

// The single-instance mutex name: the game name followed by a fixed suffix.
CSmallStr InstanceMutexName(const char* game_name);
// What the error code of creating the mutex means.
InstanceCheck InstanceCheckFromError(unsigned long last_error);
