// Bounds on the player's own store files, which are read back from disk where anything may have
// changed them. Far above what any game stores; reaching one is damage (reading) or a refused change
// (writing), so the player never writes a file it would refuse to read. Portable.
#pragma once

#include <cstddef>

// One record: a save set, a high-score table or a registry scope, as its entry holds it unpacked.
// A larger entry is damage and is never inflated; a change that would make one is refused.
constexpr size_t kMaxStoreRecordBytes = 16u * 1024 * 1024;
// One store file on disk, all its entries together.
constexpr size_t kMaxStoreFileBytes = 64u * 1024 * 1024;
