#pragma once

#include "dsp/pitch/KaiserSincTable.h"

#include <cstdint>

namespace virn::dsp
{

// The VIRIVU sub voice for single notes: the input replayed at half speed from a ring, one
// octave down, in grains restarted at splice points that match the waveform and crossfaded with
// raised-cosine weights. With a reliable period the splices are whole periods apart
// (pitch-synchronous); without one they follow correlation alone. Attacks restart the grains so
// the pick does not smear. Audio thread, except prepare.
struct OctaveDownShifter
{
    static constexpr int ringSize = 16384;
    static constexpr int ringMask = ringSize - 1;

    struct Grain
    {
        double position = 0.0;
        float fade = 0.0f, fadeTarget = 0.0f, fadeStep = 0.0f;
        bool active = false;
    };

    alignas(32) float ring[ringSize] {};
    std::int64_t writeCount = 0; // 64 bits: an int would overflow after some 12 hours at 48 kHz
    Grain grains[4];
    int current = -1;
    bool lastStartWasReset = false;
    float lowPass = 0.0f, fastPower = 0.0f, slowPower = 0.0f;
    int holdOff = 0;
    double sampleRate = 48000.0;
    float halfStepTaps[8] { 0.6311763f, -0.1963068f, 0.1020231f, -0.0579149f,
                            0.0321032f, -0.0160382f, 0.0063902f, -0.0014329f };
    KaiserSincTable sinc;
    float kFast = 0.0f, kSlow = 0.0f;

    void prepare(double rate) noexcept;
    void clear() noexcept;
    // One input sample; the period T in full-rate samples (0 = none). Returns the sub sample.
    float process(float x, bool pitchSynchronous, float period) noexcept;

    float readAtHalfStep(double position) const noexcept;
    float readInterpolated(double position) const noexcept;

private:
    int startGrain(double position, float step) noexcept;
    double findLag(double elapsed, bool synchronous, float period) const noexcept;
    double similarity(int ref, int lag, int window, int stride, double eps) const noexcept;
    // similarity for four lags at once, score[l] for lags[l].
    void similarities(int ref, const int lags[4], int window, int stride, double eps, double score[4]) const noexcept;
};

} // namespace virn::dsp
