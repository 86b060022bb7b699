/*
 * Renders the flanger sample by sample: smoothed controls and an LFO set a delay per channel, the
 * tap is damped and cleared of DC, and part of it returns to the line through a saturator. The
 * result is then widened, mixed with the dry reference and level-normalised. A requested mode
 * waits until the wet sound has faded out; the swap sets justSwitched, which lets delay, feedback
 * and damping jump for that one sample. prepare must size the lines before process does anything.
 */
#include "stages/mod/Flanger.h"

#include "dsp/delay/CubicDelayRead.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Returns the pole, not the smoothing gain: 12 kHz at 48 kHz gives about 0.21, and lower corners
// move it toward 1. Callers that need the gain take 1 minus this.
float onePole(double hz, double rate) noexcept { return static_cast<float>(std::exp(-twoPi * hz / rate)); }
float smoothstep(float x) noexcept { return x * x * (3.0f - 2.0f * x); }
} // namespace

float Flanger::rateFor(float knob, bool sync, double tempoBpm) noexcept
{
    if (sync)
    {
        static const double beats[7] = { 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5 };
        // The factor 6.99 keeps a knob at 1 on the last index. At 0.5 it gives 3, so 4 beats,
        // which at 120 BPM is 0.5 Hz.
        const int index = std::clamp(static_cast<int>(knob * 6.99f), 0, 6);
        return static_cast<float>(tempoBpm / 60.0 / beats[index]);
    }
    // Exponential from 0.03 Hz to 9 Hz; the middle of the knob gives about 0.52 Hz.
    return 0.03f * std::pow(300.0f, knob);
}

void Flanger::prepare(double rate)
{
    sampleRate = rate;
    // 40 ms plus 12 samples leaves room beyond the 35 ms limit that process puts on the delay:
    // 1932 against 1680 samples at 48 kHz.
    for (auto& l : line)
        sizeOrClearLine(l, static_cast<int>(0.04 * rate) + 12);
    reset();
}

void Flanger::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(line[c].data.begin(), line[c].data.end(), 0.0f);
        line[c].position = 0;
        delay[c] = static_cast<float>(0.002 * sampleRate);
        lfo1[c] = lfo2[c] = 0.5f;
        feedbackGain[c] = feedbackLow[c] = 0.0f;
        damp1[c] = damp2[c] = dcIn[c] = dcOut[c] = 0.0f;
        refDamp1[c] = refDamp2[c] = refDcIn[c] = refDcOut[c] = 0.0f;
        dampCoefficient[c] = 0.5f;
        inPower[c] = outPower[c] = 0.0f;
        dryMatch[c] = 1.0f;
        randomValue[c] = randomSmoothed[c] = previousPhase[c] = 0.0f;
        // A is the square root of a 4.5 dB gain, so the matched design and the bilinear one peak
        // equally. The bilinear design serves rates above 156 kHz and any case where the matched
        // design reports failure.
        const double f = std::min(6500.0, 0.49 * sampleRate);
        const double A = 1.2956866975170194;
        if (!(sampleRate / 24.0 <= 6500.0
              && designMatchedBiquad(peak[c], sampleRate, MatchedKind::general, { 1.0, f * A / 0.9, f * f }, f,
                                     A * 0.9)))
            designBilinearPeaking(peak[c], sampleRate, f, 0.9, 4.5);
        peak[c].reset();
    }
    designHighPass(sideHighPass, sampleRate, 160.0, 0.7071);
    sideHighPass.reset();
    phase = 0.0;
    regen = 0.0f;
    // Negative values mark MANUAL as unset, so the next process call takes its settings at once
    // instead of gliding. The mode is not reset, so a different requested mode still goes through
    // the fade.
    manual1 = manual2 = -1.0f;
    modeFade = 1.0f;
    justSwitched = matrixToggled = false;
}

void Flanger::process(float* const* channels, int numChannels, int n, const Settings& s) noexcept
{
    if (n <= 0 || line[0].data.empty())
        return;
    const int chans = std::clamp(numChannels, 1, 2);
    const double fs = sampleRate;
    requestedMode = s.mode;
    const float kParam = 1.0f - std::exp(-1.0f / static_cast<float>(0.025 * fs));
    const float kDelay = 1.0f - std::exp(-1.0f / static_cast<float>(0.0006 * fs));
    const float kPower = 1.0f - std::exp(-1.0f / static_cast<float>(0.1 * fs));
    const float kFeedback = 1.0f - std::exp(-1.0f / static_cast<float>(0.001 * fs));
    const float r = std::clamp(s.rateHz, 0.01f, 20.0f);
    const float kLfo = 1.0f - onePole(std::max(6.0f * r, 0.3f), fs);
    const float dc = onePole(40.0, fs);
    const float tzDamp = onePole(12000.0, fs);
    float fbT = std::clamp(0.95f * s.regen, -0.95f, 0.95f);
    if (s.regenNegative)
        fbT = -fbT;
    // The random glide shortens as the rate rises: 60 ms at 0.52 Hz, 15 ms at 10 Hz.
    const float randomTime = std::clamp(150.0f / std::max(s.rateHz, 0.05f), 2.0f, 60.0f) * 0.001f;
    const float kRandom = 1.0f - std::exp(-1.0f / static_cast<float>(randomTime * fs));
    // At 48 kHz, 0.06 ms is only 2.88 samples, so the three-sample floor applies.
    const float minDelay = std::max(static_cast<float>(0.00006 * fs), 3.0f);
    const float maxDelay = static_cast<float>(0.035 * fs);
    const float fadeOutStep = static_cast<float>(1.0 / (0.04 * fs));
    const float topDamp = static_cast<float>(std::min(0.45 * fs, 16000.0));
    const float tzReference = static_cast<float>(0.006 * fs);
    // Latched for the whole call: after a swap in mid-block, tests on mode change at once, while
    // the normal-only shaping follows from the next call.
    const int callMode = mode;
    const bool normalCall = callMode == normal;

    if (manual1 < 0.0f)
    {
        manual1 = s.manual;
        depth = s.depth;
        mix = s.mix;
        width = s.width;
    }

    for (int i = 0; i < n; ++i)
    {
        // A mode change fades through the level-matched dry signal.
        if (requestedMode == mode)
            modeFade = std::min(1.0f, modeFade + 0.5f * fadeOutStep);
        else
        {
            modeFade -= fadeOutStep;
            if (modeFade <= 0.0f)
            {
                modeFade = 0.0f;
                // True when exactly one of the two modes is the filter matrix. The LFO smoothers
                // then jump, because that mode parks them at 0.5.
                matrixToggled = (mode == filterMatrix) != (requestedMode == filterMatrix);
                mode = requestedMode;
                justSwitched = true;
            }
        }

        // MANUAL may not sweep the comb faster than 15 ms of delay per second.
        if (!manualLimit.matches(manual1, fs))
            manualLimit = { manual1, fs,
                            std::min(0.015f / static_cast<float>(0.25 * 3.871 * std::pow(48.0, manual1) * fs / 1000.0),
                                     static_cast<float>(1.0 / (0.8 * fs))) };
        // The first bound divides 0.015 samples per sample by the slope of the delay curve, where
        // 3.871 is ln 48; the second makes full travel last at least 0.8 s. At 0.45 and 48 kHz the
        // second is smaller, at 1 the first.
        const float limit = manualLimit.value;
        manual1 += std::clamp((s.manual - manual1) * kParam, -limit, limit);
        if (manual2 < 0.0f)
            manual2 = manual1;
        manual2 += (manual1 - manual2) * kParam;
        depth += (s.depth - depth) * kParam;
        mix += (s.mix - mix) * kParam;
        width += (s.width - width) * kParam;
        regen += (fbT - regen) * kParam;

        // The sweep; the filter matrix mode holds the comb still.
        if (mode != filterMatrix)
        {
            phase += r / fs;
            phase -= std::floor(phase);
        }

        if (!manualSpan.matches(manual2, fs))
            manualSpan = { manual2, fs, std::pow(48.0f, manual2) };
        // Spans 1 to 48, which the 0.25 ms base below turns into 0.25 to 12 ms.
        const float span = manualSpan.value;

        float wet[2] {}, dryRef[2] {};
        float res = 0.0f, sk[2] {};
        for (int c = 0; c < chans; ++c)
        {
            const float x = channels[c][i];
            // Full width puts the right channel half a cycle behind or ahead of the left.
            double phi = c == 1 ? phase + 0.5 * width : phase;
            phi -= std::floor(phi);
            const float fphi = static_cast<float>(phi);
            float l;
            if (mode == filterMatrix)
                l = 0.5f;
            else if (s.shape == sine)
                l = static_cast<float>(0.5 - 0.5 * std::cos(twoPi * phi));
            else if (s.shape == random)
            {
                // A falling phase means the cycle wrapped, so a new value is drawn. Both channels
                // draw from one generator, and the shift leaves 24 bits, which a float holds
                // exactly.
                if (fphi < previousPhase[c])
                {
                    randomState = randomState * 1664525u + 1013904223u;
                    randomValue[c] = static_cast<float>(randomState >> 8) * (1.0f / 16777216.0f);
                }
                randomSmoothed[c] += (randomValue[c] - randomSmoothed[c]) * kRandom;
                l = randomSmoothed[c];
            }
            else
                l = 1.0f - std::abs(2.0f * fphi - 1.0f);
            previousPhase[c] = fphi;

            if (justSwitched && matrixToggled)
                lfo1[c] = lfo2[c] = l;
            else
            {
                lfo1[c] += (l - lfo1[c]) * kLfo;
                lfo2[c] += (lfo1[c] - lfo2[c]) * kLfo;
            }
            float L = lfo2[c];
            // Bends the sweep toward its top: 0.5 becomes about 0.69.
            if (normalCall)
                L = 1.0f - std::pow(1.0f - std::clamp(L, 0.0f, 1.0f), 1.7f);

            float target;
            // The sweep is centred near the 6 ms reference so that it can cross it: with MANUAL at
            // 0.5 and full depth it runs from 0.12 to 11.88 ms.
            if (mode == throughZero)
                target = static_cast<float>(0.006 * fs)
                         * (1.0f + 0.25f * (manual2 - 0.5f) + 0.98f * depth * (2.0f * L - 1.0f));
            else
            {
                // e is in octaves, so full depth moves the delay by a factor of about 6 either
                // way.
                float e = mode == filterMatrix ? 0.0f : 2.6f * depth * (2.0f * L - 1.0f);
                if (normalCall)
                {
                    const float sw = std::clamp(2.0f * L - 1.0f, 0.0f, 1.0f);
                    e += 0.6f * depth * smoothstep(sw);
                }
                target = 0.25f * span * (c == 1 ? 1.0f + 0.06f * width : 1.0f) * std::exp2(e)
                         * static_cast<float>(fs / 1000.0);
            }
            target = std::clamp(target, minDelay, maxDelay);
            if (justSwitched)
                delay[c] = target;
            else
            {
                float move = (target - delay[c]) * kDelay;
                // At most 0.03 samples of movement per sample, which bounds the pitch shift of the
                // tap to about 3 percent.
                if (normalCall)
                    move = std::clamp(move, -0.03f, 0.03f);
                delay[c] += move;
            }

            float g = regen;
            if (normalCall)
            {
                res = std::min(std::abs(regen) / 0.3f, 1.0f);
                sk[c] = smoothstep(std::clamp((L - 0.6f) / 0.4f, 0.0f, 1.0f));
                const float sign = regen < 0.0f ? -1.0f : (regen > 0.0f ? 1.0f : 0.0f);
                // Near the top of the sweep the feedback is lifted toward 0.94, keeping its sign.
                // A regen of 0.475 reaches 0.94 at the peak; a regen of 0 stays 0.
                g = regen + sign * std::max(0.94f - std::abs(regen), 0.0f) * res * sk[c];
            }
            feedbackGain[c] = justSwitched ? g : feedbackGain[c] + (g - feedbackGain[c]) * kFeedback;

            float dampTarget = tzDamp;
            if (mode != throughZero)
            {
                const float delayMs = delay[c] * static_cast<float>(1000.0 / fs);
                // Longer delays are damped more: 16 kHz at 0.6 ms, down to the 7 kHz floor by 6
                // ms.
                const float f =
                    std::clamp(16000.0f * std::pow(0.6f / std::max(delayMs, 0.05f), 0.4f), 7000.0f, topDamp);
                dampTarget = onePole(f, fs);
            }
            dampCoefficient[c] =
                justSwitched ? dampTarget : dampCoefficient[c] + (dampTarget - dampCoefficient[c]) * 0.002f;

            const float k = dampCoefficient[c];
            const float tap = readCubic(line[c], delay[c]);
            damp1[c] = tap + (damp1[c] - tap) * k;
            damp2[c] = damp1[c] + (damp2[c] - damp1[c]) * k;
            dcOut[c] = (dcOut[c] + damp2[c] - dcIn[c]) * dc;
            dcIn[c] = damp2[c];
            wet[c] = dcOut[c];

            if (mode == throughZero)
            {
                // The reference passes the same damping and DC blocker with the same k, so it can
                // match the swept tap where the two delays meet.
                const float ref = readCubic(line[c], tzReference);
                refDamp1[c] = ref + (refDamp1[c] - ref) * k;
                refDamp2[c] = refDamp1[c] + (refDamp2[c] - refDamp1[c]) * k;
                refDcOut[c] = (refDcOut[c] + refDamp2[c] - refDcIn[c]) * dc;
                refDcIn[c] = refDamp2[c];
                dryRef[c] = refDcOut[c];
            }
            else
                dryRef[c] = x;

            float feedback = wet[c];
            if (normalCall)
            {
                const float swell = res * sk[c];
                // The loop's corner slides geometrically from topDamp to 1.8 kHz as the swell
                // grows: from 16 kHz, a swell of 0.5 gives about 5.4 kHz.
                if (!feedbackPole[c].matches(swell, fs))
                    feedbackPole[c] = { swell, fs,
                                        onePole(topDamp * std::pow(std::min(topDamp, 1800.0f) / topDamp, swell), fs) };
                feedbackLow[c] += (wet[c] - feedbackLow[c]) * (1.0f - feedbackPole[c].value);
                feedback = feedbackLow[c];
            }
            // Small signals pass at unity (1.25 times 0.8), while the tanh keeps what enters the
            // line within 0.8.
            writeLine(line[c], std::tanh(1.25f * (x + feedbackGain[c] * feedback)) * 0.8f);

            // Filtered in every mode to keep its state current, but used only in normal. It comes
            // after the line write, so the peak stays out of the feedback.
            const float peaked = peak[c].processFloat(wet[c]);
            if (normalCall)
                wet[c] = peaked;
        }

        if (chans == 2 && mode != throughZero)
        {
            const float mid = 0.5f * (wet[0] + wet[1]);
            // Only the side signal is high-passed, so the lows of the wet sound stay common to
            // both channels.
            const float side = sideHighPass.processFloat(0.5f * (wet[0] - wet[1]));
            wet[0] = mid + side;
            wet[1] = mid - side;
        }

        const bool pending = requestedMode != mode;
        for (int c = 0; c < chans; ++c)
        {
            const float x = channels[c][i];
            float w = mix * wet[c];
            if (mode == throughZero && regen < 0.0f)
                w = -w;
            const float G2base = 0.7f * (feedbackGain[c] * feedbackGain[c] - regen * regen) + regen * regen;
            const float G2 =
                normalCall ? G2base * (1.0f - 0.26f * (1.0f + 1.5f * regen * regen) * res * sk[c]) : G2base;
            const float z = mode == throughZero ? 0.9f * mix * (1.0f - mix) : 0.0f;
            // Estimates the power of the mix, with more regeneration counting as a louder wet
            // part. At mix 0.5 without feedback the sum is 0.4765, a gain of about 1.45; the 0.2
            // floor caps the gain near 2.24.
            const float norm =
                1.0f
                / std::sqrt(std::max((1.0f - mix) * (1.0f - mix) + 0.906f * mix * mix / (1.0f - 0.88f * G2) + z, 0.2f));
            const float y = ((1.0f - mix) * dryRef[c] + w) * norm * (normalCall ? 0.9772372245788574f : 1.0f);

            // Levels are tracked only outside a fade. The 1.5-step window then catches just the
            // first sample of a fade from full, so the dry match is fixed once; a nearly silent
            // input keeps the old one.
            if (modeFade >= 1.0f && !pending)
            {
                inPower[c] += (x * x - inPower[c]) * kPower;
                outPower[c] += (y * y - outPower[c]) * kPower;
            }
            else if (pending && modeFade >= 1.0f - 1.5f * fadeOutStep && inPower[c] > 1e-12f)
                dryMatch[c] = std::clamp(std::sqrt(outPower[c] / inPower[c]), 0.25f, 1.0f);
            const float d = dryMatch[c] * x;
            channels[c][i] = modeFade >= 1.0f ? y : d + (y - d) * smoothstep(modeFade);
        }
        // Cleared only after both channels have taken their jump.
        justSwitched = false;
    }
    sweepDisplay.store(std::clamp(lfo2[0], 0.0f, 1.0f), std::memory_order_relaxed);
}

} // namespace virn::dsp
