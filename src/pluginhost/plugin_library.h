// The plug-in library: the module loaded from the extracted image, its seven bound entry points and
// the function table the plug-in fills. Each holder has one. What the plug-in interface makes
// process-wide stays outside it (plugin_host.h): the image, the extracted file and its clean-up at
// module termination, and the browser table handed to NP_Initialize.
#pragma once

#include <windows.h>

#include "framework/handles.h"
#include "pluginhost/npapi.h"

// The seven exports bound after loading, in binding order.
struct PluginEntryPoints {
  JriStubFunc flashVersion;
  JriStubFunc loadMovie;
  JriStubFunc getVariable;
  JriStubFunc setVariable;
  NP_InitializeFunc initialize;
  NP_GetEntryPointsFunc getEntryPoints;
  NP_ShutdownFunc shutdown;
};

class CPluginLibrary {
 public:
  CPluginLibrary() = default;
  CPluginLibrary(const CPluginLibrary&) = delete;
  CPluginLibrary& operator=(const CPluginLibrary&) = delete;

  // Extracts the image and loads it (unless loaded already), binds the entry points, then
  // NP_GetEntryPoints and NP_Initialize with the browser table. The LoadPlugin statuses.
  HRESULT Load();
  // Zeroes the plug-in's table, the entry points and the browser table, and frees the library.
  void Free();

  HMODULE Module() const { return module_.Get(); }
  const NPPluginFuncs& Funcs() const { return funcs_; }
  const PluginEntryPoints& Entries() const { return entries_; }

 private:
  CModuleHandle module_;
  PluginEntryPoints entries_{};
  NPPluginFuncs funcs_{};
};
