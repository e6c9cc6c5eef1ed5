/*
 * Checks a game's script in two passes and records what it finds through the CheckContext. Linter
 * walks the prepared tree, the one the engine runs with its includes expanded, checking each
 * statement's attributes, values and expressions and recording every file named in report->files.
 * LintScriptFiles instead reads init.xml and each add-on's addon.xml as written, through
 * CRawParser, and follows their includes, to catch cut-short attribute lists, add-ons the player
 * skips and defines nothing uses. CheckCommand serves the Linter's literal fscommands under a
 * caller-given origin.
 */
#include "script_lint.h"

#include <map>
#include <memory>

#include "commands/command_fields.h"
#include "content/paths.h"
#include "script/xml_reader.h"
#include "script_rules.h"

namespace gamecheck {

namespace {

// Included files, and the folders of nested includes, are followed this far at most.
const size_t kMaxScriptFiles = 256;

std::string Str(const CSmallStr& s) { return s.Text(); }

std::string Attr(const CXMLElement* e, const char* name) { return Str(e->Attribute(name)); }

// GetAttribute is called with no output. Has tells an attribute that is present but empty from one
// that is absent, which Required uses to word its message.
bool Has(const CXMLElement* e, const char* name) { return e->GetAttribute(name, nullptr) != 0; }

// The text of an expression that is one string literal and nothing else; false for any other.
bool LiteralText(const std::string& expr, std::string* text) {
  // Only spaces are trimmed. "'it''s'" gives it's, a doubled quote standing for one quote, and
  // "''" gives an empty text. "'a' + 'b'" is rejected because the quote after a is not doubled.
  size_t b = expr.find_first_not_of(' ');
  size_t e = expr.find_last_not_of(' ');
  // e <= b also rejects a lone quote character, which would otherwise be both ends of the literal.
  if (b == std::string::npos || e <= b) return false;
  char q = expr[b];
  if ((q != '\'' && q != '"') || expr[e] != q) return false;
  std::string inner = expr.substr(b + 1, e - b - 1);
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == q) {
      if (i + 1 >= inner.size() || inner[i + 1] != q) return false;  // a quote that ends the literal early
      ++i;
    }
    out += inner[i];
  }
  *text = out;
  return true;
}

// One Linter checks one prepared script. The constructor collects defines_ from the top-level
// defines only, before the walk starts, so an ifdef can match a define written after it.
class Linter {
 public:
  Linter(CheckContext& c, const CXMLElement* script) : c_(c), script_(script) {
    for (const CXMLElement* child : script->Children())
      if (child->Name().Compare("define") == 0 && !child->Attribute("name").IsEmpty())
        defines_.insert(Attr(child, "name"));
  }

  void Run() { Statements(script_, true); }

 private:
  void Warn(const std::string& code, const CXMLElement* e, const std::string& subject, const std::string& message) {
    c_.Add(Severity::kWarning, Origin::kScript, code, e, subject, message);
  }
  void Error(const std::string& code, const CXMLElement* e, const std::string& subject, const std::string& message) {
    c_.Add(Severity::kError, Origin::kScript, code, e, subject, message);
  }

  // The children of parent as the engine runs them (topLevel: the script's own top element). In a
  // set body (data) other elements are the movie's data, not mistakes.
  void Statements(const CXMLElement* parent, bool topLevel, bool data = false) {
    // Elements with an empty name, or a name starting with '!', are passed over with no finding.
    for (const CXMLElement* e : parent->Children()) {
      std::string name = Str(e->Name());
      if (name.empty() || name[0] == '!') continue;
      if (IsPreparationName(name)) {
        Preparation(e, name, topLevel);
        continue;
      }
      // StatementName gives the canonical statement name for the written one, or empty when the
      // engine has no such statement.
      std::string statement = StatementName(name);
      if (statement.empty()) {
        if (!data) Unknown(e, name);
        continue;
      }
      Statement(e, statement);
    }
  }

  // The three cases are tried in order: a preparation name written in the wrong case, then a name
  // that swallowed a tab or line break, then any other name.
  void Unknown(const CXMLElement* e, const std::string& name) {
    std::string lower = ToLowerAscii(name);
    if (IsPreparationName(lower)) {
      Warn("unknown-statement", e, name, "<" + name + "> does nothing: write " + lower + " in lower case");
    } else if (name.find_first_of("\t\r\n") != std::string::npos) {
      Warn("unknown-statement", e, name,
           "a tab or line break right after the element name becomes part of the name, so this element does "
           "nothing: put a space there");
    } else {
      Warn("unknown-statement", e, name, "<" + name + "> is no statement: the player skips it");
    }
  }

  // Hidden attributes are skipped. Each name is matched exactly against KnownAttributes, and when
  // CaseVariant finds a known name that differs only in case, the warning suggests it.
  void Attributes(const CXMLElement* e, const std::string& canonical) {
    const std::vector<std::string>& known = KnownAttributes(canonical);
    for (const auto& kv : e->Attributes()) {
      if (kv.second.hidden) continue;
      std::string a = Str(kv.first);
      bool ok = false;
      for (const std::string& k : known) ok |= k == a;
      if (ok) continue;
      std::string variant = CaseVariant(known, a);
      Warn("unknown-attribute", e, a,
           variant.empty() ? "attribute " + a + " is not read by " + canonical + ": it has no effect"
                           : "attribute " + a + " is not read (attribute names are exact): write " + variant);
    }
  }

  // Required attributes that are missing or empty; true when all are there.
  bool Required(const CXMLElement* e, const std::string& canonical) {
    // Each required attribute that is missing or empty sets all to false and gets a warning. The
    // exception is op of an if, which Operator reports instead, so the if gets one message.
    bool all = true;
    for (const std::string& a : RequiredAttributes(canonical)) {
      if (!e->Attribute(a.c_str()).IsEmpty()) continue;
      all = false;
      if (canonical == "if" && a == "op") continue;  // Operator() says why
      std::string what = Has(e, a.c_str()) ? "is empty" : "is missing";
      Warn("missing-attribute", e, a, "attribute " + a + " " + what + ": the " + canonical + " does nothing");
    }
    return all;
  }

  // A preparation element gets its attribute check first. A function body is walked with topLevel
  // false, so defines and functions nested in it are reported as misplaced, and a duplicate
  // function is warned about while its body is still checked.
  void Preparation(const CXMLElement* e, const std::string& name, bool topLevel) {
    Attributes(e, name);
    if (name == "include") {
      Include(e);
    } else if (name == "ifdef") {
      Ifdef(e);
    } else if (name == "define") {
      Required(e, name);
      if (!topLevel)
        Warn("misplaced", e, Attr(e, "name"),
             "a define works only as a child of the top element: this one is never applied");
    } else if (name == "function") {
      Required(e, name);
      if (!topLevel) {
        Warn("misplaced", e, Attr(e, "name"),
             "a function works only as a child of the top element: this one can never be called");
        return;
      }
      std::string fname = Attr(e, "name");
      if (!fname.empty() && !functionsSeen_.insert(fname).second)
        Warn("duplicate-function", e, fname, "a second function " + fname + ": only the first one ever runs");
      Statements(e, false);
    }
  }

  // An include left in the prepared tree is sorted by probing. An empty url goes to Required, a
  // url nothing serves is a missing file, and a file that loads to no element is reported as such.
  // Anything else is taken as an include already in progress, and without a loader the probe is
  // skipped and that warning is given.
  void Include(const CXMLElement* e) {
    // An include still in the prepared tree was not expanded.
    std::string url = Attr(e, "url");
    if (url.empty()) {
      Required(e, "include");
      return;
    }
    std::string served = Served(url, "include");
    if (served == "missing") {
      Error("missing-file", e, c_.Display(url), "include: no package or disk file holds " + c_.Display(url));
      return;
    }
    CXMLParser probe;
    if (c_.loader && FAILED(LoadXml(url.c_str(), &probe, nullptr, c_.loader))) {
      Error("missing-file", e, c_.Display(url), "include: " + c_.Display(url) + " holds no element");
      return;
    }
    Warn("include-cycle", e, c_.Display(url),
         "include: " + c_.Display(url) + " is already being included: it stays inert");
  }

  // The message depends only on whether a top-level define of that name exists in this script;
  // both cases use the same code.
  void Ifdef(const CXMLElement* e) {
    std::string name = Attr(e, "name");
    if (name.empty()) {
      Required(e, "ifdef");
      return;
    }
    if (!defines_.count(name)) {
      Warn("ifdef-undefined", e, name, "ifdef " + name + ": no define of that name, so its content never runs");
    } else {
      Warn("ifdef-undefined", e, name,
           "ifdef " + name +
               " stays inert: its define is applied before the block around it opens, or belongs to another "
               "document (an add-on's defines apply to the add-on only)");
    }
  }

  // Every statement gets the attribute, required and expression checks before the check for its
  // own kind.
  void Statement(const CXMLElement* e, const std::string& s) {
    Attributes(e, s);
    Required(e, s);
    Expressions(e, s);
    if (s == "assign") {
      KeyCase(e, Attr(e, "name"));
    } else if (s == "var") {
      std::string name = Attr(e, "name");
      if (c_.keys.count(name))
        Warn("config-in-var", e, name, "var keeps " + name + " as a script variable: configure it with assign");
    } else if (s == "call") {
      std::string name = Attr(e, "name");
      if (!name.empty() && !c_.functions.count(name))
        Warn("missing-function", e, name, "call of " + name + ", which no function defines: nothing runs");
    } else if (s == "timeout" || s == "timeinterval") {
      Timer(e);
    } else if (s == "movie") {
      Movie(e);
    } else if (s == "load") {
      Load(e);
    } else if (s == "ref") {
      std::string url = Attr(e, "url");
      if (!url.empty()) FileNamed(e, url, "ref");
    } else if (s == "element") {
      Element(e);
    } else if (s == "fscommand") {
      std::string command, argument;
      // Only a literal name, and a literal args when present, are checked, because a computed
      // command is unknown without running the script. An absent args counts as an empty argument.
      if (LiteralText(Attr(e, "name"), &command) && (!Has(e, "args") || LiteralText(Attr(e, "args"), &argument)))
        CheckCommand(c_, Origin::kScript, e, command, argument);
    } else if (s == "if") {
      Operator(e);
      Statements(e, false);
    } else if (s == "set") {
      // A set with expr takes its value from the expression. Without expr the children are data,
      // so unknown elements there are not reported, but statements among them still are.
      if (!Has(e, "expr")) Statements(e, false, true);
    }
  }

  // If c_.keys holds "ABC" and the script assigns "abc", the name is not a key but its upper case
  // is, so the warning suggests ABC. An exact key, or a name whose upper case is no key either,
  // gives nothing.
  void KeyCase(const CXMLElement* e, const std::string& name) {
    if (name.empty() || c_.keys.count(name)) return;
    std::string upper = ToUpperAscii(name);
    if (!c_.keys.count(upper)) return;
    Warn("key-case", e, name,
         name + " is no configuration key (keys are exact-case): it becomes a script variable; write " + upper);
  }

  // Only attributes that IsExpressionAttribute names for this statement are scanned. Calls are
  // checked against c_.functions, and a divisor is flagged only when its text is exactly "0".
  void Expressions(const CXMLElement* e, const std::string& s) {
    for (const auto& kv : e->Attributes()) {
      std::string a = Str(kv.first);
      if (kv.second.hidden || !IsExpressionAttribute(s, a)) continue;
      std::string text = Str(kv.second.value);
      ExpressionScan scan = ScanExpression(text);
      if (!scan.fault.empty())
        Warn("expression-fails", e, a,
             a + " \"" + text + "\" always fails: " + scan.fault + "; the " + s +
                 (s == "timeout" || s == "timeinterval" ? " text does nothing when it fires" : " does nothing"));
      if (!scan.note.empty()) Warn("expression-note", e, a, a + " \"" + text + "\": " + scan.note);
      for (const std::string& f : scan.calls)
        if (!c_.functions.count(f))
          Warn("missing-function", e, f, a + " calls " + f + "(), which no function defines: nothing runs");
      for (const std::string& d : scan.divisors)
        if (d == "0") Warn("expression-fails", e, a, a + " \"" + text + "\" divides by zero: it always fails");
    }
  }

  // value "500ms" has digits but is not clean, so the warning says 500 ms is used. "abc" or "0"
  // starts no timer.
  void Timer(const CXMLElement* e) {
    std::string value = Attr(e, "value");
    if (value.empty()) return;  // Required() said so
    NumberText n = ReadNumber(value);
    if (!n.digits || n.value == 0)
      Warn("malformed-value", e, "value", "value \"" + value + "\" does not start with a delay: no timer starts");
    else if (!n.clean)
      Warn("malformed-value", e, "value",
           "value \"" + value + "\" is read as " + std::to_string(n.value) + " ms: write the number only");
  }

  // Warns when the text is not a clean whole number and says which number it is read as.
  void Number(const CXMLElement* e, const char* attribute) {
    std::string v = Attr(e, attribute);
    if (v.empty()) return;
    NumberText n = ReadNumber(v);
    if (!n.clean)
      Warn("malformed-value", e, attribute,
           std::string(attribute) + " \"" + v + "\" is no whole number: it is read as " + std::to_string(n.value));
  }

  // Any non-empty text that IsClearFlag does not accept is read as off, so it gets a warning.
  void Flag(const CXMLElement* e, const char* attribute) {
    std::string v = Attr(e, attribute);
    if (!v.empty() && !IsClearFlag(v))
      Warn("malformed-value", e, attribute,
           std::string(attribute) + " \"" + v + "\" is read as off: write on, true or 1 (off, false or 0)");
  }

  void Movie(const CXMLElement* e) {
    for (const char* a : {"width", "height", "safeAreaWidth", "safeAreaHeight", "posx", "posy"}) Number(e, a);
    Flag(e, "resize");
    Flag(e, "center");
    std::string url = Attr(e, "url");
    if (!url.empty()) FileNamed(e, url, "movie");
  }

  // layer must read as 1 or more. The Number check above may warn about the same text as well.
  void Load(const CXMLElement* e) {
    Number(e, "layer");
    std::string layer = Attr(e, "layer");
    if (!layer.empty() && ReadNumber(layer).value <= 0)
      Warn("malformed-value", e, "layer", "layer " + layer + " is not 1 or more: the load does nothing");
    std::string url = Attr(e, "url");
    if (!url.empty()) FileNamed(e, url, "load");
  }

  // A relative url is resolved against the element's __base__ attribute when it has one. select is
  // checked only when the file is found.
  void Element(const CXMLElement* e) {
    std::string url = Attr(e, "url");
    if (url.empty()) return;
    std::string base = Attr(e, "__base__");
    std::string path = base.empty() ? url : Str(ResolvePath(url.c_str(), base.c_str()));
    if (FileNamed(e, path, "element") == "missing") return;
    std::string select = Attr(e, "select");
    if (!select.empty() && select.find('/') == std::string::npos)
      Warn("statement-fails", e, "select", "select \"" + select + "\" has no '/': it selects nothing");
  }

  // op may hold the escaped forms, so each &gt; and &lt; is replaced before the comparison, and
  // "&gt;=" reads as ">=". The search resumes at the replacement, which is shorter, so no later
  // occurrence is missed.
  void Operator(const CXMLElement* e) {
    std::string op = Attr(e, "op");
    std::string plain = op;
    for (auto r : {std::make_pair(std::string("&gt;"), std::string(">")),
                   std::make_pair(std::string("&lt;"), std::string("<"))}) {
      for (size_t at = plain.find(r.first); at != std::string::npos; at = plain.find(r.first, at))
        plain.replace(at, r.first.size(), r.second);
    }
    for (const char* ok : {"==", "!=", ">", "<", ">=", "<="})
      if (plain == ok) return;
    Warn("bad-operator", e, "op",
         op.empty()
             ? "op is missing: the if never runs its content"
             : "op \"" + op + "\" is no comparison (==, !=, &gt;, &lt;, &gt;=, &lt;=): the if never runs its content");
  }

  // Records where the player would get name from; a missing file is an error.
  std::string FileNamed(const CXMLElement* e, const std::string& name, const std::string& usedBy) {
    std::string served = Served(name, usedBy);
    if (served == "missing")
      Error("missing-file", e, c_.Display(name), usedBy + ": no package or disk file holds " + c_.Display(name));
    return served;
  }

  // The served lookup runs on every call, but one FileUse is recorded per pair of display name and
  // usedBy, so the same file used by a movie and by a load is listed twice. Without a served
  // function every name counts as missing.
  std::string Served(const std::string& name, const std::string& usedBy) {
    std::string served = c_.served ? c_.served(name) : std::string("missing");
    for (const FileUse& f : c_.report->files)
      if (f.name == c_.Display(name) && f.usedBy == usedBy) return served;
    c_.report->files.push_back(FileUse{c_.Display(name), usedBy, served});
    return served;
  }

  CheckContext& c_;
  const CXMLElement* script_;
  std::set<std::string> defines_;
  std::set<std::string> functionsSeen_;
};

// Reads a script file as written and reports attribute lists the reader cut short.
class CRawParser : public CXMLParser {
 public:
  explicit CRawParser(CheckContext* c) : c_(c) {}
  // The base parser's result is passed through unchanged; the override only adds a warning when
  // the base reports failure.
  int ParseAttributes(const char* start, CXMLElement* element, const char* end) override {
    int ok = CXMLParser::ParseAttributes(start, element, end);
    if (!ok)
      c_->Add(Severity::kWarning, Origin::kScript, "malformed-xml", element, "attributes",
              "an attribute value has no closing quote: it and the attributes after it are dropped");
    return ok;
  }

 private:
  CheckContext* c_;
};

// Keeps every raw document for the whole pass, because the define and element pointers gathered
// later come from these documents.
struct RawFiles {
  std::vector<std::unique_ptr<CRawParser>> documents;
  // Compared in lower case, so a file named with different letter cases is read once and an
  // include cycle stops.
  std::set<std::string> seen;  // content URLs read (lower case)
};

void CollectIncludes(CheckContext& c, const CXMLElement* e, RawFiles* files);

// At most kMaxScriptFiles documents are kept, and a file that fails to load is passed over here,
// since the Linter reports missing includes. The document is loaded before the seen check because
// its source name is known only after loading.
void ReadRaw(CheckContext& c, const std::string& name, const char* package, RawFiles* files) {
  if (files->documents.size() >= kMaxScriptFiles) return;
  auto doc = std::make_unique<CRawParser>(&c);
  if (FAILED(LoadXml(name.c_str(), doc.get(), package, c.loader))) return;
  if (!files->seen.insert(ToLowerAscii(Str(doc->Top()->Source()))).second) return;
  const CXMLElement* top = doc->Top();
  files->documents.push_back(std::move(doc));
  CollectIncludes(c, top, files);
}

// Includes are followed at any depth and are read through the loader with no package name.
void CollectIncludes(CheckContext& c, const CXMLElement* e, RawFiles* files) {
  for (const CXMLElement* child : e->Children()) {
    if (child->Name().Compare("include") == 0 && !child->Attribute("url").IsEmpty())
      ReadRaw(c, Attr(child, "url"), nullptr, files);
    CollectIncludes(c, child, files);
  }
}

// Collects e and all its descendants, each parent before its children.
void Walk(const CXMLElement* e, std::vector<const CXMLElement*>* all) {
  all->push_back(e);
  for (const CXMLElement* child : e->Children()) Walk(child, all);
}

}  // namespace

// Only direct children of the top element count, and duplicate names are all listed.
std::vector<FunctionInfo> ListFunctions(const CheckContext& context, const CXMLElement* script) {
  std::vector<FunctionInfo> out;
  for (const CXMLElement* e : script->Children()) {
    if (e->Name().Compare("function") != 0) continue;
    out.push_back(FunctionInfo{Attr(e, "name"), Attr(e, "type"), context.FileOf(e), context.LineOf(e)});
  }
  return out;
}

void LintPreparedScript(CheckContext& context, const CXMLElement* script) {
  if (!script) return;
  Linter(context, script).Run();
}

// init.xml is read first, then each add-on's addon.xml from inside that add-on. Add-ons are taken
// in the order given: a later one with the same version text as an earlier one, including two with
// no version (both read as "*"), is reported as skipped and its files are not read.
void LintScriptFiles(CheckContext& c, IFileLoader* loader, const std::vector<std::string>& addOns) {
  if (!loader) return;
  RawFiles files;
  ReadRaw(c, "init.xml", nullptr, &files);

  std::map<std::string, std::string> versions;  // version text -> the add-on that has it
  for (const std::string& addOn : addOns) {
    auto doc = std::make_unique<CRawParser>(&c);
    std::string shown = addOn;
    // Backslashes become slashes only in the shown name; LoadXml still gets the name as given.
    for (char& ch : shown)
      if (ch == '\\') ch = '/';
    if (FAILED(LoadXml("addon.xml", doc.get(), addOn.c_str(), loader))) {
      c.Add(Severity::kWarning, Origin::kScript, "addon-skipped", nullptr, shown,
            shown + " holds no readable addon.xml: the player skips it");
      continue;
    }
    std::string version = "*";
    CSmallStr v;
    if (doc->Top()->GetAttribute("version", &v)) version = v.Text();
    auto inserted = versions.emplace(version, shown);
    if (!inserted.second) {
      c.Add(Severity::kWarning, Origin::kScript, "addon-skipped", doc->Top(), shown,
            shown + " has the version \"" + version + "\" of " + inserted.first->second +
                ": the player applies only the first add-on of a version");
      continue;
    }
    // The add-on's own file is added to seen so that an include of it is not read again.
    files.seen.insert(ToLowerAscii(Str(doc->Top()->Source())));
    const CXMLElement* top = doc->Top();
    files.documents.push_back(std::move(doc));
    CollectIncludes(c, top, &files);
  }

  // Defines: top-level children of a file. Uses: ifdef names and "#name#" in any attribute value.
  std::vector<const CXMLElement*> defines;
  std::set<std::string> ifdefs;
  // A line feed follows each visible attribute value, so a "#name#" search cannot match across two
  // values.
  std::string values;
  for (const auto& doc : files.documents) {
    for (const CXMLElement* child : doc->Top()->Children())
      if (child->Name().Compare("define") == 0 && !child->Attribute("name").IsEmpty()) defines.push_back(child);
    std::vector<const CXMLElement*> all;
    Walk(doc->Top(), &all);
    for (const CXMLElement* e : all) {
      if (e->Name().Compare("ifdef") == 0) ifdefs.insert(Attr(e, "name"));
      for (const auto& kv : e->Attributes()) {
        if (kv.second.hidden) continue;
        values += Str(kv.second.value);
        values += '\n';
      }
    }
  }
  // A define counts as used when an ifdef in any read file names it, or any attribute value holds
  // #name#. Each unused define gets a warning placed at the define.
  for (const CXMLElement* d : defines) {
    std::string name = Attr(d, "name");
    if (ifdefs.count(name) || values.find("#" + name + "#") != std::string::npos) continue;
    c.Add(Severity::kWarning, Origin::kScript, "define-unused", d, name,
          "define " + name + " is never used: no ifdef names it and no attribute holds #" + name + "#");
  }
}

std::string CheckCommand(CheckContext& c, Origin origin, const CXMLElement* e, const std::string& command,
                         const std::string& argument) {
  // Returns the table code the command matched, or empty when it matched none, after reporting
  // under the origin the caller gave.
  std::string code = c.CodeOf(command);
  if (code.empty()) {
    c.Add(Severity::kWarning, origin, "unknown-command", e, command,
          "host command \"" + command + "\" is not one the player knows: it is ignored");
    return code;
  }
  // LayoutOf takes the code as a wide string. A command shorter than the layout's minLength is
  // reported as ignored, but the code is still returned.
  CSmallStrW wide(code.c_str());
  cmdfields::FieldLayout layout = cmdfields::LayoutOf(wide.Text());
  if (static_cast<int>(command.size()) < layout.minLength) {
    c.Add(Severity::kWarning, origin, "command-ignored", e, command,
          "host command \"" + command + "\" is shorter than " + code + " needs (" + std::to_string(layout.minLength) +
              " characters): it is ignored");
  }
  // For CALL the argument is the function name, and an empty one is called "an empty name" in the
  // message.
  if (code == "CALL" && !c.functions.count(argument))
    c.Add(Severity::kWarning, origin, "missing-function", e, argument,
          "CALL of " + (argument.empty() ? std::string("an empty name") : argument) +
              ", which no function defines: nothing runs");
  return code;
}

}  // namespace gamecheck
