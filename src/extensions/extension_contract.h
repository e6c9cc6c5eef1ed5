// The binary contract between the player and extension libraries, as the player sees it: the
// host interface it hands out, the factory it gets back, and the library's entry point. The object
// interface the movie's commands call is IExtensionObject (commands/extension_iface.h). Slots are
// fixed; methods are __stdcall; the entry point is __cdecl. Game makers build against
// samples/extensions/extension_api.h, which declares the same contract on its own.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <oaidl.h>

// {8E4F1A27-3B6C-4D95-A0E2-51C7B9D3F604}
extern "C" const IID IID_IULMAHostControl;

struct IULMAHostControl : public IUnknown {
  // A memory stream holding a copy of the content file name (packages first, then the disk).
  virtual HRESULT STDMETHODCALLTYPE OpenContentStream(const wchar_t* name, IStream** stream) = 0;  // 3
  // The game folder, '/' separators and a trailing '/'. The caller frees the BSTR.
  virtual HRESULT STDMETHODCALLTYPE GetBaseFolder(BSTR* folder) = 0;  // 4
  // The movie variable's text. The caller frees the BSTR; on failure *value is left as it was.
  virtual HRESULT STDMETHODCALLTYPE ReadMovieVariable(const wchar_t* name, BSTR* value) = 0;  // 5
  // Queues value as a pending result for the movie; name is not delivered.
  virtual HRESULT STDMETHODCALLTYPE QueueResult(const wchar_t* name, const wchar_t* value) = 0;  // 6
  // Reserved: always E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE PlayerRequest(ULONG request, ULONG first, ULONG second) = 0;  // 7
  // Reserved: *out = 0 and E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE HostQuery(ULONG query, ULONG argument, int* out) = 0;  // 8
};
__CRT_UUID_DECL(IULMAHostControl, 0x8E4F1A27, 0x3B6C, 0x4D95, 0xA0, 0xE2, 0x51, 0xC7, 0xB9, 0xD3, 0xF6, 0x04)

// What GetClassObject hands back. It has no identifier of its own: the player never asks for one.
struct IExtensionFactory : public IUnknown {
  // Reserved: the player never calls it.
  virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;  // 3
  // A new object of the class, one reference for the caller; any failure when the class is unknown.
  virtual HRESULT STDMETHODCALLTYPE CreateObject(BSTR className, IUnknown** object) = 0;  // 4
};

// The library's one export, "GetClassObject": on success *factory holds one reference for the
// caller. The host pointer is borrowed; a library that keeps it takes its own reference.
typedef HRESULT(__cdecl* GetClassObjectFunc)(IULMAHostControl* host, IUnknown** factory);
extern const char kGetClassObjectName[];  // "GetClassObject"
