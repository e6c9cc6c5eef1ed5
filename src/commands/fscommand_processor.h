// CFSCommandProcessor: the single entry point for host commands from the movie and the start
// script. Finds the command's code in its table, takes the fields apart by the row's layout, acts
// through the role of the command's family (command_roles.h, the script host, the extension host,
// the volume manager) and queues the answers in the command results. It owns none of the roles: it
// is built with them, and a role it is built without is a null object that does nothing and
// answers failure.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "commands/command_fields.h"
#include "commands/command_results.h"
#include "commands/command_roles.h"
#include "commands/command_rows.h"
#include "commands/command_table.h"
#include "commands/extension_iface.h"
#include "commands/script_host.h"
#include "commands/volume_iface.h"
#include "base/smallstr.h"
#include "framework/com_ptr.h"

struct IFileLoader;
struct IShell;

class CFSCommandProcessor {
 public:
  // One command as the handlers see it: the text as sent (fields keep their case), the argument,
  // and where the row's fields are.
  struct Command {
    const CSmallStrW& text;
    const CSmallStrW& argument;
    cmdfields::FieldLayout layout;
  };
  using Handler = void (CFSCommandProcessor::*)(const Command&);
  struct Row {
    Handler handler;
    bool answers;  // only answers: skipped while there is nowhere to put the answer
    cmdfields::FieldLayout layout;
    // What the command answers when its answer cannot be made ("error", "NULL", ...); null: the
    // command then answers nothing, as when its operation fails.
    const wchar_t* failure;
  };

  // The longest answer a command gives. A longer one (a huge save, an extension's huge string),
  // like one that runs out of memory while it is made, is replaced by the row's failure answer:
  // the movie gets an answer it can take instead of none.
  static constexpr size_t kMaxAnswerCharacters = 16 * 1024 * 1024;

  explicit CFSCommandProcessor(const CommandRoles& roles = CommandRoles());
  CFSCommandProcessor(const CFSCommandProcessor&) = delete;
  CFSCommandProcessor& operator=(const CFSCommandProcessor&) = delete;
  virtual ~CFSCommandProcessor();

  // Runs one command synchronously. S_OK whatever the command did; E_INVALIDARG without a command.
  // Memory that runs out while the command runs ends it with its failure answer.
  HRESULT OnFSCommand(const wchar_t* command, const wchar_t* argument);

  // Releases every object PLUGIN_CREATE made (the main window does this before extensions unload).
  void ReleaseExtensionObjects();
  size_t ExtensionObjectCount() const { return objects_.size(); }

  // The codes in their current search order (diagnostics and tests).
  const CCommandTable<Row>& Table() const { return table_; }

 private:
  void AddResultA(const CSmallStrW& name, const char* text);
  void AddResultW(const CSmallStrW& name, const wchar_t* text);
  // The failure answer of the running command, under the name its answer would have.
  void AnswerFailure(const Row& row, const Command& c);

  // One handler per row of command_rows.h, each in its family's commands_*.cpp.
#define PLAYER_COMMAND_HANDLER(code, handler, answers, at, minLength, failure) void handler(const Command& c);
  PLAYER_COMMANDS(PLAYER_COMMAND_HANDLER)
#undef PLAYER_COMMAND_HANDLER
  void InvokeExtension(const CSmallStrW& objectVar, const CSmallStrW& resultName, const CSmallStrW& member, WORD kind,
                       const std::vector<CSmallStrW>& params);

  // Stand-ins for the roles the processor was built without.
  struct NullRoles;
  std::unique_ptr<NullRoles> none_;
  IDisplayCommands* display_;
  IWindowCommands* window_;
  IInputCommands* input_;
  IFileCommands* files_;
  ISavedGames* saves_;
  IHighScores* scores_;
  IVirtualRegistry* registry_;
  IScriptHost* script_;
  IExtensionHost* extensions_;
  IVolumeManager* volume_;
  ICommandResults* results_;
  IFileLoader* loader_;
  IShell* shell_;
  unsigned long (*ticks_)();
  std::map<CSmallStr, CComPtr<IExtensionObject>> objects_;
  CCommandTable<Row> table_;
  const wchar_t* failure_ = nullptr;  // the running command's failure answer
};
