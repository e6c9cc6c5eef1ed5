// Package bytes assembled by hand in tests, independent of the package writer: zlib streams are
// built from stored deflate blocks, so no compressor is involved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void Le16(Bytes* v, uint32_t x) {
  v->push_back(static_cast<unsigned char>(x));
  v->push_back(static_cast<unsigned char>(x >> 8));
}
inline void Le32(Bytes* v, uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}
inline void Cat(Bytes* v, const Bytes& more) { v->insert(v->end(), more.begin(), more.end()); }

inline uint32_t Adler32(const Bytes& b) {
  uint32_t a = 1, s = 0;
  for (unsigned char c : b) {
    a = (a + c) % 65521;
    s = (s + a) % 65521;
  }
  return (s << 16) | a;
}

// A zlib stream holding b in one stored deflate block (b under 64 KB).
inline Bytes ZlibStored(const Bytes& b) {
  Bytes z = {0x78, 0x01, 0x01};
  uint32_t n = static_cast<uint32_t>(b.size());
  Le16(&z, n);
  Le16(&z, ~n & 0xFFFF);
  Cat(&z, b);
  uint32_t ad = Adler32(b);
  for (int sh = 24; sh >= 0; sh -= 8) z.push_back(static_cast<unsigned char>(ad >> sh));
  return z;
}

inline Bytes Xor(Bytes b, const std::string& key) {
  for (size_t i = 0; i < b.size() && !key.empty(); ++i) b[i] ^= static_cast<unsigned char>(key[i % key.size()]);
  return b;
}

struct HandEntry {
  std::string name;
  Bytes stored;       // as it sits in the data area
  uint32_t unpacked;  // the unpacked-size field
};

// Directory bytes: version 1, count, records.
inline Bytes HandDirectory(const std::vector<HandEntry>& entries) {
  Bytes d = {1};
  Le16(&d, static_cast<uint32_t>(entries.size()));
  for (const HandEntry& e : entries) {
    d.push_back(static_cast<unsigned char>(e.name.size()));
    Cat(&d, B(e.name));
    Le32(&d, static_cast<uint32_t>(e.stored.size()));
    Le32(&d, e.unpacked);
  }
  return d;
}

// Header + block + data. block is the directory as stored (compressed already in mode 1).
inline Bytes HandPackage(unsigned char mode, const Bytes& block, const std::vector<HandEntry>& entries) {
  Bytes p = {0xCF, mode};
  Le16(&p, static_cast<uint32_t>(block.size()));
  Cat(&p, block);
  for (const HandEntry& e : entries) Cat(&p, e.stored);
  return p;
}

inline Bytes HandStored(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<HandEntry> es;
  for (auto& f : files) es.push_back({f.first, B(f.second), static_cast<uint32_t>(f.second.size())});
  return HandPackage(0, HandDirectory(es), es);
}

inline Bytes HandCompressed(const std::vector<std::pair<std::string, std::string>>& files, const std::string& key) {
  std::vector<HandEntry> es;
  for (auto& f : files)
    es.push_back({f.first, Xor(ZlibStored(B(f.second)), key), static_cast<uint32_t>(f.second.size())});
  return HandPackage(1, ZlibStored(HandDirectory(es)), es);
}
