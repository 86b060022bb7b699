#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/Biquad.h"
#include "params/ParamRef.h"
#include "stages/pedals/Compressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace virn
{

// BASS MODE in front of the board: a fourth-order crossover sends only the highs through the
// pedals and the amp, while the compressed low band (and the compressed full band, for the DI
// blend) wait for the recombination after the cab. Switching ramps over 30 ms; once BASS MODE
// has faded out the filters and the compressor are reset, once. In BASS MODE the board's
// VIRIVU octave plays here, before the crossover.
//
// Its companion `recombination` (the place after the post-cab voicing) adds the two bands back,
// delayed by the chain's latency so that they line up with the highs that went through the
// captures, and hands the bass amount pair on to the time effects.
//
// Threads: construction, the set* calls and prepare on the message thread; process on the
// audio thread.
class BassModeSplit : public ChainStage
{
public:
    explicit BassModeSplit(const ParamResolver& resolver);

    // Where the octave plays in BASS MODE (the board's VIRIVU, on its own fade).
    class Octave
    {
    public:
        virtual ~Octave() = default;
        virtual void runBassModeOctave(ChainBlock& block) noexcept = 0;
        // Whether it still plays in front of the crossover after BASS MODE went off: it fades
        // out there before it goes back to the board.
        virtual bool stillInFrontOfCrossover() const noexcept { return false; }
    };
    void setOctave(Octave* o) noexcept { octave = o; }
    // The chain's latency in samples, read by the recombination: the amp's (a query on the amp
    // stage, audio thread) and the pedal captures' (published by the board).
    using LatencyQuery = int (*)(const void* context) noexcept;
    void setLatencySource(LatencyQuery ampLatency, const void* context, const std::atomic<int>* pedalLatency) noexcept
    {
        recombination.ampLatency = ampLatency;
        recombination.ampContext = context;
        recombination.pedalLatency = pedalLatency;
    }
    // The bass amp's link (audio thread, a query on the amp stage with the same context): true
    // with the gain that scales both recombined bands, false when the link is off.
    using BassLinkQuery = bool (*)(const void* context, float& gain) noexcept;
    void setBassLinkSource(BassLinkQuery query) noexcept { recombination.bassLink = query; }

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard

    // Audio thread, after process in the same sub-block.
    bool active() const noexcept { return isActive; }
    const float* lowBand() const noexcept { return split.getReadPointer(0); }
    const float* fullBand() const noexcept { return split.getReadPointer(1); }
    float designedHz() const noexcept { return designed; }
    float amount() const noexcept { return mix.getCurrentValue(); }

    // The recombination after the cabinet.
    class Recombination : public ChainStage
    {
    public:
        explicit Recombination(BassModeSplit& owner, const ParamResolver& resolver);
        void prepare(double sampleRate, int maxSubBlock) override;
        void process(ChainBlock& block) override;
        void rest(ChainBlock& block) override { process(block); } // it holds what it heard
        LatencyQuery ampLatency = nullptr;
        const void* ampContext = nullptr;
        const std::atomic<int>* pedalLatency = nullptr;
        BassLinkQuery bassLink = nullptr;
        static constexpr int ringLength = 8192;

    private:
        BassModeSplit& split;
        ParamRef bxLow, bxDi;
        std::vector<float> ring;
        int write = 0;
        // The wait in force, the one it leaves while a change of latency fades across, and the
        // samples left of that fade; -1 takes the next wait at once.
        int delayNow = -1, delayFrom = 0, delayFadeLeft = 0, delayFadeLength = 1;
        // Samples of the ring still to be heard after BASS MODE went off.
        int drainLeft = 0;
        juce::LinearSmoothedValue<float> lowGain, diGain;
        float lastAmount = -1.0f;
        float lastHz = 120.0f;
    };
    Recombination recombination;

private:
    void design(double hz) noexcept;

    ParamRef bassOn, bxXover, bxComp;
    Octave* octave = nullptr;
    juce::LinearSmoothedValue<float> mix { 0.0f };
    dsp::Biquad low1, low2, high1, high2;
    dsp::Compressor compressor;
    juce::AudioBuffer<float> split;
    double rate = 48000.0;
    float smoothedHz = 120.0f;
    float designed = -1.0f;
    bool isActive = false;
};

} // namespace virn
