/*
 * Runs a fuzz in one of two voicings, sample by sample. Both use Frame to glide the knobs, raise
 * the rate by four around a voicing's own three clipping stages, and then shape, level and mix the
 * result with clean bass. The envelopes, filters and previous inputs live in the voicing's Engine
 * and carry over between blocks, so prepare has to run before process. Inside the oversampled
 * loop, feedback values are read first and updated last, which gives the loop its one-step delay.
 */
#include "stages/pedals/PlasmaFuzz.h"

#include "dsp/amp/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// Twice the Q of the four sections of an eighth-order Butterworth low-pass; the callers halve
// them.
constexpr double butterworth8[4] = { 1.01959116, 1.20268978, 1.79995244, 5.1258309 };
constexpr double plus14dB = 5.011872336272722;
constexpr double plus18dB = 7.943282347242816;

// tanh(x + b) - tanh(b), zero at rest for any bias, anti-aliased to first order.
double clip(double x, double b, PlasmaFuzz::ClipMemory& m) noexcept
{
    // Returns the mean of the curve between the last input and this one: the antiderivative's
    // difference over the step. The bias makes the ceilings uneven: with b = 0.3, tanh(b) is 0.29
    // and the output stays between -1.29 and 0.71.
    const double p = m.prev;
    // A moved bias is a different curve, so the antiderivative at the previous input is taken
    // again on it; a difference across two curves would add a jump.
    if (!m.known || b != m.bias)
    {
        m.bias = b;
        m.tanhBias = dsp::logCoshSlope(b);
        m.prevAntiderivative = dsp::logCosh(p + b) - p * m.tanhBias;
        m.known = true;
    }
    const double tb = m.tanhBias;
    const double fx = dsp::logCosh(x + b) - x * tb;
    const double fp = m.prevAntiderivative;
    m.prev = x;
    m.prevAntiderivative = fx;
    // For tiny steps the quotient would be mostly rounding error, so the curve is read at the
    // midpoint instead.
    if (std::abs(x - p) > 1e-5)
        return (fx - fp) / (x - p);
    return dsp::logCoshSlope((x + p) / 2.0 + b) - tb; // the same tanh as the bias, so rest gives 0
}

// The starve dead zone x - a tanh(x / a), anti-aliased to first order.
double gap(double x, double a, double& prev) noexcept
{
    // With a = 0.045, an input of 0.01 comes out near 0.0002 and one of 0.5 as 0.455. The previous
    // input is stored even when the zone is closed, so that reopening it starts from the right
    // point.
    const double p = prev;
    prev = x;
    if (a < 1e-7)
        return x;
    // The reciprocal waits on nothing this sample plays, the division would wait on x.
    const double inverse = 1.0 / a;
    if (std::abs(x - p) > 1e-7)
        return ((x * x / 2.0 - a * a * dsp::logCosh(x * inverse)) - (p * p / 2.0 - a * a * dsp::logCosh(p * inverse)))
               / (x - p);
    const double m = (x + p) / 2.0;
    return m - a * std::tanh(m / a);
}

double onePoleCoef(double hz, double rate) noexcept { return std::exp(-twoPi * hz / rate); }
// The share of an envelope left after one step: it falls to 1/e, about 37%, in the given time. A
// coefficient nearer 1 is therefore slower.
double timeCoef(double seconds, double rate) noexcept { return std::exp(-1.0 / (seconds * rate)); }
double stepFor(double seconds, double rate) noexcept { return 1.0 - timeCoef(seconds, rate); }

void follow(double& env, double x, double attack, double release) noexcept
{
    const double c = x > env ? attack : release;
    env = c * env + (1.0 - c) * x;
}

double run(dsp::Biquad* sections, int count, double x) noexcept
{
    for (int i = 0; i < count; ++i)
        x = sections[i].process(x);
    return x;
}

void bandPass(dsp::Biquad& s, double rate, double hz) noexcept
{
    // Q is 2 (alpha = sin(w) / 4) and the gain at the centre is 1, so the section adds no gain of
    // its own to the feedback loop.
    const double w = twoPi * hz / rate;
    const double alpha = 0.25 * std::sin(w);
    s.b0 = alpha / (1.0 + alpha);
    s.b1 = 0.0;
    s.b2 = -alpha / (1.0 + alpha);
    s.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    s.a2 = (1.0 - alpha) / (1.0 + alpha);
    s.reset();
}
} // namespace

void PlasmaFuzz::Engine::prepare(double sampleRate) noexcept
{
    *this = Engine {};
    // The assignment above has also put fuzz back to -1, which makes the next process call jump to
    // its knobs. A rate of zero or less becomes 48 kHz, as the coefficients divide by it.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    rate4 = 4.0 * rate;
    // The corners scale down with low rates to stay under the original Nyquist frequency: at 48
    // kHz they are 19200 and 17280 Hz.
    const double fu = std::min(20000.0, 0.4 * rate), fd = std::min(18000.0, 0.36 * rate);
    for (int i = 0; i < 4; ++i)
    {
        dsp::designBilinearLowPass(up[i], rate4, fu, butterworth8[i] / 2.0);
        dsp::designBilinearLowPass(down[i + 1], rate4, fd, butterworth8[i] / 2.0);
    }
    // This section is separate from the eighth-order filter in down[1..4]: it darkens the fuzz
    // while still at the high rate.
    dsp::designBilinearLowPass(down[0], rate4, 4500.0, 1.414 / 2.0);
    dsp::designBilinearLowPass(postLow[0], rate, 6000.0, 1.0824 / 2.0);
    dsp::designBilinearLowPass(postLow[1], rate, 6000.0, 2.6132 / 2.0);
    dsp::designBilinearLowPass(postLow[2], rate, std::min(9000.0, 0.4 * rate), 1.414 / 2.0);
    dsp::designBilinearLowPass(bassLow[0], rate, 110.0, 1.0824 / 2.0);
    dsp::designBilinearLowPass(bassLow[1], rate, 110.0, 2.6132 / 2.0);
    low90.c = onePoleCoef(90.0, rate4);
    low2500.c = onePoleCoef(2500.0, rate4);
    low6000.c = onePoleCoef(6000.0, rate4);
    high120.c = onePoleCoef(120.0, rate4);
    low5000.c = onePoleCoef(5000.0, rate4);
    high180.c = onePoleCoef(180.0, rate4);
    low4500.c = onePoleCoef(4500.0, rate4);
    high60.c = onePoleCoef(60.0, rate4);
    toneLow.c = onePoleCoef(6000.0, rate);
    dc12.c = onePoleCoef(12.0, rate);
    dc3.c = onePoleCoef(4.0, rate4);
    // Phase steps in radians per input sample, for about 0.11 and 0.29 Hz.
    inc1 = 0.6911503837897545 / rate;
    inc2 = 1.82212373908208 / rate;
    bandPass(feedback[0], rate4, 1800.0);
    bandPass(feedback[1], rate4, 1800.0);
}

void PlasmaFuzz::prepare(double sampleRate) noexcept
{
    legacyEngine.prepare(sampleRate);
    currentEngine.prepare(sampleRate);
}

void PlasmaFuzz::process(float* x, int n, const Knobs& k, bool legacy) noexcept
{
    auto& e = legacy ? legacyEngine : currentEngine;
    // A negative fuzz marks a freshly prepared engine. It takes the knobs as they are, without a
    // glide from zero, even when the block is empty.
    if (e.fuzz < 0.0f)
    {
        e.fuzz = k.fuzz;
        e.tone = k.tone;
        e.level = k.level;
        e.starve = k.starve;
        e.bassFade = k.bass ? 1.0f : 0.0f;
    }
    if (n <= 0)
        return;
    if (legacy)
        processLegacy(e, x, n, k);
    else
        processCurrent(e, x, n, k);
}

namespace
{
// The knob glide, the tone, the output low-passes, the DC block and the clean bass, shared by
// both voicings around their oversampled stages.
struct Frame
{
    PlasmaFuzz::Engine& e;
    const PlasmaFuzz::Knobs& k;
    double step;

    // Moves the knobs one input sample closer to their settings. It has to come before the stages
    // and finish, whose memoised gains are keyed on the glided values. The bass switch glides as
    // well, so it fades rather than clicks.
    void smooth() noexcept
    {
        const float s = static_cast<float>(step);
        e.fuzz += (k.fuzz - e.fuzz) * s;
        e.tone += (k.tone - e.tone) * s;
        e.level += (k.level - e.level) * s;
        e.starve += (k.starve - e.starve) * s;
        e.bassFade += ((k.bass ? 1.0f : 0.0f) - e.bassFade) * s;
    }

    // Three zeros follow the input, so it is multiplied by 4 to keep its level after the low-pass.
    // The down filters must see the four phases to keep their state right, though the last output
    // alone is kept.
    template <typename Stages> double oversample(double x, Stages&& stages) noexcept
    {
        double s = 0.0;
        for (int phase = 0; phase < 4; ++phase)
            s = run(e.down, 5, stages(run(e.up, 4, phase == 0 ? 4.0 * x : 0.0)));
        return s;
    }

    // The tone corner is 700 * 10^tone Hz: 700 at 0, about 2790 at 0.6 and 7000 at 1. The clean
    // bass skips the tone and the DC block but shares the output gain.
    float finish(double s, float dry, double gainDb, double scale) noexcept
    {
        e.toneLow.c =
            e.toneCoef.get(e.tone, [this](double t) { return onePoleCoef(700.0 * std::pow(10.0, t), e.rate); });
        const double t = e.toneLow.low(s);
        const double q = e.dc12.high(run(e.postLow, 3, t));
        const double bass = run(e.bassLow, 2, dry);
        const double gain = e.outputGain.get(gainDb, [](double g) { return std::pow(10.0, g / 20.0); });
        return static_cast<float>((e.bassFade * 2.0 * bass + q) * gain * scale);
    }
};
} // namespace

void PlasmaFuzz::processLegacy(Engine& e, float* x, int n, const Knobs& k) noexcept
{
    Frame frame { e, k, stepFor(0.025, e.rate) };
    const double sagAttack = timeCoef(0.004, e.rate4), sagRelease = timeCoef(0.090, e.rate4);
    for (int i = 0; i < n; ++i)
    {
        frame.smooth();
        const double d = e.starve;
        // From 6 dB (2.0) at no fuzz to 36 dB (63) at full.
        const double l2 =
            e.driveA.get(e.fuzz, [](double f) { return std::pow(10.0, (30.0 * std::pow(f, 1.2) + 6.0) / 20.0); });
        const double l3 = e.driveB.get(e.fuzz, [](double f) { return std::pow(10.0, (6.0 * f + 16.0) / 20.0); });
        const double b1 = 0.9 * d + 0.3, b2 = 0.55 * d + 0.22, b3 = 0.4 * d + 0.35;
        const double a = 0.045 * d * d;
        const double s = frame.oversample(x[i], [&](double u) {
            const double h = u - e.low90.low(u);
            const double v = e.low6000.low(0.6 * h + 0.4 * e.low2500.low(h));
            const double z = gap(v, a, e.gapPrev);
            // Small signals keep their gain, since load and sag cancel, while the ceiling drops:
            // full starve with sagEnv at 0.5 gives a load of 2.1 and a ceiling 0.48 times as high.
            const double load = 1.0 + 2.2 * d * e.sagEnv, sag = 1.0 / load;
            const double y1 = sag * clip(1.5848931924611136 * z * load, b1, e.clips[0]);
            const double y2 = clip(l2 * e.low5000.low(e.high120.high(y1)), b2, e.clips[1]);
            const double y3 = clip(l3 * e.low4500.low(e.high180.high(y2)), b3, e.clips[2]);
            follow(e.sagEnv, std::abs(y3), sagAttack, sagRelease);
            return e.high60.high(y3);
        });
        x[i] = frame.finish(s, x[i], 5.0 * d + 30.0 * e.level - 22.0, 0.066);
    }
}

void PlasmaFuzz::processCurrent(Engine& e, float* x, int n, const Knobs& k) noexcept
{
    Frame frame { e, k, stepFor(0.025, e.rate) };
    const double r4 = e.rate4;
    const double c90 = timeCoef(0.090, r4), c260 = timeCoef(0.260, r4);
    const double inAttack = timeCoef(0.003, r4), inRelease = timeCoef(0.150, r4);
    const double peakFall = std::exp(-1.0 / (1.5 * e.rate));
    const double bloomAttack = timeCoef(0.350, r4), bloomRelease = timeCoef(0.080, r4);
    const double envStep = stepFor(0.0015, r4);
    const double trebleAttack = timeCoef(0.002, r4), trebleRelease = timeCoef(0.060, r4);
    const double limiterStep = stepFor(0.004, r4), slopeStep = stepFor(0.010, r4);
    const double sagAttack = timeCoef(0.006, r4), sagRelease = timeCoef(0.120, r4), slowStep = stepFor(2.5, r4);

    // Unlike follow, the fall heads for zero and not for the target, at a rate that starve slows
    // from 90 to 260 ms.
    auto approach = [envStep](double& env, double target, double decay) {
        if (target > env)
            env += (target - env) * envStep;
        else
            env *= decay;
    };
    // Tracks how steep a stage is where the signal now sits: near 1 when quiet, near 0 when
    // saturated. Almost still inputs are skipped, as their quotient means nothing.
    auto measureSlope = [slopeStep](double& slope, double in, double out, double& inPrev, double& outPrev) {
        if (std::abs(in - inPrev) > 1e-6)
            slope += (std::clamp((out - outPrev) / (in - inPrev), 0.0, 1.0) - slope) * slopeStep;
        inPrev = in;
        outPrev = out;
    };

    for (int i = 0; i < n; ++i)
    {
        frame.smooth();
        const double d = e.starve;
        const double drive3 =
            e.driveA.get(e.fuzz, [](double f) { return std::pow(10.0, (26.0 * std::pow(f, 1.1) + 2.0) / 20.0); });
        e.phi1 += e.inc1;
        e.phi2 += e.inc2;
        if (e.phi1 > twoPi)
            e.phi1 -= twoPi;
        if (e.phi2 > twoPi)
            e.phi2 -= twoPi;
        // The third stage's bias leaves the wobble out.
        const double wobble = 0.02 * (std::sin(e.phi1) + 0.6 * std::sin(e.phi2)) + 0.1 * e.slow;
        const double b1 = 0.85 * d + 0.4 + wobble, b2 = 0.55 * d + 0.25 + wobble, b3 = 0.4 * d + 0.35;
        const double decay = c90 + (c260 - c90) * d;
        // The zone widens with the recent peak, which fades over 1.5 s, so a note's tail sinks
        // into a gap set by its attack. At zero starve a peak of 0.2 gives about 0.009.
        const double a0 = 0.045 * d * d + (0.08 * d + 0.022) * e.peak * plus14dB * 0.4;
        const double ax = std::abs(static_cast<double>(x[i]));
        follow(e.inputEnv, ax, inAttack, inRelease);
        e.peak = ax > e.peak ? ax : e.peak * peakFall;
        const double f = (0.65 * e.fuzz + 0.35) * 0.5 * e.bloom;
        // The target is full once inputEnv reaches about 0.05.
        follow(e.bloom, std::min(4.0 * plus14dB * e.inputEnv, 1.0), bloomAttack, bloomRelease);
        const double sigma = 2.2 * d + 0.45;

        const double s = frame.oversample(x[i], [&](double u) {
            const double h = u - e.low90.low(u);
            // Louder playing raises the low-passed share from 15% to at most 37%, which dulls the
            // attack.
            const double m = std::min(e.trebleEnv, 1.0) * 0.22 + 0.15;
            const double v = e.low6000.low((1.0 - m) * h + m * e.low2500.low(h));
            const double z = gap(v, 0.0015 * d * e.env2 + (1.5 * e.env1 + 1.0) * a0, e.gapPrev);
            // The stages' inputs are scaled up by the load rather than divided by the sag, which
            // keeps the division off the path from input to output.
            const double load = 1.0 + sigma * e.sagEnv, sag = 1.0 / load;
            const double i1 = plus14dB * z;
            const double y1 = sag * clip(i1 * load, b1 - e.env1 * (0.4 * d + 0.25), e.clips[0]);
            // The target is positive even at rest: b1 = 0.4 with no input gives 0.1.
            approach(e.env1, std::max(b1 + i1 - 0.3, 0.0), decay);
            follow(e.trebleEnv, std::abs(i1), trebleAttack, trebleRelease);

            const double kk = e.low5000.low(e.high120.high(y1));
            // Dividing by the gain around the loop holds its round trip to about f, at most 0.5
            // for knobs up to 1. With both slopes at 1 and full fuzz the gain is about 7.94 * 25.1
            // = 199, so 0.0025 of bp returns.
            const double loopGain = std::max(plus18dB * e.slope2 * drive3 * e.slope3, 1.0);
            double fb = std::min(f / loopGain, 0.5) * e.bp;
            e.envK += (std::abs(kk) - e.envK) * limiterStep;
            e.envF += (std::abs(fb) - e.envF) * limiterStep;
            // The slopes lag behind the signal, so the feedback's average is also held to 30% of
            // the direct signal's. The strict comparison means envF is above zero when it divides.
            if (0.3 * e.envK < e.envF)
                fb *= 0.3 * e.envK / e.envF;

            const double i2 = plus18dB * (kk + fb);
            const double y2 = sag * clip(i2 * load, b2 - e.env2 * (0.4 * d + 0.3) + 1.2 * e.dc3.y, e.clips[1]);
            measureSlope(e.slope2, i2, y2, e.i2prev, e.y2prev);
            approach(e.env2, std::max(i2 + b2 - 0.5, 0.0), decay);

            const double i3 = drive3 * e.low4500.low(e.high180.high(y2));
            const double y3 = sag * clip(i3 * load, b3 - e.env3 * (0.3 * d + 0.2), e.clips[2]);
            measureSlope(e.slope3, i3, y3, e.i3prev, e.y3prev);
            approach(e.env3, std::max(i3 + b3 - 0.6, 0.0), decay);

            // Updated after the three stages, for the next step: dc3.y shifts the second stage's
            // bias, bp is the feedback, and sagEnv sets the load.
            e.dc3.low(y3);
            e.bp = e.feedback[1].process(e.feedback[0].process(y3));
            follow(e.sagEnv, std::abs(y3), sagAttack, sagRelease);
            e.slow += (std::abs(y3) - e.slow) * slowStep;
            return e.high60.high(y3);
        });
        x[i] = frame.finish(s, x[i], 9.0 * d + 30.0 * e.level - 22.0, 0.0901);
    }
}

} // namespace virn
