// Name lookup over one parsed package, as the file loader searches it: the exact name first,
// then the first entry whose name ends in '\\' + the requested name.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/package.h"
#include "base/smallstr.h"

// A content name as the loader compares it: ASCII lower case, '\\' separators.
CSmallStr FoldContentName(const char* name);

// Hash index built when a package is opened, so a lookup costs the same at 10 or 65,535 entries.
// Answers exactly what a scan in directory order would: the first match wins.
class PackageIndex {
 public:
  explicit PackageIndex(const PackageDirectory& directory);
  // Entry named folded (already folded), -1 when none.
  int FindExact(std::string_view folded) const;
  // First entry whose folded name is longer than folded, ends with it and has '\\' just before.
  int FindSuffix(std::string_view folded) const;

 private:
  void BuildSuffixes() const;
  std::string names_;           // every folded name, NUL-separated
  std::vector<size_t> starts_;  // where each entry's name begins in names_
  std::unordered_map<std::string_view, int> exact_;
  mutable std::unordered_map<std::string_view, int> suffix_;  // built on the first suffix lookup
  mutable bool suffixBuilt_ = false;
};

enum class LookupResult { kNotHere, kFound, kFailed };

// One package's share of a content search. folded: the requested path, folded. On kFound, out
// holds the bytes and, when hasFolder is set, folder holds the entry's folder with its trailing
// '\\' (possibly empty). kFailed: the suffix match found an entry that would not extract, which
// ends the whole search. index may be null (then the directory is scanned). entry, when given,
// receives the index of the entry served (-1 otherwise).
LookupResult LookupInPackage(PackageDirectory* directory, const PackageIndex* index, const char* folded,
                             const char* key, CSmartBuffer* out, CSmallStr* folder, bool* hasFolder,
                             int* entry = nullptr);
// The same, the bytes as content (ExtractContent): a stored entry is a view, not a copy; with packed
// a compressed entry of at least packedFrom bytes is left packed there and picked without
// inflating it.
LookupResult LookupInPackage(PackageDirectory* directory, const PackageIndex* index, const char* folded,
                             const char* key, CContentBytes* out, CSmallStr* folder, bool* hasFolder,
                             int* entry = nullptr, PackedContent* packed = nullptr, uint32_t packedFrom = 0);
