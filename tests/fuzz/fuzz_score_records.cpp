// High-score files and tables from arbitrary bytes, and the score operations on what decodes.
#include "persist/high_scores.h"
#include "persist/store_names.h"
#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  using store_fuzz::Require;
  auto write = [](const CHighScoreManager& t, CByteStream* out) { return t.WriteTo(out, -1); };
  auto exercise = [](const CHighScoreManager& table, const unsigned char* bytes, size_t n) {
    CSmallStr text;
    table.ToXml(&text);
    size_t before = table.Scores().size();
    // The keep rule: never more than asked for, all for any negative keep.
    int keep = n >= 1 ? static_cast<signed char>(bytes[n - 1]) : -1;
    CByteStream kept;
    Require(SUCCEEDED(table.WriteTo(&kept, keep)));
    uint32_t count = 0;
    kept.Rewind();
    Require(SUCCEEDED(ReadCount(&kept, &count)));
    Require(count == (keep < 0 || static_cast<size_t>(keep) > before ? before : static_cast<size_t>(keep)));
    CHighScoreManager sorted(table);
    const char* first = before ? table.Scores().front().Text() : "0";
    int place = sorted.InsertScore(first);
    Require(place >= 0 && static_cast<size_t>(place) <= before);
    // Sorted: no text ranks above the one before it.
    const CSmallStr* last = nullptr;
    for (const CSmallStr& s : sorted.Scores()) {
      if (last) Require(!ScoreBefore(s.Text(), last->Text()));
      last = &s;
    }
    int put = n >= 2 ? bytes[n - 2] : 0;
    Require(SUCCEEDED(sorted.PutScore(put, "x", (put & 1) != 0)));
    Require(sorted.PutScore(-1 - put, "x", false) == E_INVALIDARG);
  };
  store_fuzz::FuzzStoreFile<CHighScoreManager>(data, size, kScoresKey, true, write, exercise);
  return 0;
}
