// One scope of the virtual registry: names and values, ordered byte by byte. Portable.
#pragma once

#include <map>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "persist/byte_stream.h"

class CVirtualRegistryManager {
 public:
  CVirtualRegistryManager() = default;
  virtual ~CVirtualRegistryManager() = default;

  void SetValue(const char* name, const char* value);
  bool GetValue(const char* name, CSmallStr* value) const;

  // The count, then every name and value in name order.
  HRESULT WriteTo(CByteStream* stream) const;
  // E_FAIL when the stream has no count or one its remaining bytes cannot hold; otherwise the map
  // is replaced (a repeated name keeps its last value) and a failing read ends it with that status.
  HRESULT ReadFrom(CByteStream* stream);

  const std::map<CSmallStr, CSmallStr>& Values() const { return values_; }

 private:
  std::map<CSmallStr, CSmallStr> values_;
};
