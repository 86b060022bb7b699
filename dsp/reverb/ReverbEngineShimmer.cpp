// The shimmer styles of the render path: which section makes the layer, what it is fed, how it
// returns; the AIR plate voice of styles 0 and 9.
#include "dsp/reverb/ReverbEngine.h"
#include "dsp/reverb/ReverbEngineBlock.h"
#include "dsp/reverb/ReverbTunings.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPiF = 6.2831855f;

// Fills the record from two tables matched by index, so a value and its field must sit at the same
// place in both: v[11] = 70, for example, lands in sizeMs. Counts and modes travel as floats
// because one array carries them all.
TankSettings styleThreeTank() noexcept
{
    TankSettings t;
    const float v[23] = { 22,    4000, 150, 0, 0.33f, 0, 150,  6000, 200, 1, 0, 70,
                          0.85f, 250,  0,   8, 2,     1, 1.5f, 700,  6,   0, 2 };
    float* fields[23] = { &t.decaySeconds, &t.dampHz,        &t.lineLowCutHz,     &t.lineModDepth,
                          &t.octaveGain,   &t.twelfthGain,   &t.shimmerLowCutHz,  &t.shimmerHighCutHz,
                          &t.shiftGrainMs, &t.width,         &t.presence,         &t.sizeMs,
                          &t.diffusion,    &t.inputLowCutHz, &t.diffuserModDepth, &t.lineCount,
                          &t.shiftMode,    &t.householder,   &t.lowDecaySeconds,  &t.lowSplitHz,
                          &t.lowBoostDb,   &t.alignSearchMs, &t.lowShelfOrder };
    for (int i = 0; i < 23; ++i)
        *fields[i] = v[i];
    return t;
}

// One step of a one-pole follower with separate speeds for up and down. From 0.2 towards 1.0 with
// rise 0.1 it moves to 0.28.
float followTwoWay(float value, float target, float rise, float fall) noexcept
{
    return value + (target - value) * (target > value ? rise : fall);
}
} // namespace

// Sets up sections by the bits in arrived. An FDN is configured here just when the latched style
// uses it; otherwise that is left to styleChange(), which does it on selection.
void ReverbEngine::configureArrivedSections(std::uint32_t arrived) noexcept
{
    if ((arrived & (secTankA | secEnsembleA)) != 0)
    {
        configureShimmerTanks();
        // Must follow configureShimmerTanks(): style 3 runs tankA on its own record, which the
        // general set-up would otherwise replace.
        if (voicing == Voicing::current && st.shimmerStyleLatch == 3)
            tankA.configure(styleThreeTank());
    }
    if ((arrived & (secTankC | secEnsembleB)) != 0)
        configureStyleSixSection();
    if (voicing == Voicing::legacy)
        return;
    const int style = st.shimmerStyleLatch;
    if ((arrived & secFdnA) != 0 && style == 5)
        fdnA.configure();
    if ((arrived & secFdnB) != 0 && style == 7)
        fdnB.configure();
    if ((arrived & secFdnC) != 0 && style == 8)
        fdnC.configure();
}

// Latches the style and prepares the sections it plays through. The layer should be unheard at
// this moment: requestStyle() calls this when the shimmer is off or the layer may not sound,
// stepStyleFade() at the bottom of the fade.
void ReverbEngine::styleChange(int style) noexcept
{
    const int old = st.shimmerStyleLatch;
    st.shimmerStyleLatch = style;
    if (voicing == Voicing::legacy)
    {
        if (style == 6)
        {
            configureStyleSixSection();
            resetSections();
        }
        return;
    }
    if (style == 3)
    {
        tankA.configure(styleThreeTank());
        resetSections();
    }
    else if (old == 3)
    {
        // tankA still holds style 3's record, so the ordinary shimmer settings are put back before
        // another style can use it.
        configureShimmerTanks();
        resetSections();
    }
    else if (style == 2 || style == 4)
        resetUsedSections(secPad);
    // Runs in addition to the branches above: going from 3 to 5 first restores the shimmer tanks
    // and then prepares fdnA.
    switch (style)
    {
    case 5:
        // If the section has not arrived yet, nothing is done here and configureArrivedSections()
        // configures it from the latched style.
        if (hasSections(secFdnA))
        {
            fdnA.configure();
            resetUsedSections(secFdnA);
            fdnA.reset();
        }
        break;
    case 7:
        if (hasSections(secFdnB))
        {
            fdnB.configure();
            resetUsedSections(secFdnB);
            fdnB.reset();
        }
        break;
    case 8:
        if (hasSections(secFdnC))
        {
            fdnC.configure();
            resetUsedSections(secFdnC);
            fdnC.reset();
        }
        break;
    case 9:
        resetUsedSections(secAirB);
        break;
    case 0:
        resetUsedSections(secAirA);
        break;
    case 6:
        configureStyleSixSection();
        resetSections();
        break;
    default:
        break;
    }
}

// Decides between an instant change and a fade through silence. While a fade-out runs, a further
// request just replaces pendingStyle, so the last one asked for wins and the fade goes on from its
// present value.
void ReverbEngine::requestStyle(int style, bool layerMaySound) noexcept
{
    // The comparison is negated so that a NaN in smoothedShimmerOn also takes the instant path.
    if (!layerMaySound || !(st.smoothedShimmerOn > 1e-4f))
    {
        // Nothing of the layer is heard: the new style takes over at once.
        if (!(style == st.shimmerStyleLatch))
            styleChange(style);
        st.styleFadeDirection = 0;
        st.styleFade = 1.0f;
        return;
    }
    if (!(style == st.shimmerStyleLatch))
    {
        st.pendingStyle = style;
        st.styleFadeDirection = -1;
    }
    else if (st.styleFadeDirection < 0)
    {
        // Asked back before the change was made: the same layer fades back in.
        st.styleScaleFrom = coreScale(style, st.smoothedShimmerOn);
        st.styleFadeDirection = 1;
    }
}

// Fades the old style down to 0, makes the change there, then fades the new one up to 1. With step
// 0.01 that is about 100 calls each way.
void ReverbEngine::stepStyleFade(float step) noexcept
{
    if (st.styleFadeDirection == 0)
        return;
    st.styleFade += static_cast<float>(st.styleFadeDirection) * step;
    if (st.styleFadeDirection < 0 && st.styleFade <= 0.0f)
    {
        st.styleFade = 0.0f;
        // Taken before styleChange() moves the latch: this is the core level the old style leaves
        // behind, from which shimmerReturn() glides to the new one.
        st.styleScaleFrom = coreScale(st.shimmerStyleLatch, st.smoothedShimmerOn);
        styleChange(st.pendingStyle);
        // The new style's section starts from silence: its layer comes in as it does when the
        // shimmer is switched on.
        st.shimmerFadeIn = 0.0f;
        st.styleFadeDirection = 1;
    }
    else if (st.styleFadeDirection > 0 && st.styleFade >= 1.0f)
    {
        st.styleFade = 1.0f;
        st.styleFadeDirection = 0;
    }
}

// Runs the prefilters in series, in double precision between stages. They keep state, so a sample
// must not pass twice; each path through shimmerStyles() calls this at most once.
float ReverbEngine::filterPrefilters(float x) noexcept
{
    double v = x;
    for (auto& f : st.prefilters)
        v = f.process(v);
    return static_cast<float>(v);
}

// Resets the sections when the layer is no longer finite, and sets layerActive, which tells
// shimmerReturn() that there is state to clear when the shimmer goes off. A NaN passes through
// tanh, so it is still found after the limiters.
void ReverbEngine::layerCheck(bool zero) noexcept
{
    if (!std::isfinite(st.layerOut[0]) || !std::isfinite(st.layerOut[1]))
    {
        resetSections();
        if (zero)
            st.layerOut = {};
    }
    st.layerActive = true;
}

// Adds the FFT layer straight to the signal, so it does not pass through layerOut or
// shimmerReturn().
float ReverbEngine::shimmerBeforeSpring(float x, double preDelaySamples, const BlockCoefficients&) noexcept
{
    if (!hasSections(secFft))
        return x;
    st.usedSections |= secFft;
    // The read point lies one frame nearer than the pre-delay. With a pre-delay of 4800 samples
    // and a frame of 2048 it reads 2752 back; a pre-delay shorter than the frame ends at the floor
    // of 1.
    const double D = std::clamp(preDelaySamples - fftStage.frameSize(), 1.0, 0.25 * sampleRate);
    const float y = fftStage.push(cubicRingRead(preDelayRing, D));
    return x + st.smoothedShimmer * st.smoothedShimmerOn * y;
}

// Leaves one sample of the layer in st.layerOut and returns the signal for the core. That signal
// equals x except in style 2, which mixes its pad into it.
float ReverbEngine::shimmerStyles(float x, const BlockCoefficients&) noexcept
{
    const float on = st.smoothedShimmerOn;
    if (on <= 1e-4f)
        return x;
    // A freeze of 1 makes amount 0, so nothing new is fed. shimmerReturn() applies the same three
    // factors again: with shimmer at 0.5 the feed is halved here and the return is halved there.
    const float amount = st.smoothedShimmer * on * (1.0f - st.smoothedFreeze);
    const int style = st.shimmerStyleLatch;
    // Sections still on their way: the core plays alone until they are in place.
    if (!hasSections(sectionsForStyle(style, voicing)))
    {
        // Cleared so that shimmerReturn() does not go on mixing the last sample of an earlier
        // layer.
        st.layerOut = {};
        return x;
    }

    // Legacy makes two layers here: style 6, and style 0 as the tank with ensemble but without
    // pad. In the current voicing the tank serves style 4 with both and style 3 with neither.
    if (voicing == Voicing::legacy)
    {
        if (style == 6)
            classicStyle(filterPrefilters(x), amount);
        else if (style == 0)
            tankStyle(filterPrefilters(x), amount, true, false);
        return x;
    }

    if (style == 2)
    {
        st.usedSections |= secPad;
        float a = 0.0f, b = 0.0f;
        // The pad takes x unfiltered. Its sides go to layerOut at a quarter, and their sum joins
        // the core's signal at 0.3 times amount: a = b = 0.5 with amount 1 adds 0.3 to x.
        downsampledStage.process(x, &a, &b);
        st.layerOut = { 0.25f * a, 0.25f * b };
        layerCheck(true);
        x += amount * 0.6f * 0.5f * (a + b);
        // The pad plays on after the note; the runaway guard must count it among what the
        // network is fed, or it takes the held chord for a runaway and cuts the sound.
        st.wetPeak = std::max(st.wetPeak, std::abs(x));
    }
    if (style == 5)
    {
        st.usedSections |= secFdnA;
        // ReverbFdn::process() adds to its outputs, and leaves them alone when it has to reset
        // itself, so they must start from zero.
        st.layerOut = {};
        fdnA.process(amount * filterPrefilters(x), st.layerOut[0], st.layerOut[1]);
        for (auto& v : st.layerOut)
            v = 0.6f * std::tanh(v / 0.6f);
        layerCheck(true);
    }
    if (style == 0 || style == 9)
    {
        // The plate works out its own feed from the smoothed controls and checks its own output,
        // so it gets the bare x and bypasses layerCheck(); layerActive is therefore set by hand.
        airPlate(style == 0 ? airA : airB, x);
        st.layerActive = true;
        return x;
    }
    if (style == 7 || style == 8)
    {
        st.usedSections |= style == 7 ? secFdnB : secFdnC;
        st.layerOut = {};
        (style == 7 ? fdnB : fdnC).process(amount * filterPrefilters(x), st.layerOut[0], st.layerOut[1]);
        for (auto& v : st.layerOut)
            v = 0.8f * std::tanh(v / 0.8f);
        layerCheck(true);
    }
    else if (style == 6)
        classicStyle(filterPrefilters(x), amount);
    else if (style == 3 || style == 4)
        tankStyle(filterPrefilters(x), amount, style == 4, style == 4);
    else if (style == 1)
        st.layerActive = true;
    return x;
}

// Plays tank C with its ensemble and lets the layer grow with how long a note is held. Two
// followers find the onset, timers set gain, feed and lift, and the input level sets the treble at
// the end. The timers add 1/r per sample, so they count seconds.
void ReverbEngine::classicStyle(float xf, float amount) noexcept
{
    st.usedSections |= secTankC | secEnsembleB;
    const float r = static_cast<float>(sampleRate);
    const float a = std::abs(xf);
    st.classicFast += (a - st.classicFast) * st.classicFastCoef;
    st.classicSlow += (st.classicFast - st.classicSlow) * st.classicSlowCoef;
    if (st.classicHold > 0)
        --st.classicHold;
    // classicHold has three states: above 0 it counts down after an onset, 0 waits until the fast
    // follower has settled under 1.1 times the slow one, and -1 is armed. Without the waiting
    // state one long attack could fire again as soon as the count ends.
    if (st.classicHold == 0 && st.classicFast < 1.1f * st.classicSlow)
        st.classicHold = -1;
    if (st.classicHold == -1 && st.classicFast > 1e-5f && st.classicFast > 2.0f * st.classicSlow)
    {
        // A new note keeps 41.3 percent of the time gathered so far: after 1 s held, the next
        // onset starts from 0.413 s, so a played line keeps part of its build-up.
        st.classicSustain *= 0.413f;
        st.classicActive *= 0.413f;
        st.classicPeak = st.classicFast;
        st.classicHold = static_cast<int>(0.08 * sampleRate);
        st.classicSince = 0.0f;
    }
    st.classicPeak = std::max(st.classicPeak, st.classicFast);
    // Held time grows while the envelope stays within about 18.5 dB of the note's peak;
    // classicActive uses a fixed floor instead.
    if (st.classicFast > 0.11920651f * st.classicPeak)
        st.classicSustain += 1.0f / r;
    if (st.classicFast > 1e-4f)
        st.classicActive += 1.0f / r;
    // Maps held time to a gain from 0.08 up to 1, reached at 1170.731 ms. Half of that time gives
    // about 0.65.
    const float g = 0.92f * std::pow(std::min(1.0f, st.classicSustain * 1000.0f / 1170.731f), 0.69f) + 0.08f;
    st.classicGain = followTwoWay(st.classicGain, g, st.classicGainRiseCoef, st.classicFallCoef);
    // Raised-cosine swell of the tank feed after an onset: 0.4 at the start, 0.7 after 196 ms, 1
    // from 392 ms on.
    const float q = 0.4f + 0.6f * (0.5f - 0.5f * std::cos(pi * std::min(1.0f, st.classicSince * 1000.0f / 392.13f)));
    st.classicSince += 1.0f / r;

    tankC.returnGain = 0.307f;
    tankC.feedbackGain = st.classicGain;
    float voices[SectionEnsemble::maxVoices] {};
    // Works on the shimmerOut left by the tank's previous call, since tankC.process() runs further
    // down; the injections must be in place before it.
    ensembleB.process(tankC.shimmerOut, voices);
    const int n = ensembleB.voiceCount();
    // Evens out the level across voice counts: 6 voices give 1, 24 give 0.5. The max guards the
    // division when there are none.
    const float s = std::sqrt(6.0f / static_cast<float>(std::max(n, 1)));
    const int m = std::max(tankC.activeLines(), 1);
    float sumL = 0.0f, sumR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        tankC.lineInjection[static_cast<size_t>(i % 2)][static_cast<size_t>((i / 2) % m)] +=
            std::tanh(2.4f * voices[i]) * st.classicGain * s * 0.5f;
        (i % 2 == 0 ? sumL : sumR) += voices[i] * s;
    }
    tankC.process(q * amount * st.normalisationGain * xf, &st.layerOut[0], &st.layerOut[1]);
    st.layerOut[0] += sumL * st.classicGain * 5.3333335f;
    st.layerOut[1] += sumR * st.classicGain * 5.3333335f;

    // A late lift: nothing until 1170.731 ms of active time, then a rise over a further 2735 ms to
    // at most 0.468 dB, a factor of about 1.055.
    const float y = (st.classicActive * 1000.0f - 1170.731f) / 2735.0f;
    const float liftTarget = y >= 0.0f ? std::pow(10.0f, 0.468f * std::min(1.0f, y) / 20.0f) : 1.0f;
    st.classicLift = followTwoWay(st.classicLift, liftTarget, st.classicLiftRiseCoef, st.classicFallCoef);
    st.layerOut[0] *= st.classicLift;
    st.layerOut[1] *= st.classicLift;

    st.classicLevel = followTwoWay(st.classicLevel, a, st.classicLevelRiseCoef, st.classicLevelFallCoef);
    const float level = 20.0f * std::log10(st.classicLevel + 1e-9f);
    // Linear in dB around -58.04: at that level the boost is 0, and it reaches plus or minus 9.173
    // dB at 5.454 dB above or below. The 1e-9 in the logarithm keeps silence finite, at -180 dB.
    const float u = (level + 58.04f) / 5.454f;
    const float boost = u < -1.0f ? -9.173f : 9.173f * std::min(1.0f, u);
    const float B = std::pow(10.0f, boost / 20.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        // classicShelf is a low-pass of the layer, so the difference is its treble, which B
        // scales; B = 1 changes nothing. The limiter comes last so that the boost is bounded too.
        st.classicShelf[c] += (st.layerOut[c] - st.classicShelf[c]) * st.classicShelfCoef;
        st.layerOut[c] += (st.layerOut[c] - st.classicShelf[c]) * (B - 1.0f);
        st.layerOut[c] = 1.2f * std::tanh(st.layerOut[c] / 1.2f);
    }
    layerCheck(true);
}

// Plays tank A, with ensemble and pad as asked, behind a gate that stops regeneration once the
// input has died away. Gains and injections must be set before tankA.process().
void ReverbEngine::tankStyle(float xf, float amount, bool withEnsemble, bool withPad) noexcept
{
    st.usedSections |= secTankA | (withEnsemble ? secEnsembleA : 0u) | (withPad ? secPad : 0u);
    st.tankEnv += (std::abs(xf) - st.tankEnv) * st.tankEnvCoef;
    if (st.tankPeak < st.tankEnv)
        st.tankPeak = st.tankEnv;
    else
        st.tankPeak += (st.tankEnv - st.tankPeak) * st.tankPeakFallCoef;
    // Quiet means more than 24 dB under the slowly falling peak. The gate starts to close after
    // 0.3 s of it without a break, 14400 samples at 48 kHz; one louder sample restarts the count.
    if (st.tankEnv < 0.063095726f * st.tankPeak)
        ++st.tankQuietCount;
    else
        st.tankQuietCount = 0;
    const float target = static_cast<double>(st.tankQuietCount) >= 0.3 * sampleRate ? 0.0f : 1.0f;
    st.tankGate = followTwoWay(st.tankGate, target, st.tankGateRiseCoef, st.tankGateFallCoef);

    float sumL = 0.0f, sumR = 0.0f;
    const int m = std::max(tankA.activeLines(), 1);
    tankA.feedbackGain = st.tankGate;
    if (withEnsemble)
    {
        tankA.returnGain = 0.3f;
        float voices[SectionEnsemble::maxVoices] {};
        ensembleA.process(tankA.shimmerOut, voices);
        const int n = ensembleA.voiceCount();
        const float s = std::sqrt(6.0f / static_cast<float>(std::max(n, 1)));
        for (int i = 0; i < n; ++i)
        {
            tankA.lineInjection[static_cast<size_t>(i % 2)][static_cast<size_t>((i / 2) % m)] +=
                std::tanh(2.4f * voices[i]) * st.tankGate * s * 0.5f;
            (i % 2 == 0 ? sumL : sumR) += voices[i] * s;
        }
    }
    else
        tankA.returnGain = 1.0f;
    float a = 0.0f, b = 0.0f;
    if (withPad)
    {
        downsampledStage.process(xf, &a, &b);
        // Amount scales the pad's output, not its input, so a level change acts at once on what is
        // already sounding in it.
        a *= amount;
        b *= amount;
        // Keeps the injected power independent of the line count: 8 lines get 0.177 each, whose
        // squares add up to 0.25.
        const float spread = 0.5f / std::sqrt(static_cast<float>(m));
        for (int j = 0; j < m; ++j)
        {
            tankA.lineInjection[0][static_cast<size_t>(j)] += std::tanh(a) * spread;
            tankA.lineInjection[1][static_cast<size_t>(j)] += std::tanh(b) * spread;
        }
    }
    tankA.process(amount * st.normalisationGain * xf, &st.layerOut[0], &st.layerOut[1]);
    st.layerOut[0] += sumL * st.tankGate * 7.5f * 0.33333334f + (withPad ? a * 0.25f : 0.0f);
    st.layerOut[1] += sumR * st.tankGate * 7.5f * 0.33333334f + (withPad ? b * 0.25f : 0.0f);
    for (auto& v : st.layerOut)
        v = 0.6f * std::tanh(v / 0.6f);
    layerCheck(false);
}

// Gain of the core under a style, moving linearly with on: at 0 it is 1 for every style, and style
// 6 at full on leaves 0.35.
float ReverbEngine::coreScale(int style, float on) const noexcept
{
    if (voicing == Voicing::legacy)
        return style == 6 ? 1.0f - 0.65f * on : 1.0f;
    // Styles 0 and 9 take the plate's hall level only while the shimmer sounds, as every other
    // style does: the core alone must not drop by the plate's share when the shimmer is off.
    switch (style)
    {
    case 0:
        return 1.0f - on * (1.0f - ReverbTunings::bowedAir().hall);
    case 9:
        return 1.0f - on * (1.0f - ReverbTunings::air().hall);
    case 5:
        return 1.0f - on * (1.0f - ReverbTunings::defaultFdn.hallG);
    case 7:
        return 1.0f - on * (1.0f - ReverbTunings::ether().hallG);
    case 8:
        return 1.0f - on * (1.0f - ReverbTunings::orch().hallG);
    case 6:
        return 1.0f - 0.65f * on;
    default:
        return 1.0f;
    }
}

// Sets the core's level, adds the layer and clears up once the shimmer is off. The style is read
// after stepping the fade, because that step may change the latch; styleFade is then 0, so the
// layer sample made by the old style adds nothing.
void ReverbEngine::shimmerReturn(float& outL, float& outR, const BlockCoefficients& b) noexcept
{
    stepStyleFade(b.styleFadeStep);
    const float on = st.smoothedShimmerOn;
    const int style = st.shimmerStyleLatch;
    if (on > 1e-4f)
        st.shimmerFadeIn = std::min(1.0f, st.shimmerFadeIn + 1.0f / static_cast<float>(0.3 * sampleRate));
    const float fade = st.shimmerFadeIn < 1.0f ? 0.5f - 0.5f * std::cos(pi * st.shimmerFadeIn) : 1.0f;
    float scale = coreScale(style, on);
    // On the way in, the core glides from the old style's level instead of jumping: from 0.35 to
    // 1, the scale is 0.675 at half fade.
    if (st.styleFadeDirection > 0)
        scale = st.styleScaleFrom + (scale - st.styleScaleFrom) * st.styleFade;
    outL *= scale;
    outR *= scale;
    const float k =
        st.styleFade * fade * (style == 6 ? 1.835f : 3.0f) * st.smoothedShimmer * on * (1.0f - st.smoothedFreeze);
    outL += k * st.layerOut[0];
    outR += k * st.layerOut[1];
    // layerActive is dropped so that the reset is not repeated for each silent sample, and the
    // zeroed fade lets the next switch-on start softly.
    if (on <= 1e-4f && st.layerActive)
    {
        resetSections();
        st.shimmerFadeIn = 0.0f;
        st.layerActive = false;
    }
}

// A plate whose output goes back in through the octave stage. The input passes the bow, pre-delay
// and four allpasses, joins the octave signal and drives two cross-coupled tank halves; taps from
// both make the stereo layer. layerOut is zeroed early so that the exit on a non-finite tank
// leaves silence.
void ReverbEngine::airPlate(AirShimmer& air, float x) noexcept
{
    st.usedSections |= &air == &airA ? secAirA : secAirB;
    const AirTuning& T = air.record();
    const float rate = static_cast<float>(air.sampleRate);
    // With size 1 and a decay of 2 s the gain is about 0.286. The 0.3 s floor avoids a division by
    // zero and the cap keeps the gain under 1.
    air.decayGain =
        std::clamp(std::pow(10.0f, T.size * 0.3627062f * -3.0f / std::max(st.smoothedDecay, 0.3f)), 0.0f, 0.97f);
    st.layerOut = {};
    const float on = st.smoothedShimmerOn;
    const float a = on > 1e-4f ? st.smoothedShimmer * on * (1.0f - st.smoothedFreeze) : 0.0f;
    const float feed = T.shim * std::clamp(a, 0.0f, 1.0f);

    float in = x;
    if (T.bowMs > 0.0f)
    {
        // env[0] follows the level quickly and env[1] follows it at the bow time, so their ratio
        // is small in an attack and near 1 in a held note: 0.1 over 0.5 passes the input at 0.2.
        auto& env = air.bowEnvelope;
        const float ax = std::abs(x);
        env[0] += (ax - env[0]) * (ax > env[0] ? 0.2f : 0.002f);
        const float slow = 1.0f - std::exp(-1.0f / (rate * T.bowMs * 0.001f));
        env[1] += (env[0] - env[1]) * (env[0] > env[1] ? slow : 0.01f);
        in = x * std::clamp(env[1] / std::max(env[0], 1e-6f), 0.0f, 1.0f);
    }
    air.preDelay.write(in);
    const float pre = cubicRingRead(air.preDelay, std::max(1.0f, rate * T.preMs * 0.001f));
    air.bandwidthState += T.bw * (pre - air.bandwidthState);

    const auto allpass = [&](int k, float v, float g) {
        auto& ap = air.allpasses[static_cast<size_t>(k)];
        const float y = ap.ring[ap.ring.writeIndex - ap.delay];
        const float w = v + g * y;
        ap.ring.write(w);
        return y - g * w;
    };
    float d = allpass(0, air.bandwidthState, T.inDiff1);
    d = allpass(1, d, T.inDiff1);
    d = allpass(2, d, T.inDiff2);
    d = allpass(3, d, T.inDiff2);

    // Uses the tank output of the previous call, which is what makes this loop computable.
    double e = air.octave.push((air.tankOut[0] + air.tankOut[1]) * 0.5f);
    for (auto* f : { &air.shimmerHighPass[0], &air.shimmerHighPass[1], &air.shimmerLowPass[0], &air.shimmerLowPass[1] })
        e = static_cast<float>(f->process(e));
    float ef = static_cast<float>(e);
    if (T.vibC > 0.0f)
    {
        air.vibratoRing.write(ef);
        const float step = twoPiF * T.vibHz / rate;
        air.vibratoPhase[0] += step;
        air.vibratoPhase[1] += 1.618f * step;
        for (auto& p : air.vibratoPhase)
            if (p > twoPiF)
                p -= twoPiF;
        // Pitch shift is the slope of the delay, so the swing for a given number of cents shrinks
        // as the vibrato gets faster: 10 cents at 5 Hz and 48 kHz give about 6.8 samples.
        const float depth1 = rate * (T.vibC / 1200.0f * 0.6931472f) / (twoPiF * T.vibHz * 1.3f);
        float swing2 = 0.0f;
        if (T.vib2Hz > 0.0f)
        {
            air.vibrato2Phase += twoPiF * T.vib2Hz / rate;
            if (air.vibrato2Phase > twoPiF)
                air.vibrato2Phase -= twoPiF;
            const float depth2 = rate * (T.vib2C / 1200.0f * 0.6931472f) / (twoPiF * T.vib2Hz);
            swing2 =
                (std::sin(air.vibrato2Phase) + 1.0f) * depth2 * (0.25f * std::sin(0.7f * air.vibratoPhase[0]) + 0.75f);
        }
        // The sine weights add up to 1, so the bracket cannot fall below 0; with depths that are
        // not negative the delay stays at 3 samples or more, behind the write point.
        const float delay =
            (1.0f + 0.7f * std::sin(air.vibratoPhase[0]) + 0.3f * std::sin(air.vibratoPhase[1])) * depth1 + 3.0f
            + swing2;
        ef = cubicRingRead(air.vibratoRing, delay);
    }
    air.modPhase += twoPiF * T.modHz / rate;
    if (air.modPhase > twoPiF)
        air.modPhase -= twoPiF;
    const float X = T.exc * air.rateScale;
    const float u = d + feed * ef;

    // One tank half: modulated allpass, delay, damping, decay gain, second allpass, second delay.
    // An offset of exactly 0 takes the plain integer read without interpolation.
    const auto half = [&](int ap, int decayAp, int ringIn, int ringOut, int side, float feedback, float offset) {
        auto& mod = air.allpasses[static_cast<size_t>(ap)];
        const float y4 = offset != 0.0f ? cubicRingRead(mod.ring, static_cast<double>(mod.delay) + offset)
                                        : mod.ring[mod.ring.writeIndex - mod.delay];
        const float v = air.decayGain * feedback + u - T.decDiff1 * y4;
        mod.ring.write(v);
        auto& first = air.tankRings[static_cast<size_t>(ringIn)];
        first.write(y4 + T.decDiff1 * v);
        const float r0 = first[first.writeIndex - air.tankLengths[static_cast<size_t>(ringIn)]];
        air.dampState[static_cast<size_t>(side)] += (1.0f - T.damp) * (r0 - air.dampState[static_cast<size_t>(side)]);
        const float out = allpass(decayAp, air.dampState[static_cast<size_t>(side)] * air.decayGain, T.decDiff2);
        auto& second = air.tankRings[static_cast<size_t>(ringOut)];
        second.write(out);
        return second[second.writeIndex - air.tankLengths[static_cast<size_t>(ringOut)]];
    };
    // Each half is fed by the other's output from the previous call. Sine and cosine keep the two
    // modulations a quarter turn apart.
    const float previous0 = air.tankOut[0], previous1 = air.tankOut[1];
    const float outA = half(4, 6, 0, 1, 0, previous1, X * std::sin(air.modPhase));
    const float outB = half(5, 7, 2, 3, 1, previous0, X * std::cos(air.modPhase));
    if (!std::isfinite(outA) || !std::isfinite(outB))
    {
        air.reset();
        return;
    }
    air.tankOut = { T.lim * std::tanh(outA / T.lim), T.lim * std::tanh(outB / T.lim) };

    // Tap lengths follow the sample rate and plate size: 266 at rateScale 1.5 and size 1 reads 399
    // back.
    const auto tap = [&](const ReverbRing& ring, int length) {
        const int back =
            std::max(1, static_cast<int>(std::lround(air.rateScale * static_cast<float>(length) * T.size)));
        return ring[ring.writeIndex - back];
    };
    const auto& A = air.tankRings[2];
    const auto& B = air.allpasses[7].ring;
    const auto& C = air.tankRings[3];
    const auto& D = air.tankRings[0];
    const auto& E = air.allpasses[6].ring;
    const auto& F = air.tankRings[1];
    // Each channel adds the delay rings of one half and subtracts those of the other, which sets
    // left and right apart although the plate has a mono input.
    const float left =
        tap(A, 266) + tap(A, 2974) - tap(B, 1913) + tap(C, 1996) - tap(D, 1990) - tap(E, 187) - tap(F, 1066);
    const float right =
        tap(D, 353) + tap(D, 3627) - tap(E, 1228) + tap(F, 2673) - tap(A, 2111) - tap(B, 335) - tap(C, 121);
    const float l = 0.6f * left, r = 0.6f * right;
    const float mid = 0.5f * (l + r), side = 0.5f * (l - r) * T.width;
    double oL = mid + side, oR = mid - side;
    if (T.body > 0.0f)
        for (size_t k = 0; k < 4; ++k)
        {
            oL = air.bodyPeaks[0][k].process(oL);
            oR = air.bodyPeaks[1][k].process(oR);
        }
    oL = air.dcBlock[0].process(oL);
    oR = air.dcBlock[1].process(oR);
    st.layerOut = { T.out * static_cast<float>(oL), T.out * static_cast<float>(oR) };
    if (!std::isfinite(st.layerOut[0]) || !std::isfinite(st.layerOut[1]))
    {
        air.reset();
        st.layerOut = {};
    }
}

} // namespace virn::dsp
