#include "stages/mod/OctaveEngine.h"

#include "dsp/sources/TestPhrase.h"
#include "support/ModulationSignals.h"
#include "support/PitchMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using virn::dsp::OctaveEngine;

std::unique_ptr<OctaveEngine> engineAt(double rate)
{
    auto e = std::make_unique<OctaveEngine>();
    e->prepare(rate);
    return e;
}

void run(OctaveEngine& e, std::vector<float>& x, float sub, float up, float dry, int block = 128)
{
    for (int s = 0; s < int(x.size()); s += block)
        e.runBlock(x.data() + s, std::min(block, int(x.size()) - s), sub, up, dry);
}

TEST(OctaveEngine, DecimationAndAnalysisBandFollowTheRate)
{
    struct Case
    {
        double rate;
        int decimation;
        double analysisRate;
        int maxLag; // lags the detector searches: min(int(analysisRate / 40), 854)
    };
    for (const auto c :
         { Case { 8000.0, 1, 8000.0, 200 }, Case { 16000.0, 1, 16000.0, 400 }, Case { 44100.0, 4, 11025.0, 275 },
           Case { 48000.0, 4, 12000.0, 300 }, Case { 96000.0, 8, 12000.0, 300 } })
    {
        auto e = engineAt(c.rate);
        EXPECT_EQ(e->decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ(e->analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ(std::min(int(e->analysisRate / 40.0), 854), c.maxLag) << c.rate;
        EXPECT_EQ(e->periodSamples, int(c.rate / 110.0)) << c.rate;
    }
}

// The granular sub's interpolation table: every phase passes DC unchanged, and phase 0 is
// the sample itself at tap 11 (a centred read needs no shift).
TEST(OctaveEngine, TheSincTableIsUnitGainAndCentredAtEveryRate)
{
    for (double rate : { 8000.0, 44100.0, 96000.0 })
    {
        auto e = engineAt(rate);
        const auto& table = e->shifter.sinc;
        for (int p = 0; p < virn::dsp::KaiserSincTable::phases; ++p)
        {
            double sum = 0.0;
            for (int k = 0; k < virn::dsp::KaiserSincTable::taps; ++k)
                sum += table.t[p][k];
            ASSERT_NEAR(sum, 1.0, 1e-6) << rate << " phase " << p;
        }
        int peak = 0;
        for (int k = 1; k < virn::dsp::KaiserSincTable::taps; ++k)
            if (table.t[0][k] > table.t[0][peak])
                peak = k;
        EXPECT_EQ(peak, 11) << rate;
        EXPECT_NEAR(table.t[0][11], 1.0f, 1e-6f) << rate;
    }
}

// Prepare is the engine's whole set-up: an engine that has played a phrase at one rate and is
// prepared at another plays exactly as one that was only ever prepared there.
TEST(OctaveEngine, APreparedEnginePlaysAsAFreshOne)
{
    for (const bool flipFlop : { false, true })
    {
        auto used = engineAt(48000.0);
        used->oc2Mode = flipFlop;
        auto phrase = virn::test::pluckedPhrase({ 82.41, 196.0 }, 48000.0, 0.5);
        run(*used, phrase, 1.0f, 0.7f, 0.5f);
        ASSERT_TRUE(used->gateOn || used->trackHz != 110.0f);
        used->prepare(44100.0);
        // The mode inputs stay as the stage wrote them; prepare reads them for the compensation.
        auto fresh = std::make_unique<OctaveEngine>();
        fresh->oc2Mode = flipFlop;
        fresh->prepare(44100.0);
        auto a = virn::test::pluckedPhrase({ 110.0, 146.83 }, 44100.0, 0.5);
        auto b = a;
        run(*used, a, 1.0f, 0.7f, 0.5f);
        run(*fresh, b, 1.0f, 0.7f, 0.5f);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << (flipFlop ? "flip-flop" : "granular") << " sample " << i;
    }
}

// A steady note is found where it is, and the sub comes out one octave down.
TEST(OctaveEngine, ASineComesOutOneOctaveDownAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto e = engineAt(rate);
        auto x = virn::test::sine(110.0, rate, int(rate * 2), 0.4f);
        run(*e, x, 1.0f, 0.0f, 0.0f);
        EXPECT_NEAR(e->detectedHz, 110.0f, 1.0f) << rate;
        EXPECT_NEAR(e->grainPeriod, rate / 110.0, 0.01 * rate / 110.0) << rate;
        EXPECT_FALSE(e->pitchAmbiguous);
        const std::vector<float> tail(x.begin() + int(rate), x.end());
        const double period = virn::test::periodOf(tail, int(rate / 80.0), int(rate / 40.0));
        EXPECT_NEAR(rate / period, 55.0, 1.0) << rate;
    }
}

// The flip-flop divider (oc2 on the board) makes the same octave.
TEST(OctaveEngine, TheFlipFlopDividesByTwo)
{
    auto e = engineAt(48000.0);
    e->oc2Mode = true;
    auto x = virn::test::sine(146.8, 48000.0, 96000, 0.4f);
    run(*e, x, 1.0f, 0.0f, 0.0f);
    const std::vector<float> tail(x.begin() + 48000, x.end());
    EXPECT_NEAR(48000.0 / virn::test::periodOf(tail, 48000 / 100, 48000 / 55), 73.4, 1.0);
}

// The flip-flop sub (BASS MODE, OC2) of a low bass note, plucked as the program's phrases pluck
// it: one octave down for every pluck. A second rise of the tracked wave late in the period,
// begun while the flip was held off, used to flip the square the moment the hold ran out: on a
// low E about half the plucks came out at 2/3 or 3/4 of the note instead of half of it.
TEST(OctaveEngine, TheFlipFlopPutsLowBassNotesOneOctaveDown)
{
    using virn::dsp::TestPhrase;
    const double rate = TestPhrase::sampleRate;
    const auto strongestSub = [rate](const std::vector<float>& y, double from, double f0) {
        return virn::test::strongestFrequency(y, size_t(from * rate), size_t(0.25 * rate), 0.3 * f0, 1.2 * f0, rate);
    };
    for (const int note : { 28, 30, 35, 40 }) // E1, F#1, B1, E2
        for (const double bright : { 0.0, 1.0 })
            for (std::uint64_t seed = 1; seed <= 8; ++seed)
            {
                std::vector<float> x(size_t(TestPhrase::numSamples), 0.0f);
                TestPhrase::Noise noise(seed * 7919);
                TestPhrase::addBassPluck(x, noise, 0.0, note, 1.2, 0.9f, 0.9995, bright);
                x.resize(size_t(1.2 * rate));
                auto e = engineAt(rate);
                e->oc2Mode = true;
                run(*e, x, 1.0f, 0.0f, 0.0f);
                const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                EXPECT_NEAR(strongestSub(x, 0.5, f0), f0 / 2.0, 0.03 * f0 / 2.0)
                    << "note " << note << " bright " << bright << " seed " << seed;
            }

    // The long low E that ends the bass phrase (at 14.1 s).
    auto phrase = TestPhrase::bass();
    auto e = engineAt(rate);
    e->oc2Mode = true;
    run(*e, phrase, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(strongestSub(phrase, 14.4, 41.2), 20.6, 0.6);
}

// A plucked phrase: every note's sub is one octave below the note.
TEST(OctaveEngine, APluckedPhraseIsFollowedOneOctaveDown)
{
    const double rate = 48000.0;
    const std::vector<double> notes { 110.0, 146.83, 196.0, 130.81 };
    auto x = virn::test::pluckedPhrase(notes, rate, 1.0);
    auto e = engineAt(rate);
    run(*e, x, 1.0f, 0.0f, 0.0f);
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const int from = int((k + 0.35) * rate), to = int((k + 0.9) * rate);
        const std::vector<float> part(x.begin() + from, x.begin() + to);
        const double half = notes[k] / 2.0;
        const double period = virn::test::periodOf(part, int(rate / (half * 1.3)), int(rate / (half * 0.77)));
        EXPECT_NEAR(rate / period, half, 0.03 * half) << notes[k];
    }
}

// OC2 switched on or off while a note is held: the sub plays at the level of an engine that was
// in that mode from the start (OC2 off after OC2 left the grains' sub 10 dB low, at 0.12
// instead of 0.39, until the note moved).
TEST(OctaveEngine, SwitchingOc2WhileANoteIsHeldKeepsTheSubLevel)
{
    const double rate = 48000.0;
    const auto subLevel = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (size_t i = x.size() - 24000; i < x.size(); ++i)
            sum += double(x[i]) * x[i];
        return std::sqrt(sum / 24000.0);
    };
    for (const bool toOc2 : { false, true })
    {
        auto switched = engineAt(rate);
        switched->oc2Mode = !toOc2;
        auto a = virn::test::sine(200.0, rate, 48000, 0.3f);
        run(*switched, a, 1.0f, 0.0f, 0.0f);
        switched->oc2Mode = toOc2;
        auto b = virn::test::sine(200.0, rate, 48000, 0.3f);
        run(*switched, b, 1.0f, 0.0f, 0.0f);

        auto steady = engineAt(rate);
        steady->oc2Mode = toOc2;
        auto c = virn::test::sine(200.0, rate, 96000, 0.3f);
        run(*steady, c, 1.0f, 0.0f, 0.0f);
        const double want = subLevel(c), got = subLevel(b);
        EXPECT_NEAR(20.0 * std::log10(got / want), 0.0, 1.0)
            << (toOc2 ? "to OC2: " : "from OC2: ") << got << " vs " << want;
    }
}

TEST(OctaveEngine, DryOnlyIsTheInputAndSilenceIsSilence)
{
    auto e = engineAt(48000.0);
    auto in = virn::test::sine(220.0, 48000.0, 48000);
    auto y = in;
    run(*e, y, 0.0f, 0.0f, 1.0f);
    for (size_t i = 4800; i < y.size(); ++i)
        ASSERT_NEAR(y[i], in[i], 1e-5f) << i;
    auto f = engineAt(48000.0);
    std::vector<float> silent(9600, 0.0f);
    run(*f, silent, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(virn::test::peakAbs(silent), 0.0f);
    EXPECT_FALSE(f->gateOn);
}

// Tracking moves by at most 12 % per 16-sample chunk: a jump from 110 to 440 Hz takes about
// 13 chunks of tracking once the detector has seen the new note.
TEST(OctaveEngine, TrackingClimbsInTwelvePercentSteps)
{
    auto e = engineAt(48000.0);
    auto a = virn::test::sine(110.0, 48000.0, 48000, 0.4f);
    run(*e, a, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(e->trackHz, 110.0f, 2.0f);
    auto b = virn::test::sine(440.0, 48000.0, 16 * 64, 0.4f);
    float last = e->trackHz;
    for (int chunk = 0; chunk < 64; ++chunk)
    {
        e->runBlock(b.data() + chunk * 16, 16, 1.0f, 0.0f, 0.0f);
        EXPECT_LE(e->trackHz, last * 1.12f + 1e-3f);
        last = e->trackHz;
    }
    EXPECT_NEAR(e->trackHz, 440.0f, 10.0f);
}

// Drive on the sub: full wet from 0.125 on; a chord (ambiguous pitch) fades it out.
TEST(OctaveEngine, TheDriveFollowsItsAmountAndAChordSilencesIt)
{
    auto e = engineAt(48000.0);
    e->subDrive = 0.125f;
    auto x = virn::test::sine(110.0, 48000.0, 24000, 0.4f);
    run(*e, x, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(e->driveAmount, 0.125f, 1e-4f);
    e->pitchAmbiguous = true;
    // pitchAmbiguous is re-evaluated only by the detector, which needs a note: feed silence.
    // The 20 ms approach from 0.125 is below the 1e-6 floor after 12 time constants.
    std::vector<float> more(14400, 0.0f);
    for (int s = 0; s < 14400; s += 16)
        e->process(more.data() + s, 16, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(e->driveAmount, 0.0f);
}

} // namespace
