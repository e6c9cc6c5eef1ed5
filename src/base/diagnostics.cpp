/*
 * Holds the one installed receiver in an atomic pointer that any thread may read, plus a monotonic
 * millisecond clock.
 */
#include "base/diagnostics.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<IDiagnostics*> g_receiver{nullptr};
}  // namespace

// Acquire pairs with the release in SetDiagnostics, so a reader that sees the pointer also sees
// the receiver as it was built.
IDiagnostics* Diagnostics() { return g_receiver.load(std::memory_order_acquire); }

void SetDiagnostics(IDiagnostics* receiver) { g_receiver.store(receiver, std::memory_order_release); }

double DiagnosticsClockMs() {
  // steady_clock never goes back; only the difference between two readings means anything.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
