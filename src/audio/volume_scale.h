// Conversion between the movie's percent and the mixer's units. The mixer's minimum is taken as 0.
// Products are 32-bit unsigned (they wrap), quotients single precision, and nothing is clamped:
// a percent beyond 100 or below 0 gives units beyond the range, and the other way round.
#pragma once

#include <cstdint>

// M of the scale: the volume control's maximum, or 1 when the control is not ready or the
// maximum is 0 (so neither direction divides by zero).
uint32_t ScaleMaximum(bool ready, uint32_t maximum);

// ceil(percent * M / 100).
uint32_t PercentToUnits(int percent, uint32_t scaleMaximum);

// floor(units * 100 / M); a quotient beyond the int range wraps.
int UnitsToPercent(uint32_t units, uint32_t scaleMaximum);
