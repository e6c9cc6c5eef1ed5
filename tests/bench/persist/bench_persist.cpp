// Timing harness for the stores (runs under Wine): a save into a cached set beside a plain map
// insert, and the high-score and registry calls, which read and rewrite their whole file, at
// growing sizes. Prints one line per measurement.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "content/file_loader.h"
#include "persist/data_folder.h"
#include "persist/player_stores_win.h"
#include "script/game_identity.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median microseconds of `runs` calls of f.
template <class F>
double MedianMicros(int runs, F f) {
  // Each run's duration is kept, the list is sorted and the middle element is returned, so a few
  // slow runs do not move the result: with 20000 runs that is element 10000 of the sorted list. f
  // receives the run index so callers can vary their key.
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    f(i);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Files are deleted and subfolders emptied first, because RemoveDirectoryA only removes a folder
// once it is empty; "." and ".." are skipped, since recursing into them would never end.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

int main() {
  CGameIdentity identity;
  identity.SetProvider("Brivel");
  // The process id in the game name gives each run its own data folder, so the RemoveTree at the
  // end touches only what this run created.
  std::string game = "BenchStores" + std::to_string(GetCurrentProcessId());
  identity.SetGameName(game.c_str());
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  CFileLoader loader((std::string(temp)).c_str());
  // The folder is looked up before any store writes, so the end of main can remove everything the
  // stores put there.
  std::string dataFolder = GetDataFolder(identity).Text();

  {
    // The block ends this stores object's lifetime before the size loop opens fresh ones on the
    // same identity.
    CPlayerStores stores(identity);
    // One untimed save first, so the timed saves go into a set that is already in memory.
    stores.StoreSave("bench", 0, "t", "warm");
    std::map<std::string, std::string> plain;
    const std::string data(200, 'd');
    // i % 100 cycles over 100 slots, so after the first 100 runs every save replaces an existing
    // one; the map baseline uses the same 100 keys and the same 200-byte value.
    double store = MedianMicros(20000, [&](int i) { stores.StoreSave("bench", i % 100, "title", data.c_str()); });
    double insert = MedianMicros(20000, [&](int i) { plain[std::to_string(i % 100)] = data; });
    std::printf("SS on a cached set: %.2f us; std::map insert of the same data: %.2f us (ratio %.1f)\n", store, insert,
                insert > 0 ? store / insert : 0.0);
    // Flush is outside both timed lambdas, so writing to disk is in neither figure.
    stores.Flush();
  }

  for (int size : {10, 1000, 10000}) {
    CPlayerStores stores(identity);
    std::string table = "t" + std::to_string(size);
    // The table is filled untimed; names count down, so for size 10 they run from "10 player" to
    // "1 player".
    for (int i = 0; i < size; ++i)
      stores.PutHighScore(i, 0, table.c_str(), (std::to_string(size - i) + " player").c_str());
    int place = 0;
    // Only 15 runs per call, since each of these calls reads and rewrites the whole file.
    double add =
        MedianMicros(15, [&](int i) { stores.AddHighScore(size + 1, table.c_str(), std::to_string(i).c_str()); });
    double rank = MedianMicros(15, [&](int) { stores.RankHighScore(0, table.c_str(), "5 x", &place); });
    CSmallStr xml;
    double get = MedianMicros(15, [&](int) { stores.GetHighScores(table.c_str(), &xml); });
    std::printf("high scores, %5d texts: SHS %8.0f us, IHS %8.0f us, GHS %8.0f us\n", size, add, rank, get);

    // The names carry the size, for example "name1000_7", so each size adds entries distinct from
    // the earlier sizes' ones.
    for (int i = 0; i < size; ++i)
      stores.WriteVirtualRegistry(("name" + std::to_string(size) + "_" + std::to_string(i)).c_str(), "value", 1);
    // Every timed write goes to the same name "probe" with a new value each run.
    double write = MedianMicros(15, [&](int i) { stores.WriteVirtualRegistry("probe", std::to_string(i).c_str(), 1); });
    CSmallStr value;
    double read = MedianMicros(15, [&](int) { stores.ReadVirtualRegistry("probe", &value, 1); });
    std::printf("registry,    %5d values: SK  %8.0f us, LK  %8.0f us\n", size, write, read);
  }
  RemoveTree(dataFolder);
  return 0;
}
