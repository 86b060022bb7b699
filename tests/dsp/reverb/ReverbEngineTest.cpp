// The DARUV EDO engine rendered offline on generated stimuli: bounded output over every type,
// style, rate and block size; mix 0 identity; the HALL decay; sleep; the gated re-entry;
// IR mode; the style levels with the shimmer off; the legacy freeze hold.
#include "ReverbMeasure.h"

#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"
#include "tests/support/PitchMeasure.h"
#include "tests/support/TestWalk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using virn::dsp::LegacyReverbEngine;
using virn::dsp::ReverbEngine;
using virn::dsp::ReverbSettings;

namespace
{
// A plucked tone: decaying partials with a little noise, stereo with a slight offset.
float pluck(int i, double rate, int channel)
{
    const double t = double(i) / rate;
    const double env = std::exp(-3.0 * std::fmod(t, 0.7));
    const double x = 0.3 * env
                     * (std::sin(2.0 * virn::test::pi * 196.0 * t + 0.3 * channel)
                        + 0.5 * std::sin(2.0 * virn::test::pi * 587.0 * t));
    const unsigned h = unsigned(i) * 2654435761u + unsigned(channel) * 97u;
    return float(x + 0.01 * env * (double(h >> 8) / 16777216.0 - 0.5));
}

struct Stereo
{
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n), r(n) {}
};

// Renders `input` through `engine` in blocks of `block`, returning the output.
template <typename Engine>
Stereo renderBlocks(Engine& engine, Stereo x, int block, const ReverbSettings& s, int channels = 2)
{
    for (size_t start = 0; start < x.l.size(); start += size_t(block))
    {
        const int n = int(std::min(x.l.size() - start, size_t(block)));
        float* ch[2] = { x.l.data() + start, x.r.data() + start };
        engine.processBlock(ch, channels, n, s);
    }
    return x;
}

Stereo stimulus(size_t n, double rate)
{
    Stereo x(n);
    for (size_t i = 0; i < n; ++i)
    {
        x.l[i] = pluck(int(i), rate, 0);
        x.r[i] = pluck(int(i), rate, 1);
    }
    return x;
}

std::unique_ptr<ReverbEngine> prepared(double rate, int block)
{
    auto e = std::make_unique<ReverbEngine>();
    e->prepare(rate, block);
    return e;
}

ReverbSettings settings(int algorithm, int style, bool shimmerOn, float mix = 0.5f)
{
    ReverbSettings s;
    s.algorithm = algorithm;
    s.shimmerStyle = style;
    s.shimmerOn = shimmerOn;
    s.shimmer = 0.8f;
    s.mix = mix;
    return s;
}

float largest(const Stereo& y, bool& finite)
{
    float m = 0.0f;
    finite = true;
    for (const auto* v : { &y.l, &y.r })
        for (float s : *v)
        {
            finite = finite && std::isfinite(s);
            m = std::max(m, std::abs(s));
        }
    return m;
}
} // namespace

TEST(ReverbEngine, EveryTypeAndStyleStaysFiniteAndBoundedAtEveryRate)
{
    const int styles[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 10 };
    // Every style runs code or tunings of its own; the rates only scale the lengths, so a family
    // walk takes the design rate and one scaled from it.
    for (double rate : virn::test::walk({ 44100.0, 48000.0, 96000.0 }, virn::test::atCaptureRate))
    {
        auto engine = prepared(rate, 512);
        const auto x = stimulus(size_t(0.5 * rate), rate);
        for (int algorithm = 0; algorithm < 4; ++algorithm)
            for (int style : styles)
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, type " << algorithm << ", style " << style);
                engine->reset();
                bool finite = false;
                const float peak =
                    largest(renderBlocks(*engine, x, 512, settings(algorithm, style, true, 1.0f)), finite);
                EXPECT_TRUE(finite);
                EXPECT_LT(peak, 4.0f);
                EXPECT_EQ(engine->guardResetCount, 0);
            }
    }
}

TEST(ReverbEngine, EveryBlockSizeIncludingLongerThanPreparedStaysBounded)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 32, 64, 512, 2048, 3000 })
            for (int algorithm : { 0, 3, 4 })
            {
                SCOPED_TRACE(testing::Message() << rate << " Hz, block " << block << ", type " << algorithm);
                auto engine = prepared(rate, 512);
                const auto x = stimulus(size_t(0.25 * rate), rate);
                bool finite = false;
                const float peak = largest(renderBlocks(*engine, x, block, settings(algorithm, 6, true, 1.0f)), finite);
                EXPECT_TRUE(finite);
                EXPECT_LT(peak, 4.0f);
            }
}

TEST(ReverbEngine, NoChannelsAndEmptyBlocksTouchNothing)
{
    auto engine = prepared(48000.0, 64);
    const auto s = settings(4, 0, false);
    engine->processBlock(nullptr, 0, 64, s);
    float sample = 0.5f;
    float* one[] = { &sample };
    engine->processBlock(one, 1, 0, s);
    EXPECT_EQ(sample, 0.5f);
}

TEST(ReverbEngine, MixZeroIsTheIdentityForEveryType)
{
    for (int algorithm = 0; algorithm <= 4; ++algorithm)
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE(testing::Message() << "type " << algorithm << ", channels " << channels);
            auto engine = prepared(48000.0, 256);
            const auto x = stimulus(24000, 48000.0);
            const auto y = renderBlocks(*engine, x, 256, settings(algorithm, 9, true, 0.0f), channels);
            for (size_t i = 0; i < x.l.size(); ++i)
                ASSERT_EQ(y.l[i], x.l[i]) << i;
            if (channels == 2)
            {
                for (size_t i = 0; i < x.r.size(); ++i)
                    ASSERT_EQ(y.r[i], x.r[i]) << i;
            }
        }
}

TEST(ReverbEngine, HallDecaysAtTheSetDecayTime)
{
    constexpr double rate = 48000.0;
    auto engine = prepared(rate, 512);
    auto s = settings(0, 10, false, 1.0f);
    s.decay = 2.4f;
    s.mod = 0.0f;
    s.damp = 0.0f;
    Stereo x(size_t(3.0 * rate));
    for (size_t i = 0; i < 2400; ++i)
        x.l[i] = x.r[i] = 0.3f * std::sin(0.05f * float(i)) * std::sin(0.0013f * float(i));
    const auto y = renderBlocks(*engine, x, 512, s);
    const auto band = virn::test::lowPassed(y.l, rate, 2000.0);
    const double t60 = virn::test::measuredT60(band, rate, 0.3, 1.5);
    EXPECT_NEAR(t60, 2.4, 0.25);
}

// The decay the network rings at follows a decay changed while it plays and a new rate after a
// prepare, whatever the engine rendered before (the per-sample values derived from the decay
// and the rate are kept only while those stand still).
TEST(ReverbEngine, TheDecayFollowsADecayOrRateChangedAfterPlaying)
{
    struct Case
    {
        double firstRate;
        float firstDecay;
        double rate;
        float decay;
    };
    for (const Case c : { Case { 48000.0, 1.0f, 48000.0, 3.0f }, Case { 48000.0, 3.0f, 48000.0, 1.2f },
                          Case { 48000.0, 2.4f, 96000.0, 2.4f }, Case { 96000.0, 2.4f, 44100.0, 2.4f } })
    {
        SCOPED_TRACE(testing::Message() << c.firstRate << " Hz " << c.firstDecay << " s, then " << c.rate << " Hz "
                                        << c.decay << " s");
        const auto burst = [](double rate, double seconds) {
            Stereo x(size_t(seconds * rate));
            for (size_t i = 0; i < 2400; ++i)
                x.l[i] = x.r[i] = 0.3f * std::sin(0.05f * float(i)) * std::sin(0.0013f * float(i));
            return x;
        };
        auto engine = prepared(c.firstRate, 512);
        auto s = settings(0, 10, false, 1.0f);
        s.mod = 0.0f;
        s.damp = 0.0f;
        s.decay = c.firstDecay;
        renderBlocks(*engine, burst(c.firstRate, 0.4), 512, s); // shorter than the end-of-phrase release
        if (c.rate != c.firstRate)
            engine->prepare(c.rate, 512);
        s.decay = c.decay;
        const auto y = renderBlocks(*engine, burst(c.rate, 0.5 + 1.5 * c.decay), 512, s);
        const auto band = virn::test::lowPassed(y.l, c.rate, 2000.0);
        EXPECT_NEAR(virn::test::measuredT60(band, c.rate, 0.3, 0.3 + 0.5 * c.decay), c.decay, 0.1 * c.decay);
    }
}

TEST(ReverbEngine, SilenceAfterTheTailSleepsWithExactZerosAndInputWakesIt)
{
    constexpr double rate = 48000.0;
    auto engine = prepared(rate, 256);
    auto s = settings(1, 10, false, 0.5f);
    s.decay = 0.5f;
    auto x = stimulus(size_t(0.3 * rate), rate);
    renderBlocks(*engine, x, 256, s);
    const Stereo silence(256);
    bool slept = false;
    for (int b = 0; b < 2000 && !slept; ++b)
    {
        renderBlocks(*engine, silence, 256, s);
        slept = engine->isIdle();
    }
    ASSERT_TRUE(slept);
    const auto after = renderBlocks(*engine, Stereo(4096), 256, s);
    for (size_t i = 0; i < after.l.size(); ++i)
        ASSERT_EQ(after.l[i], 0.0f);
    Stereo tiny(256);
    tiny.l[10] = 3e-6f;
    renderBlocks(*engine, tiny, 256, s);
    EXPECT_FALSE(engine->isIdle());
}

TEST(ReverbEngine, ANewPhraseAfterTheGateClosedIsTakenOverWithoutAClick)
{
    constexpr double rate = 48000.0;
    auto engine = prepared(rate, 64);
    auto s = settings(0, 10, false, 0.5f);
    s.decay = 6.0f;
    renderBlocks(*engine, stimulus(size_t(0.5 * rate), rate), 64, s);
    renderBlocks(*engine, Stereo(size_t(0.6 * rate)), 64, s); // quiet: the gate closes
    ASSERT_FALSE(engine->isArmed());

    // A short click is dropped: the hand-over is abandoned and the tail goes on.
    Stereo click(size_t(0.05 * rate));
    for (size_t i = 0; i < 480; ++i)
        click.l[i] = click.r[i] = 0.2f;
    renderBlocks(*engine, click, 64, s);
    EXPECT_FALSE(engine->handOverRunning());
    EXPECT_FALSE(engine->isArmed());

    // A sustained phrase: the output stays smooth through the crossfade and the engine re-arms.
    Stereo phrase(size_t(0.4 * rate));
    for (size_t i = 0; i < phrase.l.size(); ++i)
        phrase.l[i] = phrase.r[i] = 0.2f * std::sin(2.0f * 3.1415927f * 110.0f * float(i) / float(rate));
    const auto y = renderBlocks(*engine, phrase, 64, s);
    EXPECT_TRUE(engine->isArmed());
    EXPECT_FALSE(engine->handOverRunning());
    float step = 0.0f;
    for (size_t i = 1; i < y.l.size(); ++i)
        step = std::max(step, std::abs(y.l[i] - y.l[i - 1]));
    // The dry 110 Hz sine alone moves by up to 0.2 * 2 pi 110 / 48000 = 0.0029 a sample.
    EXPECT_LT(step, 0.03f);
}

// A new phrase after a released freeze, while the pad still dies away: the hand-over keeps the
// pad as it is. The output is held to that of the same engine left without the phrase (the
// quiet phrase adds its own reverb 20 dB or more below the pad) and to the pad's smoothness.
TEST(ReverbEngine, ANewPhraseWhileAReleasedFreezeStillSoundsKeepsThePad)
{
    constexpr double rate = 48000.0;
    for (const int style : { 0, 9 })
    {
        SCOPED_TRACE(testing::Message() << "style " << style);
        auto s = settings(0, style, style == 9, 1.0f);
        s.decay = 20.0f; // the released pad fades with an 8 s 60 dB time
        const auto releasedFreeze = [&](ReverbEngine& engine) {
            auto held = s;
            Stereo chord(size_t(1.0 * rate));
            for (size_t i = 0; i < size_t(0.8 * rate); ++i)
                chord.l[i] = chord.r[i] = float(0.3 * std::sin(2.0 * virn::test::pi * 220.0 * double(i) / rate));
            renderBlocks(engine, chord, 128, held);
            held.freeze = true;
            renderBlocks(engine, Stereo(size_t(1.0 * rate)), 128, held);
            return renderBlocks(engine, Stereo(size_t(0.8 * rate)), 128, s);
        };
        auto engine = prepared(rate, 128);
        auto control = prepared(rate, 128);
        const auto released = releasedFreeze(*engine);
        releasedFreeze(*control);
        ASSERT_FALSE(engine->isArmed()); // the next phrase goes through a hand-over
        ASSERT_TRUE(engine->freezePadSounding());

        Stereo phrase(size_t(0.4 * rate));
        for (size_t i = 0; i < phrase.l.size(); ++i)
            phrase.l[i] = phrase.r[i] = float(0.005 * std::sin(2.0 * virn::test::pi * 330.0 * double(i) / rate));
        const Stereo dry = phrase;
        const auto y = renderBlocks(*engine, phrase, 128, s);
        const auto padOnly = renderBlocks(*control, Stereo(phrase.l.size()), 128, s);
        ASSERT_TRUE(engine->isArmed());
        std::vector<float> wet(y.l.size()), added(y.l.size());
        for (size_t i = 0; i < wet.size(); ++i)
        {
            wet[i] = y.l[i] - 0.5f * dry.l[i];
            added[i] = wet[i] - padOnly.l[i];
        }
        const size_t from = size_t(0.1 * rate), count = size_t(0.1 * rate);
        EXPECT_LT(virn::test::rms(added, from, count), 0.1 * virn::test::rms(padOnly.l, from, count));
        const auto secondDifference = [](const std::vector<float>& v, size_t begin, size_t end) {
            double largest = 0.0;
            for (size_t i = std::max<size_t>(begin, 2); i < end; ++i)
                largest = std::max(largest, std::abs(double(v[i]) - 2.0 * v[i - 1] + v[i - 2]));
            return largest;
        };
        const double before = secondDifference(released.l, released.l.size() - size_t(0.3 * rate), released.l.size());
        EXPECT_LT(secondDifference(wet, 0, size_t(0.3 * rate)), 3.0 * before + 0.002);
    }
}

TEST(ReverbEngine, StylesZeroAndNineWithTheShimmerOffPlayTheCoreUnscaled)
{
    constexpr double rate = 48000.0;
    const auto x = stimulus(size_t(0.5 * rate), rate);
    const auto render = [&](int style, bool on) {
        auto engine = prepared(rate, 512);
        return renderBlocks(*engine, x, 512, settings(0, style, on, 0.6f));
    };
    const auto reference = render(10, false);
    for (int style : { 0, 9, 6 })
    {
        const auto y = render(style, false);
        for (size_t i = 0; i < x.l.size(); i += 97)
            ASSERT_EQ(y.l[i], reference.l[i]) << "style " << style << " at " << i;
    }
    // With the shimmer on, the plate styles take the core down to their hall share.
    const auto on = render(9, true);
    double wetOn = 0.0, wetOff = 0.0;
    for (size_t i = 0; i < x.l.size(); ++i)
    {
        wetOn += std::pow(double(on.l[i] - 0.7f * x.l[i]), 2.0);
        wetOff += std::pow(double(reference.l[i] - 0.7f * x.l[i]), 2.0);
    }
    EXPECT_NE(wetOn, wetOff);
}

// Each style the page offers adds its pitch-shifted layer: a held tone's tail gains the octave
// above, which the core alone never makes, and not some other interval.
TEST(ReverbEngine, ShimmerStylesZeroSixAndNineAddTheirPitchShiftedLayer)
{
    constexpr double rate = 48000.0;
    constexpr double tone = 220.0;
    Stereo x(size_t(2.2 * rate));
    for (size_t i = 0; i < size_t(1.2 * rate); ++i)
        x.l[i] = x.r[i] = 0.3f * float(std::sin(2.0 * virn::test::pi * tone * double(i) / rate));
    const auto render = [&](int style, bool on) {
        auto engine = prepared(rate, 512);
        auto s = settings(0, style, on, 1.0f);
        s.shimmer = 1.0f;
        s.decay = 4.0f;
        return renderBlocks(*engine, x, 512, s).l;
    };
    const auto level = [&](const std::vector<float>& y, double f) {
        return 20.0 * std::log10(virn::test::windowedDftMagnitude(y, size_t(1.3 * rate), size_t(0.8 * rate), f, rate));
    };
    const auto plain = render(0, false);
    for (int style : { 0, 6, 9 })
    {
        const auto shimmer = render(style, true);
        EXPECT_GT(level(shimmer, 2.0 * tone) - level(plain, 2.0 * tone), 40.0) << "style " << style;
        EXPECT_GT(level(shimmer, 2.0 * tone) - level(shimmer, 1.5 * tone), 20.0) << "style " << style;
        EXPECT_GT(level(shimmer, 2.0 * tone) - level(shimmer, tone), -12.0) << "style " << style;
    }
}

// A new shimmer style picked while the layer sounds, on a held note or in its tail, makes no
// click: the wet output's second difference around the change stays at the size it has in the
// bars before it, where cutting the sounding layer at once makes it 10 to 200 times larger. The
// page's three styles and some of the rigs' (a style that changes the core's level included),
// in both voicings.
TEST(ReverbEngine, ChangingTheShimmerStyleWhileTheLayerSoundsMakesNoClick)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    constexpr float mix = 0.5f;
    struct Case
    {
        int from, to;
        bool legacy;
    };
    const Case cases[] = { { 9, 6, false }, { 0, 9, false }, { 6, 0, false }, { 9, 5, false },
                           { 5, 7, false }, { 3, 4, false }, { 0, 6, true },  { 6, 0, true } };
    for (const Case c : cases)
        for (const bool held : { true, false })
        {
            SCOPED_TRACE(testing::Message() << (c.legacy ? "legacy " : "current ") << c.from << " to " << c.to
                                            << (held ? " on a held note" : " in the tail"));
            const auto engine = std::make_unique<ReverbEngine>(nullptr, c.legacy ? ReverbEngine::Voicing::legacy
                                                                                 : ReverbEngine::Voicing::current);
            engine->prepare(rate, block);
            auto s = settings(0, c.from, true, mix);
            s.decay = 4.0f;
            const size_t change = size_t(1.5 * rate) / block * block;
            const size_t noteEnd = held ? size_t(2.5 * rate) : change - size_t(0.3 * rate);
            Stereo x(size_t(2.5 * rate));
            for (size_t i = 0; i < noteEnd; ++i)
                x.l[i] = x.r[i] = float(0.2 * std::sin(2.0 * virn::test::pi * 220.0 * double(i) / rate));
            auto y = x;
            for (size_t start = 0; start < y.l.size(); start += block)
            {
                if (start == change)
                    s.shimmerStyle = c.to;
                float* ch[2] = { y.l.data() + start, y.r.data() + start };
                engine->processBlock(ch, 2, int(std::min(y.l.size() - start, size_t(block))), s);
            }
            std::vector<float> wet(y.l.size());
            for (size_t i = 0; i < wet.size(); ++i)
                wet[i] = y.l[i] - (1.0f - 0.5f * mix) * x.l[i];
            const auto secondDifference = [&](size_t begin, size_t end) {
                double largest = 0.0;
                for (size_t i = begin; i < end; ++i)
                    largest = std::max(largest, std::abs(double(wet[i]) - 2.0 * wet[i - 1] + wet[i - 2]));
                return largest;
            };
            // Before: the last 0.2 s of the note's own wet sound (after its end, in the tail case).
            const double before = secondDifference(change - size_t(0.2 * rate), change - 2);
            const double around = secondDifference(change - 2, change + size_t(0.1 * rate));
            EXPECT_LT(around, 2.5 * before + 1e-4);
        }
}

// The rigs' chord-pad style feeds its pad into the network and plays on for seconds after the
// last note. The runaway guard must not take that for a runaway: cutting the sound there drops
// it from about -10 dB to silence within one block. Measured on the output's blocks after the
// notes, for a short, a middling and a long decay.
TEST(ReverbEngine, TheChordPadPlayingOnAfterTheNotesIsNotCutAsARunaway)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    for (const float decay : { 0.2f, 1.0f, 4.0f })
    {
        SCOPED_TRACE(testing::Message() << "decay " << decay << " s");
        auto engine = prepared(rate, block);
        auto s = settings(0, 2, true, 0.5f);
        s.decay = decay;
        const auto notes = stimulus(size_t(4.0 * rate), rate);
        Stereo x(size_t(10.0 * rate));
        std::copy(notes.l.begin(), notes.l.end(), x.l.begin());
        std::copy(notes.r.begin(), notes.r.end(), x.r.begin());
        const auto y = renderBlocks(*engine, x, block, s);
        double largestDrop = 0.0;
        for (size_t at = notes.l.size(); at + 2 * block <= y.l.size(); at += block)
        {
            const double here = virn::test::rms(y.l, at, block), next = virn::test::rms(y.l, at + block, block);
            if (here > 1e-4)
                largestDrop = std::max(largestDrop, 20.0 * std::log10(here / std::max(next, 1e-30)));
        }
        EXPECT_LT(largestDrop, 12.0);
        EXPECT_EQ(engine->guardResetCount, 0);
    }
}

// The chord pad fades after the last note at the same pace at every rate: from 6 s to 16 s
// after the notes it falls by about 13 dB at 48 kHz, and must not hold its level at 96 or
// 192 kHz (a per-sample fall taken at 48 kHz is two and four times too fast there, which keeps
// the pad at full level until its input envelope dies some 30 s later).
TEST(ReverbEngine, TheChordPadFadesAfterTheNotesAlikeAtEveryRate)
{
    const auto fadeAfterNotes = [](double rate) {
        auto engine = prepared(rate, 512);
        auto s = settings(0, 2, true, 0.5f);
        s.decay = 1.0f;
        const auto notes = stimulus(size_t(3.0 * rate), rate);
        Stereo x(size_t(17.0 * rate));
        std::copy(notes.l.begin(), notes.l.end(), x.l.begin());
        std::copy(notes.r.begin(), notes.r.end(), x.r.begin());
        const auto y = renderBlocks(*engine, x, 512, s);
        const size_t window = size_t(0.5 * rate);
        return 20.0
               * std::log10(virn::test::rms(y.l, size_t(5.5 * rate), window)
                            / virn::test::rms(y.l, size_t(16.0 * rate), window));
    };
    const double at48k = fadeAfterNotes(48000.0);
    EXPECT_GT(at48k, 8.0);
    for (const double rate : { 96000.0, 192000.0 })
        EXPECT_NEAR(fadeAfterNotes(rate), at48k, 3.0) << rate << " Hz";
}

// The current engine's freeze holds the tail at the level it had when it was engaged (the
// freeze pad rises over 0.15 s and stays), where an unheld 2 s tail falls 30 dB a second.
TEST(ReverbEngine, FreezeHoldsTheTail)
{
    constexpr double rate = 48000.0;
    auto engine = prepared(rate, 512);
    auto s = settings(0, 10, false, 1.0f);
    s.decay = 2.0f;
    renderBlocks(*engine, stimulus(size_t(1.0 * rate), rate), 512, s);
    s.freeze = true;
    const auto y = renderBlocks(*engine, Stereo(size_t(4.0 * rate)), 512, s);
    const double early = virn::test::rms(y.l, size_t(0.5 * rate), size_t(0.3 * rate));
    const double held = virn::test::rms(y.l, size_t(2.0 * rate), size_t(0.5 * rate));
    const double late = virn::test::rms(y.l, size_t(3.5 * rate), size_t(0.5 * rate));
    ASSERT_GT(early, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(late / held), 0.0, 1.5);
    EXPECT_GT(20.0 * std::log10(late / early), -6.0);
}

// A held freeze stays smooth when the pad's reading comes round its ring a first time: the
// priming frames must leave nothing behind in the part of the ring read last. A step there is
// heard as a click about 0.2 s after the pad has come in. Measured on the second difference of
// the output, which a held chord keeps far below the size of a step.
TEST(ReverbEngine, AHeldFreezeStaysSmoothWhenThePadComesRoundItsRing)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        auto engine = prepared(rate, 512);
        auto s = settings(0, 10, false, 1.0f);
        Stereo chord(size_t(1.0 * rate));
        for (size_t i = 0; i < size_t(0.8 * rate); ++i)
        {
            const double t = double(i) / rate;
            chord.l[i] = float(
                0.3 * (std::sin(2.0 * virn::test::pi * 220.0 * t) + 0.5 * std::sin(2.0 * virn::test::pi * 330.0 * t)));
            chord.r[i] = 0.9f * chord.l[i];
        }
        renderBlocks(*engine, chord, 512, s);
        s.freeze = true;
        const auto y = renderBlocks(*engine, Stereo(size_t(1.0 * rate)), 512, s);
        ASSERT_TRUE(engine->freezePadSounding());
        const double rmsHeld = virn::test::rms(y.l, size_t(0.5 * rate), size_t(0.5 * rate));
        ASSERT_GT(rmsHeld, 0.1);
        for (const auto* channel : { &y.l, &y.r })
        {
            double largest = 0.0;
            size_t at = 0;
            for (size_t i = 2; i < channel->size(); ++i)
                if (const double d = std::abs(double((*channel)[i]) - 2.0 * (*channel)[i - 1] + (*channel)[i - 2]);
                    d > largest)
                    largest = d, at = i;
            EXPECT_LT(largest, 0.02) << "at " << double(at) / rate << " s after freeze";
        }
    }
}

TEST(ReverbEngine, IrModePlaysAGeneratedStereoResponseAndIsDryWithoutOne)
{
    constexpr double rate = 48000.0;
    auto s = settings(4, 0, false, 1.0f);
    {
        auto engine = prepared(rate, 256);
        const auto x = stimulus(24000, rate);
        const auto y = renderBlocks(*engine, x, 256, s);
        for (size_t i = 0; i < x.l.size(); ++i)
            ASSERT_FLOAT_EQ(y.l[i], 0.5f * x.l[i]) << i;
    }
    auto engine = prepared(rate, 256);
    juce::AudioBuffer<float> ir(2, 4800);
    ir.clear();
    for (int i = 0; i < 4800; ++i)
    {
        const float d = std::exp(-float(i) / 600.0f);
        ir.setSample(0, i, d * std::sin(0.37f * float(i)));
        ir.setSample(1, i, i < 240 ? 0.0f : d * std::sin(0.21f * float(i)));
    }
    engine->postImpulseResponse(std::move(ir), rate, true);
    EXPECT_TRUE(engine->irReady.load());
    s.freeze = true; // keeps the engine awake through the silent stretches below
    // The loader thread builds the convolution while blocks run; wait for the wet signal.
    Stereo pulse(256);
    pulse.l[0] = pulse.r[0] = 1.0f;
    Stereo y;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    double wetL = 0.0, wetR = 0.0;
    while (std::chrono::steady_clock::now() < deadline && wetL < 1e-6)
    {
        y = renderBlocks(*engine, pulse, 256, s);
        wetL = virn::test::rms(y.l, 8, 240);
        wetR = virn::test::rms(y.r, 8, 200);
        std::this_thread::yield();
    }
    ASSERT_GT(wetL, 1e-6);
    // Once the response is in: one pulse after the earlier pulses' tails have died away. The
    // convolution hands its new response over in the background, so on a busy machine the first
    // pulses may still meet the hand-over: pulse until the stereo response is heard.
    Stereo single(4096);
    single.l[0] = single.r[0] = 1.0f;
    const auto heardDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do
    {
        renderBlocks(*engine, Stereo(size_t(rate)), 256, s);
        y = renderBlocks(*engine, single, 256, s);
        wetL = virn::test::rms(y.l, 8, 200);
        wetR = virn::test::rms(y.r, 8, 200);
    } while (std::chrono::steady_clock::now() < heardDeadline && !(wetL > 1e-4 && wetR < 0.1 * wetL));
    ASSERT_GT(wetL, 1e-4);
    EXPECT_LT(wetR, 0.1 * wetL); // the right response starts 240 samples later
    EXPECT_GT(virn::test::rms(y.r, 300, 1000), 1e-4);
    bool finite = false;
    EXPECT_LT(largest(y, finite), 4.0f);
    EXPECT_TRUE(finite);
}

// A room response given as a function of time, sampled at `rate`: decaying partials spread over
// the audio band behind a smooth onset, so that the same response can be written at any rate.
juce::AudioBuffer<float> roomResponse(double rate)
{
    static constexpr double partials[] = { 700.0, 2300.0, 5100.0, 9000.0, 13000.0, 16500.0 };
    const int n = int(0.3 * rate);
    juce::AudioBuffer<float> ir(1, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = double(i) / rate - 0.001;
        const double onset = t <= 0.0 ? 0.0 : (t >= 0.001 ? 1.0 : 0.5 - 0.5 * std::cos(virn::test::pi * t / 0.001));
        double v = 0.0;
        for (double f : partials)
            v += std::sin(2.0 * virn::test::pi * f * t);
        ir.setSample(0, i, float(0.2 * onset * std::exp(-t / 0.05) * v));
    }
    return ir;
}

// Whether two pulse responses agree to a millionth of their peak.
bool sameResponse(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    float peak = 0.0f, apart = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max(peak, std::abs(a[i]));
        apart = std::max(apart, std::abs(a[i] - b[i]));
    }
    return apart <= 1e-6f * peak;
}

// The wet response of the IR mode at `hostRate` to a unit pulse, once the response posted is heard.
// With `loadedAt`, the response is posted while the engine runs at that rate, and the host then
// changes to its own.
std::vector<float> irModePulseResponse(double hostRate, juce::AudioBuffer<float> ir, double irRate,
                                       double loadedAt = 0.0)
{
    auto engine = prepared(loadedAt > 0.0 ? loadedAt : hostRate, 256);
    engine->postImpulseResponse(std::move(ir), irRate, false);
    if (loadedAt > 0.0)
        engine->prepare(hostRate, 256);
    auto s = settings(4, 0, false, 1.0f);
    s.damp = 0.0f;
    s.freeze = true; // keeps the engine awake through the silences
    Stereo pulse(256);
    pulse.l[0] = pulse.r[0] = 1.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline
           && virn::test::rms(renderBlocks(*engine, pulse, 256, s).l, 1, 256) < 1e-6)
        std::this_thread::yield();
    // The convolution may still be cross-fading to the response in the background: a pulse,
    // once the earlier pulses have died away, until two in a row answer alike.
    Stereo single(size_t(1) << 16);
    single.l[0] = single.r[0] = 1.0f;
    std::vector<float> y, previous;
    do
    {
        previous = std::move(y);
        renderBlocks(*engine, Stereo(size_t(2.0 * hostRate)), 256, s);
        y = renderBlocks(*engine, single, 256, s).l;
    } while (std::chrono::steady_clock::now() < deadline && !sameResponse(y, previous));
    y[0] -= 0.5f; // the dry half of the pulse
    return y;
}

// Level in dB of y's spectrum within a third of an octave around f.
double bandLevel(const std::vector<float>& y, double rate, double f)
{
    const int order = 16;
    juce::dsp::FFT fft(order);
    std::vector<float> data(size_t(2) << order, 0.0f);
    std::copy(y.begin(), y.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(y.size()), 1 << order), data.begin());
    fft.performFrequencyOnlyForwardTransform(data.data());
    double sum = 0.0;
    for (int k = 1; k < (1 << order) / 2; ++k)
    {
        const double fk = k * rate / (1 << order);
        if (fk >= f / std::pow(2.0, 1.0 / 6.0) && fk < f * std::pow(2.0, 1.0 / 6.0))
            sum += double(data[size_t(k)]) * data[size_t(k)];
    }
    return 10.0 * std::log10(sum + 1e-30);
}

// An IR recorded at another rate than the host's plays the same room: its treble is neither
// dulled nor lifted by the conversion. Compared with the same response written at the host's
// rate, band by band up to 16.5 kHz, also when the host's rate changes after the IR was loaded.
TEST(ReverbEngine, IrModePlaysAResponseOfAnyRateAsRecorded)
{
    struct Case
    {
        double hostRate, fileRate, loadedAt;
    };
    for (const auto& c :
         { Case { 96000.0, 48000.0, 0.0 }, Case { 44100.0, 48000.0, 0.0 }, Case { 48000.0, 44100.0, 0.0 },
           Case { 96000.0, 48000.0, 48000.0 }, Case { 48000.0, 44100.0, 96000.0 } })
    {
        const auto asRecorded = irModePulseResponse(c.hostRate, roomResponse(c.hostRate), c.hostRate);
        const auto converted = irModePulseResponse(c.hostRate, roomResponse(c.fileRate), c.fileRate, c.loadedAt);
        for (double f : { 700.0, 2300.0, 5100.0, 9000.0, 13000.0, 16500.0 })
            EXPECT_NEAR(bandLevel(converted, c.hostRate, f), bandLevel(asRecorded, c.hostRate, f), 0.5)
                << f << " Hz, a " << c.fileRate << " Hz IR at a " << c.hostRate << " Hz host (loaded at " << c.loadedAt
                << " Hz)";
    }
}

TEST(ReverbEngine, PrepareSizesTheCountsAndBuildsTheReplacementOffTheAudioThread)
{
    auto engine = prepared(48000.0, 16);
    EXPECT_EQ(engine->preparedBlockSize(), 32);
    EXPECT_EQ(engine->counts(0), 24000);
    EXPECT_EQ(engine->counts(1), 4800);
    EXPECT_EQ(engine->counts(2), 384);
    EXPECT_EQ(engine->counts(3), 960);
    EXPECT_EQ(engine->counts(4), 4);
    EXPECT_TRUE(engine->hasReplacement());
    EXPECT_EQ(engine->replacementBlockSize(), 32);
    engine->prepare(44100.0, 0);
    EXPECT_EQ(engine->counts(1), 4410);
    EXPECT_EQ(engine->counts(2), 353);
    EXPECT_EQ(engine->counts(3), 882);
}

TEST(LegacyReverbEngine, FreezeHoldsTheTailEnergy)
{
    constexpr double rate = 48000.0;
    LegacyReverbEngine engine;
    engine.prepare(rate, 512);
    auto s = settings(0, 0, false, 1.0f);
    s.decay = 2.0f;
    renderBlocks(engine, stimulus(size_t(1.0 * rate), rate), 512, s);
    s.freeze = true;
    const auto y = renderBlocks(engine, Stereo(size_t(4.0 * rate)), 512, s);
    // The hold takes the energy about 0.75 s into the freeze (the follower past 0.999, then half
    // a second) and keeps it; an unheld tail of 2 s would fall 30 dB a second.
    const double atReference = virn::test::rms(y.l, size_t(0.6 * rate), size_t(0.3 * rate));
    const double held = virn::test::rms(y.l, size_t(2.5 * rate), size_t(0.5 * rate));
    const double late = virn::test::rms(y.l, size_t(3.5 * rate), size_t(0.5 * rate));
    ASSERT_GT(atReference, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(late / atReference), 0.0, 3.0);
    EXPECT_NEAR(20.0 * std::log10(late / held), 0.0, 1.0);
    // Released, the tail decays again and the engine falls asleep.
    s.freeze = false;
    renderBlocks(engine, Stereo(size_t(6.0 * rate)), 512, s);
    EXPECT_TRUE(engine.voice().isIdle());
}

TEST(LegacyReverbEngine, PlaysBothShimmerVoicingsBounded)
{
    for (int style : { 0, 6 })
    {
        LegacyReverbEngine engine;
        engine.prepare(48000.0, 256);
        bool finite = false;
        const float peak =
            largest(renderBlocks(engine, stimulus(24000, 48000.0), 256, settings(2, style, true, 1.0f)), finite);
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 4.0f);
        EXPECT_GT(peak, 0.01f);
    }
}
