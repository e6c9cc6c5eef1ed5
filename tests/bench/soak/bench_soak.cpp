// Soak harness (run under Wine in a virtual desktop): the player with a game of its own (game/) that
// sends every family of host commands from timers for a long run, tens of thousands of them.
//   bench_soak [seconds] [--every SECONDS] [--margin MS] [--keep-trace FILE]
// Every few seconds it samples the player's private memory, working set, handle count and GDI and
// USER object counts, and prints a table and a verdict on growth after a warm-up. At the end it kills
// the player and checks that every save whose acknowledgement reached the movie (the GS answer in
// the movie's trace) at least a margin before the kill is in the set file on disk.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "game_folder.h"
#include "persist/byte_stream.h"
#include "persist/save_set.h"
#include "persist/store_archive.h"
#include "persist/store_folder_win.h"
#include "persist/store_names.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kSaveSet[] = "soak";
const int kSlots = 16;             // soak.mov stores its counter in slots 0..15
const double kWarmUpShare = 0.15;  // the first part of the run is left out of the verdict
const DWORD kPollMs = 100;         // how often the trace is read

// ---- the game --------------------------------------------------------------------------------------

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Text-like filler for the file the movie fetches: lines that repeat with variations, so it deflates
// about as a game's data would.
std::string Blob(size_t bytes) {
  std::string s;
  unsigned seed = 12345;
  while (s.size() < bytes) {
    seed = seed * 1103515245u + 12345u;
    s += "entry " + std::to_string(s.size()) + " value " + std::to_string((seed >> 8) % 100000) + " ok\n";
  }
  s.resize(bytes);
  return s;
}

bool WriteGame(const GameFolder& folder, const std::string& game) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const char* name : {"init.xml", "soak.mov", "layer.mov", "layer2.mov", "small.txt"}) {
    std::string bytes;
    if (!ReadFile(std::string(SOAK_GAME) + "\\" + name, &bytes)) {
      std::fprintf(stderr, "cannot read %s\\%s\n", SOAK_GAME, name);
      return false;
    }
    files.push_back({name, Replace(bytes, "@GAME@", game)});
  }
  files.push_back({"blob.txt", Blob(48 * 1024)});
  return folder.WritePackage("data.pak", files) && !folder.AddPlayer().empty() &&
         folder.AddBuilt("sample_extension.dll");
}

// ---- the trace -----------------------------------------------------------------------------------

struct CommandInfo {
  const char* code;
  const char* family;
};
const CommandInfo kCommands[] = {
    {"SS", "saves"},
    {"GS", "saves"},
    {"ES", "saves"},
    {"RS", "saves"},
    {"SHS", "high scores"},
    {"GHS", "high scores"},
    {"IHS", "high scores"},
    {"SHIP", "high scores"},
    {"SK", "key/value"},
    {"LK", "key/value"},
    {"SUK", "key/value"},
    {"LUK", "key/value"},
    {"GWS", "window"},
    {"SCR", "window"},
    {"GF", "window"},
    {"SF", "window"},
    {"LF", "window"},
    {"FP", "window"},
    {"RBR", "window"},
    {"OSFC", "window"},
    {"SPCR", "window"},
    {"GPCR", "window"},
    {"OFSR", "window"},
    {"GMP", "input"},
    {"SMP", "input"},
    {"SARKEYS", "input"},
    {"SINPUT", "input"},
    {"SEF", "files"},
    {"GBD", "files"},
    {"CVURL", "files"},
    {"SW", "files"},
    {"PLUGIN_CREATE", "extension"},
    {"PLUGIN_METHOD", "extension"},
    {"PLUGIN_PROPGET", "extension"},
    {"CALL", "script"},
    {"EF", "script"},
    {"EXEC", "script"},
    {"VCGV", "volume"},
};

// The command code of a command text: the longest known code it starts with (codes match by
// prefix and ignore case, as in the player).
std::string CodeOf(const std::string& text) {
  const char* best = nullptr;
  size_t bestLength = 0;
  for (const CommandInfo& c : kCommands) {
    size_t n = std::strlen(c.code);
    if (n > bestLength && text.size() >= n && _strnicmp(text.c_str(), c.code, n) == 0) best = c.code, bestLength = n;
  }
  return best ? best : "?" + text.substr(0, 12);
}

struct Ack {
  uint64_t end;  // trace offset just past the line
  int slot;
  long long n;
};

// Reads the movie's trace as it grows and keeps what the report needs.
class TraceReader {
 public:
  explicit TraceReader(std::string path) : path_(std::move(path)) {}

  // Reads the complete lines added since the last call; the offset past the last of them.
  uint64_t Poll() {
    HANDLE h = ::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return consumed_;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(consumed_ + partial_.size());
    ::SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    char buffer[1 << 16];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      partial_.append(buffer, got);
      size_t start = 0;
      for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = partial_.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(line, consumed_ + nl + 1);
      }
      consumed_ += start;
      partial_.erase(0, start);
    }
    ::CloseHandle(h);
    return consumed_;
  }

  bool Ready() const { return ready_; }
  long long Commands() const { return commands_; }
  const std::map<std::string, long long>& Codes() const { return codes_; }
  const std::vector<Ack>& Acks() const { return acks_; }
  const std::string& Pad() const { return pad_; }
  long long Routes(const char* route) const {
    auto it = routes_.find(route);
    return it == routes_.end() ? 0 : it->second;
  }
  long long Count(const char* what) const {
    auto it = counts_.find(what);
    return it == counts_.end() ? 0 : it->second;
  }
  long long StreamBytes() const { return streamBytes_; }
  long long Errors() const { return errors_; }
  const std::vector<std::string>& FirstErrors() const { return firstErrors_; }

 private:
  static bool Starts(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
  }

  void Command(const std::string& line, size_t skip, const char* route) {
    size_t end = line.find(" arg=", skip);
    ++codes_[CodeOf(line.substr(skip, end == std::string::npos ? std::string::npos : end - skip))];
    ++routes_[route];
    ++commands_;
  }

  void Line(const std::string& line, uint64_t end) {
    if (Starts(line, "ext ")) return Command(line, 4, "ext");
    if (Starts(line, "fscommand ")) return Command(line, 10, "fscommand");
    if (Starts(line, "dofscommand ")) return Command(line, 12, "dofscommand");
    if (Starts(line, "call onResult args=")) {
      // Every "save:SLOT:N:PAD" among the answers is a GS answer: an acknowledgement.
      for (size_t at = line.find("\"save:"); at != std::string::npos; at = line.find("\"save:", at + 1)) {
        int slot = -1;
        long long n = -1;
        int used = 0;
        if (std::sscanf(line.c_str() + at, "\"save:%d:%lld:%n", &slot, &n, &used) == 2 && used > 0) {
          acks_.push_back({end, slot, n});
          if (pad_.empty()) {
            size_t close = line.find('"', at + used);
            pad_ = line.substr(at + used, close == std::string::npos ? 0 : close - at - used);
          }
        }
      }
      return;
    }
    if (Starts(line, "stream url=")) {
      ++counts_["streams"];
      size_t at = line.find(" size=");
      long long size = at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 6);
      if (size > 0) streamBytes_ += size;
      if (size == 0) ++counts_["empty streams"];  // a missing file arrives empty
      return;
    }
    if (Starts(line, "get url=")) return void(++counts_["gets"]);
    if (Starts(line, "loadmovie layer=")) return void(++counts_["loadmovie"]);
    if (Starts(line, "stub LoadMovie layer=2")) return void(++counts_["script loads"]);
    if (Starts(line, "load layer=")) return void(++counts_["layers loaded"]);
    if (Starts(line, "urlnotify ")) {
      if (line.find(" reason=0") == std::string::npos) ++counts_["failed requests"];
      return;
    }
    if (Starts(line, "trace soak ready")) ready_ = true;
    if (Starts(line, "error ")) {
      ++errors_;
      if (firstErrors_.size() < 5) firstErrors_.push_back(line);
    }
  }

  std::string path_;
  uint64_t consumed_ = 0;
  std::string partial_;
  bool ready_ = false;
  long long commands_ = 0;
  std::map<std::string, long long> codes_;
  std::map<std::string, long long> routes_;
  std::map<std::string, long long> counts_;
  long long streamBytes_ = 0;
  std::vector<Ack> acks_;
  std::string pad_;
  long long errors_ = 0;
  std::vector<std::string> firstErrors_;
};

// ---- the counters --------------------------------------------------------------------------------

struct Sample {
  double seconds = 0;
  double privateKb = 0, pagefileKb = 0, workingSetKb = 0;
  double handles = 0, gdi = 0, user = 0;
  long long commands = 0, saves = 0;
};

// The system's handle list (extended form, information class 64), for systems whose
// GetProcessHandleCount answers 0 (Wine): one process's handles with their type numbers.
typedef LONG(WINAPI* NtQuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);
typedef LONG(WINAPI* NtQueryObjectFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG access;
  USHORT backTrace, typeIndex;
  ULONG attributes, reserved;
};
struct HandleList {
  ULONG_PTR count, reserved;
  HandleEntry entries[1];
};
using Handles = std::map<ULONG_PTR, int>;  // handle value -> type number

template <class F>
F Ntdll(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), name)));
}

bool ListHandles(DWORD pid, Handles* out) {
  static auto query = Ntdll<NtQuerySystemInformationFn>("NtQuerySystemInformation");
  if (!query) return false;
  const LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  std::vector<unsigned char> buffer(1 << 20);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    LONG status = query(64, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    if (status < 0) return false;
    const HandleList* list = reinterpret_cast<const HandleList*>(buffer.data());
    size_t fit = (buffer.size() - offsetof(HandleList, entries)) / sizeof(HandleEntry);
    out->clear();
    for (size_t i = 0; i < list->count && i < fit; ++i)
      if (list->entries[i].processId == pid) (*out)[list->entries[i].handle] = list->entries[i].typeIndex;
    return true;
  }
  return false;
}

// Type and name of a handle of another process, through a duplicate of it.
std::string DescribeHandle(HANDLE process, ULONG_PTR value) {
  static auto query = Ntdll<NtQueryObjectFn>("NtQueryObject");
  HANDLE copy = nullptr;
  if (!query || !::DuplicateHandle(process, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(), &copy, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
    return "(cannot be duplicated)";
  auto text = [&](ULONG kind) {  // 1: the object's name, 2: its type's name; both a UNICODE_STRING first
    std::vector<unsigned char> info(4096);
    ULONG got = 0;
    if (query(copy, kind, info.data(), static_cast<ULONG>(info.size()), &got) < 0) return std::string("?");
    const USHORT length = *reinterpret_cast<const USHORT*>(info.data());
    const wchar_t* chars = *reinterpret_cast<wchar_t* const*>(info.data() + sizeof(void*));
    std::string narrow;
    for (USHORT i = 0; chars && i < length / 2; ++i) narrow += chars[i] < 128 ? static_cast<char>(chars[i]) : '?';
    return narrow;
  };
  std::string type = text(2), name = text(1);
  ::CloseHandle(copy);
  return type + (name.empty() ? "" : " " + name);
}

// GDI objects counted in a process's GDI handle table, for systems whose GetGuiResources answers 0
// (Wine): the table the process's PEB points to (GdiSharedHandleTable, at 0x94 in a 32-bit PEB),
// 65,536 entries of 24 bytes whose byte 14 is the object's type, 0 when the entry is free. That
// layout is Wine's; GdiTableWorks checks it on this process before it is trusted. -1: no table.
typedef LONG(WINAPI* NtQueryInformationProcessFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
const size_t kGdiEntries = 0x10000, kGdiEntryBytes = 24, kGdiTypeByte = 14;

long TableGdiObjects(HANDLE process) {
  static auto query = Ntdll<NtQueryInformationProcessFn>("NtQueryInformationProcess");
  struct {
    LONG exitStatus;
    PVOID peb;
    ULONG_PTR affinity;
    LONG priority;
    ULONG_PTR processId, parentId;
  } basic = {};
  ULONG got = 0;
  if (!query || query(process, 0, &basic, sizeof basic, &got) < 0 || !basic.peb) return -1;
  DWORD table = 0;
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process, static_cast<char*>(basic.peb) + 0x94, &table, sizeof table, &read) || !table)
    return -1;
  static std::vector<unsigned char> entries(kGdiEntries * kGdiEntryBytes);
  if (!::ReadProcessMemory(process, reinterpret_cast<void*>(static_cast<uintptr_t>(table)), entries.data(),
                           entries.size(), &read) ||
      read != entries.size())
    return -1;
  long n = 0;
  for (size_t i = 0; i < kGdiEntries; ++i) n += entries[i * kGdiEntryBytes + kGdiTypeByte] != 0;
  return n;
}

// True when the table counts this process's own brushes exactly: 64 more while they exist.
bool GdiTableWorks() {
  HANDLE self = ::GetCurrentProcess();
  long before = TableGdiObjects(self);
  if (before <= 0) return false;
  std::vector<HBRUSH> brushes;
  for (int i = 0; i < 64; ++i) brushes.push_back(::CreateSolidBrush(RGB(i, 0, 0)));
  long during = TableGdiObjects(self);
  for (HBRUSH b : brushes) ::DeleteObject(b);
  return during - before == 64 && TableGdiObjects(self) == before;
}

bool g_listedHandles = false;       // the handle column comes from the system's handle list
bool g_pagefileForPrivate = false;  // the private column is PagefileUsage (PrivateUsage was 0)
int g_gdiTable = -1;                // GDI objects from the GDI handle table: -1 not tried yet, 0 no, 1 yes

bool Measure(HANDLE process, DWORD pid, Sample* s) {
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
    return false;
  s->privateKb = static_cast<double>(memory.PrivateUsage) / 1024.0;
  s->pagefileKb = static_cast<double>(memory.PagefileUsage) / 1024.0;
  // Wine leaves PrivateUsage 0 and reports the process's private resident memory as PagefileUsage.
  if (s->privateKb == 0) s->privateKb = s->pagefileKb, g_pagefileForPrivate = true;
  s->workingSetKb = static_cast<double>(memory.WorkingSetSize) / 1024.0;
  DWORD handles = 0;
  s->handles = ::GetProcessHandleCount(process, &handles) ? handles : 0;
  Handles listed;
  if (s->handles == 0 && ListHandles(pid, &listed) && !listed.empty())
    s->handles = static_cast<double>(listed.size()), g_listedHandles = true;
  s->gdi = ::GetGuiResources(process, GR_GDIOBJECTS);
  if (s->gdi == 0) {
    if (g_gdiTable < 0) g_gdiTable = GdiTableWorks() ? 1 : 0;
    long counted = g_gdiTable ? TableGdiObjects(process) : -1;
    if (counted > 0) s->gdi = counted;
  }
  s->user = ::GetGuiResources(process, GR_USEROBJECTS);
  return true;
}

struct Trend {
  bool measured = false;  // false: the counter never moved from 0
  double first = 0, last = 0, slopePerMinute = 0, rise = 0, threshold = 0;
  bool growing = false;
};

// Growth beyond noise over the samples after the warm-up: the least-squares line through them rises
// by more than the threshold over their span (the larger of an absolute floor and 5% of the first
// value), and the last sample lies above the first.
Trend Judge(const std::vector<Sample>& all, double warmUpSeconds, double Sample::*field, double floor) {
  Trend t;
  std::vector<const Sample*> s;
  for (const Sample& x : all) {
    if (x.*field != 0) t.measured = true;
    if (x.seconds >= warmUpSeconds) s.push_back(&x);
  }
  if (s.size() < 3) return t;
  double n = static_cast<double>(s.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample* x : s) {
    double v = x->*field;
    sx += x->seconds, sy += v, sxx += x->seconds * x->seconds, sxy += x->seconds * v;
  }
  double d = n * sxx - sx * sx;
  double slope = d != 0 ? (n * sxy - sx * sy) / d : 0;  // per second
  t.first = s.front()->*field;
  t.last = s.back()->*field;
  t.slopePerMinute = slope * 60;
  t.rise = slope * (s.back()->seconds - s.front()->seconds);
  t.threshold = std::max(floor, 0.05 * t.first);
  t.growing = t.measured && t.rise > t.threshold && t.last > t.first;
  return t;
}

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// ---- the save check --------------------------------------------------------------------------------

// The set file as the player reads it (a newer version kept beside it counts).
bool ReadSetFile(const std::string& game, CSaveManager* saves, std::string* error) {
  std::string path = DataFolder(game) + "\\" + SaveSetFileName(kSaveSet).Text();
  CWinStoreFolder folder;
  CStoreFiles files(folder);
  PackageDirectory directory;
  CByteStream stream;
  StoreRead r = ReadStoreEntry(files, path.c_str(), kSaveSet, kSavesKey, &directory, &stream);
  if (r != StoreRead::kOk) {
    *error = r == StoreRead::kNoFile    ? "no set file"
             : r == StoreRead::kDamaged ? "the set file is damaged"
                                        : "unreadable";
    return false;
  }
  if (FAILED(saves->ReadFrom(&stream))) {
    *error = "the set's records do not decode";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 600, every = 0;
  int marginMs = 500;
  std::string keepTrace;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) every = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--margin") == 0 && i + 1 < argc) marginMs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--keep-trace") == 0 && i + 1 < argc) keepTrace = argv[++i];
    else if (std::atof(argv[i]) > 0) seconds = std::atof(argv[i]);
    else {
      std::fprintf(stderr, "usage: bench_soak [seconds] [--every SECONDS] [--margin MS] [--keep-trace FILE]\n");
      return 2;
    }
  }
  if (every <= 0) every = seconds >= 100 ? 10 : std::max(1.0, seconds / 10);
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  GameFolder folder;
  std::string game = "SoakBench_" + std::to_string(::GetCurrentProcessId());
  RemoveDataFolder(game);
  if (!WriteGame(folder, game)) return 1;

  GameProcess player;
  TraceReader trace(folder.TracePath());
  if (!player.Start(folder.File("player.exe"), folder.Path(), {{"MOVIE_TRACE", folder.TracePath()}})) {
    std::fprintf(stderr, "the player did not start\n");
    return 1;
  }
  if (!player.WaitMainWindow(60000) ||
      !WaitFor([&] { return trace.Poll(), trace.Ready() || !player.Running(); }, 60000) || !trace.Ready()) {
    std::fprintf(stderr, "the soak movie did not start\n");
    return 1;
  }
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, player.Id());
  if (!process) {
    std::fprintf(stderr, "cannot open the player process (error %lu)\n", ::GetLastError());
    return 1;
  }

  double warmUp = seconds * kWarmUpShare;
  std::printf("soak: %.0f s, a sample every %.0f s, warm-up %.0f s%s\n", seconds, every, warmUp,
              UnderWine() ? " (under Wine)" : "");
  std::printf("%8s %12s %12s %8s %6s %6s %10s %8s %9s\n", "seconds", "private KB", "working KB", "handles", "GDI",
              "USER", "commands", "saves", "cmds/s");

  // Offsets of the trace as read at each poll, with the time: the acknowledgements that were in the
  // trace a margin before the kill are those before the offset read at that time.
  std::vector<std::pair<double, uint64_t>> seen;
  std::vector<Sample> samples;
  auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  double nextSample = 0;
  bool died = false;
  Handles atWarmUp;  // the player's handles when the warm-up ended (where the handle list exists)
  bool haveWarmUp = false;
  for (;;) {
    double now = elapsed();
    seen.push_back({now, trace.Poll()});
    if (!player.Running()) {
      died = true;
      break;
    }
    if (now >= nextSample) {
      Sample s;
      s.seconds = now;
      s.commands = trace.Commands();
      s.saves = trace.Acks().empty() ? 0 : trace.Acks().back().n;
      if (!haveWarmUp && now >= warmUp) haveWarmUp = ListHandles(player.Id(), &atWarmUp);
      if (Measure(process, player.Id(), &s)) {
        double rate = samples.empty()
                          ? 0
                          : (s.commands - samples.back().commands) / std::max(0.001, now - samples.back().seconds);
        samples.push_back(s);
        std::printf("%8.0f %12.0f %12.0f %8.0f %6.0f %6.0f %10lld %8lld %9.0f\n", s.seconds, s.privateKb,
                    s.workingSetKb, s.handles, s.gdi, s.user, s.commands, s.saves, rate);
      }
      nextSample += every;
    }
    if (now >= seconds) break;
    ::Sleep(kPollMs);
  }

  // What the handles opened since the warm-up are, described while the player still runs.
  std::vector<std::string> openedSince;
  Handles atEnd;
  if (haveWarmUp && !died && ListHandles(player.Id(), &atEnd))
    for (const auto& h : atEnd)
      if (!atWarmUp.count(h.first) && openedSince.size() < 5000)
        openedSince.push_back(DescribeHandle(process, h.first));

  // Wine opens three of these at every display mode change and never closes them (a program that
  // only calls ChangeDisplaySettings shows the same).
  const char kDisplayKeys[] = "Key \\REGISTRY\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
  size_t displayKeys = 0;
  for (const std::string& d : openedSince) displayKeys += d.compare(0, sizeof kDisplayKeys - 1, kDisplayKeys) == 0;

  double killedAt = elapsed();
  seen.push_back({killedAt, trace.Poll()});
  DWORD exitCode = 0;
  if (died) {
    player.WaitExit(1000, &exitCode);
    std::printf("\nthe player ended by itself after %.0f s (exit code %lu)\n", killedAt, exitCode);
  } else {
    player.Kill();
  }
  ::CloseHandle(process);
  trace.Poll();

  // ---- growth ----
  struct Row {
    const char* name;
    double Sample::*field;
    double floor;
  };
  const Row rows[] = {{"private KB", &Sample::privateKb, 2048},
                      {"working set KB", &Sample::workingSetKb, 2048},
                      {"handles", &Sample::handles, 10},
                      {"GDI objects", &Sample::gdi, 10},
                      {"USER objects", &Sample::user, 10}};
  std::printf(
      "\ngrowth after the warm-up (least-squares line over the samples from %.0f s; growth = the line rises by\n"
      "more than the larger of the floor and 5%% of the first value, and the last sample is above the first)\n",
      warmUp);
  std::printf("%-16s %12s %12s %12s %12s %10s %10s  %s\n", "counter", "first", "last", "slope/min", "rise", "threshold",
              "last/first", "verdict");
  bool grew = false, wineGrowth = false;
  for (const Row& r : rows) {
    if (r.field == &Sample::handles && g_listedHandles) {
      std::printf("%-16s (GetProcessHandleCount answers 0 here: the process's entries in the system handle list)\n",
                  "");
    }
    Trend t = Judge(samples, warmUp, r.field, r.floor);
    if (!t.measured) {
      std::printf("%-16s %12s %12s %12s %12s %10s %10s  %s\n", r.name, "0", "0", "-", "-", "-", "-",
                  UnderWine() ? "always 0: not implemented by Wine, not measured" : "always 0");
      continue;
    }
    // Handles that only grow by Wine's own display keys are Wine's growth, not the player's.
    bool wineKeys = r.field == &Sample::handles && t.growing && displayKeys > 0 &&
                    static_cast<double>(openedSince.size() - displayKeys) <= t.threshold;
    grew = grew || (t.growing && !wineKeys);
    wineGrowth = wineGrowth || wineKeys;
    std::printf("%-16s %12.0f %12.0f %12.1f %12.0f %10.0f %10.3f  %s\n", r.name, t.first, t.last, t.slopePerMinute,
                t.rise, t.threshold, t.first != 0 ? t.last / t.first : 0.0,
                wineKeys    ? "growth: Wine's display keys (below)"
                : t.growing ? "GROWTH"
                            : "flat");
  }

  if (g_gdiTable == 1)
    std::printf(
        "(GetGuiResources answers 0 here: GDI objects are the used entries of the player's GDI handle\n"
        " table, a layout checked on this process's own brushes first)\n");
  if (g_pagefileForPrivate)
    std::printf(
        "(PrivateUsage answers 0 here: the private column is PagefileUsage, which Wine fills with the\n"
        " process's resident anonymous memory, RssAnon + VmSwap of its Linux process)\n");
  if (!openedSince.empty()) {
    std::printf("handles opened after the warm-up and still open at the end: %zu\n", openedSince.size());
    std::map<std::string, int> kinds;
    for (const std::string& d : openedSince) ++kinds[d];
    std::vector<std::pair<int, std::string>> order;
    for (const auto& k : kinds) order.push_back({-k.second, k.first});
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size() && i < 12; ++i)
      std::printf("  %6d  %s\n", -order[i].first, order[i].second.c_str());
    if (displayKeys)
      std::printf("  of them display-device registry keys that Wine leaves open at mode changes: %zu; others: %zu\n",
                  displayKeys, openedSince.size() - displayKeys);
  }

  // ---- what the movie sent ----
  double ran = killedAt;
  std::printf(
      "\ncommands seen in the trace: %lld in %.0f s (%.0f a second): ext %lld, fscommand %lld, dofscommand %lld\n",
      trace.Commands(), ran, trace.Commands() / std::max(1.0, ran), trace.Routes("ext"), trace.Routes("fscommand"),
      trace.Routes("dofscommand"));
  std::map<std::string, std::vector<std::pair<std::string, long long>>> byFamily;
  std::map<std::string, long long> familyTotal;
  for (const auto& c : trace.Codes()) {
    std::string family = "other";
    for (const CommandInfo& k : kCommands)
      if (c.first == k.code) family = k.family;
    byFamily[family].push_back(c);
    familyTotal[family] += c.second;
  }
  for (const auto& f : byFamily) {
    std::printf("  %-12s %8lld:", f.first.c_str(), familyTotal[f.first]);
    for (const auto& c : f.second) std::printf(" %s %lld", c.first.c_str(), c.second);
    std::printf("\n");
  }
  std::printf("  start script timer: %lld ticks (each SUK, SHS and LK through fscommand statements and a layer load)\n",
              trace.Count("script loads"));
  std::printf(
      "  content: %lld streams (%.1f MB; %lld of them empty: the missing file), %lld file requests by the "
      "movie, %lld layer requests, %lld layers loaded, %lld requests that failed\n",
      trace.Count("streams"), trace.StreamBytes() / 1048576.0, trace.Count("empty streams"), trace.Count("gets"),
      trace.Count("loadmovie"), trace.Count("layers loaded"), trace.Count("failed requests"));
  std::printf("  movie errors in the trace: %lld\n", trace.Errors());
  for (const std::string& e : trace.FirstErrors()) std::printf("    %s\n", e.c_str());

  // ---- the save check ----
  uint64_t settled = 0;  // the trace as it was a margin before the kill
  for (const auto& s : seen)
    if (s.first <= killedAt - marginMs / 1000.0) settled = s.second;
  long long acked[kSlots];
  std::fill(acked, acked + kSlots, -1LL);
  long long ackCount = 0, lastAcked = -1, lastAny = -1;
  for (const Ack& a : trace.Acks()) {
    lastAny = std::max(lastAny, a.n);
    if (a.end > settled || a.slot < 0 || a.slot >= kSlots) continue;
    ++ackCount;
    acked[a.slot] = std::max(acked[a.slot], a.n);
    lastAcked = std::max(lastAcked, a.n);
  }
  CSaveManager saves;
  std::string error;
  bool readable = ReadSetFile(game, &saves, &error);
  long long onDisk[kSlots];
  std::fill(onDisk, onDisk + kSlots, -1LL);
  int damaged = 0;
  for (const CSave& s : saves.Saves()) {
    if (s.slot < 0 || s.slot >= kSlots) continue;
    int slot = -1;
    long long n = -1;
    int used = 0;
    std::string data = s.data.Text();
    bool ok = std::sscanf(data.c_str(), "save:%d:%lld:%n", &slot, &n, &used) == 2 && used > 0 && slot == s.slot &&
              n % kSlots == slot && data.substr(used) == trace.Pad() &&
              std::string(s.title.Text()) == "save " + std::to_string(n);
    if (!ok) ++damaged;
    else onDisk[s.slot] = n;
  }
  int missing = 0;
  long long lastOnDisk = -1;
  for (int i = 0; i < kSlots; ++i) {
    lastOnDisk = std::max(lastOnDisk, onDisk[i]);
    if (acked[i] >= 0 && onDisk[i] < acked[i]) {
      if (missing++ < 5) std::printf("  slot %d: acknowledged save %lld, on disk %lld\n", i, acked[i], onDisk[i]);
    }
  }
  bool passed = readable && missing == 0 && damaged == 0 && ackCount > 0;
  std::printf(
      "\nsaves: %zu acknowledgements in the trace (last counter %lld); %lld of them at least %d ms before the "
      "kill (last counter %lld)\n",
      trace.Acks().size(), lastAny, ackCount, marginMs, lastAcked);
  if (!readable) std::printf("set file: %s\n", error.c_str());
  else
    std::printf(
        "set file: %zu saves, highest counter %lld, %d with wrong data; %lld saves made in the last %d ms "
        "were %s\n",
        saves.Saves().size(), lastOnDisk, damaged, lastAny - lastAcked, marginMs,
        lastOnDisk >= lastAny ? "also on disk" : "partly not on disk yet (allowed)");
  std::printf("every save acknowledged %d ms before the kill is on disk: %s\n", marginMs, passed ? "yes" : "NO");
  std::printf("verdict: %s\n", grew         ? "GROWTH (see above)"
                               : wineGrowth ? "no growth beyond noise but Wine's display keys"
                                            : "no growth beyond noise");

  if (!keepTrace.empty() && !::CopyFileA(folder.TracePath().c_str(), keepTrace.c_str(), FALSE))
    std::printf("could not copy the trace to %s\n", keepTrace.c_str());
  RemoveDataFolder(game);
  return passed && !died ? 0 : 1;
}
