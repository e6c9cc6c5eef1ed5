// The engine's guards for its public operations and for the levels of its stack; shared by the
// interpreter, the evaluator and the selection.
#pragma once

#include <new>

#include "script/script_engine.h"
#include "script/script_limits.h"
#include "script/value.h"

// Runs f, the body of one of the engine's public operations: memory that runs out inside it, or a
// value that cannot be made, is its failure (E_OUTOFMEMORY) and never ends the process.
template <class F>
HRESULT OutOfMemoryFails(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const ValueError&) {
    return E_OUTOFMEMORY;
  }
}

// One public operation in progress. The outermost one starts a fresh unit of work, except during
// start-up: loading and preparing (the start script, the add-ons) are one unit, and the first run
// after them (the start script's) hands out a unit per statement itself.
class CScriptEngine::Entry {
 public:
  enum Kind { kPrepare, kRun };
  Entry(CScriptEngine* engine, Kind kind) : engine_(engine), kind_(kind) {
    if (engine_->entries_++ == 0 && !engine_->startingUp_) engine_->StartUnit(engine_->stepLimit_);
  }
  ~Entry() {
    if (--engine_->entries_ == 0 && kind_ == kRun) engine_->startingUp_ = false;
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

 private:
  CScriptEngine* engine_;
  Kind kind_;
};

// One level of the stack that statements and expressions build; false past kMaxNesting.
class CScriptEngine::Nesting {
 public:
  explicit Nesting(CScriptEngine* engine) : engine_(engine), entered_(engine->nesting_ < script_limits::kMaxNesting) {
    if (entered_) ++engine_->nesting_;
  }
  ~Nesting() {
    if (entered_) --engine_->nesting_;
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  explicit operator bool() const { return entered_; }

 private:
  CScriptEngine* engine_;
  bool entered_;
};
