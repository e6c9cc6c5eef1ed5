// A compact one-line picture of an element tree for table-driven tests:
// name[attr=value,...]"text"{child,child}; hidden attributes are marked with a leading '~'.
#pragma once

#include <string>

#include "script/xml_reader.h"

inline std::string DumpXml(const CXMLElement* e) {
  std::string s = e->Name().Text();
  if (!e->Attributes().empty()) {
    s += "[";
    bool first = true;
    for (const auto& kv : e->Attributes()) {
      if (!first) s += ",";
      first = false;
      if (kv.second.hidden) s += "~";
      s += kv.first.Text();
      s += "=";
      s += kv.second.value.Text();
    }
    s += "]";
  }
  if (!e->Text().IsEmpty()) s += std::string("\"") + e->Text().Text() + "\"";
  if (e->ChildCount()) {
    s += "{";
    for (size_t i = 0; i < e->ChildCount(); ++i) {
      if (i) s += ",";
      s += DumpXml(e->Child(i));
    }
    s += "}";
  }
  return s;
}
