/*
 * Conditions one mono sample, writes it to a ring and reads that ring once per voice at a slowly
 * wandering delay, so that each voice is slightly detuned. prepare sizes the ring and draws the
 * fixed differences between voices; configure turns the settings into coefficients, many of which
 * depend on the sample rate, so it has to follow prepare. In process the shared envelopes are
 * updated first, then the shaped signal is stored, and last the voices read it.
 */
#include "dsp/reverb/SectionEnsemble.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double driftOmega = 0.7539822368615503; // 2 pi x 0.12 Hz
constexpr float centsPerNeper = 1731.234f;        // 1200 / ln 2

// Zero would map to zero for good, so the seed must not be zero. The sixteen seeds made in prepare
// are not, and these shifts never turn a non-zero value into zero.
std::uint32_t xorshift(std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Maps the integer to a uniform value within about plus or minus 1.732. The factor is the square
// root of 12, which gives the noise a variance of one, as driftNorm assumes.
double unitNoise(std::uint32_t s) noexcept { return (static_cast<double>(s) * (1.0 / 4294967296.0) - 0.5) * 3.4641016; }
} // namespace

void SectionEnsemble::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz 0.12 s is 5760 samples. A voice with spread 1, a 6 ms base delay and an 18 ms
    // spread needs 1152 of them before drift and vibrato are added.
    ring.allocate(powerOfTwoAtLeast(static_cast<long long>(0.12 * sampleRate) + 8));
    SectionRandom random { 0x5EED1E5u };
    for (size_t i = 0; i < voiceState.size(); ++i)
    {
        Voice& v = voiceState[i];
        v.spread = random.next();
        v.rateFactor = random.next() * 0.22f + 0.9f;
        v.depthFactor = random.next() * 0.6f + 0.7f;
        v.vibratoPhase = static_cast<double>(random.next());
        v.noiseSeed = (0xCC623AF3u + static_cast<std::uint32_t>(i) * 0x9E3779B9u) ^ 0x2545F491u;
    }
    reset();
}

void SectionEnsemble::configure(const EnsembleSettings& s) noexcept
{
    settings = s;
    // Rounds to an even count from 2 to 16: 5 gives 2.5, then 3, then 6 voices, while 0 ends at 2.
    // The clamp comes before the cast so that a huge setting cannot overflow the int.
    const double half = std::round(static_cast<double>(s.voices) * 0.5); // halves away from zero
    int k = 2 * static_cast<int>(std::clamp(half, -64.0, 64.0));
    if (k >= 16)
        k = 16;
    if (k < 3)
        k = 2;
    voices = k;

    for (auto& f : inputHighPass)
        f.setHighPass(s.highPassHz, sampleRate);
    bodyPeaks[0].setPeak(280.0, sampleRate, 3.0, 5.0 * s.body);
    bodyPeaks[1].setPeak(450.0, sampleRate, 4.0, 4.0 * s.body);
    bodyPeaks[2].setPeak(2750.0, sampleRate, 2.4, 6.0 * s.body);
    for (auto& f : outputLowPass)
        f.setLowPass(s.lowPassHz, sampleRate);
    dcBlock.setHighPass(30.0, sampleRate);

    fastCoef = followerCoefficient(0.02f, sampleRate);
    slowRiseCoef = followerCoefficient(std::max(s.swellSeconds, 0.02f), sampleRate);
    slowFallCoef = followerCoefficient(0.6f, sampleRate);
    shapeRiseCoef = followerCoefficient(0.01f, sampleRate);
    shapeFallCoef = followerCoefficient(0.15f, sampleRate);

    const double a = std::exp(-driftOmega / sampleRate);
    driftCoef = a;
    // A delay swinging as D sin(wt) changes pitch by at most D times w, so the cents are divided
    // by the drift frequency to get a depth. At 48 kHz, 1.5 cents gives about 55 samples.
    driftDepthSamples = static_cast<float>(static_cast<double>(s.driftCents) / 1731.234 / driftOmega * sampleRate);
    // The root is the standard deviation of unit-variance white noise after two one-pole smoothers
    // with coefficient a. Its reciprocal brings the very small smoothed noise back to unit size
    // before the tanh calls in process.
    driftNorm = 1.0 / std::sqrt((1.0 + a * a) * std::pow(1.0 - a, 4.0) / std::pow(1.0 - a * a, 3.0));
    driveNorm = std::tanh(s.drive);
}

void SectionEnsemble::reset() noexcept
{
    ring.clear();
    ring.writeIndex = 0;
    fastEnv = slowEnv = swellGain = shapeEnv = 0.0f;
    dcBlock.clearState();
    for (auto* bank : { inputHighPass.data(), outputLowPass.data() })
        for (size_t i = 0; i < 2; ++i)
            bank[i].clearState();
    for (auto& f : bodyPeaks)
        f.clearState();
    // Vibrato phases and noise seeds are kept, so a reset clears the sound and the drift but does
    // not restart the voices in step.
    for (auto& v : voiceState)
        v.noise1a = v.noise1b = v.noise2a = v.noise2b = 0.0;
}

void SectionEnsemble::process(float x, float* out) noexcept
{
    const float b = inputHighPass[1].process(inputHighPass[0].process(x));
    const float v = std::fabs(b);
    fastEnv += (v - fastEnv) * fastCoef;
    slowEnv += (fastEnv - slowEnv) * (fastEnv > slowEnv ? slowRiseCoef : slowFallCoef);
    // At an onset the fast envelope leads the slow one, so the ratio starts low and climbs as the
    // slow one catches up; this makes the swell. In a decay the slow one is larger and the ratio
    // is held at 1. In full silence the small constant prevents 0/0 and gives 0.
    const float r = std::min(1.0f, slowEnv / (fastEnv + 1e-9f));
    swellGain += (r - swellGain) * fastCoef;
    shapeEnv += (v - shapeEnv) * (v > shapeEnv ? shapeRiseCoef : shapeFallCoef);

    const float e = shapeEnv * 1.5708f;
    const float drive = settings.drive;
    // Dividing by the envelope before tanh and multiplying afterwards keeps the amount of
    // distortion independent of level. The 0.3 bias makes the curve asymmetric; subtracting its
    // own tanh maps zero input to zero, and dcBlock removes the offset that a signal still
    // produces.
    const float shaped = (std::tanh(drive * (b / (e + 1e-7f) + 0.3f)) - std::tanh(drive * 0.3f)) / driveNorm * e;
    const float y = dcBlock.process(shaped);
    float m = (1.0f - settings.shapeMix) * b + settings.shapeMix * y;
    for (auto& f : bodyPeaks)
        m = f.process(m);
    m = outputLowPass[1].process(outputLowPass[0].process(m));
    m *= swellGain;
    ring.write(m);

    const float rate = static_cast<float>(sampleRate);
    const double a = driftCoef;
    const float baseDelay = 2.2f * driftDepthSamples;
    for (int i = 0; i < voices; ++i)
    {
        Voice& vo = voiceState[static_cast<size_t>(i)];
        std::uint32_t s = xorshift(vo.noiseSeed);
        const double g = unitNoise(s);
        vo.noise1a = (1.0 - a) * g + a * vo.noise1a;
        s = xorshift(s);
        vo.noiseSeed = s;
        const double h = unitNoise(s);
        vo.noise1b = (1.0 - a) * vo.noise1a + a * vo.noise1b;
        vo.noise2a = (1.0 - a) * h + a * vo.noise2a;
        vo.noise2b = (1.0 - a) * vo.noise2a + a * vo.noise2b;

        const float f = settings.vibratoHz * vo.rateFactor;
        vo.vibratoPhase += static_cast<double>(f) / sampleRate;
        if (vo.vibratoPhase >= 1.0)
            vo.vibratoPhase -= 1.0;

        // The tanh keeps the bracket between 0.70 and 1.00, so the noise can only reduce the
        // vibrato, never push it past vibratoCents times the voice's factor.
        const float cents = settings.vibratoCents * vo.depthFactor
                            * (0.85f + 0.15f * static_cast<float>(std::tanh(vo.noise2b * driftNorm)));
        const float depth = rate * cents / centsPerNeper / (6.2831855f * f);
        // The tanh limits drift to twice driftDepthSamples either way. With baseDelay at 2.2 times
        // that depth, the sum stays between 0.2 and 4.2 times it and never turns negative.
        const float drift = 2.0f * driftDepthSamples * static_cast<float>(std::tanh(0.5 * vo.noise1b * driftNorm));
        float d = (settings.delaySpreadMs * vo.spread + settings.baseDelayMs) * rate * 0.001f + baseDelay + drift
                  + depth * static_cast<float>(std::sin(twoPi * vo.vibratoPhase));
        d = std::max(d, 2.0f);
        const int k = static_cast<int>(d);
        const float u = d - static_cast<float>(k);
        const float p = ring[ring.writeIndex - k];
        const float q = ring[ring.writeIndex - k - 1];
        out[i] = p + (q - p) * u;
    }
}

} // namespace virn::dsp
