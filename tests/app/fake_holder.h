// A plug-in holder that records every call as text, answers movie variables from a table, and on
// AttachWindow creates a real child window that records the messages reaching it.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "pluginhost/flash_holder.h"
#include "script/value.h"

// Every interface method writes its call as text through Log and returns the matching status
// field, so a test sets a field before the call under test and reads calls afterwards.
class FakeHolder : public IMovieControl, public IMovieScripting, public IMovieWindow {
 public:
  // One message as PlayerProc saw it; received keeps them in arrival order.
  struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  std::vector<std::string> calls;
  std::map<std::string, std::string> variables;  // GetVariableA answers; a missing name fails
  HRESULT loadMovieStatus = S_OK;
  // Unlike the other status fields, RegisterDocument answers E_NOTIMPL until a test sets it.
  HRESULT registerStatus = E_NOTIMPL;
  HRESULT flashVarsStatus = S_OK;
  HRESULT callbackStatus = S_OK;
  // The child window AttachWindow made; PlayerProc sets it back to null on WM_NCDESTROY, so it is
  // null once the window is gone, whoever destroyed it.
  HWND player = nullptr;
  std::vector<Received> received;

  // The holder is still whole here, so PlayerProc can still record the destroy messages into
  // received and clear player.
  ~FakeHolder() {
    if (player && ::IsWindow(player)) ::DestroyWindow(player);
  }

  // Calls whose text starts with prefix.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
  // Only messages from first through last, both ends included, in arrival order; for example first
  // 0x100 and last 0x109 drop everything outside that range.
  std::vector<UINT> ReceivedMessages(UINT first, UINT last) const {
    std::vector<UINT> out;
    for (const auto& r : received)
      if (r.message >= first && r.message <= last) out.push_back(r.message);
    return out;
  }

  HRESULT LoadMovie(int layer, const char* url) override {
    Log("LoadMovie(" + std::to_string(layer) + "," + S(url) + ")");
    return loadMovieStatus;
  }
  HRESULT RegisterDocument(int layer, const char* text, int length, const char* alias) override {
    Log("RegisterDocument(" + std::to_string(layer) + "," + S(text) + "," + std::to_string(length) + "," + S(alias) +
        ")");
    return registerStatus;
  }
  HRESULT OpenMovie(const char* url) override {
    Log("OpenMovie(" + S(url) + ")");
    return S_OK;
  }
  HRESULT AddResultW(const wchar_t* name, const wchar_t* text) override {
    Log("AddResultW(" + W(name) + "," + W(text) + ")");
    return S_OK;
  }
  HRESULT AddResultA(const char* name, const char* text) override {
    Log("AddResultA(" + S(name) + "," + S(text) + ")");
    return S_OK;
  }
  HRESULT GetVariableW(const wchar_t* name, CSmallStrW* out) override { return E_NOTIMPL; }
  // The call is logged before the lookup, so a miss is recorded as well; on a miss out keeps its
  // value.
  HRESULT GetVariableA(const char* name, CSmallStr* out) override {
    Log("GetVariableA(" + S(name) + ")");
    auto it = variables.find(S(name));
    if (it == variables.end()) return E_FAIL;
    *out = it->second.c_str();
    return S_OK;
  }
  HRESULT SetPlayerFocus(int flag) override {
    Log("SetPlayerFocus(" + std::to_string(flag) + ")");
    return S_OK;
  }
  HRESULT SetWindowRect(int l, int t, int r, int b) override {
    Log("SetWindowRect(" + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
        std::to_string(b) + ")");
    return S_OK;
  }
  // A null parent is only logged. A second call with a window reuses the existing player, even
  // under a different parent, and answers S_OK.
  HRESULT AttachWindow(HWND parent) override {
    Log(std::string("AttachWindow(") + (parent ? "window" : "null") + ")");
    if (!parent) return S_OK;
    if (!player) {
      RECT rc;
      ::GetClientRect(parent, &rc);
      RegisterPlayerClass();
      // this goes in as the create parameter so PlayerProc can find the holder from WM_NCCREATE
      // on; the window covers the parent's client area.
      player = ::CreateWindowExA(0, "FakePlayerWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, rc.right, rc.bottom, parent,
                                 nullptr, ::GetModuleHandleA(nullptr), this);
    }
    return player ? S_OK : E_FAIL;
  }
  HRESULT SetMovieSize(int w, int h) override {
    Log("SetMovieSize(" + std::to_string(w) + "," + std::to_string(h) + ")");
    return S_OK;
  }
  HRESULT ResetInstance() override {
    Log("ResetInstance()");
    return S_OK;
  }
  HRESULT PreTranslateMessage(MSG*) override { return E_FAIL; }
  // Answers S_OK even before any attach, handing back a null window then.
  HRESULT GetPlayerWindow(HWND* window) override {
    *window = player;
    return S_OK;
  }
  HRESULT SetFlashVars(const wchar_t* vars) override {
    Log("SetFlashVars(" + W(vars) + ")");
    return flashVarsStatus;
  }
  HRESULT SetTag(int) override { return S_OK; }
  HRESULT CallFunction(const wchar_t* name, VARIANT* args, int count, VARIANT* result) override {
    std::string text = W(name) + "(";
    // Arguments are turned to text with ValueToAnsi and joined by commas; name f with arguments
    // whose texts are a and b logs CallFunction(f(a,b)), the second parenthesis closing the log
    // entry.
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::string(ValueToAnsi(args[i]).Text());
    Log("CallFunction(" + text + "))");
    return S_OK;
  }
  HRESULT SetCallbackName(const wchar_t* name) override {
    Log("SetCallbackName(" + W(name) + ")");
    return callbackStatus;
  }

 private:
  void Log(const std::string& s) { calls.push_back(s); }
  static std::string S(const char* s) { return s ? s : "(null)"; }
  // Wide text is logged as UTF-8 through WideToUtf8; null becomes (null), as in S.
  static std::string W(const wchar_t* s) { return s ? std::string(WideToUtf8(s).Text()) : "(null)"; }

  static void RegisterPlayerClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &PlayerProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "FakePlayerWindow";
    ::RegisterClassA(&wc);  // a second registration fails harmlessly
  }
  static LRESULT CALLBACK PlayerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The holder pointer is stored before the lookup below, so WM_NCCREATE itself is recorded too.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
      ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<FakeHolder*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) {
      self->received.push_back(Received{msg, wp, lp});
      // After this message the window is gone: the holder forgets the handle and the window
      // forgets the holder, so neither the destructor nor a later message reaches a dead object.
      if (msg == WM_NCDESTROY) {
        self->player = nullptr;
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      }
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
};
