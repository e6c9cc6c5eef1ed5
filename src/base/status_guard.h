// Calls between the player and an extension library never let an exception through: it becomes a
// status (out of memory, or a plain failure).
#pragma once

#include <new>

#include "base/hresult.h"

template <class F>
HRESULT StatusOf(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
