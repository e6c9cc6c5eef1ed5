// The text a change report gives the movie.
#pragma once

#include "base/smallstr.h"

// "<percent> <1|0>", for example "40 1" for 40 % and muted.
CSmallStr VolumeChangeText(int percent, bool muted);
