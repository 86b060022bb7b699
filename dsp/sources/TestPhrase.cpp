/*
 * Renders fixed guitar and bass phrases from plucked strings, each string a delay line filled with
 * noise and averaged as it circulates. Each phrase function makes a silent buffer and a generator
 * with its own constant seed, then adds plucks at set times, so the result repeats from run to
 * run. The plucks of a phrase share that generator, so adding, removing or reordering one changes
 * the noise of those after it. The riff phrases also scale each group of notes to a stated peak,
 * and riffNotes reports onsets and levels from the same constants.
 */
#include "dsp/sources/TestPhrase.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{

constexpr std::uint64_t mask48 = (std::uint64_t(1) << 48) - 1;

// What sets a guitar string from a bass string: how dull the starting noise is, whether its offset
// is removed, and how long the closing fade lasts.
struct PluckShape
{
    int smoothingPasses;
    bool removeMean;
    int fadeSamples;
};

void addPluck(std::vector<float>& phrase, TestPhrase::Noise& noise, double start, int note, double duration,
              float amplitude, double decay, const PluckShape& shape)
{
    const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    // The pitch is rounded to a whole number of samples per period, so high notes are tuned more
    // coarsely than low ones.
    const long period = std::lround(TestPhrase::sampleRate / f);
    const size_t length = period < 3 ? 2 : size_t(period);
    std::vector<double> line(length);
    for (auto& v : line)
        v = noise.next();
    for (int pass = 0; pass < shape.smoothingPasses; ++pass)
    {
        // Each pass is a running average along the line that leaves the first sample as it is;
        // more passes take more treble out of the attack.
        double y = line[0];
        for (size_t i = 1; i < length; ++i)
        {
            y = (y + line[i]) * 0.5;
            line[i] = y;
        }
    }
    if (shape.removeMean)
    {
        // The averaging loop passes a constant offset with no loss but `decay`, so an offset left
        // in the noise would outlast the upper partials.
        double sum = 0.0;
        for (double v : line)
            sum += v;
        const double mean = sum / double(length);
        for (auto& v : line)
            v -= mean;
    }

    const long k0 = long(start * TestPhrase::sampleRate);
    // A note running past the end of the phrase is cut there and its fade moves forward with it.
    // `phrase` must hold numSamples values.
    const long n = std::min(long(duration * TestPhrase::sampleRate), long(TestPhrase::numSamples) - k0);
    size_t index = 0;
    for (long k = 0; k < n; ++k)
    {
        const double out = line[index];
        // The mean of this sample and the next, times `decay`, goes back for the following trip
        // round the line. High partials therefore die first, and a `decay` nearer 1 rings longer.
        line[index] = (line[(index + 1) % length] + out) * (decay * 0.5);
        // With a 400-sample fade the last sample is played at 1/400. A note shorter than the fade
        // starts below full level: 300 samples begin at 0.75.
        const double fade = k > n - shape.fadeSamples ? double(n - k) / shape.fadeSamples : 1.0;
        phrase[size_t(k0 + k)] += float(out * amplitude * fade);
        index = (index + 1) % length;
    }
}

// The riff phrases' layout: twelve riff hits, five single notes falling in level, a last chord.
constexpr int riffHits = 12;
// Hits last 0.18 s on a 0.2 s step, so each ends before the next. The groups do not overlap
// either, which keeps the peak set for one from being raised by another.
constexpr double riffStart = 0.1, riffStep = 0.2, riffHitLength = 0.18;
constexpr float riffPeakDb = -8.0f;
constexpr double singleStart = 3.0, singleStep = 0.6, singleLength = 0.45;
constexpr float singlePeaksDb[5] = { -18.0f, -21.0f, -24.0f, -27.0f, -30.0f };
constexpr double lastStart = 6.2, lastLength = 1.7;
constexpr float lastPeakDb = -10.0f;

// Adds what `play` writes into a scratch phrase to `phrase`, scaled to the given peak.
template <typename Play> void addAtPeak(std::vector<float>& phrase, float peakDb, Play&& play)
{
    // A separate buffer lets the peak be measured on this group alone. It is numSamples long, so
    // `phrase` must not be longer.
    std::vector<float> part(size_t(TestPhrase::numSamples), 0.0f);
    play(part);
    float peak = 0.0f;
    for (float v : part)
        peak = std::max(peak, std::abs(v));
    // A silent part has no peak to scale by, and dividing by it would spoil the phrase.
    if (!(peak > 0.0f))
        return;
    // -8 dB gives a peak of 0.398 and -30 dB one of 0.032, whatever amplitudes the plucks used;
    // their balance within the group is kept.
    const float scale = std::pow(10.0f, peakDb / 20.0f) / peak;
    for (size_t i = 0; i < phrase.size(); ++i)
        phrase[i] += part[i] * scale;
}

} // namespace

double TestPhrase::Noise::next() noexcept
{
    // A 48-bit linear congruential step. The upper 32 bits become a value from 0 to just under 1,
    // then -1 to just under 1.
    state = (state * 25214903917ull + 11ull) & mask48;
    const double unit = std::min(double(state >> 16) / 4294967296.0, 0.9999999);
    return unit * 2.0 - 1.0;
}

void TestPhrase::addGuitarPluck(std::vector<float>& phrase, Noise& noise, double start, int note, double duration,
                                float amplitude, double decay)
{
    addPluck(phrase, noise, start, note, duration, amplitude, decay, { 2, false, 400 });
}

void TestPhrase::addBassPluck(std::vector<float>& phrase, Noise& noise, double start, int note, double duration,
                              float amplitude, double decay, double bright)
{
    // `bright` acts as a switch, not a scale: above 0.5 the noise gets two smoothing passes,
    // otherwise six.
    addPluck(phrase, noise, start, note, duration, amplitude, decay, { bright > 0.5 ? 2 : 6, true, 600 });
}

std::vector<float> TestPhrase::guitar()
{
    static constexpr int chords[4][6] = {
        { 43, 47, 50, 55, 59, 67 }, { 48, 52, 55, 60, 64, 64 }, { 50, 57, 62, 66, 62, 66 }, { 40, 47, 52, 55, 59, 64 }
    };
    static constexpr int melody[16] = { 64, 67, 69, 71, 74, 71, 69, 67, 64, 62, 64, 67, 69, 67, 64, 62 };
    static constexpr int chug[3] = { 40, 47, 52 };

    std::vector<float> phrase(size_t(numSamples), 0.0f);
    Noise noise(11);
    double t = 0.05;
    for (int m = 0; m < 8; ++m)
    {
        // Eight rounds over four chords, so each chord is held for two rounds of two strums, 1.5 s
        // in all.
        const auto& chord = chords[m / 2];
        for (int s = 0; s < 6; ++s)
            addGuitarPluck(phrase, noise, t + 0.012 * s, chord[s], 0.8, 0.11f, 0.997);
        t += 0.375;
        for (int s = 5; s >= 0; --s)
            addGuitarPluck(phrase, noise, t + 0.012 * s, chord[s], 0.8, 0.08f, 0.997);
        t += 0.375;
    }
    // Notes last 0.3 s on a 0.22 s step, so neighbours overlap by 0.08 s.
    for (int i = 0; i < 16; ++i)
        addGuitarPluck(phrase, noise, 6.2 + 0.22 * i, melody[i], 0.3, 0.28f, 0.997);
    // The lower decay and 0.14 s length make these short, damped strokes with a gap before the
    // next.
    for (int i = 0; i < 24; ++i)
        for (int note : chug)
            addGuitarPluck(phrase, noise, 10.0 + 0.1875 * i, note, 0.14, 0.16f, 0.985);
    for (int s = 0; s < 6; ++s)
        addGuitarPluck(phrase, noise, 14.6 + 0.015 * s, chords[3][s], 1.4, 0.11f, 0.998);
    return phrase;
}

std::vector<float> TestPhrase::bass()
{
    static constexpr int roots[8] = { 28, 28, 33, 33, 31, 31, 26, 33 };
    static constexpr int run[12] = { 28, 30, 31, 32, 33, 35, 36, 37, 38, 40, 43, 45 };

    std::vector<float> phrase(size_t(numSamples), 0.0f);
    Noise noise(23);
    double t = 0.05;
    // Four notes per root, the third a fifth higher. The 32 steps of 0.1875 s end at 6.05 s, just
    // before the next section.
    for (int root : roots)
        for (int offset : { 0, 0, 7, 0 })
        {
            addBassPluck(phrase, noise, t, root + offset, 0.19, 0.9f, 0.9995, 0.0);
            t += 0.1875;
        }
    // Bit 2 of j changes every four notes, so the line alternates four of note 28 with four of
    // note 33.
    for (int j = 0; j < 24; ++j)
        addBassPluck(phrase, noise, 6.1 + 0.15 * j, (j & 4) == 0 ? 28 : 33, 0.14, 0.8f, 0.999, 1.0);
    for (int i = 0; i < 12; ++i)
        addBassPluck(phrase, noise, 9.8 + 0.3 * i, run[i], 0.3, 0.85f, 0.9995, 0.0);
    addBassPluck(phrase, noise, 13.5, 40, 0.25, 0.7f, 0.999, 1.0);
    addBassPluck(phrase, noise, 13.75, 52, 0.25, 0.6f, 0.999, 1.0);
    addBassPluck(phrase, noise, 14.1, 28, 1.8, 1.0f, 0.9998, 0.0);

    // The whole phrase is scaled by one factor, so the sections keep their relative levels.
    float peak = 0.0f;
    for (float v : phrase)
        peak = std::max(peak, std::abs(v));
    if (peak > 0.0f)
        for (auto& v : phrase)
            v *= 0.398f / peak;
    return phrase;
}

std::vector<float> TestPhrase::guitarRiff()
{
    static constexpr int roots[riffHits] = { 45, 45, 48, 50, 45, 45, 53, 52, 45, 45, 48, 43 };
    static constexpr int singles[5] = { 64, 62, 60, 59, 57 };
    static constexpr int chord[6] = { 45, 52, 57, 60, 64, 69 };

    std::vector<float> phrase(size_t(numSamples), 0.0f);
    Noise noise(37);
    // The riff is scaled as one group, so the accent on each fourth hit survives. interval / 7 is
    // an integer division giving 0, 1 and 1: fifth and octave both start 4 ms after the root.
    addAtPeak(phrase, riffPeakDb, [&](std::vector<float>& part) {
        for (int i = 0; i < riffHits; ++i)
            for (int interval : { 0, 7, 12 })
                addGuitarPluck(part, noise, riffStart + riffStep * i + 0.004 * (interval / 7), roots[i] + interval,
                               riffHitLength, (i % 4) == 0 ? 1.0f : 0.8f, 0.99);
    });
    // One call per note, as each has its own peak; a shared call would scale them all alike.
    for (int i = 0; i < 5; ++i)
        addAtPeak(phrase, singlePeaksDb[i], [&](std::vector<float>& part) {
            addGuitarPluck(part, noise, singleStart + singleStep * i, singles[i], singleLength, 1.0f, 0.997);
        });
    addAtPeak(phrase, lastPeakDb, [&](std::vector<float>& part) {
        for (int s = 0; s < 6; ++s)
            addGuitarPluck(part, noise, lastStart + 0.012 * s, chord[s], lastLength, 1.0f, 0.998);
    });
    // Shortened only now, because the plucks are written against the full numSamples length.
    phrase.resize(size_t(riffSamples));
    return phrase;
}

std::vector<float> TestPhrase::bassRiff()
{
    static constexpr int notes[riffHits] = { 33, 33, 45, 33, 36, 36, 38, 40, 33, 33, 31, 28 };
    static constexpr int singles[5] = { 40, 38, 36, 35, 33 };

    std::vector<float> phrase(size_t(numSamples), 0.0f);
    Noise noise(41);
    addAtPeak(phrase, riffPeakDb, [&](std::vector<float>& part) {
        // Even hits are bright and odd ones dull, so the riff alternates two attacks.
        for (int i = 0; i < riffHits; ++i)
            addBassPluck(part, noise, riffStart + riffStep * i, notes[i], riffHitLength, (i % 4) == 0 ? 1.0f : 0.8f,
                         0.999, (i & 1) == 0 ? 1.0 : 0.0);
    });
    for (int i = 0; i < 5; ++i)
        addAtPeak(phrase, singlePeaksDb[i], [&](std::vector<float>& part) {
            addBassPluck(part, noise, singleStart + singleStep * i, singles[i], singleLength, 1.0f, 0.9995, 0.0);
        });
    addAtPeak(phrase, lastPeakDb, [&](std::vector<float>& part) {
        addBassPluck(part, noise, lastStart, 28, lastLength, 1.0f, 0.9998, 0.0);
    });
    phrase.resize(size_t(riffSamples));
    return phrase;
}

std::vector<TestPhrase::RiffNote> TestPhrase::riffNotes()
{
    std::vector<RiffNote> notes;
    // Truncates seconds to samples just as addPluck does, so the listed onsets match the rendered
    // ones. The last chord is listed at its first string.
    const auto at = [](double seconds) { return int(seconds * sampleRate); };
    for (int i = 0; i < riffHits; ++i)
        notes.push_back({ at(riffStart + riffStep * i), riffPeakDb });
    for (int i = 0; i < 5; ++i)
        notes.push_back({ at(singleStart + singleStep * i), singlePeaksDb[i] });
    notes.push_back({ at(lastStart), lastPeakDb });
    return notes;
}

} // namespace virn::dsp
