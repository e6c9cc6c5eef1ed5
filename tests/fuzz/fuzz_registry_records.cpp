// Virtual-registry files and scopes from arbitrary bytes. The entry is not canonical (names are
// sorted, repeated once, cut at a zero byte), so what decodes must be stable from its first write.
#include "persist/store_names.h"
#include "persist/virtual_registry.h"
#include "store_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 24) return 0;
  using store_fuzz::Require;
  auto write = [](const CVirtualRegistryManager& r, CByteStream* out) { return r.WriteTo(out); };
  auto exercise = [](const CVirtualRegistryManager& scope, const unsigned char*, size_t) {
    const CSmallStr* last = nullptr;
    for (const auto& v : scope.Values()) {
      CSmallStr value;
      Require(scope.GetValue(v.first.Text(), &value));
      if (last) Require(std::strcmp(last->Text(), v.first.Text()) < 0);
      last = &v.first;
    }
  };
  store_fuzz::FuzzStoreFile<CVirtualRegistryManager>(data, size, kRegistryKey, false, write, exercise);
  return 0;
}
