// CSmallStrT: the string type used throughout the player. Copies share one reference-counted
// text block; every change first gives the string a block of its own. Narrow (char) and wide
// (wchar_t) forms convert byte for code unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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
}  // namespace smallstr_detail

template <class T, class U>
class CSmallStrT {
 public:
  using Char = T;
  using Other = CSmallStrT<U, T>;

  CSmallStrT() : data_(new StrData<T>) {}
  CSmallStrT(const CSmallStrT& o) : data_(o.data_) { ++data_->references; }
  CSmallStrT(const T* text) : data_(new StrData<T>) { Assign(text); }
  CSmallStrT(const T* text, int n) : data_(new StrData<T>) { Assign(text, n); }
  explicit CSmallStrT(const U* text) : data_(new StrData<T>) { AssignOther(text); }
  explicit CSmallStrT(const Other& o) : data_(new StrData<T>) { AssignOther(o.Text()); }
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
    T* a = new T[n + 1];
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
    T* a = new T[len + 1];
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
      Release();
      data_ = new StrData<T>;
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
  // the searched text that rule would never end; then each occurrence is replaced once, left to right.
  void Replace(const T* find, const T* replacement) {
    if (IsEmpty() || !find || !*find) return;
    static const T kEmpty[1] = {0};
    if (!replacement) replacement = kEmpty;
    int fn = smallstr_detail::Length(find);
    int rn = smallstr_detail::Length(replacement);
    bool restart = true;
    for (int i = 0; i + fn <= rn; ++i)
      if (std::memcmp(replacement + i, find, sizeof(T) * fn) == 0) restart = false;
    int from = 0;
    for (;;) {
      int at = Find(find, from);
      if (at < 0) return;
      int len = data_->length;
      T* a = new T[len - fn + rn + 1];
      std::memcpy(a, data_->text, sizeof(T) * at);
      std::memcpy(a + at, replacement, sizeof(T) * rn);
      std::memcpy(a + at + rn, data_->text + at + fn, sizeof(T) * (len - at - fn + 1));
      Adopt(a);
      from = restart ? 0 : at + rn;
    }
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
    if (n > 0x7FFFFFF0u / sizeof(T)) return E_FAIL;
    T* a = new T[n + 1];
    got = 0;
    hr = stream->Read(a, static_cast<unsigned long>(n * sizeof(T)), &got);
    if (FAILED(hr) || got != n * sizeof(T)) {
      delete[] a;
      return FAILED(hr) ? hr : E_FAIL;
    }
    a[n] = 0;
    Take(a, static_cast<int32_t>(n));
    return S_OK;
  }

 private:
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
    // Grows by half again, so that appending piece by piece stays linear.
    int32_t capacity = len + n + 1;
    if (len > 0 && capacity < len + len / 2) capacity = len + len / 2;
    T* a = new T[capacity];
    if (len) std::memcpy(a, data_->text, sizeof(T) * len);
    std::memcpy(a + len, text, sizeof(T) * n);
    a[len + n] = 0;
    if (data_->references == 1) {
      delete[] data_->text;
    } else {
      Release();
      data_ = new StrData<T>;
    }
    Take(a, len + n);
    data_->capacity = capacity;
  }
  void AssignOther(const U* text) {
    Reset();
    if (!text) return;
    int32_t n = smallstr_detail::Length(text);
    T* a = new T[n + 1];
    for (int32_t i = 0; i <= n; ++i) a[i] = smallstr_detail::ToOther(text[i], static_cast<T*>(nullptr));
    Take(a, n);
  }
  void Unshare() {
    if (data_->references == 1) return;
    StrData<T>* d = new StrData<T>;
    if (data_->text) {
      d->text = new T[data_->length + 1];
      std::memcpy(d->text, data_->text, sizeof(T) * (data_->length + 1));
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
