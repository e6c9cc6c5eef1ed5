/*
 * Keeps one process-wide module that records the instance and UI thread. It maps thread ids to
 * message loops, one per thread, and runs registered termination functions newest first.
 */
#include "framework/module.h"

CAppModule& AppModule() {
  static CAppModule module;
  return module;
}

HRESULT CAppModule::Init(HINSTANCE instance) {
  instance_ = instance;
  main_thread_ = ::GetCurrentThreadId();
  // A repeated Init drops every registered loop.
  delete loops_;
  loops_ = new std::map<DWORD, CMessageLoop*>;
  return S_OK;
}

void CAppModule::Term() {
  while (!term_funcs_.empty()) {
    // Each function is popped before it runs, so the loop keeps going even if a function registers
    // another.
    auto f = term_funcs_.back();
    term_funcs_.pop_back();
    f.first(f.second);
  }
  delete loops_;
  loops_ = nullptr;
}

bool CAppModule::AddMessageLoop(CMessageLoop* loop) {
  if (!loops_ || !loop) return false;
  // emplace keeps an existing entry, so a thread's second loop is refused and false is returned.
  return loops_->emplace(::GetCurrentThreadId(), loop).second;
}

bool CAppModule::RemoveMessageLoop() { return loops_ && loops_->erase(::GetCurrentThreadId()) > 0; }

CMessageLoop* CAppModule::GetMessageLoop(DWORD thread_id) const {
  if (!loops_) return nullptr;
  auto it = loops_->find(thread_id);
  return it == loops_->end() ? nullptr : it->second;
}

void CAppModule::AddTermFunc(TermFunc func, void* data) { term_funcs_.emplace_back(func, data); }
