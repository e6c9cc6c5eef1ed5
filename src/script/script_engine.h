// The script engine: scopes, the start script and its preprocessing (include, define, ifdef), the
// statements, functions, expressions and selections. It acts on the player only through the roles
// it is built with (script_player.h) and reads content only through IFileLoader.
//
// Scripts are not trusted: the engine keeps within the limits of script/script_limits.h (stack,
// memory, work). A limit reached, or memory that runs out, fails the statement or expression at
// hand; while loading it fails the document (the start script's load fails). Work is counted per
// unit: loading and preparing (LoadStartScript, the add-ons' PrepareScript and AppendToScript) is
// one unit; the first Execute after it, the start script's run, gives each top-level statement a
// unit of its own (all of them together at most kStartupRunUnits units' worth); afterwards each
// outermost call from the player (a command, a timer) is one. Once a unit's work is spent, the
// rest of it fails.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "base/smallstr.h"
#include "script/script_limits.h"
#include "script/script_player.h"
#include "script/statements.h"
#include "script/value.h"
#include "script/xml_reader.h"

struct IFileLoader;

// One variable scope. Reads and writes of existing names walk the parent chain; declarations stay
// in this scope.
class CExecContext {
 public:
  explicit CExecContext(CExecContext* parent = nullptr) : parent_(parent) {}
  CExecContext(const CExecContext&) = delete;
  CExecContext& operator=(const CExecContext&) = delete;
  virtual ~CExecContext();
  virtual HRESULT GetVariable(const char* name, Value* out);
  // E_FAIL when the name (as given) exists in this scope; otherwise stored under its trimmed name.
  virtual HRESULT DeclareVariable(const char* name, const Value& value);
  // E_FAIL when no scope of the chain has the name.
  virtual HRESULT SetVariable(const char* name, const Value& value);

  CExecContext* Parent() const { return parent_; }
  void SetParent(CExecContext* parent) { parent_ = parent; }
  void ClearVariables() { variables_.clear(); }

 protected:
  std::map<CSmallStr, Value> variables_;
  CExecContext* parent_;
};

// The main window's scope, outermost in every chain: adds the read-only "CURRENTTIME".
class CMainFrameCtx : public CExecContext {
 public:
  HRESULT GetVariable(const char* name, Value* out) override;
};

// Draws for random selections; replaceable so tests can fix the sequence.
struct IScriptRandom {
  virtual void Seed(unsigned seed) = 0;
  virtual int Draw() = 0;  // 0..32767
 protected:
  ~IScriptRandom() = default;
};

// Sees every statement as the engine runs it, before and after (diagnostic tools such as a dry
// run of a game). Elements that are no statement are not reported.
struct IStatementObserver {
  virtual void BeforeStatement(CXMLElement* statement, CExecContext* scope) = 0;
  virtual void AfterStatement(CXMLElement* statement, CExecContext* scope, HRESULT status) = 0;

 protected:
  ~IStatementObserver() = default;
};

// The engine is its own global scope, so it can be passed wherever a scope is expected.
class CScriptEngine : public CExecContext {
 public:
  explicit CScriptEngine(const ScriptRoles& roles = {});
  ~CScriptEngine() override;

  // Loads and prepares "init.xml"; fails when it cannot be read or holds no element, and with
  // E_OUTOFMEMORY when it or its preparation reaches a limit. Starts the start-up unit of work.
  HRESULT LoadStartScript();
  // Include expansion, then defines and ifdef blocks. E_OUTOFMEMORY past a limit (tree depth or
  // size, includes, text length, work); the tree may then be half prepared.
  HRESULT PrepareScript(CXMLElement* top);
  // Appends deep copies of top's children to the script's top element (add-ons). E_OUTOFMEMORY,
  // appending nothing, when the script would grow beyond its limit; E_FAIL without a script.
  HRESULT AppendToScript(const CXMLElement* top);
  // Runs the element's children as statements; a failing statement is skipped. Always S_OK. The
  // first call after the start script was loaded is its run: one unit of work per statement.
  HRESULT Execute(CXMLElement* element, CExecContext* scope);
  // S_OK without effect when no function has the name; E_FAIL without a script.
  HRESULT CallFunction(const char* name);
  HRESULT ListFunctions(const char* type, std::vector<CSmallStr>* out);
  // A data document, loaded once and cached for the engine's life; null when it cannot be loaded.
  CXMLParser* GetDocument(const char* path);
  CExecContext* GlobalScope() { return this; }
  CXMLElement* Script() { return script_.get(); }
  IFileLoader* FileLoader() const { return loader_; }
  // Null restores the runtime's generator seeded with the tick count.
  void SetRandom(IScriptRandom* random) { random_ = random; }
  // Null: no observer (the player has none).
  void SetStatementObserver(IStatementObserver* observer) { observer_ = observer; }
  // The steps one unit of work may take: script_limits::kMaxSteps, unless a host that wants its
  // units shorter (a fuzzer, a test) sets fewer.
  void SetStepLimit(int64_t steps) { stepLimit_ = steps; }
  // Counts the text of an answer that a command made for the movie towards the unit of work in
  // progress (a command that a script sent): answers cost what making their text costs. False
  // when that spends the unit; true when no unit is in progress.
  bool SpendAnswerText(size_t characters);

  // Evaluates text from *position (or from the start when position or *position is null) to its
  // end or an unmatched ')'. On success stores the position after the last character read.
  HRESULT Evaluate(const char* text, CExecContext* scope, Value* out, const char** position = nullptr);
  // Appends copies of the elements that path designates under context to target.
  HRESULT Select(CXMLElement* context, const char* path, CExecContext* scope, CXMLElement* target);

 private:
  struct IncludeState;
  class Entry;
  class Nesting;
  // What the current unit of work has used.
  struct Work {
    int64_t steps = 0;
    int64_t limit = script_limits::kMaxSteps;  // steps this unit may take
    int32_t newNodes = 0;
    int32_t includes = 0;
    bool spent = false;
  };
  void StartUnit(int64_t limit);

  HRESULT PrepareTree(CXMLElement* top);
  HRESULT ExpandIncludes(CXMLElement* element, int depth, IncludeState* state);
  bool ApplyDefine(CXMLElement* element, const CSmallStr& name, const CSmallStr& pattern, const CSmallStr& value);
  HRESULT ExecuteChildren(CXMLElement* element, CExecContext* scope);
  // A copy's children as statements (function and if bodies); nothing in it is in the script.
  HRESULT ExecuteCopy(CXMLElement* copy, CExecContext* scope);
  // Runs one child if it is a statement; false when the unit's work is spent.
  bool ExecuteChild(CXMLElement* child, CExecContext* scope);
  // The start script's run: each child a unit of its own, within the run's overall steps.
  void RunStartScript(CXMLElement* element, CExecContext* scope);
  // Whether e stands in the start script's own tree (not in a copy or a command's text).
  bool InScript(const CXMLElement* e) const;
  HRESULT RunStatement(script_statements::Statement which, CXMLElement* element, CExecContext* scope);
  HRESULT RunCall(const char* name);
  HRESULT EvaluateFrom(const char** pos, CExecContext* scope, Value* acc, bool* closed);
  HRESULT ApplyOperand(Value* acc, int op, const Value& operand);
  HRESULT SelectStep(CXMLElement* context, const char* path, CExecContext* scope, CXMLElement* target);
  CXMLParser* LoadDocument(const char* path);
  // Spends steps of the unit's work; false (and the unit spent) when there are not enough left.
  bool Spend(int64_t steps);
  // Steps for n characters of text read or written.
  bool SpendText(size_t n);
  // A deep copy of e within the unit's node budget; null when the budget is spent.
  std::unique_ptr<CXMLElement> CopyWithin(const CXMLElement* e);
  bool SpendNodes(int32_t n);
  HRESULT DoVar(CXMLElement* e, CExecContext* scope);
  HRESULT DoAssign(CXMLElement* e, CExecContext* scope);
  HRESULT DoSet(CXMLElement* e, CExecContext* scope);
  HRESULT DoTimer(CXMLElement* e, bool interval);
  HRESULT DoElement(CXMLElement* e, CExecContext* scope);
  HRESULT DoFsCommand(CXMLElement* e, CExecContext* scope);
  HRESULT DoIf(CXMLElement* e, CExecContext* scope);
  HRESULT EvaluateAttribute(CXMLElement* e, const char* attribute, CExecContext* scope, Value* out);
  int NextRandom();
  void SeedRandom();

  std::unique_ptr<CXMLElement> script_;
  std::map<CSmallStr, std::unique_ptr<CXMLParser>> documents_;
  CNullScriptPlayer noPlayer_;
  CNullScriptTimers noTimers_;
  IScriptPlayer* player_;
  IScriptTimers* timers_;
  IFileLoader* loader_;
  IScriptRandom* random_ = nullptr;
  IStatementObserver* observer_ = nullptr;
  int callDepth_ = 0;  // nested CallFunction calls
  int nesting_ = 0;    // levels on the stack: calls, bodies, fscommand statements, expressions
  int entries_ = 0;    // public operations in progress (the outermost one starts a unit of work)
  bool startingUp_ = false;
  Work work_;
  int64_t stepLimit_ = script_limits::kMaxSteps;
  int32_t scriptNodes_ = 0;
  int32_t cachedNodes_ = 0;
  int32_t scriptGrowth_ = 0;  // nodes element statements put into the start script
  int runningCopies_ = 0;     // copies whose statements run now
};

// Arithmetic on Values; the accumulator A changes in place. No precedence, no exceptions for odd
// tags: an undefined combination leaves A unchanged. Division by an integer zero fails (E_FAIL), and
// so does joining texts into one longer than script_limits::kMaxTextLength.
HRESULT AddValue(Value* a, const Value& b);
HRESULT SubtractValue(Value* a, const Value& b);
HRESULT MultiplyValue(Value* a, const Value& b);
HRESULT DivideValue(Value* a, const Value& b);
// Comparisons by the sign of the integer form of a - b.
bool IsLess(const Value& a, const Value& b);
bool IsGreater(const Value& a, const Value& b);
bool IsEqual(const Value& a, const Value& b);
bool IsLessOrEqual(const Value& a, const Value& b);
bool IsGreaterOrEqual(const Value& a, const Value& b);
