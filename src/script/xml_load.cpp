// Loading a document through the file loader and preparing it in base mode.
#include <cstring>
#include <new>
#include <vector>

#include "content/file_loader.h"
#include "content/paths.h"
#include "script/xml_reader.h"

namespace {
void PrepareBaseShared(CXMLElement* element, const CSmallStr& key, const CSmallStr& base) {
  if (element->Name().Compare("ifdef") == 0) return;  // ifdef blocks keep their text as written
  element->SetAttribute(key, base, 1);                // one name and one text for the whole document
  for (const auto& kv : element->Attributes()) {
    if (kv.first.CompareNoCase("url") != 0) continue;
    CSmallStr resolved = ResolvePath(kv.second.value, base);
    element->SetAttribute(kv.first, resolved);
  }
  for (CXMLElement* c : element->Children()) PrepareBaseShared(c, key, base);
}
}  // namespace

void PrepareBase(CXMLElement* element, const char* base) {
  PrepareBaseShared(element, CSmallStr("__base__"), CSmallStr(base));
}

HRESULT LoadXml(const char* name, CXMLParser* parser, const char* defaultPackage, IFileLoader* loader, size_t* bytes) {
  if (bytes) *bytes = 0;
  if (!name || !parser || !loader) return E_FAIL;
  try {
    LoadedContent loaded = loader->Load(name, defaultPackage);
    if (!loaded.Found()) return E_FAIL;
    const CSmallStr& url = loaded.folderUrl;
    size_t size = loaded.bytes.Size() > 0 ? static_cast<size_t>(loaded.bytes.Size()) : 0;
    if (bytes) *bytes = size;
    if (size > script_limits::kMaxDocumentBytes) {
      parser->Parse(nullptr);  // as after any failed load: no document
      return E_OUTOFMEMORY;
    }
    // The parser wants a terminated text; the file has none of its own.
    CSmartBuffer data;
    if (!data.Allocate(static_cast<int32_t>(size + 1))) return E_OUTOFMEMORY;
    if (size) std::memcpy(data.GetData(), loaded.bytes.Data(), size);
    data.GetData()[size] = 0;
    loaded.bytes.Reset();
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
    if (parser->LimitReached()) return E_OUTOFMEMORY;
    PrepareBase(parser->Top(), base);
    return parsed ? S_OK : E_FAIL;
  } catch (const std::bad_alloc&) {
    parser->Parse(nullptr);
    return E_OUTOFMEMORY;
  }
}
