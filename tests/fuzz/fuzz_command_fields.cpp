// libFuzzer target: the field parsers of the host commands. The input's first byte picks a command
// code, the rest is what the movie sends after it, as UTF-16 (two bytes a unit, low byte first).
// The text, code included, goes through the code's layout and every parser, whichever row uses
// it; what they return must lie within the text they were given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/command_fields.h"

using namespace cmdfields;

namespace {

void Require(bool promise) {
  if (!promise) __builtin_trap();
}

// Every code with fields, and one without.
const wchar_t* const kCodes[] = {L"EF",
                                 L"FP",
                                 L"PLUGIN_CREATE",
                                 L"PLUGIN_METHOD",
                                 L"PLUGIN_PROPGET",
                                 L"SK",
                                 L"LK",
                                 L"SUK",
                                 L"LUK",
                                 L"ES",
                                 L"GS",
                                 L"SS",
                                 L"RS",
                                 L"GHS",
                                 L"SHS",
                                 L"IHS",
                                 L"SHIP",
                                 L"SEF",
                                 L"CVURL",
                                 L"SMP",
                                 L"GMP",
                                 L"CALL"};

bool Within(const CSmallStrW& part, const CSmallStrW& text) { return part.GetLength() <= text.GetLength(); }

void CheckLayout(const CSmallStrW& text, FieldLayout layout) {
  Require(layout.at >= 0 && layout.minLength >= 0);
  CSmallStrW out, name;
  wchar_t sep = 0;
  if (Tail(text, layout, &out)) Require(text.GetLength() >= layout.minLength && Within(out, text));
  if (SeparatorOf(text, layout, &sep)) Require(text.Text()[layout.at] == sep);
  if (ParseListFunctions(text, layout, &sep, &out)) Require(Within(out, text));
  int rect[4];
  ParseMovieRect(text, layout, rect);
  if (ParsePluginCreate(text, layout, &out)) Require(Within(out, text));
  if (ParsePluginTarget(text, layout, &sep, &name, &out))
    Require(name.GetLength() + out.GetLength() < text.GetLength());
  std::vector<CSmallStrW> params;
  SplitMethodCall(text, sep, &name, &params);
  Require(Within(name, text) && params.size() <= static_cast<size_t>(text.GetLength()) + 1);
  SaveFields save;
  if (ParseLoadSave(text, layout, &save)) Require(Within(save.name, text));
  if (ParseRemoveSave(text, layout, &save)) Require(Within(save.name, text));
  if (ParseStoreSave(text, layout, &save)) Require(save.name.GetLength() + save.title.GetLength() < text.GetLength());
  ScoreFields score;
  if (ParseAddHighScore(text, layout, &score)) Require(Within(score.name, text));
  if (ParseRankHighScore(text, layout, &score))
    Require(score.name.GetLength() + score.score.GetLength() < text.GetLength());
  ParsePutHighScore(text, layout, &score);
  int x = 0, y = 0;
  ParseMousePos(text, layout, &sep, &x, &y);
  CSmallStrW url = ConvertUrlResult(text, layout);
  Require(url.GetLength() <= text.GetLength() + 2 || url.GetLength() == 4);

  CSmallStr narrow(text);
  FileFields file;
  if (ParseWriteFile(narrow, layout, &file)) Require(file.fileName.GetLength() < narrow.GetLength());
  Require(UnescapeQuotes(narrow).GetLength() <= narrow.GetLength());
  Require(BitmapNameFor(narrow).EndsWith(".bmp"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const wchar_t* code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
  CSmallStrW text(code);
  std::vector<wchar_t> units;
  for (size_t i = 1; i + 1 < size; i += 2) {
    wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;  // the movie's text ends there
    units.push_back(unit);
  }
  units.push_back(0);
  text.Append(units.data());

  CheckLayout(text, LayoutOf(code));
  // Layouts belong to codes: a longer text is no code (no code begins another).
  FieldLayout none = LayoutOf(text);
  if (text.GetLength() > CSmallStrW(code).GetLength()) Require(none.at == 0 && none.minLength == 0);

  std::vector<CSmallStrW> pieces = Split(text, text.GetLength() > 2 ? text.Text()[2] : L'|');
  int units_in_pieces = 0;
  for (const CSmallStrW& p : pieces) units_in_pieces += p.GetLength();
  Require(units_in_pieces + static_cast<int>(pieces.size()) - 1 == text.GetLength());
  ReadInt(text);
  IsOnText(text);
  return 0;
}
