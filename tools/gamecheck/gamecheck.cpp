/*
 * Runs the gamecheck command line in one of two ways: a crash report read alone, or a dry run of a
 * game folder. The dry run can take a diagnostics log merged into its report, and prints as text
 * or JSON. CheckGame builds a CheckContext and a recording CCheckPlayer, then reports every .pak
 * and add-on. Next it loads init.xml, lints the script, executes it under the player's statement
 * observer and sorts the findings. The exit code is 2 for bad usage or unreadable input, 1 when
 * the report holds errors, else 0.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/version.h"
#include "check_player.h"
#include "crash_reader.h"
#include "content/package.h"
#include "content/paths.h"
#include "content/file_loader.h"
#include "game_folder.h"
#include "gamecheck.h"
#include "log_reader.h"
#include "script/addons.h"
#include "script/script_engine.h"
#include "script_lint.h"

namespace gamecheck {

namespace {

const char kUsage[] =
    "usage: gamecheck [--json] [--log FILE] [FOLDER]\n"
    "       gamecheck --crash FILE\n"
    "       gamecheck --version\n"
    "Dry-runs the game in FOLDER (default: the current folder) as the player would: its packages\n"
    "and add-ons, init.xml with its includes, defines and add-ons, run against a player that only\n"
    "records. Prints what the game would get and every finding; --json prints the same as JSON.\n"
    "--log FILE merges a log of player-diag.exe (player-diag.log) from a real run: files the movie\n"
    "asked for that nothing held, commands the player does not know, failed statements, error boxes.\n"
    "--crash FILE reads a crash report of the player (crashes\\crash-*.txt in the game's data folder)\n"
    "and says in one line which module failed and what the movie was doing.\n"
    "Exit codes: 0 no errors (warnings allowed), 1 errors, 2 bad usage.\n";

// Report names use '/'; the loader is given paths with '\' (Backslashed).
std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string Backslashed(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Records one package in the report. If it cannot be opened, it is an error with opened left
// false. Otherwise each entry is extracted with the default key, and every entry that fails is
// listed as damaged and reported.
void ReportPackage(CheckContext& c, CFileLoader& loader, const std::string& name, bool addOn) {
  PackageInfo info;
  info.name = Slashed(name);
  info.addOn = addOn;
  PackageDirectory* directory = nullptr;
  // The same path form the loader opens it under, so the check and the run share one parse.
  if (FAILED(loader.OpenPackage(Backslashed(c.folder + name).c_str(), &directory)) || !directory) {
    c.Add(Severity::kError, Origin::kPackages, "package-unreadable", nullptr, info.name,
          info.name + " is not a package the player can read: it is skipped, with everything in it");
    c.report->packages.push_back(info);
    return;
  }
  info.opened = true;
  info.entries = directory->count;
  for (int i = 0; i < directory->count; ++i) {
    CSmartBuffer bytes;
    if (ExtractEntry(directory, i, kDefaultContentKey, &bytes)) continue;
    std::string entry = Slashed(directory->entries[i].name);
    info.damaged.push_back(entry);
    c.Add(Severity::kError, Origin::kPackages, "package-damaged", nullptr, info.name + ": " + entry,
          info.name + ": entry " + entry + " does not extract (damaged, or packed with another key)");
  }
  c.report->packages.push_back(info);
}

// Packages are asked before the disk, so a name held in both is reported as "package".
std::string Served(CFileLoader& loader, const std::string& name) {
  if (loader.LoadFromPackages(name.c_str(), nullptr, nullptr).Found()) return "package";
  if (loader.LoadFromDisk(name.c_str()).Found()) return "disk";
  return "missing";
}

// Packages first; then file by file, in the order the files were first named, by line (findings
// of one place keep their order); then the findings of the whole run.
void SortFindings(Report* report) {
  // emplace keeps the first index a file gets, so files rank in the order they first appear; every
  // file is in the map before sorting, so fileOrder[] below adds none.
  std::map<std::string, size_t> fileOrder;
  for (const Finding& f : report->findings) fileOrder.emplace(f.file, fileOrder.size());
  // Package findings come first, then findings tied to a file, then those with no file.
  auto rank = [](const Finding& f) { return f.origin == Origin::kPackages ? 0 : f.file.empty() ? 2 : 1; };
  std::stable_sort(report->findings.begin(), report->findings.end(), [&](const Finding& a, const Finding& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    if (a.file != b.file) return fileOrder[a.file] < fileOrder[b.file];
    return a.line < b.line;
  });
}

}  // namespace

bool CheckGame(const std::string& folderArg, Report* report) {
  // An empty result means the argument is no folder; the caller turns false into exit code 2.
  std::string folder = GameFolder(folderArg);
  if (folder.empty()) return false;
  report->folder = folder;

  CheckContext c;
  c.report = report;
  c.folder = folder;
  CCheckPlayer player(&c);
  CFileLoader& loader = player.Core().Loader();
  loader.SetGameFolder(folder.c_str());
  c.loader = &loader;
  // The lambda holds a reference into player, so c.served is only usable while this call runs.
  c.served = [&loader](const std::string& name) { return Served(loader, name); };
  // The command codes the processor knows and the configuration key names are copied into the
  // context for the lints.
  for (const auto& entry : player.Core().Processor().Table().Items()) c.codes.push_back(CSmallStr(entry.code).Text());
  for (const char* key : player.Core().Keys().Names()) c.keys.insert(key);

  for (const std::string& pak : FilesEndingIn(folder, ".pak")) ReportPackage(c, loader, pak, false);
  std::vector<std::string> addOns;
  std::vector<CSmallStr> addOnFiles;
  // Add-ons are looked for only in the Addons/ subfolder, and named "Addons\..." in the loader's
  // form, for both the package report and LoadAddOns.
  for (const std::string& ulm : FilesEndingIn(folder + "Addons/", ".ulm")) {
    addOns.push_back("Addons\\" + ulm);
    addOnFiles.push_back(CSmallStr(addOns.back().c_str()));
    ReportPackage(c, loader, addOns.back(), true);
  }

  CScriptEngine& engine = player.Core().Engine();
  CMainFrameCtx frame;
  // The observer is cleared on both returns, because player is a local and the engine must not
  // keep a pointer to it.
  engine.SetStatementObserver(&player);
  if (FAILED(engine.LoadStartScript())) {
    // The message depends on whether any package or disk file holds init.xml at all.
    c.Add(Severity::kError, Origin::kScript, "no-start-script", nullptr, "init.xml",
          Served(loader, "init.xml") == "missing"
              ? "no package and no file in the folder holds init.xml: the player says \"Unable to initialize. Game "
                "reinstallation may be required!\" and stops"
              : "init.xml holds no element: the player says \"Unable to initialize. Game reinstallation may be "
                "required!\" and stops");
    engine.SetStatementObserver(nullptr);
    SortFindings(report);
    return true;
  }
  report->scriptLoaded = true;
  // The add-ons are read as the player reads them from its current folder (FOLDER stands for both).
  LoadAddOns(engine, addOnFiles);

  CXMLElement* script = engine.Script();
  report->functions = ListFunctions(c, script);
  // c.functions is filled before either lint runs.
  for (const FunctionInfo& f : report->functions) c.functions.insert(f.name);
  LintPreparedScript(c, script);
  LintScriptFiles(c, &loader, addOns);

  // The frame is a local too, so the parent is unset again before returning.
  engine.SetParent(&frame);
  engine.Execute(script, &engine);
  // Clears the context's current statement once the run ends, before Finish adds the findings of
  // the whole run.
  c.current = nullptr;
  player.Finish(report);
  engine.SetStatementObserver(nullptr);
  engine.SetParent(nullptr);
  SortFindings(report);
  return true;
}

}  // namespace gamecheck

int RunGameCheck(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  bool json = false;
  std::vector<std::string> folders;
  std::string logFile, crashFile;
  // --help and --version return at once, even after other arguments; --log or --crash with no
  // file, or given twice, is exit 2.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--log") {
      if (i + 1 >= argc || !logFile.empty()) {
        err << "gamecheck: --log takes one file\n" << gamecheck::kUsage;
        return 2;
      }
      logFile = argv[++i];
    } else if (a == "--crash") {
      if (i + 1 >= argc || !crashFile.empty()) {
        err << "gamecheck: --crash takes one file\n" << gamecheck::kUsage;
        return 2;
      }
      crashFile = argv[++i];
    } else if (a == "--help" || a == "-h") {
      out << gamecheck::kUsage;
      return 0;
    } else if (a == "--version") {
      out << "gamecheck " PRODUCT_VERSION "\n";
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "gamecheck: unknown option " << a << "\n" << gamecheck::kUsage;
      return 2;
    } else {
      folders.push_back(a);
    }
  }
  if (!crashFile.empty()) {
    // The crash mode takes no folder, log or --json, so any of them alongside it is bad usage.
    if (json || !logFile.empty() || !folders.empty()) {
      err << "gamecheck: --crash reads a report alone\n" << gamecheck::kUsage;
      return 2;
    }
    // Binary mode keeps any '\r', which ReadCrashReport strips itself.
    std::ifstream in(crashFile, std::ios::binary);
    if (!in) {
      err << "gamecheck: " << crashFile << ": cannot be read\n";
      return 2;
    }
    gamecheck::CrashSummary summary;
    std::string error;
    if (!gamecheck::ReadCrashReport(in, &summary, &error)) {
      err << "gamecheck: " << crashFile << ": " << error << "\n";
      return 2;
    }
    out << gamecheck::CrashLine(summary) << "\n";
    return 0;
  }
  if (folders.size() > 1) {
    err << "gamecheck: one folder at most\n" << gamecheck::kUsage;
    return 2;
  }
  // With no folder argument the current folder is checked.
  std::string folder = folders.empty() ? "." : folders[0];
  gamecheck::Report report;
  if (!gamecheck::CheckGame(folder, &report)) {
    err << "gamecheck: " << folder << ": not a folder\n";
    return 2;
  }
  // The log is merged after the dry run, so its findings join the sorted report rather than being
  // sorted with it.
  if (!logFile.empty()) {
    std::ifstream in(logFile, std::ios::binary);
    std::string error;
    if (!in) {
      err << "gamecheck: " << logFile << ": cannot be read\n";
      return 2;
    }
    if (!gamecheck::MergeDiagnosticsLog(in, logFile, &report, &error)) {
      err << "gamecheck: " << error << "\n";
      return 2;
    }
  }
  if (json) gamecheck::WriteJson(report, out);
  else gamecheck::WriteText(report, out);
  return report.Errors() ? 1 : 0;
}
