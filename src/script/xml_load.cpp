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
  CSmartBuffer data;
  CSmallStr url;
  if (FAILED(loader->Load(name, &data, &url, defaultPackage))) return E_FAIL;
  // The parser wants a terminated text; the file has none of its own.
  if (!data.Append(1, reinterpret_cast<const unsigned char*>(""))) return E_FAIL;
  const char* text = reinterpret_cast<const char*>(data.GetData());

  CSmallStr base = url;
  base.Replace('/', '\\');
  if (!base.IsEmpty() && !base.EndsWith("\\")) base.Append('\\');

  // The file's own content URL names it in diagnostics: its folder's URL and its last path part.
  CSmallStr file(name);
  file.Replace('/', '\\');
  int cut = file.ReverseFind('\\');
  CSmallStr source = url;
  if (!source.IsEmpty() && !source.EndsWith("\\") && !source.EndsWith("/")) source.Append('\\');
  source.Append(cut >= 0 ? file.Mid(cut + 1) : file);
  parser->SetSource(source);
  int parsed = parser->Parse(text);
  PrepareBase(parser->Top(), base);
  return parsed ? S_OK : E_FAIL;
}
