// Add-ons, native extensions and the volume commands through the real player.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/version.h"
#include "driver.h"
#include "game_folder.h"

namespace {

const DWORD kStartTimeout = 30000;
using Files = std::vector<std::pair<std::string, std::string>>;

std::string StartScript(const std::string& game, const std::string& more = "") {
  return "<game>\n"
         "  <assign name=\"GAMENAME\" expr=\"'" +
         game +
         "'\"/>\n"
         "  <assign name=\"AS30CALLBACK\" expr=\"'onResult'\"/>\n"
         "  <assign name=\"GAMECLOSEVAR\" expr=\"'gameclose'\"/>\n"
         "  <assign name=\"POSITION\" expr=\"'0,0,320,240'\"/>\n"
         "  <movie url=\"main.mov\" width=\"320\" height=\"240\" safeAreaWidth=\"320\" safeAreaHeight=\"240\"/>\n"
         "  <fscommand name=\"'OSFC'\" args=\"'on'\"/>\n" +
         more + "</game>\n";
}

// Wraps `load` in the movie's load handler and ends it with "trace done", which Results waits for.
// Each answer to the onResult callback becomes a "trace result ..." line.
std::string Movie(const std::string& load) {
  return "stage 320 240\nvar gameclose on\non call onResult {\n  trace \"result $1\"\n}\non load {\n" + load +
         "  trace done\n}\n";
}

// Each test plays a fresh game folder through a player process. The game's name carries the
// process id and the test's name, so its data folder is its own.
class ServicesGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = "E2EServices" + std::to_string(GetCurrentProcessId()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // On failure the trace is printed first. The process is then killed before its data folder is
  // removed.
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : folder_.Trace()) std::printf("  trace| %s\n", line.c_str());
    game_process_.Kill();
    RemoveDataFolder(game_);
  }
  // Appends init.xml to `files`. An empty `player` means the default player. Otherwise the named
  // built executable is copied into the folder and started. `env` is taken by value, so adding
  // MOVIE_TRACE leaves the caller's map alone. Success only means the main window appeared, not
  // that the movie has run.
  bool Play(const Files& files, const std::string& player = "", const std::string& moreScript = "",
            std::map<std::string, std::string> env = {}) {
    Files all = files;
    all.push_back({"init.xml", StartScript(game_, moreScript)});
    if (!folder_.WritePackage("data.pak", all)) return false;
    std::string exe = player.empty() ? folder_.AddPlayer() : folder_.File(player);
    if (!player.empty() && !folder_.AddBuilt(player)) return false;
    env["MOVIE_TRACE"] = folder_.TracePath();
    if (!game_process_.Start(exe, folder_.Path(), env)) return false;
    window_ = game_process_.WaitMainWindow(kStartTimeout);
    return window_ != nullptr;
  }
  // Polls the trace for up to 20 seconds until FindLine finds `prefix`. It returns the last lines
  // read even on timeout, without reporting a failure.
  std::vector<std::string> WaitTrace(const std::string& prefix) {
    std::vector<std::string> lines;
    WaitFor([&] { return FindLine(lines = folder_.Trace(), prefix) >= 0; }, 20000);
    return lines;
  }
  // Keeps the text after "trace result " (13 characters), in trace order. For example, "trace
  // result 1 42 " gives "1 42 ". Only answers traced by the time "trace done" is seen are counted.
  std::vector<std::string> Results() {
    std::vector<std::string> results;
    for (const std::string& l : WaitTrace("trace done"))
      if (l.rfind("trace result ", 0) == 0) results.push_back(l.substr(13));
    return results;
  }
  // `code` starts at 1, so an exit code that is never filled in can't pass as 0.
  void CloseAndWait() {
    ::PostMessageA(window_, WM_CLOSE, 0, 0);
    DWORD code = 1;
    ASSERT_TRUE(game_process_.WaitExit(20000, &code));
    EXPECT_EQ(0u, code);
  }
  // A failure to create Addons, for example because it already exists, is ignored; only the
  // package write decides the result.
  bool WriteAddOn(const std::string& name, const Files& files) {
    ::CreateDirectoryA(folder_.File("Addons").c_str(), nullptr);
    return folder_.WritePackage("Addons\\" + name, files);
  }

  std::string game_;
  GameFolder folder_;
  GameProcess game_process_;
  HWND window_ = nullptr;
};

TEST_F(ServicesGameTest, AddOnsExtendTheStartScriptInVersionOrderWithTheirOwnMovies) {
  // The add-on with version "10" comes before "2": text order. Each loads a movie of its own.
  ASSERT_TRUE(WriteAddOn("two.ulm", {{"addon.xml", "<a version='2'><load url='extra.mov' layer='3'/></a>"},
                                     {"extra.mov", "on load {\n  trace \"addon two\"\n}\n"}}));
  ASSERT_TRUE(WriteAddOn("ten.ulm", {{"addon.xml", "<a version='10'><load url='extra.mov' layer='2'/></a>"},
                                     {"extra.mov", "on load {\n  trace \"addon ten\"\n}\n"}}));
  // A file in the add-on folder that is not a package; the add-ons beside it must still load.
  ASSERT_TRUE(folder_.Write("Addons\\broken.ulm", "not a package"));
  // Switched off by its name; it would match "*.ulm" by its short name.
  ASSERT_TRUE(WriteAddOn("off.ulm_disabled", {{"addon.xml", "<a version='1'><load url='off.mov' layer='5'/></a>"},
                                              {"off.mov", "on load {\n  trace \"addon off\"\n}\n"}}));
  // A name the ANSI code page cannot write; its movie reads a file of its own relative to itself.
  ASSERT_TRUE(WriteAddOn("wide.tmp", {{"addon.xml", "<a version='3'><load url='wide.mov' layer='4'/></a>"},
                                      {"wide.mov",
                                       "on load {\n  get \"inside.txt\" into inside\n}\n"
                                       "on got inside {\n  trace \"addon wide $inside\"\n}\n"},
                                      {"inside.txt", "inside"}}));
  // The add-on is first written under a plain name, then renamed through the wide API, because
  // this name can't pass through the ANSI calls.
  std::wstring wide(L"\\Addons\\\u0436\u03c9\u30dc.ulm");
  // The folder path is widened byte by byte, which keeps it unchanged only when the path is ASCII.
  std::string path = folder_.Path();
  ASSERT_TRUE(::MoveFileW(std::wstring(path.begin(), path.end()).append(L"\\Addons\\wide.tmp").c_str(),
                          std::wstring(path.begin(), path.end()).append(wide).c_str()));
  // The game's own package also has an extra.mov, so a "from the game" trace would show an
  // add-on's URL resolving into the game instead of the add-on.
  ASSERT_TRUE(Play({{"main.mov", Movie("")}, {"extra.mov", "on load {\n  trace \"from the game\"\n}\n"}}));
  std::vector<std::string> t;
  ASSERT_TRUE(WaitFor(
      [&] {
        t = folder_.Trace();
        return FindLine(t, "trace addon ten") >= 0 && FindLine(t, "trace addon two") >= 0 &&
               FindLine(t, "trace addon wide") >= 0;
      },
      20000));
  EXPECT_GE(FindLine(t, "trace addon wide inside"), 0) << "the add-on's own file, by its URL";
  EXPECT_EQ(-1, FindLine(t, "trace addon off"));
  // Layers identify the add-ons: "10" loads into layer 2 and "2" into layer 3. The lower index
  // shows which one was applied first.
  int ten = FindLine(t, "stub LoadMovie layer=2");
  EXPECT_LT(ten, FindLine(t, "stub LoadMovie layer=3")) << "version 10 is applied before version 2";
  // The index check comes after the ordering expectation but before `t[ten]` is read.
  ASSERT_GE(ten, 0);
  EXPECT_NE(std::string::npos, t[ten].find("Addons")) << "the movie's URL names the add-on: " << t[ten];
  EXPECT_EQ(-1, FindLine(t, "trace from the game")) << "an add-on's movie comes from the add-on";
  CloseAndWait();
}

TEST_F(ServicesGameTest, SampleExtensionAnswersTheMovie) {
  ASSERT_TRUE(folder_.AddBuilt("sample_extension.dll"));
  // The runtime library lacks the extension export. Having it in the folder checks that the host
  // loads and releases it without breaking the sample.
  ASSERT_TRUE(folder_.AddBuilt("movieruntime.dll")) << "a library without the export is loaded and let go";
  // The answers land in $last, so the next command can name the object's id.
  const std::string movie =
      "stage 320 240\nvar gameclose on\non call onResult {\n  set last $1\n  trace \"result $argc $1 $2\"\n}\n"
      "on load {\n"
      "  ext \"PLUGIN_CREATE|c\" Calculator\n"
      "  set calc $last\n"
      "  ext \"PLUGIN_METHOD|calc|r\" \"Add|2|40\"\n"
      "  ext \"PLUGIN_PROPGET|calc|r\" Value\n"
      "  ext \"PLUGIN_METHOD|calc|r\" \"Subtract|10|3\"\n"
      "  ext \"PLUGIN_CREATE|c\" NoSuchClass\n"
      "  ext \"PLUGIN_CREATE|g\" Greeter\n"
      "  set greeter $last\n"
      "  ext \"PLUGIN_METHOD|greeter|r\" \"ReadText|note.txt\"\n"
      "  ext \"PLUGIN_METHOD|greeter|r\" \"Announce|hi there\"\n"
      "  trace done\n}\n";
  ASSERT_TRUE(Play({{"main.mov", movie}, {"note.txt", "packaged note"}}));
  std::vector<std::string> r = Results();
  // Eight ext calls, eight answers. Each is "$argc $1 $2", so a one-argument answer ends in a
  // space: "1 42 " is one argument, 42, and an empty second.
  ASSERT_EQ(8u, r.size()) << ::testing::PrintToString(r);
  EXPECT_EQ(0u, r[0].find("1 Calculator_")) << r[0];
  EXPECT_EQ("1 42 ", r[1]);
  EXPECT_EQ("1 42 ", r[2]);
  EXPECT_EQ("1 7 ", r[3]) << "parameters arrive last-first and the sample puts them back";
  EXPECT_EQ("1 NULL ", r[4]);
  EXPECT_EQ(0u, r[5].find("1 Greeter_")) << r[5];
  EXPECT_EQ("1 packaged note ", r[6]) << "read through the host's content stream";
  EXPECT_EQ("2 hi there queued", r[7]) << "the queued result comes first, then the method's answer";
  CloseAndWait();
}

// Regression: a game closed inside an extension's call (the extension's message loop dispatched
// the close) had the library freed under that call, and the player crashed on the way out.
TEST_F(ServicesGameTest, GameClosedInsideAnExtensionCallEndsCleanly) {
  // A test library: its method "Pump" runs a message loop until WM_QUIT, logging around it.
  ASSERT_TRUE(::CopyFileA(TEST_EXTENSION, folder_.File("pump.dll").c_str(), FALSE)) << TEST_EXTENSION;
  // The call starts from a script timer (no movie code below it); Q comes from a timer that only
  // the call's own loop can dispatch.
  const std::string script =
      "  <function name=\"arm\"><timeout value=\"50\" expr=\"pump()\"/></function>\n"
      "  <function name=\"pump\"><timeout value=\"300\" expr=\"quit()\"/>"
      "<fscommand name=\"'PLUGIN_METHOD|obj|r'\" args=\"'Pump'\"/></function>\n"
      "  <function name=\"quit\"><fscommand name=\"'Q'\"/></function>\n";
  // The created object's id lands in `obj`, the name the script's PLUGIN_METHOD command uses. `ext
  // CALL arm` then starts the timer chain in the start script.
  const std::string movie =
      "stage 320 240\nvar gameclose on\non call onResult {\n  set last $1\n  trace \"result $1\"\n}\n"
      "on load {\n  ext \"PLUGIN_CREATE|c\" Shared\n  set obj $last\n  ext CALL arm\n  trace done\n}\n";
  const std::string log = folder_.File("extension.log");
  // The test library writes its log to the path given in EXT_TEST_LOG.
  ASSERT_TRUE(Play({{"main.mov", movie}}, "", script, {{"EXT_TEST_LOG", log}}));
  // No WM_CLOSE is posted here: the game must end on its own, through the Q command dispatched
  // inside Pump's loop.
  DWORD code = 1;
  ASSERT_TRUE(game_process_.WaitExit(30000, &code)) << "Q from inside the call closes the game";
  EXPECT_EQ(0u, code);
  std::string text;
  ASSERT_TRUE(folder_.Read("extension.log", &text));
  // The expected order is: the call returns, then the object and the factory are released, and
  // only then does the library detach.
  EXPECT_NE(std::string::npos,
            text.find("alpha call Pump\nalpha return Pump\nalpha object- Shared\nalpha factory-\nalpha detach\n"))
      << "the library goes after its call has returned:\n"
      << text;
}

TEST_F(ServicesGameTest, VolumeCommandsWithoutAMixerAnswerNothing) {
  // Six commands, so six results are expected.
  ASSERT_TRUE(Play({{"main.mov", Movie("  ext VCSC onVolume\n  ext VCGV level\n  ext VCGM muted\n  ext VCSV 50\n"
                                       "  ext VCSM on\n  ext VCGV level\n")}}));
  // This machine has no mixer: the reads give no answer, so each call comes back with "0".
  EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0", "0", "0"}), Results());
  CloseAndWait();
}

TEST_F(ServicesGameTest, DiagnosticsPlayerLogsRequestsCommandsAndASummary) {
  const std::string movie =
      "stage 320 240\nvar gameclose on\non call onResult {\n  trace \"result $1\"\n}\n"
      "on got missing {\n  trace got\n}\n"
      "on load {\n  get nothere.png into missing\n  get nothere.png into missing\n"
      "  ext \"CVURL|r\" \"50%\"\n  ext NOSUCHCODE x\n  trace done\n}\n";
  ASSERT_TRUE(Play({{"main.mov", movie}}, "player-diag.exe", "  <var name=\"x\" expr=\"1/0\"/>\n"));
  WaitTrace("trace done");
  // Waiting for "trace got" means the answer to the missing file has been handled before the game
  // is closed.
  ASSERT_TRUE(WaitFor([&] { return FindLine(folder_.Trace(), "trace got") >= 0; }, 20000));
  CloseAndWait();
  std::string log;
  ASSERT_TRUE(folder_.Read("player-diag.log", &log));
  std::vector<std::string> lines;
  // Splits the log at newlines. Any text after the last newline is dropped, so every kept line is
  // complete.
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(log.substr(at, end - at));
  auto has = [&](const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("\tstage\tstart script load\t")) << log;
  EXPECT_TRUE(has("\trequest\tinit.xml\tpackage ")) << log;
  EXPECT_TRUE(has("data.pak entry main.mov\t")) << log;
  EXPECT_TRUE(has("nothere.png\tmissing\t0\t")) << log;
  EXPECT_TRUE(has("\tanswer\t")) << log;
  EXPECT_TRUE(has("\tcommand\tCVURL|r\t50%25\tknown\t")) << "'%' in a field is written as %25: " << log;
  EXPECT_TRUE(has("\tcommand\tNOSUCHCODE\tx\tunknown\t")) << log;
  EXPECT_TRUE(has("\tsummary\tmissing\t")) << log;
  // Both requests for the missing file are counted in the summary.
  EXPECT_TRUE(has("nothere.png\t2")) << "asked for twice: " << log;
  EXPECT_TRUE(has("\tsummary\tunknown-command\tNOSUCHCODE\t1")) << log;
  EXPECT_TRUE(has("\tsummary\tslowest\t")) << log;
  EXPECT_TRUE(has("init.xml:8\tvar\texpr=\"1/0\" name=\"x\" (0x"))
      << "the failing statement, with file and line: " << log;
  ASSERT_FALSE(lines.empty());
  // The last complete line must be the end record, so the log was finished on exit.
  EXPECT_NE(std::string::npos, lines.back().find("\tend")) << log;
  // The first line: the executable, the version, and the build id that finds its symbols.
  const std::string version = std::string("\t") + PRODUCT_VERSION + "\t";
  // The first tab in the first line must be the one before "start", so the first field is the
  // executable alone.
  EXPECT_EQ(lines[0].find('\t'), lines[0].find("\tstart\t")) << lines[0];
  // The build id is whatever follows the last version field, and it must be 32 characters long.
  size_t at = lines[0].rfind(version);
  ASSERT_NE(std::string::npos, at) << lines[0];
  std::string id = lines[0].substr(at + version.size());
  EXPECT_EQ(32u, id.size()) << lines[0];
  // The symbols file is named after the executable and the build id, in the symbols folder.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((SYMBOLS_DIR "\\player-diag.exe-" + id + ".debug").c_str()))
      << "no symbols for the build id " << id;
}

TEST_F(ServicesGameTest, ShippedPlayerWritesNoLog) {
  // The default player meets an unknown command, which the diagnostics player would log, yet it
  // must leave no log behind.
  ASSERT_TRUE(Play({{"main.mov", Movie("  ext NOSUCHCODE x\n")}}));
  WaitTrace("trace done");
  CloseAndWait();
  std::string log;
  EXPECT_FALSE(folder_.Read("player-diag.log", &log));
}

}  // namespace
