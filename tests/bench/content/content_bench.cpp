// Content request benchmarks: serving an entry from an open package (look up, extract, hand
// over) at 10, 1,000 and 65,535 entries, against reading the same loose file from disk and
// against plain zlib inflate of the same bytes. Run with --peak-memory to measure what opening
// a 500 MB package costs in resident memory instead.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/mapped_file.h"
#include "content/package.h"
#include "content/package_index.h"
#include "content/package_writer.h"
#include "content/paths.h"

namespace {

constexpr size_t kMedianEntry = 64 * 1024;  // a typical movie or script file

// Text-like bytes that deflate about 3:1, as movie scripts and XML do.
std::vector<unsigned char> GameLikeBytes(size_t n, unsigned seed) {
  static const char* words[] = {"movie", "layer",  "frame", "<item name=", "value", "0.25",   "sprite", "\n",
                                "score", "button", "  ",    "text",        "1024",  "onLoad", "/>",     "alpha"};
  std::mt19937 rng(seed);
  std::vector<unsigned char> out;
  while (out.size() < n) {
    const char* w = words[rng() % 16];
    out.insert(out.end(), w, w + std::strlen(w));
    out.push_back(static_cast<unsigned char>('a' + rng() % 26));
  }
  out.resize(n);
  return out;
}

std::string TempPath(const std::string& name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t ? t : "/tmp") + "/" + name;
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One open package as the loader keeps it, plus the request and its loose copy on disk.
struct Fixture {
  std::unique_ptr<PackageDirectory> dir;
  std::unique_ptr<PackageIndex> index;
  std::string exactName;   // folded, the last entry in directory order
  std::string suffixName;  // the same entry without its folder
  std::string loosePath;
  std::vector<unsigned char> content;
  std::vector<unsigned char> compressedPlain;  // the entry's zlib stream, unscrambled
};

// entries in total; the looked-up entry is the last one. Directories of 65,535 entries only fit
// the format's 64 KB directory block when most records repeat, so beyond 24,000 unique names
// the rest are copies of one small filler record placed first.
Fixture& Get(int entries, bool compressed) {
  static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> cache;
  auto& slot = cache[{entries, compressed}];
  if (slot) return *slot;
  slot = std::make_unique<Fixture>();
  Fixture& f = *slot;
  const int unique = entries > 24000 ? 24000 : entries;
  std::vector<PackageSource> src;
  std::vector<unsigned char> small(16, 'x');
  for (int i = 0; i < entries - unique; ++i) src.push_back({"pad/filler.bin", small});
  for (int i = 0; i < unique - 1; ++i) src.push_back({"g/" + std::to_string(i), small});
  f.content = GameLikeBytes(kMedianEntry, 42);
  src.push_back({"movies/level/target.swf", f.content});
  std::vector<unsigned char> bytes;
  std::string error;
  if (!BuildPackage(src, compressed, kDefaultContentKey, &bytes, &error)) {
    std::fprintf(stderr, "cannot build the package: %s\n", error.c_str());
    std::exit(1);
  }
  std::string path = TempPath("content_bench_" + std::to_string(entries) + (compressed ? "c" : "s") + ".pak");
  WriteFile(path, bytes);
  auto view = std::make_unique<CMappedFileBuffer>();
  f.dir = std::make_unique<PackageDirectory>();
  if (FAILED(view->Open(path.c_str())) || !ParsePackage(std::move(view), f.dir.get())) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(1);
  }
  f.index = std::make_unique<PackageIndex>(*f.dir);
  f.exactName = "movies\\level\\target.swf";
  f.suffixName = "target.swf";
  f.loosePath = TempPath("content_bench_target.swf");
  WriteFile(f.loosePath, f.content);
  uLongf len = compressBound(static_cast<uLong>(f.content.size()));
  f.compressedPlain.resize(len);
  compress2(f.compressedPlain.data(), &len, f.content.data(), static_cast<uLong>(f.content.size()), 9);
  f.compressedPlain.resize(len);
  return f;
}

// Look up, extract and hand over a block, as the loader serves one request.
void Serve(benchmark::State& state, bool compressed, bool suffix, bool indexed) {
  Fixture& f = Get(static_cast<int>(state.range(0)), compressed);
  const std::string& name = suffix ? f.suffixName : f.exactName;
  for (auto _ : state) {
    CSmartBuffer out;
    CSmallStr folder;
    bool hasFolder;
    LookupResult r = LookupInPackage(f.dir.get(), indexed ? f.index.get() : nullptr, name.c_str(), kDefaultContentKey,
                                     &out, &folder, &hasFolder);
    int32_t n = 0;
    unsigned char* block = out.Detach(&n);
    if (r != LookupResult::kFound || n != static_cast<int32_t>(kMedianEntry)) state.SkipWithError("not served");
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMedianEntry));
}

void BM_ServeCompressed(benchmark::State& s) { Serve(s, true, false, true); }
void BM_ServeCompressedSuffix(benchmark::State& s) { Serve(s, true, true, true); }
void BM_ServeStored(benchmark::State& s) { Serve(s, false, false, true); }
void BM_ServeCompressedScan(benchmark::State& s) { Serve(s, true, false, false); }

void BM_LookupOnly(benchmark::State& state) {
  Fixture& f = Get(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    CSmallStr folded = FoldContentName(f.exactName.c_str());
    benchmark::DoNotOptimize(f.index->FindExact(std::string_view(folded.Text(), folded.GetLength())));
  }
}
void BM_LookupSuffixOnly(benchmark::State& state) {
  Fixture& f = Get(static_cast<int>(state.range(0)), true);
  f.index->FindSuffix("warm-up");
  for (auto _ : state) {
    CSmallStr folded = FoldContentName(f.suffixName.c_str());
    benchmark::DoNotOptimize(f.index->FindSuffix(std::string_view(folded.Text(), folded.GetLength())));
  }
}
void BM_LookupScanOnly(benchmark::State& state) {
  Fixture& f = Get(static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(FindEntryIndex(f.dir.get(), f.exactName.c_str()));
}

void BM_OpenAndIndex(benchmark::State& state) {
  Get(static_cast<int>(state.range(0)), true);
  std::string path = TempPath("content_bench_" + std::to_string(state.range(0)) + "c.pak");
  for (auto _ : state) {
    auto view = std::make_unique<CMappedFileBuffer>();
    PackageDirectory dir;
    if (FAILED(view->Open(path.c_str())) || !ParsePackage(std::move(view), &dir)) state.SkipWithError("open");
    PackageIndex index(dir);
    benchmark::DoNotOptimize(index.FindExact("x"));
  }
}

void BM_DiskReadLoose(benchmark::State& state) {
  Fixture& f = Get(10, true);
  for (auto _ : state) {
    CSmartBuffer data;
    if (FAILED(ReadWholeFile(f.loosePath.c_str(), &data))) state.SkipWithError("read");
    benchmark::DoNotOptimize(data.GetData());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMedianEntry));
}

// The floor for a compressed entry: zlib alone into a buffer of the right size.
void BM_PlainInflate(benchmark::State& state) {
  Fixture& f = Get(10, true);
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> out(new unsigned char[kMedianEntry]);
    uLongf len = kMedianEntry;
    if (uncompress(out.get(), &len, f.compressedPlain.data(), static_cast<uLong>(f.compressedPlain.size())) != Z_OK)
      state.SkipWithError("inflate");
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMedianEntry));
}

BENCHMARK(BM_ServeCompressed)->Arg(10)->Arg(1000)->Arg(65535);
BENCHMARK(BM_ServeCompressedSuffix)->Arg(10)->Arg(1000)->Arg(65535);
// A stored directory cannot hold 65,535 records (9 bytes each at least, 64 KB block).
BENCHMARK(BM_ServeStored)->Arg(10)->Arg(1000);
BENCHMARK(BM_ServeCompressedScan)->Arg(10)->Arg(1000)->Arg(65535);
BENCHMARK(BM_LookupOnly)->Arg(10)->Arg(1000)->Arg(65535);
BENCHMARK(BM_LookupSuffixOnly)->Arg(10)->Arg(1000)->Arg(65535);
BENCHMARK(BM_LookupScanOnly)->Arg(10)->Arg(1000)->Arg(65535);
BENCHMARK(BM_OpenAndIndex)->Arg(10)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskReadLoose);
BENCHMARK(BM_PlainInflate);

// Resident-set high-water mark in KB (Linux).
long PeakRssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Writes a stored package of about totalMb megabytes (the last entry the largest) without ever
// holding it in memory, opens it, extracts the largest entry and reports the growth in peak RSS.
int PeakMemory(int totalMb) {
  const size_t entry = 4u << 20, largest = 24u << 20;
  const size_t count = (static_cast<size_t>(totalMb) << 20) / entry;
  std::string path = TempPath("content_bench_big.pak");
  std::vector<unsigned char> dir = {1, static_cast<unsigned char>(count + 1),
                                    static_cast<unsigned char>((count + 1) >> 8)};
  auto put = [&](const std::string& name, uint32_t size) {
    dir.push_back(static_cast<unsigned char>(name.size()));
    dir.insert(dir.end(), name.begin(), name.end());
    for (int k = 0; k < 2; ++k)
      for (int b = 0; b < 4; ++b) dir.push_back(static_cast<unsigned char>(size >> (8 * b)));
  };
  for (size_t i = 0; i < count; ++i) put("chunk/" + std::to_string(i), entry);
  put("big/largest.bin", largest);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    unsigned char head[4] = {0xCF, 0, static_cast<unsigned char>(dir.size()),
                             static_cast<unsigned char>(dir.size() >> 8)};
    f.write(reinterpret_cast<char*>(head), 4);
    f.write(reinterpret_cast<char*>(dir.data()), static_cast<std::streamsize>(dir.size()));
    std::vector<char> block(1 << 20, 'p');
    for (size_t i = 0; i < count * (entry >> 20) + (largest >> 20); ++i) f.write(block.data(), block.size());
  }
  long before = PeakRssKb();
  auto view = std::make_unique<CMappedFileBuffer>();
  PackageDirectory d;
  if (FAILED(view->Open(path.c_str())) || !ParsePackage(std::move(view), &d)) {
    std::fprintf(stderr, "cannot open the big package\n");
    return 1;
  }
  PackageIndex index(d);
  long opened = PeakRssKb();
  CSmartBuffer out;
  CSmallStr folder;
  bool hasFolder;
  if (LookupInPackage(&d, &index, "largest.bin", nullptr, &out, &folder, &hasFolder) != LookupResult::kFound) {
    std::fprintf(stderr, "largest entry not found\n");
    return 1;
  }
  long extracted = PeakRssKb();
  std::printf("package %d MB, %zu entries, directory %zu bytes, largest entry %zu MB\n", d.bytes->GetSize() >> 20,
              count + 1, dir.size(), largest >> 20);
  std::printf("peak RSS growth: open+parse+index %ld KB, after extracting the largest entry %ld KB\n", opened - before,
              extracted - before);
  std::remove(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--peak-memory") == 0) return PeakMemory(i + 1 < argc ? std::atoi(argv[i + 1]) : 500);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
