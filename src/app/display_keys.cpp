/*
 * Registers the display keys. Each lambda captures pointers to the configuration and the window,
 * which is why both must outlive the table. Every key answers S_OK even when its text fails to
 * parse, so assigning one of these names never becomes a script variable.
 */
#include "app/display_keys.h"

#include "app/config_parse.h"

void AddDisplayKeys(CConfigKeys& keys, display::DisplayConfig& config, IPlayerWindow& window) {
  display::DisplayConfig* d = &config;
  IPlayerWindow* w = &window;
  keys.Add("POSITION", [d, w](const Value& value, const char*) {
    // Layout runs only when all four numbers were read, so a malformed POSITION changes nothing.
    if (config::ApplyPosition(ValueToAnsi(value), d)) w->UpdateWindowLayout();
    return S_OK;
  });
  keys.Add("CENTER", [d, w](const Value& value, const char*) {
    config::ApplyOnFlag(ValueToAnsi(value), &d->center);
    w->UpdateWindowLayout();
    return S_OK;
  });
  keys.Add("FSMODES", [d, w](const Value& value, const char*) {
    d->fsModes = display::ParseFsModes(ValueToAnsi(value));
    w->ChooseFullScreenMode();
    return S_OK;
  });
  keys.Add("FSSCALE", [d](const Value& value, const char*) {
    config::ApplyOnFlag(ValueToAnsi(value), &d->scaleFullScreen);  // read when full screen starts
    return S_OK;
  });
  keys.Add("EXPL_RES", [d](const Value& value, const char*) {
    config::ApplyExplicitResolution(ValueToAnsi(value), &d->explicitRes);
    return S_OK;
  });
  keys.Add("GAMERESIZEDCALLBACK", [d](const Value& value, const char*) {
    d->resizeCallback = ValueToAnsi(value);
    return S_OK;
  });
  keys.Add("HAS_NAT_RES", [d](const Value& value, const char*) {
    d->nativeResCallback = ValueToAnsi(value);
    return S_OK;
  });
}
