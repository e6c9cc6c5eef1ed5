#include "persist/high_scores.h"

#include <cstring>

namespace {

// A place past the table's end is reached by filling the gap with empty texts; beyond this place
// that is refused like a negative place, so a wild place cannot allocate without bound.
constexpr int kMaxPlace = 1000000;

// Each text takes at least its length field.
constexpr uint64_t kMinTextBytes = 4;

// The head [p, end) as a decimal integer: an optional sign, then leading digits (C's rule, which
// also skips leading white space); no digits count 0; values beyond 32 bits saturate.
int32_t HeadNumber(const char* p, const char* end) {
  while (p < end && (*p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (v <= static_cast<int64_t>(INT32_MAX) + 1) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool SameBytes(const CSmallStr& a, const char* b, size_t n) {
  return static_cast<size_t>(a.GetLength()) == n && std::memcmp(a.Text(), b, n) == 0;
}

}  // namespace

bool ScoreBefore(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;;) {
    const char* aSpace = std::strchr(a, ' ');
    const char* bSpace = std::strchr(b, ' ');
    int32_t x = HeadNumber(a, aSpace ? aSpace : a + std::strlen(a));
    int32_t y = HeadNumber(b, bSpace ? bSpace : b + std::strlen(b));
    if (x != y) return x > y;
    if (aSpace && bSpace) {
      a = aSpace + 1;
      b = bSpace + 1;
      continue;
    }
    return aSpace != nullptr;
  }
}

int CHighScoreManager::InsertScore(const char* text) {
  if (!text) text = "";
  scores_.emplace_back(text);
  // std::list::sort is a stable merge sort: equal texts keep their order, the new one last.
  scores_.sort([](const CSmallStr& a, const CSmallStr& b) { return ScoreBefore(a.Text(), b.Text()); });
  size_t n = std::strlen(text);
  int place = 0;
  for (const CSmallStr& s : scores_) {
    if (SameBytes(s, text, n)) return place;
    ++place;
  }
  return place;  // not reached: the text is in the table
}

HRESULT CHighScoreManager::PutScore(int place, const char* text, bool replace) {
  if (!text) text = "";
  if (place < 0) return E_INVALIDARG;
  size_t size = scores_.size();
  if (static_cast<size_t>(place) >= size) {
    if (place > kMaxPlace) return E_INVALIDARG;
    scores_.resize(static_cast<size_t>(place), CSmallStr(""));
    scores_.emplace_back(text);
    return S_OK;
  }
  auto at = scores_.begin();
  std::advance(at, place);
  scores_.insert(at, CSmallStr(text));
  if (replace) scores_.erase(at);
  return S_OK;
}

HRESULT CHighScoreManager::WriteTo(CByteStream* stream, int keep) const {
  size_t n = scores_.size();
  // -1 keeps everything; any other negative keep reads as a very large unsigned limit.
  if (keep != -1 && static_cast<uint32_t>(keep) < n) n = static_cast<uint32_t>(keep);
  HRESULT hr = WriteCount(stream, static_cast<uint32_t>(n));
  auto it = scores_.begin();
  for (size_t i = 0; SUCCEEDED(hr) && i < n; ++i, ++it) hr = it->WriteTo(stream);
  return hr;
}

HRESULT CHighScoreManager::ReadFrom(CByteStream* stream) {
  uint32_t count = 0;
  if (FAILED(ReadCount(stream, &count))) return E_FAIL;
  scores_.clear();
  if (count * kMinTextBytes > stream->Remaining()) return E_FAIL;
  for (uint32_t i = 0; i < count; ++i) {
    CSmallStr text;
    HRESULT hr = ReadText(stream, &text);
    if (FAILED(hr)) return hr;
    scores_.push_back(text);
  }
  return S_OK;
}

void CHighScoreManager::ToXml(CSmallStr* out) const {
  CSmallStr text("<highscores>\n");
  for (const CSmallStr& s : scores_) {
    text.Append("\t<score value=\"");
    text.Append(s.Text());
    text.Append("\"/>\n");
  }
  text.Append("</highscores>");
  *out = text;
}
