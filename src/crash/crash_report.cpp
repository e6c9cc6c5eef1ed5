/*
 * Turns the facts gathered about a crash into a CRLF-separated "key: value" report, and builds and
 * recognises the report's file names, all without allocating. A single Writer appends everything
 * into the caller's fixed buffer, so a report that does not fit is cut rather than overrun.
 * Address and Crash render the location and cause lines, and FormatCrashReport calls them in a
 * fixed order. CReportStems collects the file names found in the folder through IsReportFile and
 * orders them by byte value, which puts the zero-padded timestamps of ReportStem in time order.
 */
#include "crash/crash_report.h"

#include "base/version.h"

namespace crash {

namespace {

// Appends to a fixed buffer; what does not fit is dropped, and the text stays terminated.
class Writer {
 public:
  // A zero capacity leaves out untouched; every later write is then dropped, because Char needs
  // room for the character and its terminator.
  Writer(char* out, size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_) out_[0] = 0;
  }
  void Text(const char* s) {
    for (; s && *s; ++s) Char(*s);
  }
  void Char(char c) {
    // Keeps one byte for the terminator: with capacity 4, at most three characters are stored.
    if (length_ + 1 >= capacity_) return;
    out_[length_++] = c;
    out_[length_] = 0;
  }
  // Digits are collected least significant first, padded with zeros to minDigits, then emitted in
  // reverse. For example, Hex(0x1F, 8) writes "0000001F".
  void Hex(uint64_t value, int minDigits) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[value & 15];
      value >>= 4;
    } while (value && n < 16);
    while (n < minDigits && n < 16) digits[n++] = '0';
    while (n) Char(digits[--n]);
  }
  // Same as Hex but lowercase and with no padding, so module offsets read as "+0x1234".
  void LowerHex(uint64_t value) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value && n < 16);
    while (n) Char(digits[--n]);
  }
  // Decimal(7, 2) writes "07". minDigits pads the date fields and the process id in ReportStem.
  void Decimal(uint64_t value, int minDigits = 1) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value && n < 20);
    while (n < minDigits && n < 20) digits[n++] = '0';
    while (n) Char(digits[--n]);
  }
  void Key(const char* key) {
    Text(key);
    Text(": ");
  }
  void EndLine() { Text("\r\n"); }
  size_t Length() const { return length_; }

 private:
  char* out_;
  size_t capacity_;
  size_t length_ = 0;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares ASCII case-insensitively and requires both strings to end together, so "a.TXT" matches
// ".txt" only as a whole string.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

// Returns the part after the last '\\' or '/', or the whole path when it has neither.
const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// A valid module index gives the offset from that module's base. With base 0x10000000 and address
// 0x10001234, the text is "name+0x1234". Without a valid index, the raw address is padded to eight
// hex digits, as in "unknown (0x00401000)".
void Address(Writer& w, const CrashFacts& facts, const CodeAddress& a) {
  if (a.module >= 0 && a.module < facts.moduleCount) {
    const ModuleFacts& m = facts.modules[a.module];
    w.Text(m.name);
    w.Text("+0x");
    w.LowerHex(a.address - m.base);
  } else {
    w.Text("unknown (0x");
    w.Hex(a.address, 8);
    w.Char(')');
  }
}

// Abort and termination lines end here. Only exceptions go on to the code, and to the access kind
// when access is set: 1 is writing, 8 is executing, and any other value is reading.
void Crash(Writer& w, const CrashFacts& facts) {
  switch (facts.kind) {
    case CrashKind::kAbort: w.Text("abort (the C runtime ended the program)"); return;
    case CrashKind::kTermination:
      w.Text("C++ termination");
      // An empty detail means the type of the uncaught exception was not known, so the parenthesis
      // is omitted.
      if (facts.detail[0]) {
        w.Text(" (uncaught exception of type ");
        w.Text(facts.detail);
        w.Char(')');
      }
      return;
    case CrashKind::kException: break;
  }
  const char* name = ExceptionName(facts.code);
  w.Text(name ? name : "exception");
  w.Text(" (0x");
  w.Hex(facts.code, 8);
  w.Char(')');
  if (facts.access >= 0) {
    w.Text(facts.access == 1 ? " writing" : facts.access == 8 ? " executing" : " reading");
    w.Text(" address 0x");
    w.Hex(facts.accessAddress, 8);
  }
}

}  // namespace

const char* ExceptionName(uint32_t code) {
  switch (code) {
    case 0xC0000005u: return "access violation";
    case 0xC0000006u: return "in-page error";
    case 0xC000001Du: return "illegal instruction";
    case 0xC0000025u: return "non-continuable exception";
    case 0xC0000026u: return "invalid disposition";
    case 0xC000008Cu: return "array bounds exceeded";
    case 0xC000008Du: return "floating-point denormal operand";
    case 0xC000008Eu: return "floating-point division by zero";
    case 0xC000008Fu: return "floating-point inexact result";
    case 0xC0000090u: return "floating-point invalid operation";
    case 0xC0000091u: return "floating-point overflow";
    case 0xC0000092u: return "floating-point stack check";
    case 0xC0000093u: return "floating-point underflow";
    case 0xC0000094u: return "integer division by zero";
    case 0xC0000095u: return "integer overflow";
    case 0xC0000096u: return "privileged instruction";
    case 0xC00000FDu: return "stack overflow";
    case 0xC0000409u: return "stack buffer overrun";
    case 0xC0000374u: return "heap corruption";
    case 0x80000003u: return "breakpoint";
    case 0x80000002u: return "misaligned data";
    case 0xE06D7363u: return "Visual C++ exception";
    default: return nullptr;
  }
}

// Returns the characters copied, not counting the terminator. A null text yields an empty string,
// and a zero capacity writes nothing.
size_t CopyText(char* out, size_t capacity, const char* text) {
  if (!capacity) return 0;
  size_t n = 0;
  for (; text && text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
  return n;
}

// Only a non-empty path that equals a non-empty pluginPath, ignoring case, is the plug-in. A null
// path still clears isPlugin and gives "".
const char* ReportModuleName(const char* path, const char* pluginPath, bool* isPlugin) {
  const bool plugin = path && *path && pluginPath && *pluginPath && SameNoCase(path, pluginPath);
  if (isPlugin) *isPlugin = plugin;
  if (!path) return "";
  return plugin ? kPluginModuleName : BaseName(path);
}

// "%1" and "%2" are replaced by one and two; any other '%' is copied as it is. For example,
// L"Saved %1" with one L"a.txt" becomes L"Saved a.txt". The ++p skips the digit, and room keeps
// the terminator's slot.
void ComposeBoxText(const wchar_t* text, const wchar_t* one, const wchar_t* two, wchar_t* out, size_t capacity) {
  if (!capacity) return;
  size_t at = 0;
  const size_t room = capacity - 1;
  for (const wchar_t* p = text; p && *p && at < room; ++p) {
    if (p[0] == L'%' && (p[1] == L'1' || p[1] == L'2')) {
      for (const wchar_t* s = p[1] == L'1' ? one : two; s && *s && at < room; ++s) out[at++] = *s;
      ++p;
      continue;
    }
    out[at++] = *p;
  }
  out[at] = 0;
}

// Produces, for example, "crash-20240501-123456-00032". The process id is padded to at least five
// digits, and the whole name is cut to kFileNameBytes.
void ReportStem(const CrashFacts& facts, uint32_t processId, char (&out)[kFileNameBytes]) {
  Writer w(out, sizeof out);
  w.Text("crash-");
  w.Decimal(static_cast<uint64_t>(facts.year), 4);
  w.Decimal(static_cast<uint64_t>(facts.month), 2);
  w.Decimal(static_cast<uint64_t>(facts.day), 2);
  w.Char('-');
  w.Decimal(static_cast<uint64_t>(facts.hour), 2);
  w.Decimal(static_cast<uint64_t>(facts.minute), 2);
  w.Decimal(static_cast<uint64_t>(facts.second), 2);
  w.Char('-');
  w.Decimal(processId, 5);
}

// Checks the exact shape and stops at the first mismatch, so a shorter name fails on its
// terminator before any read past it. For "crash-20240501-123456-00032.txt", stemLength is 27:
// everything before the extension.
bool IsReportFile(const char* name, size_t* stemLength) {
  // crash-YYYYMMDD-HHMMSS-<digits>.txt or .dmp
  const char prefix[] = "crash-";
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (name[i] != prefix[i]) return false;
  auto digits = [&](int count) {
    for (int k = 0; k < count; ++k, ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  if (!digits(8) || name[i++] != '-' || !digits(6) || name[i++] != '-') return false;
  size_t start = i;
  while (name[i] >= '0' && name[i] <= '9' && i - start < 10) ++i;
  if (i == start) return false;
  size_t stem = i;
  if (!(SameNoCase(name + i, ".txt") || SameNoCase(name + i, ".dmp"))) return false;
  if (stemLength) *stemLength = stem;
  return true;
}

bool CReportStems::Add(const char* name) {
  size_t stem = 0;
  // Names that are not report files, or whose stem would not fit a table row, are ignored and
  // still count as handled, so true is returned.
  if (!name || !IsReportFile(name, &stem) || stem >= sizeof stems_[0]) return true;
  for (int i = 0; i < count_; ++i) {
    size_t k = 0;
    while (k < stem && stems_[i][k] == name[k]) ++k;
    if (k == stem && stems_[i][k] == 0) return true;  // its other file
  }
  if (count_ >= kCapacity) return false;
  for (size_t k = 0; k < stem; ++k) stems_[count_][k] = name[k];
  stems_[count_][stem] = 0;
  ++count_;
  return true;
}

// Insertion sort by unsigned byte order, using a local buffer for the moving stem so the table
// needs no other storage.
void CReportStems::Sort() {
  auto less = [](const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
  };
  for (int i = 1; i < count_; ++i) {
    char moving[kFileNameBytes];
    CopyText(moving, sizeof moving, stems_[i]);
    int j = i;
    for (; j > 0 && less(moving, stems_[j - 1]); --j) CopyText(stems_[j], sizeof stems_[j], stems_[j - 1]);
    CopyText(stems_[j], sizeof stems_[j], moving);
  }
}

// Sections are written in a fixed order. The caller line appears only when caller indexes a
// recorded frame, and the stack, module and trail lines are capped at their array sizes. Trail
// entries still of kind kNone are skipped. The returned length excludes the terminator.
size_t FormatCrashReport(const CrashFacts& facts, char* out, size_t capacity) {
  Writer w(out, capacity);
  w.Text(PRODUCT_NAME " ");
  w.Text(kReportTitle);
  w.EndLine();

  w.Key(kKeyDate);
  w.Decimal(static_cast<uint64_t>(facts.year), 4);
  w.Char('-');
  w.Decimal(static_cast<uint64_t>(facts.month), 2);
  w.Char('-');
  w.Decimal(static_cast<uint64_t>(facts.day), 2);
  w.Char(' ');
  w.Decimal(static_cast<uint64_t>(facts.hour), 2);
  w.Char(':');
  w.Decimal(static_cast<uint64_t>(facts.minute), 2);
  w.Char(':');
  w.Decimal(static_cast<uint64_t>(facts.second), 2);
  w.EndLine();

  w.Key(kKeyPlayer);
  w.Text(facts.version);
  if (facts.executable[0]) {
    w.Char(' ');
    w.Text(facts.executable);
  }
  if (facts.executableBuildId[0]) {
    w.Text(" build ");
    w.Text(facts.executableBuildId);
  }
  w.EndLine();

  w.Key(kKeyGame);
  w.Text(facts.game[0] ? facts.game : "(not named yet)");
  w.EndLine();

  w.Key(kKeyCrash);
  Crash(w, facts);
  w.EndLine();

  w.Key(kKeyIn);
  Address(w, facts, facts.where);
  w.EndLine();

  if (facts.caller >= 0 && facts.caller < facts.frameCount) {
    w.Key(kKeyCaller);
    Address(w, facts, facts.frames[facts.caller]);
    w.EndLine();
  }

  w.Key(kKeyThread);
  w.Text(facts.mainThread ? "main" : "other");
  w.Text(" (id ");
  w.Decimal(facts.threadId);
  w.Char(')');
  w.EndLine();

  if (facts.frameCount > 0) {
    w.Key(kKeyStack);
    for (int i = 0; i < facts.frameCount && i < kMaxFrames; ++i) {
      if (i) w.Char(' ');
      Address(w, facts, facts.frames[i]);
    }
    w.EndLine();
  }

  for (int i = 0; i < facts.moduleCount && i < kMaxModules; ++i) {
    const ModuleFacts& m = facts.modules[i];
    w.Key(kKeyModule);
    w.Text(m.name);
    w.Text(" build ");
    w.Text(m.buildId[0] ? m.buildId : "none");
    w.Text(" at ");
    w.Text(m.path);
    if (m.plugin) w.Text(kPluginMark);
    w.EndLine();
  }

  for (int i = 0; i < facts.trailCount && i < kTrailEntries; ++i) {
    const TrailEntry& e = facts.trail[i];
    if (e.kind == TrailKind::kNone) continue;
    w.Key(kKeyRecent);
    w.Text(e.kind == TrailKind::kCommand ? "command " : "request ");
    w.Text(e.text);
    if (e.kind == TrailKind::kCommand && !e.finished) w.Text(kRunningMark);
    if (e.kind == TrailKind::kRequest && e.missing) w.Text(kMissingMark);
    w.EndLine();
  }

  w.Key(kKeyMinidump);
  w.Text(facts.minidump[0] ? facts.minidump : "none");
  w.EndLine();
  return w.Length();
}

}  // namespace crash
