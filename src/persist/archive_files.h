// The file procedures through which every store reads and writes its archive file: one entry of
// a file into a stream, a stream as a one-entry file, and a file rewritten with one entry
// replaced. Writes are crash-safe (WriteFileAtomically): the old file stays whole on failure.
#pragma once

#include "base/hresult.h"
#include "persist/byte_stream.h"

struct IFileLoader2;
struct PackageDirectory;

// Reads the archive at path (an absolute path, through the loader's LoadFromDisk), finds the
// entry (ASCII case ignored) and hands its bytes to out, positioned at the start. directory is
// left holding the parsed file for a later ReplaceArchiveEntry (emptied when the file does not
// parse). E_ACCESSDENIED: the file cannot be read; E_FAIL: it is empty, not an archive, or has no
// such entry (or it does not extract with key).
HRESULT ReadEntryToStream(IFileLoader2* loader, const char* path, const char* entryName, const char* key,
                          PackageDirectory* directory, CByteStream* out);

// Writes the whole content of stream as the only entry of a new archive at path.
HRESULT WriteStreamArchive(const CByteStream& stream, const char* path, const char* entryName, const char* key);

// Writes an archive at path holding every entry of directory (the file as it was read; may be
// empty) with the entry entryName replaced by the content of stream, or appended.
HRESULT ReplaceArchiveEntry(const CByteStream& stream, const char* path, const char* entryName, const char* key,
                            PackageDirectory* directory);
