/*
 * Maps statement names to the Statement enumeration through one table ordered like the
 * enumeration. A compile-time check keeps exactly one row per statement in enumeration order, so
 * StatementName indexes the table directly while FindStatement scans it.
 */
#include "script/statements.h"

namespace script_statements {

namespace {

struct Row {
  const char* name;
  Statement statement;
};

// Rows in the order of the enumeration, so a statement's row is found by its number.
constexpr Row kRows[] = {
    {"var", kVar},         {"assign", kAssign},
    {"set", kSet},         {"call", kCall},
    {"load", kLoad},       {"ref", kRef},
    {"movie", kMovie},     {"trace", kTrace},
    {"timeout", kTimeout}, {"timeinterval", kTimeInterval},
    {"element", kElement}, {"fscommand", kFsCommand},
    {"if", kIf},
};
constexpr bool InOrder() {
  for (int i = 0; i < kNone; ++i)
    if (kRows[i].statement != i) return false;
  return true;
}
static_assert(sizeof kRows / sizeof kRows[0] == kNone && InOrder(), "one row per statement, in order");

}  // namespace

// A linear scan over the thirteen rows; the first row whose name matches wins.
Statement FindStatement(const CSmallStr& name) {
  for (const Row& row : kRows)
    if (name.CompareNoCase(row.name) == 0) return row.statement;
  return kNone;
}

Statement FindStatement(const char* name) { return name ? FindStatement(CSmallStr(name)) : kNone; }

// Any number outside 0 to kNone-1, kNone included, gives "".
const char* StatementName(Statement statement) {
  return statement >= 0 && statement < kNone ? kRows[statement].name : "";
}

}  // namespace script_statements
