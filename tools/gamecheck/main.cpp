#include <iostream>

#include "gamecheck.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return RunGameCheck(argc, argv, std::cout, std::cerr);
}
