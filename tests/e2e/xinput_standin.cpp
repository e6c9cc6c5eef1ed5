// A scripted stand-in for the system's XInput library, for the gamepad tests: placed beside the
// player as xinput1_4.dll, it plays the pad states of a script file to the first pad, one line per
// run of polls, and reports the other pads as not connected.
//
// The file is named by the environment variable XINPUT_STANDIN_SCRIPT. Each line is
//   POLLS BUTTONS [LT RT LX LY RX RY]   the state answered to the next POLLS polls of pad 0
//   POLLS off                           pad 0 not connected for the next POLLS polls
// with numbers in C notation (0x1000); POLLS 0 holds the line for ever; '#' starts a comment line.
// After the last line pad 0 is not connected. Polls while it is not connected count as well. Until
// the file exists pad 0 is not connected, so a test can start the pad when its game is ready.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Pad {
  WORD buttons;
  BYTE leftTrigger, rightTrigger;
  SHORT leftX, leftY, rightX, rightY;
};
struct State {
  DWORD packet;
  Pad pad;
};
struct Capabilities {
  BYTE type, subType;
  WORD flags;
  Pad gamepad;
  WORD leftMotor, rightMotor;
};

struct Line {
  long polls;  // 0: for ever
  bool connected;
  Pad pad;
};

const int kMaxLines = 256;
Line g_lines[kMaxLines];
int g_count = 0;
bool g_loaded = false;
int g_line = 0;     // the line playing
long g_played = 0;  // polls answered from it
DWORD g_packet = 0;

// Reads the script once it exists; until then pad 0 is not connected.
// XINPUT_STANDIN_LOG names a file that gets a line when the library is loaded, when it first
// answers, and when the script starts and moves on, for a test's failure to show.
void Log(const char* text, long number) {
  char path[MAX_PATH];
  DWORD n = ::GetEnvironmentVariableA("XINPUT_STANDIN_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %ld\n", text, number);
    std::fclose(f);
  }
}

void Load() {
  char path[MAX_PATH];
  DWORD n = ::GetEnvironmentVariableA("XINPUT_STANDIN_SCRIPT", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  FILE* f = std::fopen(path, "r");
  if (!f) return;
  g_loaded = true;
  char text[512];
  while (g_count < kMaxLines && std::fgets(text, sizeof text, f)) {
    char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#' || *p == '\n' || *p == '\r' || *p == 0) continue;
    Line& line = g_lines[g_count];
    line = Line();
    char* end = nullptr;
    line.polls = std::strtol(p, &end, 0);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (std::strncmp(p, "off", 3) == 0) {
      line.connected = false;
    } else {
      long v[7] = {};
      for (long& value : v) {
        value = std::strtol(p, &end, 0);
        p = end;
      }
      line.connected = true;
      line.pad.buttons = static_cast<WORD>(v[0]);
      line.pad.leftTrigger = static_cast<BYTE>(v[1]);
      line.pad.rightTrigger = static_cast<BYTE>(v[2]);
      line.pad.leftX = static_cast<SHORT>(v[3]);
      line.pad.leftY = static_cast<SHORT>(v[4]);
      line.pad.rightX = static_cast<SHORT>(v[5]);
      line.pad.rightY = static_cast<SHORT>(v[6]);
    }
    ++g_count;
  }
  std::fclose(f);
  Log("script lines", g_count);
}

// The line answering this poll of pad 0, or null once the script has ended.
const Line* Next() {
  if (!g_loaded) Load();
  while (g_line < g_count) {
    const Line& line = g_lines[g_line];
    if (line.polls == 0 || g_played < line.polls) {
      ++g_played;
      return &line;
    }
    ++g_line;
    g_played = 0;
    Log("line", g_line);
  }
  return nullptr;
}

}  // namespace

extern "C" DWORD WINAPI XInputGetState(DWORD user, State* state) {
  if (!state) return ERROR_BAD_ARGUMENTS;
  if (user >= 4) return ERROR_BAD_ARGUMENTS;
  static bool first = true;
  if (first) Log("first poll of pad", static_cast<long>(user));
  first = false;
  if (user != 0) return ERROR_DEVICE_NOT_CONNECTED;
  const Line* line = Next();
  if (!line || !line->connected) return ERROR_DEVICE_NOT_CONNECTED;
  state->packet = ++g_packet;
  state->pad = line->pad;
  return ERROR_SUCCESS;
}

extern "C" DWORD WINAPI XInputGetCapabilities(DWORD user, DWORD, Capabilities* caps) {
  if (!caps || user >= 4) return ERROR_BAD_ARGUMENTS;
  if (user != 0) return ERROR_DEVICE_NOT_CONNECTED;
  std::memset(caps, 0, sizeof *caps);
  caps->type = 1;     // a gamepad
  caps->subType = 1;  // of the usual kind
  caps->gamepad.buttons = 0xF3FF;
  return ERROR_SUCCESS;
}

extern "C" void WINAPI XInputEnable(BOOL) {}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) Log("loaded", 0);
  return TRUE;
}
