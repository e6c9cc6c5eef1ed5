// The command table and the dispatch; the handlers live with their family in commands_*.cpp.
#include <windows.h>

#include "commands/fscommand_processor.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/diagnostics.h"
#include "content/file_loader.h"
#include "framework/shell.h"
#include "script/value.h"

namespace {
// Milliseconds since the system started, in 32 bits, so the count wraps about every 49.7 days. It
// is the default tick source for extension object ids.
unsigned long SystemTicks() { return GetTickCount(); }

// No content: every load fails.
class CNullFileLoader : public IFileLoader {
 public:
  LoadedContent Load(const char*, const char*) override { return LoadedContent(); }
};
}  // namespace

// Holds one null object per role. It is owned through none_, which is declared before the role
// pointers, so it exists before the initialiser list takes the addresses of its members.
struct CFSCommandProcessor::NullRoles {
  CNullDisplayCommands display;
  CNullWindowCommands window;
  CNullInputCommands input;
  CNullFileCommands files;
  CNullSavedGames saves;
  CNullHighScores scores;
  CNullVirtualRegistry registry;
  CNullScriptHost script;
  CNullExtensionHost extensions;
  CNullVolumeManager volume;
  CNullCommandResults results;
  CNullFileLoader loader;
};

namespace {
// Returns the given role, or the address of the matching null member when none was given.
template <class Role, class Null>
Role* Or(Role* role, Null& none) {
  return role ? role : &none;
}
}  // namespace

// Roles left null fall back to the null objects, the shell falls back to SystemShell() and the
// tick source to SystemTicks.
CFSCommandProcessor::CFSCommandProcessor(const CommandRoles& roles)
    : none_(new NullRoles),
      display_(Or(roles.display, none_->display)),
      window_(Or(roles.window, none_->window)),
      input_(Or(roles.input, none_->input)),
      files_(Or(roles.files, none_->files)),
      saves_(Or(roles.saves, none_->saves)),
      scores_(Or(roles.scores, none_->scores)),
      registry_(Or(roles.registry, none_->registry)),
      script_(Or(roles.script, none_->script)),
      extensions_(Or(roles.extensions, none_->extensions)),
      volume_(Or(roles.volume, none_->volume)),
      results_(Or(roles.results, none_->results)),
      loader_(Or(roles.loader, none_->loader)),
      shell_(roles.shell ? roles.shell : &SystemShell()),
      ticks_(roles.ticks ? roles.ticks : SystemTicks) {
  using P = CFSCommandProcessor;
// Each PLAYER_COMMANDS row expands to one table entry: a member pointer to its handler, the
// answers flag, the field layout and the failure text.
#define PLAYER_COMMAND_ROW(code, handler, answers, at, minLength, failure) \
  table_.Add(code, Row{&P::handler, answers, cmdfields::FieldLayout{at, minLength}, failure});
  PLAYER_COMMANDS(PLAYER_COMMAND_ROW)
#undef PLAYER_COMMAND_ROW
}

// Extension objects are released in the destructor body, before any member is destroyed, so a
// Release that re-enters still finds a whole processor.
CFSCommandProcessor::~CFSCommandProcessor() { ReleaseExtensionObjects(); }

HRESULT CFSCommandProcessor::OnFSCommand(const wchar_t* command, const wchar_t* argument) {
  // A null command is rejected, while a null argument becomes the empty string.
  if (!command) return E_INVALIDARG;
  CSmallStrW sent(command);
  CSmallStrW upper(sent);
  // Matching uses an uppercased copy; handlers get the text as sent, so fields keep their case.
  upper.MakeUpper();
  CSmallStrW arg(argument ? argument : L"");
  IDiagnostics* diagnostics = Diagnostics();
  const double start = diagnostics ? DiagnosticsClockMs() : 0;
  auto entry = table_.Match(upper.Text());
  if (diagnostics) diagnostics->OnCommandStarting(entry == table_.End() ? nullptr : entry->code);
  // An unknown code still returns S_OK and is reported to diagnostics as not handled.
  if (entry == table_.End()) {
    if (diagnostics) diagnostics->OnCommand(sent.Text(), arg.Text(), false, DiagnosticsClockMs() - start);
    return S_OK;
  }
  const Row row = entry->row;  // a copy: the handler may dispatch again and move entries
  // An answering row is skipped while results are not being received, but it still moves to the
  // front below.
  if (!row.answers || results_->Receiving()) {
    const Command c{sent, arg, row.layout};
    // A command a script sends runs inside another: the outer one's failure answer comes back.
    struct Failure {
      const wchar_t*& current;
      const wchar_t* outer;
      // The destructor puts back the outer command's failure answer on every way out of this
      // block, including exceptions that are not caught here.
      ~Failure() { current = outer; }
    } restore{failure_, failure_};
    failure_ = row.failure;
    // Only bad_alloc and ValueError become the row's failure answer. Any other exception leaves
    // OnFSCommand after failure_ has been restored.
    try {
      (this->*row.handler)(c);
    } catch (const std::bad_alloc&) {
      AnswerFailure(row, c);
    } catch (const ValueError&) {
      AnswerFailure(row, c);
    }
  }
  // Every matched command, whether it ran or was skipped, moves to the front of the search order.
  table_.MoveToFront(entry);
  if (diagnostics) diagnostics->OnCommand(sent.Text(), arg.Text(), true, DiagnosticsClockMs() - start);
  return S_OK;
}

void CFSCommandProcessor::ReleaseExtensionObjects() {
  // Empty the map first: a Release may re-enter the processor.
  std::map<CSmallStr, CComPtr<IExtensionObject>> objects;
  // The local map's destructor releases each reference at the closing brace, after objects_ is
  // already empty.
  objects.swap(objects_);
}

void CFSCommandProcessor::AddResultA(const CSmallStrW& name, const char* text) {
  if (!results_->Receiving()) return;
  // The limit counts bytes of narrow text: text of 16,777,217 bytes is replaced by the failure
  // answer, and without a failure answer nothing is answered.
  if (text && std::strlen(text) > kMaxAnswerCharacters) {
    if (failure_) results_->AddResultW(name, failure_);
    return;
  }
  results_->AddResultA(CSmallStr(name), text);
}

void CFSCommandProcessor::AddResultW(const CSmallStrW& name, const wchar_t* text) {
  if (!results_->Receiving()) return;
  // An over-long text becomes failure_, which may be null, and a null text answers nothing.
  if (text && std::wcslen(text) > kMaxAnswerCharacters) text = failure_;
  if (text) results_->AddResultW(name, text);
}

void CFSCommandProcessor::AnswerFailure(const Row& row, const Command& c) {
  if (!row.failure || !results_->Receiving()) return;
  // The extension rows name their answer in the command text; the others name it with A.
  CSmallStrW name = c.argument;
  wchar_t sep;
  CSmallStrW objectVar;
  // When the name cannot be parsed from the command text, there is no name to answer under, so
  // nothing is answered.
  if (row.handler == &CFSCommandProcessor::PluginCreate && !cmdfields::ParsePluginCreate(c.text, c.layout, &name))
    return;
  if ((row.handler == &CFSCommandProcessor::PluginMethod || row.handler == &CFSCommandProcessor::PluginPropGet) &&
      !cmdfields::ParsePluginTarget(c.text, c.layout, &sep, &objectVar, &name))
    return;
  // The failure text goes straight to the results, without the length check that AddResultW
  // applies.
  results_->AddResultW(name, row.failure);
}
