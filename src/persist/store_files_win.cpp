/*
 * Reads one entry of a store file; only when that read returns E_ACCESSDENIED and carryOver is
 * set, the same-named file from the current folder is copied to path, never over an existing file,
 * and read again. Any carry-over step that fails returns the first read's result.
 */
#include "persist/store_files_win.h"

#include "content/buffer.h"
#include "content/paths.h"
#include "persist/archive_files.h"
#include "persist/atomic_file_win.h"
#include "persist/data_folder.h"

CSmallStr InFolder(const CSmallStr& folder, const char* fileName) {
  CSmallStr path(folder);
  path.Append('\\');
  path.Append(fileName);
  return path;
}

HRESULT ReadStoreEntry(IFileLoader2* loader, const CSmallStr& path, const char* fileName, bool carryOver,
                       const char* entryName, const char* key, PackageDirectory* directory, CByteStream* out) {
  HRESULT hr = ReadEntryToStream(loader, path, entryName, key, directory, out);
  if (hr != E_ACCESSDENIED || !carryOver) return hr;
  CSmallStr current = GetCurrentFolder();
  if (current.IsEmpty()) return hr;
  CSmallStr carried = InFolder(current, fileName);
  // The copy is skipped when the current folder is the data folder, as the source would be the
  // very file that failed.
  if (carried.CompareNoCase(path) == 0) return hr;
  CSmartBuffer bytes;
  if (FAILED(ReadWholeFile(carried, &bytes))) return hr;
  if (FAILED(
          WriteFileAtomically(path, bytes.GetData(), static_cast<size_t>(bytes.GetSize()), WriteMode::kKeepExisting)))
    return hr;
  return ReadEntryToStream(loader, path, entryName, key, directory, out);
}
