// Reading a store's file from the data folder, with the carry-over copy: a store file that the data
// folder lacks but the current folder has is put into the data folder on first use.
#pragma once

#include "base/hresult.h"
#include "base/smallstr.h"
#include "persist/byte_stream.h"

struct IFileLoader2;
struct PackageDirectory;

// folder, a backslash and the file name.
CSmallStr InFolder(const CSmallStr& folder, const char* fileName);

// ReadEntryToStream of path (folder\fileName). When the file cannot be read and carryOver is set,
// the current folder's file of that name is first copied to path (never over a file that is there,
// crash-safe) and read from there.
HRESULT ReadStoreEntry(IFileLoader2* loader, const CSmallStr& path, const char* fileName, bool carryOver,
                       const char* entryName, const char* key, PackageDirectory* directory, CByteStream* out);
