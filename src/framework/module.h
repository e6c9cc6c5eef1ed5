// The application module: the UI thread's id, the map from thread ids to message loops, and the
// functions to run when the module terminates.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

class CMessageLoop;

class CAppModule {
 public:
  typedef void (*TermFunc)(void* data);

  HRESULT Init(HINSTANCE instance);
  // Runs the termination functions newest first, then forgets the message loops.
  void Term();

  HINSTANCE Instance() const { return instance_; }
  DWORD MainThreadId() const { return main_thread_; }

  bool AddMessageLoop(CMessageLoop* loop);
  bool RemoveMessageLoop();
  CMessageLoop* GetMessageLoop(DWORD thread_id = ::GetCurrentThreadId()) const;

  void AddTermFunc(TermFunc func, void* data);

 private:
  HINSTANCE instance_ = nullptr;
  DWORD main_thread_ = 0;
  std::map<DWORD, CMessageLoop*>* loops_ = nullptr;
  std::vector<std::pair<TermFunc, void*>> term_funcs_;
};

// The process's one module.
CAppModule& AppModule();
