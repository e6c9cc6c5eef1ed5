#include <windows.h>

#include <atomic>
#include <cwchar>

#include "base/text.h"
#include "persist/atomic_file_win.h"

namespace {

constexpr DWORD kRetryForMs = 1500;
constexpr DWORD kRetryPauseMs = 25;
constexpr int kNameAttempts = 16;
const wchar_t kTempMarker[] = L"%tmp";

std::atomic<unsigned> g_tempCounter{0};

class CFileHandle {
 public:
  CFileHandle() = default;
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;
  ~CFileHandle() { Close(); }
  void Reset(HANDLE h) {
    Close();
    handle_ = h;
  }
  HANDLE Get() const { return handle_; }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (IsOpen()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class CFindHandle {
 public:
  explicit CFindHandle(HANDLE h) : handle_(h) {}
  CFindHandle(const CFindHandle&) = delete;
  CFindHandle& operator=(const CFindHandle&) = delete;
  ~CFindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Another process (a virus scanner, a backup tool) holding the file for a moment.
bool IsTransient(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_DELETE_PENDING: return true;
    default: return false;
  }
}

HRESULT FromError(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

class CDeadline {
 public:
  CDeadline() : start_(GetTickCount()) {}
  // Pauses and answers true while time is left.
  bool PauseAndContinue() const {
    if (GetTickCount() - start_ >= kRetryForMs) return false;
    Sleep(kRetryPauseMs);
    return true;
  }

 private:
  DWORD start_;
};

const wchar_t* FilePart(const CSmallStrW& path) {
  const wchar_t* p = path.Text();
  const wchar_t* part = p;
  for (; *p; ++p)
    if (*p == L'\\' || *p == L'/') part = p + 1;
  return part;
}

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (towlower(*text) != towlower(*prefix)) return false;
  return true;
}

// This process's part of its temporary names: the process id and the time of the first write, since
// Windows (and Wine all the more) gives a dead process's id to a new one.
const wchar_t* ProcessTag() {
  static const struct Tag {
    wchar_t text[24];
    Tag() {
      std::swprintf(text, 24, L"%08lx%08lx-", static_cast<unsigned long>(GetCurrentProcessId()),
                    static_cast<unsigned long>(GetTickCount()));
    }
  } tag;
  return tag.text;
}

// Temporary files of this target that a killed run left. Those of this process belong to writes
// still under way (on another thread) and are kept.
void RemoveLeftovers(const CSmallStrW& target, const wchar_t* ownTag) {
  CSmallStrW pattern(target);
  pattern.Append(kTempMarker);
  pattern.Append(L'*');
  CSmallStrW folder(target.Text(), static_cast<int>(FilePart(target) - target.Text()));
  CSmallStrW prefix(FilePart(target));
  prefix.Append(kTempMarker);
  WIN32_FIND_DATAW found;
  CFindHandle find(FindFirstFileW(pattern, &found));
  if (find.Get() == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The pattern also matches short names; only our own naming counts.
    if (!StartsWithNoCase(found.cFileName, prefix)) continue;
    if (std::wcsstr(found.cFileName + prefix.GetLength(), ownTag) == found.cFileName + prefix.GetLength()) continue;
    CSmallStrW leftover(folder);
    leftover.Append(found.cFileName);
    DeleteFileW(leftover);
  } while (FindNextFileW(find.Get(), &found));
}

bool WriteAll(HANDLE file, const unsigned char* bytes, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(file, bytes, chunk, &done, nullptr) || done == 0) return false;
    bytes += done;
    size -= done;
  }
  return true;
}

// Puts temp in target's place in one rename: the name holds the old file or the new one, never
// neither. (ReplaceFileW is not used: Wine moves the old file aside before moving the new one in,
// so a process killed between the two leaves no file under the name.) S_FALSE when mode keeps an
// existing target.
HRESULT PutInPlace(const CSmallStrW& temp, const CSmallStrW& target, WriteMode mode) {
  DWORD flags = MOVEFILE_WRITE_THROUGH | (mode == WriteMode::kReplace ? MOVEFILE_REPLACE_EXISTING : 0);
  CDeadline deadline;
  for (;;) {
    if (MoveFileExW(temp, target, flags)) return S_OK;
    DWORD error = GetLastError();
    if (mode == WriteMode::kKeepExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
      return S_FALSE;
    if (!IsTransient(error) || !deadline.PauseAndContinue()) return FromError(error);
  }
}

}  // namespace

bool PathExists(const char* path) { return path && GetFileAttributesW(AnsiToWide(path)) != INVALID_FILE_ATTRIBUTES; }

HRESULT DeleteFileRetrying(const char* path) {
  if (!path || !*path) return E_INVALIDARG;
  CSmallStrW wide = AnsiToWide(path);
  CDeadline deadline;
  for (;;) {
    if (DeleteFileW(wide)) return S_OK;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return S_OK;
    if (!IsTransient(error) || !deadline.PauseAndContinue()) return FromError(error);
  }
}

HRESULT WriteFileAtomically(const char* path, const unsigned char* bytes, size_t size, WriteMode mode,
                            IWriteStepProbe* probe) {
  if (!path || !*path || (!bytes && size)) return E_INVALIDARG;
  CSmallStrW target = AnsiToWide(path);
  if (target.IsEmpty()) return E_INVALIDARG;

  const wchar_t* ownTag = ProcessTag();
  RemoveLeftovers(target, ownTag);

  // A name of our own that nothing else uses: CREATE_NEW never opens an existing file.
  CFileHandle file;
  CSmallStrW temp;
  DWORD error = 0;
  for (int attempt = 0; attempt < kNameAttempts && !file.IsOpen(); ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"%ls%ls%08x", kTempMarker, ownTag, g_tempCounter.fetch_add(1));
    temp = target;
    temp.Append(suffix);
    file.Reset(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return FromError(error);
    }
  }
  if (!file.IsOpen()) return FromError(error);

  auto stopped = [probe](WriteStep step) { return probe && !probe->Continue(step); };
  if (stopped(WriteStep::kTempCreated)) return E_ABORT;
  size_t half = size / 2;
  bool ok = WriteAll(file.Get(), bytes, half);
  if (ok && stopped(WriteStep::kHalfWritten)) return E_ABORT;
  ok = ok && WriteAll(file.Get(), bytes + half, size - half);
  if (ok && stopped(WriteStep::kWritten)) return E_ABORT;
  ok = ok && FlushFileBuffers(file.Get());
  if (ok && stopped(WriteStep::kFlushed)) return E_ABORT;
  if (!ok) error = GetLastError();
  file.Close();
  if (!ok) {
    DeleteFileW(temp);
    return FromError(error);
  }

  HRESULT hr = PutInPlace(temp, target, mode);
  if (hr != S_OK) {
    DeleteFileW(temp);
    return hr;
  }
  if (stopped(WriteStep::kReplaced)) return E_ABORT;
  return S_OK;
}
