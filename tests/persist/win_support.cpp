/*
 * Windows helpers for the persistence tests: collision-free names, recursive folder removal,
 * whole-file byte and text I/O, folder listing, and reading or building store archives the way the
 * player does. ReadFileEntry is the shared read path. DecodeSaveFile runs it with kSavesKey and
 * then hands the stream to CSaveManager::ReadFrom. SaveSetFileBytes goes the other way: it
 * serialises saves with WriteTo and wraps them in a one-entry archive under the same set name and
 * kSavesKey.
 */
#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "base/status.h"
#include "content/package.h"
#include "persist/store_archive.h"
#include "persist/store_folder_win.h"
#include "persist/archiver.h"
#include "persist/store_names.h"
#include "win_support.h"

// Two calls in one process always differ by the counter, even within the same tick. Separate runs
// differ by process id or tick count.
std::string UniqueName(const char* prefix) {
  // Shared by every caller in the process and atomic, so concurrent tests still get distinct
  // values. Pre-increment makes the first suffix 1.
  static std::atomic<int> counter{0};
  return std::string(prefix) + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) +
         "_" + std::to_string(++counter);
}

// Depth-first: files are deleted and subfolders emptied before the folder itself is removed. Every
// failure is ignored silently.
void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      // Without this skip the recursion would walk into the folder itself or its parent.
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // Clears attributes such as read-only first, since DeleteFileA refuses read-only files.
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  // Also reached when the search failed; for a missing path this call simply fails and nothing
  // happens.
  RemoveDirectoryA(path.c_str());
}

// True for folders as well as files, since any readable attributes count.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool ReadBytes(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // Stream-buffer iterators copy raw bytes without skipping whitespace, so the file arrives
  // unchanged.
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

std::string ReadText(const std::string& path) {
  Bytes b;
  // An unreadable file and an empty file both yield an empty string.
  if (!ReadBytes(path, &b)) return std::string();
  return std::string(b.begin(), b.end());
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // False on a failed or short write. Empty bytes produce an empty file and return true.
  return static_cast<bool>(f);
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A missing folder returns the same empty list as an empty one.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

HRESULT ReadFileEntry(const std::string& path, const char* entry, const char* key, CByteStream* out,
                      PackageDirectory* directory) {
  CWinStoreFolder folder;
  CStoreFiles files(folder);
  PackageDirectory own;
  // A local directory is substituted when the caller passes none, so ReadStoreEntry always
  // receives a non-null directory.
  StoreRead r = ReadStoreEntry(files, path.c_str(), entry, key, directory ? directory : &own, out);
  if (r == StoreRead::kOk) return S_OK;
  // kNoFile and kUnreadable become kStoreNotFound; every other non-ok result becomes E_FAIL.
  return r == StoreRead::kNoFile || r == StoreRead::kUnreadable ? kStoreNotFound : E_FAIL;
}

HRESULT DecodeSaveFile(const std::string& path, const char* set, CSaveManager* out) {
  CByteStream stream;
  HRESULT hr = ReadFileEntry(path, set, kSavesKey, &stream);
  if (FAILED(hr)) return hr;
  return out->ReadFrom(&stream);
}

Bytes SaveSetFileBytes(const char* set, const CSaveManager& saves) {
  CByteStream records;
  saves.WriteTo(&records);
  CSmartBuffer built;
  // The record size is narrowed to int32_t. A build failure yields empty Bytes rather than an
  // error code.
  if (FAILED(BuildSingleEntryArchive(set, records.Data(), static_cast<int32_t>(records.Size()), kSavesKey, &built)))
    return Bytes();
  return Bytes(built.GetData(), built.GetData() + built.GetSize());
}
