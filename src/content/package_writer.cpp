/*
 * Builds a package image that ParsePackageChecked accepts. Each entry's bytes are stored as they
 * are, or compressed and scrambled. The directory holds a leading 1, a 16-bit count, and for each
 * entry its name length, name, stored size and original size. In compressed mode the directory
 * block is itself compressed without the key. The header (magic, mode, block length) comes first,
 * then the block and the entries' data in order, so the reader's running offsets match.
 */
#include "content/package_writer.h"

#include <zlib.h>

#include "content/package.h"

namespace {

void PutU16(std::vector<unsigned char>* v, uint32_t x) {
  v->push_back(static_cast<unsigned char>(x));
  v->push_back(static_cast<unsigned char>(x >> 8));
}
void PutU32(std::vector<unsigned char>* v, uint32_t x) {
  PutU16(v, x & 0xFFFF);
  PutU16(v, x >> 16);
}

// The reader refuses directory blocks under 10 bytes and ignores bytes after the last record.
constexpr size_t kMinBlock = 10;

bool Compress(const std::vector<unsigned char>& in, const char* key, std::vector<unsigned char>* out) {
  // compressBound gives the largest possible output, so compress2 cannot run out of room here.
  uLongf len = compressBound(static_cast<uLong>(in.size()));
  out->resize(len);
  // compress2 also handles an empty input, which the shared CompressBuffer refuses.
  if (compress2(out->data(), &len, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) return false;
  out->resize(len);
  // XorWithKey changes nothing for a null key, which is what the directory block is compressed
  // with.
  XorWithKey(static_cast<int32_t>(len), out->data(), key);
  return true;
}

}  // namespace

bool BuildPackage(const std::vector<PackageSource>& entries, bool compressed, const char* key,
                  std::vector<unsigned char>* out, std::string* error) {
  out->clear();
  // The count is written in 16 bits.
  if (entries.size() > 65535) {
    *error = "too many entries: " + std::to_string(entries.size()) + " (at most 65535)";
    return false;
  }
  std::vector<std::vector<unsigned char>> stored(entries.size());
  std::vector<unsigned char> dir;
  dir.push_back(1);
  PutU16(&dir, static_cast<uint32_t>(entries.size()));
  uint64_t dataSize = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackageSource& e = entries[i];
    // The name length is written in one byte.
    if (e.name.size() > 255) {
      *error = "entry name longer than 255 bytes: " + e.name;
      return false;
    }
    if (e.bytes.size() > 0x7FFFFFFFu) {
      *error = "entry over 2 GB: " + e.name;
      return false;
    }
    if (compressed) {
      if (!Compress(e.bytes, key, &stored[i])) {
        *error = "cannot compress entry: " + e.name;
        return false;
      }
    } else {
      stored[i] = e.bytes;
    }
    dir.push_back(static_cast<unsigned char>(e.name.size()));
    dir.insert(dir.end(), e.name.begin(), e.name.end());
    PutU32(&dir, static_cast<uint32_t>(stored[i].size()));
    // The original size is what the reader uses as its inflate hint.
    PutU32(&dir, static_cast<uint32_t>(e.bytes.size()));
    dataSize += stored[i].size();
  }
  std::vector<unsigned char> block;
  if (compressed) {
    if (!Compress(dir, nullptr, &block)) {
      *error = "cannot compress the directory";
      return false;
    }
  } else {
    block = dir;
  }
  // A short block is padded with zeros: a compressed block is read only up to its stream end, and
  // a stored one only up to its last record.
  if (block.size() < kMinBlock) block.resize(kMinBlock, 0);
  if (block.size() > 65535) {
    *error = "directory too large: " + std::to_string(block.size()) + " stored bytes (at most 65535)";
    return false;
  }
  // The total is checked in 64 bits before reserving space.
  if (4 + block.size() + dataSize > 0x7FFFFFFFu) {
    *error = "package would be over 2 GB";
    return false;
  }
  out->reserve(4 + block.size() + static_cast<size_t>(dataSize));
  out->push_back(kPackageMagic);
  out->push_back(compressed ? kModeCompressed : kModeStored);
  PutU16(out, static_cast<uint32_t>(block.size()));
  out->insert(out->end(), block.begin(), block.end());
  for (const auto& s : stored) out->insert(out->end(), s.begin(), s.end());
  return true;
}
