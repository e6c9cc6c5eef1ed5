#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "game_folder.h"

namespace {

TEST(StartupE2E, EmptyFolderShowsOneErrorBoxAndExitsWithZero) {
  GameFolder folder;
  GameProcess game;
  ASSERT_TRUE(game.Start(folder.AddPlayer(), folder.Path()));
  MessageBoxInfo box = game.WaitMessageBox(20000);
  ASSERT_TRUE(box.found);
  EXPECT_EQ("Zentrova", box.caption);
  EXPECT_EQ("Unable to initialize. Game reinstallation may be required!", box.text);  // no init.xml
  // The window is never shown: the box belongs to a window that is still being created.
  EXPECT_EQ(nullptr, game.WaitMainWindow(3000, true));
  DWORD code = 1;
  ASSERT_TRUE(game.WaitExit(20000, &code));
  EXPECT_EQ(0u, code);
  EXPECT_EQ(nullptr, FindProcessWindow(game.Id(), "#32770", true));  // only one box
}

// ---- Hostile games ------------------------------------------------------------------------------
// On the player's real main-thread stack and heap: each game either fails to start with the one
// start-up failure box, or plays and then quits from its own timer. None may crash, hang or leave
// the extracted plug-in file behind.

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}
std::string Nested(const std::string& open, const std::string& close, int n, const std::string& inside) {
  return Repeat(open, n) + inside + Repeat(close, n);
}

const char kHostileGame[] = "E2E_Hostile";

// The quit timer and the movie come first, so that a hostile part that spends the start-up's work
// still leaves a game that ends by itself.
Files Game(const std::string& hostile, Files more = {}) {
  std::string script = std::string("<game>\n  <assign name=\"GAMENAME\" expr=\"'") + kHostileGame +
                       "'\"/>\n"
                       "  <function name=\"quit\"><fscommand name=\"'Q'\"/></function>\n"
                       "  <timeout value=\"1500\" expr=\"quit()\"/>\n"
                       "  <movie url=\"main.mov\" width=\"320\" height=\"240\"/>\n" +
                       hostile + "\n</game>\n";
  more.insert(more.begin(), {{"init.xml", script}, {"main.mov", "stage 320 240 #102030\nvar gameclose on\n"}});
  return more;
}

// The hostile part first: the game's window, movie and quit timer are later statements of the
// script, which must still run when the hostile statement has spent its work.
Files GameAfter(const std::string& hostile) {
  std::string script = std::string("<game>\n  <assign name=\"GAMENAME\" expr=\"'") + kHostileGame + "'\"/>\n  " +
                       hostile +
                       "\n  <function name=\"quit\"><fscommand name=\"'Q'\"/></function>\n"
                       "  <movie url=\"main.mov\" width=\"320\" height=\"240\"/>\n"
                       "  <timeout value=\"1500\" expr=\"quit()\"/>\n</game>\n";
  return {{"init.xml", script}, {"main.mov", "stage 320 240 #102030\nvar gameclose on\n"}};
}

// Files f0.xml ... f<count-1>.xml, each nested `levels` deep; each includes the next `includes`
// times at its deepest level.
Files Chain(int count, int levels, int includes) {
  Files files;
  for (int i = 0; i < count; ++i) {
    std::string next = i + 1 < count ? Repeat("<include url='f" + std::to_string(i + 1) + ".xml'/>", includes) : "";
    files.push_back({"f" + std::to_string(i) + ".xml", Nested("<a>", "</a>", levels, next)});
  }
  return Game("<include url='f0.xml'/>", files);
}

std::string DoublingDefines() {
  std::string d = "<define name='D0' value='0123456789'/>";
  for (int i = 1; i <= 28; ++i)
    d += "<define name='D" + std::to_string(i) + "' value='#D" + std::to_string(i - 1) + "##D" + std::to_string(i - 1) +
         "#'/>";
  return d + "<var name='s' expr=\"'#D28#'\"/>";
}

// An icon directory of 22 bytes that claims 65,535 entries.
std::string BadIcon() {
  std::string ico("\0\0\1\0\xFF\xFF", 6);
  return ico + std::string(16, '\x10');
}

struct HostileGame {
  const char* shape;
  Files files;
  bool failsToStart;  // true: the start-up failure box; false: the game plays and quits itself
};

std::vector<HostileGame> HostileGames() {
  const std::string kTrue = "<if expr1='1' expr2='1' op='=='>";
  return {
      {"a start script nested 1,001 levels, then more statements",
       Game(Nested("<a>", "</a>", 1001, "") + "<fscommand name=\"'Q'\"/>"), true},
      {"includes chained 20 files deep, each nested 900 levels", Chain(20, 900, 1), true},
      {"25 files each including the next twice", Chain(25, 1, 2), true},
      {"28 doubling defines", Game(DoublingDefines()), true},
      {"5,000 nested sets", Game(Nested("<set var='v'>", "</set>", 5000, "")), true},
      {"a function calling itself inside 50 nested ifs",
       Game("<function name='f'>" + Nested(kTrue, "</if>", 50, "<call name='f'/>") + "</function><call name='f'/>"),
       false},
      {"a function calling itself twice",
       Game("<function name='f'><call name='f'/><call name='f'/></function><call name='f'/>"), false},
      {"a self-calling function doubling a string",
       Game("<var name='s' expr=\"'x'\"/><function name='f'><assign name='s' expr='s+s'/><call name='f'/>"
            "</function><call name='f'/>"),
       false},
      // A runaway statement failed every later one: the game never made its window, nor quit.
      {"a function calling itself twice, before the game's own statements",
       GameAfter("<function name='f'><call name='f'/><call name='f'/></function><call name='f'/>"), false},
      {"a self-calling function doubling a string, before the game's own statements",
       GameAfter("<var name='s' expr=\"'x'\"/><function name='f'><assign name='s' expr='s+s'/><call name='f'/>"
                 "</function><call name='f'/>"),
       false},
      {"an icon directory claiming 65,535 entries, at start-up",
       Game("<assign name='ICON' expr=\"'bad.ico'\"/>", {{"bad.ico", BadIcon()}}), false},
      {"an icon directory claiming 65,535 entries, from a timer",
       Game("<function name='icon'><assign name='ICON' expr=\"'bad.ico'\"/></function>"
            "<timeout value='300' expr='icon()'/>",
            {{"bad.ico", BadIcon()}}),
       false},
  };
}

void PlayToTheEnd(const HostileGame& g) {
  int tempFilesBefore = CountTempPluginFiles();
  GameFolder folder;
  ASSERT_TRUE(folder.WritePackage("data.pak", g.files));
  GameProcess game;
  ASSERT_TRUE(game.Start(folder.AddPlayer(), folder.Path()));
  if (g.failsToStart) {
    MessageBoxInfo box = game.WaitMessageBox(30000);
    EXPECT_TRUE(box.found) << "the start-up failure box";
    EXPECT_EQ("Unable to initialize. Game reinstallation may be required!", box.text);
  } else {
    EXPECT_NE(nullptr, game.WaitMainWindow(30000)) << "the game plays";
  }
  DWORD code = 1;
  bool ended = game.WaitExit(30000, &code);
  if (!ended) game.Kill();
  ASSERT_TRUE(ended) << "the game ends by itself";
  EXPECT_EQ(0u, code);
  EXPECT_LE(CountTempPluginFiles(), tempFilesBefore) << "the extracted plug-in file is left behind";
}

std::vector<std::string> CrashFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA((folder + "\\crash-*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(folder + "\\" + fd.cFileName);
  while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  return names;
}

// Guards against a fault in foreign code during start-up (inside the main window's creation) being
// dropped by the system: start-up stopped halfway, a blank window stayed and the game never ended.
// The fault ends the player with the crash box and a report, in the data folder of the game as
// far as it is known (the start script, which names it, has not run yet).
TEST(StartupE2E, AnExtensionThatFaultsAtStartEndsThePlayer) {
  std::vector<std::string> tempBefore = TempPluginFiles();
  const std::string crashes = DataFolder("GameBase") + "\\crashes";
  std::vector<std::string> reportsBefore = CrashFiles(crashes);
  GameFolder folder;
  ASSERT_TRUE(folder.WritePackage("data.pak", Game("")));
  ASSERT_TRUE(::CopyFileA(FAULT_EXTENSION, folder.File("fault_extension.dll").c_str(), FALSE));
  GameProcess game;
  ASSERT_TRUE(game.Start(folder.AddPlayer(), folder.Path()));
  MessageBoxInfo box = game.WaitMessageBox(30000, false);
  bool shown = game.Running() && game.WaitMainWindow(100) != nullptr;
  if (box.found) game.WaitMessageBox(1000);  // presses its button
  DWORD code = 0;
  bool ended = game.WaitExit(30000, &code);
  if (!ended) game.Kill();
  EXPECT_FALSE(shown) << "a half-started window";
  ASSERT_TRUE(box.found) << "the crash box";
  EXPECT_NE(std::string::npos, box.text.find("fault_extension.dll")) << box.text;
  ASSERT_TRUE(ended) << "the player ends";
  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), code);
  for (const std::string& name : TempPluginFiles())
    EXPECT_NE(tempBefore.end(), std::find(tempBefore.begin(), tempBefore.end(), name))
        << "the extracted plug-in file is removed: " << name;
  int reports = 0;
  for (const std::string& name : CrashFiles(crashes)) {
    if (std::find(reportsBefore.begin(), reportsBefore.end(), name) != reportsBefore.end()) continue;
    ++reports;
    ::DeleteFileA(name.c_str());
  }
  EXPECT_EQ(2, reports) << "a report and its minidump";
  RemoveDataFolder(kHostileGame);
}

TEST(StartupE2E, HostileGamesEndByThemselves) {
  for (const HostileGame& g : HostileGames()) {
    SCOPED_TRACE(g.shape);
    PlayToTheEnd(g);
  }
  RemoveDataFolder(kHostileGame);
}

}  // namespace
