// High-score tables: the score order, the keep and place rules, the entry format and the table
// text the movie gets. Portable.
#pragma once

#include <list>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "persist/byte_stream.h"

// True when score text a ranks above b: leading numbers compared field by field (split at the
// first space), larger first; on equal numbers a text that goes on ranks above one that ends.
bool ScoreBefore(const char* a, const char* b);

class CHighScoreManager {
 public:
  CHighScoreManager() = default;
  virtual ~CHighScoreManager() = default;

  // Appends text, sorts the table (stable merge sort by ScoreBefore) and returns the index of the
  // first text byte-for-byte equal to it.
  int InsertScore(const char* text);
  // Puts text at index place without sorting: empty texts fill the gap when the table is shorter;
  // otherwise it goes before the entry there, which replace removes. E_INVALIDARG (nothing
  // changes) for a negative place, and for a place past both the table's end and 1,000,000.
  HRESULT PutScore(int place, const char* text, bool replace);

  // The count, then the first n texts: n = the table size, or keep when keep is not -1 and the
  // table is longer (a negative keep other than -1 is a very large limit).
  HRESULT WriteTo(CByteStream* stream, int keep) const;
  // E_FAIL when the stream has no count or one its remaining bytes cannot hold; otherwise the table
  // is replaced and a failing read ends it with that status.
  HRESULT ReadFrom(CByteStream* stream);
  // "<highscores>\n", "\t<score value=\"TEXT\"/>\n" per text, "</highscores>"; texts unescaped.
  void ToXml(CSmallStr* out) const;

  const std::list<CSmallStr>& Scores() const { return scores_; }

 private:
  std::list<CSmallStr> scores_;
};
