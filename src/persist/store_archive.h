// Reading and writing the player's store files: archives (the package container) with one entry per
// save set, table or registry scope, read and written whole through CStoreFiles. Reading tells apart
// what a store must treat differently: no file (start empty), damage (start empty; the next change
// rewrites the file), and a file that is there but cannot be read now or not for lack of memory
// (change nothing on disk). Portable.
#pragma once

#include "base/hresult.h"
#include "content/package.h"
#include "persist/byte_stream.h"
#include "persist/store_files.h"

enum class StoreRead {
  kOk,
  kNoFile,
  kUnreadable,  // there, but held by another program or not readable by this user
  kDamaged,     // not an archive, no such entry, does not extract, or beyond the size bounds
  kNoMemory,
};

// The archive at path into directory (which then owns its bytes; cleared on failure).
StoreRead ReadStoreFile(CStoreFiles& files, const char* path, PackageDirectory* directory);
// The same for a file read directly, not through what the stores keep (a file to carry over).
StoreRead ReadStoreFileDirect(IStoreFolder& folder, const char* path, PackageDirectory* directory);
// The entry of a parsed store file (ASCII case ignored, '/' and '\\' alike) into out, positioned at
// its start.
StoreRead ReadStoreEntry(PackageDirectory* directory, const char* entryName, const char* key, CByteStream* out);
// Both steps.
StoreRead ReadStoreEntry(CStoreFiles& files, const char* path, const char* entryName, const char* key,
                         PackageDirectory* directory, CByteStream* out);

// Writes an archive at path: every entry of old (the file as it was read; null or empty for a
// new file) with entryName's replaced by record, or appended. E_OUTOFMEMORY when the record or the
// file would pass the size bounds, or memory runs out; E_ACCESSDENIED when the file cannot be
// written as things stand (read-only); E_FAIL otherwise. S_OK also when the write is kept to be
// tried again (another program holds the file).
HRESULT WriteStoreFile(CStoreFiles& files, const char* path, PackageDirectory* old, const char* entryName,
                       const CByteStream& record, const char* key);

// The status a failed write of a store file answers.
HRESULT StatusOfWrite(StoreIo io);
