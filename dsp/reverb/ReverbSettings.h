#pragma once

#include <cstdint>

namespace virn::dsp
{

// What the DARUV EDO stage hands the reverb for one block: the DARUV EDO parameters and the
// rig's reverb values. A plain value, filled on the stack for every block.
struct ReverbSettings
{
    std::int32_t algorithm = 0; // 0 HALL, 1 ROOM, 2 PLATE, 3 SPRING, 4 IR
    float decay = 2.4f;         // seconds
    float size = 0.6f;
    float preDelayMs = 20.0f;
    float mix = 0.3f;
    float damp = 0.4f;
    float mod = 0.15f;
    float shimmer = 0.5f;
    bool shimmerOn = false;
    bool freeze = false;
    float bloom = 0.0f;            // carried for the page; the engines do not read it
    float wetHighPassHz = 0.0f;    // 0 or less: off
    float wetLowPassHz = 0.0f;     // 0 or less: off
    float wetLowGainDb = 0.0f;     // 200 Hz shelf on the wet signal
    std::int32_t shimmerStyle = 0; // 9 AIR, 6 CLASSIC FB, 0 VIOLIN; 1-5, 7, 8 from rigs
    float referenceDecay = 0.0f;   // 0 or less: none
    float referenceSize = 0.0f;
};

} // namespace virn::dsp
