// Timing harness for stream delivery (runs under Wine): a 64 MB stored entry and a 64 MB compressed
// entry requested by a plug-in and delivered to it, beside memcpy of the same bytes and a plain
// inflate of the same compressed bytes. Two receivers: the test plug-in, which takes the bytes and
// keeps nothing (the host's own cost), and our movie runtime, which keeps them.
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "content/package.h"
#include "content/package_writer.h"
#include "content/paths.h"
#include "fake_plugin.h"
#include "pluginhost/plugin_host.h"
#include "pluginhost/plugin_image.h"

const unsigned char* FakePluginImageData();
size_t FakePluginImageSize();

namespace {

using Clock = std::chrono::steady_clock;
const size_t kSize = 64 * 1000 * 1000;  // below the runtime's 64 MiB stream limit

template <class F>
double BestMillis(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// Bytes that compress about as well as game data: runs of text with noise.
std::vector<unsigned char> GameLikeBytes() {
  std::vector<unsigned char> bytes(kSize);
  uint32_t x = 12345;
  for (size_t i = 0; i < kSize; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] =
        (x >> 24) % 7 == 0 ? static_cast<unsigned char>(x >> 16) : static_cast<unsigned char>("level data "[i % 11]);
  }
  return bytes;
}

bool WritePackage(const std::string& path, const std::string& entry, const std::vector<unsigned char>& bytes,
                  bool compressed) {
  std::vector<PackageSource> sources = {{entry, bytes}};
  std::vector<unsigned char> package;
  std::string error;
  if (!BuildPackage(sources, compressed, kDefaultContentKey, &package, &error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(package.data(), 1, package.size(), f) == package.size();
  std::fclose(f);
  return ok;
}

// Requests name as the plug-in would and runs the loop's delivery.
void Deliver(CFlashHolder& holder, const char* name) {
  holder.OnGetUrlNotify(name, nullptr, reinterpret_cast<void*>(7));
  holder.DeliverNotifications();
}

}  // namespace

int main() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "bench_delivery_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<unsigned char> bytes = GameLikeBytes();
  if (!WritePackage(folder + "stored.pak", "stored.bin", bytes, false) ||
      !WritePackage(folder + "packed.pak", "packed.bin", bytes, true)) {
    std::printf("cannot write the packages\n");
    return 1;
  }
  std::string slashed = folder;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  // The baselines.
  std::vector<unsigned char> copy(kSize);
  double memcpyMs = BestMillis(5, [&] { std::memcpy(copy.data(), bytes.data(), kSize); });
  std::vector<unsigned char> compressed(compressBound(kSize));
  uLongf packedSize = static_cast<uLongf>(compressed.size());
  compress2(compressed.data(), &packedSize, bytes.data(), kSize, 9);
  double inflateMs = BestMillis(3, [&] {
    uLongf n = kSize;
    uncompress(copy.data(), &n, compressed.data(), packedSize);
  });
  // What a program that inflates into a new block pays: the block's pages are fresh.
  double freshMemcpyMs = BestMillis(3, [&] {
    std::vector<unsigned char> fresh(kSize);
    std::memcpy(fresh.data(), bytes.data(), kSize);
  });
  double freshInflateMs = BestMillis(3, [&] {
    std::vector<unsigned char> fresh(kSize);
    uLongf n = kSize;
    uncompress(fresh.data(), &n, compressed.data(), packedSize);
  });
  std::printf(
      "memcpy of 64 MB: %.1f ms (%.0f MB/s), into a new block %.1f ms; plain inflate (%lu bytes packed): "
      "%.1f ms, into a new block %.1f ms\n",
      memcpyMs, kSize / 1000.0 / memcpyMs, freshMemcpyMs, static_cast<unsigned long>(packedSize), inflateMs,
      freshInflateMs);

  struct Receiver {
    const char* name;
    const unsigned char* image;
    size_t size;
  } receivers[] = {{"test plug-in (host cost)", FakePluginImageData(), FakePluginImageSize()},
                   {"movie runtime", PluginImageData(), PluginImageSize()}};
  for (const Receiver& r : receivers) {
    CFileLoader loader(slashed.c_str());
    CFlashHolder holder;
    FillBrowserFunctions();
    holder.Library().SetImage(r.image, r.size);
    holder.SetPeer();
    holder.SetFileLoader(&loader);
    if (FAILED(LoadPlugin(holder))) {
      std::printf("%s: cannot load\n", r.name);
      continue;
    }
    if (auto control = reinterpret_cast<FakeControlFunc>(
            reinterpret_cast<void*>(GetProcAddress(holder.Library().Module(), "FakeControl"))))
      control()->writeAnswer = 1 << 30;
    holder.CreateInstance();
    Deliver(holder, "stored.bin");  // maps the packages once
    double stored = BestMillis(5, [&] { Deliver(holder, "stored.bin"); });
    double packed = BestMillis(3, [&] { Deliver(holder, "packed.bin"); });
    std::printf(
        "%-26s stored: %.2f ms (%.2fx memcpy, %.2fx memcpy into a new block); compressed: %.1f ms "
        "(%.2fx plain inflate, %.2fx into a new block)\n",
        r.name, stored, stored / memcpyMs, stored / freshMemcpyMs, packed, packed / inflateMs, packed / freshInflateMs);
    UnloadPlugin(holder);
    RemoveExtractedPlugin();
  }
  DeleteFileA((folder + "stored.pak").c_str());
  DeleteFileA((folder + "packed.pak").c_str());
  RemoveDirectoryA(folder.c_str());
  return 0;
}
