#include "engines/capture/HissLimiter.h"

#include "dsp/DeveloperSwitches.h"

#include <algorithm>
#include <cmath>

namespace virn
{

HissLimiterSettings HissLimiterSettings::fromEnvironment()
{
    HissLimiterSettings s;
    s.enabled = switchOn(SwitchId::hissLimiter);
    s.offDb = static_cast<float>(switchNumber(SwitchId::hissOffDb));
    s.fullDb = static_cast<float>(switchNumber(SwitchId::hissFullDb));
    // Cutoffs must be positive (the table says so): a zero or negative bound would make the
    // glide law undefined.
    s.maxHz = static_cast<float>(switchNumber(SwitchId::hissMaxHz));
    s.minHz = static_cast<float>(switchNumber(SwitchId::hissMinHz));
    return s;
}

const HissLimiterSettings& HissLimiterSettings::get()
{
    static const HissLimiterSettings settings = fromEnvironment();
    return settings;
}

bool hissLimiterEnabled() { return HissLimiterSettings::get().enabled; }

float HissLimiter::depthAtDrive(const float saturationDb[kPoints], float driveDb) noexcept
{
    static constexpr float points[kPoints] = { -24, -18, -12, -6, 0, 6, 12, 18, 24 };
    if (driveDb <= points[0])
        return saturationDb[0];
    if (!(driveDb <= points[kPoints - 1]))
        return saturationDb[kPoints - 1];
    int i = 1;
    while (driveDb > points[i])
        ++i;
    const float t = (driveDb - points[i - 1]) / (points[i] - points[i - 1]);
    return (1.0f - t) * saturationDb[i - 1] + t * saturationDb[i];
}

float HissLimiter::autoCutoffHz(float depthDb, double sampleRate, const HissLimiterSettings& s) noexcept
{
    if (!(depthDb >= s.offDb))
        return 0.0f;
    const float t = std::clamp((depthDb - s.offDb) / std::max(s.fullDb - s.offDb, 1.0f), 0.0f, 1.0f);
    float a = s.maxHz * std::pow(s.minHz / s.maxHz, t);
    const float cap = static_cast<float>(0.45 * sampleRate);
    if (a > cap)
        a = cap;
    return std::isfinite(a) && a > 0.0f ? a : 0.0f;
}

float HissLimiter::wantedCutoffHz(float autoHz, float overrideHz, double sampleRate) noexcept
{
    if (autoHz > 0.0f && overrideHz >= 0.0f)
        return overrideHz == 0.0f ? 0.0f : std::min(overrideHz, static_cast<float>(0.45 * sampleRate));
    return autoHz;
}

void HissLimiter::switchOff() noexcept
{
    if (cutoff != 0.0f)
    {
        for (auto& s : sections)
            s.s1 = s.s2 = 0.0;
        cutoff = 0.0f;
    }
    wet = 1.0f;
}

void HissLimiter::reset() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
    cutoff = 0.0f;
    wet = 1.0f;
}

void HissLimiter::design(double sampleRate) noexcept
{
    static constexpr double divisors[4] = { 1.01959116, 1.20268978, 1.79995244, 5.1258309 };
    designedRate = sampleRate;
    const double w0 = 2.0 * M_PI * cutoff / sampleRate;
    const double cw = std::cos(w0), sw = std::sin(w0);
    for (int i = 0; i < 4; ++i)
    {
        const double alpha = sw / divisors[i];
        auto& s = sections[i];
        s.b0 = s.b2 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        s.b1 = (1.0 - cw) / (1.0 + alpha);
        s.a1 = -2.0 * cw / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
}

float HissLimiter::filtered(float v) noexcept
{
    for (auto& s : sections)
    {
        const double in = v;
        const double y = s.b0 * in + s.s1;
        s.s1 = s.b1 * in - s.a1 * y + s.s2;
        s.s2 = s.b2 * in - s.a2 * y;
        v = static_cast<float>(y);
    }
    return v;
}

// Cut from the filtered signal to the dry one in one sample, the output would jump by what the
// filter delays and takes off (a quarter of a 1 kHz note at a 5.5 kHz cutoff), and the capture
// behind amplifies it: turning the drive down out of the limiter's range clicked.
void HissLimiter::release(float* x, int n, double sampleRate) noexcept
{
    const float step = static_cast<float>(1.0 / (kReleaseSeconds * sampleRate));
    int i = 0;
    for (; i < n && wet > 0.0f; ++i)
    {
        const float v = filtered(x[i]);
        wet = std::max(0.0f, wet - step);
        x[i] += (v - x[i]) * wet;
    }
    if (wet <= 0.0f)
        switchOff();
}

// audio thread
void HissLimiter::process(float* x, int n, float wanted, double sampleRate) noexcept
{
    const bool usable = std::isfinite(wanted) && wanted > 0.0f && sampleRate > 0.0 && wanted < 0.5 * sampleRate;
    if (!usable)
    {
        if (cutoff != 0.0f && sampleRate > 0.0 && sampleRate == designedRate)
            release(x, n, sampleRate);
        else
            switchOff();
        return;
    }
    float next = cutoff;
    const bool engaging = cutoff == 0.0f;
    if (engaging)
        next = wanted;
    else if (std::abs(wanted - cutoff) > 0.002f * cutoff)
        next = cutoff * std::clamp(wanted / cutoff, 0.99f, 1.0101f);
    // A cutoff left from a higher rate is pulled below the new Nyquist at once.
    next = std::min(next, static_cast<float>(0.45 * sampleRate));
    if (next != cutoff || sampleRate != designedRate)
    {
        cutoff = next;
        design(sampleRate);
    }
    // Engaging from cleared states would start the output at zero under a playing signal: a
    // click the capture behind amplifies, whenever the drive crosses into the limiter's range.
    // The sections start as if the first sample had been held (each has unity gain at DC).
    if (engaging && n > 0)
        for (auto& s : sections)
        {
            s.s1 = (1.0 - s.b0) * x[0];
            s.s2 = (s.b2 - s.a2) * x[0];
        }

    const float step = static_cast<float>(1.0 / (kReleaseSeconds * sampleRate));
    for (int i = 0; i < n; ++i)
    {
        const float v = filtered(x[i]);
        if (wet < 1.0f)
        {
            // Wanted again while it faded out: back in at the pace it went.
            wet = std::min(1.0f, wet + step);
            x[i] += (v - x[i]) * wet;
        }
        else
            x[i] = v;
    }
    for (auto& s : sections)
    {
        if (std::abs(s.s1) < 1e-25)
            s.s1 = 0.0;
        if (std::abs(s.s2) < 1e-25)
            s.s2 = 0.0;
    }
}

} // namespace virn
