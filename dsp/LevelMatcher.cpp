/*
 * Compares the weighted power of two signals block by block and steers a gain in dB towards their
 * ratio. Filters, smoothed powers and gain persist between blocks, so prepare must run first;
 * gain() then reads the result at any point.
 */
#include "dsp/LevelMatcher.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
void designShelf(LevelMatcher::Section& s, double fs) noexcept
{
    const double K = std::tan(5284.0785786476235 / fs);
    const double Vh = 1.5848647011308556, Vb = 1.2587209302325617, Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;
    s = {};
    s.b0 = static_cast<float>((Vh + Vb * K / Q + K * K) / a0);
    s.b1 = static_cast<float>(2.0 * (K * K - Vh) / a0);
    s.b2 = static_cast<float>((Vh - Vb * K / Q + K * K) / a0);
    s.a1 = static_cast<float>(2.0 * (K * K - 1.0) / a0);
    s.a2 = static_cast<float>((1.0 - K / Q + K * K) / a0);
}

void designHighPass(LevelMatcher::Section& s, double fs) noexcept
{
    const double K = std::tan(119.80611514530578 / fs);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;
    s = {};
    // The numerator is left unscaled, which lifts the top end slightly; both sides use the same
    // filter, so this cancels in the ratio.
    s.b0 = 1.0f;
    s.b1 = -2.0f;
    s.b2 = 1.0f;
    s.a1 = static_cast<float>(2.0 * (K * K - 1.0) / a0);
    s.a2 = static_cast<float>((1.0 - K / Q + K * K) / a0);
}

double weightedSquare(LevelMatcher::Section& shelf, LevelMatcher::Section& highPass, float x) noexcept
{
    const double y = highPass.process(shelf.process(x));
    return y * y;
}
} // namespace

float LevelMatcher::patchTrimDb(int patchIndex) noexcept
{
    static constexpr float trims[11] = { 0.0f,  -2.51f, -3.56f, -10.46f, -1.96f, -0.36f,
                                         0.79f, -2.3f,  -2.0f,  -1.86f,  -1.97f };
    return trims[std::clamp(patchIndex, 0, 10)];
}

void LevelMatcher::prepare(double fs) noexcept
{
    for (auto* s : { &refShelf[0], &refShelf[1], &procShelfL, &procShelfR })
        designShelf(*s, fs);
    for (auto* s : { &refHighPass[0], &refHighPass[1], &procHighPassL, &procHighPassR })
        designHighPass(*s, fs);
    gainDb = 0.0f;
    refPower = procPower = 0.0;
    initialised = false;
}

float LevelMatcher::gain() const noexcept { return std::pow(10.0f, (targetOffsetDb - offsetDb + gainDb) / 20.0f); }

void LevelMatcher::process(const float* const* reference, int referenceChannels, const float* left, const float* right,
                           int n, int patchIndex, double rate, float offset) noexcept
{
    offsetDb = offset;
    if (n <= 0)
        return;

    // Any count other than 1 reads two channels, so both pointers must then be valid.
    const int channels = referenceChannels != 1 ? 2 : 1;
    double r = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            r += weightedSquare(refShelf[c], refHighPass[c], reference[c][i]);
    r /= static_cast<double>(n) * channels;

    double p = 0.0;
    for (int i = 0; i < n; ++i)
        p += (weightedSquare(procShelfL, procHighPassL, left[i]) + weightedSquare(procShelfR, procHighPassR, right[i]))
             / 2.0;
    // A negative trim makes the pair count as louder: -10.46 dB multiplies its power by about
    // 11.1, which lowers the gain.
    const double t = std::pow(10.0, -patchTrimDb(patchIndex) / 20.0);
    p = p / n * t * t;

    // Near silence, powers and gain freeze, so a rest does not drag them; the filters have already
    // advanced.
    if (r < 1e-9 || p < 1e-7)
        return;
    if (!initialised)
    {
        // Starting from the first measured powers avoids a slow climb from zero and a division by
        // zero.
        refPower = r;
        procPower = p;
        initialised = true;
    }
    else
    {
        const double k = std::min(n / (3.0 * rate), 1.0);
        refPower += (r - refPower) * k;
        procPower += (p - procPower) * k;
    }
    // gain() adds the offset difference back. With a ratio of 3 dB and a difference of -7.24, d is
    // 10.24 and the total settles at 3; a ratio of 10 is clipped to 15, giving 7.76.
    const double d = std::clamp(10.0 * std::log10(refPower / procPower) - (targetOffsetDb - offsetDb), -15.0, 15.0);
    gainDb += static_cast<float>((d - gainDb) * std::min(n / (1.5 * rate), 1.0));
}

} // namespace virn::dsp
