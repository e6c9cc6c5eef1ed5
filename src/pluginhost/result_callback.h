// The movie function that carries the answers of an ExternalInterface call back to the movie: its
// name (set by the start script) and the answers waiting for it, within bounds.
#pragma once

#include <oleauto.h>

#include <cstddef>
#include <deque>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "script/value.h"

class CResultCallback {
 public:
  // The list holds at most kMaxAnswers answers and kMaxCharacters characters; past that the oldest
  // go first, and a single answer longer than the whole bound is not kept.
  static constexpr size_t kMaxAnswers = 4096;
  static constexpr size_t kMaxCharacters = 32 * 1024 * 1024;

  const CSmallStr& Name() const { return name_; }
  void SetName(const CSmallStr& name) { name_ = name; }

  const std::deque<Value>& Answers() const { return answers_; }
  // Keeps a built answer (moved out of built), older ones dropped first; E_OUTOFMEMORY when the
  // answer alone is past the bound.
  HRESULT Keep(Value& built) {
    const size_t n = built.bstrVal ? SysStringLen(built.bstrVal) : 0;
    if (n > kMaxCharacters) return E_OUTOFMEMORY;
    while (!answers_.empty() && (answers_.size() >= kMaxAnswers || characters_ + n > kMaxCharacters)) {
      const Value& oldest = answers_.front();
      characters_ -= oldest.bstrVal ? SysStringLen(oldest.bstrVal) : 0;
      answers_.pop_front();
    }
    answers_.emplace_back();  // the answer is moved in, not copied
    answers_.back().Attach(built);
    characters_ += n;
    return S_OK;
  }
  // The answers move out to the caller's array (args holds Answers().size() values).
  void MoveAnswersTo(Value* args) {
    for (size_t i = 0; i < answers_.size(); ++i) args[i].Attach(answers_[i]);
    Clear();
  }
  void Clear() {
    answers_.clear();
    characters_ = 0;
  }

 private:
  CSmallStr name_;
  std::deque<Value> answers_;
  size_t characters_ = 0;  // in answers_
};
