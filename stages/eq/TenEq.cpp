#include "stages/eq/TenEq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// One direct form II transposed section in float.
float run(const TenEq::Coefficients& k, float (&s)[2], float x) noexcept
{
    const float y = k.b0 * x + s[0];
    s[0] = k.b1 * x - k.a1 * y + s[1];
    s[1] = k.b2 * x - k.a2 * y;
    return y;
}

// The same, keeping the section's two latest inputs and outputs.
float runKept(const TenEq::Coefficients& k, float (&s)[2], float (&history)[4], float x) noexcept
{
    const float y = run(k, s, x);
    history[1] = history[0];
    history[0] = x;
    history[3] = history[2];
    history[2] = y;
    return y;
}

// |num/den|^2 without overflowing in the division; an overflow gives not-a-number.
double magnitudeSquared(std::complex<double> num, std::complex<double> den) noexcept
{
    const double scale = std::max(std::abs(den.real()), std::abs(den.imag()));
    if (!(scale > 0.0) || !std::isfinite(scale))
        return std::nan("");
    const double r = std::abs(num / scale) / std::abs(den / scale);
    const double m = r * r;
    return std::isfinite(m) ? m : std::nan("");
}

// |H|^2 of the analogue prototypes at normalised frequency x.
double prototype(int type, double x, double A, double q) noexcept
{
    const std::complex<double> s(0.0, x);
    const std::complex<double> s2 = s * s;
    const double rA = std::sqrt(A);
    switch (type)
    {
    case TenEq::lowShelf:
        return magnitudeSquared(A * (s2 + (rA / q) * s + A), A * s2 + (rA / q) * s + 1.0);
    case TenEq::highShelf:
        return magnitudeSquared(A * (A * s2 + (rA / q) * s + 1.0), s2 + (rA / q) * s + A);
    case TenEq::lowPass:
        return magnitudeSquared(1.0, s2 + s / q + 1.0);
    case TenEq::highPass:
        return magnitudeSquared(s2, s2 + s / q + 1.0);
    default:
        return magnitudeSquared(s2 + (A / q) * s + 1.0, s2 + s / (A * q) + 1.0);
    }
}

// Memory that adds less than this to the output is dropped without an audible step.
constexpr float quietState = 1e-5f;

bool quiet(const float (&state)[2][2]) noexcept
{
    for (const auto& c : state)
        if (!(std::fabs(c[0]) < quietState && std::fabs(c[1]) < quietState))
            return false;
    return true;
}

float clampFinite(float v, float lo, float hi) noexcept { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

// A section's memory is what it still puts out with no further input: a decaying sinusoid
// when its poles are complex. When the poles move, the memory is carried over as the same
// sinusoid (amplitude and phase) under the new poles. Kept word for word instead, a fast sweep
// of a narrow low section pumps energy into it at every refresh, until the output runs away.
bool carryMemory(const TenEq::Coefficients& from, const TenEq::Coefficients& to, float (&s)[2]) noexcept
{
    if (from.a1 == to.a1 && from.a2 == to.a2)
        return false;
    const double a1 = from.a1, a2 = from.a2, b1 = to.a1, b2 = to.a2;
    if (!(a2 > 0.0 && a1 * a1 < 4.0 * a2 && b2 > 0.0 && b1 * b1 < 4.0 * b2))
        return false;
    const double r = std::sqrt(a2), cosT = -a1 / (2.0 * r), sinT = std::sqrt(std::max(0.0, 1.0 - cosT * cosT));
    const double r2 = std::sqrt(b2), cosT2 = -b1 / (2.0 * r2), sinT2 = std::sqrt(std::max(0.0, 1.0 - cosT2 * cosT2));
    // The picture holds for clearly ringing poles (a pole Q of about 2 and more) in the lower
    // half of the band. For damped poles, and near the top of the band (where impulse-invariant
    // poles fold back), it is ill-conditioned; there the words are kept as they were, which was
    // never the trouble.
    const auto ringing = [](double cosine, double sine, double radius) {
        return cosine > 0.0 && sine > 0.0 && std::atan2(sine, cosine) > -4.0 * std::log(radius);
    };
    if (!ringing(cosT, sinT, r) || !ringing(cosT2, sinT2, r2))
        return false;
    const double y0 = s[0], y1 = static_cast<double>(s[1]) - a1 * y0;
    const double im = (r * cosT * y0 - y1) / (r * sinT);
    const double next = y0 * r2 * cosT2 - im * r2 * sinT2;
    s[1] = static_cast<float>(next + b1 * y0);
    return true;
}

// The memory the design `k` would hold after the section's recent inputs and outputs.
void rebuildMemory(const TenEq::Coefficients& k, float (&s)[2], const float (&h)[4]) noexcept
{
    s[0] = k.b1 * h[0] + k.b2 * h[1] - k.a1 * h[2] - k.a2 * h[3];
    s[1] = k.b2 * h[0] - k.a2 * h[2];
}

// A band re-designed while it rings. While its frequency moves, its memory is carried over as
// the same ringing under the new poles where that picture holds; otherwise (and whenever only the
// gain or the Q moves) it is rebuilt from what the band last took in and gave out. Kept word for
// word, it no longer fits the new design, and a gain thrown high in the band ticks at every
// refresh of its glide.
void followDesign(const TenEq::Coefficients& from, const TenEq::Coefficients& to, float (&s)[2][2],
                  const float (&history)[2][4], bool frequencyMoved) noexcept
{
    if (std::memcmp(&from, &to, sizeof from) == 0)
        return;
    for (int c = 0; c < 2; ++c)
        if (!(frequencyMoved && carryMemory(from, to, s[c])))
            rebuildMemory(to, s[c], history[c]);
}
} // namespace

TenEq::TenEq(const ParamResolver& resolver)
{
    for (int i = 0; i < numBands; ++i)
    {
        const auto n = std::to_string(i + 1);
        refs[i].gain = resolveParam(resolver, ("teqG" + n).c_str());
        refs[i].frequency = resolveParam(resolver, ("teqF" + n).c_str());
        refs[i].q = resolveParam(resolver, ("teqQ" + n).c_str());
        refs[i].dynamic = resolveParam(resolver, ("teqDyn" + n).c_str());
        refs[i].threshold = resolveParam(resolver, ("teqThr" + n).c_str());
    }
    modeRef = resolveParam(resolver, "teqMode");
    shelfLoRef = resolveParam(resolver, "teqShelfLo");
    shelfHiRef = resolveParam(resolver, "teqShelfHi");
    hpfOnRef = resolveParam(resolver, "teqHpfOn");
    hpfRef = resolveParam(resolver, "teqHpf");
    lpfOnRef = resolveParam(resolver, "teqLpfOn");
    lpfRef = resolveParam(resolver, "teqLpf");
    outRef = resolveParam(resolver, "teqOut");
}

void TenEq::prepare(double rate, int)
{
    sampleRate = static_cast<float>(rate);
    clear();
    smoothing = static_cast<float>(std::exp(-1.0 / (0.012 * rate)));
    snap = true;
}

void TenEq::clear()
{
    for (int i = 0; i < numBands; ++i)
    {
        for (auto& c : bandState[i])
            c[0] = c[1] = 0.0f;
        envelope[i] = 0.0f;
        smoothedGain[i] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
        highPassState[c][0] = highPassState[c][1] = lowPassState[c][0] = lowPassState[c][1] = 0.0f;
    for (auto& outer : shelfState)
        for (auto& c : outer)
            c[0] = c[1] = 0.0f;
    highPassRan = lowPassRan = false;
    highPassMix = lowPassMix = highPassMixFrom = lowPassMixFrom = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            highPassHistory[c][k] = lowPassHistory[c][k] = 0.0f;
    std::memset(bandHistory, 0, sizeof bandHistory);
    std::memset(shelfHistory, 0, sizeof shelfHistory);
}

void TenEq::readParameters() noexcept
{
    freeMode = modeRef.get() > 0.5f;
    for (int i = 0; i < numBands; ++i)
    {
        auto& b = band[i];
        b.gain = refs[i].gain.get();
        if (refs[i].frequency.exists)
            b.frequency = refs[i].frequency.get();
        if (refs[i].q.exists)
            b.q = refs[i].q.get();
        b.dynamic = refs[i].dynamic.on();
        if (refs[i].threshold.exists)
            b.threshold = refs[i].threshold.get();
        b.shelf = (i == 0 && shelfLoRef.on()) || (i == numBands - 1 && shelfHiRef.on());
    }
    highPassOn = hpfOnRef.on();
    if (hpfRef.exists)
        highPassFrequency = hpfRef.get();
    lowPassOn = lpfOnRef.on();
    if (lpfRef.exists)
        lowPassFrequency = lpfRef.get();
    outputGainDb = outRef.get();
    on = true;
}

void TenEq::process(ChainBlock& block)
{
    readParameters();
    processSamples(block.work, std::min(block.numWork, 2), block.numSamples);
}

void TenEq::designBand(int type, float frequency, float gainDb, float q, Coefficients& out) const noexcept
{
    const double rate = sampleRate;
    const double f = frequency;
    const double A = std::pow(10.0, gainDb / 40.0);

    double poleFrequency = f, poleQ = q;
    if (type == peaking)
        poleQ = A * q;
    else if (type == lowShelf)
        poleFrequency = f / std::sqrt(A);
    else if (type == highShelf)
        poleFrequency = f * std::sqrt(A);

    // Poles by impulse invariance.
    const double w0 = 2.0 * pi * poleFrequency / rate;
    const double zeta = 1.0 / (2.0 * poleQ);
    const double a2 = std::exp(-2.0 * zeta * w0);
    const double a1 = zeta <= 1.0 ? -2.0 * std::exp(-zeta * w0) * std::cos(w0 * std::sqrt(1.0 - zeta * zeta))
                                  : -2.0 * std::exp(-zeta * w0) * std::cosh(w0 * std::sqrt(zeta * zeta - 1.0));
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    // Numerator matched to the analogue magnitude at DC, Nyquist and the design frequency.
    double B0 = A0 * prototype(type, 0.0, A, q);
    double B1 = A1 * prototype(type, (rate / 2.0) / f, A, q);
    const double fc = std::min(f, 0.49 * rate);
    const double phi = std::sin(pi * fc / rate) * std::sin(pi * fc / rate);
    const double phi2 = 4.0 * phi * (1.0 - phi);
    const double B2 =
        ((A0 * (1.0 - phi) + A1 * phi + A2 * phi2) * prototype(type, fc / f, A, q) - (1.0 - phi) * B0 - phi * B1)
        / phi2;
    B0 = std::max(B0, 0.0);
    B1 = std::max(B1, 0.0);
    const double W = (std::sqrt(B0) + std::sqrt(B1)) / 2.0;
    const double P = W * W + B2;
    if (std::isfinite(P) && P >= 0.0 && std::isfinite(a1) && std::isfinite(a2))
    {
        const double b0 = (W + std::sqrt(P)) / 2.0;
        out.b0 = static_cast<float>(b0);
        out.b1 = static_cast<float>((std::sqrt(B0) - std::sqrt(B1)) / 2.0);
        out.b2 = static_cast<float>(b0 == 0.0 ? 0.0 : -B2 / (4.0 * b0));
        out.a1 = static_cast<float>(a1);
        out.a2 = static_cast<float>(a2);
        return;
    }

    // The bilinear forms where the match has no real solution.
    const float w = static_cast<float>(2.0 * pi * std::min(0.45 * rate, f) / rate);
    const float c = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    if (type == lowPass || type == highPass)
    {
        const float norm = 1.0f + alpha;
        const float side = type == lowPass ? (1.0f - c) / 2.0f : (1.0f + c) / 2.0f;
        out.b0 = out.b2 = side / norm;
        out.b1 = (type == lowPass ? 1.0f - c : -(1.0f + c)) / norm;
        out.a1 = -2.0f * c / norm;
        out.a2 = (1.0f - alpha) / norm;
        return;
    }
    const float a = static_cast<float>(A);
    const float norm = 1.0f + alpha / a;
    out.b0 = (1.0f + alpha * a) / norm;
    out.b1 = out.a1 = -2.0f * c / norm;
    out.b2 = (1.0f - alpha * a) / norm;
    out.a2 = (1.0f - alpha / a) / norm;
}

void TenEq::updateChunk(float* const* channels, int numChannels, int start, int n) noexcept
{
    const float c = snap ? 0.0f : std::pow(smoothing, static_cast<float>(n));
    const float ceiling = std::min(0.45f * sampleRate, 20000.0f);
    const float attack = std::exp(-1.0f / (0.003f * sampleRate));
    const float release = std::exp(-1.0f / (0.08f * sampleRate));

    for (int i = 0; i < numBands; ++i)
    {
        const auto& b = band[i];
        const float targetFrequency = freeMode ? clampFinite(b.frequency, 20.0f, ceiling) : fixedCentres[i];
        float targetGain = clampFinite(b.gain, -15.0f, 15.0f);

        if (b.dynamic && targetGain != 0.0f && numChannels > 0)
        {
            // Band-pass at the band's frequency, 0 dB peak, Q 2, on the mono detector signal.
            const float w = 2.0f * static_cast<float>(pi) * targetFrequency / sampleRate;
            const float alpha = std::sin(w) / 4.0f;
            const float norm = 1.0f + alpha;
            const Coefficients bp { alpha / norm, 0.0f, -alpha / norm, -2.0f * std::cos(w) / norm,
                                    (1.0f - alpha) / norm };
            float env = envelope[i];
            for (int s = 0; s < n; ++s)
            {
                const float x = numChannels >= 2 ? (channels[0][start + s] + channels[1][start + s]) * 0.5f
                                                 : channels[0][start + s];
                const float y = std::fabs(run(bp, detectorState[i], x));
                const float k = y > env ? attack : release;
                env = k * env + (1.0f - k) * y;
            }
            envelope[i] = env;
            const float level = 20.0f * std::log10(env + 1e-9f);
            targetGain *= std::clamp((level - b.threshold) / 12.0f, 0.0f, 1.0f);
        }
        const float targetQ = clampFinite(b.q, 0.3f, 12.0f);

        if (snap)
        {
            smoothedGain[i] = targetGain;
            smoothedFrequency[i] = targetFrequency;
            smoothedQ[i] = targetQ;
        }
        const float designedAt = smoothedFrequency[i];
        smoothedGain[i] = smoothedGain[i] * c + targetGain * (1.0f - c);
        smoothedFrequency[i] = std::exp(std::log(smoothedFrequency[i]) * c + std::log(targetFrequency) * (1.0f - c));
        smoothedQ[i] = smoothedQ[i] * c + targetQ * (1.0f - c);

        // A band whose gain has just reached 0 dB still rings from what it was: it keeps
        // running until that has died away, as skipping it would cut the ringing off in a step
        // (and bring its memory back as another step when the gain leaves 0 dB again).
        const int outer = i == 0 ? 0 : i == numBands - 1 ? 1 : -1;
        bandActive[i] =
            std::fabs(smoothedGain[i]) > 0.01f || !quiet(bandState[i]) || (outer >= 0 && !quiet(shelfState[outer]));
        if (outer >= 0)
        {
            // A switch between the designs fades over 10 ms; an idle band takes it at once.
            const float target = freeMode && b.shelf ? 1.0f : 0.0f;
            const float step = static_cast<float>(n) / (0.01f * sampleRate);
            shelfMixFrom[outer] = shelfMix[outer];
            if (snap || !bandActive[i])
                shelfMixFrom[outer] = shelfMix[outer] = target;
            else
                shelfMix[outer] = target > shelfMix[outer] ? std::min(target, shelfMix[outer] + step)
                                                           : std::max(target, shelfMix[outer] - step);
        }
        if (!bandActive[i])
        {
            // An idle band passes its input unchanged; it starts again from rest.
            std::memset(bandHistory[i], 0, sizeof bandHistory[i]);
            if (outer >= 0)
                std::memset(shelfHistory[outer], 0, sizeof shelfHistory[outer]);
            continue;
        }
        const Coefficients before = bandCoeffs[i];
        if (freeMode)
            designBand(peaking, smoothedFrequency[i], smoothedGain[i], smoothedQ[i], bandCoeffs[i]);
        else
        {
            const float q = 1.0f + 2.0f * std::min(std::fabs(smoothedGain[i]) / 15.0f, 1.0f);
            designBand(peaking, smoothedFrequency[i], smoothedGain[i], q, bandCoeffs[i]);
        }
        const bool frequencyMoved = smoothedFrequency[i] != designedAt;
        followDesign(before, bandCoeffs[i], bandState[i], bandHistory[i], frequencyMoved);
        if (outer >= 0)
        {
            const Coefficients shelfBefore = shelfCoeffs[outer];
            designBand(outer == 0 ? lowShelf : highShelf, smoothedFrequency[i], smoothedGain[i], smoothedQ[i],
                       shelfCoeffs[outer]);
            followDesign(shelfBefore, shelfCoeffs[outer], shelfState[outer], shelfHistory[outer], frequencyMoved);
        }
    }
    // A filter that did not run in the last chunk starts at its setting.
    const auto follow = [&](float& smoothed, float target, bool ran) noexcept {
        smoothed = snap || !ran ? target : std::exp(std::log(smoothed) * c + std::log(target) * (1.0f - c));
        return smoothed;
    };
    // A re-designed filter that keeps running gets the memory the new design would hold after the
    // same recent inputs and outputs: kept word for word, the old memory no longer fits the new
    // coefficients, and a cut-off moved near the top of the band makes the output jump.
    const auto rebuild = [](const Coefficients& k, float(&state)[2][2], const float(&history)[2][4]) noexcept {
        for (int ch = 0; ch < 2; ++ch)
            rebuildMemory(k, state[ch], history[ch]);
    };
    if (highPassOn)
    {
        const Coefficients before = highPassCoeffs;
        designBand(highPass, follow(smoothedHighPass, clampFinite(highPassFrequency, 20.0f, 1000.0f), highPassRan),
                   0.0f, 0.7071f, highPassCoeffs);
        if (highPassRan && std::memcmp(&before, &highPassCoeffs, sizeof before) != 0)
            rebuild(highPassCoeffs, highPassState, highPassHistory);
    }
    if (lowPassOn)
    {
        const Coefficients before = lowPassCoeffs;
        designBand(lowPass, follow(smoothedLowPass, clampFinite(lowPassFrequency, 1000.0f, 20000.0f), lowPassRan), 0.0f,
                   0.7071f, lowPassCoeffs);
        if (lowPassRan && std::memcmp(&before, &lowPassCoeffs, sizeof before) != 0)
            rebuild(lowPassCoeffs, lowPassState, lowPassHistory);
    }
    snap = false;
}

void TenEq::processSamples(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (!on)
        return;
    const int C = std::clamp(numChannels, 0, 2);
    const float g = std::pow(10.0f, outputGainDb / 20.0f);
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        const bool snapped = snap;
        updateChunk(channels, C, start, n);
        const float mixStep = static_cast<float>(n) / (0.01f * sampleRate);
        const auto fade = [&](bool filterOn, float& mix, float& from) noexcept {
            const float target = filterOn ? 1.0f : 0.0f;
            from = mix = snapped ? target : mix;
            mix = target > mix ? std::min(target, mix + mixStep) : std::max(target, mix - mixStep);
            return from > 0.0f || mix > 0.0f;
        };
        const bool runHighPass = fade(highPassOn, highPassMix, highPassMixFrom);
        const bool runLowPass = fade(lowPassOn, lowPassMix, lowPassMixFrom);
        // Switched on, the high-pass starts from rest, so its output begins at its input; the
        // low-pass starts as if its first input had been held, for the same reason.
        const bool freshHighPass = runHighPass && !highPassRan, freshLowPass = runLowPass && !lowPassRan;
        highPassRan = runHighPass;
        lowPassRan = runLowPass;
        const auto framed = [&](float from, float to, int s, float x, float y) noexcept {
            const float w = from == to ? to : from + (to - from) * static_cast<float>(s - start + 1) / n;
            return w >= 1.0f ? y : x + w * (y - x);
        };
        // Bands 1 and 10: the peaking and the shelf design, cross-faded while a switch fades.
        const auto outerBand = [&](int outer, int c, int s, float x) noexcept {
            const int i = outer == 0 ? 0 : numBands - 1;
            const float peak = runKept(bandCoeffs[i], bandState[i][c], bandHistory[i][c], x);
            const float shelf = runKept(shelfCoeffs[outer], shelfState[outer][c], shelfHistory[outer][c], x);
            const float from = shelfMixFrom[outer], to = shelfMix[outer];
            const float w = from == to ? to : from + (to - from) * static_cast<float>(s - start + 1) / n;
            return w <= 0.0f ? peak : w >= 1.0f ? shelf : peak + w * (shelf - peak);
        };
        const auto& lp = lowPassCoeffs;
        const float lowPassDc = (lp.b0 + lp.b1 + lp.b2) / (1.0f + lp.a1 + lp.a2);
        for (int c = 0; c < C; ++c)
            for (int s = start; s < start + n; ++s)
            {
                float x = channels[c][s];
                if (freshHighPass && s == start)
                    highPassState[c][0] = highPassState[c][1] = 0.0f;
                if (runHighPass)
                    x = framed(highPassMixFrom, highPassMix, s, x,
                               runKept(highPassCoeffs, highPassState[c], highPassHistory[c], x));
                if (bandActive[0])
                    x = outerBand(0, c, s, x);
                for (int i = 1; i < numBands - 1; ++i)
                    if (bandActive[i])
                        x = runKept(bandCoeffs[i], bandState[i][c], bandHistory[i][c], x);
                if (bandActive[numBands - 1])
                    x = outerBand(1, c, s, x);
                if (freshLowPass && s == start)
                {
                    const float held = std::isfinite(lowPassDc) ? lowPassDc * x : 0.0f;
                    lowPassState[c][0] = held - lp.b0 * x;
                    lowPassState[c][1] = lp.b2 * x - lp.a2 * held;
                }
                if (runLowPass)
                    x = framed(lowPassMixFrom, lowPassMix, s, x,
                               runKept(lowPassCoeffs, lowPassState[c], lowPassHistory[c], x));
                channels[c][s] = g * x;
            }
    }

    // Denormal and runaway guard on the filter memories.
    const auto tidy = [](float(&s)[2]) {
        if (!std::isfinite(s[0]) || std::fabs(s[0]) < 1e-20f || !std::isfinite(s[1]))
            s[0] = s[1] = 0.0f;
    };
    for (int c = 0; c < 2; ++c)
    {
        for (auto& b : bandState)
            tidy(b[c]);
        tidy(highPassState[c]);
        tidy(lowPassState[c]);
        for (auto& outer : shelfState)
            tidy(outer[c]);
    }
    // A memory is rebuilt from these: one that took in a bad sample starts again from rest.
    const auto tidyHistory = [](float(&h)[4]) {
        if (!(std::isfinite(h[0]) && std::isfinite(h[1]) && std::isfinite(h[2]) && std::isfinite(h[3])))
            h[0] = h[1] = h[2] = h[3] = 0.0f;
    };
    for (int c = 0; c < 2; ++c)
    {
        for (auto& b : bandHistory)
            tidyHistory(b[c]);
        for (auto& outer : shelfHistory)
            tidyHistory(outer[c]);
    }
}

} // namespace virn
