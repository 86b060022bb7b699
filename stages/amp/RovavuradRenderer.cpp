/*
 * Plays one channel's captures as a blend chosen by the Gain knob, then applies the tone stack and
 * the channel's output level. process cuts the block into chunks that fit the buffers; each chunk
 * turns the gain into steps, the steps into target weights, and ramps the weights towards them
 * while the captures run. A lone capture is mixed directly, while two or more go through a
 * band-by-band energy correction. Captures that no longer play are fed silence, one per chunk,
 * until their count in keepAlive runs out. prepare must come before process, as it sizes the
 * buffers.
 */
#include "stages/amp/RovavuradRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// Stops the count of settled samples from growing without end. The sum is taken in long long, so
// it cannot overflow before it is capped.
constexpr int settledCap = 1 << 30;
// A knob within this distance of a step's position plays that step alone.
constexpr float stepCatch = 0.015f;
// Smallest weight that still counts as part of a blend.
constexpr float blendWeightFloor = 1e-4f;

float dbToGain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

// Output level by channel and Gain knob 0..10 for rigs of trim version 3 and later.
constexpr float gainLevelDb[5][11] {
    { 4.47f, 1.77f, -0.16f, -0.18f, 0.36f, 0.35f, 0.36f, -0.76f, -0.80f, -2.09f, -2.18f },
    { 5.27f, 2.17f, -0.67f, -0.72f, -0.33f, -0.31f, -0.34f, -1.35f, -1.45f, -2.43f, -2.59f },
    { 3.24f, -0.42f, 2.51f, 2.52f, -0.53f, -0.56f, -0.55f, -0.58f, -0.55f, 0.08f, 0.13f },
    { -9.84f, -5.06f, -4.10f, -4.07f, -3.02f, -3.02f, -3.01f, -1.92f, -1.86f, -0.97f, -0.88f },
    { -10.25f, -5.57f, -4.68f, -4.65f, -3.57f, -3.57f, -3.56f, -2.49f, -2.44f, -1.69f, -1.59f },
};
// The fixed levels of older rigs.
constexpr float fixedLevelDbV1[5] { 0.0f, 0.0f, 0.0f, -5.4f, 0.0f };
constexpr float fixedLevelDbV2[5] { 0.0f, 0.0f, 0.0f, -3.4f, -3.7f };
} // namespace

void RovavuradRenderer::BandSplit::reset() noexcept
{
    for (auto* pair : { low1200, low300, low4000 })
        for (int i = 0; i < 2; ++i)
            pair[i].reset();
}

RovavuradRenderer::RovavuradRenderer(RovavuradModels& m) : models(m) {}

void RovavuradRenderer::prepare(double sampleRate, int maxSubBlock)
{
    // The ramps and the energy average divide by the rate, so a rate of 0 or less falls back to 48
    // kHz.
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const int size = std::max(16, maxSubBlock);
    stepBuffers.setSize(numSteps, size, false, true, false);
    mixBuffer.setSize(1, size, false, true, false);
    inputBuffer.setSize(1, size, false, true, false);
    silence.setSize(1, size, false, true, false);
    for (auto& split : bandSplit)
        for (int i = 0; i < 2; ++i)
        {
            // Two identical Butterworth sections make each crossover's low side.
            dsp::designBilinearLowPass(split.low1200[i], rate, 1200.0, 0.7071);
            dsp::designBilinearLowPass(split.low300[i], rate, 300.0, 0.7071);
            dsp::designBilinearLowPass(split.low4000[i], rate, 4000.0, 0.7071);
        }
    // One-pole coefficient for a 60 ms average of band energy, about 1/2880 per sample at 48 kHz.
    energyCoefficient = 1.0 - std::exp(-1.0 / (0.06 * rate));
    inputGain.reset(rate, 0.03);
    inputGain.setCurrentAndTargetValue(1.0f);
    toneStack.prepare(rate);
    reset();
}

// Forgets the weights, the levels and the silence still owed, but does not touch the captures
// themselves. With restart set, the next chunk starts at its target weights instead of ramping up
// from 0.
void RovavuradRenderer::reset() noexcept
{
    renderChannel = -1;
    std::fill(std::begin(weight), std::end(weight), 0.0f);
    std::fill(std::begin(target), std::end(target), 0.0f);
    for (auto& channel : keepAlive)
        std::fill(std::begin(channel), std::end(channel), 0);
    std::fill(std::begin(bandActive), std::end(bandActive), false);
    restart = true;
    settledSamples = 0;
    levelNow = 0.0f;
    levelChannel = -1;
    runCount = weightedRunCount = 0;
}

// Maps the knob to a lower step and a fraction t towards the next one; a t of 0 means the lower
// step plays alone.
RovavuradRenderer::Steps RovavuradRenderer::stepsForGain(float gain) noexcept
{
    Steps s;
    const float p = std::clamp(gain / 10.0f, 0.0f, 1.0f);
    if (p <= stepPosition[0])
    {
        // Below the first step there is no further capture to blend with, so the input is turned
        // down instead: 0 dB at the step's position, -6 dB halfway down and -12 dB at gain 0.
        s.inputTrimDb = -12.0f * (1.0f - p / stepPosition[0]);
        return s;
    }
    if (p >= 1.0f)
    {
        s.lower = numSteps - 1;
        return s;
    }
    const int a = p < 0.25f ? 0 : p < 0.5f ? 1 : p < 0.75f ? 2 : 3;
    s.lower = a;
    if (p - stepPosition[a] <= stepCatch)
        return s;
    if (stepPosition[a + 1] - p <= stepCatch)
    {
        s.lower = a + 1;
        return s;
    }
    s.t = (p - stepPosition[a]) / (stepPosition[a + 1] - stepPosition[a]);
    return s;
}

// The rig's trim version picks the table: one fixed level per channel up to version 2, and from
// version 3 a curve over the Gain knob.
float RovavuradRenderer::channelLevelDb(int channel, float gain, int trimVersion) noexcept
{
    if (channel < 0 || channel > 4)
        return 0.0f;
    if (trimVersion < 2)
        return fixedLevelDbV1[channel];
    if (trimVersion == 2)
        return fixedLevelDbV2[channel];
    const float k = std::clamp(gain, 0.0f, 10.0f);
    // The limit of 9 keeps i + 1 inside the table, so gain 10 reads the last entry with f = 1.
    // Channel 3 at gain 0.5 gives -9.84 + 4.78 * 0.5 = -7.45 dB.
    const int i = std::min(9, static_cast<int>(k));
    const float f = k - static_cast<float>(i);
    return gainLevelDb[channel][i] + (gainLevelDb[channel][i + 1] - gainLevelDb[channel][i]) * f;
}

void RovavuradRenderer::process(float* x, int n, int channel, const dsp::AmpKnobs& knobs, int trimVersion,
                                bool swapAllowed) noexcept
{
    if (channel < 0 || channel >= RovavuradModels::numChannels || n <= 0 || x == nullptr || chunkSize() <= 0)
        return;
    // Weights, input gain and output level live in members, so their ramps run on from one chunk
    // to the next.
    for (int at = 0; at < n; at += chunkSize())
        processChunk(x + at, std::min(chunkSize(), n - at), channel, knobs, trimVersion, swapAllowed);
}

void RovavuradRenderer::setTargets(int channel, const Steps& steps) noexcept
{
    // Where a step's capture is not loaded, the nearest loaded one stands in for it. If the
    // channel has none, the targets stay at 0 and the blend fades to silence.
    std::fill(std::begin(target), std::end(target), 0.0f);
    const int a = nearestLoadedGainLevel(models, channel, steps.lower);
    if (steps.t <= 0.0f)
    {
        if (a >= 0)
            target[a] = 1.0f;
        return;
    }
    const int b = nearestLoadedGainLevel(models, channel, steps.lower + 1);
    if (a < 0)
        return;
    if (b < 0)
    {
        target[a] = 1.0f;
        return;
    }
    // Both steps can resolve to the same capture, so the shares are added: with t = 0.3 a single
    // capture gets 0.7 + 0.3 = 1.
    target[a] += 1.0f - steps.t;
    target[b] += steps.t;
}

void RovavuradRenderer::processChunk(float* x, int n, int channel, const dsp::AmpKnobs& knobs, int trimVersion,
                                     bool swapAllowed) noexcept
{
    const float gain = knobs.gain;
    // A new channel takes over without a crossfade here: the old channel's weights are dropped,
    // and restart puts the new ones straight at their targets. The old captures keep their
    // keepAlive counts and are rested later.
    if (channel != renderChannel)
    {
        renderChannel = channel;
        std::fill(std::begin(weight), std::end(weight), 0.0f);
        std::fill(std::begin(bandActive), std::end(bandActive), false);
        restart = true;
        lastGain = gain;
        settledSamples = 2;
    }

    Steps steps = stepsForGain(gain);
    // A move of the knob starts the settling time again, so both captures keep playing while it
    // turns.
    if (std::abs(gain - lastGain) > 1e-4f)
    {
        lastGain = gain;
        settledSamples = 0;
    }
    else
        settledSamples = static_cast<int>(std::min<long long>(settledCap, (long long)settledSamples + n));
    // A knob left still stops paying for two captures.
    if (steps.t > 0.0f && settledSamples >= static_cast<int>(0.3 * rate))
    {
        // After 0.3 s, 14400 samples at 48 kHz, the nearer step takes over: t = 0.4 goes to the
        // lower and t = 0.5 to the upper. Only the target jumps; the weights still ramp there.
        steps.lower += steps.t < 0.5f ? 0 : 1;
        steps.t = 0.0f;
    }
    setTargets(channel, steps);

    const float inputTarget = dbToGain(steps.inputTrimDb);
    if (std::abs(inputTarget - inputGain.getTargetValue()) > 1e-7f * inputTarget)
        inputGain.setTargetValue(inputTarget);
    if (restart)
    {
        std::copy(std::begin(target), std::end(target), std::begin(weight));
        inputGain.setCurrentAndTargetValue(inputTarget);
        restart = false;
    }
    // Captures work in place on copies of this buffer, so each one hears the same trimmed input.
    float* in = inputBuffer.getWritePointer(0);
    for (int i = 0; i < n; ++i)
        in[i] = x[i] * inputGain.getNextValue();

    int ran[numSteps] {};
    float w0[numSteps] {}, w1[numSteps] {}, trim[numSteps] {};
    int count = 0;
    int idle = -1;
    // A weight needs 30 ms to go from 0 to 1. At 48 kHz a chunk of 480 samples moves it by at most
    // a third.
    const float maxMove = static_cast<float>(n / (0.03 * rate));
    for (int k = 0; k < numSteps; ++k)
    {
        const float from = weight[k];
        const float to = from + std::clamp(target[k] - from, -maxMove, maxMove);
        weight[k] = to;
        const int slot = RovavuradModels::slotOfStep[k];
        if (!models.loaded[channel][slot].load(std::memory_order_acquire))
            continue;
        // Testing both ends of the ramp keeps a capture running through the chunk in which its
        // weight falls to 0, so its tail is not cut off.
        if (from > 0.0f || to > 0.0f)
        {
            float* buffer = stepBuffers.getWritePointer(k);
            std::copy(in, in + n, buffer);
            NamSlot& capture = models.slots[channel][slot];
            capture.driveDb = std::max(-100.0f, steps.inputTrimDb);
            capture.process(buffer, n, swapAllowed);
            ran[count] = k;
            w0[count] = from;
            w1[count] = to;
            trim[count] = dbToGain(models.levelTrimDb[channel][slot]);
            ++count;
            // Renewed in each chunk the capture plays, so the full length of silence is owed from
            // the moment it stops.
            keepAlive[channel][k] = idleFeedSamples;
        }
        else if (idle < 0 && keepAlive[channel][k] > 0)
            idle = k;
    }
    // With none of its own to rest, the chunk rests a capture of a channel played before.
    int idleChannel = channel;
    // If nothing is waiting, idle stays -1 and no silence is fed.
    if (idle < 0)
        nextToSettle(channel, idleChannel, idle);

    float* mix = mixBuffer.getWritePointer(0);
    std::fill(mix, mix + n, 0.0f);
    if (count == 1)
    {
        const float* out = stepBuffers.getReadPointer(ran[0]);
        const float step = (w1[0] - w0[0]) / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            mix[i] = trim[0] * (w0[0] + step * static_cast<float>(i + 1)) * out[i];
    }
    // Clearing the flags after a chunk without a blend makes the next blend start with fresh band
    // filters and energies.
    if (count >= 2)
        mixBandBalanced(ran, count, w0, w1, trim, n);
    else
        std::fill(std::begin(bandActive), std::end(bandActive), false);

    if (idle >= 0)
    {
        models.slots[idleChannel][RovavuradModels::slotOfStep[idle]].driveDb = std::max(-100.0f, steps.inputTrimDb);
        feedSilence(idleChannel, idle, n, swapAllowed);
    }
    // runCount includes the capture being rested, while weightedRunCount holds only those that are
    // heard.
    runCount = count + (idle >= 0 ? 1 : 0);
    weightedRunCount = count;

    // x holds the input up to this point. With no capture running, the mix is silence and replaces
    // it.
    std::copy(mix, mix + n, x);
    toneStack.setPresenceFrequency(5000.0);
    toneStack.process(x, n, knobs);
    applyChannelLevel(x, n, channel, gain, trimVersion);
}

// The first capture of another channel than `playing` that still waits to rest.
bool RovavuradRenderer::nextToSettle(int playing, int& idleChannel, int& idleStep) const noexcept
{
    // Passing -1 as the playing channel excludes none, which is how settleIdle searches them all.
    // A step whose model is not loaded is passed over and keeps its count.
    for (int c = 0; c < RovavuradModels::numChannels; ++c)
        for (int k = 0; k < numSteps; ++k)
            if (c != playing && keepAlive[c][k] > 0
                && models.loaded[c][RovavuradModels::slotOfStep[k]].load(std::memory_order_acquire))
            {
                idleChannel = c;
                idleStep = k;
                return true;
            }
    return false;
}

void RovavuradRenderer::feedSilence(int channel, int step, int n, bool swapAllowed) noexcept
{
    // The capture writes its output into this buffer, so it is zeroed again before each use. n
    // must not exceed the chunk size.
    float* quiet = silence.getWritePointer(0);
    std::fill(quiet, quiet + n, 0.0f);
    models.slots[channel][RovavuradModels::slotOfStep[step]].process(quiet, n, swapAllowed);
    // The count may end below 0; the callers test for more than 0, so that counts as rested.
    keepAlive[channel][step] -= n;
}

// Rests captures in blocks where no channel is rendered. One capture takes the whole block, and
// later calls move on to the next once its count has run out.
void RovavuradRenderer::settleIdle(int n) noexcept
{
    int channel = -1, step = -1;
    if (n <= 0 || chunkSize() <= 0 || !nextToSettle(-1, channel, step))
        return;
    for (int at = 0; at < n; at += chunkSize())
        feedSilence(channel, step, std::min(chunkSize(), n - at), true);
}

// Two captures a few degrees apart in phase partly cancel when summed; per band, the blend is
// scaled back to the weighted energy of its parts:
//   M = sum_j wj^2 Ej + 2 sum_{j<k} wj wk Cjk,   R = sum_j wj Ej,
//   band += S (sqrt(clamp(R / M, 1/4, 4)) - 1),  S = sum_j wj bj.
void RovavuradRenderer::mixBandBalanced(const int* steps, int count, const float* w0, const float* w1,
                                        const float* trim, int n) noexcept
{
    // A capture that joins the blend starts with empty filters and energies. Its cross terms are
    // cleared in both index orders, since it can be either half of a pair. Captures already in the
    // blend keep theirs.
    for (int j = 0; j < count; ++j)
    {
        const int k = steps[j];
        if (bandActive[k])
            continue;
        bandSplit[k].reset();
        std::fill(std::begin(bandEnergy[k]), std::end(bandEnergy[k]), 0.0);
        for (int other = 0; other < numSteps; ++other)
        {
            std::fill(std::begin(bandCross[k][other]), std::end(bandCross[k][other]), 0.0);
            std::fill(std::begin(bandCross[other][k]), std::end(bandCross[other][k]), 0.0);
        }
    }
    // Rebuilt from the current list, so a capture that has dropped out is started afresh if it
    // returns.
    std::fill(std::begin(bandActive), std::end(bandActive), false);
    for (int j = 0; j < count; ++j)
        bandActive[steps[j]] = true;

    const double c = energyCoefficient;
    float* mix = mixBuffer.getWritePointer(0);
    for (int i = 0; i < n; ++i)
    {
        double w[numSteps] {}, band[numSteps][4] {};
        double plain = 0.0;
        int weighted = 0;
        for (int j = 0; j < count; ++j)
        {
            const int k = steps[j];
            w[j] = w0[j] + (w1[j] - w0[j]) * static_cast<float>(i + 1) / static_cast<float>(n);
            weighted += w[j] > blendWeightFloor ? 1 : 0;
            const double y = trim[j] * stepBuffers.getReadPointer(k)[i];
            auto& split = bandSplit[k];
            // Each upper band is what remains after subtracting the lower one, so the four bands
            // add up to y again. With no correction the result is therefore the plain weighted
            // sum.
            const double low = split.low1200[1].process(split.low1200[0].process(y));
            const double high = y - low;
            band[j][0] = split.low300[1].process(split.low300[0].process(low));
            band[j][1] = low - band[j][0];
            band[j][2] = split.low4000[1].process(split.low4000[0].process(high));
            band[j][3] = high - band[j][2];
            plain += w[j] * y;
        }
        double sample = plain;
        for (int b = 0; b < 4; ++b)
        {
            double m = 0.0, r = 0.0, s = 0.0;
            for (int j = 0; j < count; ++j)
            {
                const int k = steps[j];
                double& e = bandEnergy[k][b];
                // The averages are updated even when no correction is applied, so they are already
                // current when a second weight rises.
                e += (band[j][b] * band[j][b] - e) * c;
                m += w[j] * w[j] * e;
                r += w[j] * e;
                s += w[j] * band[j][b];
                for (int l = j + 1; l < count; ++l)
                {
                    // steps is in ascending order, so a pair always uses the same cell of the
                    // table.
                    double& cross = bandCross[k][steps[l]][b];
                    cross += (band[j][b] * band[l][b] - cross) * c;
                    m += 2.0 * w[j] * w[l] * cross;
                }
            }
            // A lone capture at weight 0.5 would give r / m = 2 and be boosted, so at least two
            // audible weights are required. Two equal, uncorrelated captures at 0.5 each give m =
            // 0.5 E and r = E, a gain of 1.41. The clamp holds the gain between 0.5 and 2.
            if (weighted >= 2 && m > 1e-24 && r > 0.0)
                sample += s * (std::sqrt(std::clamp(r / m, 0.25, 4.0)) - 1.0);
        }
        mix[i] = static_cast<float>(sample);
    }
}

void RovavuradRenderer::applyChannelLevel(float* x, int n, int channel, float gain, int trimVersion) noexcept
{
    const float g = dbToGain(channelLevelDb(channel, gain, trimVersion));
    // Older rigs get a constant gain. Dropping levelChannel makes a later change to version 3 set
    // its level directly instead of ramping from a stale one.
    if (trimVersion < 3)
    {
        juce::FloatVectorOperations::multiply(x, g, n);
        levelChannel = -1;
        return;
    }
    // On the same channel the level ramps from the last chunk's value and reaches g on the final
    // sample, so turning Gain makes no steps. After a reset or a channel change there is no valid
    // start value, and g applies at once.
    if (channel == levelChannel && levelNow > 0.0f)
    {
        const float step = (g - levelNow) / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            x[i] *= levelNow + step * static_cast<float>(i + 1);
    }
    else
        juce::FloatVectorOperations::multiply(x, g, n);
    levelNow = g;
    levelChannel = channel;
}

} // namespace virn
