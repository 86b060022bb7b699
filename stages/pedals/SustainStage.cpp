/*
 * Compresses a signal in place, with settings that all follow one smoothed squash value. For each
 * sample an envelope follower gives a level, the level gives a gain reduction in decibels, and the
 * smoothed reduction plus gliding make-up scales the input through the fade mix. Envelope,
 * reduction and make-up carry over between blocks, so blocks have to arrive in order after
 * prepare.
 */
#include "stages/pedals/SustainStage.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
float coef(double seconds, double rate) noexcept
{
    return seconds > 0.0 ? static_cast<float>(std::exp(-1.0 / (seconds * rate))) : 0.0f;
}
} // namespace

SustainStage::Settings SustainStage::settingsFor(float s, bool legacy, double rate) noexcept
{
    Settings out;
    // At s = 0.5 the ratio is 5.5, the threshold -24 dB and the slope 0.818; make-up is then 0.818
    // * 6 = 4.9 dB, or 10.8 dB in legacy mode.
    out.ratio = 1.0f + 9.0f * s;
    out.thresholdDb = -8.0f - 32.0f * s;
    out.slope = 1.0f - 1.0f / out.ratio;
    out.makeupDb = legacy ? -0.55f * out.slope * out.thresholdDb : out.slope * std::max(-18.0f - out.thresholdDb, 0.0f);
    out.attackCoef = coef(0.015 * s, rate);
    return out;
}

void SustainStage::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    level = 0.0f;
    makeupGain = -1.0f;
    reductionDb = 0.0f;
    squashSmoothed = -1.0f;
}

void SustainStage::process(float* x, int n, float squash, float release, bool legacy, float fadeStart,
                           float fadeEnd) noexcept
{
    if (n <= 0)
        return;
    // Negative marks the first block after prepare, which takes the knob value without a glide.
    if (squashSmoothed < 0.0f)
        squashSmoothed = squash;
    const float glide = coef(0.025, rate);
    const float detAttack = coef(0.003, rate);
    const float detRelease = coef((240.0 * release + 60.0) / 1000.0, rate);
    const float makeupGlide = coef(0.030, rate);
    const float reductionRelease = coef(0.010, rate);
    Settings st = settingsFor(squashSmoothed, legacy, rate);
    float makeupTarget = std::pow(10.0f, st.makeupDb * 0.05f);

    for (int i = 0; i < n; ++i)
    {
        if (squashSmoothed != squash)
        {
            squashSmoothed += (squash - squashSmoothed) * (1.0f - glide);
            const bool arrived = std::abs(squash - squashSmoothed) < 1e-5f;
            if (arrived)
                squashSmoothed = squash;
            // While the knob glides, the costly settings are refreshed at every eighth index; the
            // arrival case ensures that the final value is used too.
            if (arrived || i % 8 == 0)
            {
                st = settingsFor(squashSmoothed, legacy, rate);
                makeupTarget = std::pow(10.0f, st.makeupDb * 0.05f);
            }
        }
        const float a = std::abs(x[i]);
        const float c = a > level ? detAttack : detRelease;
        level = c * level + (1.0f - c) * a;

        const float over = 20.0f * std::log10(std::max(1e-9f, level + 1e-9f)) - st.thresholdDb;
        const float r = over > 0.0f ? -st.slope * over : 0.0f;
        const float rc = r < reductionDb ? st.attackCoef : reductionRelease;
        reductionDb = rc * reductionDb + (1.0f - rc) * r;
        if (makeupGain < 0.0f)
            makeupGain = makeupTarget;
        makeupGain += (makeupTarget - makeupGain) * (1.0f - makeupGlide);

        // The smoothed reduction may lag the static target by at most 6 dB: with r = -15 and
        // reductionDb = -2 the gain uses -9.
        const float g = std::pow(10.0f, std::min(r + 6.0f, reductionDb) * 0.05f) * makeupGain;
        const float m = fadeStart + static_cast<float>(i + 1) * (fadeEnd - fadeStart) / static_cast<float>(n);
        x[i] = m >= 1.0f ? g * x[i] : (1.0f + m * (g - 1.0f)) * x[i];
    }
}

} // namespace virn
