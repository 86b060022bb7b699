#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace virn
{

// How the two cabinets' current responses combine: energies and cross products over the
// full band, the lows (below 300 Hz) and the body (200 Hz - 5 kHz), the automatic level
// that matches cab B's body to cab A's, and the lag that lines cab B up with cab A.
struct DualCabIrStats
{
    bool valid = false;
    double energyA = 0, energyB = 0, crossAB = 0; // E_A, E_B, C_AB
    double lowA = 0, lowB = 0, lowAB = 0;         // L_A, L_B, L_AB
    double bodyA = 0, bodyB = 0, bodyAB = 0;      // H_A, H_B, H_AB
    int lagSamples = 0;                           // positive: cab B is read later
    float autoLevel = 1.0f;                       // gain on cab B

    // Both IRs at the same rate; worker or message thread.
    static DualCabIrStats compute(const juce::AudioBuffer<float>& cabA, const juce::AudioBuffer<float>& cabB,
                                  double sampleRate);
};

// Hands the statistics from the thread that computes them to the audio thread without a
// lock: a sequence counter around the copy, and a reader that keeps its last good copy
// when a write is in progress.
class DualCabIrStatsExchange
{
public:
    void publish(const DualCabIrStats& stats) noexcept; // one writer at a time
    bool read(DualCabIrStats& out) const noexcept;      // audio thread; false when busy

private:
    std::atomic<unsigned> sequence { 0 };
    DualCabIrStats shared;
};

} // namespace virn
