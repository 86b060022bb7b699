#include "stages/pedals/SingularityFuzz.h"

#include "dsp/convolution/ComplexFft.h"
#include "model/linear_kernels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

// The pedal's resampling low-pass is known by its form more than by its taps: 128 taps, unity
// DC gain, each polyphase branch summing to 0.25 (no DC image at the original rate), front-
// loaded with its peak near tap 10 and a tail that has died away by about tap 60. This builds
// such a filter: a Kaiser-windowed sinc (88 taps, cutoff 0.12 of the oversampled rate, beta 9,
// about 90 dB of stopband from just above the original Nyquist frequency), turned minimum-phase
// by the cepstrum method (same magnitude, energy moved to the front), cut to 128 taps, then
// each branch scaled to sum to exactly 0.25. Its first taps come within about 0.03 of the
// published ones.
std::array<float, SingularityFuzz::taps> designResamplingFilter()
{
    constexpr int prototypeLength = 88;
    constexpr double cutoff = 0.12, beta = 9.0;
    constexpr size_t fftSize = 8192;

    std::vector<std::complex<double>> spectrum(fftSize);
    const double middle = (prototypeLength - 1) / 2.0;
    for (int i = 0; i < prototypeLength; ++i)
    {
        const double t = i - middle;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
        const double r = 2.0 * i / (prototypeLength - 1) - 1.0;
        spectrum[static_cast<size_t>(i)] =
            sinc * besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
    }
    complexFft(spectrum, false);
    for (auto& x : spectrum)
        x = std::log(std::max(std::abs(x), 1e-12));
    complexFft(spectrum, true); // the real cepstrum
    std::vector<std::complex<double>> folded(fftSize);
    folded[0] = spectrum[0];
    for (size_t i = 1; i < fftSize / 2; ++i)
        folded[i] = 2.0 * spectrum[i];
    folded[fftSize / 2] = spectrum[fftSize / 2];
    complexFft(folded, false);
    for (auto& x : folded)
        x = std::exp(x);
    complexFft(folded, true);

    double h[SingularityFuzz::taps];
    for (int i = 0; i < SingularityFuzz::taps; ++i)
        h[i] = folded[static_cast<size_t>(i)].real();
    std::array<float, SingularityFuzz::taps> out {};
    for (int p = 0; p < 4; ++p)
    {
        double sum = 0.0;
        for (int k = 0; k < SingularityFuzz::branchTaps; ++k)
            sum += h[p + 4 * k];
        for (int k = 0; k < SingularityFuzz::branchTaps; ++k)
            out[static_cast<size_t>(p + 4 * k)] = static_cast<float>(h[p + 4 * k] * 0.25 / sum);
    }
    return out;
}

float releaseStep(double ms, float rate4) { return static_cast<float>(1.0 - std::exp(-1.0 / (ms * 0.001 * rate4))); }

struct StageConstants
{
    int type;
    float drive, bias, asym, sag, attackMs, releaseMs, highPassHz, lowPassHz;
};

struct CircuitConstants
{
    float inHighPass, inLowPass, postLow1, postLow2, midHz, midK, midAmount, toneSplit, levelOffsetDb;
    int stages;
};

// Input HP/LP, post LP1/LP2, mid frequency/k/amount, tone split, level offset, stage count.
constexpr CircuitConstants circuits[6] = {
    { 60, 7000, 9000, 14000, 700, 1.25f, 0.0f, 1469.6938f, -12.8f, 2 },
    { 60, 9500, 10000, 16000, 1200, 1.3103943f, 0.18850213f, 1876.1663f, -16.7f, 2 },
    { 90, 12000, 8000, 14000, 1000, 1.6666666f, 0.0f, 480.0f, -15.6f, 3 },
    { 80, 8000, 7000, 12000, 850, 0.8825869f, 0.5848933f, 1517.8933f, -13.3f, 3 },
    { 100, 10000, 9000, 15000, 1500, 1.0517439f, 0.41253746f, 1959.5918f, -13.3f, 2 },
    { 70, 9000, 9000, 15000, 900, 1.1140636f, 0.2589254f, 1600.0f, -13.0f, 2 },
};

float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// The stage constants of a circuit for the knobs (F temperature, D bias about its neutral 0.38,
// B the raw bias for STARVED).
StageConstants stageConstants(int circuit, int s, float fuzz, float F, float D, float B)
{
    switch (circuit)
    {
    case 0:
        return s == 0 ? StageConstants { 0,    2.0f, 0.1f + 0.35f * D + 0.1f * F, 1.25f + 0.5f * F,
                                         0.1f, 8.0f, 120.0f + 200.0f * F,         25,
                                         18000 }
                      : StageConstants { 0,
                                         dbToGain(10.0f + 36.0f * fuzz + 3.0f * F),
                                         0.22f + 0.6f * D + 0.12f * F,
                                         1.6f + 0.6f * F,
                                         0.35f + 0.25f * F,
                                         8.0f,
                                         120.0f + 200.0f * F,
                                         25,
                                         18000 };
    case 1:
        return s == 0 ? StageConstants { 1, 2.5f, 0.06f + 0.3f * D, 1.3f, 0.05f, 5, 80, 30, 18000 }
                      : StageConstants { 1,    dbToGain(12.0f + 38.0f * fuzz), 0.18f + 0.6f * D, 1.8f, 0.25f, 5, 80, 30,
                                         18000 };
    case 2:
        if (s == 0)
            return { 1, 4.0f, 0.15f * D, 1.0f, 0.05f, 6, 60, 70, 12000 };
        if (s == 1)
            return { 1, dbToGain(6.0f + 30.0f * fuzz), 0.02f + 0.25f * D, 1.05f, 0.05f, 6, 60, 70, 5500 };
        return { 1, 15.848933f, 0.02f + 0.25f * D, 1.05f, 0.05f, 6, 60, 70, 5500 };
    case 3:
    {
        const float release = 100.0f + 150.0f * F;
        if (s == 0)
            return { 0, 5.0f, 0.08f + 0.3f * D + 0.08f * F, 1.2f + 0.3f * F, 0.05f, 6, release, 120, 9000 };
        if (s == 1)
            return { 0,
                     dbToGain(6.0f + 30.0f * fuzz + 2.0f * F),
                     0.16f + 0.5f * D + 0.1f * F,
                     1.5f + 0.4f * F,
                     0.3f,
                     6,
                     release,
                     120,
                     9000 };
        return { 0, 3.0f, 0.12f + 0.3f * D, 1.4f, 0.2f, 6, release, 120, 9000 };
    }
    case 4:
        return s == 0 ? StageConstants { 1,    dbToGain(10.0f + 26.0f * fuzz), 0.04f + 0.3f * D, 1.15f, 0.1f, 5, 70, 60,
                                         12000 }
                      : StageConstants { 1, 2.2f, 0.08f + 0.3f * D, 1.3f, 0.15f, 5, 70, 60, 12000 };
    default:
        return s == 0
                   ? StageConstants { 1, 3.0f, 0.1f + 0.2f * B, 1.6f, 0.2f, 3, 45, 40, 18000 }
                   : StageConstants {
                         1,    dbToGain(14.0f + 30.0f * fuzz), -(0.05f + 0.55f * B), 6.0f, 0.5f + 0.8f * B, 3, 45, 40,
                         18000
                     };
    }
}
} // namespace

const std::array<float, SingularityFuzz::taps>& SingularityFuzz::resamplingFilter()
{
    static const std::array<float, taps> filter = designResamplingFilter();
    return filter;
}

namespace
{
// The filter's four polyphase branches, each in a row of its own: the interpolator's sums then
// run over contiguous taps, in the vector dot product the linear capture model uses.
using Branches = std::array<std::array<float, SingularityFuzz::branchTaps>, 4>;

const Branches& resamplingBranches()
{
    static const Branches branches = [] {
        const auto& h = SingularityFuzz::resamplingFilter();
        Branches b {};
        for (size_t p = 0; p < 4; ++p)
            for (size_t m = 0; m < SingularityFuzz::branchTaps; ++m)
                b[p][m] = h[p + 4 * m];
        return b;
    }();
    return branches;
}
} // namespace

void SingularityFuzz::OnePole::set(float hz, float r4) noexcept
{
    const float f = std::min(hz, 0.45f * r4);
    const float t = std::tan(static_cast<float>(pi) * f / r4);
    g = t / (1.0f + t);
}

float SingularityFuzz::curve(int type, float asym, float x) noexcept
{
    const auto c = [type](float v) { return type == 1 ? v / std::sqrt(1.0f + v * v) : v / (1.0f + std::fabs(v)); };
    return x >= 0.0f ? c(x) : c(asym * x) / asym;
}

double SingularityFuzz::antiderivative(int type, float asym, double x) noexcept
{
    const auto a = [type](double v) {
        const double m = std::abs(v);
        return type == 1 ? std::sqrt(1.0 + v * v) - 1.0 : m - std::log1p(m);
    };
    const double s = asym;
    return x >= 0.0 ? a(x) : a(s * x) / (s * s);
}

float SingularityFuzz::Stage::run(float u) noexcept
{
    const float in = u * drive + bias - sag * env;
    // The antiderivative and its difference quotient in double: the stages drive their curves
    // to inputs near a hundred, where a float antiderivative's last place, over a step of 1e-4,
    // would put an error of a tenth into a curve that never leaves (-1, 1).
    const double a = antiderivative(type, asym, in);
    float y;
    if (std::fabs(static_cast<double>(in) - prevIn) > 1e-4)
        y = static_cast<float>((a - prevAntiderivative) / (static_cast<double>(in) - prevIn));
    else
        y = curve(type, asym, static_cast<float>(0.5 * (prevIn + static_cast<double>(in))));
    prevIn = in;
    prevAntiderivative = a;
    y -= biasOffset;
    const float target = std::max(y, 0.0f);
    env += (target - env) * (target > env ? attack : release);
    return lowPass.low(highPass.high(y));
}

float SingularityFuzz::StateVariable::band(float x) noexcept
{
    const float q3 = x - s2;
    const float q1 = a1 * s1 + a2 * q3;
    const float q2 = s2 + a2 * s1 + a3 * q3;
    s1 = 2.0f * q1 - s1;
    s2 = 2.0f * q2 - s2;
    return q1;
}

void SingularityFuzz::prepare(double sampleRate) noexcept
{
    resamplingBranches();
    rate = sampleRate;
    rate4 = static_cast<float>(4.0 * sampleRate);
    lastCircuit = -1;
    reset();
}

void SingularityFuzz::reset() noexcept
{
    inputRing.fill(0.0f);
    outputRing.fill(0.0f);
    inputPos = outputPos = 0;
    for (auto* f : { &inHighPass, &inLowPass, &postLow1, &postLow2, &tiltLow, &muffHighPass, &octaveHighPass })
        f->s = 0.0f;
    mid.s1 = mid.s2 = 0.0f;
    for (auto& s : stage)
    {
        s.env = 0.0f;
        s.highPass.s = s.lowPass.s = 0.0f;
        s.prevIn = s.bias;
        s.prevAntiderivative = antiderivative(s.type, s.asym, s.bias);
    }
    // The next block starts the anti-aliasing memory at the bias point it sets, so that
    // silence in stays exactly silent whatever the knobs did meanwhile.
    restartAtBias = true;
    gateEnv = 0.0f;
    gateGain = 1.0f;
    level = 0.0f;
}

void SingularityFuzz::setCircuit(const Knobs& k) noexcept
{
    const int circuit = std::clamp(k.circuit, 0, 5);
    const float fuzz = std::clamp(k.fuzz, 0.0f, 1.0f);
    const float tone = std::clamp(k.tone, 0.0f, 1.0f);
    const float F = std::clamp(k.temp, 0.0f, 1.0f);
    const float B = std::clamp(k.bias, 0.0f, 1.0f);
    const float D = B - 0.38f;

    const bool changed = circuit != lastCircuit;
    if (changed)
    {
        for (auto& s : stage)
        {
            s.env = 0.0f;
            s.highPass.s = s.lowPass.s = 0.0f;
        }
        lastCircuit = circuit;
    }

    const auto& c = circuits[circuit];
    stageCount = c.stages;
    octave = circuit == 4;
    muff = circuit == 2;
    muffTone = tone;
    tiltGain = std::pow(10.0f, (tone - 0.5f) * 18.0f / 20.0f);
    levelOffsetDb = c.levelOffsetDb;
    inHighPass.set(c.inHighPass, rate4);
    inLowPass.set(c.inLowPass, rate4);
    postLow1.set(c.postLow1, rate4);
    postLow2.set(c.postLow2, rate4);
    tiltLow.set(c.toneSplit, rate4);
    muffHighPass.set(1100.0f, rate4);
    octaveHighPass.set(60.0f, rate4);

    const float g = std::tan(static_cast<float>(pi) * std::min(c.midHz, 0.45f * rate4) / rate4);
    mid.k = c.midK;
    mid.amount = c.midAmount;
    mid.a1 = 1.0f / (1.0f + g * (g + mid.k));
    mid.a2 = g * mid.a1;
    mid.a3 = g * mid.a2;

    for (int i = 0; i < stageCount; ++i)
    {
        const auto sc = stageConstants(circuit, i, fuzz, F, D, B);
        auto& s = stage[i];
        const int oldType = s.type;
        const float oldBias = s.bias, oldAsym = s.asym, oldSag = s.sag;
        s.type = sc.type;
        s.drive = sc.drive;
        s.bias = sc.bias;
        s.asym = sc.asym;
        s.sag = sc.sag;
        s.attack = releaseStep(sc.attackMs, rate4);
        s.release = releaseStep(sc.releaseMs, rate4);
        s.highPass.set(sc.highPassHz, rate4);
        s.lowPass.set(sc.lowPassHz, rate4);
        s.biasOffset = curve(s.type, s.asym, s.bias);
        if (changed || restartAtBias)
        {
            s.prevIn = s.bias;
            s.prevAntiderivative = antiderivative(s.type, s.asym, s.bias);
        }
        else if (s.bias != oldBias || s.sag != oldSag || s.asym != oldAsym || s.type != oldType)
        {
            // The anti-aliasing memory belongs to the curve and bias point it was taken on. Left
            // there, the first sample of a moved bias or temperature is the curve's mean across
            // the whole move, less the new rest output: on a quiet note, a click many times the
            // note's level once the next stage's gain has it. The last input is the same signal
            // about the new operating point, and its antiderivative is taken on the new curve.
            s.prevIn += (static_cast<double>(s.bias) - oldBias) - (static_cast<double>(s.sag) - oldSag) * s.env;
            s.prevAntiderivative = antiderivative(s.type, s.asym, s.prevIn);
        }
    }
    restartAtBias = false;
}

float SingularityFuzz::oversampled(float u) noexcept
{
    u = inLowPass.low(inHighPass.high(u));
    u = stage[0].run(u);
    if (octave)
    {
        const float r = 1.6f * std::fabs(u);
        u = 0.35f * u + octaveHighPass.high(r);
    }
    for (int i = 1; i < stageCount; ++i)
        u = stage[i].run(u);
    u += mid.amount * mid.k * mid.band(u);
    u = postLow2.low(postLow1.low(u));
    const float low = tiltLow.low(u);
    if (muff)
        return 1.6f * (1.0f - muffTone) * low + 1.3f * muffTone * muffHighPass.high(u);
    return low + (u - low) * tiltGain;
}

void SingularityFuzz::process(float* x, int n, const Knobs& k) noexcept
{
    setCircuit(k);
    const float target = std::pow(10.0f, (42.0f * k.level - 30.0f + levelOffsetDb) / 20.0f);
    const bool gateOn = k.gate > 0.001f;
    const float threshold = std::pow(10.0f, (40.0f * k.gate - 78.0f) / 20.0f);
    const auto& h = resamplingFilter();
    const auto& branches = resamplingBranches();

    for (int i = 0; i < n; ++i)
    {
        float in = x[i];
        if (gateOn)
        {
            const float m = std::fabs(in);
            gateEnv += (m - gateEnv) * (m > gateEnv ? 0.25f : 0.0015f);
            const float r = gateEnv / threshold;
            const float want = gateEnv >= threshold ? 1.0f : r * r;
            gateGain += (want - gateGain) * (want > gateGain ? 0.02f : 0.0012f);
            in *= gateGain;
        }

        // The newest input sits at inputPos, older ones follow it.
        inputPos = (inputPos + branchTaps - 1) % branchTaps;
        inputRing[static_cast<size_t>(inputPos)] = inputRing[static_cast<size_t>(inputPos + branchTaps)] = in;
        const float* history = inputRing.data() + inputPos;
        for (int p = 0; p < 4; ++p)
        {
            const float u = nam::kernels::dot(branches[static_cast<size_t>(p)].data(), history, branchTaps);
            const float z = oversampled(4.0f * u);
            outputPos = (outputPos + taps - 1) % taps;
            outputRing[static_cast<size_t>(outputPos)] = outputRing[static_cast<size_t>(outputPos + taps)] = z;
        }
        const float* recent = outputRing.data() + outputPos;
        const float y = nam::kernels::dot(h.data(), recent, taps);

        level += (target - level) * 0.002f;
        x[i] = y * level;
    }
}

} // namespace virn
