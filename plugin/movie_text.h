// Small text helpers of the movie runtime: checksums, trace escaping, URL resolution, the
// ExternalInterface script and the invoke XML that the host sends to CallFunction. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace movie {

// CRC-32 (IEEE 802.3, reflected, as zip and png use it).
uint32_t Crc32(const void* data, size_t size);

// Eight upper-case hex digits.
std::string Hex8(uint32_t value);

// Keeps a trace value on one line: control characters become \n, \r, \t or \xHH.
std::string TraceEscape(const std::string& text);

// Resolves a movie-relative URL against the URL the movie came from. A URL with a scheme
// ("http:", "file:", "javascript:") is taken as it is; any other is appended to the folder part of
// the base (everything up to its last '/' or '\\').
std::string ResolveUrl(const std::string& base, const std::string& relative);

// The script of an ExternalInterface call: try { __flash__toXML(NAME("ARG")) ; } catch ...
// The host undoes only \n, \r and \t, so those are the only escapes written.
std::string BuildExternalScript(const std::string& name, const std::string& arg);

// &lt; &gt; &quot; &apos; &amp; become their characters; any other '&' stays as it is.
std::string DecodeXmlEntities(const std::string& text);
// The reverse, for result XML: & < > " ' become entities.
std::string EncodeXmlEntities(const std::string& text);

// One argument of an invoke: its text and how it was typed.
struct InvokeArg {
  enum Kind { String, Number, True, False, Null, Undefined } kind = String;
  std::string text;  // decoded string, the number as written, or "true"/"false"/"null"/""
};

// Parses <invoke name="NAME" ...><arguments>...</arguments></invoke>. False when the text is no
// invoke or an argument element is malformed.
bool ParseInvokeXml(const std::string& xml, std::string* name, std::vector<InvokeArg>* args);

// ["text",5,true] as the trace shows call arguments: strings quoted (with \" and \\), others bare.
std::string FormatArgs(const std::vector<InvokeArg>& args);

}  // namespace movie

namespace movie {
// Appends LINE and a line feed to the file PATH (created when missing), then closes it, so every
// line reaches the disk at once even when the process dies. False when the file cannot be opened.
bool AppendLine(const std::string& path, const std::string& line);
}  // namespace movie
