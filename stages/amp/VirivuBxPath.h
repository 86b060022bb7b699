#pragma once

#include "dsp/amp/AmpVoicing.h"
#include "engines/capture/NamSlot.h"
#include "params/ParamRef.h"
#include "stages/amp/BassAmpEq.h"
#include "stages/amp/VirivuBxCleanChannel.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// The VIRIVU BX bass amp with its embedded capture: the CLEAN channel and the DRIVE capture,
// crossfaded on a switch, then the tone section (BASS, MIDDLE with its frequency, TREBLE and
// the nine-band graphic EQ) gliding in 32-sample steps with ramped coefficients.
// Construction and prepare on the message thread; everything else on the audio thread.
class VirivuBxPath
{
public:
    explicit VirivuBxPath(const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock);
    // Part of the amp's reset list: the tone section starts again from its first design.
    void resetToneSection() noexcept { eq.reset(); }

    // Plays the block in place through `drive` (the embedded capture's slot). The drive flags
    // are the amp stage's own. Returns nothing: the output gain is the amp stage's.
    void process(float* x, int n, const dsp::AmpKnobs& knobs, NamSlot& drive, bool swapAllowed, bool switchSilent,
                 bool& driveReset, bool& ranLastBlock) noexcept;

    // The channel blend, 0 CLEAN .. 1 DRIVE (audio thread; for the bass link and tests).
    float channelBlend() const noexcept { return blend; }
    const dsp::BassAmpEq& toneSection() const noexcept { return eq; }

private:
    void playChannels(float* x, int n, float gain, NamSlot& drive, bool swapAllowed, bool switchSilent,
                      bool& driveReset, bool& ranLastBlock) noexcept;
    void updateToneTargets(const dsp::AmpKnobs& knobs) noexcept;
    void stepToneSection() noexcept;
    void runToneSection(float* x, int n) noexcept;

    struct Params
    {
        ParamRef channel, freq, eqOn;
        ParamRef bands[9];
    } p;

    double rate = 48000.0;
    dsp::VirivuBxCleanChannel clean;
    dsp::BassAmpEq eq;
    juce::AudioBuffer<float> cleanBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> driveRamp { 1.0f };
    int target = 0;
    float blend = 0.0f;
    int hold = 0;
    bool cleanRunning = false;
};

} // namespace virn
