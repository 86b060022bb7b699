#pragma once

#include <cstdint>

namespace virn::dsp
{

// The engine's copy of one zone of the violin sample bank. Offsets are in samples: the two run
// starts from the start of the sample data, the loop points from the zone's own start.
struct ViolinBankZone
{
    uint8_t layer = 0;    // 0 or 1: which dynamic layer the zone belongs to
    uint8_t rootNote = 0; // MIDI note at which the zone sounds at its recorded pitch
    uint32_t leftStart = 0;
    uint32_t rightStart = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t length = 0; // samples in each of the two channel runs
};

} // namespace virn::dsp
