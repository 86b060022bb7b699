// The render path: block set-up, the core network, the IR type, the output stage and the
// end-of-block guard, for the current and the legacy voicing.
#include "dsp/modulation/TurnSine.h"
#include "dsp/reverb/ReverbEngine.h"
#include "dsp/reverb/ReverbEngineBlock.h"
#include "dsp/reverb/ReverbTunings.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586;

// Line delays in milliseconds before scaling: latchTables multiplies a row by size * 1.1 + offset.
// At size 0.5 and offset 0.45 the factor is 1.0, so the first row's 41.1 ms becomes 1972.8 samples
// at 48 kHz.
constexpr float lineRatios[3][8] = {
    { 41.1f, 47.3f, 53.9f, 61.7f, 67.3f, 73.9f, 83.1f, 97.3f },
    { 13.1f, 15.7f, 17.9f, 19.3f, 23.1f, 26.3f, 29.9f, 33.7f },
    { 9.7f, 11.3f, 13.9f, 16.1f, 18.7f, 21.1f, 24.7f, 27.3f },
};
// Scales each line's modulation rate, so that the eight read positions drift apart instead of
// moving in step.
constexpr float rateFactor[8] = { 1.0f, 0.731f, 1.213f, 0.867f, 1.371f, 0.613f, 1.093f, 0.789f };

// Types 2 and 3 share the shortest row; a type outside 1 to 3, the IR type 4 included, falls back
// to row 0, so the index stays in range.
int ratioTable(int type) noexcept { return type == 1 ? 1 : (type == 2 || type == 3) ? 2 : 0; }
float sizeOffset(int type) noexcept { return type == 1 ? 0.6f : 0.45f; }
float typeWeight(int type) noexcept { return type >= 1 && type <= 3 ? 0.3f : 1.0f; }

// At 48 kHz a 0.02 s time constant gives 1 - exp(-1/960), about 0.00104 of the remaining distance
// per sample. The result holds for per-sample use only, not per block.
float coefficient(double seconds, double rate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate)));
}

// A one-pole glide that lands exactly on its target once within snap. Render relies on this: tests
// such as highPassAmount > 0 and lowGain != 0 can only turn false, and skip their stage, if the
// value really reaches zero.
void follow(float& value, float target, float k, float snap) noexcept
{
    value += (target - value) * k;
    if (std::abs(target - value) < snap)
        value = target;
}

// The decay time the lines are scaled to and the damping pole, from the smoothed controls; kept
// while every input matches the one they were computed from.
void deriveDecay(ReverbDerivedValues& v, float decay, float shimmer, float on, float fr, float q, int style, double r,
                 bool legacy) noexcept
{
    if (decay == v.decay && shimmer == v.shimmer && on == v.shimmerOn && fr == v.freeze && q == v.damp
        && style == v.style && r == v.rate)
        return;
    // The line gains depend on the rate as well as on T, so a new rate drops the stored T and
    // makes deriveLineGains recompute all eight.
    if (!(r == v.rate))
        v.gainDecayTime = ReverbDerivedValues::unset;
    v.decay = decay, v.shimmer = shimmer, v.shimmerOn = on, v.freeze = fr, v.damp = q, v.style = style, v.rate = r;
    const float d = std::max(decay, 0.1f);
    const float sh16 = std::pow(std::max(shimmer, 0.0f), 1.6f);
    // Shimmer stretches the decay by up to 2.2 times at shimmer 1, with a ceiling of 20 s unless
    // the decay itself is longer. Decay 4 gives 8.8 s, decay 10 gives 22 cut to 20, and decay 30
    // stays at 30. Freeze fades the stretch out.
    float T = std::min(std::max(20.0f, d), d * (1.2f * sh16 * on * (1.0f - fr) + 1.0f));
    // The corner falls from 18 kHz at q = 0 to 1.5 kHz at q = 1. In the legacy voicing freeze
    // raises the corner again and scales the pole to zero, so a fully frozen tank loses no highs
    // on each pass.
    if (legacy)
        v.dampCoef = static_cast<float>(std::exp(-twoPi * (18000.0f - 16500.0f * q * (1.0f - fr)) / r)) * (1.0f - fr);
    else
    {
        const float decayFloor = ReverbTunings::defaultFdn.decayFloorS;
        // Style 5 holds the decay at or above a floor. The floor scales with the shimmer switch
        // and with freeze, so it glides in and out with them.
        if (style == 5 && decayFloor > 0.0f)
            T = std::max(T, decayFloor * on * (1.0f - fr));
        v.dampCoef = static_cast<float>(std::exp(-twoPi * (18000.0f - 16500.0f * q) / r));
    }
    v.decayTime = T;
}

// Each line's loop gain for a 60 dB fall over the decay time T: 10^(-3 length / (rate T)),
// recomputed for the lines whose length moved or for all when T did.
void deriveLineGains(ReverbDerivedValues& v, const std::array<float, 8>& lineLength, float T, float rf) noexcept
{
    // Written as a negated equality so that a NaN on either side also counts as a change and
    // forces the recomputation.
    const bool all = !(T == v.gainDecayTime);
    v.gainDecayTime = T;
    for (size_t j = 0; j < 8; ++j)
        if (all || !(lineLength[j] == v.gainLength[j]))
        {
            v.gainLength[j] = lineLength[j];
            // 6.9077553 is 3 ln 10. A 41.1 ms line with T = 2 s gets exp(-0.142), about 0.868 per
            // pass. The cap of 0.9995 keeps the loop below unity however long T becomes.
            v.lineGain[j] = std::min(std::exp(-6.9077553f * lineLength[j] / (rf * T)), 0.9995f);
        }
}

// Truncates to whole samples and lifts 0, 1 and negative values to 1, so a diffuser never gets a
// zero length.
int lengthAtLeastOne(double samples) noexcept
{
    const int n = static_cast<int>(samples);
    return n < 2 ? 1 : n;
}
} // namespace

// Line lengths are written as targets only, and render glides towards them. Diffuser lengths take
// effect at once, so withDiffusers is true just on the first configured block and at the silent
// point of an algorithm crossfade. A plain size change leaves the diffusers as they are.
void ReverbEngine::latchTables(int algorithm, float size, bool withDiffusers) noexcept
{
    const double r = sampleRate;
    const int table = ratioTable(algorithm);
    const float offset = sizeOffset(algorithm);
    // Lengths are capped at 235 ms. At size 1 the longest line of the first row is 97.3 * 1.55 =
    // 150.8 ms, well inside the cap.
    for (int i = 0; i < 8; ++i)
        st.targetLineLength[static_cast<size_t>(i)] =
            static_cast<float>(std::min(r * (size * 1.1 + offset) * lineRatios[table][i] * 0.001, 0.235 * r));
    if (!withDiffusers)
        return;
    constexpr double seriesMs[4] = { 4.77, 3.59, 12.73, 9.31 };
    constexpr double springS[6] = { 0.0013, 0.0017, 0.0023, 0.0029, 0.0037, 0.0043 };
    const float gain = algorithm == 2 ? 0.75f : algorithm == 1 ? 0.55f : 0.65f;
    for (int i = 0; i < 4; ++i)
    {
        auto& d = coreDiffusers[static_cast<size_t>(i)];
        // Limited to the ring's mask so that the delay stays within the buffer. At size 0.5 and 48
        // kHz the first stage is 228.96 samples, truncated to 228.
        d.length = std::min(lengthAtLeastOne(r * (size + 0.5) * seriesMs[i] * 0.001), d.ring.mask);
        d.coefficient = gain;
    }
    // Diffusers 4 to 9 form a second chain with lengths that do not depend on size; render runs it
    // for type 3 only.
    for (int i = 0; i < 6; ++i)
    {
        auto& d = coreDiffusers[static_cast<size_t>(i + 4)];
        d.length = std::min(lengthAtLeastOne(r * springS[i]), d.ring.mask);
        d.coefficient = 0.7f;
    }
}

// Prepares what render needs before its sample loop. It writes the block's coefficients and
// targets, and has to run first because the IR feed copies the input that render then overwrites
// in place. The algorithm latch comes before the gain targets, which read the latched type and
// line lengths.
void ReverbEngine::blockSetUp(const ReverbSettings& s, float* const* channels, int numChannels, int n,
                              BlockCoefficients& k) noexcept
{
    const double r = sampleRate;
    // Wet filters: designed only when their corner changes.
    if (!(s.wetHighPassHz == st.lastHighPassHz))
    {
        // A corner of zero or below turns the filter off. The last design is kept, since render
        // goes on running it while its blend amount fades to zero.
        if (s.wetHighPassHz > 0.0f)
        {
            // Only a filter that has faded out completely starts from cleared state. One that is
            // still audible keeps its state through the redesign, because clearing it would make a
            // step.
            if (st.highPassAmount <= 0.0f)
                st.wetHighPass[0].reset(), st.wetHighPass[1].reset();
            designHighPass(st.wetHighPass[0], r, s.wetHighPassHz, 0.7071);
            designHighPass(st.wetHighPass[1], r, s.wetHighPassHz, 0.7071);
        }
        st.lastHighPassHz = s.wetHighPassHz;
    }
    if (!(s.wetLowPassHz == st.lastLowPassHz))
    {
        if (s.wetLowPassHz > 0.0f)
        {
            if (st.lowPassAmount <= 0.0f)
                st.wetLowPass[0].reset(), st.wetLowPass[1].reset();
            designLowPass(st.wetLowPass[0], r, s.wetLowPassHz, 0.7071);
            designLowPass(st.wetLowPass[1], r, s.wetLowPassHz, 0.7071);
        }
        st.lastLowPassHz = s.wetLowPassHz;
    }
    // Stored as gain minus one because render adds this share of the low band to the signal. -6 dB
    // gives about -0.499, and 0 dB gives exactly 0, which skips the addition.
    k.lowGainTarget = s.wetLowGainDb != 0.0f ? std::pow(10.0f, s.wetLowGainDb / 20.0f) - 1.0f : 0.0f;
    // 1256.6371 is 2 pi times 200, so the low band is split off by a one-pole filter at 200 Hz.
    k.shelf = static_cast<float>(1.0 - std::exp(-1256.6371 / r));

    // IR feed: the convolution runs on the block's own input, only for blocks that fit.
    if ((s.algorithm == 4 || st.latchedAlgorithm == 4) && blockSize >= n && n > 0)
    {
        const float* left = channels[0];
        const float* right = numChannels >= 2 ? channels[1] : channels[0];
        std::copy(left, left + n, workBuffer.getWritePointer(0));
        std::copy(right, right + n, workBuffer.getWritePointer(1));
        workSilent = false;
        // Without a ready impulse response the copied input is cleared, otherwise the dry signal
        // would come out as the wet one.
        if (irReady.load(std::memory_order_relaxed))
        {
            juce::dsp::AudioBlock<float> block(workBuffer.getArrayOfWritePointers(), 2, 0, static_cast<size_t>(n));
            irConvolution.process(juce::dsp::ProcessContextReplacing<float>(block));
        }
        else if (!workSilent)
        {
            workBuffer.clear();
            workSilent = true;
        }
    }

    // Algorithm latch and crossfade request.
    const bool wasConfigured = st.configured;
    // The first block jumps to the settings instead of gliding from the state's starting values,
    // so a reverb that has just been configured does not sweep its size, pre-delay or decay.
    if (!st.configured)
    {
        st.latchedAlgorithm = s.algorithm;
        st.latchedSize = s.size;
        latchTables(s.algorithm, s.size, true);
        st.lineLength = st.targetLineLength;
        st.smoothedDecay = s.decay;
        st.smoothedPreDelayMs = s.preDelayMs;
        st.smoothedMix = s.mix;
        st.smoothedDamp = s.damp;
        st.smoothedMod = s.mod;
        st.smoothedShimmer = s.shimmer;
        st.smoothedFreeze = s.freeze ? 1.0f : 0.0f;
        st.fadeGain = 1.0f;
        st.fadeDirection = 0;
        st.configured = true;
    }
    bool sizeCheck = true;
    if (s.algorithm != st.latchedAlgorithm)
    {
        // A request is taken only when no fade is running. If the setting changes again mid-fade,
        // the pending type is still completed; the mismatch is seen in a later block once the
        // fade-in ends, and starts another fade.
        if (st.fadeDirection == 0)
        {
            st.pendingAlgorithm = s.algorithm;
            st.fadeDirection = -1;
        }
        sizeCheck = false;
    }
    else
        sizeCheck = st.fadeDirection == 0;
    // Size changes wait for a running fade, whose rebuild reads the current size anyway. The
    // comparison is with the latched size, not the previous block's, so a slow drift still gets
    // through once it adds up to more than 0.002.
    if (sizeCheck && std::abs(s.size - st.latchedSize) > 0.002f)
    {
        st.latchedSize = s.size;
        latchTables(st.latchedAlgorithm, s.size, false);
    }

    k.controlGlide = coefficient(BlockCoefficients::controlGlideSeconds, r);
    k.modulationGlide = coefficient(BlockCoefficients::modulationGlideSeconds, r);
    k.lineLengthGlide = coefficient(BlockCoefficients::lineLengthGlideSeconds, r);
    k.freezeGlide = coefficient(BlockCoefficients::freezeGlideSeconds, r);
    k.preDelayGlide = coefficient(BlockCoefficients::preDelayGlideSeconds, r);
    k.trimGlide = coefficient(BlockCoefficients::trimGlideSeconds, r);
    k.energyFollow = coefficient(BlockCoefficients::energyFollowSeconds, r);
    k.gainGlide = coefficient(BlockCoefficients::gainGlideSeconds, r);
    // The peak of the input energy, and the legacy freeze energy reading, fall with a 0.3 s time
    // constant.
    k.energyPeakDecay = static_cast<float>(std::exp(-1.0 / (0.3 * r)));
    // Each half of the algorithm crossfade lasts 40 ms, 1920 samples at 48 kHz.
    k.fadeStep = static_cast<float>(1.0 / (0.04 * r));
    k.styleFadeStep = static_cast<float>(1.0 / (BlockCoefficients::styleFadeSeconds * r));

    const int type = st.latchedAlgorithm;
    const bool algorithmic = type >= 0 && type <= 3;
    const float sh16 = std::pow(std::max(st.smoothedShimmer, 0.0f), 1.6f);

    // Shimmer energy correction.
    st.normalisationGainTarget = 1.0f;
    // Estimates the shimmer layer's level from the tank's mean loop gain and turns it down when
    // the estimate passes 1.618. Type 0 with a 65.7 ms mean delay, shimmer 1 and decay 4 gives T =
    // 8.8, g = 0.950 and e = 1.95, so the gain target is 0.83. It never rises above 1.
    if (st.smoothedShimmerOn > 1e-4f && st.smoothedFreeze < 0.999f && algorithmic)
    {
        float sum = 0.0f;
        for (float len : st.lineLength)
            sum += len;
        const double meanDelay = sum / (8.0 * r);
        const double T = std::max(st.smoothedDecay, 0.1f) * (1.2 * sh16 + 1.0);
        const double y = std::clamp((T - 1.0) / 9.0, 0.0, 1.0);
        const double z = (0.22 * y + 0.42) * typeWeight(type);
        const double g = std::pow(10.0, -3.0 * meanDelay / T);
        const double e = z * sh16 / std::sqrt(std::max(1.0 - g * g, 1e-6));
        if (e > 1.6179169)
            st.normalisationGainTarget = static_cast<float>(1.6179169 / e);
    }

    // Reference match: never louder than the rig's reference decay and size would ring.
    k.referenceGainTarget = 1.0f;
    if (s.referenceDecay > 0.0f && !s.freeze && algorithmic
        && (std::abs(s.decay - s.referenceDecay) > 0.01f || std::abs(s.size - s.referenceSize) > 0.002f))
    {
        float sum = 0.0f;
        for (float len : st.targetLineLength)
            sum += len;
        const double W = sum / (8.0 * r);
        const double o = sizeOffset(type);
        // Line length is proportional to offset + 1.1 size, so the mean delay at the reference
        // size follows by scaling W, with no second table to build.
        const double Z = W * (o + 1.1 * s.referenceSize) / std::max(o + 1.1 * s.size, 0.001);
        const double m = 1.2 * sh16 * st.smoothedShimmerOn + 1.0;
        const double d = std::max(s.decay, 0.1f);
        const double T1 = std::min(std::max(20.0, d), d * m);
        const double d2 = std::max(s.referenceDecay, 0.1f);
        const double T2 = std::min(std::max(20.0, d2), d2 * m);
        const double g1 = std::pow(10.0, -3.0 * W / T1), g2 = std::pow(10.0, -3.0 * Z / T2);
        // A loop with gain g builds up energy as 1 / (1 - g * g), so the root of the ratio matches
        // levels. With a 65.7 ms mean delay, decay 8 against a reference of 2 gives sqrt(0.107 /
        // 0.365), about 0.54. A shorter decay would give more than 1 and is held at 1.
        k.referenceGainTarget =
            static_cast<float>(std::min(1.0, std::sqrt((1.0 - g1 * g1) / std::max(1.0 - g2 * g2, 1e-6))));
    }

    // Per-sample fall of wetPeak: 60 dB over the stretched decay, or no fall while frozen.
    // endOfBlockGuard measures the line inputs against this peak, so it has to fade no faster than
    // the tail it stands for.
    k.peakDecay =
        st.smoothedFreeze > 0.5f
            ? 1.0f
            : static_cast<float>(std::pow(
                10.0, -3.0 / (r * std::max(st.smoothedDecay, 0.1f) * (1.2 * sh16 * st.smoothedShimmerOn + 1.0))));
    // A first block after a reset has nothing of a layer left to cut.
    requestStyle(s.shimmerStyle, wasConfigured && algorithmic);
}

void ReverbEngine::render(float* const* channels, int numChannels, int n, const ReverbSettings& s) noexcept
{
    BlockCoefficients k;
    blockSetUp(s, channels, numChannels, n, k);
    const bool legacy = voicing == Voicing::legacy;
    const double r = sampleRate;
    const float rf = static_cast<float>(r);
    float* outLeft = channels[0];
    // With one channel this aliases the left buffer; the writes to outRight below are therefore
    // all behind the stereo test.
    float* outRight = numChannels >= 2 ? channels[1] : channels[0];
    const bool stereo = numChannels >= 2;
    float largestLineInput = 0.0f;
    bool diffusedNonFinite = false;

    for (int i = 0; i < n; ++i)
    {
        // The buffers are processed in place, so both inputs are read before any output of this
        // sample is written.
        const float L = outLeft[i];
        const float R = stereo ? outRight[i] : L;

        // Followers.
        st.smoothedDecay += k.controlGlide * (s.decay - st.smoothedDecay);
        st.smoothedMix += k.controlGlide * (s.mix - st.smoothedMix);
        st.smoothedDamp += k.controlGlide * (s.damp - st.smoothedDamp);
        st.smoothedShimmer += k.controlGlide * (s.shimmer - st.smoothedShimmer);
        st.smoothedShimmerOn += k.controlGlide * ((s.shimmerOn ? 1.0f : 0.0f) - st.smoothedShimmerOn);
        st.smoothedPreDelayMs += k.preDelayGlide * (s.preDelayMs - st.smoothedPreDelayMs);
        st.smoothedMod += k.modulationGlide * (s.mod - st.smoothedMod);
        st.smoothedFreeze += k.freezeGlide * ((s.freeze ? 1.0f : 0.0f) - st.smoothedFreeze);

        // Algorithm crossfade: out, rebuild at silence, back in.
        if (st.fadeDirection != 0)
        {
            st.fadeGain += static_cast<float>(st.fadeDirection) * k.fadeStep;
            if (st.fadeDirection < 0 && st.fadeGain <= 0.0f)
            {
                // The network is rebuilt while both its input and its output are multiplied by
                // zero. With the lines empty, lineLength can jump to its targets without the pitch
                // sweep that the glide would make.
                st.fadeGain = 0.0f;
                for (auto& line : coreLines)
                    line.clear();
                for (auto& d : coreDiffusers)
                    d.ring.clear();
                resetSections();
                st.lineState = {};
                st.latchedAlgorithm = st.pendingAlgorithm;
                st.latchedSize = s.size;
                latchTables(st.latchedAlgorithm, s.size, true);
                st.lineLength = st.targetLineLength;
                st.fadeDirection = 1;
            }
            else if (st.fadeDirection > 0 && st.fadeGain >= 1.0f)
            {
                st.fadeGain = 1.0f;
                st.fadeDirection = 0;
            }
        }

        const int type = st.latchedAlgorithm;
        const float fr = st.smoothedFreeze;
        const float on = st.smoothedShimmerOn;
        // The mix never removes the dry signal: at mix 1 it is still passed at half level.
        const float dry = 1.0f - 0.5f * st.smoothedMix;
        const float typeFactor = type == 1 ? 0.9f : 0.7f;
        // Type 2 has fixed damping. Elsewhere a damp of 0 to 1 maps to q of 0.15 to 0.9, a corner
        // from 15525 Hz down to 3150 Hz when not frozen.
        const float q = type == 2 ? 0.3f : 0.75f * st.smoothedDamp + 0.15f;

        if (legacy)
        {
            // The follower only approaches 1, so 0.999 counts as frozen. The counter stops at 2^30
            // to keep a very long freeze from overflowing it.
            if (fr > 0.999f)
                st.frozenSamples = std::min(st.frozenSamples + 1, 1 << 30);
            else
            {
                st.frozenSamples = 0;
                st.freezeGainCorrection = 1.0f;
            }
        }
        deriveDecay(derived, st.smoothedDecay, st.smoothedShimmer, on, fr, q, st.shimmerStyleLatch, r, legacy);
        const float dampCoef = derived.dampCoef;
        const float T = derived.decayTime;
        follow(st.wetGain, k.referenceGainTarget, k.gainGlide, 1e-6f);
        follow(st.smoothedInputTrim, inputTrim, k.trimGlide, 1e-6f);

        if (type == 4)
        {
            // The IR type's tone pole is the damping pole (q = 0.75 damp + 0.15 for this type).
            const float a = dampCoef;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float c = workBuffer.getSample(ch, i);
                st.irToneState[static_cast<size_t>(ch)] = a * st.irToneState[static_cast<size_t>(ch)] + (1.0f - a) * c;
            }
            const float yL = st.fixedHighPass[0].processFloat(st.irToneState[0]);
            const float yR = st.fixedHighPass[1].processFloat(st.irToneState[1]);
            // This branch ends the sample early: the pre-delay, the tank and the freeze pad do not
            // advance for type 4, and wetGain is not applied. The wet signal comes from
            // workBuffer, which blockSetUp filled for this block.
            const float g = st.fadeGain * st.smoothedMix * 0.8f;
            if (stereo)
            {
                outLeft[i] = yL * g + L * dry;
                outRight[i] = yR * g + R * dry;
            }
            else
                outLeft[i] = g * 0.5f * (yL + yR) + L * dry;
            continue;
        }

        // Mono input, raised towards the channels' energy when they cancel.
        float m = 0.5f * (L + R);
        {
            // Falls back to 0.02 when the coefficient has not been set; a zero would leave the
            // envelopes still.
            const float kf = st.inputFollowerCoef > 0.0f ? st.inputFollowerCoef : 0.02f;
            st.inputEnvelope[0] += kf * std::abs(L) - kf * st.inputEnvelope[0];
            st.inputEnvelope[1] += kf * std::abs(R) - kf * st.inputEnvelope[1];
            st.sumEnvelope += kf * (std::abs(L + R) - st.sumEnvelope);
            const float e = st.inputEnvelope[0] + st.inputEnvelope[1];
            if (e >= 1e-8f)
            {
                // Near 1 when the channels agree and near 0 when they cancel. A signal on one side
                // only also gives 1, so it keeps the plain average. For L = 0.5 and R = -0.5 the
                // average is 0, but w settles at 1 and m becomes 0.5.
                const float c = st.sumEnvelope / e;
                if (c <= 0.995f)
                {
                    const float w = std::clamp((0.995f - c) * 1.0050251f, 0.0f, 1.0f);
                    float mag = 0.70710677f * std::sqrt(L * L + R * R);
                    const float sum = L + R;
                    // The energy has no sign, so it comes from the sum, or from the louder side
                    // when the sum is exactly zero, with L deciding a tie.
                    const bool negative = sum != 0.0f ? sum < 0.0f : (std::abs(L) >= std::abs(R) ? L < 0.0f : R < 0.0f);
                    if (negative)
                        mag = -mag;
                    m += w * (mag - m);
                }
            }
        }

        // End-of-phrase gate (the replacement and the legacy voicing run without it).
        float gate = 1.0f;
        if (!legacy && !isReplacement)
        {
            // Freeze keeps the gate open. On its release holdCount is zero, so silence is counted
            // at once, without the hold time.
            if (fr > 0.5f)
            {
                armed = heardInput = true;
                holdCount = silenceRun = 0;
            }
            else if (armed)
            {
                // Input at or above 1e-4, -80 dB, refills the hold. Only after the hold has run
                // out does silence count towards the release, and only if input was heard, so
                // silence before the first note does not shut the gate. Once shut, it ignores new
                // input; in this loop only freeze arms it again.
                if (std::max(std::abs(L), std::abs(R)) >= 1e-4f)
                {
                    heardInput = true;
                    holdCount = holdSamples;
                    silenceRun = 0;
                }
                else if (holdCount > 0)
                {
                    --holdCount;
                    silenceRun = 0;
                }
                else if (heardInput && ++silenceRun >= releaseSamples)
                {
                    armed = false;
                    silenceRun = holdCount = 0;
                    gate = 0.0f;
                }
            }
            else
                gate = 0.0f;
        }

        // Freeze closes the tank's input here. The factor 0.25 gives the network headroom and is
        // made up by the 4.0 in the wet gain at the output.
        float v = st.fadeGain * (1.0f - fr) * m * 0.25f * st.smoothedInputTrim;
        if (st.reentryRamp < 1.0f)
        {
            st.reentryRamp = std::min(1.0f, st.reentryRamp + st.reentryStep);
            // Raised cosine from 0 to 1, with a flat start and end: a ramp of 0.5 gives a gain of
            // 0.5. endOfBlockGuard restarts it after a reset so that the input returns without a
            // click.
            v *= 0.5f - 0.5f * std::cos(3.1415927f * st.reentryRamp);
        }
        // The gate acts on the write, so sound already inside the pre-delay still reaches the
        // tank. The write comes before the read, and the delay is held between one sample and 0.25
        // s.
        preDelayRing.write(v * gate);
        const double D = std::clamp(static_cast<double>(st.smoothedPreDelayMs) * 0.001 * r, 1.0, 0.25 * r);
        float x = cubicRingRead(preDelayRing, D);

        if (!legacy && on > 1e-4f && st.shimmerStyleLatch == 1)
            x = shimmerBeforeSpring(x, D, k);
        if (type == 3)
            for (int j = 4; j < 10; ++j)
                x = coreDiffusers[static_cast<size_t>(j)].process(x);
        // Measured before shimmerStyles and the diffusers, so the guard's bound rests on what
        // enters the network, not on what the network has built up.
        st.wetPeak = std::max(st.wetPeak * k.peakDecay, std::abs(x));
        follow(st.normalisationGain, st.normalisationGainTarget, k.gainGlide, 1e-6f);

        x = shimmerStyles(x, k);

        float d = x;
        for (int j = 0; j < 4; ++j)
            d = coreDiffusers[static_cast<size_t>(j)].process(d);
        // The lines refuse a non-finite input, but the diffusers' own loops would keep it for
        // good and the network would be fed nothing else from then on: the guard starts it again.
        diffusedNonFinite = diffusedNonFinite || !std::isfinite(d);

        // Eight damped, modulated lines through a Walsh-Hadamard feedback matrix.
        std::array<float, 8> o {};
        // At mod 1 and 48 kHz the depth is 14.4 samples. The oscillator is shifted to 0 to 2
        // below, so modulation only lengthens a line, by up to 28.8 samples, and the delay cannot
        // fall below the line length plus one.
        const float depth = st.smoothedMod * 0.0003f * rf * (legacy ? 1.0f - 0.6f * fr : 1.0f);
        const double lfoStep = (1.2 * st.smoothedMod + 0.3) / r;
        for (size_t j = 0; j < 8; ++j)
            st.lineLength[j] += (st.targetLineLength[j] - st.lineLength[j]) * k.lineLengthGlide;
        // Has to follow the length glide: gains are taken from the lengths as they move, which
        // keeps the decay time steady during a size change.
        deriveLineGains(derived, st.lineLength, T, rf);
        std::array<double, 8> lfo;
        for (size_t j = 0; j < 8; ++j)
        {
            const double phase = st.lfoPhase[j] + lfoStep * rateFactor[j];
            // One subtraction is enough to wrap, because a step is a tiny fraction of a turn.
            st.lfoPhase[j] = phase >= 1.0 ? phase - 1.0 : phase;
            lfo[j] = sineOfTurns(st.lfoPhase[j]);
        }
        // All eight lines are read before any is written, since the matrix mixes every output into
        // every input.
        for (size_t j = 0; j < 8; ++j)
        {
            float g = derived.lineGain[j];
            // Freeze blends the loss of each line towards a gain of about 1. The correction below
            // then trims it, so the held sound neither dies away nor grows.
            if (legacy)
                g = (1.0f - fr) * g + fr * st.freezeGainCorrection;
            const double delay = (lfo[j] + 1.0) * depth + st.lineLength[j] + 1.0;
            const float read = cubicRingRead(coreLines[j], delay);
            st.lineState[j] = dampCoef * st.lineState[j] + (1.0f - dampCoef) * read;
            o[j] = g * st.lineState[j];
        }
        if (legacy && st.frozenSamples >= 1)
        {
            float E = 0.0f;
            for (float ls : st.lineState)
                E += ls * ls;
            // The first frozen sample sets the energy directly; later ones smooth it, so the
            // reading does not have to climb from an old value.
            if (st.frozenSamples != 1)
                E = st.freezeEnergy + (E - st.freezeEnergy) * (1.0f - k.energyPeakDecay);
            st.freezeEnergy = E;
            // For the first half second the reference follows the energy and no correction is
            // made. After that the reference stays fixed for the rest of the freeze.
            if (st.frozenSamples < static_cast<int>(0.5 * r))
            {
                st.freezeReference = E;
                st.freezeGainCorrection = 1.0f;
            }
            else if (st.freezeReference > 1e-12f)
            {
                // The log ratio sets a very small gain offset, limited to 0.0015 either way.
                // Energy at twice the reference gives u = 0.002 * ln 0.5 = -0.0014, a target of
                // 0.9986, which is approached slowly enough not to be heard as pumping.
                const float u = 0.5f * 0.004f * std::log((st.freezeReference + 1e-20f) / (E + 1e-20f));
                const float target = u < -0.0015f ? 0.9985f : 1.0f + std::min(u, 0.0015f);
                st.freezeGainCorrection += (target - st.freezeGainCorrection) * 0.0005f;
            }
        }
        std::array<float, 8> h {};
        {
            const float c[4] = { o[0] + o[1] + o[2] + o[3], o[0] - o[1] + o[2] - o[3], o[0] + o[1] - o[2] - o[3],
                                 o[0] - o[1] - o[2] + o[3] };
            const float e[4] = { o[4] + o[5] + o[6] + o[7], o[4] - o[5] + o[6] - o[7], o[4] + o[5] - o[6] - o[7],
                                 o[4] - o[5] - o[6] + o[7] };
            for (size_t j = 0; j < 4; ++j)
            {
                h[j] = c[j] + e[j];
                h[j + 4] = c[j] - e[j];
            }
        }
        for (size_t j = 0; j < 8; ++j)
        {
            // 0.35355338 is 1 / sqrt 8, which makes the matrix orthonormal: it spreads energy
            // between the lines without adding any, so decay is set by the line gains and damping
            // alone. The input enters the two halves with opposite signs.
            float u = 0.35355338f * h[j] + (j < 4 ? 0.5f : -0.5f) * d;
            const float au = std::abs(u);
            // Peaks are taken before the limiter, so the guard sees the real overload and not the
            // limited value.
            peakLevel = std::max(peakLevel, au);
            largestLineInput = std::max(largestLineInput, au);
            if (au > 2.0f)
            {
                ++clipCount;
                // Soft limit above 2 that joins with equal slope and stays within 3: an input of 3
                // becomes 2.76. An infinite value ends at 3, while a NaN fails the test above and
                // is zeroed further down.
                u = std::copysign(2.0f + std::tanh(au - 2.0f), u);
            }
            // Rounding in this pair turns values far below 1e-20 into zero, which keeps slow
            // denormal numbers from circulating in the feedback loop.
            u += 1e-20f;
            u -= 1e-20f;
            if (!std::isfinite(u))
                u = 0.0f;
            coreLines[j].write(u);
        }
        // The even rows add up to sqrt 2 * (o[0] + o[1]) and the odd rows to sqrt 2 * (o[0] -
        // o[1]). The outputs are thus the sum and difference of the first two lines, and the other
        // lines are heard once the matrix has fed them through these.
        float wetL = 0.35355338f * (h[0] + h[2] + h[4] + h[6]);
        float wetR = 0.35355338f * (h[1] + h[3] + h[5] + h[7]);

        shimmerReturn(wetL, wetR, k);

        // Output stage.
        wetL = st.fixedHighPass[0].processFloat(wetL);
        wetR = st.fixedHighPass[1].processFloat(wetR);
        // The filter is blended in and out instead of switched. It runs only while the amount is
        // above zero, and the snap to exactly zero lets blockSetUp clear its state before the next
        // use.
        follow(st.highPassAmount, st.lastHighPassHz > 0.0f ? 1.0f : 0.0f, k.gainGlide, 1e-5f);
        if (st.highPassAmount > 0.0f)
        {
            wetL += (st.wetHighPass[0].processFloat(wetL) - wetL) * st.highPassAmount;
            wetR += (st.wetHighPass[1].processFloat(wetR) - wetR) * st.highPassAmount;
        }
        follow(st.lowPassAmount, st.lastLowPassHz > 0.0f ? 1.0f : 0.0f, k.gainGlide, 1e-5f);
        if (st.lowPassAmount > 0.0f)
        {
            wetL += (st.wetLowPass[0].processFloat(wetL) - wetL) * st.lowPassAmount;
            wetR += (st.wetLowPass[1].processFloat(wetR) - wetR) * st.lowPassAmount;
        }
        // Runs even at zero gain, so the low band is already up to date when the gain starts to
        // move.
        st.lowShelfState[0] += (wetL - st.lowShelfState[0]) * k.shelf;
        st.lowShelfState[1] += (wetR - st.lowShelfState[1]) * k.shelf;
        follow(st.lowGain, k.lowGainTarget, k.gainGlide, 1e-6f);
        if (st.lowGain != 0.0f)
        {
            wetL += st.lowGain * st.lowShelfState[0];
            wetR += st.lowGain * st.lowShelfState[1];
        }
        if (!legacy)
        {
            float padL = 0.0f, padR = 0.0f;
            // The pad analyses the wet signal before its own output is added, so it never captures
            // itself.
            freezePad(wetL, wetR, s.freeze, padL, padR);
            wetL += padL;
            wetR += padR;
        }
        // Stays active after the width is set to zero until the smoothed width has faded out, so
        // the image returns to the centre without a jump.
        if (stereo && (balanceWidth > 0.0f || st.smoothedBalanceWidth > 0.0f))
        {
            st.smoothedBalanceWidth += (balanceWidth - st.smoothedBalanceWidth) * k.trimGlide;
            if (st.smoothedBalanceWidth < 1e-5f && balanceWidth <= 0.0f)
                st.smoothedBalanceWidth = 0.0f;
            st.inputEnergy[0] += (L * L - st.inputEnergy[0]) * k.energyFollow;
            st.inputEnergy[1] += (R * R - st.inputEnergy[1]) * k.energyFollow;
            const float sum = st.inputEnergy[0] + st.inputEnergy[1];
            st.energyPeak = std::max(sum, st.energyPeak * k.energyPeakDecay);
            // The balance moves only while the input is above a tenth of its recent peak energy.
            // In tails and silence the last position holds.
            if (sum > 1e-10f && sum > 0.1f * st.energyPeak)
                st.balance = (st.inputEnergy[1] - st.inputEnergy[0]) / sum;
            st.smoothedBalance += (st.balance - st.smoothedBalance) * k.gainGlide;
            // Equal-power pan around pi / 4, where both gains are 1. Full right input at width 1
            // gives 1.8 * pi / 4, with gains of about 0.22 on the left and 1.40 on the right.
            const float theta = (st.smoothedBalance * 0.8f * st.smoothedBalanceWidth + 1.0f) * 0.7853982f;
            wetL *= 1.4142135f * std::cos(theta);
            wetR *= 1.4142135f * std::sin(theta);
        }
        const float wet = st.wetGain * st.fadeGain * st.smoothedMix * typeFactor * 4.0f;
        if (stereo)
        {
            outLeft[i] = L * dry + wetL * wet;
            outRight[i] = R * dry + wetR * wet;
        }
        else
            outLeft[i] = L * dry + wet * 0.5f * (wetL + wetR);
    }
    endOfBlockGuard(n, st.latchedAlgorithm == 4 ? 0.0f : largestLineInput, diffusedNonFinite);
}

// Decides once per block whether the network has to start again: at once for a non-finite value,
// or after a sustained overload. X is the block's largest line input before limiting; render
// passes 0 for type 4, which does not use the lines.
void ReverbEngine::endOfBlockGuard(int numSamples, float X, bool networkInputNonFinite) noexcept
{
    const double r = sampleRate;
    bool bad = networkInputNonFinite || !std::isfinite(st.layerOut[0]) || !std::isfinite(st.layerOut[1]);
    for (auto& ls : st.lineState)
    {
        if (std::abs(ls) < 1e-15f)
            ls = 0.0f;
        bad = bad || !std::isfinite(ls);
    }
    const bool changed = clipCount != st.lastClipCount || X > 1.5f;
    float sum = 0.0f;
    for (float len : st.lineLength)
        sum += len;
    const double meanDelay = sum / (8.0 * r);
    const double T = std::max(st.smoothedDecay, 0.1f)
                     * (1.2 * std::pow(std::max(st.smoothedShimmer, 0.0f), 1.6f) * st.smoothedShimmerOn + 1.0);
    const double g = std::pow(10.0, -3.0 * meanDelay / T);
    // The largest line input that the recent peak can explain, given how much the loop builds up.
    // With g * g = 0.902 it is about 25.6 times the peak; the floor of 1e-4 limits the factor to
    // 800.
    const float bound = static_cast<float>(8.0 / std::sqrt(std::max(1.0 - g * g, 1e-4)) * std::max(st.wetPeak, 1e-6f));
    const bool runaway = X > 0.05f && X > bound && st.smoothedFreeze <= 0.0f;
    if (runaway || changed)
        overloadRatio = std::max(overloadRatio, 8.0f * X / bound);
    // Both counters need an unbroken run: one block within the bound sets them back to zero. A
    // reset takes 0.3 s of runaway or four overloaded blocks in a row, so a single loud hit
    // passes.
    st.runawaySamples = runaway ? st.runawaySamples + numSamples : 0;
    st.overloadBlocks = (changed && X > bound) ? st.overloadBlocks + 1 : 0;
    st.lastClipCount = clipCount;
    if (bad || st.overloadBlocks >= 4 || st.runawaySamples >= static_cast<int>(0.3 * r))
    {
        // The peak and clip readings are carried across reset(). Setting lastClipCount to the same
        // count keeps the next block from taking old clips for new ones.
        const float keepPeak = peakLevel;
        const int keepClips = clipCount;
        reset();
        restartInputRamp();
        st.overloadBlocks = 0;
        ++guardResetCount;
        peakLevel = keepPeak;
        clipCount = st.lastClipCount = keepClips;
    }
}

} // namespace virn::dsp
