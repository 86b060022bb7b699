#pragma once

#include "dsp/pitch/KaiserSincTable.h"

#include <cstdint>

namespace virn::dsp
{

// REDSHIFT: a treadle (heel = unison, toe = the chosen interval) sets a gliding pitch ratio.
// Downward intervals play on a grain engine (pitch-synchronous grains read through a windowed
// sinc, spliced at correlation-matched points, restarted on pick attacks) unless the rig's
// legacy flag is set; every other interval plays on two crossfading read heads. HARMONY adds the
// dry note back. Threads: prepare in prepareToPlay; reset and process on the audio thread.
struct PitchShifter
{
    static constexpr int grainSize = 16384, grainMask = grainSize - 1;
    static constexpr int ringSize = 8192, ringMask = ringSize - 1;

    struct Grain
    {
        double position = 0.0;
        float gain = 0.0f, target = 0.0f, step = 0.0f;
        bool active = false;
    };
    struct Head
    {
        double delay = 0.0, phase = 0.0;
    };

    std::uint32_t mode = 0; // 0 TREADLE, 1 MOMENTARY, 2 LATCH
    float riseMs = 250.0f, fallMs = 400.0f;
    std::uint8_t revision = 0;
    float grainBuffer[grainSize] {};
    int grainWrite = 0;
    Grain grains[4];
    int currentGrain = -1;
    int direction = -1;
    bool onsetSplice = false;
    double grainRate = 48000.0;
    KaiserSincTable sinc;
    float treadleRamp = 0.0f;
    bool pressed = false, latched = false;
    double period = 0.0;
    double grainPeriod = 0.0; // the same period between detector samples, for the grain splices
    double windowLength = 0.0, searchLength = 0.0;
    float decimated[1024] {};
    int decimation = 4; // input samples per detector value: the detector works near 12 kHz
    int decimatedCount = 0, decimatorPhase = 0;
    float decimatorSum = 0.0f;
    Head heads[2];
    bool engineActive = false;       // the selected engine is initialised
    bool grainEngineRunning = false; // which engine engineActive speaks for
    bool grainHistoryLive = false;   // grainBuffer holds every sample since the engines started
    float handover = 0.0f;           // 1..0: share of the engine being left after an interval change
    double handoverRatio = 1.0;      // the pitch the engine being left keeps while it fades
    double lastRatio = 1.0;
    double rate = 48000.0;
    double minDelay = 48.0, maxDelay = 192.0;
    int searchBase = 192, correlationLength = 288;
    float ring[ringSize] {};
    int ringWrite = 0;
    float treadle = -1.0f, harmony = -1.0f;
    float wetFade = 0.0f;
    float transientLeak = 0.995f, transientFast = 0.05f, transientSlow = 0.0015f; // set by prepare
    struct Transient
    {
        float previousInput = 0.0f, highPass = 0.0f, fast = 0.0f, slow = 0.0f;
        int hold = 0;
    } transient;

    void prepare(double sampleRate) noexcept;
    void reset() noexcept;
    void process(float* samples, int n, int interval, float treadleArg, bool harmonyOn) noexcept;

    // Semitones at the toe of an interval index (DETUNE and out-of-range give 0; see process).
    static float intervalSemitones(int interval) noexcept;

    double findSpliceLag(double position, double largest, double periodArg, int dir) const noexcept;
    float readWindowedSinc(double position) const noexcept;

private:
    void detectPeriod() noexcept;
    void startGrainEngine() noexcept;
    void startTwoHeadEngine(double r) noexcept;
    void writeGrainHistory(float x) noexcept;
    float grainSample(float x, double r, bool onset) noexcept;
    float twoHeadSample(double r, bool onset) noexcept;
    float ringCubic(double delay) const noexcept;
};

} // namespace virn::dsp
