#pragma once

#include "chain/ChainStage.h"
#include "params/ParamRef.h"
#include "stages/post/DoublerParts.h"

#include <atomic>
#include <vector>

namespace virn
{

// Settings of one doubler call, read from the parameters once per block.
struct DoublerSettings
{
    float amount = 0.5f, spreadMs = 14.0f, driftMs = 0.4f, width = 1.0f; // classic
    float centre = 0.0f, spread2Ms = 12.0f;                              // modern
    bool wide = false, mono = false;
};

// The classic two-tap doubler (version 1).
struct DoublerV1
{
    double rate = 48000.0;
    doubler::Line lines[2];
    doubler::Random random { 11 };
    long counter = 0;
    float r[2] {}, r1[2] {}, r2[2] {};
    float amount = -1, spread = 0, drift = 0, width = 0;
    float tap1Low = 0, tap2High = 0, tap2Previous = 0, sideLow = 0;
    float inputRamp = 0;
    doubler::WidthNormaliser normaliser;

    void prepare(double sampleRate);
    void reset() noexcept;
    void process(float* left, float* right, int n, const DoublerSettings& s) noexcept;
};

// The drifting two-voice doubler with a centre feed and WIDE mode (version 2); `legacy` is
// the variant for rigs made before the effects revision.
struct DoublerV2
{
    explicit DoublerV2(bool legacyVariant) : legacy(legacyVariant) {}
    const bool legacy;
    double rate = 48000.0;
    doubler::Line line;
    bool crossMixFlag = false;
    float crossMix = 0;
    float centre = 0, spread = 0, drift = 0, width = 0, wide = 0, spreadGain = 1;
    float r0 = 0, r1 = 0, r0a = 0, r0s = 0, r1a = 0, r1s = 0;
    long counter0 = 0, counter1 = 0;
    doubler::Random random { 23 };
    float tapLow[2] {};
    double energyA = 0, energyB = 0;
    float balance = 1;
    doubler::Section sideHp[2], dryLp[2], tap1Hp[2], tap2Hp[2], centreHp[2], midLp[2], midHp[2];
    float inputRamp = 0;
    long age = 0;
    float outputRamp = 1;
    bool firstBlock = true;
    doubler::WidthNormaliser normaliser;

    void prepare(double sampleRate);
    void reset() noexcept;
    void process(float* left, float* right, int n, const DoublerSettings& s) noexcept;

private:
    float spreadGainFor(float spreadMs) const noexcept;
};

// BINARY, the stereo doubler of the post section (stereo only): runs the version the rig
// asks for ("dbVer") and crossfades over 20 ms when it changes.
//
// Output level: the engines' own normalisation is the whole story; the stage adds no
// output gain of its own (unity), so switching BINARY on changes loudness only as far as
// the engines' width normalisation does.
//
// Threads: construction and prepare on the message thread; process, clear and
// legacyEffectsChanged on the audio thread; the atomics from any thread.
class Doubler : public ChainStage
{
public:
    explicit Doubler(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    // Switching on from fully off: every engine reset, the requested version at once.
    void clear() override;
    void legacyEffectsChanged(bool legacy) override { legacyFx = legacy; }

    // The output gain of the version in force, which the reverb's input makes up for: unity
    // (see above). Audio thread.
    float outputGain() const noexcept { return 1.0f; }

    // Audio thread: the stage on explicit settings.
    void render(float* left, float* right, int n, const DoublerSettings& s) noexcept;

    std::atomic<int> requestedVersion { 2 };    // "dbVer"
    std::atomic<bool> crossMixWanted { false }; // bit 5 of "pedU"
    int activeVersion = 2;
    int crossfadeRemaining = 0, crossfadeTotal = 0;
    bool legacyFx = false;
    DoublerV1 classic;
    DoublerV2 modern { false }, modernLegacy { true };

private:
    void runVersion(int version, float* left, float* right, int n, const DoublerSettings& s) noexcept;
    void resetVersion(int version) noexcept;

    ParamRef amt, spread, drift, width, centre, spread2, wide, stereo;
    std::vector<float> scratch[2];
};

} // namespace virn
