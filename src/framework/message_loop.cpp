#include "framework/message_loop.h"

#include <algorithm>

namespace {
class Win32Queue : public IMessageSource {
 public:
  BOOL Peek(MSG* msg) override { return ::PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE); }
  BOOL Get(MSG* msg) override { return ::GetMessageA(msg, nullptr, 0, 0); }
  void Translate(const MSG* msg) override { ::TranslateMessage(msg); }
  void Dispatch(const MSG* msg) override { ::DispatchMessageA(msg); }
};

Win32Queue g_queue;

// Messages after which the idle handlers need not run again (they change nothing idle work sees).
bool IsIdleMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case 0x0118:  // the system's caret blink timer
      return false;
  }
  return true;
}
}  // namespace

CMessageLoop::CMessageLoop() : source_(&g_queue) {}

void CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter), filters_.end());
}

void CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
  idle_.erase(std::remove(idle_.begin(), idle_.end(), handler), idle_.end());
}

BOOL CMessageLoop::PreTranslateMessage(MSG* msg) {
  // A filter may remove itself while running: walk a copy.
  std::vector<CMessageFilter*> filters(filters_);
  for (auto it = filters.rbegin(); it != filters.rend(); ++it)
    if (*it && (*it)->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}

BOOL CMessageLoop::OnIdle() {
  std::vector<CIdleHandler*> handlers(idle_);
  for (CIdleHandler* h : handlers)
    if (h) h->OnIdle();
  return FALSE;  // one pass per empty queue
}

int CMessageLoop::Run() {
  bool do_idle = true;
  MSG msg = {};
  for (;;) {
    while (do_idle && !source_->Peek(&msg)) {
      if (!OnIdle()) do_idle = false;
    }
    BOOL got = source_->Get(&msg);
    if (got == -1) continue;  // a failed read is retried
    if (!got) break;
    // The loop is the last place an exception from the player's own work could be stopped: the
    // message that raised it is dropped and the game goes on.
    try {
      if (!PreTranslateMessage(&msg)) {
        source_->Translate(&msg);
        source_->Dispatch(&msg);
      }
    } catch (...) {
    }
    if (IsIdleMessage(msg)) do_idle = true;
  }
  return static_cast<int>(msg.wParam);
}
