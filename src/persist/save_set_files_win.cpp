#include <windows.h>

#include <cstring>

#include "persist/save_set_files_win.h"

#include "content/file_loader.h"
#include "content/package.h"
#include "persist/archive_files.h"
#include "persist/atomic_file_win.h"
#include "persist/data_folder.h"
#include "persist/data_folder_rules.h"
#include "persist/store_files_win.h"
#include "persist/store_names.h"

namespace {

constexpr size_t kLongestEntryName = 255;
// How long a file that is there but unreadable is waited for: about as long as a write waits.
constexpr int kUnreadableTries = 30;
constexpr DWORD kUnreadableWaitMs = 50;

}  // namespace

CSmallStr CSaveSetFiles::FileNameIn(const char* folder, const char* name) {
  int folderLength = folder ? static_cast<int>(std::strlen(folder)) : 0;
  CSmallStr file = SaveSetFileName(name, StoreFileNameLimit(folderLength, kTempSuffixLength));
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

CSmallStr CSaveSetFiles::PathOf(const char* name) const {
  CSmallStr folder = GetDataFolder(identity_);
  return InFolder(folder, FileNameIn(folder, name));
}

HRESULT CSaveSetFiles::LoadSet(const char* name, CSaveManager* out) {
  if (!name || !out) return E_INVALIDARG;
  CSmallStr folder = GetDataFolder(identity_);
  CSmallStr file = FileNameIn(folder, name);
  PackageDirectory directory;
  CByteStream stream;
  CSmallStr path = InFolder(folder, file);
  HRESULT hr = ReadStoreEntry(&loader_, path, file, true, name, kSavesKey, &directory, &stream);
  // A file that is there but cannot be read (a scanner or backup holds it) is waited for a while,
  // and otherwise reported as such, so that nothing is written over the saves in it.
  for (int tries = 0; hr == E_ACCESSDENIED && PathExists(path); ++tries) {
    if (tries == kUnreadableTries) return kSetFileUnreadable;
    ::Sleep(kUnreadableWaitMs);
    directory.Clear();
    stream = CByteStream();
    hr = ReadStoreEntry(&loader_, path, file, false, name, kSavesKey, &directory, &stream);
  }
  if (FAILED(hr)) return hr;
  return out->ReadFrom(&stream);
}

HRESULT CSaveSetFiles::WriteSet(const char* name, const CByteStream& entry) {
  if (!name || std::strlen(name) > kLongestEntryName) return E_INVALIDARG;
  return WriteStreamArchive(entry, PathOf(name), name, kSavesKey);
}

HRESULT CSaveSetFiles::DeleteSet(const char* name) {
  if (!name) return E_INVALIDARG;
  return DeleteFileRetrying(PathOf(name));
}
