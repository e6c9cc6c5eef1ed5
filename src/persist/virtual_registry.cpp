#include "persist/virtual_registry.h"

#include <cstring>

namespace {

// A pair takes at least its two length fields.
constexpr uint64_t kMinPairBytes = 8;

// Map keys always hold text: a string without text breaks the ordering (it compares below
// everything, itself included), and a name read with an embedded zero byte is the name up to it,
// as SetValue would store it.
CSmallStr KeyOf(const CSmallStr& name) {
  if (name.RawText() && std::strlen(name.RawText()) == static_cast<size_t>(name.GetLength())) return name;
  return CSmallStr(name.Text());
}

}  // namespace

void CVirtualRegistryManager::SetValue(const char* name, const char* value) {
  values_[CSmallStr(name ? name : "")] = CSmallStr(value ? value : "");
}

bool CVirtualRegistryManager::GetValue(const char* name, CSmallStr* value) const {
  if (!name) return false;
  auto it = values_.find(CSmallStr(name));
  if (it == values_.end()) return false;
  if (value) *value = it->second;
  return true;
}

HRESULT CVirtualRegistryManager::WriteTo(CByteStream* stream) const {
  HRESULT hr = WriteCount(stream, static_cast<uint32_t>(values_.size()));
  for (auto it = values_.begin(); SUCCEEDED(hr) && it != values_.end(); ++it) {
    hr = it->first.WriteTo(stream);
    if (SUCCEEDED(hr)) hr = it->second.WriteTo(stream);
  }
  return hr;
}

// A value keeps its bytes as read; a pair that cannot be read whole is left out.
HRESULT CVirtualRegistryManager::ReadFrom(CByteStream* stream) {
  uint32_t count = 0;
  if (FAILED(ReadCount(stream, &count))) return E_FAIL;
  values_.clear();
  if (count * kMinPairBytes > stream->Remaining()) return E_FAIL;
  for (uint32_t i = 0; i < count; ++i) {
    CSmallStr name, value;
    HRESULT hr = ReadText(stream, &name);
    if (SUCCEEDED(hr)) hr = ReadText(stream, &value);
    if (FAILED(hr)) return hr;
    values_[KeyOf(name)] = value;
  }
  return S_OK;
}
