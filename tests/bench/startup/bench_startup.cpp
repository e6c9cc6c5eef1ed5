// Timing harness for start-up (run under Wine in a virtual desktop): the player with the demo game,
// from launch to its movie's first frame (the runtime's "load layer=0"), against an empty Win32
// program, from launch to its visible window. Paired runs, alternating; medians and their ratio.
//   bench_startup [rounds] [another player.exe]
// Another player (an earlier build, say) runs in every round too, in the same folder, so both
// builds are timed under the same load.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "game_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Neither program is looked at over and over: every look is a round of calls to the system's
// server, which both programs need for their own start, so looking every few milliseconds slowed
// what it measured (the player, which makes more calls, more). The harness sleeps until the
// game folder changes (the movie's trace grows) or the empty program sets its event; a look
// every 50 ms only guards against a change notice that never comes.
constexpr DWORD kGuardMs = 50;

std::string BesideThis(const char* name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.find_last_of('\\') + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  GameFolder folder;
  std::string demo;
  FILE* f = std::fopen(DEMO_PACKAGE, "rb");
  if (!f) return 1;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) demo.append(buffer, n);
  std::fclose(f);
  folder.Write("data.pak", demo);
  std::string player = folder.AddPlayer();
  std::string empty = BesideThis("empty_window.exe");
  std::string other;
  if (argc > 2) {
    other = folder.File("player-other.exe");
    if (!CopyFileA(argv[2], other.c_str(), FALSE)) return 1;
  }

  // Launch to the movie's first frame, in ms; negative when the frame never came.
  auto firstFrame = [&](const std::string& exe) {
    DeleteFileA(folder.TracePath().c_str());
    HANDLE change = FindFirstChangeNotificationA(folder.Path().c_str(), FALSE,
                                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                                     FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE) return -1.0;
    GameProcess game;
    auto start = Clock::now();
    bool ok = false;
    if (game.Start(exe, folder.Path(), {{"MOVIE_TRACE", folder.TracePath()}})) {
      for (;;) {
        WaitForSingleObject(change, kGuardMs);
        if ((ok = FindLine(folder.Trace(), "load layer=0") >= 0)) break;
        if (Clock::now() - start > std::chrono::seconds(30)) break;
        FindNextChangeNotification(change);
      }
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    FindCloseChangeNotification(change);
    game.Kill();
    return ok ? ms : -1.0;
  };
  const std::string shownName = "BenchShown" + std::to_string(GetCurrentProcessId());
  HANDLE shown = CreateEventA(nullptr, FALSE, FALSE, shownName.c_str());
  if (!shown) return 1;

  std::vector<double> players, empties, others;
  for (int round = 0; round < rounds; ++round) {
    // Which build goes first alternates: the second start may find more of Wine in the cache.
    bool otherFirst = !other.empty() && round % 2 == 1;
    double ms;
    if (otherFirst && (ms = firstFrame(other)) >= 0) others.push_back(ms);
    if ((ms = firstFrame(player)) >= 0) players.push_back(ms);
    if (!other.empty() && !otherFirst && (ms = firstFrame(other)) >= 0) others.push_back(ms);
    {
      GameProcess program;
      ResetEvent(shown);
      auto start = Clock::now();
      if (!program.Start(empty, folder.Path(), {{"BENCH_SHOWN_EVENT", shownName}})) return 1;
      bool ok = WaitForSingleObject(shown, 30000) == WAIT_OBJECT_0;
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (ok) empties.push_back(ms);
      program.Kill();
    }
  }
  if (players.empty() || empties.empty()) return 1;
  double p = Median(players), e = Median(empties);
  std::printf(
      "start-up, median of %zu paired runs: player to the movie's first frame %.0f ms, empty window %.0f ms, "
      "ratio %.2f\n",
      players.size(), p, e, p / e);
  if (!other.empty()) {
    if (others.empty()) return 1;
    double o = Median(others);
    std::printf("the other player (%s): %.0f ms, ratio %.2f; this build against it %.2f\n", argv[2], o, o / e, p / o);
  }
  return 0;
}
