#pragma once

#include "dsp/amp/AmpVoicing.h"
#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// The four-band tone control that follows an amp capture. Tone moves glide in 32-sample steps
// with a 15 ms time constant; a change of amp model (or a forced re-design) jumps.
class ToneStack
{
public:
    // Message thread at prepare: rate, a forced first design, cleared states.
    void prepare(double rate) noexcept;

    // Audio thread, once per block, in place.
    void process(float* samples, int numSamples, const AmpKnobs& newKnobs) noexcept;

    // Audio thread: a new presence corner takes effect at once at the next block.
    void setPresenceFrequency(double hz) noexcept;

    double sampleRate = 48000.0;
    double presenceFreq = 5000.0;
    AmpKnobs knobs;
    Biquad sections[4];
    double currentDb[4] {};
    double targetDb[4] {};
    float smoothing = 0.0f;
    int counter = 0;
    int designs = 0; // for tests

private:
    void design() noexcept;
    // The last two inputs and outputs of each section, from which a re-design restates it.
    struct History
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    History history[4];
};

} // namespace virn::dsp
