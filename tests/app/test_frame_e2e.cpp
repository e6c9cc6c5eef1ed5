// The real player under Wine: a start script's fscommand statements write files through SEF, and
// the quit command from a script timer closes the window and ends the process with code 0.
#include <gtest/gtest.h>

#include "driver.h"
#include "game_folder.h"

namespace {

TEST(FrameE2E, StartScriptWritesFilesAndQuitsFromATimer) {
  GameFolder folder;
  const std::string deep = folder.File("notes\\day1\\log.txt");
  // W replaces, A appends with each \" turned into ", AR appends unchanged.
  ASSERT_TRUE(folder.Write("init.xml",
                           "<init>"
                           "<assign name='GAMENAME' expr=\"'H5bFrameE2E'\"/>"
                           "<fscommand name=\"'SEF|out.txt|W'\" args=\"'old'\"/>"
                           "<fscommand name=\"'SEF|out.txt|W'\" args=\"'one'\"/>"
                           "<fscommand name=\"'SEF|out.txt|A'\" args='\"+a\\\"\"b\"'/>"
                           "<fscommand name=\"'SEF|out.txt|AR'\" args='\"+a\\\"\"b\"'/>"
                           "<fscommand name=\"'SEF|" +
                               deep +
                               "|W'\" args=\"'deep'\"/>"
                               "<function name='bye'><fscommand name=\"'Q'\"/></function>"
                               "<timeout value='300' expr='bye()'/>"
                               "</init>"));
  GameProcess game;
  ASSERT_TRUE(game.Start(folder.AddPlayer(), folder.Path()));
  EXPECT_NE(nullptr, game.WaitMainWindow(20000, true)) << "the window is shown before the timer fires";
  DWORD code = 1;
  ASSERT_TRUE(game.WaitExit(30000, &code));
  EXPECT_EQ(0u, code);
  std::string text;
  ASSERT_TRUE(folder.Read("out.txt", &text));
  EXPECT_EQ("one+a\"b+a\\\"b", text);
  ASSERT_TRUE(folder.Read("notes\\day1\\log.txt", &text)) << "the folders of the file are created";
  EXPECT_EQ("deep", text);
}

}  // namespace
