// Start-up and teardown of the plug-in host, as the main frame drives it:
//
//   SetPluginImage(PluginImageData(), PluginImageSize());   // pluginimage library
//   SetTerminationRegistrar(...);                           // e.g. forwards to CAppModule::AddTermFunc
//   FillBrowserFunctions();
//   CFlashHolder& h = FlashHolder();
//   h.Clear(); h.SetPeer(); h.SetNotifySink(processor); h.SetFileLoader(loader);
//   if (FAILED(LoadPlugin(h))) -> message 132
//   CreateInstance(); if (FAILED(h.AttachWindow(mainWindow))) -> message 132
//   ... message loop: h.PreTranslateMessage(&msg) for every message ...
//   Shutdown();                                             // WM_DESTROY
//   RemoveExtractedPlugin() runs through the registrar when the module terminates.
#pragma once

#include <cstddef>

#include "pluginhost/holder.h"

// The process-wide holder.
CFlashHolder& FlashHolder();

// Fills the process-wide browser function table (size 172, version 22, 42 entries).
void FillBrowserFunctions();
NPNetscapeFuncs& BrowserFunctions();

// The plug-in DLL image to extract: 16-byte marker header {0x12345678, 0, 0, 0}, then the DLL.
// The bytes must stay valid while plug-ins may be loaded.
void SetPluginImage(const void* image, size_t size);

// Who runs RemoveExtractedPlugin when the module terminates. Without a registrar the clean-up is
// registered with atexit.
typedef void (*TermFunc)(void* data);
typedef void (*TermRegistrar)(TermFunc func, void* data);
void SetTerminationRegistrar(TermRegistrar registrar);

// Status of LoadPlugin.
constexpr HRESULT kLoadPluginLibraryFailed = static_cast<HRESULT>(0x80640001L);
constexpr HRESULT kLoadPluginMissingEntries = static_cast<HRESULT>(0x80640002L);  // no NP_GetEntryPoints/NP_Initialize
constexpr HRESULT kLoadPluginNoImage = static_cast<HRESULT>(0x80640003L);         // no image set, or no "MZ" in it
constexpr HRESULT kLoadPluginTempName = static_cast<HRESULT>(0x80640005L);

// Extracts the image to a hidden temporary file ("ulma.fl..."), loads it, binds the seven entry
// points, then NP_GetEntryPoints and NP_Initialize. Loaded already: binds and initialises again.
HRESULT LoadPlugin(CFlashHolder& holder);
// Detaches the window, destroys the instance, clears the tables and frees the library.
void UnloadPlugin(CFlashHolder& holder);
// Deletes the extracted file (clearing its read-only attribute first).
void RemoveExtractedPlugin();
// Name of the extracted file (narrow), empty before the first extraction.
CSmallStr ExtractedPluginPath();

// Tests only: where temporary names come from (default: _tempnam in the temporary folder). The
// generator returns a malloc'ed name, or null on failure.
typedef char* (*TempNameGenerator)(const char* prefix);
void SetTempNameGenerator(TempNameGenerator generator);

// Creates the plug-in instance on the process-wide holder.
HRESULT CreateInstance();
// Teardown at WM_DESTROY: UnloadPlugin on the process-wide holder.
void Shutdown();
