// Work queued by the holder for the main loop: URL notifications and fscommands.
#pragma once

class CFlashHolder;

class CNotifyMessage {
 public:
  virtual void Execute(CFlashHolder* holder) = 0;
  virtual ~CNotifyMessage() = default;
};
