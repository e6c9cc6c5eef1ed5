/*
 * Implements the host object that extension libraries call. Each public slot runs a private worker
 * inside StatusOf. The workers reach the content loader and the movie's command results that
 * Connect stored. UTF-16 names and values become ANSI before they reach those collaborators.
 * Results go back to the caller as BSTRs or streams that the caller owns.
 */
#include <windows.h>
#include <objbase.h>

#include <new>

#include "base/text.h"
#include "content/buffer.h"
#include "extensions/extension_files.h"
#include "extensions/host_control.h"
#include "base/status_guard.h"
#include "framework/com_ptr.h"

extern "C" const IID IID_IULMAHostControl = {
    0x8E4F1A27, 0x3B6C, 0x4D95, {0xA0, 0xE2, 0x51, 0xC7, 0xB9, 0xD3, 0xF6, 0x04}};

namespace {

HRESULT NewBstr(const CSmallStrW& text, BSTR* out) {
  // Copies exactly GetLength units, so an empty text gives an allocated empty BSTR rather than
  // null. A null return therefore means only an allocation failure, and *out is left untouched in
  // that case.
  BSTR b = ::SysAllocStringLen(text.Text(), static_cast<UINT>(text.GetLength()));
  if (!b) return E_OUTOFMEMORY;
  *out = b;
  return S_OK;
}

}  // namespace

const QITableEntry* CHostControlImpl::InterfaceTable() {
  static const QITableEntry table[] = {COM_INTERFACE_ENTRY(CHostControlImpl, IULMAHostControl), {nullptr, 0}};
  return table;
}

// Converts the folder once here, so Folder only widens the stored copy. A second Connect replaces
// the folder and both collaborators.
void CHostControlImpl::Connect(const char* folder, IFileLoader* loader, ICommandResults* results) {
  folder_ = ForwardSlashFolder(folder);
  loader_ = loader;
  results_ = results;
  connected_ = true;
}

// folder_ is kept, but Folder checks connected_ and so answers E_UNEXPECTED as well.
void CHostControlImpl::Disconnect() {
  connected_ = false;
  loader_ = nullptr;
  results_ = nullptr;
}

HRESULT CHostControlImpl::OpenContentStream(const wchar_t* name, IStream** stream) {
  return StatusOf([&] { return Open(name, stream); });
}

HRESULT CHostControlImpl::GetBaseFolder(BSTR* folder) {
  return StatusOf([&] { return Folder(folder); });
}

HRESULT CHostControlImpl::ReadMovieVariable(const wchar_t* name, BSTR* value) {
  return StatusOf([&] { return Read(name, value); });
}

HRESULT CHostControlImpl::QueueResult(const wchar_t* name, const wchar_t* value) {
  return StatusOf([&] { return Queue(name, value); });
}

HRESULT CHostControlImpl::PlayerRequest(ULONG, ULONG, ULONG) { return E_FAIL; }

// Clears the out value before refusing, so a caller that reads it anyway sees 0.
HRESULT CHostControlImpl::HostQuery(ULONG, ULONG, int* out) {
  if (out) *out = 0;
  return E_NOTIMPL;
}

HRESULT CHostControlImpl::Open(const wchar_t* name, IStream** stream) {
  if (!name || !stream) return E_INVALIDARG;
  if (!loader_) return E_UNEXPECTED;
  *stream = nullptr;
  // The loader takes the name in ANSI form.
  LoadedContent loaded = loader_->Load(WideToAnsi(name).Text(), nullptr);
  // A missing file and an empty one look the same to the extension: nothing it may read.
  if (!loaded.Found() || loaded.bytes.Size() <= 0) return E_ACCESSDENIED;
  CComPtr<IStream> memory;
  // With no handle and TRUE, the stream allocates its own memory and frees it on its final
  // Release. A success that yields no stream still counts as failure.
  if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, memory.Receive())) || !memory) return E_FAIL;
  const ULONG size = static_cast<ULONG>(loaded.bytes.Size());
  ULONG written = 0;
  if (FAILED(memory->Write(loaded.bytes.Data(), size, &written)) || written != size) return E_FAIL;
  // The bytes now live in the stream, so the loaded copy is freed here instead of being held twice
  // until return.
  loaded.bytes.Reset();
  LARGE_INTEGER start = {};
  // Write left the position at the end. Without this rewind, the extension's first Read would
  // return no bytes.
  if (FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr))) return E_FAIL;
  IStream* out = memory.Get();
  // memory releases its own reference when it leaves scope, so the reference handed to the caller
  // is added first.
  out->AddRef();
  *stream = out;
  return S_OK;
}

HRESULT CHostControlImpl::Folder(BSTR* folder) {
  if (!folder) return E_INVALIDARG;
  if (!connected_) return E_UNEXPECTED;
  return NewBstr(AnsiToWide(folder_.Text()), folder);
}

HRESULT CHostControlImpl::Read(const wchar_t* name, BSTR* value) {
  if (!name || !value) return E_INVALIDARG;
  // Reading depends only on results_, which SetCommandResults can set without Connect.
  if (!results_) return E_UNEXPECTED;
  CSmallStrW text;
  HRESULT hr = results_->ReadMovieVariable(name, &text);
  if (FAILED(hr)) return hr;
  return NewBstr(text, value);
}

HRESULT CHostControlImpl::Queue(const wchar_t* name, const wchar_t* value) {
  if (!results_) return E_UNEXPECTED;
  // A null text queues an empty one, whatever the results do with null.
  const CSmallStr ansiName = WideToAnsi(name), ansiValue = WideToAnsi(value);
  // The results' handling of the pair is not checked: Queue answers S_OK whenever results are
  // present.
  results_->AddResultA(ansiName.Text(), ansiValue.Text());
  return S_OK;
}
