// Shared pieces of the Windows persistence tests: unique game names, folders cleaned up after a
// test, whole-file reads and writes, and decoding the store files.
#pragma once

#include <string>
#include <vector>

#include "base/smallstr.h"
#include "persist/save_set.h"

class CByteStream;
struct PackageDirectory;

using Bytes = std::vector<unsigned char>;

// A name no other test (nor another run of this one) uses: prefix, process id, a counter.
std::string UniqueName(const char* prefix);

// Removes a folder and everything in it; nothing happens when it is not there.
void RemoveTree(const std::string& path);

bool FileExists(const std::string& path);
bool ReadBytes(const std::string& path, Bytes* out);
std::string ReadText(const std::string& path);  // empty when unreadable
bool WriteBytes(const std::string& path, const Bytes& bytes);
inline bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, Bytes(text.begin(), text.end()));
}
// Names of the entries of folder (files and folders, without "." and "..").
std::vector<std::string> ListFolder(const std::string& folder);

// The entry of a store file as the player reads it: S_OK, kStoreNotFound (no readable file) or
// E_FAIL (not an archive, no such entry).
// directory (optional) keeps the parsed file.
HRESULT ReadFileEntry(const std::string& path, const char* entry, const char* key, CByteStream* out,
                      PackageDirectory* directory = nullptr);
// The saves of a set file, read the way the player reads them (ReadFileEntry, then
// CSaveManager::ReadFrom). The status of the first failing step.
HRESULT DecodeSaveFile(const std::string& path, const char* set, CSaveManager* out);

// The archive bytes of a save-set file holding saves under the entry name set.
Bytes SaveSetFileBytes(const char* set, const CSaveManager& saves);
