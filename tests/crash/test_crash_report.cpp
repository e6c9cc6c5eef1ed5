// The crash report's text, file names and trail: pure functions over plain data, and none of them
// may allocate (the handler runs them when the heap may be unusable).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/version.h"
#include "crash/crash_report.h"
#include "crash/crash_trail.h"

// Counts every allocation of the test program.
namespace {
// Incremented by the replacement operator new below; tests read it before and after a call and
// expect no change.
std::atomic<long> g_allocations{0};
}  // namespace
// Replaces the global allocation function so every plain new in the program goes through the
// counter; a zero-byte request asks malloc for one byte so a non-null pointer still comes back,
// and a failed malloc throws std::bad_alloc.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The pair is malloc and free by design; the compiler's check sees only a "new" and a "free".
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Both delete forms release with free because the operator new above takes its memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

using crash::CrashFacts;
using crash::CrashKind;
using crash::TrailKind;

// Formats into a static buffer so the helper itself allocates nothing between the two counter
// reads. It checks that the formatter allocated nothing and that the returned length equals the
// text's length up to its terminating zero, then copies the text out.
std::string Format(const CrashFacts& facts) {
  static char buffer[32768];
  const long before = g_allocations.load();
  size_t n = crash::FormatCrashReport(facts, buffer, sizeof buffer);
  EXPECT_EQ(before, g_allocations.load()) << "formatting allocated";
  EXPECT_EQ(std::strlen(buffer), n);
  return std::string(buffer, n);
}

// Appends a module at index moduleCount and returns that index; callers put it into a frame so the
// formatter can print the frame as module+offset.
int AddModule(CrashFacts* f, uintptr_t base, const char* name, const char* id, const char* path, bool plugin = false,
              bool system = false) {
  crash::ModuleFacts& m = f->modules[f->moduleCount];
  m.base = base;
  crash::CopyText(m.name, sizeof m.name, name);
  crash::CopyText(m.buildId, sizeof m.buildId, id);
  crash::CopyText(m.path, sizeof m.path, path);
  m.plugin = plugin;
  m.system = system;
  return f->moduleCount++;
}

// Appends a trail entry at trailCount; finished false marks a command still running, and missing
// marks a request that found nothing.
void AddTrail(CrashFacts* f, TrailKind kind, const char* text, bool finished = true, bool missing = false) {
  crash::TrailEntry& e = f->trail[f->trailCount++];
  e.kind = kind;
  e.finished = finished;
  e.missing = missing;
  crash::CopyText(e.text, sizeof e.text, text);
}

// Builds the facts of one write access violation used by the text tests. Each frame resolves
// against its module's base: 0x10001234 - 0x10000000 gives fault.dll+0x1234, and 0x20000a0b -
// 0x20000000 gives movieruntime.dll+0xa0b. The second module has an empty build id and the plug-in
// flag, and the trail holds one missing request and one unfinished command.
CrashFacts Fault() {
  CrashFacts f;
  f.year = 2024, f.month = 5, f.day = 1, f.hour = 9, f.minute = 4, f.second = 7;
  crash::CopyText(f.version, sizeof f.version, "1.2.3");
  crash::CopyText(f.executable, sizeof f.executable, "player.exe");
  crash::CopyText(f.executableBuildId, sizeof f.executableBuildId, "4bbf5686fa10e6b88c63b1ec0530fb38");
  crash::CopyText(f.game, sizeof f.game, "Catch");
  f.code = 0xC0000005;
  // The expected text renders 1 as writing; the case table below shows 0 as reading, 8 as
  // executing and -1 as no access clause at all.
  f.access = 1;
  f.accessAddress = 0x10;
  int ext = AddModule(&f, 0x10000000, "fault.dll", "0123456789abcdef0123456789abcdef", "C:\\Games\\Catch\\fault.dll");
  int runtime = AddModule(&f, 0x20000000, "movieruntime.dll", "", "C:\\Temp\\ulma.fl12", true);
  f.frames[0] = {0x10001234, ext};
  f.frames[1] = {0x20000a0b, runtime};
  f.frameCount = 2;
  // The crash location is the first frame, so the in line repeats the first entry of the stack
  // line.
  f.where = f.frames[0];
  f.mainThread = true;
  f.threadId = 32;
  AddTrail(&f, TrailKind::kRequest, "main.mov");
  AddTrail(&f, TrailKind::kRequest, "nothere.png", true, true);
  AddTrail(&f, TrailKind::kCommand, "PLUGIN_CREATE");
  AddTrail(&f, TrailKind::kCommand, "PLUGIN_METHOD", false);
  crash::CopyText(f.minidump, sizeof f.minidump, "crash-20240501-090407-00032.dmp");
  return f;
}

// Lines end in CRLF and come in a fixed order. The empty build id prints as none, the plug-in
// module gets its suffix, and the address is padded to eight hex digits, so 0x10 becomes
// 0x00000010.
TEST(CrashReportText, AFaultReadsLineByLineInModuleOffsetForm) {
  EXPECT_EQ(PRODUCT_NAME
            " game player crash report\r\n"
            "date: 2024-05-01 09:04:07\r\n"
            "player: 1.2.3 player.exe build 4bbf5686fa10e6b88c63b1ec0530fb38\r\n"
            "game: Catch\r\n"
            "crash: access violation (0xC0000005) writing address 0x00000010\r\n"
            "in: fault.dll+0x1234\r\n"
            "thread: main (id 32)\r\n"
            "stack: fault.dll+0x1234 movieruntime.dll+0xa0b\r\n"
            "module: fault.dll build 0123456789abcdef0123456789abcdef at C:\\Games\\Catch\\fault.dll\r\n"
            "module: movieruntime.dll build none at C:\\Temp\\ulma.fl12 (the plug-in)\r\n"
            "recent: request main.mov\r\n"
            "recent: request nothere.png (not found)\r\n"
            "recent: command PLUGIN_CREATE\r\n"
            "recent: command PLUGIN_METHOD (running)\r\n"
            "minidump: crash-20240501-090407-00032.dmp\r\n",
            Format(Fault()));
}

// The lines that change with the kind of crash and what is known of it.
TEST(CrashReportText, EachKindOfCrashSaysWhatHappened) {
  // Each case names a shape for the trace, changes a fresh Fault and gives a substring the text
  // must hold; a leading CRLF pins that substring to the start of a line.
  struct Case {
    const char* shape;
    void (*change)(CrashFacts*);
    const char* line;
  };
  const Case cases[] = {
      {"abort", [](CrashFacts* f) { f->kind = CrashKind::kAbort; },
       "\r\ncrash: abort (the C runtime ended the program)\r\n"},
      {"termination", [](CrashFacts* f) { f->kind = CrashKind::kTermination; }, "\r\ncrash: C++ termination\r\n"},
      {"termination with its exception",
       [](CrashFacts* f) {
         f->kind = CrashKind::kTermination;
         crash::CopyText(f->detail, sizeof f->detail, "St13runtime_error");
       },
       "\r\ncrash: C++ termination (uncaught exception of type St13runtime_error)\r\n"},
      {"read", [](CrashFacts* f) { f->access = 0; }, " reading address 0x00000010\r\n"},
      {"execute", [](CrashFacts* f) { f->access = 8; }, " executing address 0x00000010\r\n"},
      {"a code without a name", [](CrashFacts* f) { f->code = 0xE0000001, f->access = -1; },
       "\r\ncrash: exception (0xE0000001)\r\n"},
      {"stack overflow", [](CrashFacts* f) { f->code = 0xC00000FD, f->access = -1; },
       "\r\ncrash: stack overflow (0xC00000FD)\r\n"},
      {"in no module",
       [](CrashFacts* f) {
         // Module index -1 means no module owns the address, which prints as unknown with the
         // address in upper-case hex.
         f->where = {0xdead0000, -1};
       },
       "\r\nin: unknown (0xDEAD0000)\r\n"},
      {"through a system library",
       [](CrashFacts* f) {
         // The crash lands in a module flagged as a system library; caller 0 selects frame 0,
         // which the expected text prints as a caller line reading fault.dll+0x1234.
         f->where = {0x7b000010, AddModule(f, 0x7b000000, "kernelbase.dll", "", "C:\\windows\\system32\\kernelbase.dll",
                                           false, true)};
         f->caller = 0;
       },
       "\r\nin: kernelbase.dll+0x10\r\ncaller: fault.dll+0x1234\r\n"},
      {"another thread", [](CrashFacts* f) { f->mainThread = false; }, "\r\nthread: other (id 32)\r\n"},
      {"no minidump", [](CrashFacts* f) { f->minidump[0] = 0; }, "\r\nminidump: none\r\n"},
      {"no game name yet", [](CrashFacts* f) { f->game[0] = 0; }, "\r\ngame: (not named yet)\r\n"},
  };
  // Every case starts from an unchanged Fault, so one case's change never carries into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    CrashFacts f = Fault();
    c.change(&f);
    std::string text = Format(f);
    EXPECT_NE(std::string::npos, text.find(c.line)) << text;
  }
}

// First checks that zero frames drop the stack line entirely, then that a cut text is a terminated
// prefix of the whole one.
TEST(CrashReportText, NoStackLineWithoutFramesAndACutTextStaysTerminated) {
  CrashFacts f = Fault();
  f.frameCount = 0;
  EXPECT_EQ(std::string::npos, Format(f).find("stack:"));
  const std::string whole = Format(Fault());
  // The capacities cover a single byte (room for the terminator only), small cuts, exactly the
  // text's length (one character short, since the terminator needs a byte) and one more, where the
  // whole text fits.
  for (size_t capacity : {size_t{1}, size_t{2}, size_t{17}, whole.size(), whole.size() + 1}) {
    SCOPED_TRACE(capacity);
    // Eight spare bytes filled with # past the capacity reveal any write beyond it.
    std::vector<char> out(capacity + 8, '#');
    size_t n = crash::FormatCrashReport(Fault(), out.data(), capacity);
    // In each case the returned length stays below the capacity because one byte is kept for the
    // terminator.
    EXPECT_LT(n, capacity);
    EXPECT_EQ('\0', out[n]);
    EXPECT_EQ(whole.substr(0, n), std::string(out.data(), n));
    EXPECT_EQ('#', out[capacity]) << "nothing written past the capacity";
  }
  // With no buffer and zero capacity the formatter writes nothing and reports zero.
  EXPECT_EQ(0u, crash::FormatCrashReport(Fault(), nullptr, 0));
}

TEST(CrashReportNames, StemsSortByTimeAndOnlyReportFilesCount) {
  CrashFacts f = Fault();
  char stem[crash::kFileNameBytes];
  // The stem joins the crash time with the number passed in, zero-padded to five digits, so 32
  // becomes 00032.
  crash::ReportStem(f, 32, stem);
  EXPECT_STREQ("crash-20240501-090407-00032", stem);
  struct Name {
    const char* name;
    bool report;
    size_t stem;
  };
  // A stem is crash-, eight digits, a dash, six digits, a dash and at least one more digit, so the
  // five-digit form is 6+8+1+6+1+5 = 27 characters and a seven-digit number gives 29. The prefix
  // must be lower case, the extension matches .txt or .dmp regardless of case, as .DMP shows, and
  // anything else, including no extension, is rejected.
  const Name names[] = {
      {"crash-20240501-090407-00032.txt", true, 27},   {"crash-20240501-090407-00032.DMP", true, 27},
      {"crash-20240501-090407-1234567.txt", true, 29}, {"crash-20240501-090407-.txt", false, 0},
      {"crash-2024050-090407-00032.txt", false, 0},    {"crash-20240501-090407-00032.log", false, 0},
      {"crash-20240501-090407-00032", false, 0},       {"notes.txt", false, 0},
      {"Crash-20240501-090407-00032.txt", false, 0},   {"crash-", false, 0},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    size_t length = 0;
    EXPECT_EQ(n.report, crash::IsReportFile(n.name, &length));
    // Only accepted names have a stem length worth checking.
    if (n.report) {
      EXPECT_EQ(n.stem, length);
    }
  }

  // Add returns true for notes.txt as well, so a name that is not a report is skipped without
  // failing; the .txt and .dmp of one stem merge into a single entry.
  crash::CReportStems stems;
  for (const char* name : {"crash-20240502-000000-00001.txt", "notes.txt", "crash-20240501-000000-00001.dmp",
                           "crash-20240502-000000-00001.dmp", "crash-20240430-235959-00009.txt"})
    EXPECT_TRUE(stems.Add(name));
  // Sorting the stems as text puts them in time order because every field has a fixed width.
  stems.Sort();
  ASSERT_EQ(3, stems.Count()) << "a report and its minidump count once";
  EXPECT_STREQ("crash-20240430-235959-00009", stems.Stem(0));
  EXPECT_STREQ("crash-20240501-000000-00001", stems.Stem(1));
  EXPECT_STREQ("crash-20240502-000000-00001", stems.Stem(2));
  // Surplus gives how many stems exceed the number to keep: 3 - 2 = 1, and keeping 5 of 3 gives 0
  // rather than a negative count.
  EXPECT_EQ(0, stems.Surplus(5));
  EXPECT_EQ(1, stems.Surplus(2));

  crash::CReportStems full;
  char name[64];
  // Names go in with descending numbers so the sort has real work; the table takes exactly
  // kCapacity stems.
  for (int i = 0; i < crash::CReportStems::kCapacity; ++i) {
    std::snprintf(name, sizeof name, "crash-20240501-000000-%05d.txt", crash::CReportStems::kCapacity - i);
    ASSERT_TRUE(full.Add(name));
  }
  EXPECT_FALSE(full.Add("crash-20240501-000000-99999.txt")) << "a full table says so";
  full.Sort();
  // After sorting, the last name added, number 00001, comes first.
  EXPECT_STREQ("crash-20240501-000000-00001", full.Stem(0));
}

TEST(CrashReportNames, ThePluginsTemporaryCopyGoesByItsSymbolsName) {
  bool plugin = true;
  // A module whose path differs from the extracted plug-in's path keeps its own file name and
  // clears the plug-in flag.
  EXPECT_STREQ("fault.dll", crash::ReportModuleName("C:\\Games\\fault.dll", "C:\\Temp\\ulma.fl12", &plugin));
  EXPECT_FALSE(plugin);
  // The comparison ignores letter case, so the upper-case path still matches the temporary copy,
  // which reports the symbols' name and sets the flag.
  EXPECT_STREQ("movieruntime.dll", crash::ReportModuleName("c:\\TEMP\\ULMA.FL12", "C:\\Temp\\ulma.fl12", &plugin));
  EXPECT_TRUE(plugin);
  // An empty plug-in path matches nothing.
  EXPECT_STREQ("ulma.fl12", crash::ReportModuleName("C:\\Temp\\ulma.fl12", "", &plugin)) << "no plug-in extracted";
  EXPECT_FALSE(plugin);
  // A null plug-in path and a null flag pointer are both accepted; the name is the path's last
  // component, here the whole string.
  EXPECT_STREQ("x.dll", crash::ReportModuleName("x.dll", nullptr, nullptr));
}

TEST(CrashReportNames, TheBoxTextTakesTheModuleAndTheFolder) {
  wchar_t out[64];
  // Only %1 and %2 are replaced; %3 and a lone % pass through unchanged.
  crash::ComposeBoxText(L"Error in %1.\nSee %2 (%3, 100%)", L"fault.dll", L"C:\\crashes", out, 64);
  EXPECT_STREQ(L"Error in fault.dll.\nSee C:\\crashes (%3, 100%)", out);
  // Capacity 8 leaves seven characters and the terminator, so the doubled abcdef is cut to
  // abcdefa.
  crash::ComposeBoxText(L"%1%1", L"abcdef", L"", out, 8);
  EXPECT_STREQ(L"abcdefa", out) << "cut to fit";
  // A null module and a null folder expand to nothing.
  crash::ComposeBoxText(L"in %1", nullptr, nullptr, out, 64);
  EXPECT_STREQ(L"in ", out);
}

TEST(CrashTrail, KeepsCodesAndRequestNamesWithoutData) {
  char text[crash::kTrailText];
  // The query part after the question mark is dropped, so request data never reaches the trail.
  TrailRequestText("http://game.example.invalid/data.pak/end_of_story/save.php?slot=1&data=SECRET", text);
  EXPECT_STREQ("http://game.example.invalid/data.pak/end_of_story/save.php", text);
  // Tab and DEL (0x7f) each become a question mark, keeping the text printable.
  TrailRequestText(
      "a\tb\x7f"
      "c",
      text);
  EXPECT_STREQ("a?b?c", text);
  // A name longer than the entry is cut from the front to kTrailText - 1 characters behind a
  // leading ..., so the file name at its end survives.
  const std::string longName = "movies/" + std::string(100, 'x') + "/intro.swf";
  TrailRequestText(longName.c_str(), text);
  EXPECT_EQ(crash::kTrailText - 1, static_cast<int>(std::strlen(text)));
  EXPECT_EQ(0, std::strncmp(text, "...", 3));
  EXPECT_TRUE(std::string(text).find("/intro.swf") != std::string::npos) << "the end is the telling part: " << text;
  TrailCommandText(L"PLUGIN_METHOD", text);
  EXPECT_STREQ("PLUGIN_METHOD", text);
  // Each wide character outside ASCII becomes one question mark.
  TrailCommandText(L"CODE\u00e9\u4e2d", text);
  EXPECT_STREQ("CODE??", text);
  TrailCommandText(std::wstring(200, L'A').c_str(), text);
  EXPECT_EQ(crash::kTrailText - 1, static_cast<int>(std::strlen(text)));
}

// Records what a trail hands on.
struct Recorder : IDiagnostics {
  // One label per call, in call order; command labels tell only whether the argument was empty.
  std::vector<std::string> seen;
  void OnContentRequest(const char* name, const char*, int32_t, double) override {
    seen.push_back(std::string("request ") + name);
  }
  void OnAnswer(const wchar_t*, const wchar_t*) override { seen.push_back("answer"); }
  void OnCommandStarting(const wchar_t*) override { seen.push_back("starting"); }
  void OnCommand(const wchar_t*, const wchar_t* argument, bool, double) override {
    seen.push_back("command " + std::string(argument[0] ? "with argument" : ""));
  }
  void OnStatementFailed(const char*, const char*, const char*) override { seen.push_back("statement"); }
  void OnStage(const char* stage, double) override { seen.push_back(std::string("stage ") + stage); }
  void OnMessageBox(const char*) override { seen.push_back("box"); }
};

// Snapshot copies the entries into a caller-sized array, oldest first, and returns how many it
// filled; each entry becomes a label, with running added for an unfinished command and missing for
// a request that found nothing.
std::vector<std::string> Lines(const CCrashTrail& trail) {
  crash::TrailEntry entries[crash::kTrailEntries];
  const long before = g_allocations.load();
  int n = trail.Snapshot(entries);
  EXPECT_EQ(before, g_allocations.load()) << "a snapshot allocated";
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    const crash::TrailEntry& e = entries[i];
    std::string line = (e.kind == TrailKind::kCommand ? "command " : "request ") + std::string(e.text);
    if (e.kind == TrailKind::kCommand && !e.finished) line += " running";
    if (e.missing) line += " missing";
    lines.push_back(line);
  }
  return lines;
}

TEST(CrashTrail, RecordsOldestFirstAndKnowsWhichCommandIsRunning) {
  CCrashTrail trail;
  trail.OnContentRequest("init.xml", "package data.pak entry init.xml", 10, 0);
  // A null source marks the request as missing.
  trail.OnContentRequest("nothere.png", nullptr, 0, 0);
  trail.OnCommandStarting(L"CALL");
  // A command the script sends while CALL runs ends first.
  trail.OnCommandStarting(L"SAVEGAME");
  // The entry keeps only the code before the bar, so SAVEGAME|slot1 shows as SAVEGAME.
  trail.OnCommand(L"SAVEGAME|slot1", L"the saved data", true, 0);
  // A start with no code, followed by a command the player does not know, shows as a fixed
  // placeholder text.
  trail.OnCommandStarting(nullptr);
  trail.OnCommand(L"NOSUCHCODE", L"", false, 0);
  EXPECT_EQ((std::vector<std::string>{"request init.xml", "request nothere.png missing", "command CALL running",
                                      "command SAVEGAME", "command (a code the player does not know)"}),
            Lines(trail));
  // CALL's own OnCommand finishes the entry it started, in place at index 2, rather than adding a
  // new one.
  trail.OnCommand(L"CALL|f", L"", true, 0);
  EXPECT_EQ("command CALL", Lines(trail)[2]);
}

TEST(CrashTrail, KeepsOnlyTheNewestEntriesAndAllocatesNothing) {
  CCrashTrail trail;
  for (int i = 0; i < 3 * crash::kTrailEntries + 5; ++i) {
    // Built before the count so the string's own allocation is not charged to the trail.
    const std::string name = "file" + std::to_string(i);  // made before the count below
    const long made = g_allocations.load();
    trail.OnContentRequest(name.c_str(), "disk", 1, 0);
    trail.OnCommandStarting(L"Q");
    trail.OnCommand(L"Q", L"", true, 0);
    EXPECT_EQ(made, g_allocations.load()) << "the trail allocated";
  }
  std::vector<std::string> lines = Lines(trail);
  // Each round adds a request and a command, yet only the newest kTrailEntries entries remain, so
  // the last two are the final round's command and, before it, request number 3*kTrailEntries+4.
  ASSERT_EQ(static_cast<size_t>(crash::kTrailEntries), lines.size());
  EXPECT_EQ("command Q", lines.back());
  EXPECT_EQ("request file" + std::to_string(3 * crash::kTrailEntries + 4), lines[lines.size() - 2]);
}

TEST(CrashTrail, HandsEveryReportOnAndCallsItsHook) {
  // Static because a capture-less lambda cannot reach a local variable; reset so a repeated run
  // starts at zero.
  static int hooks = 0;
  hooks = 0;
  CCrashTrail trail;
  Recorder next;
  trail.SetNext(&next);
  trail.SetActivityHook([] { ++hooks; });
  trail.OnContentRequest("a.png", "disk", 1, 0);
  trail.OnAnswer(L"r", L"1");
  trail.OnCommandStarting(L"X");
  trail.OnCommand(L"X", L"arg", true, 0);
  trail.OnStatementFailed("init.xml:3", "var", "why");
  trail.OnStage("load", 1);
  trail.OnMessageBox("text");
  EXPECT_EQ((std::vector<std::string>{"request a.png", "answer", "starting", "command with argument", "statement",
                                      "stage load", "box"}),
            next.seen);
  // Of the seven calls, only the command start and the stage ran the hook.
  EXPECT_EQ(2, hooks) << "before a command and at a stage";
  // Clearing the receiver stops forwarding, so the later stage adds nothing to seen.
  trail.SetNext(nullptr);
  trail.OnStage("after", 1);
  EXPECT_EQ(7u, next.seen.size());
}

// Guards against the shipped player copying every answer (megabytes for a large save) for a trail
// that keeps none: the texts are made only when a log is behind it.
TEST(CrashTrail, WantsAnswersOnlyForWhatItHandsThemTo) {
  CCrashTrail trail;
  // With no receiver behind it, the trail asks for no answer or argument texts.
  EXPECT_FALSE(trail.WantsDetail());
  Recorder next;
  trail.SetNext(&next);
  EXPECT_TRUE(trail.WantsDetail());
}

}  // namespace
