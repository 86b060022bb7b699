/*
 * Delays one or two channels in place through two circular lines with filtered, saturated
 * feedback. For a sample, process moves the smoothed settings, reads both lines, turns what it
 * read into feedback, then writes input plus feedback to the lines and mixes the output. Cut
 * filters are redesigned at block rate, while delay, feedback and mix move per sample. A negative
 * delay, mod or smoothed cut means unset, and the next process call takes the incoming setting
 * without a glide. prepare must come first; with empty lines process leaves the audio untouched.
 */
#include "stages/delay/DelayEngine.h"

#include "dsp/amp/FastTanh.h"
#include "dsp/modulation/TurnSine.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

void DelayEngine::prepare(double rate)
{
    sampleRate = rate;
    // Delay is limited to 2.5 s and modulation adds less than 8 ms for mod up to 1, so reads stay
    // inside the 2.6 s line.
    for (auto& l : lines)
        l.prepare(static_cast<int>(lineSeconds * rate) + 4);
    for (int k = 0; k < 2; ++k)
    {
        hiCut[k].reset();
        loCut[k].reset();
    }
    clearCutHistory();
    delay = -1.0;
    // The designed cuts are forgotten as well, because coefficients made for another rate must be
    // rebuilt; reset keeps them, as the rate is unchanged there.
    designedHiCut = designedLoCut = hiCutSmoothed = loCutSmoothed = -1.0f;
    lfoPhase = 0.0;
    crossfade = 1.0f;
}

void DelayEngine::reset() noexcept
{
    for (auto& l : lines)
        std::fill(l.data.begin(), l.data.end(), 0.0f);
    for (int k = 0; k < 2; ++k)
    {
        hiCut[k].reset();
        loCut[k].reset();
    }
    clearCutHistory();
    delay = -1.0;
    hiCutSmoothed = loCutSmoothed = -1.0f;
    // After a reset the input fades into the lines over 10 ms, so the repeats do not begin with a
    // step.
    inputRamp = 0.0f;
    crossfade = 1.0f;
    firstBlock = true;
}

void DelayEngine::clearCutHistory() noexcept
{
    for (int k = 0; k < 2; ++k)
        hiCutHistory[k] = loCutHistory[k] = CutHistory {};
}

// The memories the section would hold now had it always run with its present design.
void DelayEngine::restate(dsp::Biquad& s, const CutHistory& h) noexcept
{
    // Replays two update steps of a transposed direct form II section: the bracket in s1 is the s2
    // of one sample earlier.
    s.s2 = s.b2 * h.x1 - s.a2 * h.y1;
    s.s1 = s.b1 * h.x1 - s.a1 * h.y1 + (s.b2 * h.x2 - s.a2 * h.y2);
}

// Catmull-Rom read `d` samples before the next write slot (d = 1 is the newest sample).
float DelayEngine::read(const PowerOfTwoLine& line, double d) const noexcept
{
    // For d = 10.25, base is position - 11 and t is 0.75, which lands 10.25 samples back. The four
    // points run from base - 1 to base + 2, and the mask wraps negative indexes to the end of the
    // line.
    const int n = static_cast<int>(d);
    const double f = d - n;
    int base;
    double t;
    if (f > 0.0)
    {
        base = line.position - n - 1;
        t = 1.0 - f;
    }
    else
    {
        base = line.position - n;
        t = 0.0;
    }
    const float* y = line.data.data();
    const int m = line.mask;
    const double ym1 = y[(base - 1) & m], y0 = y[base & m], y1 = y[(base + 1) & m], y2 = y[(base + 2) & m];
    const double c1 = (y1 - ym1) / 2.0;
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - y2 / 2.0;
    const double c3 = (y2 - ym1) / 2.0 + 1.5 * (y0 - y1);
    return static_cast<float>(y0 + t * (c1 + t * (c2 + t * c3)));
}

void DelayEngine::process(float* const* channels, int numChannels, int numSamples, float delayMs, float feedbackArg,
                          float mixArg, float modArg, float hiCutHz, float loCutHz, bool pingPongOn,
                          float widthArg) noexcept
{
    if (numSamples <= 0 || lines[0].data.empty())
        return;
    const double rate = sampleRate;
    widthArg = std::clamp(widthArg, 0.0f, 1.0f);
    if (firstBlock)
    {
        pingPong = pingPongOn ? 1.0f : 0.0f;
        width = widthArg;
        firstBlock = false;
    }

    // The block length is in the exponent, so the 30 ms time constant holds for any block size:
    // 480 samples at 48 kHz give k = 0.28.
    const float k = static_cast<float>(1.0 - std::exp(-numSamples / (0.03 * rate)));
    if (hiCutSmoothed < 0.0f)
    {
        feedback = std::min(feedbackArg, 0.95f);
        mix = mixArg;
        hiCutSmoothed = hiCutHz;
        loCutSmoothed = loCutHz;
    }
    hiCutSmoothed += (hiCutHz - hiCutSmoothed) * k;
    loCutSmoothed += (loCutHz - loCutSmoothed) * k;
    if (std::fabs(hiCutSmoothed - designedHiCut) > 0.5f)
    {
        for (int s = 0; s < 2; ++s)
        {
            dsp::designLowPass(hiCut[s], rate, hiCutSmoothed, 0.6);
            // Must follow the design, since restate computes the memories from the new
            // coefficients.
            restate(hiCut[s], hiCutHistory[s]);
        }
        designedHiCut = hiCutSmoothed;
    }
    if (std::fabs(loCutSmoothed - designedLoCut) > 0.05f)
    {
        for (int s = 0; s < 2; ++s)
        {
            dsp::designHighPass(loCut[s], rate, loCutSmoothed, 0.6);
            restate(loCut[s], loCutHistory[s]);
        }
        designedLoCut = loCutSmoothed;
    }

    const double target = std::clamp(delayMs * 0.001 * rate, 1.0, 2.5 * rate);
    const double jump = 0.001 * rate;
    if (delay < 0.0)
        delay = target;
    if (crossfade >= 1.0f && std::fabs(target - delay) > jump)
    {
        previousDelay = delay;
        delay = target;
        crossfade = 0.0f;
    }

    const float crossfadeStep = static_cast<float>(1.0 / (0.08 * rate));
    const double g60 = std::exp(-1.0 / (0.06 * rate));
    const float s20 = static_cast<float>(1.0 - std::exp(-1.0 / (0.02 * rate)));
    const double s80 = 1.0 - std::exp(-1.0 / (0.08 * rate));
    const float rampStep = static_cast<float>(1.0 / (0.01 * rate));
    const float pingStep = static_cast<float>(1.0 / (0.04 * rate));
    if (mod < 0.0)
        mod = modArg;
    // Stays on after ping-pong is switched off until the morph has run back to 0; the choice holds
    // for the whole block.
    const bool pingPath = pingPongOn || pingPong > 0.0f;
    if (!pingPath)
        width = widthArg;
    const float fbTarget = std::min(feedbackArg, 0.95f);
    float* left = channels[0];
    float* right = numChannels >= 2 ? channels[1] : channels[0];

    for (int i = 0; i < numSamples; ++i)
    {
        mod += (modArg - mod) * s80;
        const double r = 0.25 + 1.5 * mod;
        // The first limit holds the change of read speed to 1.45 percent at any LFO rate, the
        // second is 4 ms times mod squared. At 48 kHz, mod 0.5 gives r = 1 and min(110.8, 48) = 48
        // samples; mod 1 gives r = 1.75 and min(63.3, 192) = 63.3.
        const double depth = std::min(0.0145 * rate / (2.0 * pi * r), 0.004 * rate * mod * mod);

        // The delay stands still during a crossfade; a target that moved on by more than 1 ms
        // starts the next one when this ends, so two read positions are enough.
        if (crossfade < 1.0f)
            crossfade = std::min(1.0f, crossfade + crossfadeStep);
        else if (std::fabs(target - delay) > jump)
        {
            previousDelay = delay;
            delay = target;
            crossfade = 0.0f;
        }
        else
            delay = delay * g60 + target * (1.0 - g60);

        feedback += (fbTarget - feedback) * s20;
        mix += (mixArg - mix) * s20;
        if (pingPath)
        {
            balance += (balanceTarget - balance) * s20;
            if (std::fabs(balance - balanceTarget) < 1e-6f)
                balance = balanceTarget;
            width += (widthArg - width) * s20;
            pingPong = std::clamp(pingPong + (pingPongOn ? pingStep : -pingStep), 0.0f, 1.0f);
        }

        lfoPhase += r / rate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
        const float dryGain = 1.0f - 0.4f * mix;
        if (inputRamp < 1.0f)
            inputRamp = std::min(1.0f, inputRamp + rampStep);
        const float R = (3.0f - 2.0f * inputRamp) * inputRamp * inputRamp;

        float y[2], fb[2];
        const bool fading = crossfade < 1.0f;
        double fadeIn = 1.0, fadeOut = 0.0;
        if (fading)
            fadeIn = std::sin(crossfade * pi / 2.0), fadeOut = std::cos(crossfade * pi / 2.0);
        // The right line's LFO runs a quarter turn ahead of the left one.
        const double ahead = lfoPhase + 0.25;
        const double lfo[2] = { dsp::sineOfTurns(lfoPhase), dsp::sineOfTurns(ahead >= 1.0 ? ahead - 1.0 : ahead) };
        for (int s = 0; s < 2; ++s)
        {
            const double offset = (lfo[s] + 1.0) * depth;
            // Below 2 samples the interpolation would reach the slot about to be overwritten,
            // which holds the oldest sample.
            double v = read(lines[s], std::max(2.0, delay + offset));
            if (fading)
                v = v * fadeIn + read(lines[s], std::max(2.0, previousDelay + offset)) * fadeOut;
            y[s] = static_cast<float>(v);
            const double high = hiCut[s].process(static_cast<double>(y[s]));
            const float cut = static_cast<float>(high);
            const double low = loCut[s].process(static_cast<double>(cut));
            const float filtered = static_cast<float>(low);
            // The histories must hold just what entered and left a section, so the low cut records
            // the float value it was fed.
            hiCutHistory[s].push(y[s], high);
            loCutHistory[s].push(cut, low);
            // The factors 1.25 and 0.8 cancel for small signals, leaving a loop gain of feedback;
            // loud repeats bend towards a ceiling of 1.25.
            fb[s] = 1.25f * dsp::fastTanh(0.8f * feedback * filtered);
        }

        const float xl = left[i], xr = right[i];
        if (!pingPath)
        {
            const float x[2] = { xl, xr };
            for (int s = 0; s < 2; ++s)
            {
                auto& line = lines[s];
                line.data[static_cast<size_t>(line.position)] = x[s] * R + fb[s];
                line.position = (line.position + 1) & line.mask;
            }
            left[i] = xl * dryGain + y[0] * mix;
            if (numChannels >= 2)
                right[i] = xr * dryGain + y[1] * mix;
            continue;
        }

        const float p = (3.0f - 2.0f * pingPong) * pingPong * pingPong;
        const float inL = xl * R, inR = xr * R, m = (inL + inR) * 0.5f;
        // At p = 1 the left line gets the mono sum plus the right line's feedback, and the right
        // line just the left's, so an input sounds left after one delay, right after two and left
        // after three.
        const float in[2] = { (inL + fb[0]) * (1.0f - p) + (m + fb[1]) * p, (inR + fb[1]) * (1.0f - p) + fb[0] * p };
        for (int s = 0; s < 2; ++s)
        {
            auto& line = lines[s];
            line.data[static_cast<size_t>(line.position)] = in[s];
            line.position = (line.position + 1) & line.mask;
        }
        if (numChannels >= 2)
        {
            // Width 1 gives c = 1.41 and sn = 0, the taps fully apart; width 0 gives c = sn = 1,
            // both taps equally on both sides.
            const double theta = (1.0 - width) * pi / 4.0;
            const float c = static_cast<float>(std::sqrt(2.0) * std::cos(theta));
            const float sn = static_cast<float>(std::sqrt(2.0) * std::sin(theta));
            float y0b = y[0];
            if (p > 0.0f && balance > 0.0f)
            {
                // The right tap has been through the feedback once more than the left, so scaling
                // the left by the feedback evens them out: at 0.5 the left tap is halved. The 0.1
                // floor keeps it audible with feedback near 0.
                const float g = feedback < 0.1f ? 0.1f : std::min(feedback, 0.95f);
                y0b = y[0] * (1.0f + balance * p * (g - 1.0f));
            }
            const float L = c * y0b + sn * y[1], Rr = sn * y0b + c * y[1];
            left[i] = xl * dryGain + mix * ((1.0f - p) * y[0] + p * L);
            right[i] = xr * dryGain + mix * ((1.0f - p) * y[1] + p * Rr);
        }
        else
            left[i] = xl * dryGain + mix * ((1.0f - p) * y[0] + p * (y[0] + y[1]));
    }
}

} // namespace virn
