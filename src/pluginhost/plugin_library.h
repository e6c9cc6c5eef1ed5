// The plug-in library: the image it is made from, the file extracted from it, the module loaded
// from that file, its seven bound entry points and the function table the plug-in fills. Each
// holder has one. What the plug-in interface and the platform make process-wide stays outside it
// (plugin_host.h): the browser table handed to NP_Initialize, and the exit-time clean-up of the
// extracted file (run at module termination after every object is gone, and read by a crash
// report without allocating).
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "base/smallstr.h"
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

// Where temporary names come from: a malloc'ed name, or null on failure.
typedef char* (*TempNameGenerator)(const char* prefix);

class CPluginLibrary {
 public:
  CPluginLibrary();
  // A preparation never taken is waited for, its library freed and its file removed.
  ~CPluginLibrary();
  CPluginLibrary(const CPluginLibrary&) = delete;
  CPluginLibrary& operator=(const CPluginLibrary&) = delete;

  // The plug-in DLL image to extract: 16-byte marker header {0x12345678, 0, 0, 0}, then the DLL.
  // The bytes are not copied and must stay valid while plug-ins may be loaded (the search for
  // leftover copies reads them on a thread of its own).
  void SetImage(const void* image, size_t size);
  // Tests only: where temporary names come from; null restores the default (_tempnam in the
  // temporary folder).
  void SetTempNameGenerator(TempNameGenerator generator);

  // Starts extracting the image and loading the copy on a thread of its own, so that the window
  // and the start can be made meanwhile; Load then waits for it and goes on from there. Only
  // before the first Load; the image and the name generator must be set already.
  void PrepareMeanwhile();
  // Extracts the image and loads it (unless loaded already, or prepared), binds the entry points,
  // then NP_GetEntryPoints and NP_Initialize with the browser table. The LoadPlugin statuses.
  HRESULT Load();
  // Zeroes the plug-in's table, the entry points and the browser table, and frees the library.
  // The extracted file stays (the exit-time clean-up removes it).
  void Free();

  HMODULE Module() const { return module_.Get(); }
  const NPPluginFuncs& Funcs() const { return funcs_; }
  const PluginEntryPoints& Entries() const { return entries_; }
  // Name of the file extracted last (narrow), empty before the first extraction and after removal.
  const CSmallStr& ExtractedPath() const { return extracted_; }

 private:
  struct Preparation;
  // Waits for the preparation and takes its file and library: S_OK with both, S_FALSE when there
  // was none or it failed (its file removed: the load is made afresh).
  HRESULT TakePreparation(CSmallStr* path, HMODULE* module);
  // Deletes the file this library extracted (clearing its read-only attribute first; the module
  // is not loaded), and the exit-time clean-up forgets it.
  void RemoveExtracted();

  const unsigned char* image_ = nullptr;
  size_t imageSize_ = 0;
  TempNameGenerator tempName_ = nullptr;  // null: the system's
  CSmallStr extracted_;
  CModuleHandle module_;
  PluginEntryPoints entries_{};
  NPPluginFuncs funcs_{};
  std::unique_ptr<Preparation> preparation_;
};
