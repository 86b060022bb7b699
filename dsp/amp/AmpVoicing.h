#pragma once

#include "dsp/filters/Biquad.h"

#include <cstdint>

namespace virn::dsp
{

// The amp knobs as the amp models see them, filled once per block from the amp parameters.
struct AmpKnobs
{
    int32_t model = 0; // 0 DOVUDO, 1 DAZU, anything else ZOZEROZOVO (VIRIVU BX passes 0)
    float gain = 5.0f, bass = 5.0f, mid = 5.0f, treble = 5.0f, master = 5.0f, presence = 5.0f;
    bool bright = false;

    bool operator==(const AmpKnobs& o) const noexcept
    {
        return model == o.model && gain == o.gain && bass == o.bass && mid == o.mid && treble == o.treble
               && master == o.master && presence == o.presence && bright == o.bright;
    }
    bool operator!=(const AmpKnobs& o) const noexcept { return !(*this == o); }
};

// The built-in amps without a capture: input filter, a model's preamp of gain and soft-clip
// stages, the tone section, a power stage with sag and speaker-load interaction, output filter.
// Runs in place at the rate it was prepared for (the oversampled rate when oversampling is on).
class AmpVoicing
{
public:
    enum Section
    {
        inputHighPass,
        brightShelf,
        voicingPeak,
        preamp1,
        preamp2,
        preamp3,
        toneHighPass,
        bassShelf,
        midPeak,
        trebleShelf,
        presenceShelf,
        outputLowPass,
        dcBlocker,
        numSections
    };

    // Message thread at prepare, or audio thread on an oversampling change: no allocation.
    void prepare(double rateOfSamples) noexcept;

    // Audio thread: re-designs when the knobs changed or a prepare asked for it, then runs.
    void process(float* samples, int numSamples, const AmpKnobs& newKnobs) noexcept;

    // The soft clip of the preamp stages: the negative half is softer and limited to -0.85.
    static float clip(float v) noexcept;

    // Written by the amp stage before every call: the load-to-tap ratio and its exponent.
    float interaction = 1.0f;
    float interactionExponent = 0.25f;

    double sampleRate = 48000.0;
    AmpKnobs knobs;
    bool dirty = true;
    Biquad sections[numSections];
    float preGain = 1.0f, stage2Gain = 1.0f, stage3Gain = 1.0f, powerDrive = 1.0f, outputGain = 1.0f;
    float envelope = 0.0f;
    int designs = 0; // number of designs since construction, for tests

    // The bias in front of each clipping stage: DAZU's two, then ZOZEROZOVO's three.
    float biases[5] { 0.2f, -0.1f, 0.25f, -0.15f, 0.1f };

private:
    void design() noexcept;
};

// The section-design rules the amp filter sets share: frequencies limited to 0.49 x rate,
// shelves of slope 0.8, matched designs from rate/24 upwards, low shelves always bilinear.
// Pure, any thread.
void designAmpLowShelf(Biquad& out, double rate, double frequency, double gainDb) noexcept;
void designAmpHighShelf(Biquad& out, double rate, double frequency, double gainDb) noexcept;

} // namespace virn::dsp
