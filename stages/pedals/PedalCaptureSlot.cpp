/*
 * Plays a neural capture between two gliding gains, in place on the caller's buffer. setTargets
 * turns the knobs and the capture's atomically published input level into targets for both ramps;
 * render then drives the signal, runs the capture and levels the result. settle leaves the ramps
 * where they are, and adoptPending takes waiting changes over without processing a block.
 */
#include "stages/pedals/PedalCaptureSlot.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
void applyRamp(juce::LinearSmoothedValue<float>& ramp, float* x, int n) noexcept
{
    if (!ramp.isSmoothing())
    {
        juce::FloatVectorOperations::multiply(x, ramp.getTargetValue(), n);
        return;
    }
    for (int i = 0; i < n; ++i)
        x[i] *= ramp.getNextValue();
}
} // namespace

void PedalCaptureSlot::prepare(double sampleRate)
{
    // reset also ends a glide in progress by jumping to its target.
    inRamp.reset(sampleRate, 0.02);
    outRamp.reset(sampleRate, 0.02);
}

PedalCaptureSlot::Gains PedalCaptureSlot::gainsFor(float inKnob, float levelKnob, float inCalDbu, bool levelKnown,
                                                   float captureDbu) noexcept
{
    float calibration = 1.0f;
    if (levelKnown)
    {
        const float d = inCalDbu - captureDbu;
        // A file's level can be absurd: past 100 dB of boost the drive is already far beyond any
        // capture's range, and further on it would overflow into infinities that silence the chain.
        calibration = d > -100.0f ? std::pow(10.0f, std::min(d, 100.0f) / 20.0f) : 0.0f;
    }
    Gains g;
    g.in = std::pow(10.0f, (24.0f * inKnob - 12.0f) / 20.0f) * calibration;
    // The floor of 0.05 keeps a calibration of 0 from dividing by zero, and the cap holds the
    // make-up gain to 16, about 24 dB. With calibration 1, an input knob at 1 gives 12 dB (3.98),
    // and a level knob at 0.75 (0 dB) then gives 1 / 3.98 = 0.25.
    g.out = std::min(16.0f, std::pow(10.0f, (24.0f * levelKnob - 18.0f) / 20.0f) / std::max(g.in, 0.05f));
    return g;
}

void PedalCaptureSlot::adoptPending(bool swapAllowed) noexcept
{
    if (!swapAllowed)
        return;
    if (capture.swapPending.load(std::memory_order_acquire) || capture.liteApplyPending.load(std::memory_order_acquire))
        capture.tryTakeOver();
}

void PedalCaptureSlot::setTargets(float inKnob, float levelKnob, float inCalDbu) noexcept
{
    const auto g = gainsFor(inKnob, levelKnob, inCalDbu, capture.inputLevelKnown.load(std::memory_order_relaxed),
                            capture.inputLevelDbu.load(std::memory_order_relaxed));
    inRamp.setTargetValue(g.in);
    outRamp.setTargetValue(g.out);
}

void PedalCaptureSlot::render(float* x, int n, bool swapAllowed) noexcept
{
    applyRamp(inRamp, x, n);
    capture.driveDb = 0.0f;
    capture.process(x, n, swapAllowed);
    applyRamp(outRamp, x, n);
}

void PedalCaptureSlot::settle(float* x, int n, bool swapAllowed) noexcept
{
    capture.driveDb = 0.0f;
    capture.process(x, n, swapAllowed);
}

} // namespace virn
