// What the extension tests share: a game folder of their own (a temporary folder holding the
// libraries a test puts there, under any name, its content files and the test libraries' log),
// results that record what reaches the movie, and the player's pieces wired as the player wires
// them: file loader, registry, command processor.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/command_results.h"
#include "commands/fscommand_processor.h"
#include "content/file_loader.h"
#include "extensions/extension_registry.h"

class GameFolder {
 public:
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  // Ends in '\\'.
  const std::string& Path() const { return path_; }
  // The same folder with '/' separators, as the player names its game folder.
  std::string ForwardPath() const;
  // Copies a library built beside the test executable into the folder, as `as` (default: its name).
  void AddLibrary(const std::string& built, const std::string& as = "");
  void Write(const std::string& name, const std::string& bytes);
  // The lines the test libraries logged ("<tag> <event>"), in order.
  std::vector<std::string> Log() const;

 private:
  std::string path_;
};

// Results as "A:name=text" (narrow) and "W:name=text" (wide); movie variables from a table.
class RecordingResults : public ICommandResults {
 public:
  std::vector<std::string> lines;
  std::map<std::wstring, std::wstring> variables;
  HRESULT missingStatus = E_FAIL;  // what reading an unknown variable answers
  // Runs after each line is recorded: what the player does when a result reaches it.
  std::function<void(const std::string& line)> onAdd;

  void AddResultA(const char* name, const char* text) override;
  void AddResultW(const wchar_t* name, const wchar_t* text) override;
  HRESULT ReadMovieVariable(const wchar_t* name, CSmallStrW* value) override;
  std::string Joined() const;
};

// The player's pieces over one game folder. Teardown runs in the player's order: the movie's
// objects, then the libraries, then the loader's packages and the folder.
struct ExtensionRig {
  GameFolder folder;
  CFileLoader loader;
  RecordingResults results;
  CExtensionRegistry registry;
  CFSCommandProcessor processor;

  ExtensionRig();
  ~ExtensionRig();
  void Load() { ASSERT_HRESULT_SUCCEEDED(registry.LoadExtensions()); }
  // Runs one command; answers what it added to the results, ';'-joined.
  std::string Run(const wchar_t* command, const wchar_t* argument);
  // PLUGIN_CREATE of the class, its id stored in the movie variable `variable`.
  void Create(const wchar_t* variable, const wchar_t* className);
};

std::string Narrow(const wchar_t* w);
