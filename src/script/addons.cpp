#include "script/addons.h"

#include <new>

#include "script/script_engine.h"
#include "script/xml_reader.h"

bool LoadAddOns(CScriptEngine& engine, const std::vector<CSmallStr>& files) {
  if (files.empty()) return false;
  // Version text -> document, in byte order; the first add-on of a version keeps it.
  std::map<CSmallStr, std::unique_ptr<CXMLParser>> byVersion;
  for (const CSmallStr& file : files) {
    // An add-on that cannot be read, or not within the limits, or not in the memory there is, is
    // skipped like an unreadable one.
    try {
      auto document = std::make_unique<CXMLParser>();
      if (FAILED(LoadXml("addon.xml", document.get(), file, engine.FileLoader()))) continue;
      CSmallStr version("*");
      document->Top()->GetAttribute("version", &version);
      byVersion.emplace(version, std::move(document));
    } catch (const std::bad_alloc&) {
    }
  }
  if (!engine.Script()) return true;
  for (auto& entry : byVersion) {
    CXMLElement* top = entry.second->Top();
    if (FAILED(engine.PrepareScript(top))) continue;
    engine.AppendToScript(top);  // nothing is appended past the script's limit
    entry.second.reset();        // its memory is not needed any more
  }
  return true;
}
