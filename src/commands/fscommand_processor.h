// CFSCommandProcessor: the single entry point for host commands from the movie and the start
// script. Finds the command's code in its table, takes the fields apart, acts through the
// dilator (or the script engine, extension host, volume manager) and hands answers to the holder.
// It owns none of the services; the player core sets them before the first command.
#pragma once

#include <map>

#include "commands/command_table.h"
#include "commands/desktop_shell.h"
#include "commands/extension_iface.h"
#include "commands/fscommand_dilator.h"
#include "commands/notify_sink.h"
#include "commands/script_host.h"
#include "commands/volume_iface.h"
#include "base/smallstr.h"

struct IFileLoader;
struct IFlashHolder;

class CFSCommandProcessor : public IFlashPlayerNotifySink {
 public:
  // (upper-cased command, command as sent, argument)
  using Handler = void (CFSCommandProcessor::*)(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);

  CFSCommandProcessor();
  CFSCommandProcessor(const CFSCommandProcessor&) = delete;
  CFSCommandProcessor& operator=(const CFSCommandProcessor&) = delete;
  virtual ~CFSCommandProcessor();

  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) override;  // 0
  HRESULT Notify(int a, int b, int c, int d) override;                            // 1 E_NOTIMPL

  void SetScriptHost(IScriptHost* host) { script_ = host; }
  void SetDilator(IFSCommandDilator* dilator) { dilator_ = dilator; }
  void SetHolder(IFlashHolder* holder) { holder_ = holder; }
  void SetFileLoader(IFileLoader* loader) { loader_ = loader; }
  void SetExtensionHost(IExtensionHost* host) { extensions_ = host; }
  void SetVolumeManager(IVolumeManager* volume) { volume_ = volume; }
  // Null restores the real shell.
  void SetDesktopShell(IDesktopShell* shell) { shell_ = shell ? shell : Win32DesktopShell(); }
  // The number PLUGIN_CREATE puts in object ids; GetTickCount unless replaced (tests).
  void SetTickSource(unsigned long (*ticks)()) { ticks_ = ticks; }

  // Releases every object PLUGIN_CREATE made (the main window does this before extensions unload).
  void ReleaseExtensionObjects();
  size_t ExtensionObjectCount() const { return objects_.size(); }

  // The codes in their current search order (diagnostics and tests).
  const CCommandTable<Handler>& Table() const { return table_; }

 private:
  void AddResultA(const CSmallStrW& name, const char* text);
  void AddResultW(const CSmallStrW& name, const wchar_t* text);

  void SetRatioPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetRatioPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetFavorPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetFavorPreference(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void ReapplyResolution(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void CallFunction(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void EnumFunctions(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void ExecuteScript(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void Quit(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void Minimize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void LeaveFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetFull(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void ScreenSize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void MoviePosition(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void PluginCreate(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void PluginMethod(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void PluginPropGet(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetKey(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void LoadKey(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetUserKey(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void LoadUserKey(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void EnumSaves(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetSave(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetSave(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void RemoveSave(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetHighScores(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetHighScore(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void InsertHighScore(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetHighScoreInPlace(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SaveExternalFile(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetBaseDirectory(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void ConvertUrl(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetInput(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetAutoRepeatKeys(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetMousePos(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetMousePos(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void GetWindowSize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void VolumeSetCallback(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void VolumeGet(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void VolumeSet(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void VolumeGetMute(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void VolumeSetMute(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void HaveNativeResolution(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void ReportResize(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);
  void SetWallpaper(const CSmallStrW&, const CSmallStrW&, const CSmallStrW&);

  // PLUGIN_METHOD and PLUGIN_PROPGET after their parsing: the object, the call, the answer.
  void InvokeExtension(const CSmallStrW& objectVar, const CSmallStrW& resultName, const CSmallStrW& member, WORD kind,
                       const std::vector<CSmallStrW>& params);

  IScriptHost* script_ = nullptr;
  IFSCommandDilator* dilator_ = nullptr;
  IFlashHolder* holder_ = nullptr;
  IFileLoader* loader_ = nullptr;
  IExtensionHost* extensions_ = nullptr;
  IVolumeManager* volume_ = nullptr;
  IDesktopShell* shell_;
  unsigned long (*ticks_)();
  std::map<CSmallStr, IExtensionObject*> objects_;
  CCommandTable<Handler> table_;
};
