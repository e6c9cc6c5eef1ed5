/*
 * Reads a string-table entry from the executable, trying the user's language and then US English.
 */
#include "framework/resource_strings.h"

#include <windows.h>

bool LoadResourceString(CSmallStr& out, unsigned id) {
  HMODULE module = GetModuleHandleA(nullptr);
  LANGID user = GetUserDefaultLangID();
  // Keeps the primary language in the low ten bits and selects its default sublanguage. For
  // example, 0x0C07 becomes 0x0407.
  LANGID langs[2] = {static_cast<LANGID>((user & 0x3FF) | 0x400), 1033};
  for (LANGID lang : langs) {
    HRSRC res = FindResourceExA(module, MAKEINTRESOURCEA(6 /* RT_STRING */), MAKEINTRESOURCEA(id / 16 + 1), lang);
    if (!res) continue;
    HGLOBAL h = LoadResource(module, res);
    const WORD* p = h ? static_cast<const WORD*>(LockResource(h)) : nullptr;
    if (!p) return false;
    // Each block holds 16 length-prefixed UTF-16 strings. For id 35, block 3 is searched, and
    // three entries are skipped to reach entry 3.
    for (unsigned i = 0; i < id % 16; ++i) p += 1 + *p;
    WORD n = *p;
    CSmallStrW w(reinterpret_cast<const wchar_t*>(p + 1), n);
    out = CSmallStr(w);
    return true;
  }
  return false;
}
