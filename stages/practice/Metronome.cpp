#include "stages/practice/Metronome.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn
{
namespace
{
constexpr float twoPi = 6.28318530717958647692f;

// A beat that falls on a sample is the host's on that sample; the count, summed sample by
// sample or taken from the host's position, can come out a hair below the step and would
// start it one sample late. Far less than a sample at any tempo and rate.
constexpr double hair = 1e-9;

const Metronome::Groove grooves[8] = {
    { "Click 4/4", "................", "................", "a...c...c...c...", 4, 4 },
    { "Click 3/4", "............", "............", "a...c...c...", 4, 3 },
    { "Rock", "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", 4, 4 },
    { "Half-time", "x.........x.....", "........x.......", "x.x.x.x.x.x.x.x.", 4, 4 },
    { "Funk", "x..x..x...x..x..", "....x..g.g..x..g", "xxxxxxxxxxxxxxxx", 4, 4 },
    { "Shuffle", "x.....x.x...", "...x.....x..", "x.xx.xx.xx.x", 3, 4 },
    { "Metal", "xxxxxxxxxxxxxxxx", "....x.......x...", "x...x...x...x...", 4, 4 },
    { "Ballad 6/8", "x.....x.....", "......x.....", "xxxxxxxxxxxx", 3, 4 },
};
} // namespace

const Metronome::Groove& Metronome::groove(int index) noexcept { return grooves[std::clamp(index, 0, 7)]; }

void Metronome::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    stepPos = 0.0;
    lastStep = lastSub = -1;
    tail = 0;
    resetVoices();
    beatOut.store(-1);
}

void Metronome::resetVoices() noexcept { tickAmp = kickAmp = snareAmp = hatAmp = clickAmp = 0.0f; }

// drand48's generator: 48-bit state, the top 32 bits of the product as the value.
float Metronome::noise() noexcept
{
    const uint64_t product = noiseSeed * 0x5DEECE66DULL + 11u;
    noiseSeed = product & ((uint64_t(1) << 48) - 1);
    const double u = double(uint32_t(product >> 16)) * (1.0 / 4294967296.0);
    return float(2.0 * std::min(u, 0.9999999) - 1.0);
}

void Metronome::process(float* const* work, int numChannels, int n, const Settings& s) noexcept
{
    if (s.on)
        tail = int(0.3 * rate);
    else if (tail > 0)
        tail -= n;
    else
    {
        stepPos = 0.0;
        lastStep = lastSub = -1;
        resetVoices();
        beatOut.store(-1, std::memory_order_relaxed);
        return;
    }

    const double tempo = std::clamp(s.tempoBpm, 1.0, 1000.0);
    const float g = s.on ? std::pow(10.0f, s.volumeDb / 20.0f) : 0.0f;
    const Groove& gr = groove(s.groove);
    const int subdivisions = std::clamp(s.subdivision, 0, 3) + 1;
    const int length = int(std::strlen(gr.kick));
    const int perBeat = gr.stepsPerBeat;
    lengthOut.store(length, std::memory_order_relaxed);
    const double delta = tempo / 60.0 * perBeat / rate;
    if (s.hostPlaying)
    {
        const double beats = s.hostBeat + double(s.startSample) * tempo / 60.0 / rate;
        double locked = std::fmod(beats * perBeat, double(length));
        if (locked < 0.0)
            locked += double(length);
        // A host that starts, locates or wraps its loop onto the very start of the step (or
        // subdivision) this count last played is playing that beat again: it sounds again.
        // Where the host only carries on from where this count had got to, nothing repeats;
        // that takes in a host that rounds its position (Ardour counts 1920 ticks a beat,
        // 0.8 ms at 40 BPM), so a gap of up to 2 ms is no jump. A host that lands well inside
        // another step has passed its start: the step's hit, played now, would fall between the
        // host's beats, so it counts as played and the count sounds from the next one. Up to
        // 10 ms in, the hit still sounds, as it always did for a host a little ahead.
        const double window = std::max(2.0, 0.002 * rate) * delta;
        const double late = std::max(window, 0.01 * rate * delta);
        double gap = std::abs(locked - stepPos);
        gap = std::min(gap, double(length) - gap);
        if (gap > window)
        {
            const double at = locked + hair;
            const int landed = int(at) % length;
            if (landed == lastStep)
            {
                if (at - std::floor(at) < delta)
                    lastStep = -1;
            }
            else if (at - std::floor(at) >= late)
            {
                lastStep = landed;
                beatOut.store(landed / perBeat, std::memory_order_relaxed);
            }
            const double subPos = at / perBeat * subdivisions;
            const int sub = int(std::floor(subPos));
            if (sub == lastSub)
            {
                if (subPos - sub < delta / perBeat * subdivisions)
                    lastSub = -1;
            }
            else if (subPos - sub >= late / perBeat * subdivisions)
                lastSub = sub;
        }
        stepPos = locked;
    }
    else if (stepPos >= double(length))
        stepPos = std::fmod(stepPos, double(length));

    // The position is counted in samples from where the count last took a new course (a host
    // position, a tempo, a groove or a reset), not summed sample by sample: a sum rounds at
    // every sample and drifts, a click late by a sample after half a minute at 96 kHz.
    if (delta != countDelta || stepPos != countFrom + double(countSamples) * countDelta)
    {
        countFrom = stepPos;
        countSamples = 0;
        countDelta = delta;
    }

    const float r = float(rate);
    const float kickDecay = std::exp(-1.0f / (0.18f * r));
    const float snareDecay = std::exp(-1.0f / (0.11f * r));
    const float hatDecay = std::exp(-1.0f / (0.03f * r));
    const float clickDecay = std::exp(-1.0f / (0.012f * r));
    const float pitchDecay = std::exp(-1.0f / (0.03f * r));
    const float hatCoef = std::exp(-twoPi * 7000.0f / r);
    const float snareF = twoPi * 1800.0f / r;

    for (int i = 0; i < n; ++i)
    {
        const int step = int(stepPos + hair) % length;
        if (step != lastStep)
        {
            lastStep = step;
            if (gr.kick[step] == 'x')
            {
                kickAmp = 1.0f;
                kickPhase = 0.0f;
                kickPitch = 1.0f;
            }
            if (gr.snare[step] == 'x')
                snareAmp = 1.0f;
            else if (gr.snare[step] == 'g')
                snareAmp = std::max(0.25f, snareAmp);
            const char top = gr.top[step];
            if (top == 'x')
                hatAmp = step % perBeat == 0 ? 0.8f : 0.45f;
            else if (top == 'a' || top == 'c')
            {
                clickAmp = 1.0f;
                clickPhase = 0.0f;
                clickFreq = top == 'a' ? 2500.0f : 1600.0f;
            }
            if (step % perBeat == 0)
                beatOut.store(step / perBeat, std::memory_order_relaxed);
        }
        if (subdivisions > 1)
        {
            const int k = int(std::floor((stepPos + hair) / perBeat * subdivisions));
            if (k != lastSub)
            {
                lastSub = k;
                if (k % subdivisions != 0)
                {
                    tickAmp = 1.0f;
                    tickPhase = 0.0f;
                }
            }
        }
        stepPos = countFrom + double(++countSamples) * delta;
        if (stepPos >= double(length))
        {
            stepPos -= double(length);
            countFrom = stepPos;
            countSamples = 0;
        }

        float out = 0.0f;
        if (tickAmp > 1e-4f)
        {
            tickPhase += twoPi * 1150.0f / r;
            out = 0.28f * tickAmp * std::sin(tickPhase);
            tickAmp *= clickDecay;
        }
        if (kickAmp > 1e-4f)
        {
            kickPhase += twoPi * (110.0f * kickPitch + 48.0f) / r;
            if (kickPhase > twoPi)
                kickPhase -= twoPi;
            out += 0.9f * kickAmp * std::sin(kickPhase);
            kickAmp *= kickDecay;
            kickPitch *= pitchDecay;
        }
        if (snareAmp > 1e-4f || hatAmp > 1e-4f)
        {
            const float w = noise();
            if (snareAmp > 1e-4f)
            {
                snareBand += snareF * (w - snareBand - 0.7f * snareLow);
                snareLow += snareF * snareBand;
                snarePhase += twoPi * 190.0f / r;
                if (snarePhase > twoPi)
                    snarePhase -= twoPi;
                out += snareAmp * (1.1f * snareBand + 0.3f * std::sin(snarePhase));
                snareAmp *= snareDecay;
            }
            if (hatAmp > 1e-4f)
            {
                hatState = hatCoef * hatState + (w - hatPrevNoise);
                out += 0.22f * hatAmp * hatState;
                hatAmp *= hatDecay;
            }
            hatPrevNoise = w;
        }
        if (clickAmp > 1e-4f)
        {
            clickPhase += twoPi * clickFreq / r;
            out += 0.5f * clickAmp * std::sin(clickPhase);
            clickAmp *= clickDecay;
        }
        work[0][i] += out * g;
        if (numChannels >= 2)
            work[1][i] += out * g;
    }
}

} // namespace virn
