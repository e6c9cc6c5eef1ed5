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

  // BuildHeader, then out = header + every entry's stored bytes. Returns out.
  virtual CSmartBuffer* Build(CSmartBuffer* out);
  // The header and directory into the header buffer, which it returns; null when the directory
  // cannot be represented (its stored form over 65,535 bytes) or compression fails: nothing is
  // then built.
  virtual CSmartBuffer* BuildHeader();
  virtual CChainedBuffer* EntryData() { return &data_; }

  // count = 0, room for capacity entries, chain and header emptied; the mode stays.
  void Reset(int32_t capacity);
  // Index of the new entry; -1 when the table is full, the name is null, empty or over 255 bytes,
  // or the entry would be the 65,536th. Nothing is added on -1.
  int AddEntry(int32_t size, const char* name, const unsigned char* bytes, const char* key);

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

// The bytes of an archive holding every entry of old (in its order, each extracted with key and
// written again with key; one that does not extract is written with no bytes) with the entry named
// name (ASCII case ignored) replaced by content under its old spelling, or appended when old has no
// such entry. old may be null or empty: the result then holds the one entry.
HRESULT BuildReplacedArchive(PackageDirectory* old, const char* name, const unsigned char* content, int32_t size,
                             const char* key, CSmartBuffer* out);
