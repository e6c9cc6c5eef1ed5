// IFlashPlayerNotifySink: how commands from the movie (and the start script) reach the command
// processor.
#pragma once

#include "base/hresult.h"

struct IFlashPlayerNotifySink {
  // Runs one command synchronously; the result carries no meaning.
  virtual HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) = 0;  // 0
  virtual HRESULT Notify(int a, int b, int c, int d) = 0;                            // 1 E_NOTIMPL
};
