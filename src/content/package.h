// The package container: a header, a directory block and the entries' data, each entry stored
// as is or zlib-compressed and scrambled with a repeating key. Operations return 1 or 0.
#pragma once

#include <cstdint>

#include "content/buffer.h"

// One directory entry in memory.
struct PackageEntry {
  char name[256];         // NUL-terminated, '/' already turned into '\\'
  uint32_t offset;        // first stored byte, from the start of the package
  uint32_t storedSize;    // bytes the entry occupies in the package
  uint32_t unpackedSize;  // size before compression; a hint only, never trusted
};
static_assert(sizeof(PackageEntry) == 268, "entry records keep their layout");

enum : unsigned char { kPackageMagic = 0xCF, kModeStored = 0, kModeCompressed = 1 };

// The parsed form of one package.
struct PackageDirectory {
  CBaseBuffer* bytes = nullptr;     // the package; owned
  PackageEntry* entries = nullptr;  // owned
  int count = 0;
  unsigned char mode = kModeStored;

  PackageDirectory() = default;
  PackageDirectory(const PackageDirectory&) = delete;
  PackageDirectory& operator=(const PackageDirectory&) = delete;
  ~PackageDirectory() { Clear(); }
  void Clear();
};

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

// Parses the package in buffer (size bytes) into directory. A package whose directory records
// or entries' data run past their block is rejected whole. Ownership: once the directory block
// has been read the directory owns buffer, also when a later check fails; the caller still owns
// it when directory->bytes != buffer after the call.
int ParsePackage(CBaseBuffer* buffer, PackageDirectory* directory, int32_t size);
enum class ParseStatus { kOk, kDamaged, kNoMemory };
// ParsePackage, telling memory that ran out from damage. Ownership as there.
ParseStatus ParsePackageChecked(CBaseBuffer* buffer, PackageDirectory* directory, int32_t size);

// Entry index's uncompressed bytes into out (left empty on failure).
int ExtractEntry(PackageDirectory* directory, int index, const char* key, CSmartBuffer* out);

// Extracts the first entry named name ignoring ASCII case ('\\' separators); 0 when there is
// none or it does not extract.
int FindEntry(PackageDirectory* directory, const char* name, CSmartBuffer* out, const char* key);

// Index of the first entry named name (ASCII case ignored), -1 when there is none.
int FindEntryIndex(const PackageDirectory* directory, const char* name);
