#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/build_id.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A loaded 32-bit image as the linker lays it out: DOS header, PE header, optional header with its
// data directories, a debug directory at 0x200 whose CodeView record sits at 0x240.
struct Image {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(0x400);
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = static_cast<unsigned char>(v);
    bytes[at + 1] = static_cast<unsigned char>(v >> 8);
  }
  static constexpr size_t kPe = 0x80, kOptional = kPe + 24, kDirectories = kOptional + 96;
  Image() {
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(0x3c, kPe);
    bytes[kPe] = 'P';
    bytes[kPe + 1] = 'E';
    Put16(kPe + 4, 0x14c);
    Put16(kPe + 20, 224);  // optional header size
    Put16(kOptional, 0x10b);
    Put32(kOptional + 56, 0x400);  // SizeOfImage
    Put32(kOptional + 92, 16);     // data directories
    Put32(kDirectories + 6 * 8, 0x200);
    Put32(kDirectories + 6 * 8 + 4, 28);
    Put32(0x200 + 12, 2);  // CodeView
    Put32(0x200 + 16, 25);
    Put32(0x200 + 20, 0x240);
    // The record of a real link, whose id the binutils print as 4bbf5686fa10e6b88c63b1ec0530fb38.
    const unsigned char record[] = {'R',  'S',  'D',  'S',  0x86, 0x56, 0xbf, 0x4b, 0x10, 0xfa, 0xb8, 0xe6,
                                    0x8c, 0x63, 0xb1, 0xec, 0x05, 0x30, 0xfb, 0x38, 1,    0,    0,    0};
    std::copy(std::begin(record), std::end(record), bytes.begin() + 0x240);
  }
  std::string Id() const { return ImageBuildId(bytes.data(), bytes.size()); }
};

const char kId[] = "4bbf5686fa10e6b88c63b1ec0530fb38";

TEST(ImageBuildId, ReadsTheCodeViewSignatureAsTheBinutilsPrintIt) {
  Image image;
  EXPECT_EQ(kId, image.Id());
  // A second directory entry of another kind in front of it is passed over.
  Image two;
  two.Put32(Image::kDirectories + 6 * 8 + 4, 56);
  for (size_t i = 0; i < 28; ++i) two.bytes[0x200 + 28 + i] = two.bytes[0x200 + i];
  two.Put32(0x200 + 12, 4);  // a misc entry first
  EXPECT_EQ(kId, two.Id());
  EXPECT_EQ(kId, LoadedImageBuildId(image.bytes.data()));
}

// Every offset in the headers is checked: a broken or foreign image has no id, and nothing is read
// outside the bytes given.
TEST(ImageBuildId, BrokenOrForeignImagesHaveNone) {
  struct Case {
    const char* what;
    void (*change)(Image*);
  } cases[] = {
      {"no MZ", [](Image* i) { i->bytes[0] = 'X'; }},
      {"PE header outside", [](Image* i) { i->Put32(0x3c, 0x3fc); }},
      {"PE header far outside", [](Image* i) { i->Put32(0x3c, 0xfffffff0u); }},
      {"no PE signature", [](Image* i) { i->bytes[Image::kPe] = 'N'; }},
      {"unknown optional header", [](Image* i) { i->Put16(Image::kOptional, 0x107); }},
      {"optional header past the end", [](Image* i) { i->Put16(Image::kPe + 20, 0xffff); }},
      {"too few data directories", [](Image* i) { i->Put32(Image::kOptional + 92, 6); }},
      {"no debug directory", [](Image* i) { i->Put32(Image::kDirectories + 6 * 8 + 4, 0); }},
      {"debug directory outside", [](Image* i) { i->Put32(Image::kDirectories + 6 * 8, 0xfffffff0u); }},
      {"debug directory runs past the end", [](Image* i) { i->Put32(Image::kDirectories + 6 * 8 + 4, 0x1000); }},
      {"not CodeView", [](Image* i) { i->Put32(0x200 + 12, 4); }},
      {"record outside", [](Image* i) { i->Put32(0x200 + 20, 0x3f0); }},
      {"record far outside", [](Image* i) { i->Put32(0x200 + 20, 0xffffffe0u); }},
      {"record too short", [](Image* i) { i->Put32(0x200 + 16, 8); }},
      {"an older record kind", [](Image* i) { i->bytes[0x243] = '0'; }},
  };
  for (const Case& c : cases) {
    Image image;
    c.change(&image);
    EXPECT_EQ("", image.Id()) << c.what;
  }
  Image image;
  EXPECT_EQ("", ImageBuildId(image.bytes.data(), 0x250)) << "cut inside the record";
  EXPECT_EQ("", ImageBuildId(image.bytes.data(), 0x100)) << "cut inside the headers";
  EXPECT_EQ("", ImageBuildId(nullptr, 0));
}

#ifdef _WIN32
// The build links every program with a build id: the running test has one.
TEST(ImageBuildId, TheRunningProgramHasOne) {
  std::string id = LoadedImageBuildId(GetModuleHandleW(nullptr));
  EXPECT_EQ(32u, id.size()) << id;
  EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef")) << id;
}
#endif

}  // namespace
