/*
 * Decodes the store entries of a package and renders them for people or as JSON. RenderStore
 * extracts each entry, reads it through the matching manager's ReadFrom and passes the result to a
 * per-kind renderer, which appends text lines or one JSON object to a shared buffer. When a reader
 * fails, WhatIsWrong walks the raw bytes again against a fixed per-kind layout to turn the bare
 * status into words. QuotedText and JsonText share one UTF-8 walker and differ only in how they
 * escape the bytes it rejects.
 */
#include "store_view.h"

#include <cstring>
#include <string>

#include "persist/byte_stream.h"
#include "persist/high_scores.h"
#include "persist/save_set.h"
#include "persist/store_names.h"
#include "persist/virtual_registry.h"

namespace {

const char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at p (no overlong forms, no surrogates, at most
// U+10FFFF), or 0.
size_t Utf8Length(const unsigned char* p, size_t n) {
  // Callers pass n of at least 1, so p[0] is always readable; every later byte is checked against
  // n before use.
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 can only start overlong two-byte forms, so two-byte leads begin at C2.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // After E0 the next byte must be at least A0, since E0 A0 80 is U+0800, the first code point
    // that needs three bytes; after ED it stops at 9F, which keeps out the surrogates D800 to
    // DFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    // F0 90 rules out overlong four-byte forms, and F4 8F BF BF is U+10FFFF, so after F4 the
    // second byte is capped at 8F; leads from F5 up fall to the else.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Only the second byte has a narrowed range; every later byte must be a plain continuation byte,
  // 80 to BF.
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

// Walks text, copying well-formed UTF-8 and handing every other byte to escape.
template <class Escape>
std::string Escaped(const char* bytes, size_t size, Escape escape) {
  std::string out = "\"";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size;) {
    size_t n = Utf8Length(p + i, size - i);
    // A single printable ASCII byte is copied as is; 0x7F, control bytes, the quote and the
    // backslash go to escape, which is why both escape functions handle '"' and '\'.
    if (n == 1 && p[i] >= 0x20 && p[i] != 0x7F && p[i] != '"' && p[i] != '\\') {
      out += static_cast<char>(p[i]);
    } else if (n > 1) {
      // A whole multi-byte sequence is copied unchanged, e.g. C3 A9 is copied and advances i by 2.
      out.append(bytes + i, n);
    } else {
      escape(p[i], &out);
      // Utf8Length gave 0 here, so exactly one byte is consumed per escape call.
      n = 1;
    }
    i += n;
  }
  return out + "\"";
}

// Little-endian; the last byte is widened to uint32_t before the shift by 24, so a set high bit
// does not land in the sign of an int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// The least shape of one record as WhatIsWrong walks it: leadingNumbers 4-byte fields, then texts,
// each after a 4-byte length.
struct Layout {
  const char* record;  // what one record is called
  int leadingNumbers;  // 32-bit fields before the texts
  int texts;           // length-prefixed texts per record
};

Layout LayoutOf(StoreKind kind) {
  switch (kind) {
    case StoreKind::kSaves: return {"save", 1, 2};
    case StoreKind::kScores: return {"score text", 0, 1};
    case StoreKind::kRegistry: return {"name/value pair", 0, 2};
  }
  return {"record", 0, 1};
}

// What the record readers found wrong, in words: they only answer with a status.
std::string WhatIsWrong(StoreKind kind, const unsigned char* p, size_t n) {
  if (n < 4) return "too short for its count (" + std::to_string(n) + " bytes)";
  uint64_t count = U32(p);
  Layout l = LayoutOf(kind);
  // Each number and each length prefix takes 4 bytes, so a save count of 3 needs at least 3 * 4 *
  // (1 + 2) = 36 bytes after the count; 64-bit math keeps count * 12 from overflowing for any
  // 32-bit count.
  uint64_t least = count * 4 * static_cast<uint64_t>(l.leadingNumbers + l.texts);
  if (least > n - 4) {
    return "count " + std::to_string(count) + " cannot fit: " + std::to_string(count) + " " + l.record +
           "s take at least " + std::to_string(least) + " bytes, " + std::to_string(n - 4) + " follow";
  }
  size_t at = 4;
  for (uint64_t i = 0; i < count; ++i) {
    bool ok = true;
    for (int k = 0; ok && k < l.leadingNumbers; ++k) {
      ok = n - at >= 4;
      at += ok ? 4 : 0;
    }
    for (int k = 0; ok && k < l.texts; ++k) {
      // The length is compared with what is left after its own prefix, so at is only advanced once
      // the text is known to end within n.
      ok = n - at >= 4 && U32(p + at) <= n - at - 4;
      if (ok) at += 4 + U32(p + at);
    }
    if (!ok) {
      return std::string(l.record) + " " + std::to_string(i + 1) + " of " + std::to_string(count) +
             " runs past the end of the entry";
    }
  }
  // Every record fits the layout, so the reader rejected the bytes for a reason this walk cannot
  // name.
  return "unreadable";
}

// Adds an s to every count but 1: 0 saves, 1 save, 2 saves.
std::string Indexed(const char* what, int n) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

std::string EntryName(const PackageEntry& e) { return QuotedText(e.name, std::strlen(e.name)); }

void RenderSaves(const std::string& name, const CSaveManager& set, bool json, bool last, std::string* out) {
  // In JSON each entry is one object line; last decides whether a comma follows it, so the
  // caller's array stays valid.
  if (json) {
    *out += "  {\"name\": " + name + ", \"saves\": [";
    // i counts the items written, so the first one gets no leading comma; an empty list renders as
    // [] with no inner newline.
    size_t i = 0;
    for (const CSave& s : set.Saves()) {
      *out += i++ ? ",\n" : "\n";
      *out += "    {\"slot\": " + std::to_string(s.slot) +
              ", \"title\": " + JsonText(s.title.Text(), s.title.GetLength()) +
              ", \"data\": " + JsonText(s.data.Text(), s.data.GetLength()) + "}";
    }
    *out += set.Saves().empty() ? "]}" : "\n  ]}";
    *out += last ? "\n" : ",\n";
    return;
  }
  *out += "save set " + name + ", " + Indexed("save", static_cast<int>(set.Saves().size())) + "\n";
  for (const CSave& s : set.Saves()) {
    *out += "  slot " + std::to_string(s.slot) + ": title " + QuotedText(s.title.Text(), s.title.GetLength()) +
            ", data " + QuotedText(s.data.Text(), s.data.GetLength()) + "\n";
  }
}

void RenderScores(const std::string& name, const CHighScoreManager& table, bool json, bool last, std::string* out) {
  if (json) {
    *out += "  {\"name\": " + name + ", \"scores\": [";
    size_t i = 0;
    for (const CSmallStr& s : table.Scores()) {
      *out += i++ ? ",\n" : "\n";
      *out += "    " + JsonText(s.Text(), s.GetLength());
    }
    *out += table.Scores().empty() ? "]}" : "\n  ]}";
    *out += last ? "\n" : ",\n";
    return;
  }
  *out += "table " + name + ", " + Indexed("score", static_cast<int>(table.Scores().size())) + "\n";
  // Places are numbered from 0, in the order Scores() returns them.
  int place = 0;
  for (const CSmallStr& s : table.Scores())
    *out += "  " + std::to_string(place++) + ": " + QuotedText(s.Text(), s.GetLength()) + "\n";
}

void RenderRegistry(const std::string& name, const CVirtualRegistryManager& scope, bool json, bool last,
                    std::string* out) {
  if (json) {
    *out += "  {\"name\": " + name + ", \"values\": {";
    size_t i = 0;
    for (const auto& v : scope.Values()) {
      *out += i++ ? ",\n" : "\n";
      *out += "    " + JsonText(v.first.Text(), v.first.GetLength()) + ": " +
              JsonText(v.second.Text(), v.second.GetLength());
    }
    *out += scope.Values().empty() ? "}}" : "\n  }}";
    *out += last ? "\n" : ",\n";
    return;
  }
  *out += "scope " + name + ", " + Indexed("value", static_cast<int>(scope.Values().size())) + "\n";
  for (const auto& v : scope.Values()) {
    *out += "  " + QuotedText(v.first.Text(), v.first.GetLength()) + " = " +
            QuotedText(v.second.Text(), v.second.GetLength()) + "\n";
  }
}

}  // namespace

const char* StoreKey(StoreKind kind) {
  switch (kind) {
    case StoreKind::kSaves: return kSavesKey;
    case StoreKind::kScores: return kScoresKey;
    case StoreKind::kRegistry: return kRegistryKey;
  }
  // Reached only for a value outside the three enumerators; the caller then gets an empty string
  // rather than null.
  return "";
}

const char* StoreKindName(StoreKind kind) {
  switch (kind) {
    case StoreKind::kSaves: return "saved games";
    case StoreKind::kScores: return "high scores";
    case StoreKind::kRegistry: return "virtual registry";
  }
  return "";
}

std::string StoreEntryCount(StoreKind kind, int count) {
  switch (kind) {
    case StoreKind::kSaves: return Indexed("set", count);
    case StoreKind::kScores: return Indexed("table", count);
    case StoreKind::kRegistry: return Indexed("scope", count);
  }
  return "";
}

bool CheckStoreEntry(StoreKind kind, const unsigned char* bytes, size_t size, std::string* reason, size_t* trailing) {
  // Each reader runs on a fresh manager that is then discarded; only the status and the stream
  // position are used.
  CByteStream stream(bytes, size);
  HRESULT hr = E_FAIL;
  switch (kind) {
    case StoreKind::kSaves: hr = CSaveManager().ReadFrom(&stream); break;
    case StoreKind::kScores: hr = CHighScoreManager().ReadFrom(&stream); break;
    case StoreKind::kRegistry: hr = CVirtualRegistryManager().ReadFrom(&stream); break;
  }
  // trailing is set on failure too, to wherever the reader stopped.
  if (trailing) *trailing = stream.Remaining();
  if (FAILED(hr) && reason) *reason = WhatIsWrong(kind, bytes, size);
  return SUCCEEDED(hr);
}

bool RenderStore(StoreKind kind, PackageDirectory* directory, const char* key, bool json, std::string* out,
                 std::string* error) {
  // These tables are indexed by the enum's value, so they rely on kSaves, kScores and kRegistry
  // being 0, 1 and 2.
  static const char* const kJsonKind[] = {"saves", "scores", "registry"};
  static const char* const kJsonList[] = {"sets", "tables", "scopes"};
  static const char* const kRecordName[] = {"save set", "score table", "registry scope"};
  int k = static_cast<int>(kind);
  // out is cleared first and is only filled from text at the very end, so every early return
  // leaves it empty.
  out->clear();
  std::string text;
  if (json) text = std::string("{\"kind\": \"") + kJsonKind[k] + "\", \"" + kJsonList[k] + "\": [\n";
  for (int i = 0; i < directory->count; ++i) {
    const PackageEntry& e = directory->entries[i];
    CSmartBuffer bytes;
    // The first entry that fails to extract or decode stops the whole rendering, and no later
    // entry is tried.
    if (!ExtractEntry(directory, i, key, &bytes)) {
      *error = "entry " + EntryName(e) + " does not extract (wrong key or corrupt data)";
      return false;
    }
    CByteStream stream(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    // JSON output needs the name escaped for JSON; the text view uses QuotedText through
    // EntryName.
    std::string name = json ? JsonText(e.name, std::strlen(e.name)) : EntryName(e);
    bool last = i + 1 == directory->count;
    HRESULT hr = E_FAIL;
    if (kind == StoreKind::kSaves) {
      CSaveManager set;
      hr = set.ReadFrom(&stream);
      if (SUCCEEDED(hr)) RenderSaves(name, set, json, last, &text);
    } else if (kind == StoreKind::kScores) {
      CHighScoreManager table;
      hr = table.ReadFrom(&stream);
      if (SUCCEEDED(hr)) RenderScores(name, table, json, last, &text);
    } else {
      CVirtualRegistryManager scope;
      hr = scope.ReadFrom(&stream);
      if (SUCCEEDED(hr)) RenderRegistry(name, scope, json, last, &text);
    }
    if (FAILED(hr)) {
      *error = "entry " + EntryName(e) + " is not a valid " + kRecordName[k] + ": " +
               WhatIsWrong(kind, bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
      return false;
    }
  }
  if (json) text += "]}\n";
  *out = std::move(text);
  return true;
}

std::string QuotedText(const char* bytes, size_t size) {
  return Escaped(bytes, size, [](unsigned char c, std::string* out) {
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      // Every other rejected byte is shown as two lowercase hex digits, e.g. 0xFF as \xff and 0x7F
      // as \x7f.
      default: *out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  });
}

std::string JsonText(const char* bytes, size_t size) {
  return Escaped(bytes, size, [](unsigned char c, std::string* out) {
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\t': *out += "\\t"; break;
      case '\r': *out += "\\r"; break;
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      default: *out += std::string(c >= 0x80 ? "\\udc" : "\\u00") + kHex[c >> 4] + kHex[c & 15];
    }
  });
}
