/*
 * Keeps one holder, made on first use, through which instances are created and shut down.
 */
#include "pluginhost/plugin_host.h"

CFlashHolder& FlashHolder() {
  static CFlashHolder holder;
  return holder;
}

HRESULT CreateInstance() { return FlashHolder().CreateInstance(); }

void Shutdown() { UnloadPlugin(FlashHolder()); }
