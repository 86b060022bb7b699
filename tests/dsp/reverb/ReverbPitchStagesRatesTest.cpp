// The reverb's pitch stages measured on their output at every host rate: the tank's shift lines
// (octave and octave-and-a-fifth) in cents against their ratio, the spectral transposer and the
// FFT octave stage in cents and level (a single tone and a chord), the chord pad's held pitches
// against the chord played, read from the pad's spectral peaks, and the guard against a
// non-finite sample.
#include "dsp/reverb/DownsampledStage.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbEngine.h"
#include "dsp/reverb/ShiftLine.h"
#include "dsp/reverb/SpectralProcessor.h"

#include "ReverbMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
using virn::test::pi;

constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// The strongest frequency of x near `expect` (within +-8 %), on a 0.01 Hz grid of a naive
// Hann-windowed DFT.
double finePeak(const std::vector<float>& x, double rate, double expect)
{
    const size_t n = x.size();
    const auto power = [&](double hz) {
        std::complex<double> s;
        const auto step = std::polar(1.0, -2.0 * pi * hz / rate);
        std::complex<double> turn = 1.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
            s += double(x[i]) * w * turn;
            turn *= step;
        }
        return std::norm(s);
    };
    double best = expect, bestPower = -1.0;
    for (double span : { 0.08 * expect, 2.0, 0.1 })
    {
        const double centre = best, stepHz = span / 40.0;
        for (double hz = centre - span; hz <= centre + span; hz += stepHz)
            if (const double p = power(hz); p > bestPower)
                bestPower = p, best = hz;
    }
    return best;
}

// Amplitude of the component of x at hz (a naive Hann-windowed DFT, scaled to a sine's peak).
double amplitudeAt(const std::vector<float>& x, double rate, double hz)
{
    std::complex<double> s;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
        s += double(x[i]) * w * std::polar(1.0, -2.0 * pi * hz * double(i) / rate);
    }
    return 4.0 * std::abs(s) / double(n);
}

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A strummed chord: each note with four harmonics, falling slowly.
float chordSample(std::initializer_list<int> notes, double t)
{
    double s = 0.0;
    for (int note : notes)
        for (int h = 1; h <= 4; ++h)
            s += std::sin(2.0 * pi * midiHz(note) * h * t) / (h * h);
    return float(0.08 * s * std::exp(-t * 0.4));
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }
} // namespace

// Each grain mode of a tank's shift line, at the octave and at the line's octave and a fifth
// (2.9966): the tone comes out at the input times the ratio. The tone's period divides the
// grain, so a grain's restart keeps its phase and the output is one line, measured to 0.01 Hz.
TEST(ReverbPitchStagesRates, ShiftLinesPlayTheirRatioAtEveryRate)
{
    for (const double rate : rates)
        for (const int mode : { 0, 1, 2 })
            for (const float ratio : { 2.0f, 2.9966f })
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << mode << ", ratio " << ratio);
                virn::dsp::ShiftLine line;
                line.ring.allocate(1 << 17);
                line.grainSamples = float(0.05 * rate);
                line.ratio = ratio;
                line.sineWindows = mode >= 1;
                line.alignedGrains = mode == 2;
                line.searchRange = mode == 2 ? int(0.002 * rate) : 0;
                std::vector<float> y(size_t(2.0 * rate));
                for (size_t i = 0; i < y.size(); ++i)
                    y[i] = line.process(float(0.3 * std::sin(2.0 * pi * 240.0 * double(i) / rate)));
                const std::vector<float> tail(y.end() - long(rate), y.end());
                const double f = finePeak(tail, rate, 240.0 * ratio);
                EXPECT_NEAR(cents(f, 240.0 * double(ratio)), 0.0, 0.5) << f << " Hz";
                EXPECT_GT(amplitudeAt(tail, rate, f), 0.3 * 0.4);
            }
}

// The spectral transposer (the delay networks' 64-sample stage) and the FFT octave stage put a
// steady tone an octave up, in tune and at its own level, at every rate.
TEST(ReverbPitchStagesRates, TransposersPlayTheOctaveInTuneAndInLevelAtEveryRate)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        std::vector<float> spectral;
        {
            virn::dsp::SpectralProcessor p;
            p.prepare(int(rate * 0.12), int(rate * 0.03));
            p.setPitchFactor(2.0f, 1.0f);
            p.reset();
            std::vector<float> in(64), block(64);
            for (int b = 0; b < int(2.0 * rate) / 64; ++b)
            {
                for (int i = 0; i < 64; ++i)
                    in[size_t(i)] = 0.3f * float(std::sin(2.0 * pi * 330.0 * double(b * 64 + i) / rate));
                const float* ins[1] = { in.data() };
                float* outs[1] = { block.data() };
                p.process(ins, outs);
                spectral.insert(spectral.end(), block.begin(), block.end());
            }
        }
        std::vector<float> octave(size_t(2.0 * rate));
        {
            virn::dsp::FftStage stage;
            stage.octaveUpperHz = 20000.0f;
            stage.lowerHz = 20.0f;
            stage.prepare(rate);
            for (size_t i = 0; i < octave.size(); ++i)
                octave[i] = stage.push(0.3f * float(std::sin(2.0 * pi * 330.0 * double(i) / rate)));
        }
        for (const auto* y : { &spectral, &octave })
        {
            SCOPED_TRACE(y == &spectral ? "spectral transposer" : "octave stage");
            const std::vector<float> tail(y->end() - long(rate / 2), y->end());
            const double f = finePeak(tail, rate, 660.0);
            EXPECT_NEAR(cents(f, 660.0), 0.0, 3.0) << f << " Hz";
            EXPECT_NEAR(db(amplitudeAt(tail, rate, f) / 0.3), 0.0, 1.0);
        }
    }
}

// The chord pad plays the chord it hears, an octave around middle C: after C major its voices
// sound C, E and G; after a change to A minor, A, C and E, with the G gone. Read from the pad's
// spectral peaks (the saws' fundamentals and the octave bus), the same at every rate. A note
// off the chord is read at its fundamental only: a chord tone's overtones fall on other octaves.
TEST(ReverbPitchStagesRates, TheChordPadHoldsTheNotesOfTheChordPlayed)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        virn::dsp::DownsampledStage pad;
        pad.prepare(rate);
        std::vector<float> l;
        float a = 0, b = 0;
        for (int i = 0; i < int(3.0 * rate); ++i)
        {
            pad.process(chordSample({ 48, 52, 55, 60, 64 }, i / rate), &a, &b);
            l.push_back(a + b);
        }
        for (int i = 0; i < int(3.0 * rate); ++i)
        {
            pad.process(chordSample({ 45, 52, 57, 60, 64 }, i / rate), &a, &b);
            l.push_back(a + b);
        }
        const auto fundamental = [&](double at, int note) {
            const std::vector<float> w(l.begin() + long(at * rate), l.begin() + long((at + 1.0) * rate));
            return db(amplitudeAt(w, rate, midiHz(note)));
        };
        const auto heard = [&](double at, int note) {
            const std::vector<float> w(l.begin() + long(at * rate), l.begin() + long((at + 1.0) * rate));
            return std::max(fundamental(at, note), db(amplitudeAt(w, rate, 2.0 * midiHz(note))));
        };
        double loudest = -300.0;
        for (const int note : { 60, 64, 67 })
            loudest = std::max(loudest, heard(2.0, note));
        for (const int note : { 60, 64, 67 })
            EXPECT_GT(heard(2.0, note), loudest - 14.0) << "C major, note " << note;
        for (const int note : { 61, 62, 63, 65, 66, 68, 69, 70, 71 })
            EXPECT_LT(fundamental(2.0, note), loudest - 30.0) << "C major, note " << note;
        for (const int note : { 69, 60, 64 })
            EXPECT_GT(heard(5.0, note), loudest - 14.0) << "A minor, note " << note;
        EXPECT_LT(fundamental(5.0, 67), loudest - 25.0) << "the G of C major has gone";
        for (const int note : { 61, 62, 63, 65, 66, 68, 70, 71 })
            EXPECT_LT(fundamental(5.0, note), loudest - 30.0) << "A minor, note " << note;
    }
}

// One non-finite sample reaching the reverb (from a stage before it) must not silence it for
// good: the lines refuse it, but the diffusers in front of them would keep it circulating and
// feed the lines nothing but refused samples from then on. The guard starts the network again
// and the reverb comes back within a second, frozen or not, for every type.
TEST(ReverbEngineGuard, ANonFiniteSampleDoesNotSilenceTheReverb)
{
    constexpr double rate = 48000.0;
    for (const int algorithm : { 0, 1, 2, 3 })
        for (const bool frozen : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "type " << algorithm << (frozen ? ", frozen" : ""));
            const auto play = [&](bool poison, int& resets) {
                virn::dsp::ReverbEngine e;
                e.prepare(rate, 512);
                virn::dsp::ReverbSettings s;
                s.algorithm = algorithm;
                s.mix = 1.0f;
                std::vector<float> wet, l(512), r(512);
                long n = 0;
                for (int block = 0; block < int(4.0 * rate / 512); ++block)
                {
                    std::vector<float> dry(512);
                    for (int i = 0; i < 512; ++i, ++n)
                        dry[size_t(i)] = l[size_t(i)] = r[size_t(i)] =
                            chordSample({ 57, 61, 64 }, std::fmod(double(n) / rate, 1.0));
                    if (poison && block == 100)
                        l[7] = std::numeric_limits<float>::quiet_NaN();
                    // Frozen for the second after the poisoned block, then playing on.
                    s.freeze = frozen && block >= 90 && block < 180;
                    float* ch[2] = { l.data(), r.data() };
                    e.processBlock(ch, 2, 512, s);
                    for (int i = 0; i < 512; ++i)
                        wet.push_back(r[size_t(i)] - 0.5f * dry[size_t(i)]);
                }
                resets = e.guardResetCount;
                return virn::test::rms(wet, size_t(3.0 * rate), size_t(rate));
            };
            int controlResets = 0, resets = 0;
            const double control = play(false, controlResets);
            const double poisoned = play(true, resets);
            EXPECT_EQ(controlResets, 0);
            EXPECT_GE(resets, 1);
            EXPECT_NEAR(db(poisoned), db(control), 3.0);
        }
}

// The octave stage (the AIR and VIOLIN shimmers' octave) on a chord: each note's octave comes out
// in tune and at the note's level, at every rate. Its frame has to keep its length in time:
// a 2048-point frame at 96 kHz could not part A3, C#4 and E4, and their octaves came out up to
// 146 cents off and 10 dB down.
TEST(ReverbPitchStagesRates, TheOctaveStagePlaysAChordsOctavesInTuneAtEveryRate)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        virn::dsp::FftStage stage;
        stage.octaveUpperHz = 20000.0f;
        stage.lowerHz = 20.0f;
        stage.prepare(rate);
        std::vector<float> out(size_t(3.0 * rate));
        for (size_t i = 0; i < out.size(); ++i)
        {
            double v = 0.0;
            for (const double hz : { 220.0, 277.18, 329.63 })
                v += 0.1 * std::sin(2.0 * pi * hz * double(i) / rate);
            out[i] = stage.push(float(v));
        }
        const std::vector<float> tail(out.end() - long(rate), out.end());
        for (const double hz : { 440.0, 554.36, 659.26 })
        {
            const double f = finePeak(tail, rate, hz);
            EXPECT_NEAR(cents(f, hz), 0.0, 3.0) << hz << " Hz came out at " << f;
            EXPECT_NEAR(db(amplitudeAt(tail, rate, f) / 0.1), 0.0, 1.5) << hz;
        }
    }
}
