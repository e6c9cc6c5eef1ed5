// What the start-script language accepts, as plain tables and pure checks: the statements and the
// attributes each one reads, the preparation elements, a reader of expression texts that finds
// calls, variables and the faults that make an evaluation fail, and the readers of the number and
// flag texts the player takes silently. Portable.
#pragma once

#include <string>
#include <vector>

namespace gamecheck {

// Elements the engine runs (names compared ignoring case): the engine's statement table.
bool IsStatementName(const std::string& name);
// The canonical (lower-case) statement name for a name written in any case; empty when none.
std::string StatementName(const std::string& name);
// "include", "define", "ifdef", "function": matched exactly (lower case only).
bool IsPreparationName(const std::string& name);

// The attributes a statement or preparation element reads (canonical name); empty for others.
const std::vector<std::string>& KnownAttributes(const std::string& canonical);
// The attributes that must be present and not empty for the element to do anything.
const std::vector<std::string>& RequiredAttributes(const std::string& canonical);
// Attributes that hold expressions (evaluated by the engine).
bool IsExpressionAttribute(const std::string& canonical, const std::string& attribute);

// A known attribute that differs from name only in case; empty when none.
std::string CaseVariant(const std::vector<std::string>& known, const std::string& name);

// One reading of an expression text, following the language's own rules.
struct ExpressionScan {
  std::vector<std::string> calls;      // f(...) in text order
  std::vector<std::string> variables;  // names read as variables, in text order
  // Divisions whose right side is a variable (its name) or a literal 0 ("0").
  std::vector<std::string> divisors;
  std::string fault;  // why the evaluation always fails ("" when it may succeed)
  std::string note;   // something read differently from what it looks like ("" when none)
};
ExpressionScan ScanExpression(const std::string& text);

// A number as the player reads it: optional white space and sign, then the leading digits.
struct NumberText {
  bool digits = false;  // some digit was read
  bool clean = false;   // nothing but the number (and surrounding white space)
  long long value = 0;
};
NumberText ReadNumber(const std::string& text);

// The on/true/1 rule: "on", "true", "1" are on; "off", "false", "0" clearly off. Anything else is
// off too, but likely a mistake.
bool IsOnFlag(const std::string& text);
bool IsClearFlag(const std::string& text);

// FSMODES pieces separated by ';' that are not empty.
int CountFsModePieces(const std::string& text);

std::string ToUpperAscii(std::string s);
std::string ToLowerAscii(std::string s);

}  // namespace gamecheck
