// The display settings' configuration keys: POSITION, CENTER, FSMODES, FSSCALE, EXPL_RES and the
// display callbacks GAMERESIZEDCALLBACK and HAS_NAT_RES. They change the display configuration,
// then lay the window out again or choose the full-screen mode again.
#pragma once

#include "app/config_keys.h"
#include "app/display_modes.h"
#include "app/player_builder.h"

// config and window must outlive keys.
void AddDisplayKeys(CConfigKeys& keys, display::DisplayConfig& config, IPlayerWindow& window);
