/*
 * Plays a block through a clean channel, a captured drive channel or a crossfade of both, then
 * through a chain of tone filters shared by the two. The channel choice lives in target, blend (0
 * clean, 1 drive) and hold, which carry a switch over as many blocks as it takes. The tone filters
 * work on a 32-sample grid that also runs on across blocks: on each grid point the gains move a
 * step, and the coefficients then ramp sample by sample to the new design. prepare has to run
 * before the first block, as it sizes the clean buffer and sets the ramps.
 */
#include "stages/amp/VirivuBxPath.h"

#include <algorithm>
#include <cmath>

namespace virn
{

VirivuBxPath::VirivuBxPath(const ParamResolver& r)
{
    p.channel = resolveParam(r, "qbChannel");
    p.freq = resolveParam(r, "qbFreq");
    p.eqOn = resolveParam(r, "qbEqOn");
    static const char* bandIds[9] { "qbEq1", "qbEq2", "qbEq3", "qbEq4", "qbEq5", "qbEq6", "qbEq7", "qbEq8", "qbEq9" };
    for (int i = 0; i < 9; ++i)
        p.bands[i] = resolveParam(r, bandIds[i]);
}

void VirivuBxPath::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    clean.prepare(rate);
    eq.sampleRate = rate;
    eq.smoothing = static_cast<float>(1.0 - std::exp(-32.0 / (0.015 * rate)));
    eq.reset();
    // playChannels copies a whole block in here, so a block may not be longer than the larger of
    // 32 and maxSubBlock.
    cleanBuffer.setSize(1, std::max(32, maxSubBlock), false, true, false);
    driveRamp.reset(rate, 0.08);
    driveRamp.setCurrentAndTargetValue(1.0f);
    // Starting fully on the selected channel keeps the first block from crossfading.
    target = p.channel.get() < 0.5f ? 0 : 1;
    blend = static_cast<float>(target);
    hold = 0;
    cleanRunning = false;
}

void VirivuBxPath::process(float* x, int n, const dsp::AmpKnobs& knobs, NamSlot& drive, bool swapAllowed,
                           bool switchSilent, bool& driveReset, bool& ranLastBlock) noexcept
{
    playChannels(x, n, knobs.gain, drive, swapAllowed, switchSilent, driveReset, ranLastBlock);
    // Has to precede the filtering: while the filters are undesigned, this call also designs them.
    updateToneTargets(knobs);
    runToneSection(x, n);
}

void VirivuBxPath::playChannels(float* x, int n, float gain, NamSlot& drive, bool swapAllowed, bool switchSilent,
                                bool& driveReset, bool& ranLastBlock) noexcept
{
    const int t = p.channel.get() < 0.5f ? 0 : 1;
    const bool mayJump = swapAllowed || switchSilent;
    // A pending reset is carried out only when a jump is allowed; otherwise a channel change takes
    // the crossfade below.
    if (mayJump && driveReset)
    {
        target = t;
        blend = static_cast<float>(t);
        hold = 0;
    }
    else if (t != target)
    {
        // From a settled CLEAN the capture gets 100 ms to settle before it is heard.
        hold = (t == 1 && blend == 0.0f) ? static_cast<int>(0.1 * rate) : 0;
        // A switch reversed halfway through a fade has no hold and turns back from the blend
        // reached so far.
        target = t;
    }

    const bool cleanSelected = target == 0;
    const bool cleanNeeded = cleanSelected || blend < 1.0f;
    float* c = cleanBuffer.getWritePointer(0);
    if (cleanNeeded)
    {
        // The clean channel is not run while drive plays alone, so its filter memory is out of
        // date when it returns.
        if (!cleanRunning)
            clean.restart(gain);
        // The clean channel works on a copy because x still has to feed the drive capture.
        std::copy(x, x + n, c);
        clean.process(c, n, gain);
        cleanRunning = true;
        if (cleanSelected && blend == 0.0f)
        {
            // The reset has been honoured (the channel jumped); a later switch to DRIVE waits
            // and crossfades as any switch does.
            if (mayJump)
                driveReset = false;
            std::copy(c, c + n, x);
            return;
        }
    }
    else
        cleanRunning = false;

    // 2.6 dB per knob unit: gain 7 gives +5.2 dB, a factor of about 1.82.
    const float driveGain = std::pow(10.0f, (gain - 5.0f) * 2.6f / 20.0f);
    if (std::abs(driveGain - driveRamp.getTargetValue()) > 1e-7f * driveGain)
        driveRamp.setTargetValue(driveGain);
    // The gain skips its 80 ms ramp when the drive starts afresh on a block that may jump, or when
    // it starts under a hold, where the mix gives it no weight yet.
    if ((mayJump && (driveReset || !ranLastBlock)) || (blend == 0.0f && hold > 0 && !ranLastBlock))
        driveRamp.setCurrentAndTargetValue(driveGain);
    // Cleared only now, because the ramp decision above still reads it.
    driveReset = false;
    ranLastBlock = true;
    for (int i = 0; i < n; ++i)
        x[i] *= driveRamp.getNextValue();
    // Takes the gain the ramp is heading for, not its momentary value; the floor keeps log10
    // finite.
    drive.driveDb = 20.0f * std::log10(std::max(driveGain, 1e-5f));
    drive.process(x, n, swapAllowed);

    if (!cleanNeeded)
        return;
    // A full fade takes 30 ms, 1440 samples at 48 kHz.
    const float step = static_cast<float>(1.0 / (0.03 * rate));
    const float pi = 3.14159265358979f;
    for (int i = 0; i < n; ++i)
    {
        // During a hold the blend stays at 0, so the capture runs but only the clean signal is
        // heard.
        if (hold > 0)
            --hold;
        else
            blend = std::clamp(blend + (target == 1 ? step : -step), 0.0f, 1.0f);
        // The raised cosine starts and ends the fade with zero slope: blend 0.25 gives a weight of
        // about 0.15, blend 0.5 gives 0.5.
        const float w = 0.5f - 0.5f * std::cos(pi * blend);
        x[i] = c[i] + (x[i] - c[i]) * w;
    }
}

void VirivuBxPath::updateToneTargets(const dsp::AmpKnobs& knobs) noexcept
{
    float t[dsp::BassAmpEq::numSections] {};
    t[0] = (knobs.bass - 5.0f) * 2.4f;
    t[1] = (knobs.mid - 5.0f) * 2.4f;
    t[2] = (knobs.treble - 5.0f) * 2.4f;
    const bool eqOn = p.eqOn.on();
    // The nine bands fill sections 6 to 14; sections 3 to 5 keep a target of 0 dB. Switching the
    // EQ off sends the bands to 0 dB, so they glide out rather than stop.
    for (int b = 0; b < 9; ++b)
        t[6 + b] = eqOn ? std::clamp(p.bands[b].get(), -12.0f, 12.0f) : 0.0f;
    // Tiny gains become exactly 0 because the bypass in runToneSection compares with 0: a bass
    // knob at 5.004 would ask for 0.0096 dB and counts as flat.
    for (int i = 0; i < dsp::BassAmpEq::numSections; ++i)
        eq.targetDb[i] = std::abs(t[i]) < 0.01f ? 0.0f : t[i];
    const int f = std::clamp(static_cast<int>(p.freq.get()), 0, 4);
    eq.middleFreqTarget = dsp::BassAmpEq::middleHz[f];

    if (!eq.designed)
    {
        // The first design takes the targets at once, with no glide from 0 dB.
        std::copy(eq.targetDb, eq.targetDb + dsp::BassAmpEq::numSections, eq.currentDb);
        eq.middleFreq = eq.middleFreqTarget;
        for (int i = 0; i < dsp::BassAmpEq::numSections; ++i)
        {
            eq.designSection(i);
            eq.rampCountdown[i] = 0;
        }
        eq.designed = true;
    }
}

// One step of the 32-sample grid: glide the gains (and the MIDDLE frequency), re-design what
// moved and ramp to the new coefficients over the next 32 samples.
void VirivuBxPath::stepToneSection() noexcept
{
    const float k = eq.smoothing;
    for (int i = 0; i < dsp::BassAmpEq::numSections; ++i)
    {
        const float before = eq.currentDb[i];
        float& current = eq.currentDb[i];
        current += (eq.targetDb[i] - current) * k;
        if (std::abs(eq.targetDb[i] - current) < 0.001f)
            current = eq.targetDb[i];
        bool changed = current != before;
        if (i == 1 && eq.middleFreq != eq.middleFreqTarget)
        {
            // Gliding the logarithm makes each step an equal share of the remaining interval: at
            // 48 kHz a move from 400 to 800 Hz first reaches about 412 Hz.
            const float f =
                std::exp(std::log(eq.middleFreq) + (std::log(eq.middleFreqTarget) - std::log(eq.middleFreq)) * k);
            eq.middleFreq = std::abs(f - eq.middleFreqTarget) < 0.05f ? eq.middleFreqTarget : f;
            changed = true;
        }
        if (!changed)
            continue;
        dsp::Biquad& s = eq.sections[i];
        const double old[5] { s.b0, s.b1, s.b2, s.a1, s.a2 };
        eq.designSection(i);
        const double now[5] { s.b0, s.b1, s.b2, s.a1, s.a2 };
        for (int c = 0; c < 5; ++c)
        {
            eq.rampTarget[i][c] = now[c];
            eq.rampStep[i][c] = (now[c] - old[c]) / 32.0;
        }
        // designSection wrote the new coefficients straight into the section; the old ones go back
        // in so that the ramp starts from what was playing.
        s.b0 = old[0];
        s.b1 = old[1];
        s.b2 = old[2];
        s.a1 = old[3];
        s.a2 = old[4];
        eq.rampCountdown[i] = 32;
        // A section coming back in starts as if it had passed its input unchanged.
        if (before == 0.0f && current != 0.0f)
        {
            // Unchanged passage means the past outputs equal the past inputs, which turns each b *
            // x - a * y into (b - a) * x. The old coefficients must already be back in place here.
            const double x1 = eq.inputHistory[i][0], x2 = eq.inputHistory[i][1];
            s.s2 = (s.b2 - s.a2) * x1;
            s.s1 = (s.b1 - s.a1) * x1 + (s.b2 - s.a2) * x2;
        }
    }
}

void VirivuBxPath::runToneSection(float* x, int n) noexcept
{
    int at = 0;
    while (at < n)
    {
        // A run never crosses a grid point: with the counter at 10, a block of 100 splits into 22,
        // 32, 32 and 14.
        const int run = std::min(n - at, 32 - eq.counter);
        if (eq.counter == 0)
            stepToneSection();
        float* r = x + at;
        for (int i = 0; i < dsp::BassAmpEq::numSections; ++i)
        {
            dsp::Biquad& s = eq.sections[i];
            float* h = eq.inputHistory[i];
            // Stored before the section filters r in place, and per section, since each one's
            // input is the output of those before it.
            if (run >= 2)
            {
                h[1] = r[run - 2];
                h[0] = r[run - 1];
            }
            else
            {
                h[1] = h[0];
                h[0] = r[0];
            }
            if (eq.currentDb[i] == 0.0f && eq.targetDb[i] == 0.0f)
            {
                // A skipped section would leave its ramp half done, so it takes the final
                // coefficients at once and the next re-design starts from them.
                if (eq.rampCountdown[i] > 0)
                {
                    s.b0 = eq.rampTarget[i][0];
                    s.b1 = eq.rampTarget[i][1];
                    s.b2 = eq.rampTarget[i][2];
                    s.a1 = eq.rampTarget[i][3];
                    s.a2 = eq.rampTarget[i][4];
                    eq.rampCountdown[i] = 0;
                }
                continue;
            }
            for (int j = 0; j < run; ++j)
            {
                if (eq.rampCountdown[i] > 0)
                {
                    // The last step copies the target, so rounding in the 32 additions cannot
                    // build up from ramp to ramp.
                    const bool last = --eq.rampCountdown[i] == 0;
                    const double* target = eq.rampTarget[i];
                    const double* step = eq.rampStep[i];
                    s.b0 = last ? target[0] : s.b0 + step[0];
                    s.b1 = last ? target[1] : s.b1 + step[1];
                    s.b2 = last ? target[2] : s.b2 + step[2];
                    s.a1 = last ? target[3] : s.a1 + step[3];
                    s.a2 = last ? target[4] : s.a2 + step[4];
                }
                r[j] = s.processFloat(r[j]);
            }
        }
        eq.counter = (eq.counter + run) % 32;
        at += run;
    }
    // Bypassed sections drop their memories, which no longer match the signal passing by.
    for (int i = 0; i < dsp::BassAmpEq::numSections; ++i)
        if (eq.currentDb[i] == 0.0f && eq.targetDb[i] == 0.0f)
            eq.sections[i].reset();
}

} // namespace virn
