/*
 * Tracks the input's power over several time spans and turns its drop since the last attack into
 * two gains, one for the upper band and an equal or lower one for the low band. Both entry points
 * go through run and differ in the mix they steer it to: process forces it fully in, play ramps
 * it. Followers, gains and mix carry over between calls, so blocks must arrive in order, after
 * prepare has sized the history.
 */
#include "stages/pedals/PalmTight.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// Takes powers, hence 10 and not 20; the tiny offset makes silence against silence 0 dB instead of
// a division by zero.
float ratioDb(float a, float b) noexcept { return 10.0f * std::log10((a + 1e-14f) / (b + 1e-14f)); }
} // namespace

void PalmTight::prepare(double sampleRate)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    dsp::designLowPass(lowPass, rate, std::min(300.0, 0.49 * rate), 0.5);
    const int length = static_cast<int>(0.02 * rate);
    // 20 ms of held peaks, 960 at 48 kHz, and at least one so that run does not return early.
    history.assign(static_cast<size_t>(length < 2 ? 1 : length), 0.0f);
    restartFollowers();
    mix = 0.0f;
}

void PalmTight::restartFollowers() noexcept
{
    lowPass.reset();
    power8 = reference = minimum = heldPeak = slowPower = fastPower = 0.0f;
    fullGain = lowGain = 1.0f;
    holdCount = onsetCount = 0;
    std::fill(history.begin(), history.end(), 0.0f);
    historyPos = 0;
}

void PalmTight::process(float* x, int n, float amount) noexcept
{
    mix = 1.0f;
    run(x, n, amount, 1.0f);
}

void PalmTight::play(float* x, int n, float amount, bool on) noexcept
{
    if (mix <= 0.0f)
    {
        mix = 0.0f;
        if (!on)
            return;
        restartFollowers();
    }
    run(x, n, amount, on ? 1.0f : 0.0f);
}

void PalmTight::run(float* x, int n, float amount, float mixTarget) noexcept
{
    if (history.empty())
        return;
    const float mixStep = static_cast<float>(1.0 / (0.015 * rate));
    const float a = amount > 0.0f ? amount : 4.0f;
    auto c = [this](double seconds) { return static_cast<float>(std::exp(-1.0 / (seconds * rate))); };
    const float c8 = c(0.008), c30 = c(0.030), c05 = c(0.0005), c150 = c(0.150), c60 = c(0.060), c4 = c(0.004);
    const int hold25 = static_cast<int>(0.025 * rate), onset10 = static_cast<int>(0.01 * rate);
    const int size = static_cast<int>(history.size());

    for (int i = 0; i < n; ++i)
    {
        const float lp = lowPass.processFloat(x[i]);
        const float x2 = x[i] * x[i];
        power8 = c8 * power8 + (1.0f - c8) * x2;
        if (power8 >= heldPeak)
        {
            heldPeak = power8;
            holdCount = hold25;
        }
        else if (holdCount > 0)
            --holdCount;
        else
            heldPeak = power8;
        // Lowest since the last onset; after a restart it stays 0, so the first attack passes this
        // test at once.
        minimum = std::min(minimum, power8);
        slowPower = c30 * slowPower + (1.0f - c30) * power8;
        fastPower = c05 * fastPower + (1.0f - c05) * x2;

        if (fastPower > 2.0f * minimum + 1e-12f && fastPower > 3.0f * slowPower && power8 > 2.0f * slowPower)
        {
            reference = power8;
            minimum = power8;
            onsetCount = onset10;
        }
        else
            reference = std::max(reference * c150, heldPeak);
        float below = ratioDb(reference, heldPeak);

        // Read before being overwritten, the slot holds the peak from one full history length ago.
        const float old = history[static_cast<size_t>(historyPos)];
        history[static_cast<size_t>(historyPos)] = heldPeak;
        historyPos = historyPos + 1 < size ? historyPos + 1 : 0;
        const float fall = ratioDb(old, heldPeak);
        const bool sustained = onsetCount <= 0 && fall < 2.0f;
        if (sustained)
        {
            // Capped at twice the power, 3 dB, the drop cannot pass either threshold, so both
            // gains head back to 1.
            reference = std::min(heldPeak * 1.9952623844146729f, reference);
            const float u = ratioDb(reference, heldPeak);
            below = std::min(3.0f + 0.5f * std::max(fall, 0.0f) * (u - 3.0f), u);
        }

        // With a = 4 and a 14 dB drop, this asks for 8 dB; the low band's 44 dB is limited to 18.
        const float fullTarget = std::pow(10.0f, -std::min(std::max(below - 12.0f, 0.0f) * a, 18.0f) / 20.0f);
        const float lowTarget = std::pow(10.0f, -std::min(std::max(below - 3.0f, 0.0f) * a, 18.0f) / 20.0f);
        float r;
        // For 10 ms after an onset the gains reopen within about 0.5 ms, letting the attack
        // through.
        if (onsetCount > 0)
        {
            --onsetCount;
            r = c05;
        }
        else
            r = sustained ? c150 : c60;
        fullGain =
            fullTarget > fullGain ? r * fullGain + (1.0f - r) * fullTarget : c4 * fullGain + (1.0f - c4) * fullTarget;
        lowGain = lowTarget > lowGain ? r * lowGain + (1.0f - r) * lowTarget : c4 * lowGain + (1.0f - c4) * lowTarget;
        const float g = std::min(fullGain, lowGain);
        // Clamping lands exactly on the target, which the tests for 0 and 1 rely on.
        if (mix != mixTarget)
            mix = mixTarget > mix ? std::min(mixTarget, mix + mixStep) : std::max(mixTarget, mix - mixStep);
        if (mix >= 1.0f)
        {
            if (fullGain < 1.0f || g < 1.0f)
                x[i] = fullGain * (x[i] - lp) + g * lp;
        }
        else
        {
            // The blend with the dry sample is the same as easing both gains toward 1.
            const float w = (3.0f - 2.0f * mix) * mix * mix;
            x[i] = (1.0f + (fullGain - 1.0f) * w) * (x[i] - lp) + (1.0f + (g - 1.0f) * w) * lp;
        }
    }
}

} // namespace virn
