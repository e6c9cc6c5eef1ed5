// The sample extension that ships beside the player, driven the way a movie drives it: commands
// through the command processor, answers read from the results.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "content/package_writer.h"
#include "content/paths.h"
#include "extension_rig.h"

namespace {

struct SampleRig : ExtensionRig {
  SampleRig() {
    folder.AddLibrary("sample_extension.dll");
    const std::string text = "Welcome to Catch!";
    std::vector<unsigned char> pak;
    std::string error;
    EXPECT_TRUE(BuildPackage({{"texts/welcome.txt", std::vector<unsigned char>(text.begin(), text.end())}}, true,
                             kDefaultContentKey, &pak, &error))
        << error;
    folder.Write("data.pak", std::string(pak.begin(), pak.end()));
    Load();
  }
};

TEST(SampleExtension, Calculator) {
  SampleRig rig;
  rig.Create(L"calc", L"Calculator");
  struct Case {
    const wchar_t* command;
    const wchar_t* argument;
    const char* answer;
  } cases[] = {
      {L"PLUGIN_METHOD|calc|r", L"Add|2|3", "W:r=5"},
      {L"PLUGIN_METHOD|calc|r", L"add|10", "W:r=15"},        // names ignore case; the value runs on
      {L"PLUGIN_METHOD|calc|r", L"Subtract|10|4", "W:r=6"},  // the first argument is the first operand
      {L"PLUGIN_METHOD|calc|r", L"Add|x", "W:r=NULL"},       // not a number
      {L"PLUGIN_PROPGET|calc|r", L"Value", "W:r=15"},
      {L"PLUGIN_METHOD|calc|r", L"Clear", "W:r=0"},
      {L"PLUGIN_PROPGET|calc|r", L"Nothing", "W:r=NULL"},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.Run(c.command, c.argument), c.answer) << Narrow(c.argument);
}

TEST(SampleExtension, GreeterUsesTheHost) {
  SampleRig rig;
  rig.Create(L"greeter", L"Greeter");
  rig.results.variables[L"playerName"] = L"Ada";
  const std::string folder = "W:r=" + rig.folder.ForwardPath();
  struct Case {
    const wchar_t* command;
    const wchar_t* argument;
    std::string answer;
  } cases[] = {
      {L"PLUGIN_METHOD|greeter|r", L"Greet|World", "W:r=Hello, World!"},
      {L"PLUGIN_METHOD|greeter|r", L"GreetPlayer|playerName", "W:r=Hello, Ada!"},  // a movie variable
      {L"PLUGIN_METHOD|greeter|r", L"GreetPlayer|nobody", "W:r=NULL"},
      {L"PLUGIN_METHOD|greeter|r", L"ReadText|welcome.txt", "W:r=Welcome to Catch!"},  // from data.pak
      {L"PLUGIN_METHOD|greeter|r", L"ReadText|missing.txt", "W:r=NULL"},
      // The queued result reaches the movie before the method's own answer.
      {L"PLUGIN_METHOD|greeter|r", L"Announce|Level up", "A:announce=Level up;W:r=queued"},
      {L"PLUGIN_PROPGET|greeter|r", L"BaseFolder", folder},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.Run(c.command, c.argument), c.answer) << Narrow(c.argument);
}

TEST(SampleExtension, UnknownClassIsNull) {
  SampleRig rig;
  EXPECT_EQ(rig.Run(L"PLUGIN_CREATE|x", L"Teapot"), "W:x=NULL");
}

}  // namespace
