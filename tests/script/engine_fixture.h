// An engine built with an in-memory loader and a recording player, as the player builds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_file_loader.h"
#include "recording_player.h"
#include "script/script_engine.h"

class EngineTest : public ::testing::Test {
 protected:
  // Loads init.xml (added with the given text) and runs it as start-up does.
  void Start(const std::string& init) {
    loader.Add("init.xml", init);
    ASSERT_EQ(S_OK, engine.LoadStartScript());
    engine.SetParent(&frame);
    EXPECT_EQ(S_OK, engine.Execute(engine.Script(), &engine));
  }

  // Runs script text the way the command processor does: parsed, not loaded or prepared.
  void RunText(const std::string& text) {
    CXMLParser p;
    ASSERT_EQ(1, p.Parse(text.c_str()));
    engine.Execute(p.Top(), &engine);
  }

  std::string Var(const char* name) {
    Value v;
    if (FAILED(engine.GetVariable(name, &v))) return "undefined";
    return DescribeValue(v);
  }

  static std::string Url(const std::string& rest) { return std::string(kBaseUrl) + rest; }

  FakeFileLoader loader;
  RecordingPlayer player;
  CMainFrameCtx frame;
  CScriptEngine engine{player.Roles(&loader)};
};

using Calls = std::vector<std::string>;
