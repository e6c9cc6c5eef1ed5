// Crashes on purpose in a known function and writes what a crash report holds: the faulting
// address as module+offset and the module's build id. The symbolizer test resolves it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/build_id.h"

namespace {

int* volatile g_target = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* e) {
  const void* at = e->ExceptionRecord->ExceptionAddress;
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<const char*>(at), &module);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  std::printf("crash 0x%08lx at %s+0x%lx build %s\n", e->ExceptionRecord->ExceptionCode, name,
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(module)),
              LoadedImageBuildId(module).c_str());
  std::fflush(stdout);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

namespace probe {
// Neither inlined nor specialised for its argument, so the fault lies inside it.
__attribute__((noipa)) void CrashProbeFault(int value) {
  *g_target = value;  // the fault
}
}  // namespace probe

int main() {
  SetUnhandledExceptionFilter(ReportCrash);
  probe::CrashProbeFault(7);
  return 0;
}
