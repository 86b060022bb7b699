/*
 * Blends a treble shelf and a presence filter pair into the signal by moving amounts, and computes
 * the drive trim for low gain. For each sub-block setup comes first: it stores the fade and the
 * start and end amounts that applySingleFilter and applyPresence then read. When it returns false
 * there is nothing to run.
 */
#include "stages/amp/BrightStage.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
void designFixedShelf(Biquad& out, double rate, double f, double db, double q) noexcept
{
    // The shelf design takes the square root of the linear gain: +12 dB gives 10^0.3, about 1.995.
    const double a = std::pow(10.0, db / 40.0);
    const double fl = std::min(f, 0.49 * rate);
    designHighShelf(out, rate, fl, a, 1.0 / q, rate / 24.0 <= f);
}
} // namespace

void BrightStage::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    designFixedShelf(shelf, rate, 1800.0, 12.0, 0.6173177780427577);
    designPeakingBiquad(presencePeak, rate, 2600.0, 0.9, 3.5);
    designFixedShelf(presenceShelf, rate, 6500.0, -3.5, 0.5898089958823884);
    usePresenceShelf = true;
    reset();
}

void BrightStage::reset() noexcept
{
    shelf.reset();
    presencePeak.reset();
    presenceShelf.reset();
    fade = 0.0f;
    shelfAmount = presenceAmount = prevShelfAmount = prevPresenceAmount = -1.0f;
    active = false;
}

bool BrightStage::setup(bool enable, int n, float shelfDb, float presenceNow) noexcept
{
    // A stage switched off keeps running until its fade reaches 0. Only then are the filters
    // cleared, once, and the amounts marked unset, so that the next start does not glide from old
    // values.
    if (!enable && fade <= 0.0f)
    {
        if (active)
        {
            shelf.reset();
            presencePeak.reset();
            presenceShelf.reset();
            active = false;
        }
        shelfAmount = presenceAmount = -1.0f;
        return false;
    }
    const float direction = enable ? 1.0f : -1.0f;
    active = true;
    blockLength = std::max(1, n);
    fadeStart = fade;
    fadeStep = direction / static_cast<float>(0.02 * rate);
    // At 48 kHz a full fade takes 960 samples, so a block of 480 moves it by 0.5.
    fade = std::clamp(fadeStart + static_cast<float>(n) * fadeStep, 0.0f, 1.0f);

    // Blending the +12 dB shelf by this amount gives a shelf of shelfDb.
    const float newShelf = shelfDb > 0.0f ? (std::pow(10.0f, shelfDb / 20.0f) - 1.0f) / 2.9810717055349722f : 0.0f;
    // A negative amount means there is no previous block, so the ramp starts at its end value. A
    // shelfDb of 6 gives (1.995 - 1) / 2.981, about 0.334.
    prevShelfAmount = shelfAmount < 0.0f ? newShelf : shelfAmount;
    prevPresenceAmount = presenceAmount < 0.0f ? presenceNow : presenceAmount;
    shelfAmount = newShelf;
    presenceAmount = presenceNow;
    return true;
}

void BrightStage::applyFilters(Biquad& first, Biquad* second, float* x, int n, float a, float b) noexcept
{
    for (int j = 1; j <= n; ++j)
    {
        const float level = std::clamp(fadeStart + static_cast<float>(j) * fadeStep, 0.0f, 1.0f);
        const float amount = (a + (b - a) * static_cast<float>(j) / static_cast<float>(blockLength)) * level;
        const float in = x[j - 1];
        // The filter runs even at amount 0, so its state already follows the input when the blend
        // rises.
        float y = first.processFloat(in);
        if (second != nullptr)
            y = second->processFloat(y);
        x[j - 1] = in + (y - in) * amount;
    }
}

void BrightStage::applySingleFilter(float* x, int n) noexcept
{
    applyFilters(shelf, nullptr, x, n, prevShelfAmount, shelfAmount);
}

void BrightStage::applyPresence(float* x, int n) noexcept
{
    applyFilters(presencePeak, usePresenceShelf ? &presenceShelf : nullptr, x, n, prevPresenceAmount, presenceAmount);
}

float ampGainTrimDb(int ampIndex, float gain) noexcept
{
    static constexpr float knees[3] { 3.4f, 5.0f, 4.5f };
    // Written as a negated comparison, the test also sends a NaN gain to no trim.
    if (ampIndex < 0 || ampIndex > 2 || !(gain < knees[ampIndex]))
        return 0.0f;
    if (ampIndex == 0)
        return 0.0f;
    // Gain 0 gives 24 dB, gain 2.5 gives 24 * 0.5^1.3, about 9.75 dB, and the curve meets 0 at the
    // knee.
    if (ampIndex == 1)
        return 24.0f * std::pow((5.0f - gain) / 5.0f, 1.3f);

    // A monotone Hermite curve through measured trims.
    static constexpr float xs[6] { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 4.5f };
    static constexpr float ys[6] { 37.5f, 33.5f, 29.5f, 23.0f, 7.0f, 0.0f };
    static constexpr float ms[6] { -4.0f, -4.0f, -4.952381f, -9.244444f, -14.933333f, 0.0f };
    const float g = std::clamp(gain, 0.0f, 4.5f);
    const int k = std::min(static_cast<int>(g), 4);
    const float d = xs[k + 1] - xs[k];
    // t runs from 0 to 1 within the interval, so the slopes are scaled by its width d, which is
    // 0.5 in the last one. Gain 3.5 gives 11.5 - 1.156 + 3.5 + 1.867, about 15.7 dB.
    const float t = (g - xs[k]) / d;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * d * ms[k] + (3 * t2 - 2 * t3) * ys[k + 1]
           + (t3 - t2) * d * ms[k + 1];
}

} // namespace virn::dsp
