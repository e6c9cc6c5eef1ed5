// The statements of the script language: one row per statement name. The engine resolves an
// element's name to its statement once and keeps the result with the element; tools that read
// scripts ask the same table. Portable.
#pragma once

#include <cstdint>

#include "base/smallstr.h"

namespace script_statements {

// Unscoped inside the namespace so the engine's dispatch reads "case kVar".
enum Statement : int8_t {
  kVar,
  kAssign,
  kSet,
  kCall,
  kLoad,
  kRef,
  kMovie,
  kTrace,
  kTimeout,
  kTimeInterval,
  kElement,
  kFsCommand,
  kIf,
  kNone,  // any other name: the element does nothing
};

// The statement an element name makes: letters matched ignoring case, everything else exactly.
Statement FindStatement(const CSmallStr& name);
Statement FindStatement(const char* name);
// The statement's name as written in the language's reference (lower case); "" for kNone.
const char* StatementName(Statement statement);

}  // namespace script_statements
