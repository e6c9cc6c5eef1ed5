/*
 * Text helpers for the host's URL and script traffic. They build content and external URLs, decode
 * spaces, and pick the function name and argument out of an ExternalInterface call script. They
 * also turn escape sequences in script text into characters and write the invoke XML for a call.
 * The wide-string helpers all go through ReplaceAllW, whose single left-to-right pass never
 * matches text it has just inserted.
 */
#include "pluginhost/script_text.h"

#include <cstring>
#include <cwchar>
#include <new>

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
  // Example: replacing "aa" in "aaa" gives one replacement plus the trailing "a".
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
  // A URL that already starts with kBaseUrl comes back unchanged, so applying this twice adds the
  // base once.
  if (u.StartsWith(kBaseUrl)) return u;
  CSmallStr r(kBaseUrl);
  r.Append(u);
  return r;
}

const char* PageUrl() {
  // Built on the first call and kept, so the returned pointer stays valid for the process's life.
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
  // Only the exact three characters "%20" are replaced: "a%20b" gives "a b", and other escapes
  // stay as written.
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
  // Example: "__flash__toXML(foo(\"bar\")) ; } catch (e)" gives the call text foo("bar" because
  // the end marker begins at the closing parentheses. The name is then foo and the argument "bar"
  // with its opening and last character dropped.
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
  // Turns the two-character sequences backslash-n, backslash-r and backslash-t into the control
  // characters they name.
  ReplaceAllW(text, L"\\n", L"\n");
  ReplaceAllW(text, L"\\r", L"\r");
  ReplaceAllW(text, L"\\t", L"\t");
}

void EscapeXmlText(CSmallStrW& text) {
  // Already escaped text is decoded first, so both raw and escaped input end up escaped once. For
  // example, a<b &lt; "c" becomes a&lt;b &lt; &quot;c&quot;.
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

CSmallStrW BuildInvokeXml(const wchar_t* name, const InvokeArgument* args, int count, int32_t maxLength) {
  CSmallStrW xml(L"<invoke name=\"");
  xml.Append(name);
  xml.Append(L"\" returntype=\"string\"><arguments>");
  for (int i = 0; args && i < count; ++i) {
    const InvokeArgument& a = args[i];
    switch (a.kind) {
      case InvokeArgument::kString: {
        CSmallStrW t(a.text);
        EscapeXmlText(t);
        // Each string is measured before it is appended. Numbers are appended unchecked and caught
        // by the final check, and either overflow throws std::bad_alloc.
        if (t.GetLength() > maxLength - xml.GetLength()) throw std::bad_alloc();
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
      // Arguments of any other kind add nothing, so the XML may list fewer arguments than count.
      case InvokeArgument::kOther: break;
    }
  }
  xml.Append(L"</arguments></invoke>");
  if (xml.GetLength() > maxLength) throw std::bad_alloc();
  return xml;
}
