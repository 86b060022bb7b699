#pragma once

#include "chain/ChainStage.h"
#include "dsp/Biquad.h"
#include "dsp/Compressor.h"
#include "params/ParamRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// BASS MODE in front of the board: a fourth-order crossover sends only the highs through the
// pedals and the amp, while the compressed low band (and the compressed full band, for the DI
// blend) wait for the recombination after the cab. Switching ramps over 30 ms; once BASS MODE
// has faded out the filters and the compressor are reset, once.
//
// Not plugged into the chain yet: the recombination belongs to the post-cab voicing, which does
// not read lowBand()/fullBand() today, and the split alone would drop the lows.
//
// Threads: construction and prepare on the message thread; process on the audio thread.
class BassModeSplit : public ChainStage
{
public:
    explicit BassModeSplit(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;

    // Audio thread, after process in the same sub-block.
    bool active() const noexcept { return isActive; }
    const float* lowBand() const noexcept { return split.getReadPointer(0); }
    const float* fullBand() const noexcept { return split.getReadPointer(1); }
    float designedHz() const noexcept { return designed; }

private:
    void design(double hz) noexcept;

    ParamRef bassOn, bxXover, bxComp;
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
