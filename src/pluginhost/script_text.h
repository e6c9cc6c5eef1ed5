// Pure text work of the plug-in host: URL forms, the ExternalInterface call shape, the invoke XML
// sent into the movie, and the UTF-8 form of text on the Java-style interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/smallstr.h"

// Content URL form: text that already begins with the base URL stays as it is; anything else
// gets the base URL put in front.
CSmallStr MakeContentUrl(const char* url);
// The base URL followed by "default.html": where the page that embeds the movie claims to be.
const char* PageUrl();
// The request text the plug-in uses to learn the page's unique location.
extern const char kUniqueRequest[];  // javascript:top.location+"__flashplugin_unique__"
extern const char kUniqueSuffix[];   // __flashplugin_unique__

// Link text for an external open: a URL holding "http:" or "file:" anywhere is used as it is;
// anything else is taken as a file below currentDir.
CSmallStr MakeExternalLink(const char* url, const char* currentDir);
// Every "%20" becomes a space; no other escape is decoded.
CSmallStr DecodeSpaces(const char* url);

// The ExternalInterface call shape: try { __flash__toXML(NAME(ARGUMENT)) ; } catch (e) { ... }.
// On success name and argument are the raw byte texts (argument unquoted, "null" made empty).
bool ParseExternalInterfaceCall(const char* script, size_t length, CSmallStr* name, CSmallStr* argument);

// Backslash-n, -r and -t become line feed, carriage return and tab; nothing else is unescaped.
void UnescapeScriptText(CSmallStrW& text);
// Normalises existing entities and escapes < > " ' for the invoke XML; a bare & stays.
void EscapeXmlText(CSmallStrW& text);

// One argument of a call into the movie.
struct InvokeArgument {
  enum Kind { kString, kInt, kUInt, kOther } kind = kOther;
  const wchar_t* text = nullptr;  // kString
  int64_t number = 0;             // kInt, kUInt
};
// <invoke name="NAME" returntype="string"><arguments>...</arguments></invoke>; kOther is skipped.
// A text that would grow beyond maxLength characters throws std::bad_alloc, as memory running out
// would.
CSmallStrW BuildInvokeXml(const wchar_t* name, const InvokeArgument* args, int count,
                          int32_t maxLength = CSmallStrW::kMaxLength);
