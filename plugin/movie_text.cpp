/*
 * Text helpers shared by the runtime and the plug-in glue: a table-driven CRC-32 and hex digits
 * for stream traces, escaping that keeps trace values on one line, URL resolution against a
 * movie's folder, the script text for external calls, XML entity coding, and a parser for the
 * invoke XML the host passes to CallFunction. The parser is built from two local helpers, one
 * reading an opening tag and one extracting an attribute, and all three move one shared index
 * through the text. AppendLine writes a single trace line to a file.
 */
#include "movie_text.h"

#include <cctype>
#include <cstring>

namespace movie {

// The 256-entry table is built on the first call. Each byte is then folded in, using the low eight
// bits of the running value as the index. Starting from all ones and inverting the result means an
// empty input returns 0.
uint32_t Crc32(const void* data, size_t size) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string Hex8(uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(8, '0');
  // Fills from the right, one nibble per step, so all eight digits are always written: 0x1A
  // becomes 0000001A.
  for (int i = 7; i >= 0; --i, value >>= 4) out[i] = digits[value & 0xF];
  return out;
}

std::string TraceEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // Hex8 gives eight digits and the byte is in the last two, so 0x1B is written as \x1B.
      out += Hex8(c).substr(6);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

static bool HasScheme(const std::string& url) {
  // letters, digits, '+', '-', '.' before the first ':'; at least two characters so that a
  // drive letter ("C:\...") also counts as absolute.
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  // The first character must be a letter, so "1:x" counts as relative.
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string ResolveUrl(const std::string& base, const std::string& relative) {
  if (relative.empty() || HasScheme(relative)) return relative;
  // Either separator counts, so a path base also works: base "C:\m\main.swf" and "b.swf" give
  // "C:\m\b.swf".
  size_t cut = base.find_last_of("/\\");
  // A base with no separator has no folder, so the relative URL is used as it is.
  if (cut == std::string::npos) return relative;
  return base.substr(0, cut + 1) + relative;
}

std::string BuildExternalScript(const std::string& name, const std::string& arg) {
  std::string escaped;
  for (char c : arg) {
    if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += c;
    }
  }
  return "try { __flash__toXML(" + name + "(\"" + escaped + "\")) ; } catch (e) { \"<undefined/>\"; }";
}

std::string DecodeXmlEntities(const std::string& text) {
  static const struct {
    const char* entity;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == '&') {
      for (const auto& e : kEntities) {
        size_t n = std::strlen(e.entity);
        if (text.compare(i, n, e.entity) == 0) {
          out += e.c;
          i += n;
          done = true;
          break;
        }
      }
    }
    // An '&' that starts no known entity, and any other byte, is copied as it is and the scan
    // moves one byte. A matched entity is skipped whole, so output is never rescanned: "&amp;lt;"
    // becomes "&lt;".
    if (!done) out += text[i++];
  }
  return out;
}

std::string EncodeXmlEntities(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

void SkipSpace(const std::string& s, size_t* i) {
  while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
}

// Reads "<tag", the attributes up to '>' and whether the element closed itself ("/>").
bool ReadOpenTag(const std::string& s, size_t* i, std::string* tag, std::string* attrs, bool* selfClosed) {
  SkipSpace(s, i);
  if (*i >= s.size() || s[*i] != '<') return false;
  // The tag runs to the first '>' after the current position.
  size_t end = s.find('>', *i);
  if (end == std::string::npos) return false;
  std::string inner = s.substr(*i + 1, end - *i - 1);
  *i = end + 1;
  *selfClosed = !inner.empty() && inner.back() == '/';
  if (*selfClosed) inner.pop_back();
  size_t nameEnd = 0;
  while (nameEnd < inner.size() && !std::isspace(static_cast<unsigned char>(inner[nameEnd]))) ++nameEnd;
  *tag = inner.substr(0, nameEnd);
  *attrs = inner.substr(nameEnd);
  // A closing tag reads as a failure even though *i has already moved past it. ParseInvokeXml
  // restores its saved index in that case.
  return !tag->empty() && (*tag)[0] != '/';
}

bool Attribute(const std::string& attrs, const char* name, std::string* value) {
  std::string key = std::string(name) + "=";
  // Matches only at the start of attrs or after whitespace, so looking up "name" skips "xname=".
  // The first such match decides. A value without a quote fails at once. Otherwise the value ends
  // at the next quote of the same kind and is entity-decoded.
  for (size_t pos = attrs.find(key); pos != std::string::npos; pos = attrs.find(key, pos + 1)) {
    if (pos > 0 && !std::isspace(static_cast<unsigned char>(attrs[pos - 1]))) continue;
    size_t q = pos + key.size();
    if (q >= attrs.size() || (attrs[q] != '"' && attrs[q] != '\'')) return false;
    size_t close = attrs.find(attrs[q], q + 1);
    if (close == std::string::npos) return false;
    *value = DecodeXmlEntities(attrs.substr(q + 1, close - q - 1));
    return true;
  }
  return false;
}

}  // namespace

bool ParseInvokeXml(const std::string& xml, std::string* name, std::vector<InvokeArg>* args) {
  args->clear();
  size_t i = 0;
  std::string tag, attrs;
  bool selfClosed = false;
  if (!ReadOpenTag(xml, &i, &tag, &attrs, &selfClosed) || tag != "invoke") return false;
  if (!Attribute(attrs, "name", name) || name->empty()) return false;
  if (selfClosed) return true;
  size_t save = i;
  if (!ReadOpenTag(xml, &i, &tag, &attrs, &selfClosed) || tag != "arguments") {
    i = save;  // an invoke without arguments
    SkipSpace(xml, &i);
    return xml.compare(i, 9, "</invoke>") == 0;
  }
  if (selfClosed) return true;
  for (;;) {
    SkipSpace(xml, &i);
    // Success as soon as "</arguments>" is reached; whatever text follows it is not read.
    if (xml.compare(i, 12, "</arguments>") == 0) return true;
    if (!ReadOpenTag(xml, &i, &tag, &attrs, &selfClosed)) return false;
    InvokeArg arg;
    // These typed literals have no content. A form that is not self-closed must be closed right
    // away, apart from whitespace.
    if (tag == "true" || tag == "false" || tag == "null" || tag == "undefined") {
      arg.kind = tag == "true"    ? InvokeArg::True
                 : tag == "false" ? InvokeArg::False
                 : tag == "null"  ? InvokeArg::Null
                                  : InvokeArg::Undefined;
      arg.text = arg.kind == InvokeArg::Undefined ? "" : tag;
      if (!selfClosed) {
        std::string close = "</" + tag + ">";
        SkipSpace(xml, &i);
        if (xml.compare(i, close.size(), close) != 0) return false;
        i += close.size();
      }
    } else if (tag == "string" || tag == "number") {
      arg.kind = tag == "string" ? InvokeArg::String : InvokeArg::Number;
      if (!selfClosed) {
        std::string close = "</" + tag + ">";
        // Content runs to the first matching close tag and is decoded; "<string/>" yields an empty
        // string argument.
        size_t end = xml.find(close, i);
        if (end == std::string::npos) return false;
        arg.text = DecodeXmlEntities(xml.substr(i, end - i));
        i = end + close.size();
      }
    } else {
      // Any other element rejects the whole invoke.
      return false;
    }
    args->push_back(arg);
  }
}

// Example: the string a"b, the number 5 and true give ["a\"b",5,true]. The whole result then
// passes through TraceEscape, so a newline inside a string shows as \n.
std::string FormatArgs(const std::vector<InvokeArg>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ",";
    const InvokeArg& a = args[i];
    if (a.kind == InvokeArg::String) {
      out += '"';
      for (char c : a.text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    } else if (a.kind == InvokeArg::Undefined) {
      out += "undefined";
    } else {
      out += a.text;
    }
  }
  out += "]";
  return TraceEscape(out);
}

}  // namespace movie

#include <cstdio>

namespace movie {
bool AppendLine(const std::string& path, const std::string& line) {
  if (path.empty()) return false;
  // Each call opens and closes the file. Binary append mode writes the line feed untranslated.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return false;
  std::string text = line + "\n";
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Both a short write and a failing close give false.
  return std::fclose(f) == 0 && ok;
}
}  // namespace movie
