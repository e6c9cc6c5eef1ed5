/*
 * Reads a store archive into a package directory, through CStoreFiles or straight from an
 * IStoreFolder, both capped at kMaxStoreFileBytes. It then unpacks one named entry into a byte
 * stream, capped at kMaxStoreRecordBytes. Results are mapped to StoreRead, so callers can tell a
 * missing file from a damaged, unreadable or out-of-memory one. WriteStoreFile builds an archive
 * with the record as the named entry and writes it, giving an HRESULT.
 */
#include "persist/store_archive.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/debug_assert.h"
#include "persist/archiver.h"
#include "persist/store_limits.h"

namespace {

// A file's bytes, owned, for a package directory to own in turn.
class CVectorBuffer : public CBaseBuffer {
 public:
  // The bytes are moved in first, and data_ and size_ are then taken from the member, so they
  // point at storage this buffer owns for its whole life.
  explicit CVectorBuffer(std::vector<unsigned char>&& bytes) : bytes_(std::move(bytes)) {
    data_ = bytes_.data();
    size_ = static_cast<int32_t>(bytes_.size());
  }

 private:
  std::vector<unsigned char> bytes_;
};

StoreRead OfIo(StoreIo io) {
  switch (io) {
    case StoreIo::kOk: return StoreRead::kOk;
    case StoreIo::kMissing: return StoreRead::kNoFile;
    // An over-large file counts as damaged. Every other failure below counts as unreadable, which
    // LoadSet turns into kStoreUnreadable.
    case StoreIo::kTooLarge: return StoreRead::kDamaged;
    case StoreIo::kNoMemory: return StoreRead::kNoMemory;
    default: return StoreRead::kUnreadable;
  }
}

StoreRead Parse(std::vector<unsigned char>&& bytes, PackageDirectory* directory) {
  if (bytes.empty()) return StoreRead::kDamaged;
  ParseStatus parsed = ParsePackageChecked(std::make_unique<CVectorBuffer>(std::move(bytes)), directory);
  if (parsed == ParseStatus::kOk) return StoreRead::kOk;
  // Cleared so a failed parse leaves no partial entries behind.
  directory->Clear();
  return parsed == ParseStatus::kNoMemory ? StoreRead::kNoMemory : StoreRead::kDamaged;
}

template <class ReadFn>
StoreRead ReadAndParse(ReadFn read, PackageDirectory* directory) {
  // Cleared first, so a directory from an earlier read is gone even when this read fails.
  directory->Clear();
  try {
    std::vector<unsigned char> bytes;
    StoreRead r = OfIo(read(&bytes));
    if (r != StoreRead::kOk) return r;
    return Parse(std::move(bytes), directory);
  } catch (const std::bad_alloc&) {
    directory->Clear();
    return StoreRead::kNoMemory;
  }
}

}  // namespace

StoreRead ReadStoreFile(CStoreFiles& files, const char* path, PackageDirectory* directory) {
  return ReadAndParse([&](std::vector<unsigned char>* out) { return files.Read(path, kMaxStoreFileBytes, out); },
                      directory);
}

StoreRead ReadStoreFileDirect(IStoreFolder& folder, const char* path, PackageDirectory* directory) {
  return ReadAndParse([&](std::vector<unsigned char>* out) { return folder.Read(path, kMaxStoreFileBytes, out); },
                      directory);
}

// Resets out first, so any failure leaves an empty stream; an absent entry counts as damage.
StoreRead ReadStoreEntry(PackageDirectory* directory, const char* entryName, const char* key, CByteStream* out) {
  *out = CByteStream();
  int index = FindStoreEntryIndex(directory, entryName);
  if (index < 0) return StoreRead::kDamaged;
  const PackageEntry& e = directory->entries[index];
  // Refused before anything is inflated; the size the directory states is checked again by
  // inflating no further than the bound.
  if (e.unpackedSize > kMaxStoreRecordBytes) return StoreRead::kDamaged;
  CSmartBuffer entry;
  if (directory->mode == kModeCompressed) {
    InflateStatus inflated =
        DecompressBounded(directory->bytes->GetBytes() + e.offset, static_cast<int32_t>(e.storedSize), key, &entry,
                          e.unpackedSize, static_cast<uint32_t>(kMaxStoreRecordBytes));
    if (inflated == InflateStatus::kNoMemory) return StoreRead::kNoMemory;
    if (inflated != InflateStatus::kOk) return StoreRead::kDamaged;
  } else {
    // Stored without compression, the stored size is the entry's size, so it gets the same bound;
    // a failed extract counts as no memory.
    if (e.storedSize > kMaxStoreRecordBytes) return StoreRead::kDamaged;
    if (!ExtractEntry(directory, index, key, &entry)) return StoreRead::kNoMemory;
  }
  // The copy into the stream can throw; that is reported as kNoMemory like the other allocation
  // failures.
  try {
    *out = CByteStream(entry.GetData(), static_cast<size_t>(entry.GetSize()));
  } catch (const std::bad_alloc&) {
    return StoreRead::kNoMemory;
  }
  return StoreRead::kOk;
}

// After a successful read the directory stays filled for the caller.
StoreRead ReadStoreEntry(CStoreFiles& files, const char* path, const char* entryName, const char* key,
                         PackageDirectory* directory, CByteStream* out) {
  *out = CByteStream();
  StoreRead r = ReadStoreFile(files, path, directory);
  if (r != StoreRead::kOk) return r;
  return ReadStoreEntry(directory, entryName, key, out);
}

HRESULT StatusOfWrite(StoreIo io) {
  switch (io) {
    case StoreIo::kOk: return S_OK;
    case StoreIo::kDenied: return E_ACCESSDENIED;
    // A record too large to write gives E_OUTOFMEMORY, the same status WriteStoreFile returns for
    // an oversize record.
    case StoreIo::kNoMemory:
    case StoreIo::kTooLarge: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

HRESULT WriteStoreFile(CStoreFiles& files, const char* path, PackageDirectory* old, const char* entryName,
                       const CByteStream& record, const char* key) {
  DEBUG_ASSERT(path && entryName);
  if (record.Size() > kMaxStoreRecordBytes) return E_OUTOFMEMORY;
  try {
    CSmartBuffer built;
    HRESULT hr = BuildReplacedArchive(old, entryName, record.Data(), static_cast<int32_t>(record.Size()), key, &built);
    if (FAILED(hr)) return hr;
    if (built.GetSize() <= 0 || !built.GetData()) return E_FAIL;
    // A file past kMaxStoreFileBytes is refused, since ReadStoreFile would not read it back.
    if (static_cast<size_t>(built.GetSize()) > kMaxStoreFileBytes) return E_OUTOFMEMORY;
    return StatusOfWrite(files.Write(path, built.GetData(), static_cast<size_t>(built.GetSize())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
