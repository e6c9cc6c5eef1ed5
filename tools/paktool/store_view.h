// Read-only views of the player's own store files (saved games, high scores, virtual registry):
// decoding their entries, saying what is wrong with a damaged one, and rendering them as text or
// JSON for makers and support.
#pragma once

#include <cstddef>
#include <string>

#include "content/package.h"

enum class StoreKind { kSaves, kScores, kRegistry };

// The build's key of the store.
const char* StoreKey(StoreKind kind);
// "saved games", "high scores", "virtual registry".
const char* StoreKindName(StoreKind kind);
// "1 set", "2 tables", "2 scopes": what count entries of the kind are.
std::string StoreEntryCount(StoreKind kind, int count);

// True when bytes hold one record of the kind. Otherwise *reason says what is wrong in a few words.
// *trailing gets the number of bytes after the record (the player ignores them).
bool CheckStoreEntry(StoreKind kind, const unsigned char* bytes, size_t size, std::string* reason, size_t* trailing);

// Every entry of directory, extracted with key and decoded, as text or JSON. False with a one-line
// error (naming the entry) when an entry does not extract or decode; out is then left empty.
bool RenderStore(StoreKind kind, PackageDirectory* directory, const char* key, bool json, std::string* out,
                 std::string* error);

// Quoted text for people: '"' and '\\' escaped, control characters and bytes that are not UTF-8 as
// \n, \t, \r or \xNN.
std::string QuotedText(const char* bytes, size_t size);
// A JSON string: '"', '\\' and control characters escaped; bytes that are not UTF-8 as \udcNN (one
// per byte, the convention of Python's surrogateescape), so the exact bytes can be recovered.
std::string JsonText(const char* bytes, size_t size);
