// Parses arbitrary bytes as a package and extracts every entry with and without the content
// key, then looks every entry up the way the file loader does.
#include <cstdint>
#include <cstring>
#include <memory>

#include "content/package.h"
#include "content/package_index.h"
#include "content/paths.h"

namespace {

// An exactly sized copy, so the sanitizer sees any read past the end.
class FuzzBytes : public CBaseBuffer {
 public:
  FuzzBytes(const uint8_t* data, size_t size) {
    data_ = new unsigned char[size ? size : 1];
    if (size) std::memcpy(data_, data, size);
    size_ = static_cast<int32_t>(size);
  }
  ~FuzzBytes() override { delete[] data_; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  PackageDirectory dir;
  if (!ParsePackage(std::make_unique<FuzzBytes>(data, size), &dir)) return 0;
  PackageIndex index(dir);
  for (int i = 0; i < dir.count; ++i) {
    CSmartBuffer out;
    ExtractEntry(&dir, i, kDefaultContentKey, &out);
    ExtractEntry(&dir, i, nullptr, &out);
    CSmallStr folded = FoldContentName(dir.entries[i].name);
    CSmallStr folder;
    bool hasFolder = false;
    LookupInPackage(&dir, &index, folded, kDefaultContentKey, &out, &folder, &hasFolder);
    int slash = folded.ReverseFind('\\');
    if (slash >= 0) LookupInPackage(&dir, &index, folded.Mid(slash + 1), nullptr, &out, &folder, &hasFolder);
  }
  return 0;
}
