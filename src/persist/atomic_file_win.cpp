#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>

#include "base/text.h"
#include "framework/handles.h"
#include "persist/atomic_file_win.h"

namespace {

constexpr int kNameAttempts = 16;
// A temporary file nothing has written to for this long belongs to no write under way, whoever
// made it: the largest store file is written in seconds.
constexpr uint64_t kAbandonedAfter100ns = 10ull * 60 * 1000 * 1000 * 10;
const wchar_t kTempMarker[] = L"%tmp";

std::atomic<unsigned> g_tempCounter{0};

HRESULT FromError(DWORD error) { return error ? HRESULT_FROM_WIN32(error) : E_FAIL; }

uint64_t Ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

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

unsigned HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
  if (c >= L'a' && c <= L'f') return static_cast<unsigned>(c - L'a' + 10);
  if (c >= L'A' && c <= L'F') return static_cast<unsigned>(c - L'A' + 10);
  return 16;
}

// The writing process's id from a tag ("%08lx%08lx-"); false when the text is no tag.
bool TagProcess(const wchar_t* tag, DWORD* pid) {
  unsigned long value = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned digit = HexValue(tag[i]);
    if (digit > 15) return false;
    value = value * 16 + digit;
  }
  *pid = static_cast<DWORD>(value);
  return true;
}

// Whether the process that made a temporary file (created at made) may still be writing it. Ids are
// reused quickly: a process of that id that started after the file was made is another one.
bool WriterMayLive(DWORD pid, const FILETIME& made) {
  CKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to ask
  DWORD code = 0;
  FILETIME created, exited, kernel, user;
  bool alive = GetExitCodeProcess(process.Get(), &code) && code == STILL_ACTIVE;
  if (alive && GetProcessTimes(process.Get(), &created, &exited, &kernel, &user) && Ticks(created) > Ticks(made))
    alive = false;
  return alive;
}

// Temporary files of this target that a killed run left. Those of this process belong to writes
// still under way (on another thread), and so may those of another live process (a second copy of
// the game): both are kept, unless nothing has written to them for longer than any write takes.
void RemoveLeftovers(const CSmallStrW& target, const wchar_t* ownTag) {
  CSmallStrW pattern(target);
  pattern.Append(kTempMarker);
  pattern.Append(L'*');
  CSmallStrW folder(target.Text(), static_cast<int>(FilePart(target) - target.Text()));
  CSmallStrW prefix(FilePart(target));
  prefix.Append(kTempMarker);
  WIN32_FIND_DATAW found;
  CFindHandle find(FindFirstFileW(pattern, &found));
  if (!find) return;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  const uint64_t now = Ticks(nowTime);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // The pattern also matches short names; only our own naming counts.
    if (!StartsWithNoCase(found.cFileName, prefix)) continue;
    const wchar_t* tag = found.cFileName + prefix.GetLength();
    if (std::wcsstr(tag, ownTag) == tag) continue;
    bool abandoned = now > Ticks(found.ftLastWriteTime) && now - Ticks(found.ftLastWriteTime) > kAbandonedAfter100ns;
    DWORD pid = 0;
    if (!abandoned && TagProcess(tag, &pid) && WriterMayLive(pid, found.ftCreationTime)) continue;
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
  if (MoveFileExW(temp, target, flags)) return S_OK;
  DWORD error = GetLastError();
  if (mode == WriteMode::kKeepExisting && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return S_FALSE;
  return FromError(error);
}

}  // namespace

CSmallStrW WideFilePath(const char* path) {
  CSmallStrW wide = AnsiToWide(path);
  // "\\?\" takes the path as it is: only for a full path with a drive, whose separators are '\\'.
  const wchar_t* p = wide.Text();
  bool full = wide.GetLength() > 3 && p[1] == L':' && p[2] == L'\\';
  if (wide.GetLength() < MAX_PATH - 12 || !full || std::wcschr(p, L'/')) return wide;
  CSmallStrW prefixed(L"\\\\?\\");
  prefixed.Append(wide);
  return prefixed;
}

HRESULT WriteFileAtomically(const char* path, const unsigned char* bytes, size_t size, WriteMode mode,
                            IWriteStepProbe* probe) {
  if (!path || !*path || (!bytes && size)) return E_INVALIDARG;
  CSmallStrW target = WideFilePath(path);
  if (target.IsEmpty()) return E_INVALIDARG;

  const wchar_t* ownTag = ProcessTag();
  RemoveLeftovers(target, ownTag);

  // A name of our own that nothing else uses: CREATE_NEW never opens an existing file.
  CFileHandle file;
  CSmallStrW temp;
  DWORD error = 0;
  for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, 32, L"%ls%ls%08x", kTempMarker, ownTag, g_tempCounter.fetch_add(1));
    temp = target;
    temp.Append(suffix);
    file.Reset(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return FromError(error);
    }
  }
  if (!file) return FromError(error);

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
  file.Reset();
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
