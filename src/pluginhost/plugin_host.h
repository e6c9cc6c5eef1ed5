// Start-up and teardown of the plug-in host, as the player drives it with the holder it owns:
//
//   holder.Library().SetImage(PluginImageData(), PluginImageSize());   // pluginimage library
//   SetTerminationRegistrar(...);                     // e.g. forwards to CAppModule::AddTermFunc
//   FillBrowserFunctions();
//   holder.Clear(); holder.SetPeer(); holder.SetNotifySink(sink); holder.SetFileLoader(loader);
//   if (FAILED(LoadPlugin(holder))) -> message 132
//   holder.CreateInstance(); if (FAILED(holder.AttachWindow(mainWindow))) -> message 132
//   ... message loop: holder.PreTranslateMessage(&msg) for every message ...
//   UnloadPlugin(holder);                                   // WM_DESTROY
//   RemoveExtractedPlugin() runs through the registrar when the module terminates.
#pragma once

#include <cstddef>

#include "pluginhost/holder.h"

// A value the plug-in handed over and the host is done with: its text (allocated with the host's
// memalloc) is freed, its object released; the value becomes void.
void ReleasePluginValue(NPVariant* value);
// Drops the host's reference on an object the plug-in handed over (its scriptable object).
void ReleasePluginObject(NPObject* object);

// Fills the process-wide browser function table (size 172, version 22, 42 entries).
void FillBrowserFunctions();
NPNetscapeFuncs& BrowserFunctions();

// Who runs RemoveExtractedPlugin when the module terminates (registered with the first
// extraction of the process). Without a registrar the clean-up is registered with atexit.
typedef void (*TermFunc)(void* data);
typedef void (*TermRegistrar)(TermFunc func, void* data);
void SetTerminationRegistrar(TermRegistrar registrar);

// Status of LoadPlugin.
constexpr HRESULT kLoadPluginLibraryFailed = static_cast<HRESULT>(0x80640001L);
constexpr HRESULT kLoadPluginMissingEntries = static_cast<HRESULT>(0x80640002L);  // no NP_GetEntryPoints/NP_Initialize
constexpr HRESULT kLoadPluginNoImage = static_cast<HRESULT>(0x80640003L);         // no image set, or no "MZ" in it
constexpr HRESULT kLoadPluginExtractFailed = static_cast<HRESULT>(0x80640004L);   // the file could not be written
constexpr HRESULT kLoadPluginTempName = static_cast<HRESULT>(0x80640005L);

// Extracts the image to a hidden temporary file ("ulma.fl..."), loads it, binds the seven entry
// points, then NP_GetEntryPoints and NP_Initialize. Loaded already: binds and initialises again.
// On success the holder becomes the current holder.
HRESULT LoadPlugin(CFlashHolder& holder);
// Detaches the window, destroys the instance, clears the tables and frees the library; the holder
// stops being the current one. Inside a plug-in call it only marks the unload pending (nothing more
// reaches the player); call it again once the call has returned.
void UnloadPlugin(CFlashHolder& holder);
// The exit-time clean-up: deletes the file extracted last, unless already removed (clearing its
// read-only attribute first, releasing the library if it is still loaded).
void RemoveExtractedPlugin();
// Deletes the plug-in files that killed or crashed players left in folder: named like ours, at
// least minimumAgeSeconds old, holding exactly the bytes of dll, and not in use (a copy another
// player has loaded cannot be deleted). Any other file is never touched. Returns how many went.
int RemoveLeftoverPluginFiles(const char* folder, const unsigned char* dll, size_t size, unsigned minimumAgeSeconds);
// The name the exit-time clean-up will remove (wide, not copied): empty before the first
// extraction and after removal. The text stays until the next extraction or removal; a crash
// handler reads it without allocating.
const wchar_t* ExtractedPluginFile();
