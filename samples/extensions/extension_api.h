// extension_api.h: the binary contract between the Zentrova game player and a native extension
// library. Copy this one file into your project; it needs nothing but the Windows SDK headers.
//
// A library exports one function, "GetClassObject" (__cdecl, undecorated name). The player calls it
// once after loading the library, with its host object, and keeps the factory it gets back. When
// the movie sends PLUGIN_CREATE the player asks each factory in turn for an object of the class and
// takes the first one that answers IExtensionObject; PLUGIN_METHOD and PLUGIN_PROPGET call that
// object's Invoke. Every interface method is __stdcall (STDMETHODCALLTYPE) and answers an HRESULT;
// strings are BSTRs or zero-terminated UTF-16; values are VARIANTs. All calls come on the player's
// one user-interface thread. The slot numbers below are the order in the interface's virtual table
// (0-2 are IUnknown's QueryInterface, AddRef, Release) and must not change: declare no other
// virtual function, and no virtual destructor, in these interfaces.
//
// The player is a 32-bit program: build the library for 32-bit x86.
#ifndef ZENTROVA_EXTENSION_API_H
#define ZENTROVA_EXTENSION_API_H

#ifndef __cplusplus
#error "extension_api.h declares C++ interfaces"
#endif

#include <windows.h>
#include <objidl.h>
#include <oaidl.h>
#include <oleauto.h>

// {8E4F1A27-3B6C-4D95-A0E2-51C7B9D3F604}: the player's host object answers QueryInterface for it.
static const IID IID_IULMAHostControl = {0x8E4F1A27, 0x3B6C, 0x4D95, {0xA0, 0xE2, 0x51, 0xC7, 0xB9, 0xD3, 0xF6, 0x04}};

// {D27B4C90-6E15-4A83-9F3D-0A8C5E61B7E2}: the player asks every new object for it.
static const IID IID_IExtensionObject = {0xD27B4C90, 0x6E15, 0x4A83, {0x9F, 0x3D, 0x0A, 0x8C, 0x5E, 0x61, 0xB7, 0xE2}};

// The kind argument of IExtensionObject::Invoke.
enum : WORD {
  EXTENSION_CALL_METHOD = 1,   // PLUGIN_METHOD
  EXTENSION_CALL_PROPGET = 2,  // PLUGIN_PROPGET
};

// The player's side, handed to GetClassObject. The pointer is borrowed for the call: a library that
// keeps it calls AddRef, and Release before it is unloaded (when its factory is released).
struct IULMAHostControl : public IUnknown {
  // Slot 3. A copy of the game content file `name` (searched in the game's packages first, then on
  // disk beside the player) as a memory stream positioned at its start; the caller releases it.
  // E_INVALIDARG for a null argument; E_ACCESSDENIED when the file is missing or empty; E_FAIL
  // when the stream cannot be made. *stream is null on failure.
  virtual HRESULT STDMETHODCALLTYPE OpenContentStream(const wchar_t* name, IStream** stream) = 0;
  // Slot 4. The game folder, '/' separators, ending in '/' (e.g. "C:/Games/Catch/"). The caller
  // frees the BSTR with SysFreeString. E_INVALIDARG for a null argument.
  virtual HRESULT STDMETHODCALLTYPE GetBaseFolder(BSTR* folder) = 0;
  // Slot 5. The text of the movie variable `name`; the caller frees the BSTR. On failure (for
  // example the movie has no such variable) the failure code, and *value is left as it was.
  virtual HRESULT STDMETHODCALLTYPE ReadMovieVariable(const wchar_t* name, BSTR* value) = 0;
  // Slot 6. Queues `value` (converted to the system's ANSI code page; null queues an empty text)
  // as a pending result for the movie, delivered with the answers of the current command. `name`
  // is not delivered. S_OK.
  virtual HRESULT STDMETHODCALLTYPE QueueResult(const wchar_t* name, const wchar_t* value) = 0;
  // Slot 7. Reserved: always E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE PlayerRequest(ULONG request, ULONG first, ULONG second) = 0;
  // Slot 8. Reserved: sets *out to 0 (when out is not null) and answers E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE HostQuery(ULONG query, ULONG argument, int* out) = 0;
};

// The library's factory: the object GetClassObject returns. The player never asks it for an
// interface identifier; it calls slot 4 directly.
struct IExtensionFactory : public IUnknown {
  // Slot 3. Reserved: the player never calls it. Answer E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
  // Slot 4. A new object of the class `className` (as the movie wrote it in PLUGIN_CREATE) with one
  // reference for the caller, or a failure (and *object null) when the library does not know the
  // class; the player then asks the next library.
  virtual HRESULT STDMETHODCALLTYPE CreateObject(BSTR className, IUnknown** object) = 0;
};

// What the movie calls. An object must answer QueryInterface for IID_IExtensionObject (and
// IID_IUnknown); one that does not is released and the next library is asked for the class.
struct IExtensionObject : public IUnknown {
  // Slot 3. member: the method or property name as the movie wrote it. kind: EXTENSION_CALL_METHOD
  // or EXTENSION_CALL_PROPGET. arguments: cArgs VT_BSTR values in reverse order (rgvarg[0] is the
  // last argument, rgvarg[cArgs - 1] the first), no named arguments; rgvarg is null when cArgs is
  // 0. result: an empty VARIANT to fill; the player turns it into text for the movie and clears
  // it. Any failure code makes the movie's answer "NULL".
  virtual HRESULT STDMETHODCALLTYPE Invoke(BSTR member, WORD kind, DISPPARAMS* arguments, VARIANT* result) = 0;
};

// The entry point every extension library exports:
//
//   EXTENSION_EXPORT HRESULT __cdecl GetClassObject(IULMAHostControl* host, IUnknown** factory);
//
// On success *factory holds one reference for the player, which releases it when the game closes,
// after every object the movie created is released and right before the library is unloaded. Any
// failure code (or a null factory) makes the player unload the library again.
#define EXTENSION_EXPORT extern "C" __declspec(dllexport)
typedef HRESULT(__cdecl* PFN_GetClassObject)(IULMAHostControl* host, IUnknown** factory);

#endif  // ZENTROVA_EXTENSION_API_H
