// What a crash report says and how it is written: plain data in fixed buffers, formatted without
// allocating (the crash handler fills and writes it while the process may have no usable heap),
// and the rules for the report's file names. Portable.
//
// The report is UTF-8 text, one "key: value" line each (CRLF), in this order:
//   Zentrova game player crash report
//   date: 2024-05-01 12:34:56
//   player: 1.0.0 player.exe build 4bbf5686fa10e6b88c63b1ec0530fb38
//   game: Catch
//   crash: access violation (0xC0000005) writing address 0x00000000
//   in: fault_extension.dll+0x1234
//   caller: fault_extension.dll+0x1250        (only when "in" is a system library)
//   thread: main (id 32)
//   stack: fault_extension.dll+0x1234 movieruntime.dll+0x5678 player.exe+0x9abc
//   module: fault_extension.dll build 0123... at C:\Games\Catch\fault_extension.dll
//   module: movieruntime.dll build ... at C:\...\Temp\ulma.fl1234 (the plug-in)
//   recent: request main.mov
//   recent: command PLUGIN_METHOD (running)
//   minidump: crash-20240501-123456-00032.dmp
// Addresses are MODULE+0xOFFSET (the offset from where the module was loaded), as
// scripts/symbolize.sh reads them; each module line names the build id of its symbols.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crash {

constexpr char kReportTitle[] = "game player crash report";
constexpr char kKeyDate[] = "date";
constexpr char kKeyPlayer[] = "player";
constexpr char kKeyGame[] = "game";
constexpr char kKeyCrash[] = "crash";
constexpr char kKeyIn[] = "in";
constexpr char kKeyCaller[] = "caller";
constexpr char kKeyThread[] = "thread";
constexpr char kKeyStack[] = "stack";
constexpr char kKeyModule[] = "module";
constexpr char kKeyRecent[] = "recent";
constexpr char kKeyMinidump[] = "minidump";
// How the plug-in's module line ends, and how an unfinished command's recent line does.
constexpr char kPluginMark[] = " (the plug-in)";
constexpr char kRunningMark[] = " (running)";
constexpr char kMissingMark[] = " (not found)";

// The plug-in runs from a temporary copy with a made-up name; reports call it by the name its
// symbols are kept under.
constexpr char kPluginModuleName[] = "movieruntime.dll";

constexpr int kTrailEntries = 12;  // the last host commands and content requests kept
constexpr int kTrailText = 72;     // bytes of one entry's text, with its terminating zero
constexpr int kMaxFrames = 16;     // return addresses listed on the stack line
constexpr int kMaxModules = 12;    // modules named in one report
constexpr int kNameBytes = 64;     // a module's file name
constexpr int kPathBytes = 780;    // a path in UTF-8 (260 characters of up to 3 bytes)
constexpr int kGameBytes = 192;
constexpr int kDetailBytes = 128;
constexpr int kFileNameBytes = 48;  // a report's own file name
// Reports kept in the crash folder; older ones go when a new one is written.
constexpr int kKeptReports = 5;

enum class TrailKind : uint8_t { kNone, kCommand, kRequest };

struct TrailEntry {
  TrailKind kind = TrailKind::kNone;
  bool finished = false;  // a command that has returned; requests are recorded once served
  bool missing = false;   // a request nothing held
  char text[kTrailText] = {};
};

enum class CrashKind : uint8_t {
  kException,    // a fault or other exception nothing handled
  kAbort,        // a C runtime's abort (SIGABRT)
  kTermination,  // the C++ runtime's std::terminate
};

struct ModuleFacts {
  uintptr_t base = 0;
  uintptr_t size = 0;
  bool plugin = false;  // the extracted plug-in file
  bool system = false;  // a library of the system (the Windows folder)
  char name[kNameBytes] = {};
  char buildId[33] = {};
  char path[kPathBytes] = {};
};

// An address and the module it lies in (-1: none known).
struct CodeAddress {
  uintptr_t address = 0;
  int module = -1;
};

struct CrashFacts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char version[24] = {};
  char executable[kNameBytes] = {};  // the player as built ("player.exe")
  char executableBuildId[33] = {};
  char game[kGameBytes] = {};
  CrashKind kind = CrashKind::kException;
  uint32_t code = 0;
  // For access violations: 0 read, 1 write, 8 execute (-1: not one), and the address touched.
  int access = -1;
  uintptr_t accessAddress = 0;
  char detail[kDetailBytes] = {};  // termination: the type of the uncaught C++ exception
  CodeAddress where;               // the faulting instruction, or the code that called abort
  int caller = -1;                 // index in frames of the first frame outside the system's libraries
  bool mainThread = false;
  uint32_t threadId = 0;
  CodeAddress frames[kMaxFrames];
  int frameCount = 0;
  ModuleFacts modules[kMaxModules];
  int moduleCount = 0;
  TrailEntry trail[kTrailEntries];  // oldest first
  int trailCount = 0;
  char minidump[kFileNameBytes] = {};  // empty when none was written
};

// Writes the report into out (always terminated when capacity > 0) and returns its length in
// bytes; text that does not fit is cut. Allocates nothing.
size_t FormatCrashReport(const CrashFacts& facts, char* out, size_t capacity);

// The plain name of an exception code ("access violation"), or null for a code without one.
const char* ExceptionName(uint32_t code);

// The file names of one report: "crash-YYYYMMDD-HHMMSS-PPPPP" with ".txt" and ".dmp"; they sort
// in the order the reports were written (within a second, by process id). Allocates nothing.
void ReportStem(const CrashFacts& facts, uint32_t processId, char (&out)[kFileNameBytes]);
// Whether name (a file in the crash folder) is a report's or minidump's, and its stem's length.
bool IsReportFile(const char* name, size_t* stemLength);

// The reports found in the crash folder, by stem (a report and its minidump count once): a fixed
// table, sorted oldest first. Allocates nothing.
class CReportStems {
 public:
  static constexpr int kCapacity = 64;
  // Takes a file name of the folder; others than a report's or minidump's are passed over.
  // False when the table is full (the name was not taken).
  bool Add(const char* name);
  void Sort();
  void Clear() { count_ = 0; }
  int Count() const { return count_; }
  const char* Stem(int i) const { return stems_[i]; }
  // How many of the oldest go so that kept remain.
  int Surplus(int kept) const { return count_ > kept ? count_ - kept : 0; }

 private:
  char stems_[kCapacity][kFileNameBytes] = {};
  int count_ = 0;
};

// The module name a report uses for a loaded file: the plug-in's temporary copy by the name of its
// symbols, any other by its file name. path and pluginPath are full paths (pluginPath empty when
// no plug-in was extracted); compared without regard to ASCII case.
// isPlugin (may be null) tells which.
const char* ReportModuleName(const char* path, const char* pluginPath, bool* isPlugin);

// The message box's text: text with "%1" replaced by one and "%2" by two, cut to fit capacity
// (always terminated). Allocates nothing.
void ComposeBoxText(const wchar_t* text, const wchar_t* one, const wchar_t* two, wchar_t* out, size_t capacity);

// Copies text into a fixed buffer, cut to fit, always terminated. Returns the bytes copied.
size_t CopyText(char* out, size_t capacity, const char* text);

}  // namespace crash
