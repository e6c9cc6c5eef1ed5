/*
 * Turns host command texts into their fields. LayoutOf finds a row's field start and minimum
 * length in the expanded command rows. Each parser then checks the text against that layout, takes
 * the separator character at layout.at, and walks the text with Field, which yields one piece and
 * the index just past its separator. NameThenRest chains these for the common "s name s rest"
 * shape; the save and score parsers read one more field after it or take the rest. Integer fields
 * go through ReadInt, so an empty field gives the caller's fallback.
 */
#include "commands/command_fields.h"

#include "base/numbers.h"
#include "commands/command_rows.h"

namespace cmdfields {
namespace {

// The field that starts at start and ends before the next sep (or at the end of the text).
// Returns the index after that sep, or -1 when the field runs to the end.
int Field(const CSmallStrW& text, int start, wchar_t sep, CSmallStrW* field) {
  // The search begins at start, so a separator before it, such as the one at layout.at, is not
  // found again. For "GS,a,3" with start 3 and ',', at is 4, the field is "a" and 5 is returned.
  int at = text.Find(sep, start);
  if (at < 0) {
    *field = text.Mid(start);
    return -1;
  }
  *field = text.Mid(start, at - start);
  return at + 1;
}

// The separator is the character at layout.at; the text must reach the row's minimum length.
bool SeparatorAt(const CSmallStrW& text, FieldLayout layout, wchar_t* sep) {
  // The second test keeps Text()[layout.at] inside the text for rows whose minLength is 0. For
  // example, "FP" with at 2 has length 2 and fails.
  if (text.GetLength() < layout.minLength || text.GetLength() <= layout.at) return false;
  *sep = text.Text()[layout.at];
  return true;
}

// s name s <rest>: the name, and the index where the rest starts; false without the second s.
bool NameThenRest(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, CSmallStrW* name, int* rest) {
  if (!SeparatorAt(text, layout, sep)) return false;
  *rest = Field(text, layout.at + 1, *sep, name);
  // A name that runs to the end of the text means there is no second separator. Then name is
  // filled but the call still fails, as for "GS,a".
  return *rest >= 0;
}

}  // namespace

FieldLayout LayoutOf(const wchar_t* code) {
  struct Row {
    const wchar_t* code;
    FieldLayout layout;
  };
#define PLAYER_COMMAND_LAYOUT(code, handler, answers, at, minLength, failure) {code, {at, minLength}},
  static const Row kLayouts[] = {PLAYER_COMMANDS(PLAYER_COMMAND_LAYOUT)};
#undef PLAYER_COMMAND_LAYOUT
  for (const Row& r : kLayouts) {
    const wchar_t* a = r.code;
    const wchar_t* b = code;
    while (*a && *a == *b) ++a, ++b;
    if (!*a && !*b) return r.layout;
  }
  return FieldLayout{};
}

int ReadInt(const wchar_t* text, int fallback) {
  if (!text || !*text) return fallback;
  // Empty text is caught first so it yields fallback rather than the parser's 0.
  return ParseIntSaturating(text);
}

std::vector<CSmallStrW> Split(const CSmallStrW& text, wchar_t sep) {
  std::vector<CSmallStrW> pieces;
  int start = 0;
  for (;;) {
    CSmallStrW piece;
    int next = Field(text, start, sep, &piece);
    pieces.push_back(piece);
    // The last piece is pushed before the loop stops, so trailing empty pieces stay. For example,
    // "1,," gives "1", "" and "".
    if (next < 0) break;
    start = next;
  }
  return pieces;
}

bool Tail(const CSmallStrW& text, FieldLayout layout, CSmallStrW* out) {
  // Unlike SeparatorAt, this uses < rather than <=: text that ends exactly at layout.at gives an
  // empty tail and succeeds, as "LK," does with at 3.
  if (text.GetLength() < layout.minLength || text.GetLength() < layout.at) return false;
  *out = text.Mid(layout.at);
  return true;
}

bool SeparatorOf(const CSmallStrW& text, FieldLayout layout, wchar_t* sep) { return SeparatorAt(text, layout, sep); }

bool ParseListFunctions(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, CSmallStrW* type) {
  if (!SeparatorAt(text, layout, sep)) return false;
  *type = text.Mid(layout.at + 1);
  return true;
}

bool ParseMovieRect(const CSmallStrW& text, FieldLayout layout, int rect[4]) {
  wchar_t sep;
  if (!SeparatorAt(text, layout, &sep)) return false;
  // Split after the code, so a separator that happens to be a code letter cannot shift the fields.
  std::vector<CSmallStrW> fields = Split(text.Mid(layout.at + 1), sep);
  // Fields past the fourth are ignored.
  for (int i = 0; i < 4; ++i) rect[i] = i < static_cast<int>(fields.size()) ? ReadInt(fields[i]) : 0;
  return true;
}

bool ParsePluginCreate(const CSmallStrW& text, FieldLayout layout, CSmallStrW* resultName) {
  wchar_t sep;
  if (!SeparatorAt(text, layout, &sep)) return false;
  *resultName = text.Mid(layout.at + 1);
  return true;
}

bool ParsePluginTarget(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, CSmallStrW* objectVar,
                       CSmallStrW* resultName) {
  int rest;
  if (!NameThenRest(text, layout, sep, objectVar, &rest)) return false;
  *resultName = text.Mid(rest);
  return true;
}

void SplitMethodCall(const CSmallStrW& argument, wchar_t sep, CSmallStrW* member, std::vector<CSmallStrW>* params) {
  // The argument is copied so that Trim leaves the caller's text unchanged.
  CSmallStrW call(argument);
  call.Trim();
  // Cleared first so the no-separator path returns no parameters.
  params->clear();
  int at = call.Find(sep, 0);
  if (at < 0) {
    *member = call;
    return;
  }
  *member = call.Left(at);
  *params = Split(call.Mid(at + 1), sep);
}

bool ParseLoadSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  // The slot is the whole rest of the text read by the C rule, so "GS,a,3,x" gives slot 3.
  out->slot = ReadInt(text.Mid(rest));
  return true;
}

bool ParseRemoveSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  CSmallStrW slot;
  // The returned index is not needed: the slot stops at the next separator, and anything after it
  // is dropped.
  Field(text, rest, sep, &slot);
  out->slot = ReadInt(slot);
  return true;
}

bool ParseStoreSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  CSmallStrW slot;
  int title = Field(text, rest, sep, &slot);
  // SS fails without a separator after the slot, even when a slot is present.
  if (title < 0) return false;
  out->slot = ReadInt(slot);
  out->title = text.Mid(title);
  return true;
}

bool ParseAddHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  // An empty count, as in "SHS,t,", keeps 10 entries.
  out->count = ReadInt(text.Mid(rest), 10);
  return true;
}

bool ParseRankHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  CSmallStrW count;
  int score = Field(text, rest, sep, &count);
  if (score < 0) return false;
  out->count = ReadInt(count, 10);
  out->score = text.Mid(score);
  return true;
}

bool ParsePutHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out) {
  wchar_t sep;
  int rest;
  if (!NameThenRest(text, layout, &sep, &out->name, &rest)) return false;
  CSmallStrW place;
  int count = Field(text, rest, sep, &place);
  out->place = ReadInt(place);
  // Without a separator after the place, or with an empty count, the count is 0.
  out->count = count < 0 ? 0 : ReadInt(text.Mid(count), 0);
  return true;
}

bool ParseWriteFile(const CSmallStr& text, FieldLayout layout, FileFields* out) {
  if (text.GetLength() < layout.minLength || text.GetLength() <= layout.at) return false;
  char sep = text.Text()[layout.at];
  int at = text.Find(sep, layout.at + 1);
  if (at < 0) return false;
  out->fileName = text.Mid(layout.at + 1, at - layout.at - 1);
  // mode points into text just past the second separator; mode[1] is read only when mode[0] is not
  // the terminator. For example, "SEF,f.txt,AR" sets both append and raw.
  const char* mode = text.Text() + at + 1;
  out->append = mode[0] == 'A' || mode[0] == 'a';
  out->raw = mode[0] && (mode[1] == 'R' || mode[1] == 'r');
  return true;
}

CSmallStr UnescapeQuotes(const CSmallStr& text) {
  const char* s = text.Text();
  int n = text.GetLength();
  // The output is never longer than the input, so n + 1 characters hold it and its terminator. A
  // lone trailing backslash is copied as it is.
  char* a = new char[n + 1];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] == '\\' && i + 1 < n && s[i + 1] == '"') {
      a[k++] = '"';
      ++i;
    } else {
      a[k++] = s[i];
    }
  }
  a[k] = 0;
  CSmallStr out;
  out.Adopt(a);
  return out;
}

CSmallStrW ConvertUrlResult(const CSmallStrW& text, FieldLayout layout) {
  // For "CVURL," (length 6, at 6) the answer is "NULL"; for "CVURL,x" it is two backslashes
  // followed by "x".
  if (text.GetLength() <= layout.at) return CSmallStrW(L"NULL");
  CSmallStrW out(L"\\\\");
  out.Append(text.Mid(layout.at));
  return out;
}

bool ParseMousePos(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, int* x, int* y) {
  CSmallStrW xs;
  int rest;
  if (!NameThenRest(text, layout, sep, &xs, &rest)) return false;
  *x = ReadInt(xs);
  *y = ReadInt(text.Mid(rest));
  return true;
}

CSmallStr BitmapNameFor(const CSmallStr& contentName) {
  CSmallStr path(contentName);
  // Forward slashes become backslashes so both count as path separators below.
  path.Replace('/', '\\');
  int slash = path.ReverseFind('\\');
  int dot = path.ReverseFind('.');
  // A dot counts only after the last separator, so "a.b/c" gives "c". "dir/pic.png" has slash 3
  // and dot 7, which gives "pic" and then "pic.bmp".
  CSmallStr name = dot > slash ? path.Mid(slash + 1, dot - slash - 1) : path.Mid(slash + 1);
  name.Append(".bmp");
  return name;
}

bool IsOnText(const CSmallStrW& text) { return text.IsTrueText(); }

}  // namespace cmdfields
