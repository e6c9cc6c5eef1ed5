/*
 * Reads and writes the package container: a 4-byte header (magic, mode, 16-bit little-endian block
 * length), a directory block, then each entry's data back to back in directory order.
 * ParsePackageChecked checks the header, inflates the block in compressed mode through
 * DecompressBounded, and gives each entry an offset by summing the stored sizes before it. The
 * directory then holds the package bytes, which ExtractEntry and ExtractContent hand out as they
 * are or inflate. Compressed data is zlib output XORed with a repeating key; the key is undone
 * chunk by chunk while inflating, so the caller's input is never written.
 */
#include "content/package.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/debug_assert.h"

namespace {

// Little-endian reads; in ReadU32 the top byte is widened before the 24-bit shift, so the shift
// cannot overflow a signed int.
uint32_t ReadU16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t ReadU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// ASCII-only case-insensitive equality: the loop stops at the first difference or at the end of a,
// and the final characters are then compared, so "ab" against "abc" compares '\0' with 'c' and
// differs.
bool EqualNoCase(const char* a, const char* b) {
  while (*a && LowerAscii(*a) == LowerAscii(*b)) ++a, ++b;
  return LowerAscii(*a) == LowerAscii(*b);
}

// Largest inflated size allowed per input byte; PlanInflate also caps the result at INT32_MAX.
constexpr uint64_t kMaxRatio = 16384;

}  // namespace

// Drops the directory's share of the package bytes and its records, and resets mode, so a reused
// directory starts from a known state.
void PackageDirectory::Clear() {
  bytes.reset();
  entries.reset();
  count = 0;
  mode = kModeStored;
}

// dst[i] = src[i] ^ key[i mod k], eight bytes at a time over a pattern of the key repeated
// eight times (so every 8-byte step starts at a whole pattern offset). dst may equal src.
void XorInto(unsigned char* dst, const unsigned char* src, int32_t size, const char* key) {
  size_t k = std::strlen(key);
  // With an empty key or nothing to process, src is only copied when it is a different buffer;
  // memmove tolerates overlap.
  if (k == 0 || size <= 0) {
    if (dst != src && size > 0) std::memmove(dst, src, static_cast<size_t>(size));
    return;
  }
  // A key over 64 bytes would not fit the 512-byte pattern, so it takes the byte-by-byte loop.
  if (k > 64) {
    for (int32_t i = 0; i < size; ++i) dst[i] = src[i] ^ static_cast<unsigned char>(key[i % k]);
    return;
  }
  unsigned char pattern[64 * 8];
  // The period is a multiple of 8, so the fast loop can wrap at back to 0 exactly. For example, k
  // = 3 gives a period of 24, and the steps read pattern[0..7], [8..15], [16..23] and then wrap.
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
  // The tail of fewer than 8 bytes continues from at, which still holds the key position for byte
  // i.
  for (; i < n; ++i, ++at) dst[i] = src[i] ^ pattern[at];
}

void XorWithKey(int32_t size, unsigned char* bytes, const char* key) {
  if (!key || !bytes) return;
  XorInto(bytes, bytes, size, key);
}

int CompressBuffer(CSmartBuffer* out, int32_t n, const unsigned char* bytes, const char* key) {
  if (n <= 0 || !bytes || !out) return 0;
  // Starts at twice the input and doubles on Z_BUF_ERROR. It fails, releasing out, once the
  // capacity passes INT32_MAX or cannot be allocated.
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
    // Only the compressed length is scrambled, after Resize has trimmed the block to it.
    XorWithKey(static_cast<int32_t>(len), out->GetData(), key);
    return 1;
  }
}

InflatePlan PlanInflate(int32_t n, uint32_t sizeHint) {
  InflatePlan plan = {0, 0, 0};
  if (n <= 0) return plan;
  // Beyond 16384 times the input the input is refused; the limit also stays inside what a
  // 32-bit size can hold.
  uint64_t limit = kMaxRatio * static_cast<uint64_t>(n);
  if (limit > INT32_MAX) limit = INT32_MAX;
  // The usual start is 4 times the input, kept within limit. For example, n = 1000 gives first
  // 4000 and limit 16,384,000.
  uint64_t first = 4 * static_cast<uint64_t>(n);
  if (first > limit) first = limit;
  plan.limit = static_cast<uint32_t>(limit);
  plan.fallback = static_cast<uint32_t>(first);
  plan.first = plan.fallback;
  // The hint comes from the package's directory and may lie. Deflate cannot expand beyond
  // 1032:1, so a larger hint is ignored.
  if (sizeHint > first && sizeHint <= limit && sizeHint <= 1040 * static_cast<uint64_t>(n) + 1024)
    plan.first = sizeHint;
  return plan;
}

uint32_t GrowInflate(uint32_t cap, uint32_t limit) {
  // Doubles in 64 bits, so a capacity near 2^31 cannot wrap before it is clamped to limit.
  uint64_t grown = 2 * static_cast<uint64_t>(cap);
  return grown > limit ? limit : static_cast<uint32_t>(grown);
}

InflateStatus DecompressBounded(const unsigned char* bytes, int32_t n, const char* key, CSmartBuffer* out,
                                uint32_t sizeHint, uint32_t maxOutput) {
  DEBUG_ASSERT(out);
  // out is emptied first, so every failure return leaves it empty.
  out->Release();
  if (n <= 0 || !bytes) return InflateStatus::kDamaged;
  InflatePlan plan = PlanInflate(n, sizeHint);
  // The caller's bound is below the ratio's: output that reaches it is refused as too large.
  const bool bounded = maxOutput < plan.limit;
  if (bounded) {
    plan.limit = maxOutput;
    if (plan.first > maxOutput) plan.first = maxOutput;
    if (plan.fallback > maxOutput) plan.fallback = maxOutput;
  }
  uint32_t cap = plan.first;
  // For n > 0 the plan never starts at 0, so cap is 0 only when the caller's bound is 0.
  if (cap == 0) return bounded ? InflateStatus::kTooLarge : InflateStatus::kDamaged;
  if (!out->Allocate(static_cast<int32_t>(cap))) {
    // A hinted block that cannot be had is dropped for the usual start.
    if (cap == plan.fallback) return InflateStatus::kNoMemory;
    cap = plan.fallback;
    if (!out->Allocate(static_cast<int32_t>(cap))) return InflateStatus::kNoMemory;
  }
  // The caller's bytes may be a read-only mapped view: the key is undone on a chunk-sized copy,
  // never the whole input. A chunk is a whole number of keys long, so each starts at the key's
  // first byte.
  const size_t k = key ? std::strlen(key) : 0;
  // For example, k = 3: 65536 % 3 = 1, so chunks are 65535 bytes. XorInto restarts the key at its
  // first byte on every call, which matches each chunk's start.
  const int32_t chunk = k ? static_cast<int32_t>(65536 - 65536 % k) : n;
  std::vector<unsigned char> plain;
  if (k) {
    try {
      // The scratch copy is never larger than the whole input.
      plain.resize(static_cast<size_t>(chunk < n ? chunk : n));
    } catch (const std::bad_alloc&) {
      out->Release();
      return InflateStatus::kNoMemory;
    }
  }
  // A zeroed z_stream leaves the allocator fields null, so zlib uses its default allocator.
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) {
    out->Release();
    return InflateStatus::kNoMemory;
  }
  // Status reported if the loop ends without Z_STREAM_END. It starts as damage and is overwritten
  // for memory or size reasons.
  InflateStatus failure = InflateStatus::kDamaged;
  int32_t fed = 0;
  uint32_t produced = 0;
  int r = Z_OK;
  for (;;) {
    // New input is fed only after zlib has consumed the last chunk, because the scratch buffer is
    // reused for every chunk.
    if (z.avail_in == 0 && fed < n) {
      int32_t take = n - fed < chunk ? n - fed : chunk;
      if (k) {
        XorInto(plain.data(), bytes + fed, take, key);
        z.next_in = plain.data();
      } else {
        z.next_in = const_cast<unsigned char*>(bytes + fed);
      }
      z.avail_in = static_cast<uInt>(take);
      fed += take;
    }
    // On the first pass only the pointers are set. After a Resize the block may have moved, so
    // next_out is always rebuilt from produced.
    if (z.avail_out == 0) {
      // A full block grows and inflating goes on where it stopped, instead of starting over.
      if (produced == cap) {
        // At the ratio limit an unbounded call keeps kDamaged: output past 16384:1 counts as
        // damage, not as size.
        if (cap >= plan.limit) {
          if (bounded) failure = InflateStatus::kTooLarge;
          break;
        }
        uint32_t grown = GrowInflate(cap, plan.limit);
        if (!out->Resize(static_cast<int32_t>(grown))) {
          failure = InflateStatus::kNoMemory;
          break;
        }
        cap = grown;
      }
      z.next_out = out->GetData() + produced;
      z.avail_out = cap - produced;
    }
    uInt before = z.avail_out;
    r = inflate(&z, Z_NO_FLUSH);
    // produced counts the bytes written so far in this call.
    produced += before - z.avail_out;
    if (r == Z_MEM_ERROR) failure = InflateStatus::kNoMemory;
    if (r == Z_STREAM_END) break;
    // Z_BUF_ERROR only means no progress this pass; the loop retries, since it may now feed input
    // or grow the block.
    if (r != Z_OK && r != Z_BUF_ERROR) break;
    if (r == Z_BUF_ERROR && z.avail_in == 0 && fed >= n) break;  // the input ended inside the stream
  }
  inflateEnd(&z);
  if (r != Z_STREAM_END) {
    out->Release();
    return failure;
  }
  // Trims the block to the bytes actually produced.
  if (!out->Resize(static_cast<int32_t>(produced))) {
    out->Release();
    return InflateStatus::kNoMemory;
  }
  return InflateStatus::kOk;
}

int DecompressBuffer(const unsigned char* bytes, int32_t n, const char* key, CSmartBuffer* out, uint32_t sizeHint) {
  // UINT32_MAX is never below the ratio limit (at most INT32_MAX), so only the 16384:1 limit
  // applies and kTooLarge cannot come back.
  return DecompressBounded(bytes, n, key, out, sizeHint, UINT32_MAX) == InflateStatus::kOk ? 1 : 0;
}

int ParsePackage(std::unique_ptr<CBaseBuffer> buffer, PackageDirectory* directory) {
  return ParsePackageChecked(std::move(buffer), directory) == ParseStatus::kOk ? 1 : 0;
}

ParseStatus ParsePackageChecked(std::unique_ptr<CBaseBuffer> buffer, PackageDirectory* directory) {
  constexpr ParseStatus kBad = ParseStatus::kDamaged;
  DEBUG_ASSERT(directory);
  // Cleared first, so a directory that parses another package keeps nothing of the last one.
  directory->Clear();
  directory->bytes = std::move(buffer);
  if (!directory->bytes) return kBad;
  const int32_t size = directory->bytes->GetSize();
  const unsigned char* p = directory->bytes->GetBytes();
  if (!p || size < 4) return kBad;
  if (p[0] != kPackageMagic) return kBad;
  // mode is set before it is validated, so it holds the byte that was read even when the package
  // is rejected.
  directory->mode = p[1];
  if (p[1] != kModeStored && p[1] != kModeCompressed) return kBad;
  uint32_t blockLen = ReadU16(p + 2);
  // blockLen is the stored directory block: at least 10 bytes and wholly inside the package. The
  // sum is done in 64 bits so it cannot overflow.
  if (blockLen < 10 || 4 + static_cast<uint64_t>(blockLen) > static_cast<uint64_t>(size)) return kBad;

  CSmartBuffer inflated;
  const unsigned char* dir = p + 4;
  uint32_t dirLen = blockLen;
  if (directory->mode == kModeCompressed) {
    // No directory of 65,535 records of the longest names needs more: a block that inflates
    // beyond it is damaged, however well it compresses.
    constexpr uint32_t kLargestDirectory = 3 + 65535u * (1 + 255 + 8);
    InflateStatus inflate =
        DecompressBounded(p + 4, static_cast<int32_t>(blockLen), nullptr, &inflated, 0, kLargestDirectory);
    if (inflate == InflateStatus::kNoMemory) return ParseStatus::kNoMemory;
    if (inflate != InflateStatus::kOk) return kBad;
    dir = inflated.GetData();
    dirLen = static_cast<uint32_t>(inflated.GetSize());
  }

  // The directory opens with a byte that must be 1, then a 16-bit record count.
  if (dirLen < 3 || dir[0] != 1) return kBad;
  uint32_t count = ReadU16(dir + 1);
  // Every record takes at least 9 bytes: refuse impossible counts before allocating for them.
  if (static_cast<uint64_t>(count) * 9 > dirLen - 3) return kBad;
  // At least one record is allocated, so new[] is never asked for zero. nothrow turns exhaustion
  // into kNoMemory.
  std::unique_ptr<PackageEntry[]> entries(new (std::nothrow) PackageEntry[count > 0 ? count : 1]);
  if (!entries) return ParseStatus::kNoMemory;
  // Entry data starts right after the block as stored, whether or not it is compressed, and
  // follows record order.
  uint64_t dataAt = 4 + static_cast<uint64_t>(blockLen);
  uint32_t at = 3;
  for (uint32_t i = 0; i < count; ++i) {
    // A record that runs past the directory, or an entry's data past the end of the package.
    if (at >= dirLen) return kBad;
    uint32_t nameLen = dir[at++];
    // The name plus two 32-bit sizes must fit in what remains. For example, at = 3 with nameLen 5
    // needs dirLen of at least 16.
    if (static_cast<uint64_t>(at) + nameLen + 8 > dirLen) return kBad;
    PackageEntry& e = entries[i];
    // nameLen is at most 255, so the name plus its NUL fits name[256].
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
    // The running end is checked after each record, so every offset and entry end lies inside the
    // package and fits 32 bits.
    if (dataAt > static_cast<uint64_t>(size)) return kBad;
  }
  directory->entries = std::move(entries);
  directory->count = static_cast<int>(count);
  return ParseStatus::kOk;
}

int ExtractEntry(PackageDirectory* directory, int index, const char* key, CSmartBuffer* out) {
  DEBUG_ASSERT(out);
  out->Release();
  if (!directory || !directory->bytes || index < 0 || index >= directory->count) return 0;
  const PackageEntry& e = directory->entries[index];
  const unsigned char* at = directory->bytes->GetBytes() + e.offset;
  if (directory->mode == kModeStored) {
    if (!out->Assign(static_cast<int32_t>(e.storedSize), at)) return 0;
    // A non-empty entry must leave data in out; an empty one succeeds with none.
    if (e.storedSize > 0 && !out->GetData()) return 0;
    return 1;
  }
  // unpackedSize is passed only as the first-block hint and is not trusted.
  return DecompressBuffer(at, static_cast<int32_t>(e.storedSize), key, out, e.unpackedSize);
}

int ExtractContent(PackageDirectory* directory, int index, const char* key, CContentBytes* out, PackedContent* packed,
                   uint32_t packedFrom) {
  DEBUG_ASSERT(out);
  out->Reset();
  if (packed) *packed = PackedContent();
  if (!directory || !directory->bytes || index < 0 || index >= directory->count) return 0;
  const PackageEntry& e = directory->entries[index];
  const unsigned char* at = directory->bytes->GetBytes() + e.offset;
  if (directory->mode == kModeStored) {
    *out = CContentBytes::View(directory->bytes, at, static_cast<int32_t>(e.storedSize));
    return 1;
  }
  // With the default packedFrom of 0, every compressed entry is left packed whenever packed is
  // given.
  if (packed && e.unpackedSize >= packedFrom) {
    packed->stored = CContentBytes::View(directory->bytes, at, static_cast<int32_t>(e.storedSize));
    packed->unpackedSize = e.unpackedSize;
    // A null key is recorded as an empty one.
    packed->key = key ? key : "";
    return 1;
  }
  CSmartBuffer inflated;
  if (!DecompressBuffer(at, static_cast<int32_t>(e.storedSize), key, &inflated, e.unpackedSize)) return 0;
  *out = CContentBytes::Own(inflated);
  return out->Data() ? 1 : 0;
}

int FindEntryIndex(const PackageDirectory* directory, const char* name) {
  if (!directory || !name) return -1;
  // Linear scan in directory order, where the first match wins; PackageIndex gives the same
  // answers.
  for (int i = 0; i < directory->count; ++i)
    if (EqualNoCase(directory->entries[i].name, name)) return i;
  return -1;
}

int FindEntry(PackageDirectory* directory, const char* name, CSmartBuffer* out, const char* key) {
  int i = FindEntryIndex(directory, name);
  if (i < 0) {
    // out is emptied on a miss; on a hit, ExtractEntry empties it itself.
    if (out) out->Release();
    return 0;
  }
  return ExtractEntry(directory, i, key, out);
}
