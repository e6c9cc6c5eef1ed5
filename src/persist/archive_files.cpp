#include "persist/archive_files.h"

#include <memory>

#include "content/file_loader.h"
#include "content/package.h"
#include "content/paths.h"
#include "persist/archiver.h"

HRESULT ReadEntryToStream(IFileLoader2* loader, const char* path, const char* entryName, const char* key,
                          PackageDirectory* directory, CByteStream* out) {
  if (!loader || !path || !entryName || !directory || !out) return E_INVALIDARG;
  directory->Clear();
  *out = CByteStream();
  CSmartBuffer bytes;
  HRESULT hr = loader->LoadFromDisk(path, &bytes, nullptr);
  // The loader reads '#' as ':' (a drive letter in a movie's URL); a store's path is a real one.
  if (FAILED(hr) && CSmallStr(path).Find('#') >= 0) hr = ReadWholeFile(path, &bytes);
  if (FAILED(hr)) return E_ACCESSDENIED;
  int32_t size = bytes.GetSize();
  if (size <= 0 || !bytes.GetData()) return E_FAIL;

  auto owned = std::make_unique<CSmartBuffer>();
  owned->TakeFrom(bytes);
  CSmartBuffer* raw = owned.get();
  int parsed = ParsePackage(raw, directory, size);
  if (directory->bytes == raw) owned.release();  // the directory owns the file's bytes now
  if (!parsed) {
    directory->Clear();
    return E_FAIL;
  }
  // Names are matched the way the archive writer matches them ('/' stored as '\\').
  int index = FindStoreEntryIndex(directory, entryName);
  CSmartBuffer entry;
  if (index < 0 || !ExtractEntry(directory, index, key, &entry)) return E_FAIL;
  *out = CByteStream(entry.GetData(), static_cast<size_t>(entry.GetSize()));
  return S_OK;
}
