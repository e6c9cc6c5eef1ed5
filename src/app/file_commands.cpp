#include <windows.h>

#include "app/file_commands.h"

#include "content/file_loader.h"
#include "content/paths.h"
#include "content/paths_win.h"

HRESULT CFileCommands::CreateFolders(const char* path, int isFileName) {
  if (!path) return E_INVALIDARG;
  CSmallStr folder(path);
  if (isFileName) {
    char full[MAX_PATH];
    char* file_part = nullptr;
    DWORD n = ::GetFullPathNameA(path, MAX_PATH, full, &file_part);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    folder = file_part ? CSmallStr(full, static_cast<int>(file_part - full)) : CSmallStr(full);
  }
  // Only the levels before a separator: a last name without one is a file's, not a folder's.
  return CreateFolderPath(CutAtFileName(folder)) ? S_OK : E_FAIL;
}

HRESULT CFileCommands::GetExecutableFolder(CSmallStr* out) {
  if (!out) return E_INVALIDARG;
  *out = loader_.GameFolder();
  return S_OK;
}
