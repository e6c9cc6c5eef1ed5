// The checks that read the script without running it: the prepared start script (includes,
// defines and add-ons applied, as the engine holds it before it runs) and the script files as
// written (for defines, ifdef names and the reader's silent drops). Portable.
#pragma once

#include <string>
#include <vector>

#include "check_context.h"

class CXMLElement;
struct IFileLoader;

namespace gamecheck {

// The top-level functions of the prepared script, in document order (duplicates included).
std::vector<FunctionInfo> ListFunctions(const CheckContext& context, const CXMLElement* script);

// Statements, attributes, names, expressions, values and the files the statements name.
void LintPreparedScript(CheckContext& context, const CXMLElement* script);

// The script files as written: init.xml and the add-ons' addon.xml (addOns: "Addons\\x.ulm"),
// with the files they include. Finds defines no ifdef or attribute uses, add-ons the player
// drops, and attribute lists the reader cut short.
void LintScriptFiles(CheckContext& context, IFileLoader* loader, const std::vector<std::string>& addOns);

// A host command text sent from the script (statement e): unknown codes, texts too short for
// their code, CALL of a function that does not exist. Returns the matched code ("" when none).
std::string CheckCommand(CheckContext& context, Origin origin, const CXMLElement* e, const std::string& command,
                         const std::string& argument);

}  // namespace gamecheck
