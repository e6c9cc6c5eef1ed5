#include "base/build_id.h"

#include <cstdint>

namespace {

uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// The PE header's offset, or 0 when the image does not start with a DOS and a PE header.
size_t PeHeader(const unsigned char* image, size_t size) {
  if (!image || size < 64 || image[0] != 'M' || image[1] != 'Z') return 0;
  size_t pe = Read32(image + 0x3c);
  if (pe == 0 || !Fits(pe, 24, size) || image[pe] != 'P' || image[pe + 1] != 'E' || image[pe + 2] || image[pe + 3])
    return 0;
  return pe;
}

constexpr uint16_t kMagicPe32 = 0x10b, kMagicPe32Plus = 0x20b;
constexpr size_t kDebugDirectoryIndex = 6;
constexpr size_t kDebugEntrySize = 28;
constexpr uint32_t kDebugTypeCodeView = 2;
// A debug directory of more entries than this is not one a linker wrote.
constexpr size_t kMaxDebugEntries = 64;

}  // namespace

bool ImageBuildIdInto(const unsigned char* image, size_t size, char (&out)[kBuildIdChars]) {
  out[0] = 0;
  size_t pe = PeHeader(image, size);
  if (!pe) return false;
  size_t optional = pe + 24;
  size_t optionalSize = Read16(image + pe + 20);
  if (!Fits(optional, optionalSize, size) || optionalSize < 2) return false;
  uint16_t magic = Read16(image + optional);
  size_t directories;
  if (magic == kMagicPe32) {
    directories = optional + 96;
  } else if (magic == kMagicPe32Plus) {
    directories = optional + 112;
  } else {
    return false;
  }
  size_t entry = directories + kDebugDirectoryIndex * 8;
  if (entry + 8 > optional + optionalSize || Read32(image + directories - 4) <= kDebugDirectoryIndex) return false;
  size_t debugRva = Read32(image + entry), debugSize = Read32(image + entry + 4);
  if (!Fits(debugRva, debugSize, size)) return false;
  size_t count = debugSize / kDebugEntrySize;
  if (count > kMaxDebugEntries) count = kMaxDebugEntries;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* d = image + debugRva + i * kDebugEntrySize;
    if (Read32(d + 12) != kDebugTypeCodeView) continue;
    size_t dataSize = Read32(d + 16), dataRva = Read32(d + 20);
    // "RSDS", a 16-byte GUID, the age; the file name that follows is not needed.
    if (dataSize < 24 || !Fits(dataRva, 24, size)) continue;
    const unsigned char* r = image + dataRva;
    if (r[0] != 'R' || r[1] != 'S' || r[2] != 'D' || r[3] != 'S') continue;
    const unsigned char* g = r + 4;
    // The GUID's first three fields are little-endian numbers; the last eight bytes are bytes.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    static const char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 16; ++k) {
      out[2 * k] = kHex[g[order[k]] >> 4];
      out[2 * k + 1] = kHex[g[order[k]] & 15];
    }
    out[32] = 0;
    return true;
  }
  return false;
}

bool LoadedImageBuildIdInto(const void* module, char (&out)[kBuildIdChars]) {
  out[0] = 0;
  const unsigned char* image = static_cast<const unsigned char*>(module);
  // A loaded module's headers are mapped whole; SizeOfImage then bounds every later read.
  size_t pe = PeHeader(image, 4096);
  if (!pe || !Fits(pe + 24 + 56, 4, 4096)) return false;
  return ImageBuildIdInto(image, Read32(image + pe + 24 + 56), out);
}

std::string ImageBuildId(const unsigned char* image, size_t size) {
  char id[kBuildIdChars];
  return ImageBuildIdInto(image, size, id) ? std::string(id) : std::string();
}

std::string LoadedImageBuildId(const void* module) {
  char id[kBuildIdChars];
  return LoadedImageBuildIdInto(module, id) ? std::string(id) : std::string();
}
