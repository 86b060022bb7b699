/*
 * Runs each sample through four sections in series, a low shelf, a peak and two high shelves,
 * whose gains chase targets computed from the knobs once per block. process does the gliding and
 * calls design whenever a gain has moved. prepare has to come first, as it sets the rate and the
 * smoothing; like setPresenceFrequency it leaves the model at -1, so that the next block with
 * another model number jumps to its targets and designs.
 */
#include "stages/amp/ToneStack.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void ToneStack::prepare(double rate) noexcept
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    knobs = AmpKnobs {};
    knobs.model = -1;
    for (auto& s : sections)
        s.reset();
    for (auto& h : history)
        h = History {};
    // Share of the remaining distance covered per step: at 48 kHz 1 - exp(-32 / 720), about 0.043.
    smoothing = static_cast<float>(1.0 - std::exp(-32.0 / (0.015 * sampleRate)));
    counter = 0;
}

void ToneStack::setPresenceFrequency(double hz) noexcept
{
    if (hz == presenceFreq)
        return;
    presenceFreq = hz;
    knobs.model = -1;
}

void ToneStack::design() noexcept
{
    ++designs;
    const double fs = sampleRate;
    designAmpLowShelf(sections[0], fs, 110.0, currentDb[0]);
    designPeakingBiquad(sections[1], fs, 700.0, 0.7, currentDb[1]);
    designAmpHighShelf(sections[2], fs, 2500.0, currentDb[2]);
    designAmpHighShelf(sections[3], fs, presenceFreq, currentDb[3]);

    // The new coefficients take over as if they had filtered the recent samples themselves. Kept
    // as they were, the memories of the old design would step the output at every re-design: a
    // shelf holds about (1 - b0) times the input there, so a treble move on a low note crackled.
    for (int b = 0; b < 4; ++b)
    {
        Biquad& s = sections[b];
        const History& h = history[b];
        // s2 depends on the newest input and output alone, s1 also on the pair before.
        s.s2 = s.b2 * h.x1 - s.a2 * h.y1;
        s.s1 = s.b1 * h.x1 + s.b2 * h.x2 - s.a1 * h.y1 - s.a2 * h.y2;
    }
}

void ToneStack::process(float* x, int n, const AmpKnobs& k) noexcept
{
    // Knob 5 is flat; bass 7 asks for (7 - 5) * 2.4 = 4.8 dB.
    targetDb[0] = (k.bass - 5.0) * 2.4;
    targetDb[1] = (k.mid - 5.0) * 2.0;
    targetDb[2] = (k.treble - 5.0) * 2.4;
    targetDb[3] = (k.presence - 5.0) * 1.6;
    if (k.model != knobs.model)
    {
        knobs = k;
        std::copy(targetDb, targetDb + 4, currentDb);
        design();
    }
    else if (k.bass != knobs.bass || k.mid != knobs.mid || k.treble != knobs.treble || k.presence != knobs.presence)
        knobs = k;

    for (int i = 0; i < n; ++i)
    {
        // The counter runs on across blocks, so the glide keeps its speed whatever the block size.
        if (counter == 0
            && (currentDb[0] != targetDb[0] || currentDb[1] != targetDb[1] || currentDb[2] != targetDb[2]
                || currentDb[3] != targetDb[3]))
        {
            for (int b = 0; b < 4; ++b)
            {
                currentDb[b] += (targetDb[b] - currentDb[b]) * smoothing;
                // Landing exactly on the target ends the re-designs; a 4.8 dB move at 48 kHz gets
                // there after about 155 steps, 0.1 s.
                if (std::abs(targetDb[b] - currentDb[b]) < 0.005)
                    currentDb[b] = targetDb[b];
            }
            design();
        }
        counter = (counter + 1) % 32;
        float y = x[i];
        for (int b = 0; b < 4; ++b)
        {
            History& h = history[b];
            const double in = y;
            const double out = sections[b].process(in);
            h.x2 = h.x1;
            h.x1 = in;
            h.y2 = h.y1;
            h.y1 = out;
            y = static_cast<float>(out);
        }
        x[i] = y;
    }
}

} // namespace virn::dsp
