// The message loop: idle handlers while the queue is empty, message filters newest first, then
// translate and dispatch.
#pragma once

#include <windows.h>

#include <vector>

class CMessageFilter {
 public:
  // True when the message was handled and must not be translated or dispatched.
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;
};

// Where the loop gets its messages; the Win32 queue in the program, a script in tests.
class IMessageSource {
 public:
  virtual BOOL Peek(MSG* msg) = 0;  // without removing
  virtual BOOL Get(MSG* msg) = 0;   // GetMessageA's result: -1, 0 (WM_QUIT) or non-zero
  virtual void Translate(const MSG* msg) = 0;
  virtual void Dispatch(const MSG* msg) = 0;
};

class CMessageLoop {
 public:
  CMessageLoop();
  explicit CMessageLoop(IMessageSource* source) : source_(source) {}

  void AddMessageFilter(CMessageFilter* filter) { filters_.push_back(filter); }
  void RemoveMessageFilter(CMessageFilter* filter);
  void AddIdleHandler(CIdleHandler* handler) { idle_.push_back(handler); }
  void RemoveIdleHandler(CIdleHandler* handler);

  // Offers the message to the filters, newest first.
  BOOL PreTranslateMessage(MSG* msg);
  BOOL OnIdle();
  // Runs until WM_QUIT and returns its wParam.
  int Run();

 private:
  IMessageSource* source_;
  std::vector<CMessageFilter*> filters_;
  std::vector<CIdleHandler*> idle_;
};
