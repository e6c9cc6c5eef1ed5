/*
 * Writes the percent in decimal, then a space and 1 or 0.
 */
#include "audio/volume_text.h"

#include "base/numbers.h"

CSmallStr VolumeChangeText(int percent, bool muted) {
  CSmallStr text = DecimalText(percent);
  text.Append(muted ? " 1" : " 0");
  return text;
}
