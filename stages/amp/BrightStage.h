#pragma once

#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// The filters of the amp's BRIGHT switch: a treble shelf blended in before a capture by an
// amount that follows the Gain knob, and a presence pair blended in after it. Switching fades
// the whole stage over 20 ms; amounts move linearly across each sub-block. Audio thread
// (prepare on the message thread).
class BrightStage
{
public:
    void prepare(double sampleRate) noexcept;
    // Back to the prepared state (filters cleared, no fade, no previous amounts).
    void reset() noexcept;

    // Sets up one sub-block; true when the stage must run.
    bool setup(bool enable, int numSamples, float shelfDb, float presenceAmountNow) noexcept;
    void applySingleFilter(float* samples, int numSamples) noexcept;
    void applyFilters(Biquad& first, Biquad* second, float* samples, int numSamples, float startAmount,
                      float endAmount) noexcept;
    // The presence pair after the capture, with this sub-block's amounts.
    void applyPresence(float* samples, int numSamples) noexcept;

    double rate = 48000.0;
    Biquad shelf, presencePeak, presenceShelf;
    bool usePresenceShelf = false;
    float fade = 0.0f, fadeStart = 0.0f, fadeStep = 0.0f;
    float shelfAmount = -1.0f, presenceAmount = -1.0f;
    float prevShelfAmount = -1.0f, prevPresenceAmount = -1.0f;
    int blockLength = 1;
    bool active = false;
};

// The trim in dB (0 or more) taken off the drive into a built-in amp capture at low Gain
// (0 DOVUDO, 1 DAZU, 2 ZOZEROZOVO; any other index trims nothing). Pure, any thread.
float ampGainTrimDb(int ampIndex, float gain) noexcept;

} // namespace virn::dsp
