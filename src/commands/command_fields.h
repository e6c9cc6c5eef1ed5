// Field layouts of the host commands: pure functions from a command text (as the movie sent it, code
// included) and its row's layout to its fields. Each returns false when the text is below the row's
// minimum length or lacks a separator its layout needs; the command is then ignored. Portable.
#pragma once

#include <vector>

#include "base/smallstr.h"

namespace cmdfields {

// Where a row's fields are: the index of the first character that belongs to them (the separator
// for the layouts that have one, else the first character of the text field), and the shortest
// command text the row accepts.
struct FieldLayout {
  int at = 0;
  int minLength = 0;
};

// The layout in the command row with exactly this code ({0, 0} for codes without a row).
FieldLayout LayoutOf(const wchar_t* code);

// An integer field: the C rule (white space, sign, leading digits; no digits give 0), saturating at
// 32 bits; an empty field gives fallback.
int ReadInt(const wchar_t* text, int fallback = 0);

// Splits text at every sep; n separators give n + 1 pieces (empty pieces kept).
std::vector<CSmallStrW> Split(const CSmallStrW& text, wchar_t sep);

// The text from layout.at to the end (SK, LK, SUK, LUK, ES, GHS).
bool Tail(const CSmallStrW& text, FieldLayout layout, CSmallStrW* out);

// The separator at layout.at (GMP).
bool SeparatorOf(const CSmallStrW& text, FieldLayout layout, wchar_t* sep);

// EF: s, then the type (the rest).
bool ParseListFunctions(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, CSmallStrW* type);

// FP: s x s y s w s h; missing or empty fields are 0.
bool ParseMovieRect(const CSmallStrW& text, FieldLayout layout, int rect[4]);

// PLUGIN_CREATE: s, then the result name.
bool ParsePluginCreate(const CSmallStrW& text, FieldLayout layout, CSmallStrW* resultName);

// PLUGIN_METHOD and PLUGIN_PROPGET: s object-variable s result-name.
bool ParsePluginTarget(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, CSmallStrW* objectVar,
                       CSmallStrW* resultName);

// PLUGIN_METHOD's argument: trimmed; with sep, member before the first sep and parameters split at
// every sep after it; without, the whole text is the member and there are no parameters.
void SplitMethodCall(const CSmallStrW& argument, wchar_t sep, CSmallStrW* member, std::vector<CSmallStrW>* params);

struct SaveFields {
  CSmallStrW name;
  int slot = 0;
  CSmallStrW title;  // SS only
};
// GS: s name s slot (the rest). RS: s name s slot (up to the next s). SS: s name s slot s title.
bool ParseLoadSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out);
bool ParseRemoveSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out);
bool ParseStoreSave(const CSmallStrW& text, FieldLayout layout, SaveFields* out);

struct ScoreFields {
  CSmallStrW name;
  int count = 0;     // kept count (SHS, IHS, SHIP)
  int place = 0;     // SHIP
  CSmallStrW score;  // IHS
};
// SHS: s name s count (default 10). IHS: s name s count s score. SHIP: s name s place [s count].
bool ParseAddHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out);
bool ParseRankHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out);
bool ParsePutHighScore(const CSmallStrW& text, FieldLayout layout, ScoreFields* out);

struct FileFields {
  CSmallStr fileName;
  bool append = false;
  bool raw = false;
};
// SEF, on the narrow command text: s file s mode [raw].
bool ParseWriteFile(const CSmallStr& text, FieldLayout layout, FileFields* out);
// Every backslash-quote pair becomes one quote, left to right, each pair once.
CSmallStr UnescapeQuotes(const CSmallStr& text);

// CVURL: two backslashes and the text from layout.at when there is any, else "NULL".
CSmallStrW ConvertUrlResult(const CSmallStrW& text, FieldLayout layout);

// SMP: s x s y (y = the rest).
bool ParseMousePos(const CSmallStrW& text, FieldLayout layout, wchar_t* sep, int* x, int* y);

// SW: the bitmap file name for a content name (narrow): last path part without its extension, + ".bmp".
CSmallStr BitmapNameFor(const CSmallStr& contentName);

// "on", "true", "1" in any case.
bool IsOnText(const CSmallStrW& text);

}  // namespace cmdfields
