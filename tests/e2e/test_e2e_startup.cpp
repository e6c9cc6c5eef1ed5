#include <gtest/gtest.h>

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

}  // namespace
