// CSmallStrT: the string type used throughout the player. Copies share one reference-counted
// text block; every change first gives the string a block of its own. Narrow (char) and wide
// (wchar_t) forms convert byte for code unit.
//
// Memory: a failed allocation throws std::bad_alloc, and so does a text that would grow beyond
// kMaxLength; the string then still holds a valid text and nothing leaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "base/hresult.h"

template <class T>
struct StrData {
  T* text = nullptr;     // zero-terminated, or null when the string has no text
  int32_t length = 0;    // characters before the terminator
  int32_t capacity = 0;  // size of the text array, 0 when text is null
  int32_t references = 1;
};

namespace smallstr_detail {
template <class T>
inline int32_t Length(const T* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}
// Byte for code unit; units above 0xFF have no narrow form and become '?'.
inline char ToOther(wchar_t c, char*) {
  uint32_t u = static_cast<uint32_t>(c);
  return u <= 0xFF ? static_cast<char>(static_cast<unsigned char>(u)) : '?';
}
inline wchar_t ToOther(char c, wchar_t*) { return static_cast<wchar_t>(static_cast<unsigned char>(c)); }
template <class T>
inline bool IsSpace(T c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
template <class T>
inline T Lower(T c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<T>(c - 'A' + 'a') : c;
}
template <class T>
inline int Sign(T a, T b) {
  using U = typename std::conditional<sizeof(T) == 1, unsigned char, uint32_t>::type;
  U ua = static_cast<U>(a), ub = static_cast<U>(b);
  return ua < ub ? -1 : (ua > ub ? 1 : 0);
}
// The failure function of Knuth-Morris-Pratt for the pattern p of n characters: fail[i] is the
// length of the longest proper prefix of p[0..i] that is also its suffix. It keeps searches linear.
template <class T>
inline void PrefixTable(const T* p, int32_t n, int32_t* fail) {
  if (n > 0) fail[0] = 0;
  for (int32_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && p[i] != p[k]) k = fail[k - 1];
    if (p[i] == p[k]) ++k;
    fail[i] = k;
  }
}
// The matched length after reading c with k characters of p matched (k < length of p).
template <class T>
inline int32_t NextState(const T* p, const int32_t* fail, int32_t k, T c) {
  while (k > 0 && p[k] != c) k = fail[k - 1];
  return p[k] == c ? k + 1 : k;
}
}  // namespace smallstr_detail

template <class T, class U>
class CSmallStrT {
 public:
  using Char = T;
  using Other = CSmallStrT<U, T>;

  // The longest text a string holds, so that lengths, capacities and byte sizes fit 32 bits.
  static constexpr int32_t kMaxLength = static_cast<int32_t>(0x3FFFFFFF / sizeof(T));

  CSmallStrT() : data_(new StrData<T>) {}
  CSmallStrT(const CSmallStrT& o) : data_(o.data_) { ++data_->references; }
  // A constructor that throws runs no destructor: Guarded releases the block itself.
  CSmallStrT(const T* text) : data_(new StrData<T>) {
    Guarded([&] { Assign(text); });
  }
  CSmallStrT(const T* text, int n) : data_(new StrData<T>) {
    Guarded([&] { Assign(text, n); });
  }
  explicit CSmallStrT(const U* text) : data_(new StrData<T>) {
    Guarded([&] { AssignOther(text); });
  }
  explicit CSmallStrT(const Other& o) : data_(new StrData<T>) {
    Guarded([&] { AssignOther(o.Text()); });
  }
  virtual ~CSmallStrT() { Release(); }

  CSmallStrT& operator=(const CSmallStrT& o) {
    if (o.data_ != data_) {
      Release();
      data_ = o.data_;
      ++data_->references;
    }
    return *this;
  }
  CSmallStrT& operator=(const T* text) {
    Assign(text);
    return *this;
  }
  CSmallStrT& operator=(const Other& o) {
    AssignOther(o.Text());
    return *this;
  }

  // Copies the whole text (null leaves the string empty).
  void Assign(const T* text) {
    Reset();
    if (!text) return;
    int32_t n = smallstr_detail::Length(text);
    T* a = Allocate(n);
    std::memcpy(a, text, sizeof(T) * (n + 1));
    Take(a, n);
  }
  // Assigns only when text is not the string's own current text pointer.
  void AssignIfDifferent(const T* text) {
    if (text != data_->text) Assign(text);
  }
  // The first n characters (fewer when the text is shorter).
  void Assign(const T* text, int n) {
    Reset();
    if (!text || n <= 0) return;
    int32_t len = 0;
    while (len < n && text[len]) ++len;
    T* a = Allocate(len);
    std::memcpy(a, text, sizeof(T) * len);
    a[len] = 0;
    Take(a, len);
  }
  // Takes a buffer allocated with new[] as the text.
  void Adopt(T* buffer) {
    Reset();
    if (buffer) Take(buffer, smallstr_detail::Length(buffer));
  }
  void Reset() {
    if (data_->references == 1) {
      delete[] data_->text;
      data_->text = nullptr;
      data_->length = 0;
      data_->capacity = 0;
    } else {
      StrData<T>* fresh = new StrData<T>;
      Release();
      data_ = fresh;
    }
  }

  const T* Text() const { return data_->text ? data_->text : &nul_; }
  const T* RawText() const { return data_->text; }  // null when there is no text
  operator const T*() const { return Text(); }
  int GetLength() const { return data_->length; }
  bool SharesWith(const CSmallStrT& o) const { return data_ == o.data_; }

  bool IsEmpty() const { return !data_ || !data_->text || data_->text[0] == 0; }
  bool IsTrueText() const {
    if (!data_->text) return false;
    static const char* const kTrue[] = {"on", "true", "1"};
    for (const char* w : kTrue) {
      if (EqualsAsciiNoCase(w)) return true;
    }
    return false;
  }
  int Compare(const T* text) const {
    if (!data_->text) return -1;
    if (!text) return 1;
    const T* a = data_->text;
    while (*a && *a == *text) ++a, ++text;
    return smallstr_detail::Sign(*a, *text);
  }
  int CompareNoCase(const T* text) const {
    if (!data_->text) return -1;
    if (!text) return 1;
    const T* a = data_->text;
    while (*a && smallstr_detail::Lower(*a) == smallstr_detail::Lower(*text)) ++a, ++text;
    return smallstr_detail::Sign(smallstr_detail::Lower(*a), smallstr_detail::Lower(*text));
  }
  bool operator<(const CSmallStrT& o) const { return Compare(o.data_->text ? o.data_->text : &o.nul_) < 0; }
  bool operator==(const T* text) const { return Compare(text) == 0; }
  bool operator!=(const T* text) const { return Compare(text) != 0; }

  int Find(T c, int start = 0) const {
    if (start < 0 || start >= data_->length) return -1;
    for (int i = start; i < data_->length; ++i)
      if (data_->text[i] == c) return i;
    return -1;
  }
  int Find(const T* sub) const { return Find(sub, 0); }
  int Find(const T* sub, int start) const {
    if (IsEmpty() || !sub || start < 0) return -1;
    int n = smallstr_detail::Length(sub);
    for (int i = start; i + n <= data_->length; ++i)
      if (std::memcmp(data_->text + i, sub, sizeof(T) * n) == 0) return i;
    return -1;
  }
  int ReverseFind(T c) const {
    for (int i = data_->length - 1; i >= 0; --i)
      if (data_->text[i] == c) return i;
    return -1;
  }
  // First '/' or '\\' at or after start.
  int FindOneOf(int start) const {
    if (start < 0 || start >= data_->length) return -1;
    for (int i = start; i < data_->length; ++i)
      if (data_->text[i] == '/' || data_->text[i] == '\\') return i;
    return -1;
  }
  int Count(T c) const {
    int n = 0;
    for (int i = 0; i < data_->length; ++i) n += data_->text[i] == c;
    return n;
  }
  bool StartsWith(const T* prefix) const {
    int n = smallstr_detail::Length(prefix);
    return n <= data_->length && std::memcmp(Text(), prefix, sizeof(T) * n) == 0;
  }
  bool EndsWith(const T* suffix) const {
    int n = smallstr_detail::Length(suffix);
    return n <= data_->length && std::memcmp(Text() + data_->length - n, suffix, sizeof(T) * n) == 0;
  }

  CSmallStrT Left(int n) const { return CSmallStrT(Text(), n < data_->length ? n : data_->length); }
  CSmallStrT Right(int n) const {
    if (n <= 0) return CSmallStrT();
    if (n > data_->length) n = data_->length;
    return CSmallStrT(Text() + data_->length - n, n);
  }
  CSmallStrT Mid(int start, int n) const {
    if (start < 0 || start >= data_->length) return CSmallStrT();
    int rest = data_->length - start;
    return CSmallStrT(Text() + start, n < rest ? n : rest);
  }
  CSmallStrT Mid(int start) const { return Mid(start, data_->length); }

  void Append(const T* text) {
    if (!text || !*text) return;
    int32_t n = smallstr_detail::Length(text);
    AppendUnits(text, n);
  }
  void Append(const CSmallStrT& s) {
    // Copy first: s may share this string's block.
    CSmallStrT keep(s);
    Append(keep.Text());
  }
  void Append(T c) {
    T two[2] = {c, 0};
    AppendUnits(two, 1);
  }
  void AppendInt(long long v) {
    char digits[24];
    int i = 0;
    bool neg = v < 0;
    unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
      digits[i++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    T out[24];
    int k = 0;
    if (neg) out[k++] = '-';
    while (i) out[k++] = static_cast<T>(digits[--i]);
    AppendUnits(out, k);
  }
  void AppendOther(const U* text) {
    if (!text || !*text) return;
    Other o(text);
    CSmallStrT conv(o);
    Append(conv.Text());
  }

  void Trim() {
    if (!data_->text) return;
    int b = 0, e = data_->length;
    while (b < e && smallstr_detail::IsSpace(data_->text[b])) ++b;
    while (e > b && smallstr_detail::IsSpace(data_->text[e - 1])) --e;
    if (b == 0 && e == data_->length) return;  // unchanged: keeps its block
    CSmallStrT keep(*this);
    Assign(keep.Text() + b, e - b);
  }
  void MakeLower() {
    Unshare();
    for (int i = 0; i < data_->length; ++i) data_->text[i] = smallstr_detail::Lower(data_->text[i]);
  }
  void MakeUpper() {
    Unshare();
    for (int i = 0; i < data_->length; ++i) {
      T c = data_->text[i];
      if (c >= 'a' && c <= 'z') data_->text[i] = static_cast<T>(c - 'a' + 'A');
    }
  }
  int Replace(T a, T b) {
    if (!data_->text) return 0;
    Unshare();
    int n = 0;
    for (int i = 0; i < data_->length; ++i)
      if (data_->text[i] == a) data_->text[i] = b, ++n;
    return n;
  }
  // Replaces occurrences by the restart rule: after each replacement the search starts again from
  // the beginning, so "''''" with '' -> ' collapses to one quote. When the replacement itself holds
  // the searched text that rule would never end; then each occurrence is replaced once, left to
  // right. Time is linear in the text and the replaced text; a result longer than kMaxLength
  // throws std::bad_alloc.
  void Replace(const T* find, const T* replacement) {
    int64_t unbounded = INT64_MAX;
    if (!ReplaceBounded(find, replacement, kMaxLength, &unbounded)) throw std::bad_alloc();
  }
  // Replace for text nobody vouches for: false, with the string unchanged, when the result would
  // be longer than maxLength characters, or when the rewriting would read more than *steps
  // characters (the restart rule need not end at all). *steps is reduced by the characters read.
  bool ReplaceBounded(const T* find, const T* replacement, int32_t maxLength, int64_t* steps) {
    if (IsEmpty() || !find || !*find) return true;
    static const T kEmpty[1] = {0};
    if (!replacement) replacement = kEmpty;
    const int32_t fn = smallstr_detail::Length(find);
    const int32_t rn = smallstr_detail::Length(replacement);
    int32_t len = data_->length;
    const T* text = data_->text;
    // Short patterns (all the player's own) keep their table on the stack.
    int32_t few[16];
    std::vector<int32_t> many(fn > 16 ? static_cast<size_t>(fn) : 0);
    int32_t* fail = fn > 16 ? many.data() : few;
    smallstr_detail::PrefixTable(find, fn, fail);
    // The first occurrence in p[0, n) at or after from, or -1.
    auto search = [&](const T* p, int32_t n, int32_t from) {
      for (int32_t i = from, k = 0; i < n; ++i)
        if ((k = smallstr_detail::NextState(find, fail, k, p[i])) == fn) return i + 1 - fn;
      return -1;
    };
    auto spend = [steps](int64_t n) {
      if (*steps < n) return false;
      *steps -= n;
      return true;
    };
    if (!spend(len)) return false;
    // Most texts hold no occurrence: one scan, no copy.
    int32_t at = search(text, len, 0);
    if (at < 0) return true;
    std::vector<T> out;
    if (search(replacement, rn, 0) >= 0) {
      // Each occurrence once, left to right: the scan goes on after the replaced one. The
      // replacement is at least as long as what it replaces, so the text never shrinks.
      if (!spend(len)) return false;
      out.reserve(static_cast<size_t>(len) + 1);
      for (int32_t i = 0, k = 0; i < len; ++i) {
        out.push_back(text[i]);
        if ((k = smallstr_detail::NextState(find, fail, k, text[i])) != fn) continue;
        out.resize(out.size() - static_cast<size_t>(fn));
        if (static_cast<int64_t>(out.size()) + rn + (len - i - 1) > maxLength) return false;
        out.insert(out.end(), replacement, replacement + rn);
        k = 0;
      }
      Commit(out);
      return true;
    }
    // The restart rule. The text before the occurrence just replaced holds none, so the next one
    // cannot begin before fn - 1 characters ahead of it. A few occurrences (the usual case) are
    // replaced one by one, each into a new text.
    std::unique_ptr<T[]> owned;
    for (int round = 0; at >= 0 && round < 8; ++round) {
      int64_t n = static_cast<int64_t>(len) - fn + rn;
      if ((rn >= fn && n > maxLength) || !spend(n)) return false;  // a longer text never shrinks again
      T* next = Allocate(n);
      std::memcpy(next, text, sizeof(T) * static_cast<size_t>(at));
      std::memcpy(next + at, replacement, sizeof(T) * static_cast<size_t>(rn));
      std::memcpy(next + at + rn, text + at + fn, sizeof(T) * static_cast<size_t>(len - at - fn));
      next[n] = 0;
      owned.reset(next);
      text = next;
      len = static_cast<int32_t>(n);
      at = search(text, len, at > fn - 1 ? at - fn + 1 : 0);
    }
    if (at >= 0) {
      // Many occurrences, without restarting: characters move onto out one by one with the
      // matched length after each; a completed match is cut off out and the replacement is read
      // next, in front of whatever was still to be read. Linear in what is read.
      out.reserve(static_cast<size_t>(len) + 1);
      std::vector<int32_t> matched;
      matched.reserve(out.capacity());
      struct Piece {
        const T* p;
        int32_t n;
      };
      std::vector<Piece> unread{{text, len}};
      int64_t left = len;  // characters still to be read
      while (!unread.empty()) {
        Piece& piece = unread.back();
        if (piece.n == 0) {
          unread.pop_back();
          continue;
        }
        T c = *piece.p++;
        --piece.n;
        --left;
        if (!spend(1)) return false;
        int32_t k = smallstr_detail::NextState(find, fail, matched.empty() ? 0 : matched.back(), c);
        out.push_back(c);
        matched.push_back(k);
        if (k != fn) continue;
        out.resize(out.size() - static_cast<size_t>(fn));
        matched.resize(out.size());
        if (rn) unread.push_back({replacement, rn});
        left += rn;
        // A replacement no shorter than what it replaces never lets the text shrink again; a
        // shorter one keeps it within the length it had.
        if (rn >= fn && static_cast<int64_t>(out.size()) + left > maxLength) return false;
      }
      if (static_cast<int64_t>(out.size()) > maxLength) return false;
      Commit(out);
      return true;
    }
    if (len > maxLength) return false;
    Reset();
    Take(owned.release(), len);
    return true;
  }

  // Length as 32-bit little-endian, then the text bytes. S: any object with the sequential
  // stream's Write(const void*, ULONG, ULONG*) and Read(void*, ULONG, ULONG*).
  template <class S>
  HRESULT WriteTo(S* stream) const {
    uint32_t n = static_cast<uint32_t>(data_->length);
    unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                           static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    if (FAILED(stream->Write(le, 4, nullptr))) return E_FAIL;
    if (n == 0) return S_OK;
    return stream->Write(Text(), static_cast<unsigned long>(n * sizeof(T)), nullptr);
  }
  template <class S>
  HRESULT ReadFrom(S* stream) {
    Reset();
    unsigned char le[4];
    unsigned long got = 0;
    HRESULT hr = stream->Read(le, 4, &got);
    if (FAILED(hr) || got != 4) return E_FAIL;
    uint32_t n = le[0] | (le[1] << 8) | (le[2] << 16) | (static_cast<uint32_t>(le[3]) << 24);
    if (n == 0) return S_OK;
    if (n > static_cast<uint32_t>(kMaxLength)) return E_FAIL;
    // The length is only the stream's word: the text comes in pieces, so a length that the
    // stream cannot back fails after reading what is there, not after allocating what it claims.
    const uint32_t kPiece = 1u << 16;
    try {
      std::vector<T> text;
      while (text.size() < n) {
        uint32_t want = n - static_cast<uint32_t>(text.size());
        if (want > kPiece) want = kPiece;
        size_t at = text.size();
        text.resize(at + want);
        got = 0;
        hr = stream->Read(text.data() + at, static_cast<unsigned long>(want * sizeof(T)), &got);
        if (FAILED(hr) || got != want * sizeof(T)) return FAILED(hr) ? hr : E_FAIL;
      }
      T* a = Allocate(static_cast<int32_t>(n));
      std::memcpy(a, text.data(), sizeof(T) * n);
      a[n] = 0;
      Take(a, static_cast<int32_t>(n));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  // An array for n characters and the terminator; beyond kMaxLength there is none to be had.
  static T* Allocate(int64_t n) {
    if (n < 0 || n > kMaxLength) throw std::bad_alloc();
    return new T[static_cast<size_t>(n) + 1];
  }
  // Makes text the string's text.
  void Commit(const std::vector<T>& text) {
    const int32_t n = static_cast<int32_t>(text.size());
    std::unique_ptr<T[]> a(Allocate(n));
    if (n) std::memcpy(a.get(), text.data(), sizeof(T) * static_cast<size_t>(n));
    a[n] = 0;
    Reset();
    Take(a.release(), n);
  }
  template <class F>
  void Guarded(F f) {
    try {
      f();
    } catch (...) {
      Release();
      throw;
    }
  }
  bool EqualsAsciiNoCase(const char* w) const {
    const T* a = data_->text;
    while (*a && *w && smallstr_detail::Lower(*a) == static_cast<T>(*w)) ++a, ++w;
    return *a == 0 && *w == 0;
  }
  void Take(T* a, int32_t n) {
    data_->text = a;
    data_->length = n;
    data_->capacity = n + 1;
  }
  void AppendUnits(const T* text, int32_t n) {
    int32_t len = data_->length;
    if (data_->references == 1 && data_->text && data_->capacity > len + n) {
      // Room left from an earlier growth: text may lie in this block, but only before len.
      std::memcpy(data_->text + len, text, sizeof(T) * n);
      data_->length = len + n;
      data_->text[len + n] = 0;
      return;
    }
    if (n > kMaxLength - len) throw std::bad_alloc();
    // Grows by half again, so that appending piece by piece stays linear.
    int64_t room = static_cast<int64_t>(len) + n;
    int64_t grown = static_cast<int64_t>(len) + len / 2;
    if (room < grown) room = grown < kMaxLength ? grown : kMaxLength;
    std::unique_ptr<T[]> a(Allocate(room));
    if (len) std::memcpy(a.get(), data_->text, sizeof(T) * len);
    std::memcpy(a.get() + len, text, sizeof(T) * n);
    a[len + n] = 0;
    if (data_->references == 1) {
      delete[] data_->text;
    } else {
      StrData<T>* fresh = new StrData<T>;
      Release();
      data_ = fresh;
    }
    Take(a.release(), len + n);
    data_->capacity = static_cast<int32_t>(room + 1);
  }
  void AssignOther(const U* text) {
    Reset();
    if (!text) return;
    int32_t n = smallstr_detail::Length(text);
    T* a = Allocate(n);
    for (int32_t i = 0; i <= n; ++i) a[i] = smallstr_detail::ToOther(text[i], static_cast<T*>(nullptr));
    Take(a, n);
  }
  void Unshare() {
    if (data_->references == 1) return;
    std::unique_ptr<T[]> text(data_->text ? Allocate(data_->length) : nullptr);
    StrData<T>* d = new StrData<T>;
    if (text) {
      std::memcpy(text.get(), data_->text, sizeof(T) * (data_->length + 1));
      d->text = text.release();
      d->length = data_->length;
      d->capacity = data_->length + 1;
    }
    --data_->references;
    data_ = d;
  }
// Copies share a block, so a release that frees it always ran after every other holder let go;
// the compiler cannot see the count and warns about the last holder's release.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  void Release() {
    StrData<T>* d = data_;
    data_ = nullptr;
    if (d && --d->references == 0) {
      delete[] d->text;
      delete d;
    }
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

  StrData<T>* data_;
  T nul_ = 0;
};

using CSmallStr = CSmallStrT<char, wchar_t>;
using CSmallStrW = CSmallStrT<wchar_t, char>;
