// Crash-safe replacement of a whole file. The new bytes go to a new temporary file in the same
// folder (created new, never over an existing file), which is flushed to disk and then renamed over
// the target in one step (MoveFileExW, replacing, write-through). A failure at any point leaves the
// old file whole; there is no fallback that writes over the old file in place. Temporary names are
// the target's name, "%tmp" and a tag of the writing process; those that a killed run left are
// removed by the next write of the same target (only those whose process is gone, or that nothing
// has written to for longer than any write takes, never those of another copy still writing).
#pragma once

#include <cstddef>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "base/smallstr.h"

// The steps of a write, in order.
enum class WriteStep { kTempCreated, kHalfWritten, kWritten, kFlushed, kReplaced };

// Tests: asked after every step; false stops the write right there, the way a killed process
// stops (the temporary file stays behind), and the write answers E_ABORT.
class IWriteStepProbe {
 public:
  virtual bool Continue(WriteStep step) = 0;

 protected:
  ~IWriteStepProbe() = default;
};

enum class WriteMode {
  kReplace,       // the target is replaced when it exists
  kKeepExisting,  // an existing target stays as it is (S_FALSE)
};

// path: narrow ANSI text. S_OK when the target holds exactly the bytes; otherwise the failure
// (HRESULT_FROM_WIN32 of the system's error). One attempt: the caller decides what to try again.
HRESULT WriteFileAtomically(const char* path, const unsigned char* bytes, size_t size,
                            WriteMode mode = WriteMode::kReplace, IWriteStepProbe* probe = nullptr);

// The wide form of a narrow path, as the file functions take it: beyond the usual path limit, a
// full path gets the prefix that lifts the limit.
CSmallStrW WideFilePath(const char* path);
