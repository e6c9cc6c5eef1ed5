// CFSCommandProcessor: the single entry point for host commands from the movie and the start
// script. Finds the command's code in its table, takes the fields apart by the row's layout, acts
// through the dilator (or the script host, extension host, volume manager) and queues the answers
// in the command results. It owns none of the services; unset ones are null objects that do
// nothing and answer failure.
#pragma once

#include <map>
#include <vector>

#include "commands/command_fields.h"
#include "commands/command_results.h"
#include "commands/command_table.h"
#include "commands/extension_iface.h"
#include "commands/fscommand_dilator.h"
#include "commands/script_host.h"
#include "commands/volume_iface.h"
#include "base/smallstr.h"
#include "framework/com_ptr.h"

struct IFileLoader;
struct IShell;

class CFSCommandProcessor {
 public:
  // One command as the handlers see it: the text as sent (fields keep their case), the argument,
  // and where the row's fields are.
  struct Command {
    const CSmallStrW& text;
    const CSmallStrW& argument;
    cmdfields::FieldLayout layout;
  };
  using Handler = void (CFSCommandProcessor::*)(const Command&);
  struct Row {
    Handler handler;
    bool answers;                   // only answers: skipped while there is nowhere to put the answer
    cmdfields::FieldLayout layout;  // the code's layout (cmdfields::LayoutOf)
    // What the command answers when its answer cannot be made ("error", "NULL", ...); null: the
    // command then answers nothing, as when its operation fails.
    const wchar_t* failure;
  };

  // The longest answer a command gives. A longer one (a huge save, an extension's huge string),
  // like one that runs out of memory while it is made, is replaced by the row's failure answer:
  // the movie gets an answer it can take instead of none.
  static constexpr size_t kMaxAnswerCharacters = 16 * 1024 * 1024;

  CFSCommandProcessor();
  CFSCommandProcessor(const CFSCommandProcessor&) = delete;
  CFSCommandProcessor& operator=(const CFSCommandProcessor&) = delete;
  virtual ~CFSCommandProcessor();

  // Runs one command synchronously. S_OK whatever the command did; E_INVALIDARG without a command.
  // Memory that runs out while the command runs ends it with its failure answer.
  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument);

  // Null restores the null object (or, for the shell, the system's shell).
  void SetDilator(IFSCommandDilator* dilator);
  void SetResults(ICommandResults* results) { results_ = results; }  // null: answers have nowhere to go
  void SetScriptHost(IScriptHost* host);
  void SetFileLoader(IFileLoader* loader) { loader_ = loader; }
  void SetExtensionHost(IExtensionHost* host);
  void SetVolumeManager(IVolumeManager* volume);
  void SetShell(IShell* shell);
  // The number PLUGIN_CREATE puts in object ids; GetTickCount unless replaced (tests).
  void SetTickSource(unsigned long (*ticks)()) { ticks_ = ticks; }

  // Releases every object PLUGIN_CREATE made (the main window does this before extensions unload).
  void ReleaseExtensionObjects();
  size_t ExtensionObjectCount() const { return objects_.size(); }

  // The codes in their current search order (diagnostics and tests).
  const CCommandTable<Row>& Table() const { return table_; }

 private:
  void AddResultA(const CSmallStrW& name, const char* text);
  void AddResultW(const CSmallStrW& name, const wchar_t* text);
  // The failure answer of the running command, under the name its answer would have.
  void AnswerFailure(const Row& row, const Command& c);

  // Display and window (commands_display.cpp).
  void SetRatioPreference(const Command& c);
  void GetRatioPreference(const Command& c);
  void SetFavorPreference(const Command& c);
  void GetFavorPreference(const Command& c);
  void ReapplyResolution(const Command& c);
  void SetFull(const Command& c);
  void LeaveFull(const Command& c);
  void GetFull(const Command& c);
  void ScreenSize(const Command& c);
  void MoviePosition(const Command& c);
  void GetWindowSize(const Command& c);
  void HaveNativeResolution(const Command& c);
  void ReportResize(const Command& c);
  // Window and input (commands_window.cpp).
  void Quit(const Command& c);
  void Minimize(const Command& c);
  void SetInput(const Command& c);
  void SetAutoRepeatKeys(const Command& c);
  void SetMousePos(const Command& c);
  void GetMousePos(const Command& c);
  // Script (commands_script.cpp).
  void CallFunction(const Command& c);
  void EnumFunctions(const Command& c);
  void ExecuteScript(const Command& c);
  // Saved games, high scores, virtual registry (commands_stores.cpp).
  void SetKey(const Command& c);
  void LoadKey(const Command& c);
  void SetUserKey(const Command& c);
  void LoadUserKey(const Command& c);
  void EnumSaves(const Command& c);
  void GetSave(const Command& c);
  void SetSave(const Command& c);
  void RemoveSave(const Command& c);
  void GetHighScores(const Command& c);
  void SetHighScore(const Command& c);
  void InsertHighScore(const Command& c);
  void SetHighScoreInPlace(const Command& c);
  // Files, folders, links, wallpaper (commands_files.cpp).
  void SaveExternalFile(const Command& c);
  void GetBaseDirectory(const Command& c);
  void ConvertUrl(const Command& c);
  void SetWallpaper(const Command& c);
  // Extension objects (commands_extensions.cpp).
  void PluginCreate(const Command& c);
  void PluginMethod(const Command& c);
  void PluginPropGet(const Command& c);
  void InvokeExtension(const CSmallStrW& objectVar, const CSmallStrW& resultName, const CSmallStrW& member, WORD kind,
                       const std::vector<CSmallStrW>& params);
  // Volume (commands_volume.cpp).
  void VolumeSetCallback(const Command& c);
  void VolumeGet(const Command& c);
  void VolumeSet(const Command& c);
  void VolumeGetMute(const Command& c);
  void VolumeSetMute(const Command& c);

  CNullCommandDilator null_dilator_;
  CNullScriptHost null_script_;
  CNullExtensionHost null_extensions_;
  CNullVolumeManager null_volume_;

  IFSCommandDilator* dilator_ = &null_dilator_;
  ICommandResults* results_ = nullptr;
  IScriptHost* script_ = &null_script_;
  IFileLoader* loader_ = nullptr;
  IExtensionHost* extensions_ = &null_extensions_;
  IVolumeManager* volume_ = &null_volume_;
  IShell* shell_;
  unsigned long (*ticks_)();
  std::map<CSmallStr, CComPtr<IExtensionObject>> objects_;
  CCommandTable<Row> table_;
  const wchar_t* failure_ = nullptr;  // the running command's failure answer
};
