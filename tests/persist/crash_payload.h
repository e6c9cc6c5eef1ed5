// The saves that the crash test's writer process stores: save n holds a text that only n gives, so
// a reader can tell a whole save from a torn one.
#pragma once

#include <string>

inline std::string CrashPayload(unsigned n) {
  std::string text(40000 + n % 997, ' ');
  unsigned x = n * 2654435761u + 1;
  for (char& c : text) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>('a' + (x >> 16) % 26);
  }
  return text;
}

inline std::string CrashTitle(unsigned n) { return "n" + std::to_string(n); }
