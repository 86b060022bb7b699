/*
 * Measures the clean input and uses the result to fade a low-pass into a different signal, the
 * work signal, so pedals ahead of this point don't disturb the decision. The two trackers supply
 * the noise floor that sets the limit L, and the resulting amount feeds back into them as the sign
 * that the input is quiet. The floor is read once per call, so what is learned during a block
 * counts from the next one.
 */
#include "stages/pedals/IdleHissFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace virn
{
namespace
{
float pole(double seconds, double rate) noexcept { return static_cast<float>(std::exp(-1.0 / (seconds * rate))); }
float levelDb(float meanSquare) noexcept { return 10.0f * std::log10(meanSquare + 1e-20f); }
} // namespace

void IdleHissFilter::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The limit of 0.49 times the rate keeps both corners below half the sample rate.
    const double low = std::min(1200.0, 0.49 * rate), high = std::min(1500.0, 0.49 * rate);
    dsp::designLowPass(lowPass1, rate, low, dsp::butterworthQ);
    dsp::designLowPass(lowPass2, rate, low, dsp::butterworthQ);
    dsp::designHighPass(highPass1, rate, high, dsp::butterworthQ);
    dsp::designHighPass(highPass2, rate, high, dsp::butterworthQ);
    for (auto* s : { &lowPass1, &lowPass2, &highPass1, &highPass2 })
        s->reset();
    fullTracker.reset(rate);
    hissTracker.reset(rate);
    power1 = power10 = hissPower = totalPower = 0.0f;
    amount = idleHold = 0.0f;
}

void IdleHissFilter::process(float* w, const float* clean, int n) noexcept
{
    using Tracker = dsp::NoiseFloorTracker;
    const float F = fullTracker.floor, H = hissTracker.floor, Rf = fullTracker.reference;
    const bool floorKnown = Tracker::known(F);
    // A floor confirmed as steady hiss may sit higher before the filter ignores it.
    const float cap =
        floorKnown && Tracker::known(H) && Tracker::known(Rf) && F >= Rf - 3.0f && H >= F - 8.0f ? -40.0f : -60.0f;
    // With a floor of -50 dB that is not confirmed, L is -50 too, so the floor itself sits at the
    // limit and the filter stays out. Once confirmed, L becomes -40 and the same floor lies 10 dB
    // under it, enough for the full effect.
    const float L = std::min(cap, F) + 10.0f;

    const float c1 = pole(0.001, rate), c10 = pole(0.010, rate), c50 = pole(0.050, rate);
    const float leave = pole(0.0003, rate), enter = pole(0.150, rate);
    const float hold = static_cast<float>(0.15 * rate);
    // The level tests against L and L - 8 dB, decided on the power itself where it is clearly
    // away from the limit (a margin of 4e-4 dB, far above levelDb's rounding) and through the
    // logarithm only near it: the same decisions without a log10 per sample.
    const auto powerBand = [](float db) {
        const double p = std::pow(10.0, 0.1 * static_cast<double>(db));
        return std::array<float, 2> { static_cast<float>(p * (1.0 - 1e-4)), static_cast<float>(p * (1.0 + 1e-4)) };
    };
    const std::array<float, 2> atL = floorKnown ? powerBand(L) : std::array<float, 2> {};
    const std::array<float, 2> atL8 = floorKnown ? powerBand(L - 8.0f) : std::array<float, 2> {};

    for (int i = 0; i < n; ++i)
    {
        const float c = clean[i];
        const float c2 = c * c;
        power1 = c1 * power1 + (1.0f - c1) * c2;
        power10 = c10 * power10 + (1.0f - c10) * c2;
        // Runs even at amount 0, so that the filter state already follows the signal when the fade
        // begins.
        const float low = lowPass2.processFloat(lowPass1.processFloat(w[i]));

        float h = 0.0f;
        if (floorKnown)
        {
            const float p1 = power1 + 1e-20f;
            // The 1 ms power reacts to a new note at once and starts the 150 ms wait again. The
            // target h stays 0 until that wait has run out.
            if (p1 > atL[1] || (!(p1 < atL[0]) && levelDb(power1) > L))
                idleHold = hold;
            if (idleHold > 0.0f)
                idleHold -= 1.0f;
            else
            {
                // The steadier 10 ms power sets the depth: none at L, half at 4 dB below, full
                // from 8 dB below.
                const float p10 = power10 + 1e-20f;
                if (p10 > atL[1])
                    h = 0.0f;
                else if (p10 < atL8[0])
                    h = 1.0f;
                else
                    h = std::clamp((L - levelDb(power10)) / 8.0f, 0.0f, 1.0f);
            }
        }
        const float k = amount > h ? leave : enter;
        amount = k * amount + (1.0f - k) * h;
        if (amount < 1e-5f)
            amount = 0.0f;

        const float hp = highPass2.processFloat(highPass1.processFloat(c));
        hissPower = c50 * hissPower + (1.0f - c50) * hp * hp;
        totalPower = c50 * totalPower + (1.0f - c50) * c2;
        // 0.158 is -8 dB: the part above the high-pass corner must hold at least that share of the
        // input's power to count as hiss.
        const bool hissy = hissPower >= 0.158f * totalPower;
        // From 0, amount needs roughly 0.7 s of full target to pass 0.99, so short pauses between
        // notes don't count as quiet.
        const bool quiet = amount > 0.99f && hissy;
        fullTracker.update(c, quiet, hissy);
        hissTracker.update(hp, quiet, hissy);

        if (amount > 0.0f)
            w[i] += amount * (low - w[i]);
    }
}

} // namespace virn
