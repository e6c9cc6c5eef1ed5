// What the checks of one dry run share: the report they add to, the script's functions, how a
// content name is served, the player's host command codes and configuration keys, and how an
// element is named in a finding. Portable.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "report.h"

class CXMLElement;
struct IFileLoader;

namespace gamecheck {

struct CheckContext {
  Report* report = nullptr;
  std::string folder;               // the game folder, '/' separators and a trailing '/'
  std::set<std::string> functions;  // names of the script's top-level functions
  std::vector<std::string> codes;   // the player's host command codes (upper case)
  std::set<std::string> keys;       // the player's configuration keys
  IFileLoader* loader = nullptr;    // the player's loader, for documents the script reads
  // "package", "disk" or "missing" for a content name as the player would ask for it.
  std::function<std::string(const std::string&)> served;
  // Statement whose findings name the place of elements that carry none (script text run by EXEC).
  const CXMLElement* current = nullptr;

  // A content URL or a script source shown to a person: "data.pak: init.xml", "disk: movie.swf".
  std::string Display(const std::string& name) const;
  std::string FileOf(const CXMLElement* e) const;
  int LineOf(const CXMLElement* e) const;

  void Add(Severity severity, Origin origin, const std::string& code, const CXMLElement* e, const std::string& subject,
           const std::string& message);
  // Whether a script finding names this element already (then a failure when it runs adds nothing).
  bool Flagged(const CXMLElement* e) const;

  // The code of the host command table that the command text starts with; empty when none.
  std::string CodeOf(const std::string& command) const;

 private:
  std::set<std::string> flagged_;
};

}  // namespace gamecheck
