// What the three store fuzz targets share: the bytes are read as a store file (each entry
// extracted with the store's key and decoded, then the file rewritten with one entry replaced) and
// as one raw entry; whatever decodes must write and read back the same. A broken promise traps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "content/package.h"
#include "persist/archiver.h"
#include "persist/byte_stream.h"

namespace store_fuzz {

inline void Require(bool promise) {
  if (!promise) __builtin_trap();
}

// An exactly sized copy, so the sanitizer sees any read past the end.
class FuzzBytes : public CBaseBuffer {
 public:
  FuzzBytes(const uint8_t* data, size_t size) {
    data_ = new unsigned char[size ? size : 1];
    if (size) std::memcpy(data_, data, size);
    size_ = static_cast<int32_t>(size);
  }
  ~FuzzBytes() override { delete[] data_; }
};

// The bytes of what writes, for comparing two records.
template <class Record, class Write>
std::vector<unsigned char> Written(const Record& r, Write write) {
  CByteStream out;
  Require(SUCCEEDED(write(r, &out)));
  return out.Bytes();
}

// Decodes one entry. canonical: the record format has one spelling of each record, so what is
// written again must be the very bytes that were read.
template <class Record, class Write, class Exercise>
void FuzzEntry(const unsigned char* bytes, size_t size, bool canonical, Write write, Exercise exercise) {
  CByteStream in(bytes, size);
  Record record;
  if (FAILED(record.ReadFrom(&in))) return;
  std::vector<unsigned char> again = Written(record, write);
  if (canonical) {
    size_t used = size - in.Remaining();
    Require(again.size() == used && (used == 0 || std::memcmp(again.data(), bytes, used) == 0));
  }
  CByteStream back(again.data(), again.size());
  Record reread;
  Require(SUCCEEDED(reread.ReadFrom(&back)) && back.Remaining() == 0);
  Require(Written(reread, write) == again);
  exercise(record, bytes, size);
}

template <class Record, class Write, class Exercise>
void FuzzStoreFile(const uint8_t* data, size_t size, const char* key, bool canonical, Write write, Exercise exercise) {
  // Both readings of the input: a whole store file, and the content of one entry.
  FuzzEntry<Record>(data, size, canonical, write, exercise);

  PackageDirectory dir;
  if (!ParsePackage(std::make_unique<FuzzBytes>(data, size), &dir)) return;
  for (int i = 0; i < dir.count; ++i) {
    CSmartBuffer entry;
    if (ExtractEntry(&dir, i, key, &entry))
      FuzzEntry<Record>(entry.GetData(), static_cast<size_t>(entry.GetSize()), canonical, write, exercise);
  }

  // The rewrite a store makes: replace the first entry (or add one), then read the result back.
  const char* name = dir.count > 0 ? dir.entries[0].name : "fuzz";
  const unsigned char content[] = {0, 0, 0, 0};
  CSmartBuffer rewritten;
  HRESULT hr = BuildReplacedArchive(&dir, name, content, 4, key, &rewritten);
  // Only the format's limits may refuse it: an old directory that is already full or too large.
  if (FAILED(hr)) {
    Require(dir.count >= 65535 || size > 65535);
    return;
  }
  PackageDirectory back;
  Require(ParsePackage(std::make_unique<CSmartBuffer>(rewritten), &back) == 1);
  Require(back.count == (dir.count > 0 ? dir.count : 1));
  CSmartBuffer replaced;
  Require(ExtractEntry(&back, 0, key, &replaced) == 1 && replaced.GetSize() == 4);
  for (int i = 1; i < dir.count; ++i) {
    const PackageEntry &was = dir.entries[i], &now = back.entries[i];
    Require(std::strcmp(was.name, now.name) == 0);
    if (dir.mode == kModeCompressed) {
      Require(was.storedSize == now.storedSize);
      Require(std::memcmp(dir.bytes->GetBytes() + was.offset, back.bytes->GetBytes() + now.offset, was.storedSize) ==
              0);
    }
  }
}

}  // namespace store_fuzz
