// ICommandResults: where the command processor's answers go (the pending results the movie
// receives) and the movie variables it reads. The player connects it to its plug-in holder.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"

struct ICommandResults {
  // False while nothing receives answers (no plug-in yet, or no more): commands that only answer
  // are then skipped, and no answer is made.
  virtual bool Receiving() { return true; }
  // Queues an answer: narrow text in the ANSI code page, or wide text.
  virtual void AddResultA(const char* name, const char* text) = 0;
  virtual void AddResultW(const wchar_t* name, const wchar_t* text) = 0;
  // The movie variable's text; a failure leaves value as it was.
  virtual HRESULT ReadMovieVariable(const wchar_t* name, CSmallStrW* value) = 0;

 protected:
  ~ICommandResults() = default;
};

// Nowhere to put answers.
class CNullCommandResults : public ICommandResults {
 public:
  bool Receiving() override { return false; }
  void AddResultA(const char*, const char*) override {}
  void AddResultW(const wchar_t*, const wchar_t*) override {}
  HRESULT ReadMovieVariable(const wchar_t*, CSmallStrW*) override { return E_FAIL; }
};
