#include "framework/callback_faults.h"

namespace {

// kernel32's policy functions (Windows 7 SP1 and later, and earlier systems with an update).
using GetPolicyFunc = BOOL(WINAPI*)(LPDWORD flags);
using SetPolicyFunc = BOOL(WINAPI*)(DWORD flags);
constexpr DWORD kCallbackFilterEnabled = 0x1;  // PROCESS_CALLBACK_FILTER_ENABLED: exceptions are dropped

template <class F>
F Kernel32Function(const char* name) {
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  return kernel ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(kernel, name))) : nullptr;
}

// The thread's information block, whose first word heads the chain of exception handler frames.
NT_TIB* ThreadBlock() {
  NT_TIB* tib;
  __asm__("movl %%fs:0x18, %0" : "=r"(tib));
  return tib;
}

// Runs while the system looks for a handler, after every newer (inner) one declined.
EXCEPTION_DISPOSITION NTAPI LastChance(EXCEPTION_RECORD* record, PVOID, CONTEXT* context, PVOID) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  EXCEPTION_POINTERS pointers = {record, context};
  switch (::UnhandledExceptionFilter(&pointers)) {
    case EXCEPTION_CONTINUE_EXECUTION: return ExceptionContinueExecution;  // the filter repaired it
    case EXCEPTION_CONTINUE_SEARCH: return ExceptionContinueSearch;        // a debugger takes it
    default: break;
  }
  ::TerminateProcess(::GetCurrentProcess(), record->ExceptionCode);
  return ExceptionContinueSearch;
}

EXCEPTION_DISPOSITION NTAPI ExitAtOnce(EXCEPTION_RECORD* record, PVOID frame, CONTEXT*, PVOID) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  // The frame is the first member of its record, which carries the exit code.
  UINT code = *reinterpret_cast<const UINT*>(static_cast<const char*>(frame) + sizeof(EXCEPTION_REGISTRATION_RECORD));
  ::TerminateProcess(::GetCurrentProcess(), code);
  return ExceptionContinueSearch;
}

}  // namespace

bool KeepCallbackFaults() {
  auto get = Kernel32Function<GetPolicyFunc>("GetProcessUserModeExceptionPolicy");
  auto set = Kernel32Function<SetPolicyFunc>("SetProcessUserModeExceptionPolicy");
  DWORD flags = 0;
  if (!get || !set || !get(&flags)) return false;
  return set(flags & ~kCallbackFilterEnabled) != FALSE;
}

CCallbackFaultFrame::CCallbackFaultFrame() {
  NT_TIB* tib = ThreadBlock();
  record_.Next = tib->ExceptionList;
  record_.Handler = &LastChance;
  tib->ExceptionList = &record_;
}

// Frames come and go in order: this one is the newest again when its procedure returns.
CCallbackFaultFrame::~CCallbackFaultFrame() { ThreadBlock()->ExceptionList = record_.Next; }

CExitOnFaultFrame::CExitOnFaultFrame(UINT exitCode) {
  NT_TIB* tib = ThreadBlock();
  record_.exitCode = exitCode;
  record_.frame.Next = tib->ExceptionList;
  record_.frame.Handler = &ExitAtOnce;
  tib->ExceptionList = &record_.frame;
}

CExitOnFaultFrame::~CExitOnFaultFrame() { ThreadBlock()->ExceptionList = record_.frame.Next; }
