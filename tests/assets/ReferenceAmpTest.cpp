// The reference amps the captures are made of, measured on their own output.
#include "assets/generators/refamp/ReferenceAmp.h"
#include "assets/generators/refamp/PowerAmp.h"
#include "assets/generators/refamp/ReferencePedal.h"
#include "assets/generators/refamp/Resampler4x.h"
#include "assets/generators/refamp/ToneStackCircuit.h"
#include "assets/generators/refamp/TrainingSignal.h"
#include "tests/support/TestWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <tuple>
#include <utility>
#include <vector>

using namespace virn::refamp;

namespace
{

constexpr double pi = 3.14159265358979323846;

// Every voicing runs the same circuit code with its own values; what changes the road is how many
// preamp stages it chains, whether it plays the bass phrase and whether a cabinet follows.
std::tuple<std::size_t, bool, bool> circuitShape(const char* name)
{
    const Voicing& v = *findVoicing(name);
    return { v.stages.size(), v.bass, !v.cabIr.empty() };
}

// The component at f in x[from..], by correlation over whole samples: for a sin(w i - phi) the
// result is a (-sin phi, cos phi) as (real, imaginary).
std::complex<double> phasorAt(const std::vector<double>& x, std::size_t from, double f, double rate)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
    {
        const double ph = 2.0 * pi * f * static_cast<double>(i) / rate;
        re += x[i] * std::cos(ph);
        im += x[i] * std::sin(ph);
    }
    return 2.0 * std::complex<double>(re, im) / static_cast<double>(x.size() - from);
}

double amplitudeAt(const std::vector<double>& x, std::size_t from, double f, double rate)
{
    return std::abs(phasorAt(x, from, f, rate));
}

std::vector<float> sine(double f, double db, double seconds, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    const double a = std::pow(10.0, db / 20.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(a * std::sin(2.0 * pi * f * static_cast<double>(i) / rate));
    return x;
}

// Total harmonic distortion of the reference amp on a steady sine (second to eighth harmonic).
double thd(const Voicing& v, double f, double db)
{
    ReferenceAmp amp(v);
    const auto out = amp.render(sine(f, db, 0.6));
    const std::vector<double> y(out.begin(), out.end());
    const std::size_t from = y.size() / 2;
    const double h1 = amplitudeAt(y, from, f, 48000.0);
    double rest = 0.0;
    for (int k = 2; k <= 8; ++k)
        rest += std::pow(amplitudeAt(y, from, k * f, 48000.0), 2.0);
    return std::sqrt(rest) / h1;
}

// The tone stack's response by phasor analysis of the same netlist: node equations at s = jw
// with the input as a known source, solved by elimination.
std::complex<double> stackPhasor(const ToneStackElements& e, double f)
{
    using C = std::complex<double>;
    const C s(0.0, 2.0 * pi * f);
    C y[5][6] = {};
    auto branch = [&y](int a, int b, C g) {
        if (a >= 0)
            y[a][a] += g;
        if (b >= 0)
            y[b][b] += g;
        if (a >= 0 && b >= 0)
        {
            y[a][b] -= g;
            y[b][a] -= g;
        }
    };
    auto fromInput = [&y](int a, C g) {
        y[a][a] += g;
        y[a][5] += g;
    };
    // Nodes: 0 treble pot top, 1 wiper, 2 treble pot bottom, 3 slope junction, 4 middle pot top.
    fromInput(0, s * e.c1);
    branch(0, 1, 1.0 / e.trebleTop);
    branch(1, 2, 1.0 / e.trebleBottom);
    branch(1, -1, 1.0 / e.loadR);
    fromInput(3, 1.0 / e.slopeR);
    branch(3, 2, s * e.c2);
    branch(3, 4, s * e.c3);
    branch(2, 4, 1.0 / e.bassR);
    branch(4, -1, 1.0 / e.middleR);
    for (int c = 0; c < 5; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs(y[r][c]) > std::abs(y[p][c]))
                p = r;
        for (int j = 0; j < 6; ++j)
            std::swap(y[p][j], y[c][j]);
        for (int r = 0; r < 5; ++r)
            if (r != c)
            {
                const C k = y[r][c] / y[c][c];
                for (int j = 0; j < 6; ++j)
                    y[r][j] -= k * y[c][j];
            }
    }
    return y[1][5] / y[1][1];
}

double measuredStackDb(const ToneStackSpec& spec, const ToneStackKnobs& knobs, double f)
{
    constexpr double rate = 192000.0;
    ToneStackCircuit stack;
    stack.prepare(spec, knobs, rate);
    std::vector<double> y(static_cast<std::size_t>(0.4 * rate));
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = stack.process(std::sin(2.0 * pi * f * static_cast<double>(i) / rate));
    return 20.0 * std::log10(amplitudeAt(y, y.size() / 2, f, rate));
}

} // namespace

TEST(ReferenceAmp, HarmonicsRiseWithTheGainKnob)
{
    // Each at a level where its lowest gain is still nearly clean: a note that already clips
    // hard at gain 1 only trades one set of harmonics for another as the gain goes up.
    const std::pair<const char*, double> cases[] = { { "nebula", -20.0 }, { "vega", -30.0 }, { "betelgeuse", -60.0 } };
    for (const auto& [name, level] : virn::test::walk(cases, [](const auto& c) { return circuitShape(c.first); }))
    {
        SCOPED_TRACE(name);
        const Voicing& v = *findVoicing(name);
        double previous = 0.0;
        std::vector<double> seen;
        for (double gain : { 1.0, 4.0, 7.0, 10.0 })
        {
            const double d = thd(withGain(v, gain), 220.0, level);
            seen.push_back(d);
            EXPECT_GT(d, previous) << "gain " << gain;
            previous = d;
        }
        EXPECT_GT(seen.back(), 3.0 * seen.front());
    }
}

TEST(ReferenceAmp, AQuietCleanNoteStaysNearlyLinear)
{
    EXPECT_LT(thd(*findVoicing("nebula"), 220.0, -40.0), 0.02);
    EXPECT_GT(thd(withGain(*findVoicing("betelgeuse"), 8.0), 220.0, -40.0), 0.1);
}

TEST(ReferenceAmp, ToneStackFollowsItsCircuitsAnalyticResponse)
{
    const ToneStackSpec american { 250e3, 250e3, 10e3, 100e3, 250e-12, 100e-9, 47e-9, 1e6 };
    const ToneStackSpec british { 220e3, 1e6, 25e3, 33e3, 470e-12, 22e-9, 22e-9, 1e6 };
    struct Case
    {
        ToneStackSpec spec;
        ToneStackKnobs knobs;
    };
    const Case cases[] = { { american, { 0.5, 0.5, 0.5 } },
                           { american, { 1.0, 0.0, 1.0 } },
                           { british, { 0.6, 0.5, 0.6 } },
                           { british, { 0.0, 1.0, 0.0 } },
                           { british, { 1.0, 1.0, 1.0 } } };
    for (const auto& c : cases)
    {
        const auto e = toneStackElements(c.spec, c.knobs);
        for (double f : { 40.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0 })
        {
            const double analytic = 20.0 * std::log10(std::abs(stackPhasor(e, f)));
            EXPECT_NEAR(measuredStackDb(c.spec, c.knobs, f), analytic, 0.05)
                << f << " Hz, treble " << c.knobs.treble << " bass " << c.knobs.bass << " middle " << c.knobs.middle;
        }
    }
    // The knobs really shape it: bass up lifts 100 Hz, treble up lifts 5 kHz.
    EXPECT_GT(measuredStackDb(british, { 0.5, 1.0, 0.5 }, 100.0),
              measuredStackDb(british, { 0.5, 0.0, 0.5 }, 100.0) + 6.0);
    EXPECT_GT(measuredStackDb(british, { 1.0, 0.5, 0.5 }, 5000.0),
              measuredStackDb(british, { 0.0, 0.5, 0.5 }, 5000.0) + 6.0);
}

TEST(ReferenceAmp, SagLowersALoudBurstOverTheSupplysTimeConstant)
{
    constexpr double rate = 192000.0;
    PowerAmpSpec spec;
    spec.sagR = 300.0;
    spec.filterC = 100e-6; // 30 ms before the load's own share
    const double tau = spec.sagR * spec.filterC;
    auto levels = [&](const PowerAmpSpec& s) {
        PowerAmp amp;
        amp.reset(s, rate);
        std::vector<double> y(static_cast<std::size_t>(12.0 * tau * rate));
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = amp.process(3.0 * std::sin(2.0 * pi * 1000.0 * static_cast<double>(i) / rate));
        // RMS over 2 ms windows starting at the given multiples of tau.
        auto rmsAt = [&](double at) {
            const auto from = static_cast<std::size_t>(at * tau * rate);
            double sum = 0.0;
            const std::size_t n = static_cast<std::size_t>(0.002 * rate);
            for (std::size_t i = from; i < from + n; ++i)
                sum += y[i] * y[i];
            return 10.0 * std::log10(sum / static_cast<double>(n));
        };
        return std::vector<double> { rmsAt(0.05), rmsAt(1.0), rmsAt(5.0), rmsAt(10.0), amp.plateSupply() };
    };
    const auto sag = levels(spec);
    EXPECT_GT(sag[0] - sag[2], 1.0) << "the burst's tail is lower than its attack";
    EXPECT_GT(sag[0] - sag[1], 0.3 * (sag[0] - sag[2])) << "much of the drop happens within one time constant";
    EXPECT_LT(std::abs(sag[2] - sag[3]), 0.25 * (sag[0] - sag[2])) << "and it has settled after five";
    EXPECT_LT(sag[4], spec.supply - 30.0);

    PowerAmpSpec stiff = spec;
    stiff.sagR = 1.0;
    const auto flat = levels(stiff);
    EXPECT_LT(std::abs(flat[0] - flat[2]), 0.3);
}

TEST(ReferenceAmp, SilenceGivesSilence)
{
    for (const auto& v : voicings())
    {
        SCOPED_TRACE(v.name);
        ReferenceAmp amp(v);
        float peak = 0.0f;
        for (float s : amp.render(std::vector<float>(12000, 0.0f)))
            peak = std::max(peak, std::abs(s));
        EXPECT_LT(peak, 1e-5f);
    }
}

// A capture sees the last 4,093 samples of its input and nothing older. The amp may remember a
// passage a little longer (grid blocking recovers over a few coupling time constants), but
// anything that lingers far beyond is an error no training can remove: after playing and after
// silence the same phrase must come out the same once twice that window has passed.
TEST(ReferenceAmp, ForgetsItsPastSoonAfterWhatACaptureSees)
{
    constexpr std::size_t window = 8192;
    for (const char* name : virn::test::walk({ "nebula", "vega", "betelgeuse", "virivu" }, circuitShape))
    {
        SCOPED_TRACE(name);
        const Voicing& v = *findVoicing(name);
        const auto played = checkPhrase(0.8, 17, v.bass);
        const auto phrase = checkPhrase(1.0, 18, v.bass);
        auto after = [&](std::vector<float> history) {
            history.insert(history.end(), phrase.begin(), phrase.end());
            ReferenceAmp amp(v);
            auto y = amp.render(history);
            return std::vector<float>(y.end() - static_cast<std::ptrdiff_t>(phrase.size()), y.end());
        };
        const auto rested = after(std::vector<float>(played.size(), 0.0f));
        const auto worked = after(played);
        double err = 0.0, sig = 0.0;
        for (std::size_t i = window; i < phrase.size(); ++i)
        {
            err += (double(worked[i]) - rested[i]) * (double(worked[i]) - rested[i]);
            sig += double(rested[i]) * rested[i];
        }
        ASSERT_GT(sig, 0.0);
        EXPECT_LT(err / sig, 1e-4);
    }
}

// A circuit's output moves smoothly with its input: a phrase a thousandth louder comes out about
// a thousandth louder, never with jumps a solve left unconverged would put in (a capture can
// only learn them as noise).
TEST(ReferenceAmp, ATinyChangeOfLevelGivesATinyChangeOfOutput)
{
    for (const char* name :
         virn::test::walk({ "nebula", "vega", "betelgeuse", "virivu", "rovavurad_blast2" }, circuitShape))
    {
        SCOPED_TRACE(name);
        const Voicing& v = *findVoicing(name);
        const auto x = checkPhrase(1.0, 23, v.bass);
        auto louder = x;
        for (float& s : louder)
            s *= 1.001f;
        ReferenceAmp a(v), b(v);
        const auto y = a.render(x);
        const auto z = b.render(louder);
        double err = 0.0, sig = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i)
        {
            err += (double(z[i]) - y[i]) * (double(z[i]) - y[i]);
            sig += double(y[i]) * y[i];
        }
        ASSERT_GT(sig, 0.0);
        EXPECT_LT(err / sig, 1e-5);
    }
}

TEST(ReferenceAmp, RendersRepeatExactly)
{
    for (const char* name :
         virn::test::walk({ "nebula", "vega", "betelgeuse", "virivu", "rovavurad_blast2" }, circuitShape))
    {
        SCOPED_TRACE(name);
        const Voicing& v = *findVoicing(name);
        const auto x = checkPhrase(0.5, 5, v.bass);
        ReferenceAmp a(v), b(v);
        const auto first = a.render(x);
        EXPECT_EQ(first, b.render(x));
        a.reset();
        EXPECT_EQ(first, a.render(x));
        double energy = 0.0;
        for (float s : first)
        {
            ASSERT_TRUE(std::isfinite(s));
            energy += s * s;
        }
        EXPECT_GT(energy, 1e-3);
    }
}

// A capture learns what the render gives it; a render that lagged its input would teach every
// capture a delay the player never reports. A quiet click through a clean amp and through each
// pedal starts where it went in: the output first reaches a fifth of its peak within a couple of
// samples of the click (the circuits' filters spread it after, never before it).
TEST(ReferenceAmp, RendersAreAlignedWithTheirInput)
{
    constexpr int at = 1000;
    std::vector<float> click(4800, 0.0f);
    click[at] = 0.02f;
    const auto onset = [](const std::vector<float>& y) {
        float peak = 0.0f;
        for (const float v : y)
            peak = std::max(peak, std::abs(v));
        size_t i = 0;
        while (i < y.size() && std::abs(y[i]) < 0.2f * peak)
            ++i;
        return int(i) - at;
    };
    ReferenceAmp amp(*findVoicing("nebula"));
    EXPECT_LE(std::abs(onset(amp.render(click))), 2);
    for (const auto& p : pedals())
    {
        SCOPED_TRACE(p.name);
        ReferencePedal pedal(p);
        EXPECT_LE(std::abs(onset(pedal.render(click))), 2);
    }
}

// The renders take the oversampling's round trip off by its nominal latency; a round trip a
// fraction of a sample shorter than that hands every capture an output that leads its input,
// which a causal network cannot follow in the top octave. Sines up to the band edge come back
// delayed by exactly the nominal latency, at unit gain below the filter's transition band.
TEST(Resampler4x, RoundTripDelaysByExactlyItsNominalLatency)
{
    for (const double f : { 1000.0, 6000.0, 12000.0, 17000.0 })
    {
        SCOPED_TRACE(f);
        Resampler4x r;
        const std::size_t n = 48000;
        std::vector<double> y(n);
        double high[Resampler4x::factor];
        for (std::size_t i = 0; i < n; ++i)
        {
            r.up(std::sin(2.0 * pi * f * static_cast<double>(i) / 48000.0), high);
            y[i] = r.down(high);
        }
        const auto c = phasorAt(y, n / 2, f, 48000.0);
        // y = a sin(w (i - d)): the phase lag w d, taken to the period nearest the nominal.
        const double w = 2.0 * pi * f / 48000.0;
        const double period = 48000.0 / f;
        double delay = std::atan2(-c.real(), c.imag()) / w;
        delay += period * std::round((Resampler4x::baseLatency - delay) / period);
        EXPECT_NEAR(delay, Resampler4x::baseLatency, 0.01);
        if (f <= 12000.0)
        {
            EXPECT_NEAR(std::abs(c), 1.0, 0.01);
        }
    }
}

TEST(ReferencePedal, DriveRaisesOddHarmonicsAndSilenceStaysSilent)
{
    for (const auto& pedal : pedals())
    {
        SCOPED_TRACE(pedal.name);
        std::vector<double> seen;
        for (double drive : { 0.0, 5.0, 10.0 })
        {
            PedalVoicing p = pedal;
            p.drive = drive;
            ReferencePedal circuit(p);
            const auto out = circuit.render(sine(220.0, -36.0, 0.5));
            const std::vector<double> y(out.begin(), out.end());
            const double h1 = amplitudeAt(y, y.size() / 2, 220.0, 48000.0);
            // Symmetric clipping: the third harmonic grows, the second stays tiny.
            seen.push_back(amplitudeAt(y, y.size() / 2, 660.0, 48000.0) / h1);
            EXPECT_LT(amplitudeAt(y, y.size() / 2, 440.0, 48000.0) / h1, 0.01);
        }
        EXPECT_LT(seen[0], seen[1]);
        EXPECT_LT(seen[1], seen[2]);

        ReferencePedal circuit(pedal);
        float peak = 0.0f;
        for (float s : circuit.render(std::vector<float>(4800, 0.0f)))
            peak = std::max(peak, std::abs(s));
        EXPECT_EQ(peak, 0.0f);
        const auto x = checkPhrase(0.5, 9, false);
        EXPECT_EQ(ReferencePedal(pedal).render(x), circuit.render(x)) << "a second render repeats the first";
    }
}

TEST(ReferenceAmp, AFullRigVoicingPlaysThroughItsCabinet)
{
    const Voicing& v = *findVoicing("boutique_fullrig");
    ASSERT_FALSE(v.cabIr.empty());
    const auto x = checkPhrase(0.5, 11, false);
    ReferenceAmp dry(v), wet(v);
    // A pure delay as the cabinet: the output is the dry amp three samples later.
    wet.setCabinet({ 0.0f, 0.0f, 0.0f, 1.0f });
    const auto a = dry.render(x);
    const auto b = wet.render(x);
    for (std::size_t i = 3; i < a.size(); i += 97)
        EXPECT_FLOAT_EQ(b[i], a[i - 3]);
}

TEST(TrainingSignal, SameSeedSameSamplesOtherSeedOtherSamples)
{
    const auto a = trainingSignal(12.0, 3, false);
    EXPECT_EQ(a, trainingSignal(12.0, 3, false));
    EXPECT_NE(a, trainingSignal(12.0, 4, false));
    EXPECT_EQ(a.size(), 12u * 48000u);
    float peak = 0.0f;
    for (float s : a)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 0.98f);
    EXPECT_NE(checkPhrase(4.0, 3, false), checkPhrase(4.0, 3, true));
}
