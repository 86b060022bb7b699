#include "dsp/synth/LevelMatcher.h"

#include "dsp/synth/DavodoPatchTrim.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
void designShelf(LevelMatcher::FloatBiquad& f, double fs) noexcept
{
    const double K = std::tan(5284.0785786476235 / fs);
    const double Vh = 1.5848647011308556, Vb = 1.2587209302325617, Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;
    f.b0 = float((Vh + Vb * K / Q + K * K) / a0);
    f.b1 = float(2.0 * (K * K - Vh) / a0);
    f.b2 = float((Vh - Vb * K / Q + K * K) / a0);
    f.a1 = float(2.0 * (K * K - 1.0) / a0);
    f.a2 = float((1.0 - K / Q + K * K) / a0);
    f.s1 = f.s2 = 0.0f;
}

void designHighPass(LevelMatcher::FloatBiquad& f, double fs) noexcept
{
    const double K = std::tan(119.80611514530578 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    f.b0 = 1.0f;
    f.b1 = -2.0f;
    f.b2 = 1.0f;
    f.a1 = float(2.0 * (K * K - 1.0) / a0);
    f.a2 = float((1.0 - K / Q + K * K) / a0);
    f.s1 = f.s2 = 0.0f;
}
} // namespace

void LevelMatcher::prepare(double fs) noexcept
{
    for (auto* f : { &refShelf[0], &refShelf[1], &procShelfL, &procShelfR })
        designShelf(*f, fs);
    for (auto* f : { &refHighPass[0], &refHighPass[1], &procHighPassL, &procHighPassR })
        designHighPass(*f, fs);
    gainDb = 0.0f;
    refPower = procPower = 0.0;
    measuredSamples = 0.0;
    initialised = false;
}

void LevelMatcher::process(const float* const* reference, int referenceChannels, const float* left, const float* right,
                           int n, int patchIndex, double rate, float offset) noexcept
{
    offsetDb = offset;
    if (n <= 0)
        return;
    const int channels = std::clamp(referenceChannels, 1, 2);
    double R = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            const float y = refHighPass[c].process(refShelf[c].process(reference[c][i]));
            R += double(y) * y;
        }
    R /= double(n) * channels;

    double P = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float yl = procHighPassL.process(procShelfL.process(left[i]));
        const float yr = procHighPassR.process(procShelfR.process(right[i]));
        P += (double(yl) * yl + double(yr) * yr) * 0.5;
    }
    const double t = std::pow(10.0, -davodoPatchTrimDb(patchIndex) / 20.0);
    P = P / n * t * t;

    if (R < 1e-9 || P < 1e-7)
        return;
    // Until 3 s have been heard the powers are the plain mean of everything measured so far,
    // then the 3 s follower takes over. The first note's attack, where the synth has barely
    // begun while the pick is at its loudest, thus weighs by its length, not by the length of
    // the host's first block: a 32-sample block of it would otherwise bias the match for
    // seconds, a 2048-sample one much less.
    measuredSamples += n;
    const double k = std::min(std::max(n / (3.0 * rate), n / measuredSamples), 1.0);
    refPower += (R - refPower) * k;
    procPower += (P - procPower) * k;
    initialised = true;
    const double d =
        std::clamp(10.0 * std::log10(refPower / procPower) - double(targetOffsetDb - offsetDb), -15.0, 15.0);
    gainDb += float((d - gainDb) * std::min(n / (1.5 * rate), 1.0));
}

float LevelMatcher::level() const noexcept { return std::pow(10.0f, (targetOffsetDb - offsetDb + gainDb) / 20.0f); }

} // namespace virn::dsp
