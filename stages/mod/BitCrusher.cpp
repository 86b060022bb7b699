/*
 * Crushes up to two channels in place: two low-pass sections feed a sample-and-hold driven by a
 * phase accumulator, and the held value is quantised and blended with the dry sample. Each call
 * glides the stored knobs toward its arguments, so the sound depends on state left by the call
 * before. prepare must come first, since the time constants and coefficients rest on the host
 * rate.
 */
#include "stages/mod/BitCrusher.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void BitCrusher::prepare(double sampleRate) noexcept
{
    rate = static_cast<float>(sampleRate);
    reset();
}

void BitCrusher::reset() noexcept
{
    channel[0] = channel[1] = Channel {};
    bits = rateKnob = mix = -1.0f;
    aaFade = 0.0f;
    counter = 0;
}

void BitCrusher::process(float* const* channels, int numChannels, int numSamples, float bitsArg, float rateArg,
                         bool antiAlias, float mixArg) noexcept
{
    const int chans = std::min(numChannels, 2);
    if (bits < 0.0f)
    {
        bits = bitsArg;
        rateKnob = rateArg;
        mix = mixArg;
        aaFade = antiAlias ? 1.0f : 0.0f;
    }
    const float k = 1.0f - std::exp(-1.0f / (0.025f * rate));
    const float fadeStep = 1.0f / (0.02f * rate);
    for (int i = 0; i < numSamples; ++i)
    {
        bits += (bitsArg - bits) * k;
        rateKnob += (rateArg - rateKnob) * k;
        mix += (mixArg - mix) * k;
        aaFade = std::clamp(aaFade + (antiAlias ? fadeStep : -fadeStep), 0.0f, 1.0f);
        if (counter % 16 == 0)
        {
            // The knob reads 48 kHz down to 1 kHz at every host rate, so a rig crushes the same
            // at 96 kHz as at 48 kHz; below 48 kHz its top is the host's own rate.
            const float r = std::clamp(rateKnob, 0.0f, 1.0f);
            const float h = std::min(1000.0f * std::pow(48.0f, 1.0f - r), rate);
            phaseStep = h / rate;
            // The low-pass corner follows the hold rate at 0.45 of it: a 1 kHz hold at 48 kHz
            // gives 450 Hz, so t is 0.009375.
            const float t = std::min(std::min(0.45f * rate, 0.45f * h) / rate, 0.49f);
            const float u = std::tan(3.14159265359f * t);
            const float w = 1.0f / (1.0f + u / 0.70710677f + u * u);
            b0 = u * u * w;
            a1 = 2.0f * (u * u - 1.0f) * w;
            a2 = (1.0f + u * u - u / 0.70710677f) * w;
            // A larger bits value is coarser: 0 gives a step of 2/65536, 1 gives 2/4 = 0.5.
            step = 2.0f / std::exp2(16.0f - 14.0f * bits);
        }
        ++counter;
        for (int c = 0; c < chans; ++c)
        {
            auto& s = channel[c];
            const float v = channels[c][i];
            // Both sections run even while aaFade is 0, so their histories are current when the
            // fade comes in.
            const float ya = b0 * v + 2.0f * b0 * s.x1a + b0 * s.x2a - a1 * s.y1a - a2 * s.y2a;
            s.x2a = s.x1a;
            s.x1a = v;
            s.y2a = s.y1a;
            s.y1a = ya;
            const float yb = b0 * ya + 2.0f * b0 * s.x1b + b0 * s.x2b - a1 * s.y1b - a2 * s.y2b;
            s.x2b = s.x1b;
            s.x1b = ya;
            s.y2b = s.y1b;
            s.y1b = yb;
            s.phase += phaseStep;
            // Near a step of 1 every sample is taken, whatever rounding did to the phase. Below
            // that, the fraction kept after the wrap holds the average rate.
            if (phaseStep >= 0.999f || s.phase >= 1.0f)
            {
                s.held = v + aaFade * (yb - v);
                s.phase -= std::floor(s.phase);
            }
            const float q = std::abs(s.held) < step * 0.25f ? 0.0f : std::round(s.held / step) * step;
            channels[c][i] = v + (q - v) * mix;
        }
    }
}

} // namespace virn::dsp
