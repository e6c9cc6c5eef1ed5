// CExtensionRegistry: the native extension libraries of one player. Loads every "*.dll" of the
// game folder by its full path, in a fixed order (extension_files.h), keeps {library, factory}
// for each that hands out a factory, creates objects by class name for PLUGIN_CREATE (the first
// library in load order that makes one wins), and frees them all again. The player owns one.
//
// A library is freed only when nothing of it can run any more: the registry has let it go, no
// call into it is in progress and no object made from it is alive. An extension's call may run a
// message loop in which the game closes (UnloadExtensions then runs under that call); its library
// goes when the outermost call into it returns.
#pragma once

#include <vector>

#include "base/smallstr.h"
#include "commands/command_results.h"
#include "commands/extension_iface.h"
#include "content/file_loader.h"
#include "extensions/extension_contract.h"
#include "extensions/host_control.h"
#include "framework/com_ptr.h"

// One loaded library with its factory; counted (extension_registry_win.cpp).
class CExtensionLibrary;

class CExtensionRegistry : public IExtensionHost {
 public:
  // gameFolder: where the libraries are looked for and what GetBaseFolder tells them; a folder
  // that is no full path loads nothing. loader and results are borrowed; results may come later.
  CExtensionRegistry(const char* gameFolder, IFileLoader* loader, ICommandResults* results = nullptr);
  CExtensionRegistry(const CExtensionRegistry&) = delete;
  CExtensionRegistry& operator=(const CExtensionRegistry&) = delete;
  virtual ~CExtensionRegistry();

  void SetCommandResults(ICommandResults* results);
  // Another game folder, for the next LoadExtensions (and GetBaseFolder from then on).
  void SetGameFolder(const char* gameFolder);

  // Creates the host object the libraries get. S_OK when it exists; E_OUTOFMEMORY otherwise.
  HRESULT CreateHost();
  // Creates the host if needed, then loads the libraries (silently skipping every one that fails
  // to load, lacks "GetClassObject" or hands out no factory). Loads once until UnloadExtensions.
  // Fails only when there is no host.
  HRESULT LoadExtensions();
  // One reference in *out; E_NOTIMPL when no library knows the class, E_INVALIDARG for nulls.
  HRESULT CreateExtensionObject(const char* className, IExtensionObject** out) override;
  // Lets go of every library, in load order: each one's factory is released and the library freed
  // at once, or, while a call into it is in progress or an object of it is alive, when the last of
  // them ends. A walk over the libraries that a call interrupted stops. The host stops serving the
  // player then; a later LoadExtensions connects it again.
  void UnloadExtensions();

  // The file names of the loaded libraries, in load order.
  std::vector<CSmallStr> LibraryNames() const;
  // The host object the libraries get (null before CreateHost); no reference is added.
  IULMAHostControl* Host() const { return host_.Get(); }

 private:
  void LoadLibraryAt(const CSmallStr& name);

  CSmallStr folder_;
  IFileLoader* loader_;
  ICommandResults* results_;
  CComPtr<CHostControl> host_;
  std::vector<CComPtr<CExtensionLibrary>> records_;  // load order
  unsigned generation_ = 0;                          // counts the unloads: a walk a call interrupted stops
  bool loaded_ = false;
};
