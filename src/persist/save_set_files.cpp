#include "persist/save_set_files.h"

#include <cstring>
#include <new>

#include "base/debug_assert.h"
#include "persist/archiver.h"
#include "persist/data_folder_rules.h"
#include "persist/store_limits.h"

const char kRemovedSuffix[] = "%gone";
const char kUnmergedSuffix[] = "%unmerged";

namespace {

constexpr size_t kLongestEntryName = 255;
// The entries of a "%unmerged" file: the saves stored, and the slots removed (a count, then each).
const char kChangesEntry[] = "saves";
const char kRemovedEntry[] = "removed";

CSmallStr Beside(const CSmallStr& path, const char* suffix) {
  CSmallStr beside(path);
  beside.Append(suffix);
  return beside;
}

// A file stamp as the 16 bytes of a "%gone" file, and back.
std::vector<unsigned char> StampBytes(const FileStamp& stamp) {
  std::vector<unsigned char> bytes(16);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(stamp.size >> (8 * i));
    bytes[8 + i] = static_cast<unsigned char>(stamp.writeTime >> (8 * i));
  }
  return bytes;
}

bool StampFrom(const std::vector<unsigned char>& bytes, FileStamp* stamp) {
  if (bytes.size() != 16) return false;
  stamp->size = stamp->writeTime = 0;
  for (int i = 7; i >= 0; --i) {
    stamp->size = (stamp->size << 8) | bytes[i];
    stamp->writeTime = (stamp->writeTime << 8) | bytes[8 + i];
  }
  return true;
}

bool HasTilde(const char* name) { return std::strchr(name, '~') != nullptr; }

}  // namespace

CSmallStr CSaveSetFiles::FileNameIn(const char* folder, const char* name, SetNameRule rule) {
  int folderLength = folder ? static_cast<int>(std::strlen(folder)) : 0;
  CSmallStr file = SaveSetFileName(name, StoreFileNameLimit(folderLength, kTempSuffixLength), rule);
  // A set named like the score or registry file would overwrite it. Its first character is written
  // as %XX, which SaveSetFileName never does for a letter, so no other set gets that file.
  if (file.CompareNoCase(kHighScoreFile) == 0 || file.CompareNoCase(kRegistryFile) == 0) {
    static const char kHex[] = "0123456789ABCDEF";
    unsigned char c = static_cast<unsigned char>(file.Text()[0]);
    CSmallStr encoded("%");
    encoded.Append(kHex[c >> 4]);
    encoded.Append(kHex[c & 15]);
    encoded.Append(file.Text() + 1);
    file = encoded;
  }
  return file;
}

CSmallStr CSaveSetFiles::PathOf(const char* name) {
  CSmallStr folder = places_.DataFolder();
  return InFolder(folder, FileNameIn(folder, name));
}

StoreRead CSaveSetFiles::ReadSet(const char* path, const char* name, bool direct, CSaveManager* out,
                                 std::vector<unsigned char>* bytes) {
  try {
    PackageDirectory directory;
    StoreRead r =
        direct ? ReadStoreFileDirect(files_.Folder(), path, &directory) : ReadStoreFile(files_, path, &directory);
    if (r != StoreRead::kOk) return r;
    CByteStream stream;
    r = ReadStoreEntry(&directory, name, kSavesKey, &stream);
    if (r != StoreRead::kOk) return r;
    if (FAILED(out->ReadFrom(&stream))) return StoreRead::kDamaged;
    if (bytes) {
      const unsigned char* at = directory.bytes->GetBytes();
      bytes->assign(at, at + directory.bytes->GetSize());
    }
    return StoreRead::kOk;
  } catch (const std::bad_alloc&) {
    return StoreRead::kNoMemory;
  }
}

bool CSaveSetFiles::IsRemovedVersion(const CSmallStr& path) {
  // A newer version waiting beside the file, or kept to be written, is not the removed one.
  if (files_.Folder().Exists(Beside(path, kNewerSuffix))) return false;
  std::vector<unsigned char> bytes;
  FileStamp removed, now;
  if (files_.Folder().Read(Beside(path, kRemovedSuffix), 64, &bytes) != StoreIo::kOk) return false;
  if (!StampFrom(bytes, &removed)) return false;
  return files_.Stamp(path, &now) == StoreIo::kOk && now == removed;
}

bool CSaveSetFiles::ReadFromOlderPlace(const CSmallStr& folder, const CSmallStr& path, const char* name,
                                       CSaveManager* out) {
  if (files_.Folder().Exists(Beside(path, kRemovedSuffix))) return false;  // removed: nothing comes back
  if (HasTilde(name)) {
    CSmallStr old = InFolder(folder, FileNameIn(folder, name, SetNameRule::kBeforeTilde));
    if (old.CompareNoCase(path) != 0 && ReadSet(old, name, true, out) == StoreRead::kOk) return true;
  }
  CSmallStr current = places_.CurrentFolder();
  if (current.IsEmpty()) return false;
  for (SetNameRule rule : {SetNameRule::kCurrent, SetNameRule::kBeforeTilde}) {
    if (rule == SetNameRule::kBeforeTilde && !HasTilde(name)) break;
    CSmallStr carried = InFolder(current, FileNameIn(current, name, rule));
    if (carried.CompareNoCase(path) == 0) continue;
    // Only a file that reads as this very set is carried over: never a package, the player, or
    // another set's file.
    std::vector<unsigned char> bytes;
    CSaveManager saves;
    if (ReadSet(carried, name, true, &saves, &bytes) != StoreRead::kOk) continue;
    files_.Create(path, bytes.data(), bytes.size());
    *out = saves;
    return true;
  }
  return false;
}

StoreRead CSaveSetFiles::MergeUnmerged(const CSmallStr& path, const char* name, CSaveManager* saves, bool* merged) {
  CSmallStr unmerged = Beside(path, kUnmergedSuffix);
  PackageDirectory directory;
  StoreRead r = ReadStoreFile(files_, unmerged, &directory);
  if (r == StoreRead::kNoFile || r == StoreRead::kUnreadable || r == StoreRead::kNoMemory) return r;
  if (r == StoreRead::kOk) {
    CByteStream changesStream, removedStream;
    CSaveManager changes;
    std::set<int32_t> removed;
    bool whole = ReadStoreEntry(&directory, kChangesEntry, kSavesKey, &changesStream) == StoreRead::kOk &&
                 SUCCEEDED(changes.ReadFrom(&changesStream)) &&
                 ReadStoreEntry(&directory, kRemovedEntry, kSavesKey, &removedStream) == StoreRead::kOk;
    uint32_t count = 0;
    if (whole) whole = SUCCEEDED(ReadCount(&removedStream, &count)) && count <= removedStream.Remaining() / 4;
    for (uint32_t i = 0; whole && i < count; ++i) {
      uint32_t slot = 0;
      ReadCount(&removedStream, &slot);
      removed.insert(static_cast<int32_t>(slot));
    }
    if (whole) {
      MergeChanges(saves, changes, removed);
      *merged = true;
    }
  }
  // Merged, or damaged beyond use: it goes once the set is written.
  std::lock_guard<std::mutex> lock(mergedLock_);
  merged_.insert(name);
  return r;
}

HRESULT CSaveSetFiles::LoadSet(const char* name, CSaveManager* out, bool* merged) {
  bool ignored;
  if (!merged) merged = &ignored;
  *merged = false;
  DEBUG_ASSERT(name && out);
  try {
    CSmallStr folder = places_.DataFolder();
    CSmallStr path = InFolder(folder, FileNameIn(folder, name));
    CSaveManager saves;
    StoreRead r = StoreRead::kNoFile;
    // Told by its size and time, so also while another program holds it.
    if (IsRemovedVersion(path)) files_.Remove(path);  // once more; while it stays, it stays removed
    else r = ReadSet(path, name, false, &saves);
    if (r == StoreRead::kNoFile && ReadFromOlderPlace(folder, path, name, &saves)) {
      r = StoreRead::kOk;
      *merged = true;  // written to its own file at the next pass
    }
    if (r == StoreRead::kUnreadable || r == StoreRead::kNoMemory) return kStoreUnreadable;
    // Changes kept from a run that could not read the file belong to the set whatever it holds.
    if (r != StoreRead::kOk) saves = CSaveManager();
    StoreRead kept = MergeUnmerged(path, name, &saves, merged);
    if (kept == StoreRead::kUnreadable || kept == StoreRead::kNoMemory) return kStoreUnreadable;
    if (!*merged) {
      if (r == StoreRead::kNoFile) return kStoreNotFound;
      if (r == StoreRead::kDamaged) return E_FAIL;
    }
    *out = saves;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return kStoreUnreadable;
  }
}

HRESULT CSaveSetFiles::WriteSet(const char* name, const CByteStream& entry) {
  DEBUG_ASSERT(name);
  if (std::strlen(name) > kLongestEntryName) return E_INVALIDARG;
  if (entry.Size() > kMaxStoreRecordBytes) return kStoreTooLarge;
  try {
    CSmallStr folder = places_.DataFolder();
    CSmallStr path = InFolder(folder, FileNameIn(folder, name));
    HRESULT hr = WriteStoreFile(files_, path, nullptr, name, entry, kSavesKey);
    if (FAILED(hr)) return hr;
    // What stood in for the set until now is superseded.
    IStoreFolder& disk = files_.Folder();
    disk.Remove(Beside(path, kRemovedSuffix));
    bool wasMerged;
    {
      std::lock_guard<std::mutex> lock(mergedLock_);
      wasMerged = merged_.erase(name) != 0;
    }
    if (wasMerged) files_.Remove(Beside(path, kUnmergedSuffix));
    if (HasTilde(name)) {
      CSmallStr old = InFolder(folder, FileNameIn(folder, name, SetNameRule::kBeforeTilde));
      if (old.CompareNoCase(path) != 0) disk.Remove(old);
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CSaveSetFiles::DeleteSet(const char* name) {
  DEBUG_ASSERT(name);
  try {
    CSmallStr folder = places_.DataFolder();
    CSmallStr path = InFolder(folder, FileNameIn(folder, name));
    IStoreFolder& disk = files_.Folder();
    FileStamp stamp;
    bool had = disk.Stamp(path, &stamp) == StoreIo::kOk;
    StoreIo removed = files_.Remove(path);
    files_.Remove(Beside(path, kUnmergedSuffix));  // changes of an earlier run go with the set
    {
      std::lock_guard<std::mutex> lock(mergedLock_);
      merged_.erase(name);
    }
    if (HasTilde(name)) {
      CSmallStr old = InFolder(folder, FileNameIn(folder, name, SetNameRule::kBeforeTilde));
      if (old.CompareNoCase(path) != 0) disk.Remove(old);
    }
    CSmallStr gone = Beside(path, kRemovedSuffix);
    bool stays = removed != StoreIo::kOk;
    bool carriable = false;
    CSmallStr current = places_.CurrentFolder();
    if (!current.IsEmpty()) {
      for (SetNameRule rule : {SetNameRule::kCurrent, SetNameRule::kBeforeTilde}) {
        CSmallStr carried = InFolder(current, FileNameIn(current, name, rule));
        if (carried.CompareNoCase(path) != 0 && disk.Exists(carried)) carriable = true;
      }
    }
    if (!stays && !carriable && !disk.Exists(gone)) return S_OK;
    // The mark outlives this run: whatever lies in the current folder, and whether or not the
    // file could be deleted now, the set does not come back.
    std::vector<unsigned char> mark;
    if (stays && had) mark = StampBytes(stamp);
    return StatusOfWrite(files_.Write(gone, mark.data(), mark.size()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CSaveSetFiles::KeepUnmerged(const char* name, const CSaveManager& changes, const std::set<int32_t>& removed) {
  DEBUG_ASSERT(name);
  try {
    CSmallStr path = PathOf(name);
    CSmallStr unmerged = Beside(path, kUnmergedSuffix);
    // Changes kept by an earlier run that could not read the file either come first.
    CSaveManager allChanges;
    std::set<int32_t> allRemoved;
    {
      bool merged = false;
      StoreRead r = MergeUnmerged(path, name, &allChanges, &merged);
      {
        std::lock_guard<std::mutex> lock(mergedLock_);
        merged_.erase(name);
      }
      // Not written over while it cannot be read; a damaged one gives nothing to keep.
      if (r == StoreRead::kUnreadable || r == StoreRead::kNoMemory) return E_FAIL;
    }
    for (int32_t slot : removed) {
      allChanges.RemoveSlot(slot);
      allRemoved.insert(slot);
    }
    for (const CSave& s : changes.Saves()) allChanges.SetSave(s.slot, s.title.Text(), s.data.Text());

    CByteStream changesRecord, removedRecord;
    HRESULT hr = allChanges.WriteTo(&changesRecord);
    if (SUCCEEDED(hr)) hr = WriteCount(&removedRecord, static_cast<uint32_t>(allRemoved.size()));
    for (auto it = allRemoved.begin(); SUCCEEDED(hr) && it != allRemoved.end(); ++it)
      hr = WriteCount(&removedRecord, static_cast<uint32_t>(*it));
    if (FAILED(hr)) return hr;
    CArchiver archiver;
    archiver.Reset(2);
    if (archiver.AddEntry(static_cast<int32_t>(changesRecord.Size()), kChangesEntry, changesRecord.Data(), kSavesKey) <
            0 ||
        archiver.AddEntry(static_cast<int32_t>(removedRecord.Size()), kRemovedEntry, removedRecord.Data(), kSavesKey) <
            0)
      return E_OUTOFMEMORY;
    CSmartBuffer built;
    if (!archiver.Build(&built)) return E_OUTOFMEMORY;
    return StatusOfWrite(files_.Write(unmerged, built.GetData(), static_cast<size_t>(built.GetSize())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
