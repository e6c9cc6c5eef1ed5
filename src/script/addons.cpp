#include "script/addons.h"

#include "content/paths_win.h"
#include "script/script_engine.h"
#include "script/xml_reader.h"

std::vector<CSmallStr> FindAddOnFiles() {
  std::vector<FoundFile> found;
  CFileEnumerator("Addons\\*.ulm").Enumerate(&found);
  std::vector<CSmallStr> files;
  for (const FoundFile& f : found) {
    if (f.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    CSmallStr path("Addons\\");
    path.Append(f.name);
    files.push_back(path);
  }
  return files;
}

bool LoadAddOns(CScriptEngine& engine, const std::vector<CSmallStr>& files) {
  if (files.empty()) return false;
  CXMLElement* script = engine.Script();
  // Version text -> document, in byte order; the first add-on of a version keeps it.
  std::map<CSmallStr, std::unique_ptr<CXMLParser>> byVersion;
  for (const CSmallStr& file : files) {
    auto document = std::make_unique<CXMLParser>();
    if (FAILED(LoadXml("addon.xml", document.get(), file, engine.FileLoader()))) continue;
    CSmallStr version("*");
    document->Top()->GetAttribute("version", &version);
    byVersion.emplace(version, std::move(document));
  }
  if (!script) return true;
  for (auto& entry : byVersion) {
    CXMLElement* top = entry.second->Top();
    if (FAILED(engine.PrepareScript(top))) continue;
    for (CXMLElement* statement : top->Children()) script->AppendChild(statement->Clone(true));
  }
  return true;
}
