#include "content/package.h"

#include <zlib.h>

#include <cstring>
#include <new>

namespace {

uint32_t ReadU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t ReadU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool EqualNoCase(const char* a, const char* b) {
  while (*a && LowerAscii(*a) == LowerAscii(*b)) ++a, ++b;
  return LowerAscii(*a) == LowerAscii(*b);
}

int ZlibUncompress(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen) {
  uLongf len = *destLen;
  int r = uncompress(dest, &len, source, sourceLen);
  *destLen = len;
  return r;
}

constexpr uint64_t kMaxRatio = 16384;

}  // namespace

void PackageDirectory::Clear() {
  delete bytes;
  bytes = nullptr;
  delete[] entries;
  entries = nullptr;
  count = 0;
  mode = kModeStored;
}

namespace {

// dst[i] = src[i] ^ key[i mod k], eight bytes at a time over a pattern of the key repeated
// eight times (so every 8-byte step starts at a whole pattern offset). dst may equal src.
void XorInto(unsigned char* dst, const unsigned char* src, int32_t size, const char* key) {
  size_t k = std::strlen(key);
  if (k == 0 || size <= 0) {
    if (dst != src && size > 0) std::memmove(dst, src, static_cast<size_t>(size));
    return;
  }
  if (k > 64) {
    for (int32_t i = 0; i < size; ++i) dst[i] = src[i] ^ static_cast<unsigned char>(key[i % k]);
    return;
  }
  unsigned char pattern[64 * 8];
  const size_t period = k * 8;
  for (size_t i = 0; i < period; ++i) pattern[i] = static_cast<unsigned char>(key[i % k]);
  size_t n = static_cast<size_t>(size), i = 0, at = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, src + i, 8);
    std::memcpy(&b, pattern + at, 8);
    a ^= b;
    std::memcpy(dst + i, &a, 8);
    at += 8;
    if (at == period) at = 0;
  }
  for (; i < n; ++i, ++at) dst[i] = src[i] ^ pattern[at];
}

}  // namespace

void XorWithKey(int32_t size, unsigned char* bytes, const char* key) {
  if (!key || !bytes) return;
  XorInto(bytes, bytes, size, key);
}

int CompressBuffer(CSmartBuffer* out, int32_t n, const unsigned char* bytes, const char* key) {
  if (n <= 0 || !bytes || !out) return 0;
  uint64_t cap = 2 * static_cast<uint64_t>(n);
  for (;;) {
    if (cap > INT32_MAX || !out->Allocate(static_cast<int32_t>(cap))) {
      out->Release();
      return 0;
    }
    uLongf len = static_cast<uLongf>(cap);
    int r = compress2(out->GetData(), &len, bytes, static_cast<uLong>(n), 9);
    if (r == Z_BUF_ERROR) {
      cap *= 2;
      continue;
    }
    if (r != Z_OK || !out->Resize(static_cast<int32_t>(len))) {
      out->Release();
      return 0;
    }
    XorWithKey(static_cast<int32_t>(len), out->GetData(), key);
    return 1;
  }
}

int DecompressBufferWith(UncompressFn uncompressFn, const unsigned char* bytes, int32_t n, const char* key,
                         CSmartBuffer* out, uint32_t sizeHint) {
  if (!out) return 0;
  out->Release();
  if (n <= 0 || !bytes) return 0;
  CSmartBuffer plain;
  const unsigned char* input = bytes;
  if (key && *key) {
    // The caller's bytes may be a read-only mapped view: unscramble a copy.
    if (!plain.Allocate(n)) return 0;
    XorInto(plain.GetData(), bytes, n, key);
    input = plain.GetData();
  }
  // Capacities double from 4n up to 16384n; beyond that the input is refused. The limit is also
  // kept inside what a 32-bit size can hold.
  uint64_t limit = kMaxRatio * static_cast<uint64_t>(n);
  if (limit > INT32_MAX) limit = INT32_MAX;
  const uint64_t first = 4 * static_cast<uint64_t>(n);
  uint64_t cap = first;
  // The hint comes from the package's directory and may lie. Deflate cannot expand beyond
  // 1032:1, so a larger hint is ignored, and a hint whose block cannot be had is dropped.
  bool hinted = sizeHint > first && sizeHint <= limit && sizeHint <= 1040 * static_cast<uint64_t>(n) + 1024;
  if (hinted) cap = sizeHint;
  if (cap > limit) cap = limit;
  for (;;) {
    if (!out->Allocate(static_cast<int32_t>(cap))) {
      if (!hinted) break;
      hinted = false;
      cap = first > limit ? limit : first;
      continue;
    }
    unsigned long len = static_cast<unsigned long>(cap);
    int r = uncompressFn(out->GetData(), &len, input, static_cast<unsigned long>(n));
    if (r == Z_OK) {
      if (len > cap || !out->Resize(static_cast<int32_t>(len))) break;
      return 1;
    }
    if (r != Z_BUF_ERROR || cap >= limit) break;
    cap = cap * 2 > limit ? limit : cap * 2;
  }
  out->Release();
  return 0;
}

int DecompressBuffer(const unsigned char* bytes, int32_t n, const char* key, CSmartBuffer* out, uint32_t sizeHint) {
  return DecompressBufferWith(ZlibUncompress, bytes, n, key, out, sizeHint);
}

int ParsePackage(CBaseBuffer* buffer, PackageDirectory* directory, int32_t size) {
  if (!directory) return 0;
  directory->Clear();
  if (size < 1 || !buffer || size > buffer->GetSize()) return 0;
  const unsigned char* p = buffer->GetBytes();
  if (!p || size < 4) return 0;
  if (p[0] != kPackageMagic) return 0;
  directory->mode = p[1];
  if (p[1] != kModeStored && p[1] != kModeCompressed) return 0;
  uint32_t blockLen = ReadU16(p + 2);
  if (blockLen < 10 || 4 + static_cast<uint64_t>(blockLen) > static_cast<uint64_t>(size)) return 0;

  CSmartBuffer inflated;
  const unsigned char* dir = p + 4;
  uint32_t dirLen = blockLen;
  if (directory->mode == kModeCompressed) {
    if (!DecompressBuffer(p + 4, static_cast<int32_t>(blockLen), nullptr, &inflated)) return 0;
    dir = inflated.GetData();
    dirLen = static_cast<uint32_t>(inflated.GetSize());
  }
  directory->bytes = buffer;

  if (dirLen < 3 || dir[0] != 1) return 0;
  uint32_t count = ReadU16(dir + 1);
  // Every record takes at least 9 bytes: refuse impossible counts before allocating for them.
  if (static_cast<uint64_t>(count) * 9 > dirLen - 3) return 0;
  PackageEntry* entries = new (std::nothrow) PackageEntry[count > 0 ? count : 1];
  if (!entries) return 0;
  uint64_t dataAt = 4 + static_cast<uint64_t>(blockLen);
  uint32_t at = 3;
  for (uint32_t i = 0; i < count; ++i) {
    if (at >= dirLen) break;
    uint32_t nameLen = dir[at++];
    if (static_cast<uint64_t>(at) + nameLen + 8 > dirLen) break;
    PackageEntry& e = entries[i];
    std::memcpy(e.name, dir + at, nameLen);
    e.name[nameLen] = 0;
    for (char* c = e.name; *c; ++c)
      if (*c == '/') *c = '\\';
    at += nameLen;
    e.storedSize = ReadU32(dir + at);
    e.unpackedSize = ReadU32(dir + at + 4);
    at += 8;
    e.offset = static_cast<uint32_t>(dataAt);
    dataAt += e.storedSize;
    if (dataAt > static_cast<uint64_t>(size)) break;
    if (i + 1 == count) {
      directory->entries = entries;
      directory->count = static_cast<int>(count);
      return 1;
    }
  }
  if (count == 0) {
    directory->entries = entries;
    return 1;
  }
  // A record ran past the directory or an entry's data past the end of the package.
  delete[] entries;
  return 0;
}

int ExtractEntry(PackageDirectory* directory, int index, const char* key, CSmartBuffer* out) {
  if (!out) return 0;
  out->Release();
  if (!directory || !directory->bytes || index < 0 || index >= directory->count) return 0;
  const PackageEntry& e = directory->entries[index];
  const unsigned char* at = directory->bytes->GetBytes() + e.offset;
  if (directory->mode == kModeStored) {
    if (!out->Assign(static_cast<int32_t>(e.storedSize), at)) return 0;
    if (e.storedSize > 0 && !out->GetData()) return 0;
    return 1;
  }
  return DecompressBuffer(at, static_cast<int32_t>(e.storedSize), key, out, e.unpackedSize);
}

int FindEntryIndex(const PackageDirectory* directory, const char* name) {
  if (!directory || !name) return -1;
  for (int i = 0; i < directory->count; ++i)
    if (EqualNoCase(directory->entries[i].name, name)) return i;
  return -1;
}

int FindEntry(PackageDirectory* directory, const char* name, CSmartBuffer* out, const char* key) {
  int i = FindEntryIndex(directory, name);
  if (i < 0) {
    if (out) out->Release();
    return 0;
  }
  return ExtractEntry(directory, i, key, out);
}
