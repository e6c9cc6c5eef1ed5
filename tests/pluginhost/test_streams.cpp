// Streams over package content: a stored entry reaches the plug-in straight from the package's
// bytes, a compressed one a piece at a time, and a stream keeps reading the right bytes when the
// loader lets go of the package meanwhile. Portable: runs natively under the sanitizers too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/inflate_reader.h"
#include "content/package.h"
#include "content/package_index.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "pluginhost/streams.h"

namespace {

// An exactly sized heap copy: a read after it is freed is caught by the sanitizers.
class HeapBytes : public CBaseBuffer {
 public:
  explicit HeapBytes(const std::vector<unsigned char>& b) {
    size_ = static_cast<int32_t>(b.size());
    data_ = new unsigned char[b.size()];
    std::memcpy(data_, b.data(), b.size());
  }
  ~HeapBytes() override { delete[] data_; }
};

// A loader over one package in memory, which it can drop (as a cache lets go of a package).
class PackageLoader : public IFileLoader {
 public:
  PackageLoader(const std::vector<unsigned char>& package) : directory_(std::make_unique<PackageDirectory>()) {
    ok_ = ParsePackage(std::make_unique<HeapBytes>(package), directory_.get()) != 0;
  }
  bool Ok() const { return ok_; }
  PackageDirectory* Directory() { return directory_.get(); }
  void Drop() { directory_.reset(); }

  LoadedContent Load(const char* name, const char*) override { return Find(name, false); }
  LoadedContent LoadForStream(const char* name) override { return Find(name, true); }

 private:
  LoadedContent Find(const char* name, bool packed) {
    LoadedContent found;
    if (!directory_) return found;
    CSmallStr folder;
    bool hasFolder = false;
    if (LookupInPackage(directory_.get(), nullptr, FoldContentName(name), kDefaultContentKey, &found.bytes, &folder,
                        &hasFolder, nullptr, packed ? &found.packed : nullptr) == LookupResult::kFound)
      found.status = S_OK;
    return found;
  }

  std::unique_ptr<PackageDirectory> directory_;
  bool ok_ = false;
};

// What the plug-in's side of a stream saw.
struct Receiver {
  int32_t accept = 100000;  // bytes taken per write
  std::function<void()> onFirstWrite;
  std::string got;
  std::vector<const unsigned char*> pointers;
  std::vector<int32_t> offsets, lengths;
  uint32_t end = 0;
  int destroyed = 0;
};
Receiver* g_receiver = nullptr;

NPError NewStream(NPP, NPMIMEType, NPStream*, NPBool, uint16_t*) { return 0; }
int32_t WriteReady(NPP, NPStream*) { return 0x0FFFFFFF; }
int32_t Write(NPP, NPStream* s, int32_t offset, int32_t len, void* buffer) {
  Receiver& r = *g_receiver;
  if (r.pointers.empty() && r.onFirstWrite) r.onFirstWrite();
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  r.end = s->end;
  r.pointers.push_back(b);
  r.offsets.push_back(offset);
  r.lengths.push_back(len);
  int32_t take = len < r.accept ? len : r.accept;
  r.got.append(reinterpret_cast<const char*>(b), static_cast<size_t>(take));  // reads what it takes
  return take;
}
NPError DestroyStream(NPP, NPStream*, NPReason) {
  ++g_receiver->destroyed;
  return 0;
}

NPPluginFuncs Funcs() {
  NPPluginFuncs f{};
  f.newstream = &NewStream;
  f.writeready = &WriteReady;
  f.write = &Write;
  f.destroystream = &DestroyStream;
  return f;
}

std::vector<unsigned char> Content(size_t size) {
  std::vector<unsigned char> bytes(size);
  uint32_t x = 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = (x >> 24) % 5 == 0 ? static_cast<unsigned char>(x >> 16) : static_cast<unsigned char>("stage "[i % 6]);
  }
  return bytes;
}

std::vector<unsigned char> Package(const std::vector<unsigned char>& content, bool compressed) {
  std::vector<unsigned char> package;
  std::string error;
  EXPECT_TRUE(BuildPackage({{"movies\\level.swf", content}}, compressed, kDefaultContentKey, &package, &error))
      << error;
  return package;
}

// Delivers "movies/level.swf" from loader to receiver as a file stream.
void Deliver(PackageLoader* loader, Receiver* receiver) {
  NPPluginFuncs funcs = Funcs();
  NPP_t instance{};
  StreamTarget t;
  t.funcs = &funcs;
  t.instance = &instance;
  t.requestedUrl = "movies/level.swf";
  t.streamUrl = "movies/level.swf";
  g_receiver = receiver;
  CFileStream stream(t, nullptr, loader);
  stream.Deliver();
  g_receiver = nullptr;
}

std::string Text(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

TEST(PackageStream, AStoredEntryIsWrittenFromThePackagesOwnBytes) {
  std::vector<unsigned char> content = Content(250000);
  PackageLoader loader(Package(content, false));
  ASSERT_TRUE(loader.Ok());
  const unsigned char* entry = loader.Directory()->bytes->GetBytes() + loader.Directory()->entries[0].offset;
  Receiver r;
  Deliver(&loader, &r);
  EXPECT_EQ(Text(content), r.got);
  ASSERT_EQ(3u, r.pointers.size());
  for (size_t i = 0; i < r.pointers.size(); ++i) {
    EXPECT_EQ(entry + r.offsets[i], r.pointers[i]) << "write " << i << " is not the package's own byte";
    EXPECT_EQ(static_cast<int32_t>(content.size()) - r.offsets[i], r.lengths[i]) << "all that remains is offered";
  }
}

// Guards against a stream reading bytes that were freed under it: the package dropped by the
// loader while the plug-in is still taking the entry.
TEST(PackageStream, AStreamReadsTheRightBytesAfterItsPackageIsDropped) {
  const size_t kSizes[] = {1, 250000, 3 * CInflateReader::kPieceBytes + 777};
  for (bool compressed : {false, true}) {
    for (size_t size : kSizes) {
      SCOPED_TRACE(std::string(compressed ? "compressed " : "stored ") + std::to_string(size));
      std::vector<unsigned char> content = Content(size);
      auto loader = std::make_unique<PackageLoader>(Package(content, compressed));
      ASSERT_TRUE(loader->Ok());
      Receiver r;
      r.accept = 65536;
      r.onFirstWrite = [&] { loader.reset(); };  // the package's bytes go with their last holder
      Deliver(loader.get(), &r);
      EXPECT_EQ(nullptr, loader);
      EXPECT_EQ(Text(content), r.got);
      EXPECT_EQ(content.size(), r.end);
      EXPECT_EQ(1, r.destroyed);
    }
  }
}

TEST(PackageStream, ACompressedEntryArrivesInPiecesAtTheirOffsets) {
  std::vector<unsigned char> content = Content(2 * CInflateReader::kPieceBytes + 5);
  PackageLoader loader(Package(content, true));
  ASSERT_TRUE(loader.Ok());
  Receiver r;
  r.accept = 1 << 30;
  Deliver(&loader, &r);
  EXPECT_EQ(Text(content), r.got);
  EXPECT_EQ((std::vector<int32_t>{0, CInflateReader::kPieceBytes, 2 * CInflateReader::kPieceBytes}), r.offsets);
  EXPECT_EQ((std::vector<int32_t>{CInflateReader::kPieceBytes, CInflateReader::kPieceBytes, 5}), r.lengths);
}

// Serves one packed entry, whatever is asked.
struct PackedLoader : IFileLoader {
  PackedContent entry;
  LoadedContent Load(const char*, const char*) override { return LoadedContent(); }
  LoadedContent LoadForStream(const char*) override {
    LoadedContent found;
    found.status = S_OK;
    found.packed = entry;
    return found;
  }
};

// A compressed entry whose data turns out damaged ends its stream there, cleanly: the bytes before
// the damage, then destroystream.
TEST(PackageStream, ADamagedCompressedEntryEndsItsStream) {
  std::vector<unsigned char> content = Content(CInflateReader::kPieceBytes * 3);
  CSmartBuffer packed;
  ASSERT_EQ(1, CompressBuffer(&packed, static_cast<int32_t>(content.size()), content.data(), "key"));
  PackedLoader loader;
  loader.entry.stored = CContentBytes::Copy(packed.GetData(), packed.GetSize() / 2);  // cut short
  loader.entry.key = "key";
  loader.entry.unpackedSize = static_cast<uint32_t>(content.size());
  Receiver r;
  NPPluginFuncs funcs = Funcs();
  NPP_t instance{};
  StreamTarget t;
  t.funcs = &funcs;
  t.instance = &instance;
  t.requestedUrl = t.streamUrl = "level.swf";
  g_receiver = &r;
  CFileStream stream(t, nullptr, &loader);
  stream.Deliver();
  g_receiver = nullptr;
  EXPECT_GT(r.got.size(), 0u);
  EXPECT_LT(r.got.size(), content.size());
  EXPECT_EQ(Text(content).substr(0, r.got.size()), r.got);
  EXPECT_EQ(content.size(), r.end);
  EXPECT_EQ(1, r.destroyed);
}

// The reader against the whole-entry inflater: the same bytes for every size around a piece, and
// the same refusal of damaged data.
TEST(InflateReader, ReadsWhatDecompressBufferReads) {
  const size_t kSizes[] = {0,
                           1,
                           CInflateReader::kPieceBytes - 1,
                           CInflateReader::kPieceBytes,
                           CInflateReader::kPieceBytes + 1,
                           3 * CInflateReader::kPieceBytes + 9};
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> content = Content(size);
    CSmartBuffer packed;
    ASSERT_EQ(1, CompressBuffer(&packed, static_cast<int32_t>(size ? size : 1),
                                size ? content.data() : reinterpret_cast<const unsigned char*>("x"), "key"));
    PackedContent entry;
    entry.stored = CContentBytes::Copy(packed.GetData(), packed.GetSize());
    entry.key = "key";
    entry.unpackedSize = 12;  // a wrong hint changes nothing
    CInflateReader reader;
    ASSERT_TRUE(reader.Start(entry));
    std::string got;
    const unsigned char* piece = nullptr;
    int32_t n;
    while ((n = reader.Next(&piece)) > 0) got.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, reader.Next(&piece)) << "stays ended";
    EXPECT_EQ(size ? Text(content) : std::string("x"), got);
  }
  // Data cut short fails, after the pieces before the cut, as the whole-entry inflater fails.
  std::vector<unsigned char> zeros(4u << 20, 0);
  CSmartBuffer packed;
  ASSERT_EQ(1, CompressBuffer(&packed, static_cast<int32_t>(zeros.size()), zeros.data(), nullptr));
  PackedContent cut;
  cut.stored = CContentBytes::Copy(packed.GetData(), packed.GetSize() / 2);
  CSmartBuffer whole;
  EXPECT_EQ(0, DecompressBuffer(cut.stored.Data(), cut.stored.Size(), nullptr, &whole));
  CInflateReader reader;
  ASSERT_TRUE(reader.Start(cut));
  const unsigned char* piece = nullptr;
  int32_t n;
  size_t got = 0;
  while ((n = reader.Next(&piece)) > 0) got += static_cast<size_t>(n);
  EXPECT_EQ(-1, n);
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, zeros.size());
  EXPECT_EQ(-1, reader.Next(&piece)) << "stays failed";
}

}  // namespace
