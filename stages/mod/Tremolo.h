#pragma once

#include <cstdint>

namespace virn::dsp
{

// MIRA: OPTICAL (a lamp and photocell lag), BIAS (a choppy saturating wobble) and HARMONIC
// (lows and highs pulsing in opposite phase around 650 Hz, swapped on the right with STEREO).
// SHAPE morphs sine toward square; a constant-power normaliser keeps the average level across
// modes, depths and shapes; mode changes crossfade over 25 ms. A lock phase at or above 0 pulls
// the LFO gently onto the host's beat grid. Audio thread, except prepare.
struct Tremolo
{
    float sampleRate = 48000.0f;
    double phase = 0.0;
    float lamp1 = 0.0f, lamp2 = 0.0f;
    float low1[2] {}, low2[2] {};
    float rate = -1.0f, depth = 0.0f, shape = 0.0f, stereo = 0.0f;
    float modeFade = 1.0f;
    float gain = 1.0f, gainTarget = 1.0f;
    int mode = -1, previousMode = -1;
    // A change that comes while the last one still fades: what fades out is that blend as it
    // stood, olderMode moved toward previousMode by olderWeight (-1: no such blend).
    int olderMode = -1;
    float olderWeight = 0.0f;
    std::uint32_t counter = 0;
    float lampRise1 = 0, lampFall1 = 0, lampRise2 = 0, lampFall2 = 0;

    void prepare(double rateHz) noexcept;
    void reset() noexcept;
    void process(float* const* channels, int numChannels, int n, int modeArg, float rateHz, float depthArg,
                 float shapeArg, bool stereoArg, double lockPhase) noexcept;

    // The note values of the nine SYNC divisions in beats.
    static double divisionBeats(int division) noexcept;
};

} // namespace virn::dsp
