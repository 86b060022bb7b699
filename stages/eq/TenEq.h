#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"

namespace virn
{

// The ten-band TEN EQ of the post section: a fixed mode (ten peaking bands at fixed
// centres whose Q widens with the gain) and a free mode (per-band frequency and Q,
// shelves on the outer bands), any band optionally dynamic (its gain applied only as far
// as its own level exceeds a threshold), a high-pass and a low-pass around the bands and an
// output gain. Designs are refreshed every 32 samples, in single-precision storage.
//
// Threads: construction and prepare on the message thread; process and clear on the
// audio thread. designBand is pure apart from reading sampleRate: the EQ page calls it on
// its own object on the message thread.
class TenEq : public ChainStage
{
public:
    static constexpr int numBands = 10;
    static constexpr int chunk = 32;
    static constexpr float fixedCentres[numBands] = { 80, 120, 250, 400, 800, 1600, 2500, 3600, 6000, 10000 };

    enum DesignType : int
    {
        peaking = 0,
        lowShelf = 1,
        highShelf = 2,
        lowPass = 3,
        highPass = 4
    };

    struct Coefficients
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    struct Band
    {
        float frequency = 1000.0f, gain = 0.0f, q = 1.0f;
        bool shelf = false, dynamic = false;
        float threshold = -24.0f;
    };

    TenEq() = default;
    explicit TenEq(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    // Reads every parameter into the fields below, then processes at most two channels.
    void process(ChainBlock& block) override;
    // The renderer calls this when TEN EQ comes in from fully off: the bands glide in from
    // 0 dB while frequencies and Q continue from where they were.
    void clear() override;

    // Audio thread: the block with the settings in the fields below.
    void processSamples(float* const* channels, int numChannels, int numSamples) noexcept;

    // Three-point matched second-order design (see the .cpp); any thread.
    void designBand(int type, float frequency, float gainDb, float q, Coefficients& out) const noexcept;

    bool on = true;
    bool freeMode = false;
    Band band[numBands];
    bool highPassOn = false, lowPassOn = false;
    float highPassFrequency = 80.0f, lowPassFrequency = 12000.0f;
    float outputGainDb = 0.0f;
    float sampleRate = 48000.0f;
    float smoothing = 0.0f;
    bool snap = true;

    float bandState[numBands][2][2] {};
    float highPassState[2][2] {}, lowPassState[2][2] {};
    float detectorState[numBands][2] {};
    Coefficients bandCoeffs[numBands], highPassCoeffs, lowPassCoeffs;
    bool bandActive[numBands] {};
    float envelope[numBands] {};
    float smoothedGain[numBands] {};
    float smoothedFrequency[numBands] = { 80, 120, 250, 400, 800, 1600, 2500, 3600, 6000, 10000 };
    float smoothedQ[numBands] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

    // Bands 1 and 10 switch between a peaking and a shelf design. Handing one section's memory
    // from one design to the other makes a narrow low band gain energy when the switch is
    // repeated near its ringing rate, until the output runs away; so these two bands run both
    // designs side by side on the same input (the peaking one in bandState and bandCoeffs, the
    // shelf in the fields below) and cross-fade between them. Index 0 is band 1, index 1 band 10.
    float shelfState[2][2][2] {};
    Coefficients shelfCoeffs[2];
    float shelfMix[2] {};     // 0 plays the peaking design, 1 the shelf, at the end of the chunk
    float shelfMixFrom[2] {}; // the same at the chunk's start

    // Whether the high-pass and the low-pass ran in the last chunk. A framing filter switched
    // on starts from its idle memory, not from what it held when it was last switched off.
    bool highPassRan = false, lowPassRan = false;
    // How far each framing filter is in (0 out, 1 in) at the end of the chunk and at its start.
    // Switched while the player plays, a filter fades in or out over 10 ms: a step between the
    // filtered and the plain signal is a click as loud as what the filter takes away.
    float highPassMix = 0.0f, lowPassMix = 0.0f;
    float highPassMixFrom = 0.0f, lowPassMixFrom = 0.0f;
    // The frequencies the framing filters are designed at: they follow their settings on a log
    // scale with the bands' 12 ms smoothing, as a cut-off that jumps under a ringing chord clicks.
    float smoothedHighPass = 80.0f, smoothedLowPass = 12000.0f;
    // Per channel, what each framing filter last took in and gave out (x[n], x[n-1], y[n],
    // y[n-1]): a re-design rebuilds the filter's memory from them.
    float highPassHistory[2][4] {}, lowPassHistory[2][4] {};
    // The same for each band's peaking section and for the two outer shelves, per channel.
    float bandHistory[numBands][2][4] {}, shelfHistory[2][2][4] {};

private:
    void updateChunk(float* const* channels, int numChannels, int start, int n) noexcept;
    void readParameters() noexcept;

    struct BandRefs
    {
        ParamRef gain, frequency, q, dynamic, threshold;
    } refs[numBands];
    ParamRef modeRef, shelfLoRef, shelfHiRef, hpfOnRef, hpfRef, lpfOnRef, lpfRef, outRef;
};

} // namespace virn
