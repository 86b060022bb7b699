#include "ReferenceAmp.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

constexpr double highRate = ReferenceAmp::baseRate * Resampler4x::factor;

double audioTaper(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return (std::pow(10.0, 2.0 * x) - 1.0) / 99.0;
}

} // namespace

Voicing withGain(const Voicing& v, double gain)
{
    Voicing out = v;
    out.gain = std::clamp(gain, 0.0, 10.0);
    return out;
}

ReferenceAmp::ReferenceAmp(const Voicing& voicing) : v(voicing) { reset(); }

void ReferenceAmp::reset()
{
    power.reset(v.power, highRate);
    nominalSupply = power.preampSupply();
    stages.assign(v.stages.size(), TriodeStage {});
    quiet.assign(v.stages.size(), 0.0);
    for (std::size_t i = 0; i < stages.size(); ++i)
        quiet[i] = stages[i].reset(v.stages[i], highRate, nominalSupply);
    stack.prepare(v.toneStack, v.toneKnobs, highRate);
    resampler.reset();

    // Gain pot: bottom a R, top (1 - a) R bridged by the bright capacitor.
    const double a = std::max(1e-4, audioTaper(v.gain / 10.0));
    const double rb = a * v.gainPotR;
    const double rt = std::max(1.0, (1.0 - a) * v.gainPotR);
    // H(s) = rb (1 + s C rt) / (rb + rt + s C rt rb), by the bilinear transform.
    const double c = v.brightC;
    const double k = 2.0 * highRate;
    const double n0 = rb, n1 = rb * c * rt;
    const double d0 = rb + rt, d1 = c * rt * rb;
    const double den = d0 + d1 * k;
    potB0 = (n0 + n1 * k) / den;
    potB1 = (n0 - n1 * k) / den;
    potA1 = (d0 - d1 * k) / den;
    potX = potY = 0.0;
    masterGain = audioTaper(v.master);
    inputVolts = std::pow(10.0, v.inputLevelDbu / 20.0) * 0.7745966692 * std::sqrt(2.0);
    // Let the coupling and cathode capacitors come to rest.
    std::vector<float> settle(4800, 0.0f);
    process(settle.data(), settle.data(), static_cast<int>(settle.size()));
}

double ReferenceAmp::runHigh(double x) noexcept
{
    const double supply = power.preampSupply();
    for (std::size_t i = 0; i < stages.size(); ++i)
    {
        const double plate = stages[i].process(x, supply);
        // The next network sees the plate's swing about its resting point.
        x = (plate - quiet[i]) * (i < v.interstage.size() ? v.interstage[i] : 1.0);
        // Where both follow one stage (the American layout) the stack comes first.
        if (static_cast<int>(i) == v.toneStackAfter)
            x = stack.process(x);
        if (static_cast<int>(i) == v.gainAfter)
        {
            const double y = potB0 * x + potB1 * potX - potA1 * potY;
            potX = x;
            potY = y;
            x = y;
        }
    }
    return power.process(x * masterGain);
}

void ReferenceAmp::setCabinet(std::vector<float> ir)
{
    cab = std::move(ir);
    cabLine.assign(cab.size(), 0.0f);
    cabPos = 0;
}

void ReferenceAmp::process(const float* in, float* out, int n)
{
    double high[Resampler4x::factor];
    for (int i = 0; i < n; ++i)
    {
        resampler.up(static_cast<double>(in[i]) * inputVolts, high);
        for (double& h : high)
            h = runHigh(h);
        double y = resampler.down(high) * v.outputScale;
        if (!cab.empty())
        {
            const std::size_t len = cab.size();
            cabPos = (cabPos + len - 1) % len;
            cabLine[cabPos] = static_cast<float>(y);
            double acc = 0.0;
            const std::size_t first = len - cabPos;
            for (std::size_t k = 0; k < first; ++k)
                acc += double(cab[k]) * cabLine[cabPos + k];
            for (std::size_t k = first; k < len; ++k)
                acc += double(cab[k]) * cabLine[k - first];
            y = acc;
        }
        out[i] = static_cast<float>(y);
    }
}

// The offline render is aligned with its input, as a capture tool aligns a real amp's recording:
// the oversampling's delay is taken off, so a capture learns the amp, not our resampler, and
// plays with no delay the player would have to report.
std::vector<float> ReferenceAmp::render(const std::vector<float>& in)
{
    std::vector<float> out(in);
    out.resize(in.size() + Resampler4x::baseLatency, 0.0f);
    process(out.data(), out.data(), static_cast<int>(out.size()));
    out.erase(out.begin(), out.begin() + Resampler4x::baseLatency);
    return out;
}

} // namespace virn::refamp
