/*
 * Hands the command line and the process's standard output and error streams to RunPakTool and
 * returns its exit code.
 */
#include <cstdio>
#include <iostream>

#include "paktool.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // cat writes entries byte for byte.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  return RunPakTool(argc, argv, std::cout, std::cerr);
}
