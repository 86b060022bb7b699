/*
 * Turns a mono sample into a stereo tail by letting it circulate through delay lines of unequal
 * length. prepare sizes the rings, design turns the tuning into sample lengths and gains, and
 * process works from both, so the two must run before the first sample. Within a sample all lines
 * are read before any is written, so the mix sees one moment of the network. reset empties the
 * signal memory and keeps the design.
 */
#include "dsp/reverb/FdnDelays.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void FdnDelays::prepare(double sampleRate)
{
    const int lineLength = powerOfTwoAtLeast(static_cast<long long>(0.3 * sampleRate) + 4);
    const int allpassLength = powerOfTwoAtLeast(static_cast<long long>(0.05 * sampleRate) + 4);
    for (auto& l : lines)
        l.allocate(lineLength);
    for (auto& a : allpasses)
        a.ring.allocate(allpassLength);
}

void FdnDelays::design(double sampleRate, const FdnTuning& t, unsigned row) noexcept
{
    const float r = static_cast<float>(sampleRate);
    for (size_t j = 0; j < lineCount; ++j)
    {
        const float d = std::max(8.0f, lineRatio[j] * t.sizeMs * 0.001f * r);
        baseDelay[j] = d;
        gainLow[j] = std::pow(10.0f, (d * -3.0f) / (std::max(t.t60Lo, 0.1f) * r));
        gainMid[j] = std::pow(10.0f, (d * -3.0f) / (std::max(t.t60, 0.1f) * r));
        gainHigh[j] = std::pow(10.0f, (d * -3.0f) / (std::max(t.t60Hi, 0.1f) * r));
    }
    const auto& lengths = allpassMs[row == 0 ? 0 : 1];
    for (size_t k = 0; k < 4; ++k)
    {
        const int n = static_cast<int>((t.sizeMs / 70.0f + 0.5f) * lengths[k] * 0.001f * r);
        // At least 1, because process reads the delayed value before it writes the new one.
        allpasses[k].length = n < 2 ? 1 : n;
        allpasses[k].coefficient = t.diff;
    }
    lowCoef = 1.0f - std::exp(-6.2831855f * t.loHz / r);
    highCoef = 1.0f - std::exp(-6.2831855f * t.hiHz / r);
    modDepth = t.mod * 0.0001f * r;
    modRate = static_cast<float>(static_cast<double>(t.modHz) / sampleRate);
}

void FdnDelays::reset() noexcept
{
    for (auto& l : lines)
        l.clear();
    for (auto& a : allpasses)
        a.ring.clear();
    lowState = {};
    midState = {};
    modPhase = 0.0;
}

void FdnDelays::process(float x, float& outLeft, float& outRight) noexcept
{
    float v = x;
    for (auto& a : allpasses)
    {
        const float d = a.ring[a.ring.writeIndex - a.length];
        const float u = a.coefficient * d + v;
        a.ring.write(u);
        v = d - a.coefficient * u;
    }
    const float injection = v;

    if (modDepth > 0.0f)
    {
        modPhase += static_cast<double>(modRate);
        if (modPhase >= 1.0)
            modPhase -= 1.0;
    }
    const float modAngle = static_cast<float>(modPhase * 6.283185307179586476925);

    float o[lineCount];
    for (size_t n = 0; n < lineCount; ++n)
    {
        double t = baseDelay[n];
        // The added 1 keeps the sweep between 0 and twice modDepth, so a line is lengthened and
        // not shortened below its base delay.
        if (modDepth > 0.0f)
            t += modDepth * (std::sin(static_cast<float>(n) * 0.7853982f + modAngle) + 1.0f);
        const float y = cubicRingRead(lines[n], t);
        lowState[n] += (y - lowState[n]) * lowCoef;
        midState[n] += (y - midState[n]) * highCoef;
        // The three bands add up to y, so equal gains scale the read without colouring it.
        o[n] = lowState[n] * gainLow[n] + (midState[n] - lowState[n]) * gainMid[n] + (y - midState[n]) * gainHigh[n];
    }

    float sum = 0.0f;
    for (float value : o)
        sum += value;
    const float s = sum * 0.25f;
    for (size_t n = 0; n < lineCount; ++n)
    {
        // Subtracting a quarter of the sum is 2/8 of it for eight lines, the reflection that keeps
        // the energy of the mix.
        float value = o[n] - s + (n % 2 == 0 ? 0.35355338f : -0.35355338f) * injection;
        if (!std::isfinite(value))
            value = 0.0f;
        lines[n].write(value);
    }
    outLeft = (o[0] + o[2] + o[4] + o[6]) * 0.5f;
    // The odd lines are fed with a negative sign; negating their sum gives the first arrivals the
    // same polarity on both sides.
    outRight = (o[1] + o[3] + o[5] + o[7]) * -0.5f;
}

} // namespace virn::dsp
