/*
 * Keeps the key table as a vector of rows searched linearly with an exact strcmp. Add, Set and Has
 * all go through Find, so each lookup is one pass over the rows in the order they were added.
 */
#include "app/config_keys.h"

#include <cassert>
#include <cstring>

void CConfigKeys::Add(const char* name, Apply apply) {
  // The assert only acts in builds without NDEBUG. Find returns the first row whose name matches.
  assert(name && !Find(name));
  rows_.push_back(Row{name, std::move(apply)});
}

const CConfigKeys::Row* CConfigKeys::Find(const char* name) const {
  if (!name) return nullptr;
  for (const Row& row : rows_)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

HRESULT CConfigKeys::Set(const char* name, const Value& value, const char* base) const {
  const Row* row = Find(name);
  return row ? row->apply(value, base) : E_FAIL;
}

bool CConfigKeys::Has(const char* name) const { return Find(name) != nullptr; }

std::vector<const char*> CConfigKeys::Names() const {
  std::vector<const char*> names;
  for (const Row& row : rows_) names.push_back(row.name);
  return names;
}
