/*
 * Converts diagnostics log fields to and from their written form, and builds or splits whole
 * records. EncodeField escapes and truncates a field, and FormatLine joins already-encoded fields
 * with tabs after the time and kind. SplitLine cuts a line on tabs and decodes each piece, so it
 * undoes FormatLine for any field within kMaxField.
 */
#include "diag/log_format.h"

#include <algorithm>
#include <cstdio>

namespace diaglog {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeField(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  const size_t n = std::min(text.size(), kMaxField);
  out.reserve(n + 32);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // '%' is escaped as well, so decoding never mistakes literal text for an escape: a, tab, b, %
    // becomes a%09b%25.
    if (c < 0x20 || c == 0x7F || c == static_cast<unsigned char>(kEscape)) {
      out += kEscape;
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // A 2000-byte field keeps its first 1024 bytes followed by "...(2000 bytes)".
  if (text.size() > n) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string DecodeField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    int hi, lo;
    // Lower-case hex digits are also accepted; a '%' with fewer than two hex digits after it, as
    // in "%4" at the end, is copied as it is.
    if (field[i] == kEscape && i + 2 < field.size() && (hi = HexDigit(field[i + 1])) >= 0 &&
        (lo = HexDigit(field[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string FormatTime(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ms);
  return text;
}

std::string FormatLine(double ms, const char* kind, const std::vector<std::string>& writtenFields) {
  std::string line = FormatTime(ms);
  line += kSeparator;
  line += kind;
  for (const std::string& f : writtenFields) {
    line += kSeparator;
    line += f;
  }
  line += '\n';
  return line;
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find(kSeparator, at);
    // npos as the length takes the rest of the line, so a, tab, tab, b splits into "a", "" and
    // "b", and an empty line gives one empty field.
    fields.push_back(DecodeField(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return fields;
}

}  // namespace diaglog
