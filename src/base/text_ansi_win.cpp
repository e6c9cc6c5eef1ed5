// ANSI conversions with the thread's code page.
#include <windows.h>

#include <vector>

#include "base/text.h"

CSmallStrW AnsiToWide(const char* ansi) {
  if (!ansi) return CSmallStrW();
  // The call with a null buffer only sizes the result, counting the terminator because the length
  // is -1; 0 means failure and gives an empty string.
  int n = MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, nullptr, 0);
  if (n <= 0) return CSmallStrW();
  std::vector<wchar_t> buffer(static_cast<size_t>(n));
  MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, buffer.data(), n);
  return CSmallStrW(buffer.data(), n - 1);
}

CSmallStr WideToAnsi(const wchar_t* wide) {
  if (!wide) return CSmallStr();
  int n = WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return CSmallStr();
  std::vector<char> buffer(static_cast<size_t>(n));
  WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, buffer.data(), n, nullptr, nullptr);
  // n - 1 drops the terminator counted by the sizing call.
  return CSmallStr(buffer.data(), n - 1);
}
