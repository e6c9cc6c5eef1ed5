#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "content/paths_win.h"
#include "framework/handles.h"
#include "persist/data_folder.h"
#include "persist/data_folder_rules.h"
#include "script/game_identity.h"

namespace {

using ConvertSddlFn = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
using SetNamedSecurityFn = DWORD(WINAPI*)(LPSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
using GetDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, LPBOOL, PACL*, LPBOOL);

// The security functions are looked up, not imported: the 95 family has none of them.
template <class Fn>
Fn Advapi(const char* name) {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  if (!advapi) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(advapi, name)));
}

bool IsNtFamily(DWORD* major) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(&info)) return true;
  if (major) *major = info.dwMajorVersion;
  return info.dwPlatformId >= VER_PLATFORM_WIN32_NT;
}

// The "D:" descriptor: an access list without entries of its own, so the folder keeps only what
// it inherits; empty where the system cannot make one.
CLocalMemory EmptyDaclDescriptor() {
  DWORD major = 0;
  if (!IsNtFamily(&major) || major < 4) return CLocalMemory();
  auto convert = Advapi<ConvertSddlFn>("ConvertStringSecurityDescriptorToSecurityDescriptorA");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!convert || !convert("D:", SDDL_REVISION_1, &descriptor, nullptr)) return CLocalMemory();
  return CLocalMemory(descriptor);
}

CSmallStr FolderPath(int csidl) {
  char buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return CSmallStr();
  return CSmallStr(buffer);
}

}  // namespace

CSmallStr GetStoreBaseFolder() {
  if (IsNtFamily(nullptr)) return FolderPath(CSIDL_APPDATA);
  CSmallStr folder = FolderPath(CSIDL_WINDOWS);
  if (folder.IsEmpty()) folder = FolderPath(CSIDL_WINDOWS);
  return folder;
}

bool SetFolderAccess(const char* path, void* securityDescriptor) {
  if (!path || !securityDescriptor || !IsNtFamily(nullptr)) return false;
  auto setNamed = Advapi<SetNamedSecurityFn>("SetNamedSecurityInfoA");
  auto getDacl = Advapi<GetDaclFn>("GetSecurityDescriptorDacl");
  if (!setNamed || !getDacl) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!getDacl(securityDescriptor, &present, &dacl, &defaulted)) return false;
  CSmallStr copy(path);  // the function takes a writable text
  std::vector<char> writable(copy.Text(), copy.Text() + copy.GetLength() + 1);
  // Unprotected: a folder whose inheritance was turned off gets it back, so that it ends up with
  // exactly the inherited entries rather than none at all.
  return setNamed(writable.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                  nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

CSmallStr GetDataFolder(const CGameIdentity& identity) {
  CLocalMemory descriptor = EmptyDaclDescriptor();
  CSmallStr path = GetStoreBaseFolder();
  if (!path.IsEmpty()) CreateFolderPath(path);
  path.Append('\\');
  path.Append(identity.Provider());
  CreateFolderPath(path);
  // Also a maker folder that existed before loses the explicit entries it had.
  if (descriptor.Get()) SetFolderAccess(path, descriptor.Get());
  path.Append('\\');
  path.Append(SafeSavesPath(identity.SavesFolderName()));
  CreateFolderPath(path);
  return path;
}

CSmallStr DataFolderPath(const CGameIdentity& identity) { return DataFolderPathIn(GetStoreBaseFolder(), identity); }

CSmallStr DataFolderPathIn(const CSmallStr& base, const CGameIdentity& identity) {
  CSmallStr path = base;
  path.Append('\\');
  path.Append(identity.Provider());
  path.Append('\\');
  path.Append(SafeSavesPath(identity.SavesFolderName()));
  return path;
}

CSmallStr GetCurrentFolder() {
  char buffer[MAX_PATH] = {};
  DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
  if (n == 0 || n >= MAX_PATH) return CSmallStr();
  return CSmallStr(buffer);
}

CSmallStr GetScopeName(int scope) {
  if (scope != 0) return CSmallStr(".DEFAULT");
  std::vector<char> buffer(32767, 0);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!GetUserNameA(buffer.data(), &size)) return CSmallStr();
  return CSmallStr(buffer.data());
}
