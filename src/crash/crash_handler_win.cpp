#include "crash/crash_handler.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <typeinfo>

#include "base/build_id.h"
#include "base/smallstr.h"
#include "base/text.h"
#include "base/version.h"
#include "crash/crash_report.h"
#include "framework/callback_faults.h"
#include "framework/system_library.h"
#include "persist/data_folder.h"
#include "pluginhost/plugin_host.h"
#include "script/game_identity.h"

namespace {

using DumpFunc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                               PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
using SymInitializeFunc = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
using SymSetOptionsFunc = DWORD(WINAPI*)(DWORD);
using UnmapFunc = LONG(NTAPI*)(HANDLE, PVOID);
using SignalHandler = void(__cdecl*)(int);
using SignalFunc = SignalHandler(__cdecl*)(int, SignalHandler);
using AbortBehaviorFunc = unsigned(__cdecl*)(unsigned, unsigned);
using ErrorModeFunc = int(__cdecl*)(int);
using LockLoaderFunc = LONG(NTAPI*)(ULONG flags, ULONG* disposition, ULONG_PTR* cookie);
using UnlockLoaderFunc = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);

// The loader's notification of a library loaded (ntdll, looked up: not every system has it).
struct LoaderName {
  USHORT length;  // bytes
  USHORT maximumLength;
  PWSTR buffer;
};
struct LoaderNotification {
  ULONG flags;
  const LoaderName* fullName;
  const LoaderName* baseName;
  PVOID base;
  ULONG size;
};
using LoaderCallback = VOID(CALLBACK*)(ULONG reason, const LoaderNotification* data, PVOID context);
using RegisterLoaderFunc = LONG(NTAPI*)(ULONG flags, LoaderCallback callback, PVOID context, PVOID* cookie);
constexpr ULONG kLibraryLoaded = 1;

constexpr int kFolderChars = 1024;
constexpr int kBoxChars = 4096;
constexpr int kTextChars = 1024;
// How long the crashing thread waits for the report to be written before it ends the process
// without one (the reporter could be stuck on a lock the crashing thread holds).
constexpr DWORD kWriteTimeoutMs = 30000;
// Stack read for return addresses, at most.
constexpr uintptr_t kMaxScanBytes = 256 * 1024;
constexpr UINT kAbortExitCode = 3;  // what the runtimes end an aborted program with
constexpr DWORD kFatalAppExit = 0x40000015;
// Small: the threads' stacks, the referenced memory and the modules, not the whole heap.
constexpr MINIDUMP_TYPE kDumpType =
    static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithIndirectlyReferencedMemory | MiniDumpWithUnloadedModules);
// SIGABRT of the Microsoft C runtimes; _set_abort_behavior's "write a message" and "report".
constexpr int kSigAbort = 22;
constexpr unsigned kAbortMessageAndReport = 0x1 | 0x2;
constexpr int kErrorsToStandardError = 1;  // _OUT_TO_STDERR

// The C runtimes a library may bring; each keeps its own SIGABRT handler.
const wchar_t* const kRuntimes[] = {
    L"msvcrt.dll",    L"ucrtbase.dll",  L"ucrtbased.dll", L"msvcr120.dll", L"msvcr110.dll",
    L"msvcr100.dll",  L"msvcr90.dll",   L"msvcr80.dll",   L"msvcr71.dll",  L"msvcr70.dll",
    L"msvcr120d.dll", L"msvcr110d.dll", L"msvcr100d.dll", L"msvcr90d.dll", L"msvcr80d.dll",
};
constexpr int kRuntimeCount = sizeof kRuntimes / sizeof kRuntimes[0];

struct GameInfo {
  char game[crash::kGameBytes];
  wchar_t folder[kFolderChars];  // the crash folder; empty: none known
};

struct State {
  // Settings.
  char executableName[crash::kNameBytes];
  wchar_t caption[256];
  wchar_t reportedText[kTextChars];
  wchar_t unreportedText[kTextChars];
  void (*beforeReport)();
  // Ready before any crash.
  bool installed;
  HMODULE exe;
  char exeBuildId[kBuildIdChars];
  wchar_t windowsFolder[MAX_PATH + 1];
  DWORD mainThread;
  DumpFunc dump;
  SymInitializeFunc symInitialize;
  SymSetOptionsFunc symSetOptions;
  UnmapFunc unmap;
  HANDLE go, written;
  DWORD reporterThread;
  GameInfo games[2];
  std::atomic<int> game;
  HMODULE covered[kRuntimeCount];
  bool loaderNotifies;
  std::atomic<bool> runtimePending;
  // The crash.
  std::atomic<LONG> state;
  DWORD crashingThread;
  UINT exitCode;
  crash::CrashKind kind;
  char detail[crash::kDetailBytes];
  EXCEPTION_POINTERS* pointers;
  EXCEPTION_RECORD record;
  CONTEXT context;
  EXCEPTION_POINTERS own;
  uintptr_t stackFrom, stackLow, stackHigh;
  bool reported;
  crash::CrashFacts facts;
  char pluginPath[crash::kPathBytes];
  char report[32768];
  wchar_t wide[kFolderChars];
  wchar_t path[kFolderChars + crash::kFileNameBytes + 8];
  wchar_t boxModule[crash::kNameBytes];
  wchar_t box[kBoxChars];
  crash::CReportStems stems;
};
State g;

template <class F>
F Function(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

wchar_t FoldW(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  if (!prefix[0]) return false;
  for (; *prefix; ++text, ++prefix)
    if (FoldW(*text) != FoldW(*prefix)) return false;
  return true;
}

bool SameNoCase(const wchar_t* a, size_t aLength, const wchar_t* b) {
  size_t i = 0;
  for (; i < aLength && b[i]; ++i)
    if (FoldW(a[i]) != FoldW(b[i])) return false;
  return i == aLength && !b[i];
}

void CopyWide(wchar_t* out, size_t capacity, const wchar_t* text) {
  if (!capacity) return;
  size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

void ToUtf8(const wchar_t* text, char* out, int capacity) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, capacity, nullptr, nullptr);
  if (n <= 0) out[0] = 0;
  out[capacity - 1] = 0;
}

// ---- Before any crash ----------------------------------------------------------------------------

void LoadMinidumpWriter() {
  HMODULE dbghelp = LoadSystemLibrary(L"dbghelp.dll");
  g.dump = Function<DumpFunc>(dbghelp, "MiniDumpWriteDump");
  g.symInitialize = Function<SymInitializeFunc>(dbghelp, "SymInitialize");
  g.symSetOptions = Function<SymSetOptionsFunc>(dbghelp, "SymSetOptions");
}

[[noreturn]] void HandleCrash(crash::CrashKind kind, EXCEPTION_POINTERS* pointers, uintptr_t stackFrom,
                              const char* detail);

void __cdecl OnAbortSignal(int) {
  HandleCrash(crash::CrashKind::kAbort, nullptr, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), nullptr);
}

void OnTerminate() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  HandleCrash(crash::CrashKind::kTermination, nullptr, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)),
              type ? type->name() : nullptr);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* pointers) {
  uintptr_t from = pointers && pointers->ContextRecord ? pointers->ContextRecord->Esp : 0;
  HandleCrash(crash::CrashKind::kException, pointers, from, nullptr);
}

void CoverRuntime(int i, HMODULE runtime) {
  if (!runtime || g.covered[i] == runtime) return;
  g.covered[i] = runtime;
  if (auto setSignal = Function<SignalFunc>(runtime, "signal")) setSignal(kSigAbort, &OnAbortSignal);
  if (auto behavior = Function<AbortBehaviorFunc>(runtime, "_set_abort_behavior")) behavior(0, kAbortMessageAndReport);
  // The old runtime has no abort behaviour to set; its "abnormal program termination" box would
  // come before the report.
  if (i == 0) {
    if (auto errorMode = Function<ErrorModeFunc>(runtime, "_set_error_mode")) errorMode(kErrorsToStandardError);
  }
}

// The loader's list of the process's modules, as the 32-bit process block lays it out.
struct ModuleLinks {
  ModuleLinks* next;
  ModuleLinks* previous;
};
struct ModuleName {
  USHORT bytes;
  USHORT capacity;
  const wchar_t* text;
};
constexpr size_t kLoaderDataInBlock = 0x0C;      // process block -> the loader's data
constexpr size_t kLoadOrderInLoaderData = 0x0C;  // -> the modules in load order
constexpr size_t kBaseInModule = 0x18;
constexpr size_t kNameInModule = 0x2C;
constexpr int kMostModules = 4096;

// Finds the runtimes among the modules the loader lists. Asking the system for each runtime by
// name instead searches the disk for every one that is not loaded: under Wine, 5 to 15 ms of
// every start. False when the list cannot be read whole.
bool FindListedRuntimes(HMODULE (&found)[kRuntimeCount]) {
  static const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  static const auto lock = Function<LockLoaderFunc>(ntdll, "LdrLockLoaderLock");
  static const auto unlock = Function<UnlockLoaderFunc>(ntdll, "LdrUnlockLoaderLock");
  ULONG_PTR cookie = 0;
  if (!lock || !unlock || lock(0, nullptr, &cookie) < 0) return false;
  const unsigned char* block;
  __asm__("movl %%fs:0x30, %0" : "=r"(block));
  const unsigned char* loader = *reinterpret_cast<const unsigned char* const*>(block + kLoaderDataInBlock);
  bool whole = false;
  if (loader) {
    const ModuleLinks* head = reinterpret_cast<const ModuleLinks*>(loader + kLoadOrderInLoaderData);
    const ModuleLinks* entry = head->next;
    for (int n = 0; entry && entry != head && n < kMostModules; ++n, entry = entry->next) {
      const unsigned char* module = reinterpret_cast<const unsigned char*>(entry);
      const ModuleName& name = *reinterpret_cast<const ModuleName*>(module + kNameInModule);
      if (!name.text) continue;
      for (int i = 0; i < kRuntimeCount; ++i)
        if (SameNoCase(name.text, name.bytes / sizeof(wchar_t), kRuntimes[i]))
          found[i] = *reinterpret_cast<const HMODULE*>(module + kBaseInModule);
    }
    whole = entry == head;
  }
  unlock(0, cookie);
  return whole;
}

// Every C runtime loaded so far calls the handler on abort, without a message of its own first.
void CoverLoadedRuntimes() {
  HMODULE found[kRuntimeCount] = {};
  if (!FindListedRuntimes(found))
    for (int i = 0; i < kRuntimeCount; ++i) found[i] = ::GetModuleHandleW(kRuntimes[i]);
  for (int i = 0; i < kRuntimeCount; ++i) CoverRuntime(i, found[i]);
}

VOID CALLBACK OnLibraryLoaded(ULONG reason, const LoaderNotification* data, PVOID) {
  // Under the loader's lock: only note it; the runtime is set up at the player's next step.
  if (reason != kLibraryLoaded || !data || !data->baseName || !data->baseName->buffer) return;
  for (const wchar_t* runtime : kRuntimes)
    if (SameNoCase(data->baseName->buffer, data->baseName->length / sizeof(wchar_t), runtime))
      g.runtimePending.store(true, std::memory_order_release);
}

void OnActivity() {
  if (!g.loaderNotifies || g.runtimePending.exchange(false, std::memory_order_acq_rel)) CoverLoadedRuntimes();
}

DWORD WINAPI ReporterThread(void*);

// ---- The crash ---------------------------------------------------------------------------------------

bool IsReadableCode(uintptr_t address, MEMORY_BASIC_INFORMATION* info) {
  if (!::VirtualQuery(reinterpret_cast<void*>(address), info, sizeof *info)) return false;
  if (info->State != MEM_COMMIT || info->Type != MEM_IMAGE || (info->Protect & (PAGE_GUARD | PAGE_NOACCESS)))
    return false;
  DWORD p = info->Protect & 0xff;
  return p == PAGE_EXECUTE_READ || p == PAGE_EXECUTE_READWRITE || p == PAGE_EXECUTE_WRITECOPY;
}

// The module an address lies in, named in the facts on first sight; -1 when it lies in none.
int ModuleOf(uintptr_t address) {
  crash::CrashFacts& f = g.facts;
  MEMORY_BASIC_INFORMATION info;
  if (!::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) || info.Type != MEM_IMAGE ||
      !info.AllocationBase)
    return -1;
  const uintptr_t base = reinterpret_cast<uintptr_t>(info.AllocationBase);
  for (int i = 0; i < f.moduleCount; ++i)
    if (f.modules[i].base == base) return i;
  if (f.moduleCount >= crash::kMaxModules) return -1;
  crash::ModuleFacts& m = f.modules[f.moduleCount];
  m.base = base;
  DWORD n = ::GetModuleFileNameW(reinterpret_cast<HMODULE>(base), g.wide, kFolderChars);
  if (n == 0 || n >= static_cast<DWORD>(kFolderChars)) g.wide[0] = 0;
  ToUtf8(g.wide, m.path, sizeof m.path);
  m.system = StartsWithNoCase(g.wide, g.windowsFolder);
  const char* name = crash::ReportModuleName(m.path, g.pluginPath, &m.plugin);
  if (reinterpret_cast<HMODULE>(base) == g.exe && g.executableName[0]) name = g.executableName;
  crash::CopyText(m.name, sizeof m.name, name[0] ? name : "(unnamed)");
  LoadedImageBuildIdInto(reinterpret_cast<const void*>(base), m.buildId);
  return f.moduleCount++;
}

// A value on the stack that points just behind a call instruction in a module's code.
bool IsReturnAddress(uintptr_t value) {
  MEMORY_BASIC_INFORMATION info;
  if (value < 0x10000 || !IsReadableCode(value, &info)) return false;
  if (value - 7 < reinterpret_cast<uintptr_t>(info.BaseAddress)) return false;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(value);
  auto indirectCall = [](const unsigned char* op) { return op[0] == 0xFF && (op[1] & 0x38) == 0x10; };
  return c[-5] == 0xE8 || indirectCall(c - 2) || indirectCall(c - 3) || indirectCall(c - 6) || indirectCall(c - 7);
}

void AddFrame(uintptr_t address) {
  crash::CrashFacts& f = g.facts;
  if (f.frameCount >= crash::kMaxFrames) return;
  // A scan finds copies of a return address that calls below left behind; one is enough.
  if (f.frameCount > 0 && f.frames[f.frameCount - 1].address == address) return;
  f.frames[f.frameCount].address = address;
  f.frames[f.frameCount].module = ModuleOf(address);
  ++f.frameCount;
}

// Return addresses on the crashing thread's stack from `from` up, by a scan: every value that
// points just behind a call (some may be left from calls that have returned).
void ScanStack(uintptr_t from) {
  from &= ~static_cast<uintptr_t>(3);
  if (from < g.stackLow || from >= g.stackHigh) return;  // not that thread's stack
  uintptr_t end = g.stackHigh - from > kMaxScanBytes ? from + kMaxScanBytes : g.stackHigh;
  for (uintptr_t p = from; p + sizeof(uintptr_t) <= end && g.facts.frameCount < crash::kMaxFrames; p += 4) {
    uintptr_t value = *reinterpret_cast<const uintptr_t*>(p);
    if (IsReturnAddress(value)) AddFrame(value);
  }
}

// From a frame of the handler's own (abort, termination): the chain of saved frame pointers as
// long as it holds, which passes the runtime's frames exactly to whoever called it; then a scan
// of the rest.
void WalkStack(uintptr_t frame) {
  uintptr_t rest = frame;
  for (int i = 0; i < crash::kMaxFrames && g.facts.frameCount < crash::kMaxFrames; ++i) {
    if ((frame & 3) || frame < g.stackLow || frame + 8 > g.stackHigh) break;
    const uintptr_t next = reinterpret_cast<const uintptr_t*>(frame)[0];
    const uintptr_t ret = reinterpret_cast<const uintptr_t*>(frame)[1];
    if (!IsReturnAddress(ret)) break;
    AddFrame(ret);
    rest = frame + 8;
    if (next <= frame) break;
    frame = next;
  }
  ScanStack(rest);
}

bool IsSystem(int module) { return module >= 0 && g.facts.modules[module].system; }

const GameInfo* CurrentGame() {
  int i = g.game.load(std::memory_order_acquire);
  return i >= 0 ? &g.games[i] : nullptr;
}

void Collect() {
  crash::CrashFacts& f = g.facts;
  SYSTEMTIME t;
  ::GetLocalTime(&t);
  f.year = t.wYear;
  f.month = t.wMonth;
  f.day = t.wDay;
  f.hour = t.wHour;
  f.minute = t.wMinute;
  f.second = t.wSecond;
  crash::CopyText(f.version, sizeof f.version, PRODUCT_VERSION);
  crash::CopyText(f.executable, sizeof f.executable, g.executableName);
  crash::CopyText(f.executableBuildId, sizeof f.executableBuildId, g.exeBuildId);
  if (const GameInfo* game = CurrentGame()) crash::CopyText(f.game, sizeof f.game, game->game);
  f.kind = g.kind;
  f.threadId = g.crashingThread;
  f.mainThread = g.crashingThread == g.mainThread;
  crash::CopyText(f.detail, sizeof f.detail, g.detail);
  ToUtf8(ExtractedPluginFile(), g.pluginPath, sizeof g.pluginPath);

  const EXCEPTION_RECORD* record =
      g.kind == crash::CrashKind::kException && g.pointers ? g.pointers->ExceptionRecord : nullptr;
  if (record) {
    f.code = record->ExceptionCode;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
      f.access = static_cast<int>(record->ExceptionInformation[0]);
      f.accessAddress = record->ExceptionInformation[1];
    }
    AddFrame(reinterpret_cast<uintptr_t>(record->ExceptionAddress));
    ScanStack(g.stackFrom);
  } else {
    WalkStack(g.stackFrom);
  }
  // Where: the faulting instruction; for abort and termination the first code outside the
  // system's libraries on the stack (whoever called abort).
  int first = -1;
  for (int i = record ? 1 : 0; i < f.frameCount; ++i)
    if (f.frames[i].module >= 0 && !IsSystem(f.frames[i].module)) {
      first = i;
      break;
    }
  if (record) {
    f.where = f.frames[0];
    if ((f.where.module < 0 || IsSystem(f.where.module)) && first >= 0) f.caller = first;
  } else if (first >= 0) {
    f.where = f.frames[first];
  } else if (f.frameCount > 0) {
    f.where = f.frames[0];
  }
  if (!record) {
    g.record.ExceptionAddress = reinterpret_cast<void*>(f.where.address);
    g.context.Eip = static_cast<DWORD>(f.where.address);
  }
  f.trailCount = CrashTrail().Snapshot(f.trail);
}

bool EnsureFolder(const wchar_t* folder) {
  CopyWide(g.path, kFolderChars, folder);
  size_t n = 0;
  while (g.path[n]) ++n;
  if (n == 0 || n + 1 >= static_cast<size_t>(kFolderChars)) return false;
  // Each level below the root ("C:\", "\\server\share\") that is missing.
  for (size_t i = 1; i < n; ++i) {
    if (g.path[i] != L'\\' || g.path[i - 1] == L':' || g.path[i - 1] == L'\\') continue;
    g.path[i] = 0;
    ::CreateDirectoryW(g.path, nullptr);
    g.path[i] = L'\\';
  }
  ::CreateDirectoryW(g.path, nullptr);
  DWORD attributes = ::GetFileAttributesW(g.path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// folder\name followed by suffix, into g.path.
void FilePath(const wchar_t* folder, const char* name, const wchar_t* suffix) {
  const size_t room = sizeof g.path / sizeof g.path[0] - 1;
  size_t at = 0;
  for (; folder[at] && at < room; ++at) g.path[at] = folder[at];
  if (at < room) g.path[at++] = L'\\';
  for (size_t i = 0; name[i] && at < room; ++i) g.path[at++] = static_cast<unsigned char>(name[i]);
  for (size_t i = 0; suffix[i] && at < room; ++i) g.path[at++] = suffix[i];
  g.path[at] = 0;
}

bool WriteMinidump(const wchar_t* folder, const char* stem) {
  if (!g.dump) return false;
  // The minidump needs no symbols. Without this, some writers (Wine's) load every module's debug
  // information first, which is slow and, for some modules, breaks.
  if (g.symSetOptions) g.symSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
  if (g.symInitialize) g.symInitialize(::GetCurrentProcess(), nullptr, FALSE);
  FilePath(folder, stem, L".dmp");
  HANDLE file =
      ::CreateFileW(g.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = g.crashingThread;
  exception.ExceptionPointers = g.pointers;
  exception.ClientPointers = FALSE;
  BOOL written = g.dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, kDumpType,
                        g.pointers ? &exception : nullptr, nullptr, nullptr);
  ::CloseHandle(file);
  if (!written) ::DeleteFileW(g.path);
  return written != FALSE;
}

bool WriteText(const wchar_t* folder, const char* stem, const char* text, size_t length) {
  FilePath(folder, stem, L".txt");
  HANDLE file = ::CreateFileW(g.path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  BOOL ok = ::WriteFile(file, text, static_cast<DWORD>(length), &done, nullptr);
  ok = ::FlushFileBuffers(file) && ok;
  ::CloseHandle(file);
  return ok && done == length;
}

// The oldest reports go until the newest few are left; the one just written always stays.
void PruneReports(const wchar_t* folder, const char* current) {
  for (int pass = 0; pass < 8; ++pass) {
    g.stems.Clear();
    FilePath(folder, "crash-*", L"");
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(g.path, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    bool full = false;
    do {
      char name[crash::kFileNameBytes];
      size_t i = 0;
      for (; found.cFileName[i] && found.cFileName[i] < 0x80 && i + 1 < sizeof name; ++i)
        name[i] = static_cast<char>(found.cFileName[i]);
      name[i] = 0;
      if (found.cFileName[i] == 0 && !g.stems.Add(name)) full = true;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    g.stems.Sort();
    int surplus = g.stems.Surplus(crash::kKeptReports);
    for (int k = 0; k < surplus; ++k) {
      const char* stem = g.stems.Stem(k);
      const char* a = stem;
      const char* b = current;
      while (*a && *a == *b) ++a, ++b;
      if (*a == *b) continue;
      FilePath(folder, stem, L".txt");
      ::DeleteFileW(g.path);
      FilePath(folder, stem, L".dmp");
      ::DeleteFileW(g.path);
    }
    if (!full) return;
  }
}

// The extracted plug-in's file goes, as at a normal end. The library is unmapped first (without
// running its code: it may be what failed); a mapped image cannot be deleted.
void RemovePluginFile() {
  const wchar_t* file = ExtractedPluginFile();
  if (!file || !file[0]) return;
  CopyWide(g.path, sizeof g.path / sizeof g.path[0], file);
  HMODULE loaded = ::GetModuleHandleW(g.path);
  if (loaded && g.unmap) g.unmap(::GetCurrentProcess(), loaded);
  DWORD attributes = ::GetFileAttributesW(g.path);
  if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(g.path, attributes & ~FILE_ATTRIBUTE_READONLY);
  ::DeleteFileW(g.path);
}

void Report() {
  CExitOnFaultFrame failing(g.exitCode);
  if (g.beforeReport) g.beforeReport();
  Collect();
  const GameInfo* game = CurrentGame();
  if (game && game->folder[0] && EnsureFolder(game->folder)) {
    char stem[crash::kFileNameBytes];
    crash::ReportStem(g.facts, ::GetCurrentProcessId(), stem);
    // The text first, naming the minidump it expects: the minidump writer is foreign code that
    // could fail in turn. Without a minidump the text is written again, saying so.
    if (g.dump) {
      const size_t n = crash::CopyText(g.facts.minidump, sizeof g.facts.minidump, stem);
      crash::CopyText(g.facts.minidump + n, sizeof g.facts.minidump - n, ".dmp");
    }
    size_t length = crash::FormatCrashReport(g.facts, g.report, sizeof g.report);
    g.reported = WriteText(game->folder, stem, g.report, length);
    if (g.reported && g.dump && !WriteMinidump(game->folder, stem)) {
      g.facts.minidump[0] = 0;
      length = crash::FormatCrashReport(g.facts, g.report, sizeof g.report);
      WriteText(game->folder, stem, g.report, length);
    }
    PruneReports(game->folder, stem);
  }
  RemovePluginFile();
}

void ShowBox() {
  CExitOnFaultFrame failing(g.exitCode);
  const wchar_t* text = g.reported ? g.reportedText : g.unreportedText;
  if (!text[0]) return;
  // The module by the name the player sees in the game folder; the plug-in by its own.
  const crash::CrashFacts& f = g.facts;
  int module = f.where.module >= 0 && !IsSystem(f.where.module) ? f.where.module
               : f.caller >= 0                                  ? f.frames[f.caller].module
                                                                : f.where.module;
  g.boxModule[0] = 0;
  if (module >= 0) {
    const crash::ModuleFacts& m = f.modules[module];
    const char* name =
        m.base == reinterpret_cast<uintptr_t>(g.exe) ? crash::ReportModuleName(m.path, "", nullptr) : m.name;
    if (::MultiByteToWideChar(CP_UTF8, 0, name, -1, g.boxModule, crash::kNameBytes) <= 0) g.boxModule[0] = 0;
  }
  if (!g.boxModule[0]) {
    DWORD n = ::GetModuleFileNameW(nullptr, g.wide, kFolderChars);
    const wchar_t* name = g.wide;
    for (DWORD i = 0; i < n && g.wide[i]; ++i)
      if (g.wide[i] == L'\\') name = g.wide + i + 1;
    CopyWide(g.boxModule, crash::kNameBytes, n ? name : L"");
  }
  const GameInfo* game = CurrentGame();
  crash::ComposeBoxText(text, g.boxModule, game ? game->folder : L"", g.box, kBoxChars);
  ::MessageBoxW(nullptr, g.box, g.caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

[[noreturn]] void End() {
  ::TerminateProcess(::GetCurrentProcess(), g.exitCode ? g.exitCode : 1);
  for (;;) ::Sleep(INFINITE);
}

DWORD WINAPI ReporterThread(void*) {
  LoadMinidumpWriter();
  ::WaitForSingleObject(g.go, INFINITE);
  Report();
  ::SetEvent(g.written);
  ShowBox();
  End();
}

void HandleCrash(crash::CrashKind kind, EXCEPTION_POINTERS* pointers, uintptr_t stackFrom, const char* detail) {
  const DWORD self = ::GetCurrentThreadId();
  LONG idle = 0;
  if (!g.state.compare_exchange_strong(idle, 1)) {
    // The handler itself failed: end now. Another thread's crash waits for the end.
    if (self == g.crashingThread || self == g.reporterThread) End();
    for (;;) ::Sleep(INFINITE);
  }
  g.crashingThread = self;
  g.kind = kind;
  crash::CopyText(g.detail, sizeof g.detail, detail);
  NT_TIB* tib;
  __asm__("movl %%fs:0x18, %0" : "=r"(tib));  // the thread's information block: its stack's bounds
  g.stackLow = reinterpret_cast<uintptr_t>(tib->StackLimit);
  g.stackHigh = reinterpret_cast<uintptr_t>(tib->StackBase);
  g.stackFrom = stackFrom;
  if (pointers && pointers->ExceptionRecord) {
    g.pointers = pointers;
    g.exitCode = pointers->ExceptionRecord->ExceptionCode;
  } else {
    // No fault to take the registers from: the minidump's exception names the code that called
    // abort (Eip, once found) and this thread's stack. (RtlCaptureContext would want a frame
    // pointer of its caller.)
    g.context.ContextFlags = CONTEXT_CONTROL;
    g.context.Esp = static_cast<DWORD>(stackFrom);
    g.context.Ebp = static_cast<DWORD>(stackFrom);
    g.record.ExceptionCode = kFatalAppExit;
    g.record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    g.own.ExceptionRecord = &g.record;
    g.own.ContextRecord = &g.context;
    g.pointers = &g.own;
    g.exitCode = kAbortExitCode;
  }
  if (g.exitCode == 0) g.exitCode = 1;
  if (g.reporterThread && self != g.reporterThread && g.go && g.written) {
    ::SetEvent(g.go);
    if (::WaitForSingleObject(g.written, kWriteTimeoutMs) != WAIT_OBJECT_0) End();
    for (;;) ::Sleep(INFINITE);  // the reporter shows the box and ends the process
  }
  Report();
  ShowBox();
  End();
}

void OnIdentityChanged(const CGameIdentity& identity, void*) {
  // Asked for once: each ask reads the registry, and the start script changes the identity a few
  // times before the first frame. The folder does not move while the player runs.
  static const CSmallStr base = GetStoreBaseFolder();
  SetCrashGame(identity.GameName().Text(), DataFolderPathIn(base, identity).Text());
}

CGameIdentity* g_followed = nullptr;

}  // namespace

bool InstallCrashHandler(const CrashHandlerSettings& settings) {
  crash::CopyText(g.executableName, sizeof g.executableName, settings.executableName);
  CopyWide(g.caption, sizeof g.caption / sizeof g.caption[0], settings.caption);
  CopyWide(g.reportedText, kTextChars, settings.reportedText);
  CopyWide(g.unreportedText, kTextChars, settings.unreportedText);
  g.beforeReport = settings.beforeReport;
  if (g.installed) return g.reporterThread != 0;
  g.installed = true;
  g.exe = ::GetModuleHandleW(nullptr);
  LoadedImageBuildIdInto(g.exe, g.exeBuildId);
  UINT n = ::GetSystemWindowsDirectoryW(g.windowsFolder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) g.windowsFolder[0] = 0;
  g.mainThread = ::GetCurrentThreadId();
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  g.unmap = Function<UnmapFunc>(ntdll, "NtUnmapViewOfSection");
  g.game.store(-1);

  g.go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g.written = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g.go && g.written) {
    // Room for the minidump writer, whatever stack the crashing thread has left.
    HANDLE thread = ::CreateThread(nullptr, 512 * 1024, &ReporterThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                   &g.reporterThread);
    if (thread) ::CloseHandle(thread);
    else g.reporterThread = 0;
  }
  if (!g.reporterThread) LoadMinidumpWriter();

  ::SetUnhandledExceptionFilter(&OnUnhandledException);
  std::set_terminate(&OnTerminate);
  PVOID cookie = nullptr;
  if (auto registerLoader = Function<RegisterLoaderFunc>(ntdll, "LdrRegisterDllNotification"))
    g.loaderNotifies = registerLoader(0, &OnLibraryLoaded, nullptr, &cookie) >= 0;
  CoverLoadedRuntimes();
  CrashTrail().SetActivityHook(&OnActivity);
  return g.reporterThread != 0;
}

void SetCrashGame(const char* gameName, const char* dataFolder) {
  int next = g.game.load(std::memory_order_acquire) == 0 ? 1 : 0;
  GameInfo& info = g.games[next];
  crash::CopyText(info.game, sizeof info.game, AnsiToUtf8(gameName ? gameName : "").Text());
  info.folder[0] = 0;
  if (dataFolder && *dataFolder) {
    CSmallStrW folder = AnsiToWide(dataFolder);
    folder.Append(L"\\crashes");
    if (folder.GetLength() + 1 < kFolderChars) CopyWide(info.folder, kFolderChars, folder.Text());
  }
  g.game.store(next, std::memory_order_release);
}

void FollowGameIdentity(CGameIdentity* identity) {
  if (g_followed) g_followed->SetObserver(nullptr, nullptr);
  g_followed = identity;
  if (!identity) return;
  identity->SetObserver(&OnIdentityChanged, nullptr);
  OnIdentityChanged(*identity, nullptr);
}

CCrashTrail& CrashTrail() {
  // Never destroyed: reports may come until the process's very end.
  alignas(CCrashTrail) static unsigned char storage[sizeof(CCrashTrail)];
  static CCrashTrail* trail = new (storage) CCrashTrail();
  return *trail;
}
