// The crash test's writer process: stores saves (and scores) through CPlayerStores in a loop until
// it is killed. Arguments: the game name, then "writer" (the writer thread writes, started by a
// LoadSave), "flush" (every store is flushed at once) or "once" (one store, flushed, then exit).
#include <windows.h>

#include <cstring>
#include <string>

#include "content/file_loader.h"
#include "crash_payload.h"
#include "persist/player_stores_win.h"
#include "script/game_identity.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  CGameIdentity identity;
  identity.SetProvider("Brivel");
  identity.SetGameName(argv[1]);
  CFileLoader loader;
  CPlayerStores stores(identity);
  const std::string mode = argv[2];
  if (mode == "writer") {
    CSmallStr out;
    stores.LoadSave("crash", 0, &out);
  }
  for (unsigned n = GetTickCount() % 100000;; ++n) {
    stores.StoreSave("crash", static_cast<int>(n % 3), CrashTitle(n).c_str(), CrashPayload(n).c_str());
    if (n % 4 == 0 || mode == "once") stores.AddHighScore(10, "Table", std::to_string(n).c_str());
    if (mode == "once") break;
    if (mode == "flush") stores.Flush();
    else Sleep(1);
  }
  stores.Flush();
  return 0;
}
