// CArchiver: writes the package container for the player's own store files (one entry per save
// set, table or registry scope). Entries are compressed and scrambled when added; Build puts the
// header, the directory and the entries' data together. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "base/hresult.h"
#include "content/buffer.h"
#include "content/package.h"
#include "persist/chained_buffer.h"

class CArchiver {
 public:
  CArchiver() = default;
  CArchiver(const CArchiver&) = delete;
  CArchiver& operator=(const CArchiver&) = delete;
  virtual ~CArchiver() = default;

  // BuildHeader, then out = header + every entry's stored bytes. Returns out; null (out emptied)
  // when BuildHeader fails or the archive would pass 2 GB.
  virtual CSmartBuffer* Build(CSmartBuffer* out);
  // The header and directory into the header buffer, which it returns; null when the directory
  // cannot be represented (its stored form over 65,535 bytes) or compression fails: nothing is
  // then built.
  virtual CSmartBuffer* BuildHeader();
  virtual CChainedBuffer* EntryData() { return &data_; }

  // count = 0, room for capacity entries, chain and header emptied; the mode stays.
  void Reset(int32_t capacity);
  // Index of the new entry; -1 when the table is full, the name is null or over 255 bytes, the entry
  // would be the 65,536th, or its bytes cannot be compressed or kept. Nothing is added on -1. An
  // empty name is a valid entry name (the current-user scope when the user name is unknown).
  int AddEntry(int32_t size, const char* name, const unsigned char* bytes, const char* key);
  // The same for an entry already in its stored form (carried over from an archive of the same
  // mode): its bytes are copied as they are.
  int AddStoredEntry(const char* name, const unsigned char* stored, int32_t storedSize, uint32_t unpackedSize);

  int32_t Count() const { return count_; }
  unsigned char Mode() const { return mode_; }
  void SetMode(unsigned char mode) { mode_ = mode; }  // tests: the stores always compress

 private:
  CSmartBuffer header_;
  CChainedBuffer data_;
  std::vector<PackageEntry> entries_;  // capacity records
  int32_t count_ = 0;
  unsigned char mode_ = kModeCompressed;
};

// The bytes of a one-entry archive holding content under name (compressed, scrambled with key).
HRESULT BuildSingleEntryArchive(const char* name, const unsigned char* content, int32_t size, const char* key,
                                CSmartBuffer* out);

// The bytes of an archive holding every entry of old (in its order) with the entry named name
// (ASCII case ignored, '/' and '\\' alike) replaced by content under its old spelling, or appended
// when old has no such entry. old may be null or empty: the result then holds the one entry. The
// other entries of a compressed old archive keep their stored bytes as they are (what extracting
// and compressing again with key gives, for those that extract; one that does not extract, being
// damaged or scrambled with another key, is kept rather than emptied); those of a stored one are
// compressed with key.
HRESULT BuildReplacedArchive(PackageDirectory* old, const char* name, const unsigned char* content, int32_t size,
                             const char* key, CSmartBuffer* out);

// Index of the first entry of directory named name, ASCII case ignored and '/' taken as '\\' (the
// reader stores names with '\\'); -1 when there is none. The stores look their entries up with it.
int FindStoreEntryIndex(const PackageDirectory* directory, const char* name);
