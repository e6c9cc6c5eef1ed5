/*
 * Both writers build the whole archive in memory through the archiver, then hand the bytes to
 * WriteFileAtomically, so the target changes only in its final rename. A stream too large for a
 * 32-bit size fails before anything is built.
 */
#include "content/buffer.h"
#include "persist/archive_files.h"
#include "persist/archiver.h"
#include "persist/atomic_file_win.h"

namespace {

HRESULT WriteBuilt(CSmartBuffer& built, const char* path) {
  // An empty build is refused rather than written as a zero-byte file.
  if (built.GetSize() <= 0 || !built.GetData()) return E_FAIL;
  return WriteFileAtomically(path, built.GetData(), static_cast<size_t>(built.GetSize()));
}

int32_t StreamSize(const CByteStream& stream) {
  // Sizes above INT32_MAX become -1, which both callers turn into E_FAIL.
  return stream.Size() > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(stream.Size());
}

}  // namespace

HRESULT WriteStreamArchive(const CByteStream& stream, const char* path, const char* entryName, const char* key) {
  if (!path || !entryName) return E_INVALIDARG;
  int32_t size = StreamSize(stream);
  if (size < 0) return E_FAIL;
  CSmartBuffer built;
  HRESULT hr = BuildSingleEntryArchive(entryName, stream.Data(), size, key, &built);
  if (FAILED(hr)) return hr;
  return WriteBuilt(built, path);
}

HRESULT ReplaceArchiveEntry(const CByteStream& stream, const char* path, const char* entryName, const char* key,
                            PackageDirectory* directory) {
  if (!path || !entryName) return E_INVALIDARG;
  int32_t size = StreamSize(stream);
  if (size < 0) return E_FAIL;
  CSmartBuffer built;
  HRESULT hr = BuildReplacedArchive(directory, entryName, stream.Data(), size, key, &built);
  if (FAILED(hr)) return hr;
  return WriteBuilt(built, path);
}
