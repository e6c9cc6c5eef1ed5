// IFlashPlayerNotifySink: how the holder hands the movie's commands on (the player connects it to
// its command processor).
#pragma once

#include "base/hresult.h"

struct IFlashPlayerNotifySink {
  // Runs one command synchronously; the result carries no meaning.
  virtual HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) = 0;  // 0
  // Slot 1 is kept for its place in the table; it always answers E_NOTIMPL.
  virtual HRESULT Notify(int, int, int, int) = 0;  // 1

 protected:
  ~IFlashPlayerNotifySink() = default;
};
