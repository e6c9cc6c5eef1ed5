#include <cstdio>
#include <iostream>

#include "gamecheck.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // Line feeds stay line feeds: the JSON and the text read the same on every system.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  return RunGameCheck(argc, argv, std::cout, std::cerr);
}
