// gamecheck on game folders made for each test: the demo game (no findings), a table of broken
// games (each finding exactly once, nothing else), what the dry run reports, and the command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "content/package_writer.h"
#include "diag/diagnostics_log.h"
#include "diag/log_format.h"
#include "content/paths.h"
#include "crash/crash_report.h"
#include "crash_reader.h"
#include "diag/diagnostics_log.h"
#include "gamecheck.h"
#include "log_reader.h"
#include "paktool.h"
#include "script_rules.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;  // entry name -> content

// A game folder in the temporary folder, removed again at the end.
class Folder {
 public:
  // The process id in the name keeps concurrently running test processes apart, and the first
  // remove_all clears a folder that an earlier run left behind.
  explicit Folder(const std::string& name)
      : root_(fs::temp_directory_path() / ("gamecheck_" + name + "_" + std::to_string(GetCurrentProcessId()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  // The error_code overload reports a failed removal instead of throwing, which keeps the
  // destructor from throwing.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // A package of the files, compressed with the build's content key, as paktool packs it.
  void Pack(const std::string& name, const Files& files) {
    // The map keeps names sorted, so entries are packed in name order. An ASSERT failure here
    // returns from Pack only: the test is marked failed and goes on without the package.
    std::vector<PackageSource> sources;
    for (const auto& f : files)
      sources.push_back({f.first, std::vector<unsigned char>(f.second.begin(), f.second.end())});
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildPackage(sources, true, kDefaultContentKey, &bytes, &error)) << error;
    Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Parent folders are made first, so names with a folder part such as "Addons\\a.ulm" can be
  // written.
  void Write(const std::string& name, const std::string& bytes) {
    fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Path() const { return root_.string(); }

 private:
  fs::path root_;
};

// A false CheckGame is recorded as a failure, but the report is still returned, so the caller's
// own checks run and show what was found.
gamecheck::Report Check(const Folder& folder) {
  gamecheck::Report report;
  EXPECT_TRUE(gamecheck::CheckGame(folder.Path(), &report));
  return report;
}

// One line per finding, each starting with a newline, for appending to a failure message; an empty
// report gives an empty string.
std::string Describe(const gamecheck::Report& r) {
  std::ostringstream out;
  for (const gamecheck::Finding& f : r.findings)
    out << "\n  " << gamecheck::SeverityName(f.severity) << " " << f.code << " " << f.file << ":" << f.line << " "
        << f.message;
  return out.str();
}

// A small game that passes: window sized by OSFC after POSITION and the movie statement.
struct Game {
  std::string before;              // statements before POSITION
  std::string after;               // statements after OSFC
  std::string movie = "main.mov";  // the movie statement's url; empty: no movie statement
  bool osfc = true;
  Files extra;  // more entries of data.pak

  std::string Init() const {
    std::string s = "<game>\n" + before + "\n  <assign name=\"GAMENAME\" expr=\"'Test'\"/>\n" +
                    "  <assign name=\"POSITION\" expr=\"'0,0,640,480'\"/>\n";
    if (!movie.empty())
      s += "  <movie url=\"" + movie +
           "\" width=\"640\" height=\"480\" safeAreaWidth=\"640\" safeAreaHeight=\"480\"/>\n";
    if (osfc) s += "  <fscommand name=\"'OSFC'\" args=\"'on'\"/>\n";
    return s + after + "\n</game>\n";
  }
  // init.xml and main.mov are set after the extra entries, so they replace extras of the same
  // name. main.mov is packed whatever the movie url is, so WithMovie("gone.mov") misses only the
  // url it names.
  void Make(Folder* folder) const {
    Files files = extra;
    files["init.xml"] = Init();
    files["main.mov"] = "movie";
    folder->Pack("data.pak", files);
  }
};

TEST(GameCheck, SmallGamePasses) {
  Folder folder("small");
  Game().Make(&folder);
  gamecheck::Report r = Check(folder);
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  EXPECT_TRUE(r.movie.started);
  EXPECT_EQ("package", r.movie.served);
  EXPECT_EQ("OSFC", r.geometry.sizedBy);
}

// The demo game as dist/ holds it: samples/demo packed into data.pak, the bonus add-on into
// Addons/bonus.ulm, both with the package tool.
TEST(GameCheck, DemoGameHasNoFindings) {
  // Packs two sample folders through paktool's own command line. The Addons folder is made before
  // each run so the add-on's target folder exists.
  Folder folder("demo");
  for (auto job : {std::make_pair(std::string("demo"), std::string("data.pak")),
                   std::make_pair(std::string("addons\\bonus"), std::string("Addons\\bonus.ulm"))}) {
    fs::create_directories(fs::path(folder.Path()) / "Addons");
    std::string from = std::string(SAMPLES_DIR) + "\\" + job.first;
    std::string to = folder.Path() + "\\" + job.second;
    const char* argv[] = {"paktool", "pack", from.c_str(), to.c_str()};
    std::ostringstream out, err;
    ASSERT_EQ(0, RunPakTool(4, argv, out, err)) << err.str();
  }
  gamecheck::Report r = Check(folder);
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  // Packages are listed with data.pak first. The add-on is written with a backslash but reported
  // with a forward slash.
  ASSERT_EQ(2u, r.packages.size());
  EXPECT_EQ("data.pak", r.packages[0].name);
  EXPECT_EQ("Addons/bonus.ulm", r.packages[1].name);
  EXPECT_TRUE(r.packages[1].addOn);
  EXPECT_EQ("data.pak: catch.mov", r.movie.url);
  ASSERT_EQ(1u, r.commands.size());
  EXPECT_EQ("OSFC", r.commands[0].code);
  EXPECT_EQ("run", r.commands[0].outcome);
  ASSERT_EQ(1u, r.functions.size());
  EXPECT_EQ("greet", r.functions[0].name);
  EXPECT_EQ("data.pak: init.xml", r.functions[0].file);
  EXPECT_GT(r.functions[0].line, 1);
  bool bonus = false;
  // Searches all file uses for the add-on's movie and requires it to be served from a package.
  for (const gamecheck::FileUse& f : r.files) bonus |= f.name == "Addons/bonus.ulm: bonus.mov" && f.served == "package";
  EXPECT_TRUE(bonus) << "the add-on's movie comes from the add-on";
}

// Guards against gamecheck listing files the player skips: ones switched off by their name, which
// the system's "*.pak" and "*.ulm" patterns match by their short 8.3 names.
TEST(GameCheck, SwitchedOffFilesAreNotListed) {
  Folder folder("switched");
  Game().Make(&folder);
  // Files whose extension only begins with .pak or .ulm; only data.pak may appear in the report.
  folder.Pack("old.pak_off", {{"x.txt", "x"}});
  folder.Pack("Addons\\bonus.ulm_disabled", {{"addon.xml", "<addon version=\"1\"><trace expr=\"1\"/></addon>"}});
  gamecheck::Report r = Check(folder);
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  ASSERT_EQ(1u, r.packages.size());
  EXPECT_EQ("data.pak", r.packages[0].name);
}

struct BrokenCase {
  const char* name;
  Game game;
  const char* code;  // the one finding expected
  gamecheck::Severity severity;
  int line;  // the line the finding names in init.xml (0: not checked)
};

// Each helper changes one thing in the passing game, so the single finding a case expects comes
// from that change.
Game Before(const std::string& s) {
  Game g;
  g.before = s;
  return g;
}
Game After(const std::string& s) {
  Game g;
  g.after = s;
  return g;
}
Game WithMovie(const std::string& url) {
  Game g;
  g.movie = url;
  return g;
}
Game NoOsfc() {
  Game g;
  g.osfc = false;
  return g;
}
Game EarlyOsfc() {
  Game g;
  g.osfc = false;
  g.before = "<fscommand name=\"'OSFC'\" args=\"'on'\"/>";
  return g;
}
// OSFC is cleared too; the case expects no-movie as its only finding.
Game NoMovie() {
  Game g;
  g.movie.clear();
  g.osfc = false;
  return g;
}
using gamecheck::Severity;
// Short names keep the table's rows on one or two lines.
const Severity kW = Severity::kWarning;
const Severity kE = Severity::kError;

TEST(GameCheck, EachBrokenGameGivesItsFindingOnce) {
  const BrokenCase cases[] = {
      {"misspelt statement", After("<vra name=\"x\" expr=\"1\"/>"), "unknown-statement", kW, 7},
      {"preparation element in the wrong case", After("<Function name=\"f\"/>"), "unknown-statement", kW, 7},
      {"tab after the element name", After("<var\tname=\"x\" expr=\"1\"/>"), "unknown-statement", kW, 7},
      {"attribute in the wrong case", After("<var name=\"x\" Expr=\"1\"/>"), "unknown-attribute", kW, 7},
      {"required attribute missing", After("<var expr=\"1\"/>"), "missing-attribute", kW, 7},
      {"configuration key in the wrong case", Before("<assign name=\"Caption\" expr=\"'x'\"/>"), "key-case", kW, 2},
      {"include that no package holds", Before("<include url=\"gone.xml\"/>"), "missing-file", kE, 2},
      {"movie that no package holds", WithMovie("gone.mov"), "missing-file", kE, 5},
      {"element source that no package holds", After("<element select=\"d/i\" url=\"gone.xml\"/>"), "missing-file", kE,
       7},
      {"ifdef never defined", After("<ifdef name=\"DEBUG\"><trace expr=\"1\"/></ifdef>"), "ifdef-undefined", kW, 7},
      {"define never used", Before("<define name=\"UNUSED\" value=\"1\"/>"), "define-unused", kW, 2},
      {"call of a missing function", After("<call name=\"nope\"/>"), "missing-function", kW, 7},
      {"f() of a missing function", After("<var name=\"x\" expr=\"nope()\"/>"), "missing-function", kW, 7},
      {"CALL of a missing function", After("<fscommand name=\"'CALL'\" args=\"'nope'\"/>"), "missing-function", kW, 7},
      {"duplicate function", After("<function name=\"f\"/>\n<function name=\"f\"/>"), "duplicate-function", kW, 8},
      {"malformed POSITION", After("<assign name=\"POSITION\" expr=\"'0,0,800'\"/>"), "malformed-value", kW, 7},
      {"malformed FSMODES", After("<assign name=\"FSMODES\" expr=\"'1x1,1024x768'\"/>"), "malformed-value", kW, 7},
      {"full-screen flag that reads as off but is not off", Before("<assign name=\"FSSCALE\" expr=\"'yes'\"/>"),
       "malformed-value", kW, 2},
      {"timer value that is no delay", After("<timeout value=\"soon\" expr=\"1\"/>"), "malformed-value", kW, 7},
      {"number with letters", After("<load url=\"main.mov\" layer=\"2x\"/>"), "malformed-value", kW, 7},
      {"character filter given as text", After("<assign name=\"KBDFILTER_UPPER_BOUND\" expr=\"'255'\"/>"),
       "malformed-value", kW, 7},
      {"gamepad mapping that does not read", After("<assign name=\"GAMEPAD\" expr=\"'A=spacebar'\"/>"),
       "malformed-value", kW, 7},
      {"literal division by zero", After("<var name=\"x\" expr=\"10/0\"/>"), "expression-fails", kW, 7},
      {"division by a variable that is zero", After("<var name=\"z\" expr=\"0\"/>\n<var name=\"x\" expr=\"10/z\"/>"),
       "expression-fails", kW, 8},
      {"undefined variable", After("<var name=\"x\" expr=\"y+1\"/>"), "expression-fails", kW, 7},
      {"number with a point", After("<trace expr=\"1.5\"/>"), "expression-fails", kW, 7},
      // Guards against exhausting the stack on a hostile nesting depth.
      {"parentheses nested too deep",
       After("<trace expr=\"" + std::string(5000, '(') + "1" + std::string(5000, ')') + "\"/>"), "expression-fails", kW,
       7},
      {"no OSFC and no SF", NoOsfc(), "window-zero", kW, 0},
      {"OSFC before POSITION and the movie", EarlyOsfc(), "window-zero", kW, 0},
      {"unknown host command", After("<fscommand name=\"'XYZ'\"/>"), "unknown-command", kW, 7},
      {"host command too short for its code", After("<fscommand name=\"'GS'\" args=\"'r'\"/>"), "command-ignored", kW,
       7},
      {"comparison that is no operator", After("<if expr1=\"1\" expr2=\"1\" op=\"=\"><trace/></if>"), "bad-operator",
       kW, 7},
      {"attribute value without its closing quote", After("<trace expr=\"1\" bad=x/>"), "malformed-xml", kW, 7},
      {"no movie statement", NoMovie(), "no-movie", kE, 0},
      {"var of a configuration key", After("<var name=\"CAPTION\" expr=\"'x'\"/>"), "config-in-var", kW, 7},
      {"define inside a function", After("<function name=\"f\"><define name=\"A\" value=\"1\"/></function>"),
       "misplaced", kW, 7},
      {"icon that no package holds", After("<assign name=\"ICON\" expr=\"'game.ico'\"/>"), "missing-file", kW, 7},
  };
  // Each case gets a fresh folder of the same name: the previous one was removed when its Folder
  // went out of scope, and the constructor clears it again. SCOPED_TRACE puts the case's name in
  // any failure.
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder("broken");
    c.game.Make(&folder);
    gamecheck::Report r = Check(folder);
    // An ASSERT here returns from the whole test body, so the first case with a wrong count stops
    // all later cases.
    ASSERT_EQ(1u, r.findings.size()) << Describe(r);
    const gamecheck::Finding& f = r.findings[0];
    EXPECT_EQ(c.code, f.code) << Describe(r);
    EXPECT_EQ(c.severity, f.severity) << Describe(r);
    if (c.line) {
      EXPECT_EQ("data.pak: init.xml", f.file);
      EXPECT_EQ(c.line, f.line) << Describe(r);
    }
  }
}

// Each folder lives in its own block and is removed before the next one is made.
TEST(GameCheck, BrokenFolders) {
  {
    Folder folder("nostart");
    folder.Pack("data.pak", {{"main.mov", "movie"}});
    gamecheck::Report r = Check(folder);
    ASSERT_EQ(1u, r.findings.size()) << Describe(r);
    EXPECT_EQ("no-start-script", r.findings[0].code);
    EXPECT_EQ(Severity::kError, r.findings[0].severity);
    EXPECT_FALSE(r.scriptLoaded);
  }
  {
    Folder folder("badpak");
    Game().Make(&folder);
    // A package file that does not parse gives package-unreadable, and it is the only finding.
    folder.Write("extra.pak", "PK not a package");
    gamecheck::Report r = Check(folder);
    ASSERT_EQ(1u, r.findings.size()) << Describe(r);
    EXPECT_EQ("package-unreadable", r.findings[0].code);
    EXPECT_EQ(Severity::kError, r.findings[0].severity);
  }
  {
    // An entry scrambled with another key: the package opens, the entry does not extract.
    Folder folder("wrongkey");
    Game().Make(&folder);
    std::vector<unsigned char> bytes;
    std::string error;
    std::vector<PackageSource> sources = {{"tips.txt", {'h', 'i'}}};
    // Packed with a key other than kDefaultContentKey: the package parses, but its one entry does
    // not extract. packages[1] is more.pak, listed after data.pak.
    ASSERT_TRUE(BuildPackage(sources, true, "Other1", &bytes, &error));
    folder.Write("more.pak", std::string(bytes.begin(), bytes.end()));
    gamecheck::Report r = Check(folder);
    ASSERT_EQ(1u, r.findings.size()) << Describe(r);
    EXPECT_EQ("package-damaged", r.findings[0].code);
    ASSERT_EQ(2u, r.packages.size());
    EXPECT_EQ(std::vector<std::string>{"tips.txt"}, r.packages[1].damaged);
  }
  {
    // Two add-ons of one version: the player applies the first one only.
    Folder folder("addons");
    Game().Make(&folder);
    // Both add-ons declare version 1, so the second one is reported as skipped.
    folder.Pack("Addons\\a.ulm", {{"addon.xml", "<addon version=\"1\"><trace expr=\"1\"/></addon>"}});
    folder.Pack("Addons\\b.ulm", {{"addon.xml", "<addon version=\"1\"><trace expr=\"2\"/></addon>"}});
    gamecheck::Report r = Check(folder);
    ASSERT_EQ(1u, r.findings.size()) << Describe(r);
    EXPECT_EQ("addon-skipped", r.findings[0].code);
  }
}

// A finding in an add-on or an included file names that file and its own line.
TEST(GameCheck, FindingsNameTheirFile) {
  Folder folder("files");
  Game g = After("<include url=\"scripts/more.xml\"/>");
  g.extra["scripts/more.xml"] = "<more>\n\n  <vra/>\n</more>";
  g.Make(&folder);
  folder.Pack("Addons\\extra.ulm", {{"addon.xml", "<addon>\n<call name=\"nope\"/>\n</addon>"}});
  gamecheck::Report r = Check(folder);
  ASSERT_EQ(2u, r.findings.size()) << Describe(r);
  EXPECT_EQ("unknown-statement", r.findings[0].code);
  EXPECT_EQ("data.pak: scripts/more.xml", r.findings[0].file);
  EXPECT_EQ(3, r.findings[0].line);
  EXPECT_EQ("missing-function", r.findings[1].code);
  EXPECT_EQ("Addons/extra.ulm: addon.xml", r.findings[1].file);
  EXPECT_EQ(2, r.findings[1].line);
}

// What the game would get: the final value of each key, geometry, timers (listed, never run) and
// commands, with a function called from the script run and its statements seen. The data inside a
// set body is no mistake.
TEST(GameCheck, ReportsWhatTheGameGets) {
  Folder folder("gets");
  // CAPTION is assigned twice: once directly, then inside setup, which the call runs. tick() in
  // the timer matches the function tick, so nothing is missing; the statements inside the set body
  // raise no finding.
  Game g = After(
      "<assign name=\"CAPTION\" expr=\"'One'\"/>\n"
      "<assign name=\"GAMEPAD\" expr=\"'default,X=z'\"/>\n"
      "<call name=\"setup\"/>\n"
      "<timeout value=\"500\" expr=\"tick()\"/>\n"
      "<fscommand name=\"'SEF|out.txt|W'\" args=\"'x'\"/>\n"
      "<function name=\"setup\" type=\"hooks\"><assign name=\"CAPTION\" expr=\"'Two'\"/></function>\n"
      "<function name=\"tick\"/>\n"
      "<set var=\"r\"><item n=\"1\"/><var name=\"inSet\" expr=\"1\"/></set>");
  g.Make(&folder);
  gamecheck::Report r = Check(folder);
  EXPECT_TRUE(r.findings.empty()) << Describe(r);
  // The last CAPTION entry decides; it passes only if the final value is Two and both assignments
  // were counted.
  bool caption = false;
  for (const gamecheck::ConfigSetting& s : r.config)
    if (s.key == "CAPTION") caption = s.value == "Two" && s.times == 2;
  EXPECT_TRUE(caption);
  bool pad = false;
  for (const gamecheck::ConfigSetting& s : r.config)
    if (s.key == "GAMEPAD") pad = s.value == "default,X=z";
  EXPECT_TRUE(pad) << "the gamepad's mapping is a configuration key";
  EXPECT_EQ(640, r.geometry.gameWidth);
  EXPECT_EQ(480, r.geometry.safeHeight);
  EXPECT_EQ(640, r.geometry.stageWidth);
  ASSERT_EQ(1u, r.timers.size());
  EXPECT_EQ(500, r.timers[0].delay);
  EXPECT_EQ("tick()", r.timers[0].text);
  EXPECT_FALSE(r.timers[0].repeat);
  // The commands are OSFC and then the SEF command; the SEF command is listed but not run, so no
  // out.txt appears.
  ASSERT_EQ(2u, r.commands.size());
  EXPECT_EQ("not run in a dry run", r.commands[1].outcome) << "SEF would write a file";
  EXPECT_FALSE(fs::exists(fs::path(folder.Path()) / "out.txt"));
  // setup is listed first, with the type its function element gives.
  ASSERT_EQ(2u, r.functions.size());
  EXPECT_EQ("hooks", r.functions[0].type);
}

// The expression reader follows the language: what is a call, a variable, a divisor, and what
// makes an evaluation fail whatever the variables hold.
TEST(GameCheckRules, ScanExpression) {
  // fault: the scan says the text fails whatever the variables hold. note: a lesser remark that
  // leaves the text usable.
  struct Case {
    const char* text;
    std::vector<std::string> calls, variables, divisors;
    bool fault;
    bool note;
  };
  // Quoted text, including a doubled quote inside it, hides calls and names. "a / 00" records the
  // divisor as "0". "1.5", an unclosed parenthesis and an unclosed call are faults; "!=", a stray
  // ")" and an unclosed quote give only a note.
  const Case cases[] = {
      {"f(1) + g (x) * y", {"f", "g"}, {"x", "y"}, {}, false, false},
      {"'f(x)' + \"a''b\"", {}, {}, {}, false, false},
      {"10 / n m", {}, {"n", "m"}, {"n", "m"}, false, false},
      {"a / 00", {}, {"a"}, {"0"}, false, false},
      {"1.5", {}, {}, {}, true, false},
      {"(1 + 2", {}, {}, {}, true, false},
      {"f(1", {}, {}, {}, true, false},
      {"a != b", {}, {"a", "b"}, {}, false, true},
      {"1) + 2", {}, {}, {}, false, true},
      {"'open", {}, {}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gamecheck::ExpressionScan s = gamecheck::ScanExpression(c.text);
    // When a fault is expected, the lists are not compared.
    if (!c.fault) {
      EXPECT_EQ(c.calls, s.calls);
      EXPECT_EQ(c.variables, s.variables);
      EXPECT_EQ(c.divisors, s.divisors);
    }
    EXPECT_EQ(c.fault, !s.fault.empty()) << s.fault;
    EXPECT_EQ(c.note, !s.note.empty()) << s.note;
  }
}

struct CliRun {
  int code;
  std::string out, err;
};

// The program name goes in as argv[0]; the pointers point into args, which outlives the call.
CliRun Cli(std::vector<std::string> args) {
  args.insert(args.begin(), "gamecheck");
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = RunGameCheck(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// Exit code 0 with no errors (warnings alone pass), 1 with an error, and 2 for an unknown option,
// two folders or a folder that does not exist; --help also gives 0.
TEST(GameCheckCli, ExitCodes) {
  Folder good("cli_good");
  Game().Make(&good);
  Folder warned("cli_warned");
  NoOsfc().Make(&warned);
  Folder bad("cli_bad");
  NoMovie().Make(&bad);

  CliRun r = Cli({good.Path()});
  EXPECT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("0 errors, 0 warnings"));
  r = Cli({warned.Path()});
  EXPECT_EQ(0, r.code) << "warnings alone pass";
  EXPECT_NE(std::string::npos, r.out.find("[window-zero]"));
  r = Cli({"--json", bad.Path()});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.out.find("\"code\": \"no-movie\""));
  EXPECT_EQ(2, Cli({"--frobnicate"}).code);
  EXPECT_EQ(2, Cli({good.Path(), bad.Path()}).code);
  EXPECT_EQ(2, Cli({good.Path() + "\\no such folder"}).code);
  EXPECT_EQ(0, Cli({"--help"}).code);
}

// A log as player-diag.exe writes it: events, then the exit summary and the end line.
const char kRunLog[] =
    "0.00\tstart\tC:\\Games\\Catch\\player-diag.exe\t1.0.0\t4bbf5686fa10e6b88c63b1ec0530fb38\n"
    "12.00\tstage\tplug-in load\t4.50\n"
    "13.00\trequest\tinit.xml\tpackage C:\\Games\\Catch\\data.pak entry init.xml\t300\t0.20\n"
    "14.00\trequest\tgfx/gone.png\tmissing\t0\t0.10\n"
    "15.00\tanswer\tr\tline%0Aone\n"
    "15.00\tcommand\tSS|slot\ttext\tknown\t0.02\n"
    "16.00\tcommand\tFROB\tx\tunknown\t0.00\n"
    "16.50\tstatement-failed\tinit.xml:7\tvar\texpr=\"1/0\" (0x80020012)\n"
    "17.00\tsummary\tmissing\tgfx/gone.png\t3\n"
    "17.00\tsummary\tunknown-command\tFROB\t1\n"
    "17.00\tsummary\tslowest\tinit.xml\t0.20\n"
    "17.00\tend\n";

// Code and subject joined by a space; an empty subject leaves a trailing space, as in
// "log-incomplete ".
std::vector<std::string> Codes(const gamecheck::Report& r) {
  std::vector<std::string> codes;
  for (const gamecheck::Finding& f : r.findings) codes.push_back(f.code + " " + f.subject);
  return codes;
}

// The two request events give two requests, one of them missing; the summary raises the missing
// file's count to 3. Findings come in a fixed order (statement failures, then missing files, then
// unknown commands), and none of them is an error.
TEST(GameCheckLog, MergesWhatTheRunShowed) {
  gamecheck::Report r;
  std::istringstream in(kRunLog);
  std::string error;
  ASSERT_TRUE(gamecheck::MergeDiagnosticsLog(in, "player-diag.log", &r, &error)) << error;
  const gamecheck::LogInfo& l = r.log;
  EXPECT_TRUE(l.read);
  EXPECT_TRUE(l.ended);
  EXPECT_EQ("C:\\Games\\Catch\\player-diag.exe", l.executable);
  EXPECT_EQ("1.0.0", l.version);
  EXPECT_EQ("4bbf5686fa10e6b88c63b1ec0530fb38", l.buildId);
  EXPECT_EQ(2u, l.requests);
  EXPECT_EQ(1u, l.missingRequests);
  EXPECT_EQ(2u, l.commands);
  EXPECT_EQ(1u, l.unknownCommands);
  EXPECT_EQ(1u, l.answers);
  ASSERT_EQ(1u, l.stages.size());
  EXPECT_EQ("plug-in load", l.stages[0].name);
  ASSERT_EQ(1u, l.missing.size());
  EXPECT_EQ(3u, l.missing[0].count) << "the summary counts what the events show and what a full log left out";
  EXPECT_EQ((std::vector<std::string>{"statement-fails expr=\"1/0\" (0x80020012)", "missing-file gfx/gone.png",
                                      "unknown-command FROB"}),
            Codes(r));
  // The failing statement's file starts with the script's name; only the first 8 characters are
  // compared.
  EXPECT_EQ("init.xml", r.findings[0].file.substr(0, 8));
  EXPECT_EQ(0, r.Errors());
  for (const gamecheck::Finding& f : r.findings) EXPECT_EQ(gamecheck::Origin::kLog, f.origin);
  std::ostringstream json;
  gamecheck::WriteJson(r, json);
  EXPECT_NE(std::string::npos, json.str().find("\"origin\": \"log\"")) << json.str();
  EXPECT_NE(std::string::npos, json.str().find("\"version\": \"1.0.0\", \"buildId\": \"4bbf5686")) << json.str();
  std::ostringstream text;
  gamecheck::WriteText(r, text);
  EXPECT_NE(std::string::npos, text.str().find("The player's log (player-diag.log, version 1.0.0)")) << text.str();
}

// The first line as the diagnostics player writes it reads back whole, odd characters and all.
TEST(GameCheckLog, ReadsTheStartLineTheDiagnosticsLogWrites) {
  // The log is in its own block, so it is destroyed, and its file closed, before the file is read
  // back. ended is true although only Start was called, so the end line comes from that
  // destruction. The file is made in the working folder and removed after reading.
  const std::string path = "gamecheck_start_line.log";
  {
    CDiagnosticsLog log(std::fopen(path.c_str(), "wb"));
    log.Start("C:\\Games\\50% off\tnow\\player-diag.exe", "0123456789abcdef0123456789abcdef");
  }
  gamecheck::Report r;
  std::string error;
  {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(gamecheck::MergeDiagnosticsLog(in, path, &r, &error)) << error;
  }
  std::remove(path.c_str());
  EXPECT_EQ("C:\\Games\\50% off\tnow\\player-diag.exe", r.log.executable);
  EXPECT_EQ(PRODUCT_VERSION, r.log.version);
  EXPECT_EQ("0123456789abcdef0123456789abcdef", r.log.buildId);
  EXPECT_TRUE(r.log.ended);
}

TEST(GameCheckLog, CrashedFullOrForeignLogs) {
  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> codes;
  } cases[] = {
      // Stopped before the summary: the events are counted, and the missing end is a finding.
      {"0.00\tstart\tp.exe\n1.00\trequest\ta.mov\tmissing\t0\t0.10\n1.00\trequest\ta.mov\tmissing\t0\t0.10\n",
       true,
       {"missing-file a.mov", "log-incomplete "}},
      {"0.00\tstart\tp.exe\nlog full: later events are left out\n9.00\tsummary\tmissing-others\t7\n9.00\tend\n",
       true,
       {"log-full "}},
      {"0.00\tstart\tp.exe\n1.00\tbox\tUnable to initialize.\n2.00\tend\n",
       true,
       {"message-box Unable to initialize."}},
      // A line far longer than the player writes is skipped; the rest is read.
      {"0.00\tstart\tp.exe\n" + std::string(gamecheck::kMaxLogLine + 10, 'z') + "\n2.00\tend\n", true, {}},
      {"<game></game>\n", false, {}},
      {"", false, {}},
  };
  // The error text is checked only for the inputs that must be refused.
  for (const Case& c : cases) {
    gamecheck::Report r;
    std::istringstream in(c.text);
    std::string error;
    EXPECT_EQ(c.ok, gamecheck::MergeDiagnosticsLog(in, "player-diag.log", &r, &error)) << c.text.substr(0, 80);
    EXPECT_EQ(c.codes, Codes(r)) << c.text.substr(0, 80);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  // %09 decodes to a tab; an escape that is not two hex digits, as in "%zz" or the cut-off "%4",
  // stays as written.
  EXPECT_EQ("a\tb%zz%4", gamecheck::DecodeLogField("a%09b%zz%4"));
}

// Guards the writer and the reader of the log against drifting apart: what the diagnostics player
// writes, gamecheck reads back, names with tabs and '%' included.
TEST(GameCheckLog, ReadsWhatTheDiagnosticsPlayerWrites) {
  Folder folder("log_round_trip");
  const std::string path = folder.Path() + "\\player-diag.log";
  const std::string odd = "gone\tfile 100%.png";
  {
    CDiagnosticsLog log(std::fopen(path.c_str(), "wb"));
    log.Note(diaglog::kStart, "C:\\Games\\p.exe");
    log.OnStage("plug-in load", 2.5);
    log.OnContentRequest("init.xml", "package data.pak entry init.xml", 10, 0.5);
    // The same missing name requested twice, with no source, makes one missing entry with a count
    // of 2 and two missing requests.
    log.OnContentRequest(odd.c_str(), nullptr, 0, 0.1);
    log.OnContentRequest(odd.c_str(), nullptr, 0, 0.1);
    log.OnAnswer(L"r", L"two\nlines");
    log.OnCommand(L"FROB", L"x\ty", false, 0);
    log.OnCommand(L"SS|slot", L"text", true, 0);
    log.OnStatementFailed("init.xml:3", "call", "no function 'go'");
    log.OnMessageBox("Unable to initialize.");
  }
  std::ifstream in(path, std::ios::binary);
  gamecheck::Report r;
  std::string error;
  ASSERT_TRUE(gamecheck::MergeDiagnosticsLog(in, "player-diag.log", &r, &error)) << error;
  const gamecheck::LogInfo& l = r.log;
  EXPECT_EQ("C:\\Games\\p.exe", l.executable);
  EXPECT_TRUE(l.ended);
  EXPECT_EQ(0u, l.skippedLines);
  EXPECT_EQ(3u, l.requests);
  EXPECT_EQ(2u, l.missingRequests);
  EXPECT_EQ(2u, l.commands);
  EXPECT_EQ(1u, l.unknownCommands);
  EXPECT_EQ(1u, l.answers);
  ASSERT_EQ(1u, l.stages.size());
  EXPECT_EQ("plug-in load", l.stages[0].name);
  ASSERT_EQ(1u, l.missing.size());
  EXPECT_EQ(odd, l.missing[0].name);
  EXPECT_EQ(2u, l.missing[0].count);
  ASSERT_EQ(1u, l.slowest.size());
  EXPECT_EQ("init.xml", l.slowest[0].name);
  // The findings come out in the reader's order, not the order they were written in.
  EXPECT_EQ((std::vector<std::string>{"statement-fails no function 'go'", "message-box Unable to initialize.",
                                      "missing-file " + odd, "unknown-command FROB"}),
            Codes(r));
}

// A log whose findings are all warnings keeps exit code 0; the report names the log and the
// missing file's total count.
TEST(GameCheckCli, MergesALog) {
  Folder good("cli_log");
  Game().Make(&good);
  good.Write("player-diag.log", kRunLog);
  good.Write("not-a-log.txt", "hello\n");
  const std::string log = good.Path() + "\\player-diag.log";
  CliRun r = Cli({"--log", log, good.Path()});
  EXPECT_EQ(0, r.code) << "what a run shows is a warning: " << r.out;
  EXPECT_NE(std::string::npos, r.out.find("The player's log")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("gfx/gone.png (3 times)")) << r.out;
  // A message box line added after the end line still counts, and it is an error, so the exit code
  // becomes 1.
  good.Write("player-diag.log", std::string(kRunLog) + "18.00\tbox\tThe game cannot start.\n");
  EXPECT_EQ(1, Cli({"--log", log, good.Path()}).code) << "an error box is an error";
  // Text that is not a log, a log that does not exist, or --log with no path after it all give
  // usage code 2.
  EXPECT_EQ(2, Cli({"--log", good.Path() + "\\not-a-log.txt", good.Path()}).code);
  EXPECT_EQ(2, Cli({"--log", good.Path() + "\\no-such.log", good.Path()}).code);
  EXPECT_EQ(2, Cli({good.Path(), "--log"}).code);
}

// ---- Crash reports ----------------------------------------------------------------------------

// A report as the player writes it (the crash handler's own formatter), with what varies.
std::string CrashReportText(const std::string& in, const std::vector<std::string>& recent,
                            const std::string& caller = "", const std::string& kind = "fault") {
  // Fixed facts shared by every case; access 0 is what the expected lines print as "reading".
  crash::CrashFacts f;
  f.year = 2024, f.month = 5, f.day = 1;
  crash::CopyText(f.version, sizeof f.version, "1.0.0");
  crash::CopyText(f.executable, sizeof f.executable, "player.exe");
  crash::CopyText(f.game, sizeof f.game, "Catch");
  f.code = 0xC0000005;
  f.access = 0;
  if (kind == "abort") f.kind = crash::CrashKind::kAbort;
  // Adds a module at the next free slot, with its path under a fixed folder, and returns its index
  // for a frame to name.
  auto module = [&](const std::string& name, uintptr_t base, bool plugin, bool system) {
    crash::ModuleFacts& m = f.modules[f.moduleCount];
    m.base = base;
    m.plugin = plugin;
    m.system = system;
    crash::CopyText(m.name, sizeof m.name, name.c_str());
    crash::CopyText(m.path, sizeof m.path, ("C:\\x\\" + name).c_str());
    return f.moduleCount++;
  };
  // An empty name gives an unknown address (0x1234, module -1); otherwise the address is 0x10 into
  // a module at 0x10000000, printed as name+0x10. movieruntime.dll is marked as the plug-in and
  // kernelbase.dll as a system library.
  auto address = [&](const std::string& name) -> crash::CodeAddress {
    if (name.empty()) return {0x1234, -1};
    return {0x10000010, module(name, 0x10000000, name == "movieruntime.dll", name == "kernelbase.dll")};
  };
  f.where = address(in);
  f.frames[f.frameCount++] = f.where;
  // The caller frame is 0x20 into its module, printed as name+0x20.
  if (!caller.empty()) {
    f.frames[f.frameCount] = {0x20000020, module(caller, 0x20000000, caller == "movieruntime.dll", false)};
    f.caller = f.frameCount++;
  }
  // Each entry begins "command " or "request ", both 8 characters, which substr(8) strips. A
  // command ending in " *" is unfinished, meaning it was still running at the crash: "command
  // PLUGIN_METHOD *" stores PLUGIN_METHOD with finished false.
  for (const std::string& r : recent) {
    crash::TrailEntry& e = f.trail[f.trailCount++];
    bool command = r.rfind("command ", 0) == 0;
    e.kind = command ? crash::TrailKind::kCommand : crash::TrailKind::kRequest;
    std::string text = r.substr(8);
    e.finished = !(command && text.size() > 2 && text.compare(text.size() - 2, 2, " *") == 0);
    if (!e.finished) text.resize(text.size() - 2);
    crash::CopyText(e.text, sizeof e.text, text.c_str());
  }
  // The static buffer is reused by every call; the returned string copies its n bytes.
  static char buffer[16384];
  size_t n = crash::FormatCrashReport(f, buffer, sizeof buffer);
  return std::string(buffer, n);
}

TEST(GameCheckCrash, SaysWhichModuleFailedAndWhatTheMovieWasDoing) {
  struct Case {
    const char* shape;
    std::string report;
    std::string line;
  };
  // An unfinished command gives "while ... was running", and a finished last entry gives "after";
  // "before it" lists only the two entries before the last. A crash inside a system library is
  // blamed on its calling module.
  const Case cases[] = {
      {"an extension inside its command",
       CrashReportText("fault.dll",
                       {"request init.xml", "request main.mov", "command PLUGIN_CREATE", "command PLUGIN_METHOD *"}),
       "fault.dll failed: access violation (0xC0000005) reading address 0x00000000 at fault.dll+0x10, while the "
       "host command PLUGIN_METHOD was running (before it: request main.mov, command PLUGIN_CREATE)"},
      {"the plug-in after a request", CrashReportText("movieruntime.dll", {"command CALL", "request gfx/big.png"}),
       "the plug-in (movieruntime.dll) failed: access violation (0xC0000005) reading address 0x00000000 at "
       "movieruntime.dll+0x10, after request gfx/big.png (before it: command CALL)"},
      {"the player before anything", CrashReportText("player.exe", {}),
       "the player (player.exe) failed: access violation (0xC0000005) reading address 0x00000000 at player.exe+0x10, "
       "before the movie sent a command or asked for a file"},
      {"through a system library, an outer command still running",
       CrashReportText("kernelbase.dll", {"command CALL *", "command Q"}, "fault.dll"),
       "fault.dll failed: access violation (0xC0000005) reading address 0x00000000 at kernelbase.dll+0x10, called "
       "from fault.dll+0x20, while the host command CALL was running"},
      {"an abort at an unknown address", CrashReportText("", {"request a.txt"}, "", "abort"),
       "code at an unknown address failed: abort (the C runtime ended the program) at unknown (0x00001234), after "
       "request a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    std::istringstream in(c.report);
    gamecheck::CrashSummary summary;
    std::string error;
    ASSERT_TRUE(gamecheck::ReadCrashReport(in, &summary, &error)) << error << "\n" << c.report;
    EXPECT_EQ("Catch", summary.game);
    EXPECT_EQ(c.line, gamecheck::CrashLine(summary));
  }
}

TEST(GameCheckCrash, OtherTextIsNoReport) {
  // None of these is a report: empty text, plain text, a diagnostics log, a report's opening lines
  // alone, and a full report followed by a line longer than kMaxCrashLine.
  for (const std::string& text : {std::string(""), std::string("hello\n"), std::string(kRunLog),
                                  std::string("Zentrova game player crash report\r\ngame: x\r\n"),
                                  CrashReportText("a.dll", {}) + std::string(gamecheck::kMaxCrashLine + 1, 'x')}) {
    std::istringstream in(text);
    gamecheck::CrashSummary summary;
    std::string error;
    EXPECT_FALSE(gamecheck::ReadCrashReport(in, &summary, &error)) << text.substr(0, 60);
    EXPECT_FALSE(error.empty());
  }
}

// A readable report prints its summary line and exits 0. Other text, a file that does not exist,
// --crash with no path, or a folder given with the report all give 2.
TEST(GameCheckCli, ReadsACrashReport) {
  Folder folder("cli_crash");
  folder.Write("crash-20240501-000000-00001.txt", CrashReportText("fault.dll", {"command PLUGIN_METHOD *"}));
  folder.Write("other.txt", "hello\n");
  const std::string report = folder.Path() + "\\crash-20240501-000000-00001.txt";
  CliRun r = Cli({"--crash", report});
  EXPECT_EQ(0, r.code) << r.err;
  EXPECT_EQ(
      "fault.dll failed: access violation (0xC0000005) reading address 0x00000000 at fault.dll+0x10, while the "
      "host command PLUGIN_METHOD was running\n",
      r.out);
  EXPECT_EQ(2, Cli({"--crash", folder.Path() + "\\other.txt"}).code);
  EXPECT_EQ(2, Cli({"--crash", folder.Path() + "\\no-such.txt"}).code);
  EXPECT_EQ(2, Cli({"--crash"}).code);
  EXPECT_EQ(2, Cli({"--crash", report, folder.Path()}).code) << "a report is read alone";
}

}  // namespace
