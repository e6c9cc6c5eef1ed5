// The configuration keys the start script can set (<assign name="KEY" .../>): one row per key, its
// name and what applying a value does, added by the part of the player that owns the setting. A
// row's apply reads the value with the parsers of config_parse.h and makes it take effect.
// Portable: no platform headers.
#pragma once

#include <functional>
#include <vector>

#include "base/hresult.h"
#include "script/value.h"

class CConfigKeys {
 public:
  // Applies value (written in the script file whose folder is base); the status is what the
  // assignment answers. A failing status still means "a key": the script keeps no variable.
  using Apply = std::function<HRESULT(const Value& value, const char* base)>;

  CConfigKeys() = default;
  CConfigKeys(const CConfigKeys&) = delete;
  CConfigKeys& operator=(const CConfigKeys&) = delete;

  // name must live as long as the table (a literal); a second row of the same name is a mistake.
  void Add(const char* name, Apply apply);
  // E_FAIL when no row has the name: the script keeps the value as a variable. Names compare
  // exactly ("gamename" is a variable, not a key).
  HRESULT Set(const char* name, const Value& value, const char* base) const;
  bool Has(const char* name) const;
  // Every key, in the order added.
  std::vector<const char*> Names() const;

 private:
  struct Row {
    const char* name;
    Apply apply;
  };
  const Row* Find(const char* name) const;

  std::vector<Row> rows_;
};
