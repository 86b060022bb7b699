/*
 * Filters, amplifies and limits a block sample by sample, in that order, so the limiter acts on
 * the knob's gain and the fixed output gain follows it.
 */
#include "stages/amp/VirivuBxCleanChannel.h"

#include <cmath>

namespace virn::dsp
{

void VirivuBxCleanChannel::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const double f = std::min(18.0, 0.49 * rate);
    // The matched design is tried only up to 18 * 24 = 432 Hz; at 48 kHz, or when it returns
    // false, the bilinear one is used.
    if (!(rate / 24.0 <= 18.0
          && designMatchedBiquad(highPass, rate, MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f, butterworthQ)))
        designBilinearHighPass(highPass, rate, f, butterworthQ);
    highPass.reset();
    gain.reset(rate, 0.05);
    gain.setCurrentAndTargetValue(1.0f);
}

void VirivuBxCleanChannel::restart(float gainKnob) noexcept
{
    highPass.reset();
    gain.setCurrentAndTargetValue(gainForKnob(gainKnob));
}

float VirivuBxCleanChannel::gainForKnob(float gainKnob) noexcept
{
    // 1.6 dB per knob unit: 5 gives 1.0, 10 gives +8 dB, about 2.51.
    return std::pow(10.0f, (gainKnob - 5.0f) * 1.6f / 20.0f);
}

// Continuous with slope 1 at the knee, approaching full scale.
float VirivuBxCleanChannel::limit(float h) noexcept
{
    const float a = std::abs(h);
    if (a <= knee)
        return h;
    // An input of 1.0 comes out near 0.974.
    return std::copysign(knee + headroom * std::tanh((a - knee) / headroom), h);
}

void VirivuBxCleanChannel::process(float* x, int n, float gainKnob) noexcept
{
    gain.setTargetValue(gainForKnob(gainKnob));
    for (int i = 0; i < n; ++i)
    {
        const float y = highPass.processFloat(x[i]);
        x[i] = limit(y * gain.getNextValue()) * outputGain;
    }
}

} // namespace virn::dsp
