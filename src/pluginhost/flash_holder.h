// The player's handle on the movie, in three roles: the movie itself (open it, load layers, size
// and restart its instance), scripting (read movie variables, queue results, call movie functions)
// and its window (place it, give it the focus, pre-translate its keys). A holder implements all
// three; each caller takes the role it uses.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "base/smallstr.h"

struct IMovieControl {
  virtual HRESULT LoadMovie(int layer, const char* url) = 0;
  // Would pre-register an inline document under an alias; this system refuses it.
  virtual HRESULT RegisterDocument(int layer, const char* text, int length, const char* alias) = 0;
  virtual HRESULT OpenMovie(const char* url) = 0;
  virtual HRESULT SetMovieSize(int width, int height) = 0;
  virtual HRESULT ResetInstance() = 0;
  virtual HRESULT SetFlashVars(const wchar_t* vars) = 0;  // accepted, no effect
  virtual HRESULT SetTag(int tag) = 0;

 protected:
  ~IMovieControl() = default;
};

struct IMovieScripting {
  virtual HRESULT AddResultW(const wchar_t* name, const wchar_t* text) = 0;
  virtual HRESULT AddResultA(const char* name, const char* text) = 0;
  virtual HRESULT GetVariableW(const wchar_t* name, CSmallStrW* out) = 0;
  virtual HRESULT GetVariableA(const char* name, CSmallStr* out) = 0;
  virtual HRESULT CallFunction(const wchar_t* name, VARIANT* args, int count, VARIANT* result) = 0;
  virtual HRESULT SetCallbackName(const wchar_t* name) = 0;

 protected:
  ~IMovieScripting() = default;
};

struct IMovieWindow {
  virtual HRESULT SetPlayerFocus(int flag) = 0;
  virtual HRESULT SetWindowRect(int left, int top, int right, int bottom) = 0;
  virtual HRESULT AttachWindow(HWND parent) = 0;
  virtual HRESULT PreTranslateMessage(MSG* message) = 0;
  virtual HRESULT GetPlayerWindow(HWND* window) = 0;

 protected:
  ~IMovieWindow() = default;
};

// The three roles of one holder, as the player attaches it; all null when there is none.
struct HolderRoles {
  IMovieControl* movie = nullptr;
  IMovieScripting* scripting = nullptr;
  IMovieWindow* window = nullptr;

  template <class Holder>
  static HolderRoles Of(Holder* holder) {
    HolderRoles roles;
    if (!holder) return roles;
    roles.movie = holder;
    roles.scripting = holder;
    roles.window = holder;
    return roles;
  }
};
