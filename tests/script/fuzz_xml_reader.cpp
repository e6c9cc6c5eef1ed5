// libFuzzer target: any bytes through the XML reader and the tree operations the engine uses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/xml_reader.h"

// The input is copied into a std::string so Parse gets NUL-terminated text; bytes after an
// embedded NUL are not seen.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CXMLParser parser;
  // Every tree operation below needs a top element, so unparsable input ends the run here.
  if (!parser.Parse(text.c_str())) return 0;
  CXMLElement* top = parser.Top();
  PrepareBase(top, "http:\\\\fuzz\\data.pak\\end_of_story\\");
  CSmallStr out;
  top->Serialize(&out, 0, true, true);
  std::unique_ptr<CXMLElement> copy = top->Clone(true);
  // The ChildCount guards keep each Child(0) in range.
  if (copy->ChildCount()) copy->ReplaceContent(copy->Child(0));
  if (top->ChildCount()) {
    CXMLElement* first = top->Child(0);
    if (first->ChildCount()) first->UnwrapChild(0);
    // With one child, the first and last child are the same element.
    top->ReplaceChildWithChildrenOf(0, top->Child(top->ChildCount() - 1));
  }
  // The buffer is cleared so the second serialization starts from empty.
  out = CSmallStr();
  top->Serialize(&out, 0, true, false);
  return 0;
}
