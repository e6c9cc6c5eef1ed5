// CHostControlImpl: the host object every extension library gets. Through it an extension reads
// game content, learns the game folder, reads movie variables and queues results for the movie.
// It sees the movie only through ICommandResults. Every slot answers a status; no exception leaves
// it. Single-threaded: extensions call it on the UI thread.
#pragma once

#include "base/smallstr.h"
#include "commands/command_results.h"
#include "content/file_loader.h"
#include "extensions/extension_contract.h"
#include "framework/com_object.h"

class CHostControlImpl : public IULMAHostControl {
 public:
  static const QITableEntry* InterfaceTable();

  // The collaborators are borrowed. folder: the game folder in either separator form.
  void Connect(const char* folder, IFileLoader* loader, ICommandResults* results);
  void SetCommandResults(ICommandResults* results) { results_ = results; }
  // Cuts the host off from the player: later calls answer E_UNEXPECTED. For a reference an
  // extension keeps after its library should have let go of it.
  void Disconnect();

  HRESULT STDMETHODCALLTYPE OpenContentStream(const wchar_t* name, IStream** stream) override;
  HRESULT STDMETHODCALLTYPE GetBaseFolder(BSTR* folder) override;
  HRESULT STDMETHODCALLTYPE ReadMovieVariable(const wchar_t* name, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE QueueResult(const wchar_t* name, const wchar_t* value) override;
  HRESULT STDMETHODCALLTYPE PlayerRequest(ULONG request, ULONG first, ULONG second) override;
  HRESULT STDMETHODCALLTYPE HostQuery(ULONG query, ULONG argument, int* out) override;

 protected:
  CHostControlImpl() = default;
  // Virtual for CComObject's delete; its slots come after the interface's, which stay as they are.
  virtual ~CHostControlImpl() = default;

 private:
  HRESULT Open(const wchar_t* name, IStream** stream);
  HRESULT Folder(BSTR* folder);
  HRESULT Read(const wchar_t* name, BSTR* value);
  HRESULT Queue(const wchar_t* name, const wchar_t* value);

  bool connected_ = false;
  CSmallStr folder_;  // '/' form with a trailing '/'
  IFileLoader* loader_ = nullptr;
  ICommandResults* results_ = nullptr;
};

using CHostControl = CComObject<CHostControlImpl>;
