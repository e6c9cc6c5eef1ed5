/*
 * Finds an already folded name in one parsed package, first as an exact name, then as the tail
 * after a backslash of an entry's name. PackageIndex copies every lower-cased name into one string
 * and keys hash maps by views into it; the suffix map is built only on the first suffix lookup.
 * Without an index, the directory is scanned in order instead. Lookup runs this sequence for both
 * LookupInPackage forms, which differ only in how an entry's bytes are extracted, and reports the
 * matched entry's folder.
 */
#include "content/package_index.h"

#include <cstring>

// Lower-cases the name and turns '/' into '\\', the same form the parser and PackageIndex store.
CSmallStr FoldContentName(const char* name) {
  CSmallStr s(name);
  s.MakeLower();
  s.Replace('/', '\\');
  return s;
}

PackageIndex::PackageIndex(const PackageDirectory& directory) {
  starts_.reserve(static_cast<size_t>(directory.count));
  for (int i = 0; i < directory.count; ++i) {
    starts_.push_back(names_.size());
    for (const char* c = directory.entries[i].name; *c; ++c) {
      char ch = *c;
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      names_.push_back(ch);  // '/' was already turned into '\\' by the parser
    }
    names_.push_back('\0');
  }
  // Views into names_ stay valid: it is not changed after this point.
  exact_.reserve(starts_.size());
  for (size_t i = 0; i < starts_.size(); ++i)
    exact_.emplace(std::string_view(names_.data() + starts_[i]), static_cast<int>(i));  // first wins
}

int PackageIndex::FindExact(std::string_view folded) const {
  auto it = exact_.find(folded);
  return it == exact_.end() ? -1 : it->second;
}

void PackageIndex::BuildSuffixes() const {
  // The flag is set before building. The map only refers into names_, which no longer changes.
  suffixBuilt_ = true;
  for (size_t i = 0; i < starts_.size(); ++i) {
    std::string_view name(names_.data() + starts_[i]);
    for (size_t j = 0; j < name.size(); ++j)
      if (name[j] == '\\') suffix_.emplace(name.substr(j + 1), static_cast<int>(i));  // first wins
  }
}

int PackageIndex::FindSuffix(std::string_view folded) const {
  if (!suffixBuilt_) BuildSuffixes();
  auto it = suffix_.find(folded);
  return it == suffix_.end() ? -1 : it->second;
}

namespace {

int ScanSuffix(const PackageDirectory& directory, const char* folded) {
  size_t q = std::strlen(folded);
  for (int i = 0; i < directory.count; ++i) {
    CSmallStr name = FoldContentName(directory.entries[i].name);
    size_t n = static_cast<size_t>(name.GetLength());
    // Same test as FindSuffix, for when there is no index: the name is longer than the request,
    // has a backslash just before the tail, and the tail matches.
    if (n > q && name.Text()[n - q - 1] == '\\' && std::memcmp(name.Text() + n - q, folded, q) == 0) return i;
  }
  return -1;
}

// extract(i): whether entry i's bytes could be had.
template <class Extract>
LookupResult Lookup(PackageDirectory* directory, const PackageIndex* index, const char* folded, Extract extract,
                    CSmallStr* folder, bool* hasFolder, int* entry) {
  *hasFolder = false;
  if (entry) *entry = -1;
  folder->Reset();
  int exact = index ? index->FindExact(folded) : FindEntryIndex(directory, folded);
  if (exact >= 0 && extract(exact)) {
    // The folder of the requested path, as requested (folded).
    const char* slash = std::strrchr(folded, '\\');
    // The folder is cut from the request, up to and including its last backslash. A request
    // without one gets an empty folder that is still marked present.
    if (slash) folder->Assign(folded, static_cast<int>(slash - folded) + 1);
    *hasFolder = true;
    if (entry) *entry = exact;
    return LookupResult::kFound;
  }
  // An exact entry that would not extract falls through to the suffix match, as a miss would.
  int i = index ? index->FindSuffix(folded) : ScanSuffix(*directory, folded);
  if (i < 0) return LookupResult::kNotHere;
  const char* name = directory->entries[i].name;
  // sep is the index of the backslash before the matched tail. For example, name "Data\\x.png" and
  // folded "x.png" give 10 - 5 - 1 = 4, so the folder is "Data\\", in the entry's own case. A sep
  // of 0 leaves hasFolder false.
  int sep = static_cast<int>(std::strlen(name) - std::strlen(folded)) - 1;
  if (sep > 0) {
    folder->Assign(name, sep + 1);
    *hasFolder = true;
  }
  // Unlike the exact match, a suffix entry that will not extract returns kFailed, with the folder
  // already set.
  if (!extract(i)) return LookupResult::kFailed;
  if (entry) *entry = i;
  return LookupResult::kFound;
}

}  // namespace

LookupResult LookupInPackage(PackageDirectory* directory, const PackageIndex* index, const char* folded,
                             const char* key, CSmartBuffer* out, CSmallStr* folder, bool* hasFolder, int* entry) {
  // out is emptied before the search, so a miss leaves it empty.
  out->Release();
  auto extract = [&](int i) { return ExtractEntry(directory, i, key, out) != 0; };
  return Lookup(directory, index, folded, extract, folder, hasFolder, entry);
}

LookupResult LookupInPackage(PackageDirectory* directory, const PackageIndex* index, const char* folded,
                             const char* key, CContentBytes* out, CSmallStr* folder, bool* hasFolder, int* entry,
                             PackedContent* packed, uint32_t packedFrom) {
  out->Reset();
  auto extract = [&](int i) { return ExtractContent(directory, i, key, out, packed, packedFrom) != 0; };
  return Lookup(directory, index, folded, extract, folder, hasFolder, entry);
}
