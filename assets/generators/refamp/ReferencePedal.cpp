#include "ReferencePedal.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

constexpr double pi = 3.14159265358979323846;

std::vector<PedalVoicing> build()
{
    PedalVoicing green;
    green.name = "green_mini";
    green.description = "Green mini overdrive, drive, tone and level at 5";
    green.kind = PedalVoicing::Kind::diodeFeedback;
    PedalVoicing gold;
    gold.name = "gold_transparent";
    gold.description = "Gold transparent overdrive at low gain";
    gold.kind = PedalVoicing::Kind::diodesToGround;
    gold.drive = 2.0;
    gold.tone = 5.0;
    gold.level = 5.0;
    return { green, gold };
}

// The op-amp's output cannot pass its rails, about 3.5 V either side of the 4.5 V bias.
double rails(double v) { return 3.5 * std::tanh(v / 3.5); }

} // namespace

const std::vector<PedalVoicing>& pedals()
{
    static const std::vector<PedalVoicing> all = build();
    return all;
}

const PedalVoicing* findPedal(const std::string& name)
{
    for (const auto& p : pedals())
        if (p.name == name)
            return &p;
    return nullptr;
}

ReferencePedal::ReferencePedal(const PedalVoicing& voicing) : v(voicing) { reset(); }

void ReferencePedal::reset()
{
    resampler.reset();
    fs = 48000.0 * Resampler4x::factor;
    const double hpHz = v.kind == PedalVoicing::Kind::diodeFeedback ? 720.0 : 400.0;
    hpA = std::exp(-2.0 * pi * hpHz / fs);
    const double toneHz = 700.0 * std::pow(8.0, std::clamp(v.tone, 0.0, 10.0) / 10.0);
    lpA = std::exp(-2.0 * pi * toneHz / fs);
    hpX = hpY = lpY = vf = 0.0;
    const double d = std::clamp(v.drive, 0.0, 10.0) / 10.0;
    feedbackR = 51e3 + d * 500e3;
    gain = 2.0 + 60.0 * d * d;
    blend = v.kind == PedalVoicing::Kind::diodesToGround ? 1.0 - 0.7 * d : 0.0;
    outGain = std::pow(std::clamp(v.level, 0.0, 10.0) / 10.0, 2.0) * 2.0;
    inputVolts = std::pow(10.0, v.inputLevelDbu / 20.0) * 0.7745966692 * std::sqrt(2.0);
}

double ReferencePedal::runHigh(double x) noexcept
{
    // High-pass into the clipping path.
    const double hp = hpA * (hpY + x - hpX);
    hpX = x;
    hpY = hp;
    double y;
    if (v.kind == PedalVoicing::Kind::diodeFeedback)
    {
        // Feedback current hp / Rg meets the feedback resistor and the diode pair:
        // vf / Rf + 2 Is sinh(vf / nVt) = hp / Rg, solved by Newton from the last sample.
        const double rf = feedbackR;
        const double target = hp / 4.7e3;
        constexpr double is = 2.5e-9, nvt = 1.8 * 0.02585;
        for (int it = 0; it < 20; ++it)
        {
            const double s = std::sinh(std::clamp(vf / nvt, -40.0, 40.0));
            const double c = std::cosh(std::clamp(vf / nvt, -40.0, 40.0));
            const double f = vf / rf + 2.0 * is * s - target;
            const double step = f / (1.0 / rf + 2.0 * is * c / nvt);
            vf -= std::clamp(step, -0.2, 0.2);
            if (std::abs(step) < 1e-10)
                break;
        }
        y = rails(x + vf);
    }
    else
    {
        // Gain stage, then germanium diodes to ground behind 1 k: i = (u - vd) / 1k = 2 Is sinh(vd / nVt).
        const double u = rails(hp * gain);
        constexpr double is = 2e-7, nvt = 1.3 * 0.02585;
        for (int it = 0; it < 20; ++it)
        {
            const double s = std::sinh(std::clamp(vf / nvt, -40.0, 40.0));
            const double c = std::cosh(std::clamp(vf / nvt, -40.0, 40.0));
            const double f = (vf - u) / 1e3 + 2.0 * is * s;
            const double step = f / (1.0 / 1e3 + 2.0 * is * c / nvt);
            vf -= std::clamp(step, -0.2, 0.2);
            if (std::abs(step) < 1e-10)
                break;
        }
        y = blend * x + (1.0 - blend) * 4.0 * vf + 0.3 * x;
    }
    lpY = lpA * lpY + (1.0 - lpA) * y;
    return lpY * outGain;
}

std::vector<float> ReferencePedal::render(const std::vector<float>& in)
{
    // Aligned with its input, as the amp's render is: the oversampling's delay is taken off.
    std::vector<float> out(in);
    out.resize(in.size() + Resampler4x::baseLatency, 0.0f);
    double high[Resampler4x::factor];
    for (float& sample : out)
    {
        resampler.up(static_cast<double>(sample) * inputVolts, high);
        for (double& h : high)
            h = runHigh(h);
        sample = static_cast<float>(resampler.down(high) / inputVolts);
    }
    out.erase(out.begin(), out.begin() + Resampler4x::baseLatency);
    return out;
}

} // namespace virn::refamp
