#include "pluginhost/script_text.h"

#include <cstring>
#include <cwchar>

#include "content/paths.h"

const char kUniqueRequest[] = "javascript:top.location+\"__flashplugin_unique__\"";
const char kUniqueSuffix[] = "__flashplugin_unique__";

namespace {

// Left-to-right replacement of every occurrence; replaced text is not searched again.
void ReplaceAllW(CSmallStrW& text, const wchar_t* find, const wchar_t* with) {
  int fn = static_cast<int>(std::wcslen(find));
  if (text.IsEmpty() || text.Find(find) < 0) return;
  CSmallStrW out;
  const wchar_t* s = text.Text();
  int n = text.GetLength();
  int from = 0;
  for (int i = 0; i + fn <= n;) {
    if (std::memcmp(s + i, find, sizeof(wchar_t) * fn) == 0) {
      out.Append(CSmallStrW(s + from, i - from));
      out.Append(with);
      i += fn;
      from = i;
    } else {
      ++i;
    }
  }
  out.Append(CSmallStrW(s + from, n - from));
  text = out;
}

}  // namespace

CSmallStr MakeContentUrl(const char* url) {
  CSmallStr u(url);
  if (u.StartsWith(kBaseUrl)) return u;
  CSmallStr r(kBaseUrl);
  r.Append(u);
  return r;
}

const char* PageUrl() {
  static const CSmallStr page = [] {
    CSmallStr p(kBaseUrl);
    p.Append("default.html");
    return p;
  }();
  return page.Text();
}

CSmallStr MakeExternalLink(const char* url, const char* currentDir) {
  CSmallStr u(url);
  if (u.Find("http:") >= 0 || u.Find("file:") >= 0) return u;
  CSmallStr link("file:///");
  link.Append(currentDir);
  link.Append("/");
  link.Append(u);
  return link;
}

CSmallStr DecodeSpaces(const char* url) {
  CSmallStr out;
  if (!url) return out;
  size_t n = std::strlen(url), from = 0;
  for (size_t i = 0; i + 3 <= n;) {
    if (url[i] == '%' && url[i + 1] == '2' && url[i + 2] == '0') {
      out.Append(CSmallStr(url + from, static_cast<int>(i - from)));
      out.Append(' ');
      i += 3;
      from = i;
    } else {
      ++i;
    }
  }
  out.Append(CSmallStr(url + from, static_cast<int>(n - from)));
  return out;
}

bool ParseExternalInterfaceCall(const char* script, size_t length, CSmallStr* name, CSmallStr* argument) {
  static const char kOpen[] = "__flash__toXML(";
  static const char kClose[] = ")) ; } catch (e)";
  if (!script) return false;
  // The script need not end in a NUL; search a terminated copy (stopping at an inner NUL too).
  CSmallStr s(script, static_cast<int>(length));
  int open = s.Find(kOpen);
  int close = s.Find(kClose);
  if (open < 0 || close < 0) return false;
  int inner = open + static_cast<int>(sizeof(kOpen) - 1);
  if (close < inner) return false;  // the end marker lies before the call: not our shape
  CSmallStr call = s.Mid(inner, close - inner);
  int paren = call.Find('(');
  if (paren < 0) return false;
  CSmallStr fn = call.Left(paren);
  CSmallStr arg = call.Mid(paren + 1);
  if (!arg.IsEmpty() && (arg.Text()[0] == '"' || arg.Text()[0] == '\'')) {
    arg = arg.GetLength() >= 2 ? arg.Mid(1, arg.GetLength() - 2) : CSmallStr();
  } else if (arg == "null") {
    arg = CSmallStr();
  }
  if (name) *name = fn;
  if (argument) *argument = arg;
  return true;
}

void UnescapeScriptText(CSmallStrW& text) {
  ReplaceAllW(text, L"\\n", L"\n");
  ReplaceAllW(text, L"\\r", L"\r");
  ReplaceAllW(text, L"\\t", L"\t");
}

void EscapeXmlText(CSmallStrW& text) {
  ReplaceAllW(text, L"\\\"", L"\"");
  ReplaceAllW(text, L"&lt;", L"<");
  ReplaceAllW(text, L"&gt;", L">");
  ReplaceAllW(text, L"&quot;", L"\"");
  ReplaceAllW(text, L"&apos;", L"'");
  ReplaceAllW(text, L"&amp;", L"%amp;");
  ReplaceAllW(text, L"<", L"&lt;");
  ReplaceAllW(text, L">", L"&gt;");
  ReplaceAllW(text, L"\"", L"&quot;");
  ReplaceAllW(text, L"'", L"&apos;");
  ReplaceAllW(text, L"%amp;", L"&amp;");
}

CSmallStrW BuildInvokeXml(const wchar_t* name, const InvokeArgument* args, int count) {
  CSmallStrW xml(L"<invoke name=\"");
  xml.Append(name);
  xml.Append(L"\" returntype=\"string\"><arguments>");
  for (int i = 0; args && i < count; ++i) {
    const InvokeArgument& a = args[i];
    switch (a.kind) {
      case InvokeArgument::kString: {
        CSmallStrW t(a.text);
        EscapeXmlText(t);
        xml.Append(L"<string>");
        xml.Append(t);
        xml.Append(L"</string>");
        break;
      }
      case InvokeArgument::kInt:
      case InvokeArgument::kUInt:
        xml.Append(L"<number>");
        xml.AppendInt(a.number);
        xml.Append(L"</number>");
        break;
      case InvokeArgument::kOther: break;
    }
  }
  xml.Append(L"</arguments></invoke>");
  return xml;
}

CSmallStr ScriptUtf16ToUtf8(const wchar_t* text) {
  CSmallStr out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]) & 0xFFFFu;
    if (c >= 0xD800 && c <= 0xDBFF) {
      uint32_t d = static_cast<uint32_t>(text[i + 1]) & 0xFFFFu;
      if (d < 0xDC00 || d > 0xDFFF) break;  // lone high surrogate
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      break;  // lone low surrogate
    }
    char b[5] = {};
    if (c < 0x80) {
      b[0] = static_cast<char>(c);
    } else if (c < 0x800) {
      b[0] = static_cast<char>(0xC0 | (c >> 6));
      b[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      b[0] = static_cast<char>(0xE0 | (c >> 12));
      b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      b[0] = static_cast<char>(0xF0 | (c >> 18));
      b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      b[3] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.Append(b);
  }
  return out;
}

CSmallStrW ScriptUtf8ToUtf16(const char* text) {
  CSmallStrW out;
  if (!text) return out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t c = *s;
    int extra;
    uint32_t min;
    if (c < 0x80) {
      extra = 0, min = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, min = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, min = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, min = 0x10000, c &= 0x07;
    } else {
      break;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if ((s[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (s[k] & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) break;
    s += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.Append(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.Append(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.Append(static_cast<wchar_t>(c));
    }
  }
  return out;
}
