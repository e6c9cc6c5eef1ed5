// Field layouts of the host commands: pure functions from a command text (as the movie sent it, code
// included) to its fields. Each returns false when the text is below the row's minimum length or
// lacks a separator its layout needs; the command is then ignored. Portable: no platform headers.
#pragma once

#include <vector>

#include "base/smallstr.h"

namespace cmdfields {

// Decimal integer the C way: optional white space, optional sign, leading digits; no digits gives 0.
// An empty text gives fallback. Values beyond 32 bits saturate.
int ReadInt(const wchar_t* text, int fallback = 0);

// Splits text at every sep; n separators give n + 1 pieces (empty pieces kept).
std::vector<CSmallStrW> Split(const CSmallStrW& text, wchar_t sep);

// The text from 0-based index start to the end; requires text.GetLength() >= minLength and
// start <= length. Used by SK/LK (start 3), SUK/LUK (start 3), ES (start 3, min 4), GHS (start 4, min 5).
bool Tail(const CSmallStrW& text, int start, int minLength, CSmallStrW* out);

// EF: separator is the character after the code, the type is the rest.
bool ParseListFunctions(const CSmallStrW& text, wchar_t* sep, CSmallStrW* type);

// FP: x, y, width, height after the code; missing or empty fields are 0.
bool ParseMovieRect(const CSmallStrW& text, int rect[4]);

// PLUGIN_CREATE: the result name after the separator.
bool ParsePluginCreate(const CSmallStrW& text, CSmallStrW* resultName);

// PLUGIN_METHOD (codeLength 13) and PLUGIN_PROPGET (14): separator, object variable, result name.
bool ParsePluginTarget(const CSmallStrW& text, int codeLength, wchar_t* sep, CSmallStrW* objectVar,
                       CSmallStrW* resultName);

// PLUGIN_METHOD's argument: trimmed; with sep, member before the first sep and parameters split at
// every sep after it; without, the whole text is the member and there are no parameters.
void SplitMethodCall(const CSmallStrW& argument, wchar_t sep, CSmallStrW* member, std::vector<CSmallStrW>* params);

struct SaveFields {
  CSmallStrW name;
  int slot = 0;
  CSmallStrW title;  // SS only
};
// GS (slot = rest of the text, min 5), RS (slot up to the next separator, min 5), SS (min 8).
bool ParseLoadSave(const CSmallStrW& text, SaveFields* out);
bool ParseRemoveSave(const CSmallStrW& text, SaveFields* out);
bool ParseStoreSave(const CSmallStrW& text, SaveFields* out);

struct ScoreFields {
  CSmallStrW name;
  int count = 0;     // kept count (SHS, IHS, SHIP)
  int place = 0;     // SHIP
  CSmallStrW score;  // IHS
};
bool ParseAddHighScore(const CSmallStrW& text, ScoreFields* out);   // SHS: s name s count; min 7
bool ParseRankHighScore(const CSmallStrW& text, ScoreFields* out);  // IHS: s name s count s score; min 9
bool ParsePutHighScore(const CSmallStrW& text, ScoreFields* out);   // SHIP: s name s place [s count]; min 7

struct FileFields {
  CSmallStr fileName;
  bool append = false;
  bool raw = false;
};
// SEF, on the narrow command text: s file s mode [raw].
bool ParseWriteFile(const CSmallStr& text, FileFields* out);
// Every backslash-quote pair becomes one quote, left to right, each pair once.
CSmallStr UnescapeQuotes(const CSmallStr& text);

// CVURL: two backslashes and the text after "CVURL|" when there is any, else "NULL".
CSmallStrW ConvertUrlResult(const CSmallStrW& text);

// SMP: s x s y (y = the rest).
bool ParseMousePos(const CSmallStrW& text, wchar_t* sep, int* x, int* y);
// GMP: just the separator.
bool ParseSeparatorAfter(const CSmallStrW& text, int codeLength, wchar_t* sep);

// SW: the bitmap file name for a content name (narrow): last path part without its extension, + ".bmp".
CSmallStr BitmapNameFor(const CSmallStr& contentName);

// "on", "true", "1" in any case.
bool IsOnText(const CSmallStrW& text);

}  // namespace cmdfields
