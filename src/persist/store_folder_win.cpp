/*
 * Implements IStoreFolder on Win32: each call makes one attempt and turns the system error into a
 * StoreIo through StoreIoOfError. Narrow paths are widened with WideFilePath, and Read, Remove and
 * Stamp first refuse a '~' name that Windows would resolve to a different file through its short
 * name, answering as if no file had that name. Writes go through WriteFileAtomically, whose
 * HRESULT is unwrapped back to its Win32 code when it carries one. CWinStorePlaces forwards to the
 * data-folder helpers.
 */
#include <windows.h>

#include <cwchar>
#include <new>

#include "framework/handles.h"
#include "persist/atomic_file_win.h"
#include "persist/data_folder.h"
#include "persist/store_folder_win.h"

namespace {

// Returns the text after the last '\\' or '/', or the whole path when it has neither.
const wchar_t* FilePart(const wchar_t* path) {
  const wchar_t* part = path;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') part = p + 1;
  return part;
}

// A name with '~' may be another file's short (8.3) name, through which Windows would reach that
// file: such a name counts only when a file has it as its long name.
bool ReachesAnotherFile(const CSmallStrW& path) {
  const wchar_t* part = FilePart(path);
  if (!std::wcschr(part, L'~')) return false;
  WIN32_FIND_DATAW found;
  // FindFirstFileW reports the long name of what the path reaches; a different name, compared
  // without case, means it was reached through a short name. Finding nothing means the name
  // reaches no file at all.
  if (!CFindHandle(FindFirstFileW(path, &found))) return false;
  return _wcsicmp(found.cFileName, part) != 0;
}

StoreIo OfHresult(HRESULT hr, const CSmallStrW& path) {
  if (SUCCEEDED(hr)) return StoreIo::kOk;
  // A Win32 error wrapped in an HRESULT keeps its code, so a sharing violation during a write
  // still maps to kBusy.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return StoreIoOfError(HRESULT_CODE(hr), path);
  return hr == E_OUTOFMEMORY ? StoreIo::kNoMemory : StoreIo::kFailed;
}

}  // namespace

StoreIo StoreIoOfError(unsigned long error, const wchar_t* widePath) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return StoreIo::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING: return StoreIo::kBusy;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return StoreIo::kNoMemory;
    case ERROR_WRITE_PROTECT: return StoreIo::kDenied;
    case ERROR_ACCESS_DENIED: {
      // With no path given or no attributes readable, access denied falls through to kBusy.
      DWORD attributes = widePath ? GetFileAttributesW(widePath) : INVALID_FILE_ATTRIBUTES;
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return StoreIo::kDenied;
      return StoreIo::kBusy;
    }
    default: return StoreIo::kFailed;
  }
}

StoreIo CWinStoreFolder::Read(const char* path, size_t maxBytes, std::vector<unsigned char>* out) {
  out->clear();
  if (!path || !*path) return StoreIo::kFailed;
  CSmallStrW wide = WideFilePath(path);
  if (ReachesAnotherFile(wide)) return StoreIo::kMissing;
  // Without write sharing, a program that has the file open for writing makes this open fail with
  // a sharing violation, which maps to kBusy.
  CFileHandle file(CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return StoreIoOfError(GetLastError(), wide);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) return StoreIoOfError(GetLastError(), wide);
  // A size over maxBytes is refused before anything is allocated.
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes) return StoreIo::kTooLarge;
  try {
    out->resize(static_cast<size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return StoreIo::kNoMemory;
  }
  size_t done = 0;
  while (done < out->size()) {
    // ReadFile takes a 32-bit count, so reads go in chunks of at most 16 MiB (1 << 24 bytes); a 40
    // MiB file takes three reads of 16, 16 and 8 MiB.
    DWORD chunk = out->size() - done > (1u << 24) ? (1u << 24) : static_cast<DWORD>(out->size() - done);
    DWORD got = 0;
    if (!ReadFile(file.Get(), out->data() + done, chunk, &got, nullptr)) {
      StoreIo r = StoreIoOfError(GetLastError(), wide);
      out->clear();
      return r;
    }
    if (got == 0) break;  // shorter than it was a moment ago
    done += got;
  }
  // If the file shrank while being read, out is cut to the bytes actually read and the result is
  // still kOk.
  out->resize(done);
  return StoreIo::kOk;
}

StoreIo CWinStoreFolder::Write(const char* path, const unsigned char* bytes, size_t size, bool keepExisting) {
  if (!path || !*path) return StoreIo::kFailed;
  HRESULT hr = WriteFileAtomically(path, bytes, size, keepExisting ? WriteMode::kKeepExisting : WriteMode::kReplace);
  return OfHresult(hr, WideFilePath(path));
}

StoreIo CWinStoreFolder::Remove(const char* path) {
  if (!path || !*path) return StoreIo::kFailed;
  CSmallStrW wide = WideFilePath(path);
  if (ReachesAnotherFile(wide)) return StoreIo::kOk;  // no file has this name
  if (DeleteFileW(wide)) return StoreIo::kOk;
  StoreIo r = StoreIoOfError(GetLastError(), wide);
  return r == StoreIo::kMissing ? StoreIo::kOk : r;
}

StoreIo CWinStoreFolder::Move(const char* from, const char* to) {
  if (!from || !to) return StoreIo::kFailed;
  CSmallStrW wideTo = WideFilePath(to);
  if (MoveFileExW(WideFilePath(from), wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return StoreIo::kOk;
  // The error is judged against the target, so a read-only destination gives kDenied.
  return StoreIoOfError(GetLastError(), wideTo);
}

StoreIo CWinStoreFolder::Stamp(const char* path, FileStamp* out) {
  if (!path || !*path) return StoreIo::kFailed;
  CSmallStrW wide = WideFilePath(path);
  if (ReachesAnotherFile(wide)) return StoreIo::kMissing;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) return StoreIoOfError(GetLastError(), wide);
  // Size and write time are each joined from two 32-bit halves, the high half shifted up by 32
  // bits.
  out->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  out->writeTime =
      (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  return StoreIo::kOk;
}

CSmallStr CWinStorePlaces::DataFolder() { return GetDataFolder(identity_); }
CSmallStr CWinStorePlaces::CurrentFolder() { return GetCurrentFolder(); }
CSmallStr CWinStorePlaces::ScopeName(int scope) { return GetScopeName(scope); }
