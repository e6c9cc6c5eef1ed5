// Saved games, high scores and the virtual registry: fields in, the store's answers out. Save
// titles and data cross as UTF-8; the rest converts byte for unit. The registry commands only
// choose the scope: SK and LK all users' (1), SUK and LUK the current user's (0).
#include "base/numbers.h"
#include "base/status.h"
#include "base/text.h"
#include "commands/fscommand_processor.h"

using namespace cmdfields;

void CFSCommandProcessor::SetKey(const Command& c) {
  CSmallStrW name;
  if (Tail(c.text, c.layout, &name)) registry_->WriteVirtualRegistry(CSmallStr(name), CSmallStr(c.argument), 1);
}

void CFSCommandProcessor::LoadKey(const Command& c) {
  CSmallStrW name;
  if (!Tail(c.text, c.layout, &name)) return;
  CSmallStr value;
  HRESULT hr = registry_->ReadVirtualRegistry(CSmallStr(name), &value, 1);
  // A failed read answers "unknown" rather than an empty value, so the movie can tell a missing
  // key from an empty one.
  AddResultA(c.argument, FAILED(hr) ? "unknown" : value.Text());
}

void CFSCommandProcessor::SetUserKey(const Command& c) {
  CSmallStrW name;
  if (Tail(c.text, c.layout, &name)) registry_->WriteVirtualRegistry(CSmallStr(name), CSmallStr(c.argument), 0);
}

void CFSCommandProcessor::LoadUserKey(const Command& c) {
  CSmallStrW name;
  if (!Tail(c.text, c.layout, &name)) return;
  CSmallStr value;
  HRESULT hr = registry_->ReadVirtualRegistry(CSmallStr(name), &value, 0);
  AddResultA(c.argument, FAILED(hr) ? "unknown" : value.Text());
}

void CFSCommandProcessor::EnumSaves(const Command& c) {
  CSmallStrW name;
  if (!Tail(c.text, c.layout, &name)) return;
  CSmallStr list;
  // A failed listing answers "<empty/>", the same text GHS gives when it has no table, and nothing
  // is converted.
  if (FAILED(saves_->GetSaveList(CSmallStr(name), &list))) {
    AddResultW(c.argument, L"<empty/>");
    return;
  }
  AddResultW(c.argument, Utf8ToWide(list));
}

void CFSCommandProcessor::GetSave(const Command& c) {
  SaveFields f;
  if (!ParseLoadSave(c.text, c.layout, &f)) return;
  CSmallStr data;
  HRESULT hr = saves_->LoadSave(CSmallStr(f.name), f.slot, &data);
  // This test comes before FAILED, so a missing slot answers "empty" and any other failure answers
  // "error".
  if (hr == kStoreNotFound) AddResultW(c.argument, L"empty");
  else if (FAILED(hr)) AddResultW(c.argument, L"error");
  else AddResultW(c.argument, Utf8ToWide(data));
}

void CFSCommandProcessor::SetSave(const Command& c) {
  SaveFields f;
  if (!ParseStoreSave(c.text, c.layout, &f)) return;
  // Title and data both go to the store as UTF-8. The store's result is not checked, and this
  // command gives no answer.
  saves_->StoreSave(CSmallStr(f.name), f.slot, WideToUtf8(f.title), WideToUtf8(c.argument));
}

void CFSCommandProcessor::RemoveSave(const Command& c) {
  SaveFields f;
  // The store's result is ignored, so the movie cannot tell whether a save was actually removed.
  if (ParseRemoveSave(c.text, c.layout, &f)) saves_->RemoveSave(CSmallStr(f.name), f.slot);
}

void CFSCommandProcessor::GetHighScores(const Command& c) {
  CSmallStrW name;
  if (!Tail(c.text, c.layout, &name)) return;
  CSmallStr xml;
  HRESULT hr = scores_->GetHighScores(CSmallStr(name), &xml);
  AddResultA(c.argument, FAILED(hr) ? "<empty/>" : xml.Text());
}

void CFSCommandProcessor::SetHighScore(const Command& c) {
  ScoreFields f;
  // The count and table name come from the command text and the score from the argument; no answer
  // is given.
  if (ParseAddHighScore(c.text, c.layout, &f)) scores_->AddHighScore(f.count, CSmallStr(f.name), CSmallStr(c.argument));
}

void CFSCommandProcessor::InsertHighScore(const Command& c) {
  ScoreFields f;
  if (!ParseRankHighScore(c.text, c.layout, &f)) return;
  int place = 0;
  // When ranking fails nothing is answered; the place is only written as decimal text on success.
  if (FAILED(scores_->RankHighScore(f.count, CSmallStr(f.name), CSmallStr(f.score), &place))) return;
  AddResultA(c.argument, DecimalText(place));
}

void CFSCommandProcessor::SetHighScoreInPlace(const Command& c) {
  ScoreFields f;
  // Place, count and table name come from the command text and the score from the argument; the
  // result is ignored.
  if (ParsePutHighScore(c.text, c.layout, &f))
    scores_->PutHighScore(f.place, f.count, CSmallStr(f.name), CSmallStr(c.argument));
}
