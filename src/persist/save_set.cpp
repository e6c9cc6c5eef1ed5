/*
 * Holds a set's saves, each a slot with title and data text, with a byte total that SetSave,
 * RemoveSlot and ReadFrom keep in step with the list, so RecordBytes and RecordBytesWith need no
 * walk over it. WriteTo and ReadFrom move the list through a byte stream, and MergeChanges replays
 * one set onto another.
 */
#include "persist/save_set.h"

namespace {

// A save takes at least its slot and two text lengths.
constexpr uint64_t kMinSaveBytes = 4 + 4 + 4;

// Title "abc" and data "hello" count 12 + 3 + 5 = 20.
uint64_t BytesOf(const CSave& s) {
  return kMinSaveBytes + static_cast<uint64_t>(s.title.GetLength()) + static_cast<uint64_t>(s.data.GetLength());
}

}  // namespace

// The bytes of the save that would be replaced come back off. With a total of 24 holding that
// 20-byte save, RecordBytesWith(its slot, 2, 2) gives 24 + 16 - 20 = 20.
uint64_t CSaveManager::RecordBytesWith(int slot, uint64_t titleBytes, uint64_t dataBytes) const {
  uint64_t total = recordBytes_ + kMinSaveBytes + titleBytes + dataBytes;
  for (const CSave& s : saves_)
    if (s.slot == slot) return total - BytesOf(s);
  return total;
}

void CSaveManager::SetSave(int slot, const char* title, const char* data) {
  // The texts are made first: sharing them afterwards cannot fail.
  CSmallStr newTitle(title), newData(data);
  for (CSave& s : saves_) {
    if (s.slot == slot) {
      // Taken off before the texts change and added after, so the total follows the stored save.
      recordBytes_ -= BytesOf(s);
      s.title = newTitle;
      s.data = newData;
      recordBytes_ += BytesOf(s);
      return;
    }
  }
  saves_.emplace_back(slot, newTitle, newData);
  recordBytes_ += BytesOf(saves_.back());
}

HRESULT CSaveManager::RemoveSlot(int slot) {
  for (auto it = saves_.begin(); it != saves_.end(); ++it) {
    if (it->slot == slot) {
      recordBytes_ -= BytesOf(*it);
      saves_.erase(it);
      return S_OK;
    }
  }
  return E_FAIL;
}

void MergeChanges(CSaveManager* base, const CSaveManager& changes, const std::set<int32_t>& touched) {
  for (int32_t slot : touched)
    if (!changes.GetData(slot, nullptr)) base->RemoveSlot(slot);
  for (const CSave& s : changes.Saves()) base->SetSave(s.slot, s.title.Text(), s.data.Text());
}

bool CSaveManager::GetData(int slot, CSmallStr* data) const {
  for (const CSave& s : saves_) {
    if (s.slot == slot) {
      if (data) *data = s.data;
      return true;
    }
  }
  return false;
}

HRESULT CSaveManager::WriteTo(CByteStream* stream) const {
  HRESULT hr = WriteCount(stream, static_cast<uint32_t>(saves_.size()));
  for (auto it = saves_.begin(); SUCCEEDED(hr) && it != saves_.end(); ++it) {
    hr = WriteCount(stream, static_cast<uint32_t>(it->slot));
    if (SUCCEEDED(hr)) hr = it->title.WriteTo(stream);
    if (SUCCEEDED(hr)) hr = it->data.WriteTo(stream);
  }
  return hr;
}

// A save whose fields cannot all be read is left out; those before it stay.
HRESULT CSaveManager::ReadFrom(CByteStream* stream) {
  uint32_t count = 0;
  if (FAILED(ReadCount(stream, &count))) return E_FAIL;
  saves_.clear();
  // Four bytes for the count, as for an empty set.
  recordBytes_ = 4;
  // Checked before any save is built: 1000 saves need at least 12000 bytes left.
  if (count * kMinSaveBytes > stream->Remaining()) return E_FAIL;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = 0;
    CSmallStr title, data;
    HRESULT hr = ReadCount(stream, &slot);
    if (SUCCEEDED(hr)) hr = ReadText(stream, &title);
    if (SUCCEEDED(hr)) hr = ReadText(stream, &data);
    if (FAILED(hr)) return hr;
    saves_.emplace_back(static_cast<int32_t>(slot), title, data);
    recordBytes_ += BytesOf(saves_.back());
  }
  return S_OK;
}

void CSaveManager::ToXml(CSmallStr* out) const {
  CSmallStr text("<saves>\n");
  for (const CSave& s : saves_) {
    text.Append("\t<save n=\"");
    text.Append(s.title.Text());
    text.Append("\" s=\"");
    text.AppendInt(s.slot);
    text.Append("\"/>\n");
  }
  text.Append("</saves>");
  *out = text;
}
