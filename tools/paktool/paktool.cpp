/*
 * Implements the paktool command line. RunPakTool handles help and version, parses options into
 * Args, rejects options that don't apply to the command, and dispatches to one command function.
 * Each command that reads a package opens it through Open, which maps the file and parses its
 * directory, then reads entries by index with ExtractEntry under the content key or the --key
 * value. Extract checks every selected name with SafeRelative before it writes anything. Verify
 * first asks StoreKindOf whether the file is a player store; if so it decodes each entry as that
 * kind's record, otherwise it only checks that each entry extracts.
 */
#include "paktool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/version.h"
#include "content/mapped_file.h"
#include "content/package.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "persist/store_names.h"
#include "store_view.h"

namespace fs = std::filesystem;

namespace {

// Written to standard error when no command is given and to standard output for help. The exit
// codes it lists are the ones the command functions return.
const char kUsage[] =
    "usage: paktool <command> [options] ...\n"
    "  pack [--stored] [--key KEY] FOLDER PACKAGE   pack every file under FOLDER (sorted names)\n"
    "  list PACKAGE                                 name, stored size, unpacked size, mode\n"
    "  extract [--key KEY] PACKAGE FOLDER [NAME...] extract all or the named entries into FOLDER\n"
    "  cat [--key KEY] PACKAGE NAME                 write one entry to standard output\n"
    "  verify [--key KEY] PACKAGE                   check that every entry extracts; for the\n"
    "                                               player's store files also that every entry\n"
    "                                               decodes, naming the kind of file\n"
    "The player's own files (read only; the build's store keys):\n"
    "  saves [--key KEY] [--json] FILE              a save-set file: slots, titles and data\n"
    "  scores [--key KEY] [--json] FILE             bstscore.dat: every table's texts in order\n"
    "  registry [--key KEY] [--json] FILE           localrgs.dat: every scope's names and values\n"
    "Entries are compressed and scrambled with the build's content key unless --stored is given;\n"
    "--key \"\" means no scrambling. Exit codes: 0 done, 1 failed, 2 bad usage.\n"
    "paktool --version prints the version.\n";

// key starts as the build's content key. keyGiven tells the store commands and verify to use key
// instead of a store's own key.
struct Args {
  bool stored = false;
  bool json = false;
  bool keyGiven = false;
  std::string key = kDefaultContentKey;
  std::vector<std::string> rest;
};

// Options may come anywhere after the command.
bool ParseArgs(int argc, const char* const* argv, Args* a, std::string* error) {
  // Scanning starts at 2 because argv[1] is the command. An empty string and a lone "-" are kept
  // as positional arguments.
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--stored") {
      a->stored = true;
    } else if (s == "--json") {
      a->json = true;
    } else if (s == "--key") {
      if (i + 1 >= argc) {
        *error = "--key needs a value";
        return false;
      }
      a->key = argv[++i];
      a->keyGiven = true;
    } else if (s.size() > 6 && s.compare(0, 6, "--key=") == 0) {
      a->key = s.substr(6);
      a->keyGiven = true;
    } else if (s.size() > 1 && s[0] == '-' && s != "-") {
      *error = "unknown option " + s;
      return false;
    } else {
      a->rest.push_back(s);
    }
  }
  return true;
}

// Formats only the low byte as two hex digits, e.g. 74 gives 0x4A.
std::string Hex(unsigned v) {
  static const char d[] = "0123456789ABCDEF";
  return std::string("0x") + d[(v >> 4) & 15] + d[v & 15];
}

// Why a file that ParsePackage refused is not a usable package, in words.
std::string Diagnose(CBaseBuffer& b) {
  // Repeats the header checks in order, so the message names the first part of the file that is
  // wrong.
  const unsigned char* p = b.GetBytes();
  int32_t n = b.GetSize();
  if (n < 4) return "not a package (too short)";
  if (p[0] != kPackageMagic) return "not a package (bad magic " + Hex(p[0]) + ")";
  if (p[1] != kModeStored && p[1] != kModeCompressed) return "bad mode " + std::to_string(p[1]);
  // The directory length is little-endian in bytes 2 and 3: bytes 0x20 0x01 give 288.
  unsigned len = p[2] | (p[3] << 8);
  if (len < 10) return "directory length " + std::to_string(len) + " is below 10";
  if (4 + static_cast<int64_t>(len) > n) return "directory runs past the end of the file";
  if (p[1] == kModeCompressed) {
    CSmartBuffer dir;
    if (!DecompressBuffer(p + 4, static_cast<int32_t>(len), nullptr, &dir)) return "compressed directory is corrupt";
  }
  // When every header check passes, the remaining cause is reported as bad records inside the
  // directory.
  return "corrupt directory (records or entry data run past their block)";
}

// A heap-allocated holder for the parsed directory, so Open can return null on failure while
// commands take the directory by reference.
struct OpenedPackage {
  PackageDirectory directory;
};

// Maps and parses path; on failure prints one line and returns null.
std::unique_ptr<OpenedPackage> Open(const std::string& path, std::ostream& err) {
  auto view = std::make_unique<CMappedFileBuffer>();
  std::error_code ec;
  // Checked first so that a missing path gets its own message. The error_code overload keeps
  // exists from throwing.
  if (!fs::exists(path, ec)) {
    err << "paktool: " << path << ": no such file\n";
    return nullptr;
  }
  if (FAILED(view->Open(path.c_str()))) {
    err << "paktool: " << path << ": cannot read (empty, a folder, or no access)\n";
    return nullptr;
  }
  auto pkg = std::make_unique<OpenedPackage>();
  // The mapped view moves into the directory, which is why the failure message below reads the
  // bytes back through directory.bytes.
  if (!ParsePackage(std::move(view), &pkg->directory)) {
    err << "paktool: " << path << ": " << Diagnose(*pkg->directory.bytes) << "\n";
    return nullptr;
  }
  return pkg;
}

const char* ModeName(const PackageDirectory& d) { return d.mode == kModeCompressed ? "compressed" : "stored"; }

std::string ToSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// An entry name that stays inside the target folder: relative, no drive, no ".." step.
bool SafeRelative(const std::string& name) {
  std::string s = ToSlashes(name);
  if (s.empty() || s[0] == '/') return false;
  if (s.find(':') != std::string::npos) return false;  // drive letters, streams
  size_t start = 0;
  // The loop condition start <= size means the part after the last '/' is also checked. "a/../b"
  // fails at its second part, while "a..b" passes, since only a whole ".." step counts.
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(start, end - start);
    if (part == "..") return false;
    start = end + 1;
  }
  // A name ending in '/' names a folder, not a file.
  return s.back() != '/';
}

// Creates or truncates the file, so a zero-length entry still leaves an empty file. The result
// reflects both the open and the write.
bool WriteFile(const fs::path& path, const unsigned char* data, size_t n) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (n) f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(f);
}

// Exits with 2 for a wrong argument count and with 1 for any read, build or write failure.
int Pack(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() != 2) {
    err << "paktool: pack needs FOLDER and PACKAGE\n";
    return 2;
  }
  const fs::path folder = a.rest[0];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    err << "paktool: " << a.rest[0] << ": not a folder\n";
    return 1;
  }
  std::vector<std::string> names;
  // The error_code form stops at the first failure instead of throwing, and that failure is
  // reported after the loop. Only regular files are taken, named relative to the folder with '/'
  // separators.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(ToSlashes(fs::relative(it->path(), folder, ec).string()));
  }
  if (ec) {
    err << "paktool: " << a.rest[0] << ": " << ec.message() << "\n";
    return 1;
  }
  // Byte order of the names: the same folder always gives the same package.
  std::sort(names.begin(), names.end());
  std::vector<PackageSource> sources;
  sources.reserve(names.size());
  for (const std::string& name : names) {
    std::ifstream f(folder / fs::path(name), std::ios::binary);
    if (!f) {
      err << "paktool: " << name << ": cannot read\n";
      return 1;
    }
    PackageSource s;
    s.name = name;
    s.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    sources.push_back(std::move(s));
  }
  std::vector<unsigned char> bytes;
  std::string error;
  // Compression is on unless --stored is given, and the key text is passed unchanged, including an
  // empty one.
  if (!BuildPackage(sources, !a.stored, a.key.c_str(), &bytes, &error)) {
    err << "paktool: " << error << "\n";
    return 1;
  }
  if (!WriteFile(a.rest[1], bytes.data(), bytes.size())) {
    err << "paktool: " << a.rest[1] << ": cannot write\n";
    return 1;
  }
  out << "packed " << sources.size() << " entries into " << a.rest[1] << " (" << bytes.size() << " bytes, "
      << (a.stored ? "stored" : "compressed") << ")\n";
  return 0;
}

int List(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() != 1) {
    err << "paktool: list needs PACKAGE\n";
    return 2;
  }
  auto pkg = Open(a.rest[0], err);
  if (!pkg) return 1;
  const PackageDirectory& d = pkg->directory;
  // One tab-separated line per entry in directory order. The mode is the package's, so it is the
  // same on every line.
  for (int i = 0; i < d.count; ++i) {
    out << ToSlashes(d.entries[i].name) << '\t' << d.entries[i].storedSize << '\t' << d.entries[i].unpackedSize << '\t'
        << ModeName(d) << '\n';
  }
  return 0;
}

// Index of the entry named name ('/' or '\\', any case), or -1 with a message.
int Lookup(PackageDirectory& d, const std::string& name, const std::string& package, std::ostream& err) {
  std::string n = name;
  // The lookup uses backslash separators, so a name typed with '/' still finds its entry.
  std::replace(n.begin(), n.end(), '/', '\\');
  int i = FindEntryIndex(&d, n.c_str());
  if (i < 0) err << "paktool: " << package << ": no entry named " << name << "\n";
  return i;
}

bool Extract(PackageDirectory& d, int i, const std::string& key, CSmartBuffer* buf, const std::string& package,
             std::ostream& err) {
  if (ExtractEntry(&d, i, key.c_str(), buf)) return true;
  err << "paktool: " << package << ": entry " << ToSlashes(d.entries[i].name)
      << " does not extract (wrong key or corrupt data)\n";
  return false;
}

// Any unknown name stops the command before anything is written. With no names, every entry is
// taken in directory order; a name given twice is extracted twice.
int ExtractCmd(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() < 2) {
    err << "paktool: extract needs PACKAGE and FOLDER\n";
    return 2;
  }
  auto pkg = Open(a.rest[0], err);
  if (!pkg) return 1;
  PackageDirectory& d = pkg->directory;
  std::vector<int> which;
  for (size_t k = 2; k < a.rest.size(); ++k) {
    int i = Lookup(d, a.rest[k], a.rest[0], err);
    if (i < 0) return 1;
    which.push_back(i);
  }
  if (a.rest.size() == 2)
    for (int i = 0; i < d.count; ++i) which.push_back(i);
  // Every name is checked before anything is written.
  for (int i : which) {
    if (!SafeRelative(d.entries[i].name)) {
      err << "paktool: " << a.rest[0] << ": refusing entry " << ToSlashes(d.entries[i].name)
          << " (it would leave the target folder)\n";
      return 1;
    }
  }
  const fs::path folder = a.rest[1];
  for (int i : which) {
    CSmartBuffer buf;
    if (!Extract(d, i, a.key, &buf, a.rest[0], err)) return 1;
    fs::path target = folder / fs::path(ToSlashes(d.entries[i].name));
    std::error_code ec;
    // Failures here are ignored; a folder that cannot be made shows up as the write failure below.
    fs::create_directories(target.parent_path(), ec);
    if (!WriteFile(target, buf.GetData(), static_cast<size_t>(buf.GetSize()))) {
      err << "paktool: " << target.string() << ": cannot write\n";
      return 1;
    }
  }
  out << "extracted " << which.size() << " entries into " << a.rest[1] << "\n";
  return 0;
}

// Nothing but the entry's bytes goes to out, so any message goes to err.
int Cat(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() != 2) {
    err << "paktool: cat needs PACKAGE and NAME\n";
    return 2;
  }
  auto pkg = Open(a.rest[0], err);
  if (!pkg) return 1;
  int i = Lookup(pkg->directory, a.rest[1], a.rest[0], err);
  if (i < 0) return 1;
  CSmartBuffer buf;
  if (!Extract(pkg->directory, i, a.key, &buf, a.rest[0], err)) return 1;
  out.write(reinterpret_cast<const char*>(buf.GetData()), buf.GetSize());
  out.flush();
  return 0;
}

// Returns true as soon as one entry extracts under key. A package with no entries gives false.
bool AnyExtracts(PackageDirectory& d, const char* key) {
  for (int i = 0; i < d.count; ++i) {
    CSmartBuffer buf;
    if (ExtractEntry(&d, i, key, &buf)) return true;
  }
  return false;
}

// With --key: the stores' own file names say the kind; any other file is the store whose record
// every entry holds exactly, if there is one.
bool DecodingKind(PackageDirectory& d, const std::string& key, const std::string& path, StoreKind* kind) {
  std::string file = fs::path(path).filename().string();
  // Only ASCII A-Z are lowered, so the comparison with the store file names ignores their case.
  std::transform(file.begin(), file.end(), file.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  if (file == kHighScoreFile || file == kRegistryFile) {
    *kind = file == kHighScoreFile ? StoreKind::kScores : StoreKind::kRegistry;
    return true;
  }
  // The kinds are tried in this order, and the first whose record every entry holds exactly, with
  // no bytes left over, wins.
  std::vector<StoreKind> order = {StoreKind::kSaves, StoreKind::kScores, StoreKind::kRegistry};
  for (StoreKind k : order) {
    // Starting from d.count > 0 keeps an empty package from matching every kind.
    bool all = d.count > 0;
    for (int i = 0; all && i < d.count; ++i) {
      CSmartBuffer buf;
      size_t trailing = 0;
      all = ExtractEntry(&d, i, key.c_str(), &buf) &&
            CheckStoreEntry(k, buf.GetData(), static_cast<size_t>(buf.GetSize()), nullptr, &trailing) && trailing == 0;
    }
    if (all) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Which kind of file this is: the build's keys tell (the first under which an entry extracts); with
// --key, the record format that every entry holds.
bool StoreKindOf(PackageDirectory& d, const Args& a, StoreKind* kind) {
  if (a.keyGiven) return DecodingKind(d, a.key, a.rest[0], kind);
  // A file with any entry that extracts under the content key is treated as a plain package, not a
  // store.
  if (AnyExtracts(d, kDefaultContentKey)) return false;
  for (StoreKind k : {StoreKind::kSaves, StoreKind::kScores, StoreKind::kRegistry}) {
    if (AnyExtracts(d, StoreKey(k))) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Stops with 1 at the first entry that fails to extract or decode. Bytes after a record only bring
// a warning.
int VerifyStore(StoreKind kind, PackageDirectory& d, const std::string& key, const std::string& path, std::ostream& out,
                std::ostream& err) {
  for (int i = 0; i < d.count; ++i) {
    const PackageEntry& e = d.entries[i];
    std::string name = QuotedText(e.name, std::strlen(e.name));
    CSmartBuffer buf;
    if (!ExtractEntry(&d, i, key.c_str(), &buf)) {
      err << "paktool: " << path << ": " << StoreKindName(kind) << ": entry " << name
          << " does not extract (wrong key or corrupt data)\n";
      return 1;
    }
    std::string reason;
    size_t trailing = 0;
    if (!CheckStoreEntry(kind, buf.GetData(), static_cast<size_t>(buf.GetSize()), &reason, &trailing)) {
      err << "paktool: " << path << ": " << StoreKindName(kind) << ": entry " << name << " does not decode: " << reason
          << "\n";
      return 1;
    }
    if (trailing > 0) {
      err << "paktool: warning: " << path << ": entry " << name << " has " << trailing
          << " bytes after its record (the player ignores them)\n";
    }
  }
  out << path << ": ok, " << StoreKindName(kind) << ", " << StoreEntryCount(kind, d.count) << ", every entry decodes\n";
  return 0;
}

int Verify(const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() != 1) {
    err << "paktool: verify needs PACKAGE\n";
    return 2;
  }
  auto pkg = Open(a.rest[0], err);
  if (!pkg) return 1;
  PackageDirectory& d = pkg->directory;
  StoreKind kind;
  // A store is verified with the --key value if one was given, otherwise with that store's own
  // key.
  if (StoreKindOf(d, a, &kind)) return VerifyStore(kind, d, a.keyGiven ? a.key : StoreKey(kind), a.rest[0], out, err);
  for (int i = 0; i < d.count; ++i) {
    CSmartBuffer buf;
    if (!Extract(d, i, a.key, &buf, a.rest[0], err)) return 1;
    // The player never reads the unpacked size; a mismatch is worth a word, not a failure.
    if (static_cast<uint32_t>(buf.GetSize()) != d.entries[i].unpackedSize) {
      err << "paktool: warning: " << a.rest[0] << ": entry " << ToSlashes(d.entries[i].name) << " unpacks to "
          << buf.GetSize() << " bytes, the directory says " << d.entries[i].unpackedSize << "\n";
    }
  }
  out << a.rest[0] << ": ok, " << d.count << " entries, " << ModeName(d) << "\n";
  return 0;
}

// Exits with 2 unless exactly one FILE is given. Without --key, the store's own key is used rather
// than the content key.
int ShowStore(StoreKind kind, const std::string& cmd, const Args& a, std::ostream& out, std::ostream& err) {
  if (a.rest.size() != 1) {
    err << "paktool: " << cmd << " needs FILE\n";
    return 2;
  }
  auto pkg = Open(a.rest[0], err);
  if (!pkg) return 1;
  std::string text, error;
  if (!RenderStore(kind, &pkg->directory, a.keyGiven ? a.key.c_str() : StoreKey(kind), a.json, &text, &error)) {
    err << "paktool: " << a.rest[0] << ": " << error << "\n";
    return 1;
  }
  out << text;
  return 0;
}

}  // namespace

// The order of checks matters. Help and version come before option parsing. pack runs before the
// --stored check, so only pack accepts that option. The three store commands run before the --json
// check, so only they accept it.
int RunPakTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc < 2) {
    err << kUsage;
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    out << kUsage;
    return 0;
  }
  if (cmd == "--version") {
    out << "paktool " PRODUCT_VERSION "\n";
    return 0;
  }
  Args a;
  std::string error;
  if (!ParseArgs(argc, argv, &a, &error)) {
    err << "paktool: " << error << "\n";
    return 2;
  }
  if (cmd == "pack") return Pack(a, out, err);
  if (a.stored) {
    err << "paktool: --stored only applies to pack\n";
    return 2;
  }
  if (cmd == "saves") return ShowStore(StoreKind::kSaves, cmd, a, out, err);
  if (cmd == "scores") return ShowStore(StoreKind::kScores, cmd, a, out, err);
  if (cmd == "registry") return ShowStore(StoreKind::kRegistry, cmd, a, out, err);
  if (a.json) {
    err << "paktool: --json only applies to saves, scores and registry\n";
    return 2;
  }
  if (cmd == "list") return List(a, out, err);
  if (cmd == "extract") return ExtractCmd(a, out, err);
  if (cmd == "cat") return Cat(a, out, err);
  if (cmd == "verify") return Verify(a, out, err);
  err << "paktool: unknown command " << cmd << " (see paktool --help)\n";
  return 2;
}
