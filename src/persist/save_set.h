// Saved games of one save set: the records, their file entry and the list text the movie gets.
// Portable.
#pragma once

#include <cstdint>
#include <list>
#include <set>

#include "base/hresult.h"
#include "base/smallstr.h"
#include "persist/byte_stream.h"

class CSave {
 public:
  CSave() = default;
  CSave(int slot, const CSmallStr& title, const CSmallStr& data) : slot(slot), title(title), data(data) {}
  virtual ~CSave() = default;

  int32_t slot = 0;
  CSmallStr title;  // UTF-8
  CSmallStr data;   // UTF-8
};

class CSaveManager {
 public:
  CSaveManager() = default;
  CSaveManager(const CSaveManager& other) = default;  // the writer snapshots a set by copying it
  CSaveManager& operator=(const CSaveManager& other) = default;
  virtual ~CSaveManager() = default;

  // The first save with the slot gets the new title and data in place; else a save is appended.
  // When memory runs out (std::bad_alloc) the set is as it was.
  void SetSave(int slot, const char* title, const char* data);
  // Removes the first save with the slot; E_FAIL when there is none.
  HRESULT RemoveSlot(int slot);
  // The data of the first save with the slot; false when there is none.
  bool GetData(int slot, CSmallStr* data) const;

  // The entry format: a 32-bit count, then per save the slot, the title and the data.
  HRESULT WriteTo(CByteStream* stream) const;
  // E_FAIL when the stream has no count or a count its remaining bytes cannot hold (checked before
  // anything is allocated); otherwise the list is replaced and a failing field read ends it with
  // that status.
  HRESULT ReadFrom(CByteStream* stream);
  // "<saves>\n", "\t<save n=\"TITLE\" s=\"SLOT\"/>\n" per save, "</saves>"; the title unescaped.
  void ToXml(CSmallStr* out) const;

  const std::list<CSave>& Saves() const { return saves_; }
  // The bytes WriteTo gives.
  uint64_t RecordBytes() const { return recordBytes_; }
  // RecordBytes after SetSave(slot, title, data) (titleBytes and dataBytes long).
  uint64_t RecordBytesWith(int slot, uint64_t titleBytes, uint64_t dataBytes) const;

 private:
  std::list<CSave> saves_;
  uint64_t recordBytes_ = 4;  // the count
};

// Changes made to a set whose file could not be read: the saves stored since (changes) and every
// slot stored or removed since (touched). Merged into the file's saves once it can be read: touched
// slots take their state from changes (stored: set in place or appended in the order of changes;
// absent: removed), every other save of the file stays.
void MergeChanges(CSaveManager* base, const CSaveManager& changes, const std::set<int32_t>& touched);
