/*
 * Runs a two-core reverb in which the second core is fed by a pitch-processed copy of the sound,
 * so the shimmer builds up by going round a loop. The input core takes the incoming sample; both
 * cores and the input are mixed into a feed, which one of three shifters, an optional smear and a
 * limiter turn into the feedback value. That value reaches the feedback core on a later call.
 * prepare() must come first, since it sizes the rings; configure() derives coefficients from the
 * tuning record, and reset() empties filters and rings.
 */
#include "dsp/reverb/ReverbFdn.h"

#include "dsp/reverb/ReverbTunings.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr float twoPi = 6.2831855f;
// Rate multipliers and phase offsets for up to four smear voices; the unequal rates keep the taps
// from moving together.
constexpr float smearA[4] = { 1.0f, 1.37f, 0.71f, 1.83f };
constexpr float smearB[4] = { 2.31f, 0.53f, 1.61f, 0.89f };
constexpr float smearC[4] = { 0.0f, 1.9f, 3.7f, 5.1f };

// Per-sample coefficient of a one-pole follower: 5 ms at 48 kHz is 240 samples and gives about
// 0.0042. ms must be above 0, so callers floor the tuning values they pass.
float oneMs(float ms, float rate) noexcept { return 1.0f - std::exp(-1.0f / (ms * 0.001f * rate)); }

void wrapTurn(float& phase) noexcept
{
    if (phase > twoPi)
        phase -= twoPi;
}

float frac(double v) noexcept { return static_cast<float>(std::fmod(v, 1.0)); }
} // namespace

ReverbFdn::ReverbFdn() = default;

const FdnTuning& ReverbFdn::record() const noexcept { return tuning != nullptr ? *tuning : ReverbTunings::defaultFdn; }

// Derives the feedback core's record. With t60 4, t60Lo 6, t60Hi 2 and t60S 8 the scale is 2 and
// the bands become 12 and 4. A positive t60HiB is applied last and overrides the scaled value;
// settings of 0 or less keep what the input core has.
FdnTuning ReverbFdn::feedbackCoreTuning(const FdnTuning& t) noexcept
{
    FdnTuning b = t;
    if (t.t60S > 0.0f)
    {
        // The scale is taken against the input core's t60 before it is replaced, so the feedback
        // core's bands keep the input core's proportions at the new decay time.
        const float scale = t.t60S / t.t60;
        b.t60 = t.t60S;
        b.t60Lo = t.t60Lo * scale;
        b.t60Hi = t.t60Hi * scale;
    }
    if (t.hiHzB > 0.0f)
        b.hiHz = t.hiHzB;
    if (t.t60HiB > 0.0f)
        b.t60Hi = t.t60HiB;
    return b;
}

void ReverbFdn::prepare(double rate)
{
    // Comes before the first record() call, so that the tunings are prepared when their values are
    // read.
    ReverbTunings::prepareAll();
    sampleRate = rate;
    inputCore.prepare(rate);
    feedbackCore.prepare(rate);
    octave.prepare(rate);

    const FdnTuning& t = record();
    tonalityHz = t.specTonalHz;
    windowMs = t.specWinMs;
    spectralRate = rate;
    const float r = static_cast<float>(rate);
    // Without a specWinMs the window is 120 ms and the hop 30 ms. Otherwise the hop is a quarter
    // of the window: 100 ms at 48 kHz gives 4800 and 1200 samples.
    const int window = windowMs > 0.0f ? static_cast<int>(windowMs * 0.001 * rate) : static_cast<int>(r * 0.12f);
    const int hop = windowMs > 0.0f ? static_cast<int>(0.00025 * windowMs * rate) : static_cast<int>(0.03f * r);
    spectral.prepare(window, hop);
    spectral.setPitchFactor(2.0f, tonalityHz > 0.0f ? (tonalityHz / r) / 1.4142135f : 1.0f);
    spectralIn.assign(SpectralProcessor::blockSize, 0.0f);
    spectralOut.assign(SpectralProcessor::blockSize, 0.0f);
    spectral.reset();
    std::fill(spectralIn.begin(), spectralIn.end(), 0.0f);
    std::fill(spectralOut.begin(), spectralOut.end(), 0.0f);
    spectralPos = 0;

    // Sizes are rounded up to a power of two: at 48 kHz, 0.6 s asks for about 28804 samples and
    // gets 32768.
    const auto ring = [rate](ReverbRing& ringToSize, double seconds) {
        ringToSize.allocate(powerOfTwoAtLeast(static_cast<long long>(rate * seconds) + 4));
    };
    ring(preDelayA, 0.6);
    ring(preDelayB, 0.6);
    ring(smearRing, 0.05);
    ring(grainRing, 0.5);
    ring(chorusRing, 0.06);

    configure();
    reset();
}

// Turns the record into filter designs, follower coefficients and voice rates. It must run again
// after the record or the sample rate changes, since process() works largely from these derived
// values.
void ReverbFdn::configure() noexcept
{
    const FdnTuning& t = record();
    const double R = sampleRate;
    const float r = static_cast<float>(R);
    inputCore.design(R, t, 0);
    feedbackCore.design(R, feedbackCoreTuning(t), 1);

    constexpr double q = 0.7071;
    designHighPass(inputHighPass, R, t.inHp, q);
    designLowPass(inputLowPass, R, t.inLp, q);
    for (auto& f : feedLowPass)
        designLowPass(f, R, t.preLp, q);
    designHighPass(feedHighPass, R, t.preHp, q);
    for (auto& f : regenLowPass)
        designLowPass(f, R, t.regLp, q);
    for (auto& f : outLowPass)
        designLowPass(f, R, t.outLp > 0.0f ? t.outLp : 16000.0f, q);
    designHighPass(shimmerBand[0], R, t.shHp, q);
    designHighPass(shimmerBand[1], R, t.shHp, q);
    designLowPass(shimmerBand[2], R, t.shLp, q);
    designLowPass(shimmerBand[3], R, t.shLp, q);

    // Clamped as a float first, because converting an out-of-range float to int is undefined. The
    // fraction is dropped, so 2.7 gives 2 stages; negative values give 0.
    feedLowPassCount = std::clamp(static_cast<int>(std::clamp(t.preLpStages, -8.0f, 8.0f)), 0, 4);
    octave.octaveGain = 1.0f;
    octave.doubleOctaveGain = 0.0f;
    octave.octaveUpperHz = t.shLp;
    octave.lowerHz = t.shHp;
    spectralMode = t.specMode >= 2.0f ? 2 : 0;

    softenAttackCoef = oneMs(std::max(t.softenAtkMs, 0.1f), r);
    softenReleaseCoef = oneMs(std::max(t.softenRelMs, 0.1f), r);
    fastAttackCoef = oneMs(1.0f, r);
    fastReleaseCoef = oneMs(60.0f, r);
    feedSlowCoef = oneMs(std::max(t.feedExpMs, 0.1f), r);
    feedFastCoef = oneMs(20.0f, r);
    capEnergyCoef = oneMs(std::max(t.capMs, 1.0f), r);
    capGainCoef = oneMs(std::max(t.capMs, 1.0f) * 0.25f, r);
    coef5ms = oneMs(5.0f, r);
    coef150ms = oneMs(150.0f, r);
    coef2ms = oneMs(2.0f, r);
    holdReleaseCoef = oneMs(std::max(t.holdMs, 1.0f) * 0.5f, r);
    duckReleaseCoef = oneMs(std::max(t.duckRelMs, 10.0f), r);
    bloomFallCoef = oneMs(20.0f, r);
    bloomRiseCoef = oneMs(5.0f, r);

    bloomGain = t.bloomMs > 0.0f ? t.bloomFloor : 1.0f;
    // Per-sample factor that falls by 60 dB in t60 seconds; 4 s at 48 kHz gives about 0.999964.
    tailDecay = std::pow(10.0f, -3.0f / (std::max(t.t60, 0.1f) * r));

    struct Stage
    {
        int kind; // 0 peak, 1 high-pass, 2 low-pass
        double hz, q, gainDb;
    };
    static constexpr Stage first[5] = {
        { 0, 300.0, 1.2, 3.0 },  { 0, 700.0, 1.5, 3.0 },     { 0, 1500.0, 1.0, -3.5 },
        { 0, 3000.0, 1.4, 4.0 }, { 2, 7000.0, 0.7071, 0.0 },
    };
    static constexpr Stage second[5] = {
        { 1, 350.0, 0.7071, 0.0 }, { 0, 800.0, 2.2, 5.0 },     { 0, 1150.0, 2.5, 3.5 },
        { 0, 2800.0, 2.0, 3.0 },   { 2, 5500.0, 0.7071, 0.0 },
    };
    const Stage* set = t.body >= 1.5f ? second : first;
    for (size_t s = 0; s < 5; ++s)
        for (size_t c = 0; c < 2; ++c)
        {
            // Even entries belong to the left channel and odd ones to the right, so each side
            // keeps its own filter state; chorus() relies on the same indexing.
            Biquad& f = voicing[2 * s + c];
            if (set[s].kind == 0)
                designPeakingBiquad(f, R, set[s].hz, set[s].q, set[s].gainDb);
            else if (set[s].kind == 1)
                designHighPass(f, R, set[s].hz, set[s].q);
            else
                designLowPass(f, R, set[s].hz, set[s].q);
        }

    // Fractional parts of fixed multiples scatter the voices the same way on each run. Vibrato
    // rates fall between 0.86 and 1.14 times vibHz, and the pan sign alternates: voice 0 gets
    // -0.4.
    for (size_t i = 0; i < 10; ++i)
    {
        const double x = static_cast<double>(i) / 10.0;
        vibRate[i] = (frac(7.31 * x) * 0.28f + 0.86f) * t.vibHz;
        driftRateA[i] = frac(3.17 * x + 0.13) * 0.19f + 0.11f;
        driftRateB[i] = frac(5.71 * x + 0.41) * 0.13f + 0.07f;
        pan[i] = (frac(2.39 * x + 0.2) * 0.75f + 0.25f) * (i % 2 == 0 ? -1.0f : 1.0f);
    }
}

float ReverbFdn::nominalGrainSamples() const noexcept
{
    // A grain shorter than a millisecond has no pitch to smear; the floor also keeps a zero or
    // negative grainMs from dividing the grain phase by zero.
    const float r = static_cast<float>(sampleRate);
    return std::max(record().grainMs * 0.001f * r, 0.001f * r);
}

void ReverbFdn::reset() noexcept
{
    ++resetCount;
    inputCore.reset();
    feedbackCore.reset();
    octave.reset();
    for (Biquad* f : { &inputHighPass, &inputLowPass, &feedHighPass })
        f->reset();
    for (auto* bank : { &feedLowPass, &shimmerBand })
        for (auto& f : *bank)
            f.reset();
    for (auto* bank : { &regenLowPass, &outLowPass })
        for (auto& f : *bank)
            f.reset();
    for (auto& f : voicing)
        f.reset();
    smearRing.clear();
    chorusRing.clear();
    feedback = 0.0f;

    const FdnTuning& t = record();
    softenFast = softenSlow = feedEnergyFast = feedEnergySlow = 0.0f;
    bloomTime = bloomEnergy = bloomPeak = 0.0f;
    swellEnergy = swellPeak = swellTime = 0.0f;
    preDelayA.clear();
    preDelayB.clear();
    grainRing.clear();
    spectral.reset();
    std::fill(spectralIn.begin(), spectralIn.end(), 0.0f);
    std::fill(spectralOut.begin(), spectralOut.end(), 0.0f);
    spectralPos = 0;
    bloomGain = t.bloomMs > 0.0f ? t.bloomFloor : 1.0f;
    const float n = nominalGrainSamples();
    // Phases start a sixth of a turn apart so that the grain windows do not open and close
    // together.
    for (size_t k = 0; k < 6; ++k)
    {
        grainPhase[k] = static_cast<float>(k) / 6.0f;
        grainLength[k] = n;
        grainOffset[k] = 0.0f;
    }
}

// Xorshift generator. A state of 0 would yield 0 for ever, so noiseState must not start at zero.
std::uint32_t ReverbFdn::nextNoise() noexcept
{
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    return noiseState;
}

// Raises the pitch by an octave with overlapping grains. As a grain's phase runs from 0 to 1 its
// read delay shrinks by about one sample per sample, so the read point moves at twice the writing
// speed.
float ReverbFdn::grainStage(float F) noexcept
{
    const FdnTuning& t = record();
    grainRing.write(F);
    int n = std::min(6, static_cast<int>(std::clamp(t.grainN, -8.0f, 8.0f)));
    if (n < 3)
        n = 2;
    const float N = nominalGrainSamples();
    const float minimum = 0.001f * static_cast<float>(sampleRate);
    float sum = 0.0f, windowEnergy = 0.0f;
    for (size_t k = 0; k < static_cast<size_t>(n); ++k)
    {
        grainPhase[k] += 1.0f / grainLength[k];
        if (grainPhase[k] >= 1.0f)
        {
            // New length and offset are drawn where the window is near 0, so the jump of the read
            // point is masked. With grainJit 0.4 the length lies between 0.8 and 1.2 N and the
            // offset below 0.2 N.
            grainPhase[k] -= 1.0f;
            const float u1 = static_cast<float>(nextNoise() & 0xffffffu) * (1.0f / 16777216.0f);
            const float u2 = static_cast<float>(nextNoise() & 0xffffffu) * (1.0f / 16777216.0f);
            grainLength[k] = std::max(((u1 - 0.5f) * t.grainJit + 1.0f) * N, minimum);
            grainOffset[k] = u2 * N * t.grainJit * 0.5f;
        }
        const float w = 0.5f - 0.5f * std::cos(twoPi * grainPhase[k]);
        const float sample = cubicRingRead(grainRing, grainOffset[k] + 2.0f + (1.0f - grainPhase[k]) * grainLength[k]);
        sum += sample * w;
        windowEnergy += w * w;
    }
    // Dividing by the root of the summed squared windows evens out the level as grains overlap
    // more or less; the floor limits the gain when the windows are nearly closed.
    float h = sum / std::sqrt(std::max(windowEnergy, 0.25f)) * 0.7071f;
    for (auto& f : shimmerBand)
        h = f.processFloat(h);
    return h;
}

// Gathers samples into blocks for the spectral shifter. The output slot is read before the block
// is processed, so the result comes back at least one block late.
float ReverbFdn::spectralStep(float F) noexcept
{
    spectralIn[static_cast<size_t>(spectralPos)] = F;
    float h = spectralOut[static_cast<size_t>(spectralPos)];
    if (++spectralPos >= SpectralProcessor::blockSize)
    {
        spectralPos = 0;
        const float* in[1] = { spectralIn.data() };
        float* out[1] = { spectralOut.data() };
        spectral.process(in, out);
    }
    for (auto& f : shimmerBand)
        h = f.processFloat(h);
    return h;
}

float ReverbFdn::smear(float h) noexcept
{
    const FdnTuning& t = record();
    const float r = static_cast<float>(sampleRate);
    smearRing.write(h);
    int n = std::min(4, static_cast<int>(std::clamp(t.smearN, -8.0f, 8.0f)));
    if (n < 2)
        n = 1;
    // D is half the smear time and the bracket below runs from 0 to 2, so for 10 ms at 48 kHz the
    // tap moves between 2 and 482 samples.
    const float D = t.smearMs * 0.001f * r * 0.5f;
    const float omega = twoPi / (std::max(t.smearP, 0.05f) * r);
    float sum = 0.0f;
    for (size_t j = 0; j < static_cast<size_t>(n); ++j)
    {
        smearPhaseA[j] += smearA[j] * omega;
        smearPhaseB[j] += smearB[j] * omega;
        wrapTurn(smearPhaseA[j]);
        wrapTurn(smearPhaseB[j]);
        const float tap =
            (std::sin(smearPhaseA[j] + smearC[j]) * 0.6f + 1.0f + std::sin(2.0f * smearC[j] + smearPhaseB[j]) * 0.4f)
                * D
            + 2.0f;
        sum += cubicRingRead(smearRing, tap);
    }
    return sum / std::sqrt(static_cast<float>(n));
}

void ReverbFdn::chorus(float bL, float bR, float& uL, float& uR) noexcept
{
    const FdnTuning& t = record();
    const float r = static_cast<float>(sampleRate);
    chorusRing.write((bL + bR) * 0.5f);
    const int whole = static_cast<int>(std::clamp(t.secN, -16.0f, 16.0f));
    int n = std::min(10, whole);
    if (n < 2)
        n = 1;
    // Vibrato depth in cents as a delay swing, still to be divided by the voice's rate: 10 cents
    // at 5 Hz and 48 kHz make V about 8.8 samples.
    const float K = t.vibC / 1200.0f * 0.6931472f / 6.2831855f;
    const float D = t.secDrift * 0.5f * 0.001f * r;
    uL = uR = 0.0f;
    for (size_t j = 0; j < static_cast<size_t>(n); ++j)
    {
        const float fj = static_cast<float>(j);
        vibPhase[j] += vibRate[j] * twoPi / r;
        driftPhaseA[j] += driftRateA[j] * twoPi / r;
        driftPhaseB[j] += driftRateB[j] * twoPi / r;
        wrapTurn(vibPhase[j]);
        wrapTurn(driftPhaseA[j]);
        wrapTurn(driftPhaseB[j]);
        const float sa = std::sin(1.3f * fj + driftPhaseB[j]);
        const float sb = std::sin(driftPhaseA[j] + fj);
        const float sc = std::sin(1.7f * driftPhaseB[j]);
        const float sd = std::sin(0.9f * fj + vibPhase[j]);
        const float V = K * r / vibRate[j];
        const float delay = (0.3f * sc + 0.7f * sb + 1.0f) * D + 4.0f + (sd + 1.0f) * (0.4f * sa + 0.6f) * V;
        const float sample = cubicRingRead(chorusRing, delay);
        // p = -1 is fully left and 1 fully right; secW scales it, so 0 puts the voices in the
        // centre. Two voices sit on opposite sides, more take the pan table.
        float p = whole > 2 ? pan[j] : (j % 2 == 0 ? -1.0f : 1.0f);
        p *= t.secW;
        uL += sample * (1.0f - p);
        uR += sample * (1.0f + p);
    }
    const float norm = 0.7071f / std::sqrt(static_cast<float>(n));
    uL *= norm;
    uR *= norm;
    if (t.body > 0.0f)
        for (size_t s = 0; s < 5; ++s)
        {
            uL = voicing[2 * s].processFloat(uL);
            uR = voicing[2 * s + 1].processFloat(uR);
        }
}

// Processes one sample and adds the result to the outputs. The cores run first, on feedback from
// earlier calls; the new feedback is then built from them. The chorus comes after that, so it
// colours the output but stays outside the loop.
void ReverbFdn::process(float x, float& outLeft, float& outRight) noexcept
{
    const FdnTuning& t = record();
    const float r = static_cast<float>(sampleRate);

    const float v = inputLowPass.processFloat(inputHighPass.processFloat(x));

    float s = v;
    if (t.softenAtkMs > 0.0f)
    {
        const float a = std::fabs(v);
        softenFast += (a - softenFast) * (a > softenFast ? fastAttackCoef : fastReleaseCoef);
        softenSlow += (a - softenSlow) * (a > softenSlow ? softenAttackCoef : softenReleaseCoef);
        // Softens attacks by the ratio of the slow to the fast envelope: 0.1 over 0.5 passes the
        // input at 0.2, while in a held note the ratio comes near 1.
        s = v * (softenFast > 1e-9f ? std::min(softenSlow / softenFast, 1.0f) : 1.0f);
    }

    const auto delayOf = [this, r](float ms) {
        // The limit of 1e9 keeps the value within int range before the cast. The delay then ends
        // up between 1 sample and 0.55 s, inside the 0.6 s rings.
        int d = static_cast<int>(std::min(ms * 0.001f * r, 1e9f));
        d = std::min(d, static_cast<int>(0.55 * sampleRate));
        return d <= 0 ? 1 : d;
    };
    float sA = s;
    if (t.preDlyMs > 0.0f)
    {
        preDelayA.write(s);
        sA = preDelayA[preDelayA.writeIndex - delayOf(t.preDlyMs)];
    }
    // A negative preDlyBMs means the feedback path shares the input's pre-delay; 0 means it has
    // none.
    const float timeB = t.preDlyBMs < 0.0f ? t.preDlyMs : t.preDlyBMs;
    float fB = feedback;
    if (timeB > 0.0f)
    {
        preDelayB.write(feedback);
        fB = preDelayB[preDelayB.writeIndex - delayOf(timeB)];
    }

    float aL, aR, bL, bR;
    inputCore.process(sA, aL, aR);
    feedbackCore.process(fB, bL, bR);

    bool onset = false;
    if (t.holdMs > 0.0f || t.duckLevel < 1.0f || t.bloomMs > 0.0f)
    {
        const float p = v * v;
        onsetFast += (p - onsetFast) * coef5ms;
        onsetSlow += (p - onsetSlow) * coef150ms;
        // Stays true for as long as the 5 ms energy exceeds the 150 ms energy by onsetRatio, so
        // hold and bloom keep restarting until the attack settles.
        onset = onsetSlow * t.onsetRatio < onsetFast && onsetFast > 1e-12f;
        if (t.duckLevel < 1.0f)
        {
            // Ducking acts before the feed is mixed, so it lowers both what is heard of the
            // feedback core and what goes round again. The factor 0.1 stretches the drop to about
            // 20 ms.
            if (onset)
                duckGain += (t.duckLevel - duckGain) * coef2ms * 0.1f;
            else
                duckGain += (1.0f - duckGain) * duckReleaseCoef;
            bL *= duckGain;
            bR *= duckGain;
        }
    }

    float m = sA * t.inSh + (bL + bR) * (t.reK * 0.5f) + (aL + aR) * (t.uSh * 0.5f);
    for (int i = 0; i < feedLowPassCount; ++i)
        m = feedLowPass[static_cast<size_t>(i)].processFloat(m);
    float F = feedHighPass.processFloat(m);

    if (t.feedExpMs > 0.0f)
    {
        // Holds attacks back from the loop: an energy ratio of 0.25 with feedExpPow 0.5 halves the
        // feed. Near silence the step is skipped, which avoids dividing by zero.
        feedEnergyFast += (v * v - feedEnergyFast) * feedFastCoef;
        feedEnergySlow += (v * v - feedEnergySlow) * feedSlowCoef;
        if (feedEnergyFast > 1e-14f)
            F *= std::pow(std::min(feedEnergySlow / feedEnergyFast, 1.0f), t.feedExpPow);
    }
    if (t.holdMs > 0.0f)
    {
        if (onset)
            holdCount = static_cast<int>(t.holdMs * 0.001f * r);
        float target = 1.0f;
        if (holdCount > 0)
        {
            target = t.holdLevel;
            --holdCount;
        }
        // Drops quickly, at 2 ms, and recovers with a time constant of half holdMs.
        holdGain += (target - holdGain) * (holdGain > target ? coef2ms : holdReleaseCoef);
        F *= holdGain;
    }

    float h;
    if (t.grain > 0.0f)
        h = grainStage(F);
    else if (spectralMode != 0)
        h = spectralStep(F);
    else
        h = octaveStep(F);

    if (t.smearMs > 0.0f)
        h = smear(h);

    h = regenLowPass[1].processFloat(regenLowPass[0].processFloat(h)) * t.reg;
    // tanh keeps the value within lim however large reg makes h: with lim 1, h = 2 becomes about
    // 0.96.
    feedback = t.lim * std::tanh(h / t.lim);

    if (t.capR > 0.0f)
    {
        // Steers the feedback core's level towards capR times the input core's. With energies 0.04
        // for the input core and 0.16 for the feedback core, capR 0.5 gives a target of 0.25; the
        // target is at most 1.
        capEnergy[0] += (0.25f * (aL + aR) * (aL + aR) - capEnergy[0]) * capEnergyCoef;
        capEnergy[1] += (0.25f * (bL + bR) * (bL + bR) - capEnergy[1]) * capEnergyCoef;
        const float target =
            capEnergy[1] > 1e-14f ? std::min(t.capR * std::sqrt(capEnergy[0] / capEnergy[1]), 1.0f) : 1.0f;
        capGain += (target - capGain) * capGainCoef;
        feedback *= capGain;
    }
    if (t.bloomMs > 0.0f)
    {
        bloomEnergy += (v * v - bloomEnergy) * coef150ms;
        if (onset)
        {
            bloomTime = 0.0f;
            bloomPeak = 0.0f;
        }
        bloomPeak = std::max(bloomEnergy, bloomPeak);
        // The bloom clock stops once the energy has dropped bloomDropDb below its peak since the
        // onset; 10 dB is a tenth of the energy. A setting of 0 lets it run on.
        const bool fallen = t.bloomDropDb > 0.0f && bloomEnergy <= bloomPeak * std::pow(10.0f, -0.1f * t.bloomDropDb);
        if (!fallen)
            bloomTime += static_cast<float>(1.0 / sampleRate);
        const float y = std::pow(std::min(bloomTime / (t.bloomMs * 0.001f), 1.0f), t.bloomCurve);
        // Rises from bloomFloor to 1 over bloomMs: with floor 0.2 and curve 1, half the time gives
        // 0.6.
        const float target = y * (1.0f - t.bloomFloor) + t.bloomFloor;
        bloomGain += (target - bloomGain) * (bloomGain > target ? bloomFallCoef : bloomRiseCoef);
        feedback *= bloomGain;
    }
    if (t.swellS > 0.0f)
    {
        swellEnergy += (v * v - swellEnergy) * coef150ms;
        swellPeak = std::max(swellEnergy, swellPeak * tailDecay);
        // The swell time grows while the input energy is within 60 dB of the slowly falling peak
        // and drains otherwise. Capping it at swellS keeps the gain below from exceeding 1.
        if (swellEnergy > 1e-14f && swellEnergy > swellPeak * 1e-6f)
            swellTime = std::min(swellTime + static_cast<float>(1.0 / sampleRate), t.swellS);
        else
            swellTime *= tailDecay;
        feedback *= swellTime / t.swellS;
    }

    if (!std::isfinite(feedback))
    {
        // Leaves without adding anything, so the caller's outputs keep what they held.
        reset();
        return;
    }

    float uL = bL, uR = bR;
    if (t.secN > 0.0f)
        chorus(bL, bR, uL, uR);
    const float wL = t.out * (t.sOut * uL + t.uOut * aL);
    const float wR = t.out * (t.sOut * uR + t.uOut * aR);
    // Scaling the side part sets the stereo width: 0 gives mono, 1 leaves the channels as mixed.
    const float mid = (wL + wR) * 0.5f;
    const float side = (wL - wR) * 0.5f * t.width;
    outLeft += outLowPass[0].processFloat(mid + side);
    outRight += outLowPass[1].processFloat(mid - side);
}

} // namespace virn::dsp
