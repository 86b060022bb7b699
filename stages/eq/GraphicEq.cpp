/*
 * Runs a low cut, nine peaking bands and a high cut in series over one or two channels, sample by
 * sample. The settings of a block become targets; while a current value differs from its target,
 * it moves one step per sample and its filter, if on, is redesigned before the audio passes. On
 * and off are kept apart from the fades, so a filter switched off plays on with its last design
 * until its fade reaches zero. prepare must come first: it sets the step sizes and makes the next
 * block jump to its settings.
 */
#include "stages/eq/GraphicEq.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace virn
{
namespace
{
// Both limits lie just inside the fallback settings of 20 and 20000 Hz, so those two mean that the
// cut is off.
constexpr float lowCutOffHz = 20.5f;
constexpr float highCutOffHz = 19900.0f;
constexpr double cutQ[2] = { 0.541, 1.307 }; // in cascade: fourth-order Butterworth

// Sets a section to what it holds after a long constant input u, so that a cut switched in
// under running audio starts without a transient. Returns the section's steady output.
double settleSection(dsp::Biquad& s, double u) noexcept
{
    // A constant input gives u times the sum of the b's over 1 + a1 + a2. For a high-pass the b's
    // sum to about zero, so it settles on silence; a denominator near zero has no steady state and
    // counts as silence too.
    const double den = 1.0 + s.a1 + s.a2;
    const double y = std::fabs(den) <= 1e-12 ? 0.0 : u * (s.b0 + s.b1 + s.b2) / den;
    s.s1 = y - s.b0 * u;
    s.s2 = s.b2 * u - s.a2 * y;
    return y;
}

// Fades from x to y along a curve that is flat at both ends, so a fade starts and stops without a
// corner: g = 0.25 gives about 0.16 of y, g = 0.5 gives half.
float smoothFade(float x, float y, float g) noexcept { return x + (y - x) * (3.0f - 2.0f * g) * g * g; }

// Whether a cut at this frequency gets the matched design or the bilinear one (the rule of the
// shared low- and high-pass designers).
bool matchedCutDesign(double hz, double sampleRate) noexcept
{
    // At 48 kHz the matched design covers 2000 Hz up to just below 21600 Hz. This has to agree
    // with the designers, or a change of design would go unnoticed and get no hand-over.
    return hz >= sampleRate / 24.0 && std::fmin(std::fmax(hz, 5.0), 0.49 * sampleRate) < 0.45 * sampleRate;
}
} // namespace

GraphicEq::GraphicEq(const ParamResolver& resolver)
{
    for (int k = 0; k < numBands; ++k)
        gains[k] = resolveParam(resolver, ("eq" + std::to_string(k + 1)).c_str());
    lowCutHz = resolveParam(resolver, "eqHpf");
    highCutHz = resolveParam(resolver, "eqLpf");
}

void GraphicEq::prepare(double rate, int)
{
    sampleRate = rate;
    clear();
    lowCutFade = highCutFade = 0.0f;
    for (auto& f : bandFade)
        f = 0.0f;
    for (auto& a : bandActive)
        a = false;
    lowCutOn = highCutOn = lowCutReset = highCutReset = initialised = false;
    current[9] = current[10] = -1.0f;
    // Per-sample steps: at 48 kHz a fade takes 480 samples, a glide covers about 0.14 % of the
    // remaining way each sample, and a hand-over lasts 240 samples.
    fadeStep = static_cast<float>(1.0 / (0.01 * rate));
    glide = static_cast<float>(1.0 - std::exp(-1.0 / (0.015 * rate)));
    handOverLength = std::max(1, static_cast<int>(0.005 * rate));
}

void GraphicEq::clear()
{
    // Only the sound held in the filters is dropped, with any hand-over under way. Gains, fades
    // and the initialised flag stay, so the EQ goes on with the settings it had.
    cutHandOver[0] = cutHandOver[1] = 0;
    for (int c = 0; c < 2; ++c)
    {
        for (auto& b : bands[c])
            b.reset();
        for (int s = 0; s < 2; ++s)
        {
            lowCut[c][s].reset();
            highCut[c][s].reset();
            for (auto& cut : cutHistory)
                for (auto& v : cut[c][s])
                    v = 0.0;
            cutOutgoing[0][c][s].reset();
            cutOutgoing[1][c][s].reset();
        }
    }
}

void GraphicEq::process(ChainBlock& block)
{
    float g[numBands];
    for (int k = 0; k < numBands; ++k)
        g[k] = gains[k].get();
    processWith(block.work, block.numWork, block.numSamples, g, lowCutHz.exists ? lowCutHz.get() : 20.0f,
                highCutHz.exists ? highCutHz.get() : 20000.0f);
}

void GraphicEq::processWith(float* const* channels, int numChannels, int numSamples, const float (&gainsDb)[numBands],
                            float lowHz, float highHz) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        target[k] = gainsDb[k];
        bandFrequency[k] = bandCentres[k];
    }
    // Slots 0 to 8 of target and current hold band gains in dB, slots 9 and 10 the low and high
    // cut in Hz.
    target[9] = lowHz;
    target[10] = highHz;
    if (!initialised)
    {
        for (int k = 0; k < numBands; ++k)
            current[k] = 99.0f; // no setting has this value: every band gets designed
        current[9] = current[10] = -1.0f;
        updateBands(true);
        // Bands in use on the first block start at full strength. The cuts do not: they settle on
        // the first sample and fade in from zero.
        for (int k = 0; k < numBands; ++k)
            bandFade[k] = bandActive[k] ? 1.0f : 0.0f;
        initialised = true;
    }
    processSamples(channels, numChannels, numSamples);
}

void GraphicEq::designLowCut(float hz) noexcept
{
    // Order matters: the old sections must be copied before the design overwrites them, and the
    // memory can be rebuilt only once the new coefficients are in place.
    const bool handOver = beginHandOver(0, lowCut, hz);
    for (int s = 0; s < 2; ++s)
    {
        dsp::designHighPass(lowCut[0][s], sampleRate, hz, cutQ[s]);
        lowCut[1][s].takeCoefficients(lowCut[0][s]);
    }
    if (handOver)
        carryCutMemory(0, lowCut);
}

void GraphicEq::designHighCut(float hz) noexcept
{
    const bool handOver = beginHandOver(1, highCut, hz);
    for (int s = 0; s < 2; ++s)
    {
        dsp::designLowPass(highCut[0][s], sampleRate, hz, cutQ[s]);
        highCut[1][s].takeCoefficients(highCut[0][s]);
    }
    if (handOver)
        carryCutMemory(1, highCut);
}

bool GraphicEq::beginHandOver(int cut, const dsp::Biquad (&sections)[2][2], float hz) noexcept
{
    // At 48 kHz a sweep from 1990 to 2005 Hz passes the 2000 Hz limit and starts a hand-over; one
    // from 500 to 600 Hz returns false and just takes new coefficients.
    const bool matched = matchedCutDesign(hz, sampleRate);
    if (matched == cutMatched[cut])
        return false;
    cutMatched[cut] = matched;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
            cutOutgoing[cut][c][s] = sections[c][s];
    cutHandOver[cut] = handOverLength;
    return true;
}

// A cut swept across the frequency where its design changes from one kind to the other gets
// coefficients of another shape in one step. The memory of a section means something else
// under them, so kept as it was it makes a click; instead it is rebuilt as the new design
// would hold it after the same recent inputs and outputs, and the old sections hand over to
// the new ones (runCut), so the sound runs on unbroken.
void GraphicEq::carryCutMemory(int cut, dsp::Biquad (&sections)[2][2]) noexcept
{
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 2; ++s)
        {
            auto& k = sections[c][s];
            const auto& h = cutHistory[cut][c][s]; // x[n], x[n-1], y[n], y[n-1]
            // s2 depends on the latest input and output alone. s1 also contains the s2 of one
            // sample earlier, which is why the history goes back two samples.
            k.s1 = k.b1 * h[0] + k.b2 * h[1] - k.a1 * h[2] - k.a2 * h[3];
            k.s2 = k.b2 * h[0] - k.a2 * h[2];
        }
}

float GraphicEq::runCut(int cut, dsp::Biquad (&sections)[2], int channel, float x) noexcept
{
    const float in = x;
    for (int s = 0; s < 2; ++s)
    {
        const float y = sections[s].processFloat(x);
        auto& h = cutHistory[cut][channel][s];
        h[1] = h[0];
        h[0] = x;
        h[3] = h[2];
        h[2] = y;
        x = y;
    }
    // The count is lowered in processSamples, once both channels have run, so that left and right
    // blend with the same weight.
    if (cutHandOver[cut] <= 0)
        return x;
    auto& old = cutOutgoing[cut][channel];
    const float y = old[1].processFloat(old[0].processFloat(in));
    // The weight of the old sections starts at 1 and falls by an equal step each sample; at a
    // length of 240 the last blended sample still has 1/240 of them.
    const float w = static_cast<float>(cutHandOver[cut]) / static_cast<float>(handOverLength);
    return x + (y - x) * w;
}

void GraphicEq::updateBands(bool snap) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        float next = snap ? target[k] : current[k] + (target[k] - current[k]) * glide;
        // A glide only creeps up on its target. Landing on it within 0.01 dB lets the redesigning
        // stop, and lets a band on its way to 0 dB reach the exact zero that switches it off.
        if (std::fabs(next - target[k]) < 0.01f)
            next = target[k];
        if (next == current[k])
            continue;
        current[k] = next;
        if (next == 0.0f)
        {
            bandActive[k] = false; // fades out in processSamples; its design stays meanwhile
            continue;
        }
        if (!bandActive[k])
        {
            bands[0][k].reset();
            bands[1][k].reset();
            bandFade[k] = 0.0f;
        }
        bandActive[k] = true;
        dsp::designPeakingBiquad(bands[0][k], sampleRate, bandFrequency[k], 1.3, next);
        bands[1][k].takeCoefficients(bands[0][k]);
    }

    // The cuts glide on log frequency so that a sweep sounds even across the octaves.
    const auto glideCut = [&](int i) {
        const float t = target[i], cur = current[i];
        // Halfway from 100 to 400 Hz is thus 200 Hz, not 250. Zero or negative values have no
        // logarithm, so they jump straight to the target.
        float next =
            (snap || cur <= 0.0f || t <= 0.0f) ? t : std::exp(std::log(cur) + (std::log(t) - std::log(cur)) * glide);
        // The tolerance is relative, to suit the log scale: 0.2 Hz at a target of 100 Hz, 20 Hz at
        // 10 kHz.
        if (std::fabs(next - t) < 0.002f * t)
            next = t;
        return next;
    };

    if (const float next = glideCut(9); next != current[9])
    {
        current[9] = next;
        lowCutOn = next > lowCutOffHz;
        if (lowCutOn)
        {
            // A cut that is fully faded out has not been running, so its memory is stale and must
            // be settled anew. One caught while still fading out keeps its live memory.
            if (lowCutFade <= 0.0f)
                lowCutReset = true;
            designLowCut(next);
        }
    }
    if (const float next = glideCut(10); next != current[10])
    {
        current[10] = next;
        highCutOn = next < highCutOffHz;
        if (highCutOn)
        {
            if (highCutFade <= 0.0f)
                highCutReset = true;
            designHighCut(next);
        }
    }
}

bool GraphicEq::anyTargetMoved() const noexcept
{
    // Exact comparison works because updateBands sets a value equal to its target once it is
    // close.
    for (int i = 0; i < 11; ++i)
        if (current[i] != target[i])
            return true;
    return false;
}

void GraphicEq::processSamples(float* const* channels, int numChannels, int numSamples) noexcept
{
    const int C = numChannels >= 2 ? 2 : (numChannels > 0 ? 1 : 0);
    for (int i = 0; i < numSamples; ++i)
    {
        if (anyTargetMoved())
            updateBands(false);

        // Both channels work from these copies. Stepping the members inside the channel loop would
        // move the fades twice per sample in stereo and give the right channel another weight than
        // the left.
        const float lowFade0 = lowCutFade, highFade0 = highCutFade;
        float bandFade0[numBands];
        std::copy(bandFade, bandFade + numBands, bandFade0);
        float lowFade = lowFade0, highFade = highFade0;
        float fadeNow[numBands];

        for (int c = 0; c < C; ++c)
        {
            float x = channels[c][i];
            if (lowCutReset)
            {
                settleSection(lowCut[c][1], settleSection(lowCut[c][0], x));
                cutHandOver[0] = 0; // settled, the new sections have nothing to take over
            }
            if (lowCutOn || lowFade0 > 0.0f)
            {
                const float y = runCut(0, lowCut[c], c, x);
                lowFade = std::clamp(lowFade0 + (lowCutOn ? fadeStep : -fadeStep), 0.0f, 1.0f);
                x = smoothFade(x, y, lowFade);
            }
            for (int k = 0; k < numBands; ++k)
            {
                float f = bandFade0[k];
                if (bandActive[k])
                {
                    f += fadeStep;
                    // Adding a rounded step many times can end just short of 1; from 0.999 on it
                    // counts as full, and the band's output is then used without blending.
                    if (f >= 1.0f || f > 0.999f)
                        f = 1.0f;
                }
                else
                {
                    if (f <= 0.0f)
                    {
                        fadeNow[k] = 0.0f;
                        continue;
                    }
                    f -= fadeStep;
                    if (f <= 0.0f || f < 0.001f)
                    {
                        fadeNow[k] = 0.0f;
                        continue;
                    }
                }
                fadeNow[k] = f;
                const float y = bands[c][k].processFloat(x);
                x = f == 1.0f ? y : smoothFade(x, y, f);
            }
            if (highCutReset)
            {
                // A low-pass lets a constant through unchanged, so both sections settle on x
                // itself, whereas the low cut has to pass its first section's result on to the
                // second.
                settleSection(highCut[c][0], x);
                settleSection(highCut[c][1], x);
                cutHandOver[1] = 0;
            }
            if (highCutOn || highFade0 > 0.0f)
            {
                const float y = runCut(1, highCut[c], c, x);
                highFade = std::clamp(highFade0 + (highCutOn ? fadeStep : -fadeStep), 0.0f, 1.0f);
                x = smoothFade(x, y, highFade);
            }
            channels[c][i] = x;
        }
        // With no channels fadeNow was never filled, so nothing below may read it. Fades, pending
        // resets and hand-overs wait for the next sample that has audio.
        if (C == 0)
            continue;

        lowCutFade = lowFade;
        highCutFade = highFade;
        for (int k = 0; k < numBands; ++k)
        {
            bandFade[k] = fadeNow[k];
            // The fade-out has just ended: the band is emptied once, here, so nothing of the old
            // sound is left in it.
            if (!bandActive[k] && fadeNow[k] == 0.0f && bandFade0[k] > 0.0f)
            {
                bands[0][k].reset();
                bands[1][k].reset();
            }
        }
        // Cleared only after the channel loop, since each channel has to settle its own sections
        // on its own sample.
        lowCutReset = highCutReset = false;
        for (auto& left : cutHandOver)
            left = std::max(left - 1, 0);
    }
}

} // namespace virn
