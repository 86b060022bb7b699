/*
 * Measures the formant filters that the engine sets up and compares them with the vowel tables. A
 * test builds an engine at a chosen mode and vowel, lets it compute its coefficients, then copies
 * a bank, isolates one band and takes its impulse response. The peak's frequency and height, or
 * the width around it, are then read from that response. No audio passes through the engine
 * itself, so a patch change takes effect only when a test calls the formant update.
 */
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"
#include "dsp/synth/DavodoVowelTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::unique_ptr<DavodoEngine> engineAt(int mode, float vowel)
{
    auto e = std::make_unique<DavodoEngine>();
    e->prepare(rate);
    // A default patch with all vowel movement off and neutral shifts, so the formants land on the
    // table's own values. The envelope depth must be 0 because an idle voice would otherwise pull
    // the vowel down.
    e->patch = DavodoPatch {};
    e->patch.formantMode = mode;
    e->patch.vowel = vowel;
    e->patch.vowelEnvDepth = 0.0f;
    e->patch.vowelLfo = 0.0f;
    e->patch.formantWidth = 1.0f;
    e->patch.upperFormantDb = 0.0f;
    e->patch.formantLfoOctaves = 0.0f;
    e->patch.formantShiftA = 1.0f;
    e->patch.formantShiftB = 0.0f;
    // The first update after a reset jumps straight to the target vowel; without the reset it
    // could glide there from an earlier one.
    e->reset();
    e->updateFormants(e->patch);
    return e;
}

// One band of the bank alone (the others muted), its impulse response taken from the real
// filter and its magnitude at f found by a direct transform.
std::vector<float> bandImpulse(FormantBank bank, int band, int channel)
{
    // The bank is passed by value, so muting bands and clearing the state leave the engine's own
    // filters as they were.
    for (int b = 0; b < 5; ++b)
        if (b != band)
            bank.level[b] = 0.0f;
    bank.clear();
    // 6144 samples are 128 ms, time for a narrow band to ring out: one 40 Hz wide decays by about
    // exp(-16).
    std::vector<float> h(6144);
    for (size_t n = 0; n < h.size(); ++n)
        h[n] = bank.process(channel, n == 0 ? 1.0f : 0.0f, 0.0f, false);
    return h;
}

double magnitudeAt(const std::vector<float>& h, double f)
{
    // Evaluates the transform at any frequency, where an FFT of this length would only offer steps
    // of about 7.8 Hz. The phasor is turned by one multiplication per sample.
    const auto step = std::polar(1.0, -2.0 * pi * f / rate);
    std::complex<double> sum = 0.0, turn = 1.0;
    for (float x : h)
    {
        sum += double(x) * turn;
        turn *= step;
    }
    return std::abs(sum);
}

struct Peak
{
    double hz, magnitude;
};

// The response's peak near a guess: a coarse scan, then two finer ones round the best point.
Peak peakNear(const std::vector<float>& h, double guess)
{
    double lo = guess * 0.7, hi = guess * 1.3, best = guess, bestMag = -1.0;
    // Each pass scans 41 points, then narrows to one step either side of the best, making the next
    // step 20 times finer. Around 1000 Hz the steps are 15, 0.75, 0.0375 and about 0.002 Hz. The
    // best point is kept between passes, so a later one can't lose it.
    for (int pass = 0; pass < 4; ++pass)
    {
        const double step = (hi - lo) / 40.0;
        for (int i = 0; i <= 40; ++i)
        {
            const double f = lo + step * i;
            const double m = magnitudeAt(h, f);
            if (m > bestMag)
            {
                bestMag = m;
                best = f;
            }
        }
        lo = best - step;
        hi = best + step;
    }
    return { best, bestMag };
}

struct TableCase
{
    const char* name;
    int mode;
    int bank; // 0 formantBank, 1 formantBank2
    const DavodoVowelTable* table;
};

// Mode 0 is checked in the first bank alone. Modes 1 and 2 fill both banks: soprano and tenor in
// mode 1, the bass table twice in mode 2.
const TableCase tableCases[] = {
    { "alto", 0, 0, &DavodoVowelTables::alto },   { "soprano", 1, 0, &DavodoVowelTables::soprano },
    { "tenor", 1, 1, &DavodoVowelTables::tenor }, { "bass A", 2, 0, &DavodoVowelTables::bass },
    { "bass B", 2, 1, &DavodoVowelTables::bass },
};

const FormantBank& bankOf(const DavodoEngine& e, int which) { return which == 0 ? e.formantBank : e.formantBank2; }
} // namespace

TEST(Formants, EveryVowelOfEveryTablePeaksAtItsFormantsWithItsLevels)
{
    for (const auto& c : tableCases)
        for (int v = 0; v < 5; ++v)
        {
            auto e = engineAt(c.mode, float(v));
            for (int n = 0; n < 5; ++n)
            {
                SCOPED_TRACE(::testing::Message() << c.name << " vowel " << v << " formant " << n);
                const double hz = c.table->hz[v][n];
                const auto peak = peakNear(bandImpulse(bankOf(*e, c.bank), n, 0), hz);
                EXPECT_NEAR(peak.hz, hz, hz * 0.002);
                EXPECT_NEAR(20.0 * std::log10(peak.magnitude), c.table->levelDb[v][n], 0.1);
                // The right channel's companion sits a little above.
                const double detune = c.mode == 0 ? 1.025 : 1.0 + DavodoPatch {}.formantDetune;
                const auto right = peakNear(bandImpulse(bankOf(*e, c.bank), n, 1), hz * detune);
                EXPECT_NEAR(right.hz, hz * detune, hz * 0.003);
            }
        }
}

TEST(Formants, BandwidthFollowsTheTableAndTheWidthFactor)
{
    // Half-power width of the measured band against the table's bandwidth times formantWidth.
    for (float width : { 1.0f, 1.5f })
    {
        auto e = engineAt(0, 2.0f);
        e->patch.formantWidth = width;
        // The vowel has not moved, so the flag asks for new coefficients with the changed width.
        e->formantRecompute = true;
        e->updateFormants(e->patch);
        const int n = 1;
        const double hz = DavodoVowelTables::alto.hz[2][n], bw = DavodoVowelTables::alto.bandwidthHz[2][n] * width;
        const auto h = bandImpulse(e->formantBank, n, 0);
        const double top = magnitudeAt(h, hz);
        // For a two-pole band-pass the -3 dB points lie at hz (sqrt(1 + 1/(4Q^2)) +- 1/(2Q)).
        const double q = hz / bw, a = std::sqrt(1.0 + 1.0 / (4.0 * q * q));
        // With Q = 10 the two points are 0.95125 and 1.05125 times hz: their distance is hz / Q,
        // the bandwidth, and their geometric mean is hz.
        for (double f : { hz * (a - 1.0 / (2.0 * q)), hz * (a + 1.0 / (2.0 * q)) })
            EXPECT_NEAR(magnitudeAt(h, f) / top, std::sqrt(0.5), 0.03) << "width " << width << " at " << f;
    }
}

TEST(Formants, BetweenVowelsFrequenciesBlendGeometricallyAndLevelsLinearly)
{
    struct Case
    {
        float position;
        int i0;
        float f;
    };
    const Case cases[] = { { 0.5f, 0, 0.5f }, { 1.25f, 1, 0.25f }, { 2.5f, 2, 0.5f }, { 3.75f, 3, 0.75f } };
    const auto& t = DavodoVowelTables::alto;
    for (const auto& c : cases)
    {
        auto e = engineAt(0, c.position);
        for (int n = 0; n < 2; ++n)
        {
            SCOPED_TRACE(::testing::Message() << "position " << c.position << " formant " << n);
            // Halfway between 400 and 800 Hz this gives about 566 Hz, not 600, so equal vowel
            // steps are equal musical intervals. Levels are already in dB and blend linearly.
            const double hz = t.hz[c.i0][n] * std::pow(double(t.hz[c.i0 + 1][n]) / t.hz[c.i0][n], double(c.f));
            const double db = t.levelDb[c.i0][n] + (t.levelDb[c.i0 + 1][n] - t.levelDb[c.i0][n]) * c.f;
            const auto peak = peakNear(bandImpulse(e->formantBank, n, 0), hz);
            EXPECT_NEAR(peak.hz, hz, hz * 0.002);
            EXPECT_NEAR(20.0 * std::log10(peak.magnitude), db, 0.1);
        }
    }
}

TEST(Formants, VowelTargetClampsAtBothEnds)
{
    struct Case
    {
        float vowel, lfo, lfoB;
        int row;
    };
    const Case cases[] = {
        { 4.0f, 0.0f, 0.0f, 4 }, { 3.0f, 2.0f, 1.0f, 4 }, { 0.0f, 0.0f, 0.0f, 0 }, { 1.0f, 2.0f, -1.0f, 0 }
    };
    // The target is vowel + lfo * lfoB, held to the rows 0 to 4: 3 + 2 * 1 = 5 becomes 4, and 1 -
    // 2 * 1 = -1 becomes 0.
    for (const auto& c : cases)
    {
        auto e = engineAt(0, 2.0f);
        e->patch.vowel = c.vowel;
        e->patch.vowelLfo = c.lfo;
        e->reset();
        e->lfoBValue = c.lfoB; // after the reset, which clears the published modulation
        e->updateFormants(e->patch);
        EXPECT_FLOAT_EQ(e->formantVowel, float(c.row));
        const double hz = DavodoVowelTables::alto.hz[c.row][1];
        EXPECT_NEAR(peakNear(bandImpulse(e->formantBank, 1, 0), hz).hz, hz, hz * 0.002);
    }
}

TEST(Formants, SmoothedVowelJumpsFirstThenGlides)
{
    auto e = engineAt(0, 1.0f);
    EXPECT_FLOAT_EQ(e->formantVowel, 1.0f);
    e->patch.vowel = 3.0f;
    e->updateFormants(e->patch);
    // With no reset in between, one update covers 0.004 of the remaining distance: from 1 towards
    // 3 it reaches 1.008.
    EXPECT_NEAR(e->formantVowel, 1.0f + 2.0f * 0.004f, 1e-6);
    // The lead's envelope opens the vowel: closed by the full depth while voice 0 is idle.
    auto d = engineAt(0, 2.0f);
    d->patch.vowelEnvDepth = 1.2f;
    d->reset();
    d->updateFormants(d->patch);
    // 2.0 - 1.2 = 0.8, reached in one update because of the reset.
    EXPECT_NEAR(d->formantVowel, 0.8f, 1e-6);
}

TEST(Formants, TwoSetShiftsMoveTheFirstAndUpperFormantsApart)
{
    auto e = engineAt(2, 2.0f);
    e->patch.formantShiftA = 0.8f;
    e->patch.formantShiftB = 0.95f;
    e->formantRecompute = true;
    e->updateFormants(e->patch);
    const auto& t = DavodoVowelTables::bass;
    // An unshifted peak would lie at 1.25 times this guess, still inside the 30 percent scan, so a
    // shift that did nothing is found and fails.
    EXPECT_NEAR(peakNear(bandImpulse(e->formantBank, 0, 0), t.hz[2][0] * 0.8).hz, t.hz[2][0] * 0.8, 2.0);
    EXPECT_NEAR(peakNear(bandImpulse(e->formantBank, 1, 0), t.hz[2][1] * 0.95).hz, t.hz[2][1] * 0.95, 3.0);
}
