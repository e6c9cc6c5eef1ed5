// Every binary we ship carries the build's one version, as Windows reads it (the file properties,
// an installer, a crash report's module list).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "base/version.h"

namespace {

// Splits the list on '|' and drops empty pieces, so "a||b" gives two files. The loop runs while at
// <= size so the last piece is taken: for "a|b", at goes 0, 2, then 4, which ends it.
std::vector<std::string> ShippedFiles() {
  std::vector<std::string> files;
  std::string list = SHIPPED_FILES;  // '|'-separated, as Wine sees them
  for (size_t at = 0; at <= list.size();) {
    size_t end = list.find('|', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) files.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return files;
}

std::wstring Wide(const char* text) { return Utf8ToWide(text).Text(); }

// Reads a binary's whole version block once, in the constructor; data_ stays empty when the file
// has none or the read fails.
class VersionResource {
 public:
  explicit VersionResource(const std::string& path) {
    std::wstring wide = Wide(path.c_str());
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &handle);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, data_.data())) data_.clear();
  }
  bool Present() const { return !data_.empty(); }
  const VS_FIXEDFILEINFO* Fixed() {
    void* p = nullptr;
    UINT n = 0;
    // The root query "\\" yields the fixed block; an answer shorter than VS_FIXEDFILEINFO counts
    // as missing.
    if (!VerQueryValueW(data_.data(), L"\\", &p, &n) || n < sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(p);
  }
  std::wstring Text(const wchar_t* name) {
    // Only the string table under this one key is read, so strings stored under any other key come
    // back as "(none)".
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* p = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(data_.data(), key.c_str(), &p, &n) || !p) return L"(none)";
    return static_cast<const wchar_t*>(p);
  }

 private:
  std::vector<unsigned char> data_;
};

TEST(VersionResources, EveryShippedBinaryCarriesTheProductVersion) {
  std::vector<std::string> files = ShippedFiles();
  ASSERT_GE(files.size(), 5u);
  // Major sits in the high word of the most significant DWORD and minor in its low word; patch
  // sits in the high word of the least significant DWORD, whose low word must be zero. For 2.3.4:
  // ms 0x00020003, ls 0x00040000.
  const DWORD ms = PRODUCT_VERSION_MAJOR << 16 | PRODUCT_VERSION_MINOR;
  const DWORD ls = PRODUCT_VERSION_PATCH << 16;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // With no backslash, npos + 1 wraps to 0 and the whole path is the name.
    std::wstring name = Wide(path.substr(path.find_last_of('\\') + 1).c_str());
    VersionResource v(path);
    ASSERT_TRUE(v.Present());
    const VS_FIXEDFILEINFO* fixed = v.Fixed();
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(ms, fixed->dwFileVersionMS);
    EXPECT_EQ(ls, fixed->dwFileVersionLS);
    EXPECT_EQ(ms, fixed->dwProductVersionMS);
    EXPECT_EQ(ls, fixed->dwProductVersionLS);
    // The check is case-sensitive: only a lowercase ".dll" suffix expects VFT_DLL, and every other
    // file expects VFT_APP.
    bool dll = name.size() > 4 && name.compare(name.size() - 4, 4, L".dll") == 0;
    EXPECT_EQ(dll ? static_cast<DWORD>(VFT_DLL) : static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    EXPECT_EQ(Wide(PRODUCT_VERSION), v.Text(L"FileVersion"));
    EXPECT_EQ(Wide(PRODUCT_VERSION), v.Text(L"ProductVersion"));
    EXPECT_EQ(Wide(PRODUCT_NAME), v.Text(L"ProductName"));
    EXPECT_EQ(Wide(PRODUCT_COPYRIGHT), v.Text(L"LegalCopyright"));
    EXPECT_EQ(name, v.Text(L"OriginalFilename"));
    std::wstring description = v.Text(L"FileDescription");
    // The description must begin with the product name, so find must return 0.
    EXPECT_EQ(0u, description.find(Wide(PRODUCT_NAME))) << "description: " << WideToUtf8(description.c_str()).Text();
  }
}

}  // namespace
