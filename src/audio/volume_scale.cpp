#include "audio/volume_scale.h"

#include <cmath>

namespace {

// x87 code keeps intermediates in extended precision; a store through volatile rounds each step
// to single precision, so the Windows build computes what the native one does.
float Single(float x) {
  volatile float v = x;
  return v;
}

// The quotients here are never negative and at most 2^32, so the conversion is defined; 2^32
// wraps to 0 like the products do.
uint32_t ToUnsigned(float x) { return static_cast<uint32_t>(static_cast<uint64_t>(x)); }

}  // namespace

uint32_t ScaleMaximum(bool ready, uint32_t maximum) { return ready && maximum != 0 ? maximum : 1; }

uint32_t PercentToUnits(int percent, uint32_t scaleMaximum) {
  uint32_t product = static_cast<uint32_t>(percent) * scaleMaximum;
  return ToUnsigned(std::ceil(Single(Single(static_cast<float>(product)) / 100.0f)));
}

int UnitsToPercent(uint32_t units, uint32_t scaleMaximum) {
  uint32_t product = units * 100u;
  float quotient = Single(Single(static_cast<float>(product)) / Single(static_cast<float>(scaleMaximum)));
  return static_cast<int>(ToUnsigned(std::floor(quotient)));
}
