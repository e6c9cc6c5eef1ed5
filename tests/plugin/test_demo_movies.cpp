// The demo game's movies, read from samples/demo: they parse cleanly and a round plays to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "movie_core.h"

#ifdef SAMPLES_DIR
using namespace movie;

namespace {

// name: relative to samples/demo, or a path below samples/ starting with "../".
std::string ReadSample(const std::string& name) {
  // The path is SAMPLES_DIR + "/demo/" + name, so names such as "../addons/..." reach outside the
  // demo folder. A missing file yields an empty string, which ParseWithoutErrors rejects.
  std::ifstream in(std::string(SAMPLES_DIR) + "/demo/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Host that records what the catch round sends. Timers mirror start and stop calls, so the test
// can find the id of the game clock.
class RecordingHost : public MovieHost {
 public:
  std::vector<std::string> trace, commands;
  std::map<int, int> timers;
  std::vector<std::string> requests;
  void Trace(const std::string& line) override { trace.push_back(line); }
  // The argument is dropped, so the expected commands below list only "ext " plus the name.
  void CallExternal(const std::string& name, const std::string& arg) override { commands.push_back("ext " + name); }
  void FsCommand(const std::string& c, const std::string& a) override { commands.push_back("fs " + c + " " + a); }
  void DoFsCommand(const std::string&, const std::string&) override {}
  void RequestUrl(const std::string& url, uint32_t) override { requests.push_back(url); }
  void OpenUrl(const std::string&, const std::string&) override {}
  void StartTimer(int id, int ms) override { timers[id] = ms; }
  void StopTimer(int id) override { timers.erase(id); }
  void Invalidate() override {}
};

}  // namespace

TEST(DemoMovies, ParseWithoutErrors) {
  for (const char* name : {"catch.mov", "help.mov", "../addons/bonus/bonus.mov"}) {
    std::string text = ReadSample(name);
    ASSERT_FALSE(text.empty()) << name;
    std::vector<ParseError> errors;
    // The Program is discarded; each ParseError becomes its own failure, tagged with file and
    // line.
    ParseMovie(text, &errors);
    for (const ParseError& e : errors) ADD_FAILURE() << name << ":" << e.line << ": " << e.message;
  }
}

TEST(DemoMovies, ARoundPlaysUntilTheLivesAreGone) {
  RecordingHost host;
  MovieRuntime rt(host);
  // The folder of this URL is where the movie's relative request for tips.txt resolves.
  rt.LoadLayer(0, "http://zentrova.invalid/data.pak/end_of_story/catch.mov", ReadSample("catch.mov"));
  // The stored best, the sample extension's greeting and the master volume.
  EXPECT_EQ(
      (std::vector<std::string>{"ext LK|catch.best", "ext PLUGIN_CREATE|g", "ext PLUGIN_METHOD|greeter|h", "ext VCGV"}),
      host.commands);
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0], "http://zentrova.invalid/data.pak/end_of_story/tips.txt");
  std::string result;
  // The host has no stored best yet and answers "0" through the callback.
  ASSERT_TRUE(
      rt.InvokeXml("<invoke name=\"onResult\" returntype=\"string\"><arguments><string>0</string>"
                   "</arguments></invoke>",
                   &result));
  // After the callback exactly one timer is running; its id serves as the clock driven below.
  ASSERT_EQ(host.timers.size(), 1u);
  int clock = host.timers.begin()->first;

  rt.KeyDown(32);  // space
  std::string v;
  ASSERT_TRUE(rt.GetVariable("playing", &v));
  EXPECT_EQ(v, "1");
  // Capped at 100000 ticks so a round that never ends cannot hang the test. v keeps the last read
  // value of playing for the check below.
  for (int tick = 0; tick < 100000 && rt.GetVariable("playing", &v) && v == "1"; ++tick) rt.Timer(clock);
  EXPECT_EQ(v, "0") << "the round ends";
  ASSERT_TRUE(rt.GetVariable("lives", &v));
  EXPECT_EQ(v, "0");
  std::string score;
  ASSERT_TRUE(rt.GetVariable("score", &score));
  // The exact command text must appear somewhere among the recorded commands, not necessarily
  // last.
  EXPECT_NE(std::find(host.commands.begin(), host.commands.end(), "ext SHS|catch|5"), host.commands.end())
      << "the round goes into the high-score table";
  // A best is stored only for a nonzero score, and that store must be the final command.
  if (score != "0") {
    EXPECT_EQ(host.commands.back(), "fs SK|catch.best " + score) << "a new best is stored";
  }
  // Any trace line starting with "error " fails the test and is printed.
  for (const std::string& line : host.trace) EXPECT_NE(line.compare(0, 6, "error "), 0) << line;
}
#endif
