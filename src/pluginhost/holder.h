// CFlashHolder: owner of the plug-in's library, instance, child window and result callback, and
// the movie-facing operations of its three roles (flash_holder.h). Everything here runs on the UI
// thread.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <list>
#include <memory>
#include <vector>

#include "content/buffer.h"
#include "content/file_loader.h"
#include "framework/handles.h"
#include "pluginhost/flash_holder.h"
#include "pluginhost/notify_sink.h"
#include "pluginhost/notify_message.h"
#include "pluginhost/player_window.h"
#include "pluginhost/plugin_instance.h"
#include "pluginhost/plugin_library.h"
#include "pluginhost/result_callback.h"
#include "pluginhost/streams.h"
#include "pluginhost/npapi.h"
#include "base/smallstr.h"
#include "script/value.h"

class CFlashHolder;
struct JriPeer;

// The holder whose plug-in is loaded: what the Java-style stub reaches, since it gets no instance
// to find its holder by. Null while no plug-in is loaded.
CFlashHolder* CurrentHolder();
void SetCurrentHolder(CFlashHolder* holder);

struct IShell;

// A document served from memory instead of the loader.
struct PreRegisteredDocument {
  CSmallStr url;
  CSmartBuffer bytes;
  bool keep = false;
};

class CFlashHolder : public IMovieControl, public IMovieScripting, public IMovieWindow {
 public:
  CFlashHolder();
  virtual ~CFlashHolder();
  CFlashHolder(const CFlashHolder&) = delete;
  CFlashHolder& operator=(const CFlashHolder&) = delete;

  // IMovieControl, IMovieScripting, IMovieWindow
  HRESULT LoadMovie(int layer, const char* url) override;
  HRESULT RegisterDocument(int layer, const char* text, int length, const char* alias) override;
  HRESULT OpenMovie(const char* url) override;
  HRESULT AddResultW(const wchar_t* name, const wchar_t* text) override;
  HRESULT AddResultA(const char* name, const char* text) override;
  HRESULT GetVariableW(const wchar_t* name, CSmallStrW* out) override;
  HRESULT GetVariableA(const char* name, CSmallStr* out) override;
  HRESULT SetPlayerFocus(int flag) override;
  HRESULT SetWindowRect(int left, int top, int right, int bottom) override;
  HRESULT AttachWindow(HWND parent) override;
  HRESULT SetMovieSize(int width, int height) override;
  HRESULT ResetInstance() override;
  HRESULT PreTranslateMessage(MSG* message) override;
  HRESULT GetPlayerWindow(HWND* window) override;
  HRESULT SetFlashVars(const wchar_t* vars) override;
  HRESULT SetTag(int tag) override;
  HRESULT CallFunction(const wchar_t* name, VARIANT* args, int count, VARIANT* result) override;
  HRESULT SetCallbackName(const wchar_t* name) override;

  // Start-up wiring.
  // Drops queued work, documents, results and collaborators (not the plug-in module).
  void Clear();
  void SetPeer(JriPeer* peer);  // the Java-style peer; null clears it
  void SetPeer();               // the process-wide environment's peer
  void SetNotifySink(IFlashPlayerNotifySink* sink) { sink_ = sink; }
  void SetFileLoader(IFileLoader* loader) { loader_ = loader; }
  // Where external links open; null restores the system's shell.
  void SetShell(IShell* shell);

  // newp with the nine parameters, then the scriptable object.
  HRESULT CreateInstance();

  // Notification queue; the holder owns what is queued. Delivery never runs while the plug-in is
  // inside a call into the host (it resumes from the loop), and one pass serves what was queued
  // when it started, so a movie that requests again from every notification cannot starve the loop.
  void QueueNotification(std::unique_ptr<CNotifyMessage> message);
  void DeliverNotifications();
  void DropNotifications();

  // Pre-registered documents. The IMovieControl operation that would add them refuses, so only
  // the player's own code (and tests) call this.
  void PreRegisterDocument(const char* url, const unsigned char* bytes, int size, bool keep);
  // First document whose URL equals url (ignoring case): copies its bytes; removes it unless kept.
  bool TakeDocument(const char* url, CSmartBuffer* bytes);
  void DropDocuments();

  // Browser-side entries that need the holder (called through the browser table).
  NPError OnGetUrlNotify(const char* url, const char* target, void* notifyData);
  bool OnEvaluate(const NPString* script);
  bool OnInvoke(NPIdentifier method, const NPVariant* args, uint32_t argCount, NPVariant* result);

  // The owned parts: the library (set its image before LoadPlugin), the instance (its generation
  // counts the instances created; messages and calls of an earlier one are dropped), the window.
  CPluginLibrary& Library() { return library_; }
  const CPluginLibrary& Library() const { return library_; }
  const CPluginInstance& PluginInstance() const { return instance_; }
  const CPlayerWindow& Window() const { return window_; }
  // The answers the result callback will carry. Only an ExternalInterface call's callback delivers
  // them, and each call starts by clearing the list: an answer made while no such call's command
  // runs (fscommand, test_DoFSCommand, the start script, timers, notifications) can never reach
  // the movie and is not kept. An answer past the list's bound is not kept (AddResult answers
  // E_OUTOFMEMORY).
  const CResultCallback& ResultCallback() const { return callback_; }
  void ClearPendingResults() { callback_.Clear(); }

  NPP Instance();  // the instance record, with this holder as browser data
  JriPeer* Peer() const { return peer_; }
  IFlashPlayerNotifySink* NotifySink() const { return sink_; }
  bool ResetPending() const { return resetPending_; }
  // An unload asked for inside a plug-in call waits (see UnloadPlugin); it is done by the next
  // UnloadPlugin from outside any call.
  bool UnloadPending() const { return unloadPending_; }
  int Tag() const { return tag_; }
  // The callback's text, with the answers escaped, is at most this long; when it would be longer,
  // or memory runs out while it is made, the callback carries "0" (no answer) instead, so the movie
  // still hears back.
  static constexpr int32_t kMaxCallbackCharacters = 64 * 1024 * 1024;

 private:
  // Loading and unloading drive the library and the instance together.
  friend HRESULT LoadPlugin(CFlashHolder& holder);
  friend void UnloadPlugin(CFlashHolder& holder);
  // Whether the plug-in is inside a call into the host (evaluate, invoke, a URL request).
  bool InPluginCall() const { return pluginCalls_ > 0; }
  void DeferUnload();
  HRESULT ReadVariable(const char* utf8Name, CSmallStr* ansi);
  // The result callback's call: the XML it carries (throws when it cannot be built), and the call.
  static CSmallStr InvokeXml(const wchar_t* name, const VARIANT* args, int count,
                             int32_t maxLength = CSmallStrW::kMaxLength);
  HRESULT InvokeMovie(const CSmallStr& xml, VARIANT* result);
  // The plug-in's calls into the host; the last one to end wakes the loop for what waited.
  class PluginCall;
  void EndPluginCall();
  // Destroys the instance and makes a new one; RunDeferredReset also replays what arrived while the
  // reset waited (the window, the movie).
  HRESULT ResetNow();
  void RunDeferredReset();
  void WakeLoop();
  // What a stream for a request needs to reach the plug-in.
  StreamTarget Target(const char* url, const CSmallStr& streamUrl, void* notifyData);
  NPError CallSetWindow();

  CPluginLibrary library_;  // first, so it is freed after everything that may call into it
  CPluginInstance instance_;
  int pluginCalls_ = 0;
  // A reset asked for inside a plug-in call waits for the loop, with what followed it.
  bool resetPending_ = false;
  bool attachPending_ = false;
  bool unloadPending_ = false;
  HWND pendingParent_ = nullptr;
  bool moviePending_ = false;
  CSmallStr pendingMovie_;
  int width_ = 800;
  int height_ = 600;
  JriPeer* peer_ = nullptr;
  IFlashPlayerNotifySink* sink_ = nullptr;
  IFileLoader* loader_ = nullptr;
  CPlayerWindow window_;
  int tag_ = 0;
  CResultCallback callback_;
  int answering_ = 0;  // ExternalInterface commands running (nested ones too)
  std::list<PreRegisteredDocument> documents_;

  IShell* shell_;
  CSmallStr lastLink_;  // the last external link, kept until the next one
};
