/*
 * Writes the package format. Reset sizes the entry table, AddEntry compresses or copies each
 * entry's bytes, and AddStoredEntry appends them to the chained data buffer while recording the
 * name and sizes. Build then joins a 4-byte head (magic, mode, 16-bit directory length), the
 * directory block and the data, in adding order. The directory holds a version byte, a 16-bit
 * count and, per entry, a length-prefixed name plus stored and unpacked sizes as little-endian
 * 32-bit values. BuildReplacedArchive drives a fresh archiver from a parsed old directory.
 */
#include "persist/archiver.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/debug_assert.h"

namespace {

constexpr int32_t kMaxEntries = 65535;
constexpr size_t kMaxName = 255;
constexpr int32_t kMaxDirectoryBlock = 65535;
// The reader refuses directory blocks under 10 bytes and ignores bytes after the last record.
constexpr size_t kMinDirectoryBlock = 10;

// Length of name, or kMaxName + 1 when it is longer (the scan stops there).
size_t BoundedLength(const char* name) {
  size_t n = 0;
  while (n <= kMaxName && name[n]) ++n;
  return n;
}

// A null name is invalid; a 255-byte name passes and a 256-byte one fails, since BoundedLength
// then returns 256.
bool ValidName(const char* name) { return name && BoundedLength(name) <= kMaxName; }

char Fold(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c == '/' ? '\\' : c;
}

bool SameStoreName(const char* a, const char* b) {
  while (*a && Fold(*a) == Fold(*b)) ++a, ++b;
  // The loop stops at a's end or at the first difference, and comparing the folded current
  // characters then decides, so "ab" against "abc" fails on 0 against 'c'.
  return Fold(*a) == Fold(*b);
}

}  // namespace

void CArchiver::Reset(int32_t capacity) {
  count_ = 0;
  entries_.clear();
  // A 65,536th entry is refused anyway, so no larger table is ever needed.
  if (capacity > kMaxEntries) capacity = kMaxEntries;
  if (capacity > 0) entries_.resize(static_cast<size_t>(capacity));
  data_.Clear();
  header_.Release();
}

int CArchiver::AddEntry(int32_t size, const char* name, const unsigned char* bytes, const char* key) {
  if (size < 0 || (size > 0 && !bytes) || !ValidName(name)) return -1;
  if (count_ >= static_cast<int32_t>(entries_.size()) || count_ >= kMaxEntries) return -1;
  CSmartBuffer stored;
  if (mode_ == kModeCompressed) {
    // An empty entry has no stored bytes (and so does not extract), as the format has it.
    if (size > 0 && !CompressBuffer(&stored, size, bytes, key)) return -1;
  } else if (!stored.Assign(size, bytes)) {
    return -1;
  }
  // The unpacked size is the caller's size, even for an empty compressed entry with no stored
  // bytes.
  return AddStoredEntry(name, stored.GetData(), stored.GetSize(), static_cast<uint32_t>(size));
}

int CArchiver::AddStoredEntry(const char* name, const unsigned char* stored, int32_t storedSize,
                              uint32_t unpackedSize) {
  if (storedSize < 0 || (storedSize > 0 && !stored) || !ValidName(name)) return -1;
  if (count_ >= static_cast<int32_t>(entries_.size()) || count_ >= kMaxEntries) return -1;
  // Data is appended before the record is filled, so a failed append leaves the count and the
  // table unchanged.
  if (!data_.AppendBlock(storedSize, stored)) return -1;
  PackageEntry& e = entries_[static_cast<size_t>(count_)];
  size_t n = BoundedLength(name);
  std::memcpy(e.name, name, n);
  e.name[n] = 0;
  e.offset = 0;  // implied by the order; the writer does not use it
  e.storedSize = static_cast<uint32_t>(storedSize);
  e.unpackedSize = unpackedSize;
  return count_++;
}

CSmartBuffer* CArchiver::BuildHeader() {
  header_.Release();
  // Grown geometrically: CSmartBuffer::Append copies the whole block on every call.
  std::vector<unsigned char> dir;
  try {
    dir.reserve(3 + static_cast<size_t>(count_) * 16);
    dir.push_back(1);
    // The count fits in 16 bits because adding stops at 65,535 entries.
    dir.push_back(static_cast<unsigned char>(count_));
    dir.push_back(static_cast<unsigned char>(count_ >> 8));
    for (int32_t i = 0; i < count_; ++i) {
      const PackageEntry& e = entries_[static_cast<size_t>(i)];
      size_t n = std::strlen(e.name);
      // ValidName caps names at 255 bytes, so the length fits in one byte.
      dir.push_back(static_cast<unsigned char>(n));
      dir.insert(dir.end(), e.name, e.name + n);
      for (uint32_t v : {e.storedSize, e.unpackedSize})
        for (int k = 0; k < 4; ++k) dir.push_back(static_cast<unsigned char>(v >> (8 * k)));
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  CSmartBuffer block;
  if (mode_ == kModeCompressed) {
    if (!CompressBuffer(&block, static_cast<int32_t>(dir.size()), dir.data(), nullptr)) return nullptr;
  } else {
    // Zero padding meets the reader's 10-byte minimum; for example, an empty archive's 3-byte
    // directory becomes 10 bytes.
    if (dir.size() < kMinDirectoryBlock) dir.resize(kMinDirectoryBlock, 0);
    if (dir.size() > static_cast<size_t>(kMaxDirectoryBlock)) return nullptr;
    if (!block.Assign(static_cast<int32_t>(dir.size()), dir.data())) return nullptr;
  }
  // The length field has 16 bits: a larger directory is refused, never cut.
  if (block.GetSize() > kMaxDirectoryBlock) return nullptr;
  unsigned char head[4] = {kPackageMagic, mode_, static_cast<unsigned char>(block.GetSize()),
                           static_cast<unsigned char>(block.GetSize() >> 8)};
  if (!header_.Allocate(4 + block.GetSize())) {
    header_.Release();
    return nullptr;
  }
  std::memcpy(header_.GetData(), head, 4);
  std::memcpy(header_.GetData() + 4, block.GetData(), static_cast<size_t>(block.GetSize()));
  return &header_;
}

CSmartBuffer* CArchiver::Build(CSmartBuffer* out) {
  if (!out) return nullptr;
  out->Release();
  if (!BuildHeader()) return nullptr;
  int32_t dataSize = data_.GetSize();
  // The sum is checked against INT32_MAX before adding, so a header plus data near 2 GB fails
  // instead of wrapping.
  if (header_.GetSize() > INT32_MAX - dataSize || !out->Allocate(header_.GetSize() + dataSize)) {
    out->Release();
    return nullptr;
  }
  std::memcpy(out->GetData(), header_.GetData(), static_cast<size_t>(header_.GetSize()));
  if (dataSize > 0) {
    const unsigned char* joined = data_.GetBytes();
    if (!joined) {
      out->Release();
      return nullptr;
    }
    std::memcpy(out->GetData() + header_.GetSize(), joined, static_cast<size_t>(dataSize));
    data_.Release();  // the joined copy is not needed twice
  }
  return out;
}

int FindStoreEntryIndex(const PackageDirectory* directory, const char* name) {
  if (!directory || !name || !directory->entries) return -1;
  for (int i = 0; i < directory->count; ++i)
    if (SameStoreName(directory->entries[i].name, name)) return i;
  return -1;
}

HRESULT BuildSingleEntryArchive(const char* name, const unsigned char* content, int32_t size, const char* key,
                                CSmartBuffer* out) {
  return BuildReplacedArchive(nullptr, name, content, size, key, out);
}

HRESULT BuildReplacedArchive(PackageDirectory* old, const char* name, const unsigned char* content, int32_t size,
                             const char* key, CSmartBuffer* out) {
  DEBUG_ASSERT(out);
  out->Release();
  if (!ValidName(name) || size < 0 || (size > 0 && !content)) return E_INVALIDARG;
  // A directory without bytes or entries counts as empty, so the result holds just the new entry.
  int n = (old && old->bytes && old->entries) ? old->count : 0;
  int match = n > 0 ? FindStoreEntryIndex(old, name) : -1;
  CArchiver archiver;
  // This is exactly the capacity needed: n when an entry is replaced, n + 1 when one is appended.
  archiver.Reset(match >= 0 ? n : n + 1);
  for (int i = 0; i < n; ++i) {
    const PackageEntry& e = old->entries[i];
    int added;
    if (i == match) {
      // The replaced entry keeps its old spelling e.name, not the caller's name.
      added = archiver.AddEntry(size, e.name, content, key);
    } else if (old->mode == kModeCompressed) {
      // Compressed entries are copied byte for byte from the old file at their offset, so no key
      // is needed to keep them.
      added = archiver.AddStoredEntry(e.name, old->bytes->GetBytes() + e.offset, static_cast<int32_t>(e.storedSize),
                                      e.unpackedSize);
    } else {
      CSmartBuffer plain;
      // Stored-mode entries are extracted and compressed again with key, since this archiver stays
      // in its default compressed mode.
      if (!ExtractEntry(old, i, nullptr, &plain)) return E_FAIL;
      added = archiver.AddEntry(plain.GetSize(), e.name, plain.GetData(), key);
    }
    if (added < 0) return E_FAIL;
  }
  if (match < 0 && archiver.AddEntry(size, name, content, key) < 0) return E_FAIL;
  return archiver.Build(out) ? S_OK : E_FAIL;
}
