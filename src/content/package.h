// The package container: a header, a directory block and the entries' data, each entry stored
// as is or zlib-compressed and scrambled with a repeating key. Operations return 1 or 0.
#pragma once

#include <cstdint>
#include <memory>

#include "content/buffer.h"
#include "content/content_bytes.h"

// One directory entry in memory.
struct PackageEntry {
  char name[256];         // NUL-terminated, '/' already turned into '\\'
  uint32_t offset;        // first stored byte, from the start of the package
  uint32_t storedSize;    // bytes the entry occupies in the package
  uint32_t unpackedSize;  // size before compression; a hint only, never trusted
};
static_assert(sizeof(PackageEntry) == 268, "entry records keep their layout");

enum : unsigned char { kPackageMagic = 0xCF, kModeStored = 0, kModeCompressed = 1 };

// The parsed form of one package. It owns the package's bytes from the moment it is handed them,
// and shares them with the views of its stored entries (ExtractContent), which may outlive it.
struct PackageDirectory {
  std::shared_ptr<CBaseBuffer> bytes;       // the package (also one that was rejected, until Clear)
  std::unique_ptr<PackageEntry[]> entries;  // count records
  int count = 0;
  unsigned char mode = kModeStored;

  PackageDirectory() = default;
  PackageDirectory(const PackageDirectory&) = delete;
  PackageDirectory& operator=(const PackageDirectory&) = delete;
  // Frees the bytes and the records.
  void Clear();
};

// dst[i] = src[i] ^ key[i mod strlen(key)] for size bytes (dst may be src); an empty key copies.
void XorInto(unsigned char* dst, const unsigned char* src, int32_t size, const char* key);
// bytes[i] ^= key[i mod strlen(key)]; an empty or null key changes nothing.
void XorWithKey(int32_t size, unsigned char* bytes, const char* key);

// zlib level 9 into out, then scrambled with key when it is non-empty. n = 0 fails.
int CompressBuffer(CSmartBuffer* out, int32_t n, const unsigned char* bytes, const char* key);

// Unscrambles and inflates n bytes into out, leaving the caller's bytes as they are. The output
// may be at most 16384 times the input; n = 0 fails. sizeHint, when plausible, is the first
// capacity: a right hint fills one block, a wrong one only costs growing it.
int DecompressBuffer(const unsigned char* bytes, int32_t n, const char* key, CSmartBuffer* out, uint32_t sizeHint = 0);

enum class InflateStatus { kOk, kDamaged, kTooLarge, kNoMemory };
// DecompressBuffer with a bound of the caller's on the output (kTooLarge when the data would pass
// it) and the reason of a failure: memory that ran out is not damage.
InflateStatus DecompressBounded(const unsigned char* bytes, int32_t n, const char* key, CSmartBuffer* out,
                                uint32_t sizeHint, uint32_t maxOutput);

// The output blocks DecompressBuffer uses for n input bytes: first, the start used when a hinted
// first block cannot be had, and the most it may grow to (0s for n <= 0).
struct InflatePlan {
  uint32_t first, fallback, limit;
};
InflatePlan PlanInflate(int32_t n, uint32_t sizeHint);
// The next block size after cap: doubled, never beyond limit.
uint32_t GrowInflate(uint32_t cap, uint32_t limit);

// Parses the package in buffer into directory, which takes buffer whatever the answer: a rejected
// package keeps its bytes there (no entries) for the caller to look at, until the directory is
// cleared or parses another. A package whose directory records or entries' data run past their
// block is rejected whole.
int ParsePackage(std::unique_ptr<CBaseBuffer> buffer, PackageDirectory* directory);
enum class ParseStatus { kOk, kDamaged, kNoMemory };
// ParsePackage, telling memory that ran out from damage.
ParseStatus ParsePackageChecked(std::unique_ptr<CBaseBuffer> buffer, PackageDirectory* directory);

// Entry index's uncompressed bytes into out (left empty on failure).
int ExtractEntry(PackageDirectory* directory, int index, const char* key, CSmartBuffer* out);
// The same as content: a stored entry is a view into the package's bytes (no copy, the bytes held
// by the view), a compressed one is inflated into a block of its own, or, when packed is given,
// left packed there (out empty) for its reader to inflate; whether it inflates is then not known.
// Only an entry that inflates to at least packedFrom bytes is left packed: a smaller one is
// inflated here, so that damage is found before its bytes go anywhere.
int ExtractContent(PackageDirectory* directory, int index, const char* key, CContentBytes* out,
                   PackedContent* packed = nullptr, uint32_t packedFrom = 0);

// Extracts the first entry named name ignoring ASCII case ('\\' separators); 0 when there is
// none or it does not extract.
int FindEntry(PackageDirectory* directory, const char* name, CSmartBuffer* out, const char* key);

// Index of the first entry named name (ASCII case ignored), -1 when there is none.
int FindEntryIndex(const PackageDirectory* directory, const char* name);
