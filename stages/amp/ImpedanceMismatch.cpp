/*
 * Turns the speaker load choices into a load-to-tap ratio and shapes the amp output by it. A ratio
 * above 1 soft-clips, one below 1 turns the signal down as its level nears the recent peak, and
 * exactly 1 leaves the samples alone and clears the trackers.
 */
#include "stages/amp/ImpedanceMismatch.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
float ohms(float choice) noexcept
{
    const int i = static_cast<int>(choice + 0.5f);
    return i <= 0 ? 4.0f : (i == 1 ? 8.0f : 16.0f);
}

float coefficient(double seconds, double rate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}
} // namespace

float impedanceFactor(const ImpedanceChoices& c) noexcept
{
    if (!c.available || c.bassMode)
        return 1.0f;
    float load = ohms(c.cabOhms);
    if (c.cabBOn && c.cabBAvailable)
    {
        const float a = ohms(c.cabOhms), b = ohms(c.cabBOhms);
        // Two 8 ohm cabinets make 16 ohms in series or 4 in parallel, which on an 8 ohm tap is a
        // factor of 2 or 0.5.
        load = c.series ? a + b : a * b / (a + b);
    }
    return load / ohms(c.ampTap);
}

void ImpedanceState::prepare(double rate) noexcept
{
    peakDecay = coefficient(3.0, rate);
    envAttack = coefficient(0.02, rate);
    envRelease = coefficient(0.15, rate);
    peak = env = 0.0f;
}

float smoothedImpedanceFactor(float& s, float target, int n, double rate) noexcept
{
    if (s != target)
    {
        s += (target - s) * std::min(static_cast<float>(n / (0.03 * rate)), 1.0f);
        // The glide alone only approaches its target. Landing on it lets a matched load reach
        // exactly 1, which applyImpedanceMismatch tests for equality.
        if (std::abs(s - target) < 0.001f)
            s = target;
    }
    return s;
}

void applyImpedanceMismatch(ImpedanceState& st, float* x, int n, float ratio, float exponent) noexcept
{
    auto track = [&st](float a) noexcept {
        st.peak = a > st.peak ? a : st.peak * st.peakDecay + (1.0f - st.peakDecay) * a;
    };
    if (ratio == 1.0f)
    {
        st.peak = st.env = 0.0f;
        return;
    }
    const float r = std::clamp(ratio, 0.25f, 4.0f);
    const float drive = r > 1.0f ? std::pow(r, exponent) : 1.0f;
    if (r < 1.0f)
    {
        // Ratio 0.5 with exponent 1 gives depth 0.5, so a level held at the peak is divided by
        // 1.5.
        const float depth = (std::pow(1.0f / r, exponent) - 1.0f) / 2.0f;
        if (depth > 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs(x[i]);
                track(a);
                const float c = a > st.env ? st.envAttack : st.envRelease;
                st.env = st.env * c + (1.0f - c) * a;
                x[i] /= 1.0f + depth * std::min(st.env / std::max(st.peak, 1e-4f), 1.0f);
            }
            return;
        }
    }
    if (drive > 1.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = std::abs(x[i]);
            track(a);
            // With peak 1 and drive 2 the ceiling is 0.5 and the knee 0.3. The tanh leaves the
            // knee with slope 1, so the curve has no corner there, and the floor under the peak
            // keeps the divisor above 0 in silence.
            const float ceiling = std::max(st.peak, 1e-4f) / drive;
            const float knee = 0.6f * ceiling;
            if (a > knee)
                x[i] = std::copysign(knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee)), x[i]);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        track(std::abs(x[i]));
}

} // namespace virn::dsp
