// Loading a document through the file loader and preparing it in base mode.
#include <cstring>
#include <vector>

#include "content/file_loader.h"
#include "content/paths.h"
#include "script/xml_reader.h"

void PrepareBase(CXMLElement* element, const char* base) {
  if (element->Name().Compare("ifdef") == 0) return;  // ifdef blocks keep their text as written
  element->SetAttribute("__base__", base, 1);
  for (const auto& kv : element->Attributes()) {
    if (kv.first.CompareNoCase("url") != 0) continue;
    CSmallStr resolved = ResolvePath(kv.second.value, base);
    element->SetAttribute(kv.first, resolved);
  }
  for (CXMLElement* c : element->Children()) PrepareBase(c, base);
}

HRESULT LoadXml(const char* name, CXMLParser* parser, const char* defaultPackage, IFileLoader* loader) {
  if (!name || !parser || !loader) return E_FAIL;
  unsigned char* data = nullptr;
  int size = 0;
  CSmallStr url;
  if (FAILED(loader->Load(name, &data, &size, &url, defaultPackage))) {
    delete[] data;
    return E_FAIL;
  }
  std::vector<char> text(data, data + (data && size > 0 ? size : 0));
  delete[] data;
  text.push_back('\0');

  CSmallStr base = url;
  base.Replace('/', '\\');
  if (!base.IsEmpty() && !base.EndsWith("\\")) base.Append('\\');

  int parsed = parser->Parse(text.data());
  PrepareBase(parser->Top(), base);
  return parsed ? S_OK : E_FAIL;
}
