// driver: a console program that starts a player and reports what it does, for scripted checks.
//   driver <player.exe> <game folder> [step ...]
// Steps: window MS | box MS | info | post MSG WPARAM LPARAM | close | sleep MS | exit MS | env NAME=VALUE
// Each step prints one line; a step that fails prints "fail ..." and the driver exits with 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "driver.h"

namespace {
void PrintWindow(HWND hwnd) {
  WindowInfo w = DescribeWindow(hwnd);
  std::printf("window caption=\"%s\" class=%s visible=%d client=%dx%d rect=%ld,%ld,%ld,%ld\n", w.caption.c_str(),
              w.class_name.c_str(), w.visible ? 1 : 0, w.client_width, w.client_height, w.rect.left, w.rect.top,
              w.rect.right, w.rect.bottom);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: driver <player.exe> <game folder> [step ...]\n");
    return 2;
  }
  std::map<std::string, std::string> env;
  int i = 3;
  for (; i + 1 < argc && std::strcmp(argv[i], "env") == 0; i += 2) {
    std::string kv = argv[i + 1];
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  GameProcess game;
  if (!game.Start(argv[1], argv[2], env)) {
    std::printf("fail start\n");
    return 1;
  }
  HWND main_window = nullptr;
  for (; i < argc; ++i) {
    std::string step = argv[i];
    auto arg = [&](int k) -> long { return i + k < argc ? std::strtol(argv[i + k], nullptr, 0) : 0; };
    if (step == "window") {
      main_window = game.WaitMainWindow(static_cast<DWORD>(arg(1)));
      ++i;
      if (!main_window) {
        std::printf("fail window\n");
        return 1;
      }
      PrintWindow(main_window);
    } else if (step == "box") {
      MessageBoxInfo box = game.WaitMessageBox(static_cast<DWORD>(arg(1)));
      ++i;
      if (!box.found) {
        std::printf("fail box\n");
        return 1;
      }
      std::printf("box caption=\"%s\" text=\"%s\"\n", box.caption.c_str(), box.text.c_str());
    } else if (step == "info") {
      PrintWindow(main_window);
    } else if (step == "post") {
      ::PostMessageA(main_window, static_cast<UINT>(arg(1)), static_cast<WPARAM>(arg(2)), static_cast<LPARAM>(arg(3)));
      i += 3;
      std::printf("posted\n");
    } else if (step == "close") {
      ::PostMessageA(main_window, WM_CLOSE, 0, 0);
      std::printf("posted close\n");
    } else if (step == "sleep") {
      ::Sleep(static_cast<DWORD>(arg(1)));
      ++i;
    } else if (step == "exit") {
      DWORD code = 0;
      bool ended = game.WaitExit(static_cast<DWORD>(arg(1)), &code);
      ++i;
      if (!ended) {
        std::printf("fail exit\n");
        return 1;
      }
      std::printf("exit code=%lu\n", code);
    } else {
      std::printf("fail unknown step %s\n", step.c_str());
      return 1;
    }
    std::fflush(stdout);
  }
  return 0;
}
