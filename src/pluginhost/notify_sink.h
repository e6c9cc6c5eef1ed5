// IFlashPlayerNotifySink: how the holder hands the movie's commands on (the player connects it to
// its command processor).
#pragma once

#include "base/hresult.h"

struct IFlashPlayerNotifySink {
  // Runs one command synchronously; the result carries no meaning.
  virtual HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument) = 0;

 protected:
  ~IFlashPlayerNotifySink() = default;
};
