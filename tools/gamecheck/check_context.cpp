/*
 * Names the place of an element in the dry-run checker's findings and remembers which elements the
 * script checks have already flagged. FileOf and LineOf fall back to the current statement when an
 * element carries no source. Display turns content URLs into "package: path" text. Add builds a
 * Finding, and for script-origin findings it records a file:line:name key that Flagged later looks
 * up.
 */
#include "check_context.h"

#include "content/paths.h"
#include "script/xml_reader.h"
#include "script_rules.h"

namespace gamecheck {

namespace {

std::string Slashed(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Keyed by place and name rather than by pointer, so a clone that kept the same source, line and
// name matches as well.
std::string Key(const CheckContext& c, const CXMLElement* e) {
  return c.FileOf(e) + ":" + std::to_string(c.LineOf(e)) + ":" + e->Name().Text();
}

}  // namespace

std::string CheckContext::Display(const std::string& name) const {
  std::string slashed = Slashed(name);
  // A name holding no content-URL prefix, even after backslashes become slashes, is returned as
  // given.
  if (slashed.find(kBaseUrl) == std::string::npos) return name;
  CSmallStr path, package;
  SplitContentUrl(name.c_str(), nullptr, &path, &package);
  std::string p = Slashed(path.Text());
  if (package.Compare(kDiskPackage) == 0) {
    std::string lowerPath = ToLowerAscii(p), lowerFolder = ToLowerAscii(folder);
    // For disk files the game-folder prefix is cut without regard to letter case, so the path
    // shown is relative to the game folder.
    if (!folder.empty() && lowerPath.compare(0, lowerFolder.size(), lowerFolder) == 0) p = p.substr(folder.size());
    return "disk: " + p;
  }
  return Slashed(package.Text()) + ": " + p;
}

std::string CheckContext::FileOf(const CXMLElement* e) const {
  if (e && e->Source().IsEmpty() && current) e = current;
  return e ? Display(e->Source().Text()) : std::string();
}

int CheckContext::LineOf(const CXMLElement* e) const {
  if (e && e->Source().IsEmpty() && current) e = current;
  return e ? e->Line() : 0;
}

void CheckContext::Add(Severity severity, Origin origin, const std::string& code, const CXMLElement* e,
                       const std::string& subject, const std::string& message) {
  Finding f;
  f.severity = severity;
  f.origin = origin;
  f.code = code;
  f.file = FileOf(e);
  f.line = LineOf(e);
  f.element = e ? e->Name().Text() : "";
  f.subject = subject;
  f.message = message;
  if (e && origin == Origin::kScript) flagged_.insert(Key(*this, e));
  report->Add(std::move(f));
}

bool CheckContext::Flagged(const CXMLElement* e) const { return e && flagged_.count(Key(*this, e)) != 0; }

std::string CheckContext::CodeOf(const std::string& command) const {
  std::string upper = ToUpperAscii(command);
  // The first code in list order that starts the upper-cased command wins, so list order decides
  // between codes that share a beginning.
  for (const std::string& code : codes)
    if (upper.compare(0, code.size(), code) == 0) return code;
  return std::string();
}

}  // namespace gamecheck
