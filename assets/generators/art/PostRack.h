#pragma once

// The POST FX page's rack, in rack pixels: the three module faces ZADA ZAZ, DARUV EDO and
// VOICELAB (1280 x 1010) and the BINARY strip above them (1280 x 154).
#include "ArtKit.h"

namespace art
{

Image paintPostRack();
Image paintBinaryStrip();

} // namespace art
