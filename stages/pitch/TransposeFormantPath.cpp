// The formant path of downward shifts: plain grains move the body resonances down with the
// pitch and leave the top octave empty. The path whitens the input, lets the grains read the
// whitened signal too, refills the top band, puts the input's envelope back, and matches the
// result to the plain shift in level and in its eight-band balance.
#include "stages/pitch/TransposeShifter.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Gain is one at the centre frequency; b1 = 0 and b2 = -b0 put the zeros at DC and at half the
// sample rate.
void designBandPass(dsp::Biquad& f, double rate, double frequency, double q) noexcept
{
    const double w = 2.0 * pi * frequency / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    f.b0 = alpha / a0;
    f.b1 = 0.0;
    f.b2 = -alpha / a0;
    f.a1 = -2.0 * std::cos(w) / a0;
    f.a2 = (1.0 - alpha) / a0;
}
} // namespace

// Reads rate, ringMask and latencySamples, so these must be set before the call.
void TransposeShifter::prepareFormant()
{
    lpcWindow = std::max(64, int(std::lround(settings.lpcWindowMs * 0.001 * rate)));
    lpcHop = std::max(16, int(std::lround(settings.lpcHopMs * 0.001 * rate)));
    // Enough frames to span the whole ring, with four to spare: a ring of 8192 and a hop of 256
    // give 36.
    numLpcFrames = (ringMask + 1) / lpcHop + 4;
    lpcFrames.assign(size_t(numLpcFrames) * lpcOrder, 0.0f);
    lpcScratch.assign(size_t(lpcWindow), 0.0f);
    lpcWindowTable.resize(size_t(lpcWindow));
    for (int i = 0; i < lpcWindow; ++i)
    {
        const double s = std::sin((double(i) + 0.5) * pi / double(lpcWindow));
        lpcWindowTable[size_t(i)] = float(s * s);
    }
    // A Gaussian taper over the lags, exactly one at lag 0.
    for (int k = 0; k <= lpcOrder; ++k)
    {
        const double x = 2.0 * pi * settings.lagWindowHz * double(k) / rate;
        lagWindow[k] = std::exp(-0.5 * x * x);
    }
    // One such step per sample covers the range from 0 to 1 in 20 ms, or 960 samples at 48 kHz.
    weightStep = float(1.0 / (0.02 * rate));
    for (auto& f : matchPlain)
        designBandPass(f, rate, settings.matchHz, 0.7);
    for (auto& f : matchCorrected)
        designBandPass(f, rate, settings.matchHz, 0.7);
    matchCoef = 1.0 - std::exp(-1.0 / (settings.matchTimeMs * 0.001 * rate));
    for (auto& f : splitLow)
        dsp::designBilinearLowPass(f, rate, settings.splitHz, dsp::butterworthQ);
    for (auto& f : splitHigh)
        dsp::designBilinearHighPass(f, rate, settings.splitHz, dsp::butterworthQ);
    balance.prepare(rate);
    balance.ringDelay = std::min(2047, latencySamples);
    balance.engaged = false;

    pre1 = pre2 = de1 = de2 = 0.0f;
    std::fill(std::begin(analysisState), std::end(analysisState), 0.0f);
    std::fill(std::begin(synthesisState), std::end(synthesisState), 0.0f);
    weight = 0.0f;
    for (auto& f : topFill)
        f = dsp::Biquad {};
    // No positive ratio lies near -1, so the first downward shift with filling enabled designs the
    // filters. trimRatio below works the same way.
    topFillRatio = -1.0;
    for (auto* set : { matchPlain, matchCorrected, splitLow, splitHigh })
        for (int i = 0; i < 2; ++i)
            set[i].reset();
    powerPlain = powerCorrected = 0.0;
    matchGain = 1.0;
    trim = 1.0;
    trimRatio = -1.0;
}

// The rings written while idle hold only the plain input: the pre-emphasised and whitened
// rings are rebuilt from them with one analysis at the present position.
void TransposeShifter::warmStartFormant() noexcept
{
    // A downward target starts at full weight, with no fade from the plain shift.
    weight = target < 0.0 ? 1.0f : 0.0f;
    pre1 = pre2 = 0.0f;
    const uint64_t ringLength = uint64_t(ringMask) + 1;
    // Before the ring has filled once, only the samples written so far are processed; the test
    // also keeps the unsigned subtraction from wrapping.
    const uint64_t start = sampleCounter > ringLength ? sampleCounter - ringLength : 0;
    // Two first-order differences in series, as in formantAnalyse. Running up to the newest sample
    // leaves pre1 and pre2 holding what the next live sample needs.
    for (uint64_t c = start; c < sampleCounter; ++c)
    {
        const float x = history[size_t(c & uint64_t(ringMask))];
        const float e = x - float(settings.preEmph) * pre1;
        pre1 = x;
        const float e2 = e - float(settings.preEmph) * pre2;
        pre2 = e;
        preEmphRing[size_t(c & uint64_t(ringMask))] = e2;
    }
    float k[lpcOrder];
    analyseLpc(sampleCounter > 0 ? sampleCounter - 1 : 0, k);
    // Every frame gets the same coefficients, so a lookup at an older position cannot return a
    // frame left from an earlier run.
    for (int f = 0; f < numLpcFrames; ++f)
        std::copy(k, k + lpcOrder, lpcFrames.data() + size_t(f) * lpcOrder);
    float state[lpcOrder] {};
    for (uint64_t c = start; c < sampleCounter; ++c)
    {
        float f = preEmphRing[size_t(c & uint64_t(ringMask))], b = f;
        // Each lattice stage combines the forward signal f with the delayed backward signal b.
        // Both updates need the incoming f, hence the temporary fn.
        for (int m = 0; m < lpcOrder; ++m)
        {
            const float old = state[m];
            state[m] = b;
            const float fn = f + k[m] * old;
            b = old + k[m] * f;
            f = fn;
        }
        residual[size_t(c & uint64_t(ringMask))] = f;
    }
}

// Runs once per input sample with consecutive c. The pre-emphasised sample enters the ring before
// the analysis at c, and the whitened one is stored last for the grains to read.
void TransposeShifter::formantAnalyse(float x, uint64_t c) noexcept
{
    const float e = x - float(settings.preEmph) * pre1;
    pre1 = x;
    const float e2 = e - float(settings.preEmph) * pre2;
    pre2 = e;
    preEmphRing[size_t(c & uint64_t(ringMask))] = e2;
    // Frames are numbered by hop and wrap: with a hop of 256 and 36 frames, c = 10240 is hop 40
    // and lands in frame 4.
    if (c % uint64_t(lpcHop) == 0)
        analyseLpc(c, lpcFrames.data() + size_t((c / uint64_t(lpcHop)) % uint64_t(numLpcFrames)) * lpcOrder);

    float k[lpcOrder];
    lpcAt(double(c), k);
    float f = e2, b = e2;
    for (int m = 0; m < lpcOrder; ++m)
    {
        const float old = analysisState[m];
        analysisState[m] = b;
        const float fn = f + k[m] * old;
        b = old + k[m] * f;
        f = fn;
    }
    residual[size_t(c & uint64_t(ringMask))] = f;
}

// Takes the input x, the plain shift s, the shifted residual sr, the ratio r and the sample
// counter c. The residual is filled at the top, given its envelope back, matched to s and blended
// with it by weight.
float TransposeShifter::formantShift(float x, float s, float sr, double r, uint64_t c) noexcept
{
    const double L = double(latencySamples);
    if (r < 1.0 && settings.fillAmount > 0.0)
    {
        if (std::abs(r - topFillRatio) >= 0.001)
        {
            // Shifting down by r moves the top of the spectrum to about r times its old place, so
            // the fill starts there: r = 0.5 at 48 kHz gives 10920 Hz. Ratio changes under 0.001
            // keep the old design.
            const double f = std::min(0.45 * rate, std::max(200.0, r * 0.455 * rate));
            dsp::designBilinearHighPass(topFill[0], rate, f, 1.0 / 1.0824);
            dsp::designBilinearHighPass(topFill[1], rate, f, 1.0 / 2.6132);
            topFillRatio = r;
        }
        // Delayed by the latency so that the unshifted residual lines up with the shifted one.
        const float unshifted = residual[size_t((int64_t(c) - int64_t(L)) & int64_t(ringMask))];
        sr += float(settings.fillAmount) * float(topFill[1].process(topFill[0].process(unshifted)));
    }

    // The envelope where the grain reads.
    float k[lpcOrder];
    // The residual was whitened with the coefficients of its own input time, so the envelope comes
    // from the grain's read position, held to c - 1 at the latest. With no current voice the
    // nominal latency stands in.
    if (currentVoice >= 0)
        lpcAt(std::min(double(c) - 1.0, voices[currentVoice].position), k);
    else
        lpcAt(double(c) - L, k);
    float f = sr;
    float next[lpcOrder];
    // Inverts the analysis lattice, so the stages run from last to first: each subtracts the k[m]
    // * old that whitening added, then uses the recovered f for the backward signal.
    for (int m = lpcOrder - 1; m >= 0; --m)
    {
        f -= k[m] * synthesisState[m];
        if (m + 1 < lpcOrder)
            next[m + 1] = synthesisState[m] + k[m] * f;
    }
    next[0] = f;
    std::copy(next, next + lpcOrder, synthesisState);
    float v = f;
    // Undoes the two pre-emphasis differences by feeding back the previous output of each step.
    v += float(settings.preEmph) * de1;
    de1 = v;
    v += float(settings.preEmph) * de2;
    de2 = v;

    const double bs = matchPlain[1].process(matchPlain[0].process(double(s)));
    const double bv = matchCorrected[1].process(matchCorrected[0].process(double(v)));
    powerPlain += (bs * bs - powerPlain) * matchCoef;
    powerCorrected += (bv * bv - powerCorrected) * matchCoef;
    // Near silence the gain holds its last value, as a ratio of tiny powers would be meaningless.
    // If the plain power is four times the corrected one, want is 2, subject to the limits.
    if (powerPlain > 1e-12 && powerCorrected > 1e-12)
    {
        const double want =
            std::clamp(std::sqrt(powerPlain / powerCorrected), std::pow(10.0, settings.matchMinDb / 20.0),
                       std::pow(10.0, settings.matchMaxDb / 20.0));
        matchGain += (want - matchGain) * matchCoef;
    }

    if (r != trimRatio)
    {
        // The trim is one for r >= 1. It is applied after the powers are measured, so the level
        // match does not cancel it.
        trim = std::pow(std::min(1.0, r), settings.downComp);
        trimRatio = r;
    }
    // The low band comes from the plain shift and the high band from the corrected one, so gain
    // and trim act only on the high band.
    const double low = splitLow[1].process(splitLow[0].process(double(s)));
    const double high = splitHigh[1].process(splitHigh[0].process(double(v)));
    float out = float(low + matchGain * trim * high);
    out = balance.processSample(x, out);

    // The filters and followers above run at any weight, so their state is current while the blend
    // moves; a weight of 0.25 gives three quarters plain shift.
    return weight >= 1.0f ? out : s + (out - s) * weight;
}

} // namespace virn
