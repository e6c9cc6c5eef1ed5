/*
 * Holds the start-script language's tables and pure text checks. A fixed table maps each statement
 * or preparation element to the attributes it reads, requires and evaluates, and lookups by
 * canonical name fall back to a shared empty list. ScanExpression drives a recursive Scanner that
 * reads one parenthesis level per call, collecting calls, variables, zero or variable divisors,
 * and the first fault and first note it meets. The number, flag and FSMODES readers are separate
 * helpers with no shared state.
 */
#include "script_rules.h"

#include <cctype>

#include "script/statements.h"

namespace gamecheck {

namespace {

using Names = std::vector<std::string>;

// One row per element, all in canonical attribute names: what the element reads, what it must
// have, and which values are evaluated as expressions.
struct Element {
  const char* name;
  Names known;
  Names required;
  Names expressions;
};

const std::vector<Element>& Elements() {
  // A function-local static is built on first use, so the table is ready for any caller whatever
  // the order of static initialization.
  static const std::vector<Element> kElements = {
      {"var", {"name", "expr"}, {"name"}, {"expr"}},
      {"assign", {"name", "expr"}, {"name"}, {"expr"}},
      {"set", {"var", "expr"}, {"var"}, {"expr"}},
      {"call", {"name"}, {"name"}, {}},
      {"load", {"url", "layer"}, {"url", "layer"}, {}},
      {"ref", {"url", "alias"}, {"url"}, {}},
      {"movie",
       {"url", "width", "height", "safeAreaWidth", "safeAreaHeight", "resize", "posx", "posy", "center"},
       {"url"},
       {}},
      {"trace", {"expr"}, {}, {"expr"}},
      {"timeout", {"value", "expr"}, {"value", "expr"}, {"expr"}},
      {"timeinterval", {"value", "expr"}, {"value", "expr"}, {"expr"}},
      {"element", {"select", "url"}, {"select", "url"}, {}},
      {"fscommand", {"name", "args"}, {"name"}, {"name", "args"}},
      {"if", {"expr1", "expr2", "op"}, {"op"}, {"expr1", "expr2"}},
      {"include", {"url"}, {"url"}, {}},
      {"define", {"name", "value"}, {"name"}, {}},
      {"ifdef", {"name"}, {"name"}, {}},
      {"function", {"name", "type"}, {"name"}, {}},
  };
  return kElements;
}

// This is a linear search by exact name, so callers must pass the canonical lower-case name; "VAR"
// finds nothing.
const Element* Find(const std::string& canonical) {
  for (const Element& e : Elements())
    if (canonical == e.name) return &e;
  return nullptr;
}

// Returned by reference for elements not in the table, so it has to outlive every caller, which a
// namespace-scope object does.
const Names kNone;

// The evaluator fails deeper nesting than this; reading stops there too, so a hostile text cannot
// exhaust the stack.
const int kMaxNesting = 256;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one evaluation level from i: to the end of the text or a ')' (then *closed is set).
struct Scanner {
  const std::string& t;
  ExpressionScan* out;

  // Only the first fault is kept, so the reason reported is the earliest one met, including faults
  // met inside nested levels before their outer level ends.
  void Fault(const std::string& why) {
    if (out->fault.empty()) out->fault = why;
  }
  void Note(const std::string& what) {
    if (out->note.empty()) out->note = what;
  }

  // Returns the index just past the ')' that closed this level, or t.size(). Past kMaxNesting the
  // level faults and jumps to the end of the text, so every enclosing level also stops there.
  size_t Run(size_t i, bool* closed, int depth) {
    *closed = false;
    if (depth > kMaxNesting) {
      Fault("parentheses nested deeper than " + std::to_string(kMaxNesting));
      return t.size();
    }
    // Set by '/' and cleared only by another operator. Spaces leave it set, so in "a / b * c" only
    // b is a divisor. A parenthesised right side is read by its own level with its own flag.
    bool dividing = false;
    char previous = 0;
    while (i < t.size()) {
      char c = t[i];
      // The token's first character is stored in previous after the token, where it is used only
      // to spot '!' directly before '='.
      char started = c;
      if (c == ')') {
        *closed = true;
        return i + 1;
      } else if (c == '(') {
        bool inner = false;
        i = Run(i + 1, &inner, depth + 1);
        if (!inner) Fault("'(' without its ')'");
      } else if (IsDigit(c) || c == '.') {
        size_t b = i;
        bool dot = false;
        while (i < t.size() && (IsDigit(t[i]) || t[i] == '.')) dot |= t[i++] == '.';
        std::string run = t.substr(b, i - b);
        if (dot) Fault("the number " + run + " has a point: numbers are whole");
        // Only a literal made entirely of zeros, such as 0 or 000, counts as a zero divisor.
        // "a/10" does not count, and "a/0.0" has already faulted for its point.
        if (dividing && !dot && run.find_first_not_of('0') == std::string::npos) out->divisors.push_back("0");
        previous = started;
        continue;
      } else if (c == '\'' || c == '"') {
        // A doubled quote inside a text stands for one quote and does not end it. In 'it''s' the
        // scan steps over the pair and stops at the final quote.
        size_t j = i + 1;
        while (j < t.size() && !(t[j] == c && (j + 1 >= t.size() || t[j + 1] != c))) j += (t[j] == c) ? 2 : 1;
        if (j >= t.size()) Note("a text without its closing quote runs to the end of the expression");
        // An unclosed quote consumes the rest of the text, so any ')' after it is never seen.
        i = j < t.size() ? j + 1 : t.size();
        previous = started;
        continue;
      } else if (c == '+' || c == '-' || c == '*' || c == '<' || c == '>' || c == '=') {
        dividing = false;
        // In "a!=b" the '!' went through the skip branch, which left previous as '!' when '='
        // arrives.
        if (c == '=' && previous == '!') Note("there is no != in expressions: '!' is skipped and = compares equal");
        ++i;
      } else if (c == '/') {
        dividing = true;
        ++i;
      } else if (IsLetter(c)) {
        size_t b = i;
        while (i < t.size() && (IsLetter(t[i]) || IsDigit(t[i]))) ++i;
        std::string name = t.substr(b, i - b);
        // A name is a letter followed by letters or digits. A '_' ends the name and is then
        // skipped as an unknown character.
        if (i < t.size() && t[i] == '_')
          Note("'_' is not part of a name: " + name + "_... reads " + name + " and more");
        while (i < t.size() && t[i] == ' ') ++i;
        // Spaces between a name and '(' still make a call, so "f (x)" calls f. Its arguments are
        // read as a nested level.
        if (i < t.size() && t[i] == '(') {
          bool inner = false;
          i = Run(i + 1, &inner, depth + 1);
          if (!inner) Fault("the call " + name + "( has no ')'");
          // The call is recorded after its arguments are scanned, so nested calls come first:
          // f(g(x)) lists g, then f.
          out->calls.push_back(name);
        } else {
          out->variables.push_back(name);
          if (dividing) out->divisors.push_back(name);
        }
        previous = started;
        continue;
      } else {
        // Spaces and any other characters are skipped without effect.
        ++i;
      }
      previous = started;
    }
    // Reached at the end of the text with *closed still false, which callers treat as a missing
    // ')'.
    return i;
  }
};

}  // namespace

std::string ToUpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string ToLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string StatementName(const std::string& name) {
  // The engine's own table; an embedded NUL would end the name there, so such a name is none.
  if (name.find('\0') != std::string::npos) return std::string();
  // Matching and the canonical spelling both come from the engine's statement table; an unknown
  // name gives an empty string.
  return script_statements::StatementName(script_statements::FindStatement(name.c_str()));
}

bool IsStatementName(const std::string& name) { return !StatementName(name).empty(); }

bool IsPreparationName(const std::string& name) {
  return name == "include" || name == "define" || name == "ifdef" || name == "function";
}

const std::vector<std::string>& KnownAttributes(const std::string& canonical) {
  const Element* e = Find(canonical);
  return e ? e->known : kNone;
}

const std::vector<std::string>& RequiredAttributes(const std::string& canonical) {
  const Element* e = Find(canonical);
  return e ? e->required : kNone;
}

bool IsExpressionAttribute(const std::string& canonical, const std::string& attribute) {
  const Element* e = Find(canonical);
  if (!e) return false;
  for (const std::string& a : e->expressions)
    if (a == attribute) return true;
  return false;
}

// Returns the first known name that equals name when ASCII case is ignored but differs from it
// exactly. "Expr" against {"expr"} gives "expr"; "expr" gives "".
std::string CaseVariant(const std::vector<std::string>& known, const std::string& name) {
  std::string lower = ToLowerAscii(name);
  for (const std::string& k : known)
    if (k != name && ToLowerAscii(k) == lower) return k;
  return std::string();
}

ExpressionScan ScanExpression(const std::string& text) {
  ExpressionScan scan;
  Scanner s{text, &scan};
  bool closed = false;
  size_t end = s.Run(0, &closed, 0);
  // Only a ')' at the outermost level ends the scan early with closed set, and any non-space text
  // after it is never evaluated.
  if (closed && text.find_first_not_of(' ', end) != std::string::npos)
    s.Note("the text after the unmatched ')' is ignored");
  return scan;
}

NumberText ReadNumber(const std::string& text) {
  NumberText n;
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is read at most once and must come right after the leading white space.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  while (i < text.size() && IsDigit(text[i])) {
    n.digits = true;
    // Growth stops once v reaches 10^10, so long digit runs cannot overflow. "12345678901234"
    // reads as 12345678901, and the rest of its digits are skipped.
    if (v < 10000000000LL) v = v * 10 + (text[i] - '0');
    ++i;
  }
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // clean needs digits and nothing after them but white space. " 42 " is clean, "42px" has digits
  // but is not clean, and "" and "-" have no digits.
  n.clean = n.digits && i == text.size();
  n.value = negative ? -v : v;
  return n;
}

bool IsOnFlag(const std::string& text) {
  std::string l = ToLowerAscii(text);
  return l == "on" || l == "true" || l == "1";
}

bool IsClearFlag(const std::string& text) {
  std::string l = ToLowerAscii(text);
  // Any on-value also counts as clear, so this is true for the six listed words in any ASCII case.
  return IsOnFlag(text) || l == "off" || l == "false" || l == "0";
}

// Splits at every ';', counting the piece after the last one as well, and ignores pieces of only
// spaces or tabs. "a;;b; " gives 2 and "" gives 0.
int CountFsModePieces(const std::string& text) {
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (piece.find_first_not_of(" \t") != std::string::npos) ++n;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return n;
}

}  // namespace gamecheck
