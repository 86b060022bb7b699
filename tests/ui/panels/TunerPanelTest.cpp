#include "ui/panels/TunerPanel.h"
#include "processor/VirnProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/PanelShots.h"
#include "ui/panels/PitchDetector.h"
#include "ui/panels/TunerTracker.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace virn;
using namespace virn::ui;

namespace
{
std::vector<float> tone(double hz, double rate, bool withHarmonics, int length = PitchDetector::analysisLength)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        double v = std::sin(ph);
        if (withHarmonics)
            v += 0.5 * std::sin(2.0 * ph + 0.3) + 0.3 * std::sin(3.0 * ph + 1.1);
        x[size_t(i)] = float(0.3 * v);
    }
    return x;
}

double centsBetween(double a, double b) { return 1200.0 * std::log2(a / b); }

// Prepares the processor at `rate` with the tuner on and plays `signal` through it.
void playThroughTheTuner(VirnProcessor& processor, double rate, const std::vector<float>& signal)
{
    processor.setPlayConfigDetails(2, 2, rate, 512);
    processor.prepareToPlay(rate, 512);
    processor.parameters.getParameter("tunerOn")->setValueNotifyingHost(1.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start + 512 <= int(signal.size()); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, signal.data() + start, 512);
        processor.processBlock(buffer, midi);
    }
}
} // namespace

TEST(PitchDetector, FindsA4WithinTwoCents)
{
    PitchDetector detector;
    for (const bool harmonics : { false, true })
    {
        const auto x = tone(440.0, 48000.0, harmonics);
        EXPECT_LT(std::abs(centsBetween(detector.detect(x.data(), 48000.0), 440.0)), 2.0) << harmonics;
    }
}

TEST(PitchDetector, CoversTheGuitarAndBassRangeAt48k)
{
    PitchDetector detector;
    for (const double hz : { 28.5, 41.2, 55.0, 82.41, 110.0, 196.0, 329.63, 659.26, 1046.5, 1318.5, 1499.0 })
    {
        const auto x = tone(hz, 48000.0, hz < 700.0);
        const double found = detector.detect(x.data(), 48000.0);
        EXPECT_LT(std::abs(centsBetween(found, hz)), 2.0) << hz << " Hz gave " << found;
    }
}

// New wound strings are stiff: partial h rings at h * f * sqrt(1 + B h^2), sharper the higher it
// is. A tuner must name the string by its fundamental, f * sqrt(1 + B), however bright the pluck.
TEST(PitchDetector, StiffBrightStringsReadAtTheirFundamental)
{
    struct Case
    {
        double hz, stiffness, rolloff;
        const char* what;
    };
    const Case cases[] {
        { 30.868, 3.0e-4, 1.0, "five-string bass low B" }, { 41.203, 1.0e-4, 0.7, "bass low E, bright pick" },
        { 55.0, 3.0e-4, 0.7, "bass A, new roundwounds" },  { 82.407, 1.0e-4, 1.0, "guitar low E" },
        { 110.0, 5.0e-5, 0.7, "guitar A, bridge pickup" }, { 146.83, 1.0e-4, 1.0, "guitar D" },
        { 196.0, 3.0e-4, 1.0, "guitar G, wound" },
    };
    PitchDetector detector;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            // Partials up to the top of the band, amplitude 1/h^rolloff, each at its own phase.
            std::vector<float> x(size_t(PitchDetector::analysisLength));
            juce::Random phases(int(c.hz));
            for (int h = 1; h * c.hz * std::sqrt(1.0 + c.stiffness * h * h) < 0.45 * rate; ++h)
            {
                const double hz = h * c.hz * std::sqrt(1.0 + c.stiffness * h * h);
                const double phase = 2.0 * juce::MathConstants<double>::pi * phases.nextDouble();
                const double level = 0.2 / std::pow(h, c.rolloff);
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] +=
                        float(level * std::sin(2.0 * juce::MathConstants<double>::pi * hz * double(i) / rate + phase));
            }
            const double fundamental = c.hz * std::sqrt(1.0 + c.stiffness);
            const double found = detector.detect(x.data(), rate);
            EXPECT_LT(std::abs(centsBetween(found, fundamental)), 5.0)
                << c.what << " at " << rate << " Hz read " << centsBetween(found, fundamental) << " cents off";
        }
}

// A string plucked while the tuner listens: for a tick or two its onset lies inside the window,
// with silence, or the same string still ringing from the pluck before, ahead of it. Those first
// readings are the ones the needle starts from, so they must name the string's pitch as closely
// as the steady note does.
TEST(PitchDetector, APluckInsideTheWindowReadsAtItsPitch)
{
    struct Case
    {
        double rate, hz, ringingBefore;
        const char* what;
    };
    const Case cases[] {
        { 48000.0, 30.868, 0.0, "five-string bass low B" },
        { 96000.0, 41.203, 0.0, "bass low E at 96 kHz" },
        { 48000.0, 82.407, 0.0, "guitar low E" },
        { 48000.0, 138.59, 0.0, "guitar C# on the A string" },
        { 44100.0, 659.26, 0.0, "guitar high E, 12th fret" },
        { 48000.0, 110.0, 0.3, "guitar A plucked again" },
    };
    const int n = PitchDetector::analysisLength;
    // Forty harmonic partials at 1/h, each at its own phase, dying away faster the higher they are.
    const auto pluck = [](std::vector<float>& x, double hz, double rate, int from, int to, double level,
                          juce::Random& random) {
        for (int h = 1; h <= 40 && h * hz < 0.45 * rate; ++h)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * random.nextDouble();
            const double decay = (1.0 + 0.1 * (h - 1)) / (4.0 * rate); // per sample: 4 s for the fundamental
            for (int i = from; i < to; ++i)
                x[size_t(i)] +=
                    float(level / h * std::exp(-decay * (i - from))
                          * std::sin(2.0 * juce::MathConstants<double>::pi * h * hz * (i - from) / rate + phase));
        }
    };
    PitchDetector detector;
    for (const auto& c : cases)
    {
        int readings = 0;
        for (int seed = 0; seed < 5; ++seed)
            for (const double onset : { 0.01, 0.03, 0.06, 0.1, 0.14, 0.2, 0.26, 0.32 })
            {
                juce::Random random(seed + 1);
                std::vector<float> x(size_t(n), 0.0f);
                const int at = int(onset * n);
                if (c.ringingBefore > 0.0)
                    pluck(x, c.hz, c.rate, 0, at, 0.2 * c.ringingBefore, random);
                pluck(x, c.hz, c.rate, at, n, 0.2, random);
                const double found = detector.detect(x.data(), c.rate);
                if (found <= 0.0)
                    continue;
                ++readings;
                EXPECT_LT(std::abs(centsBetween(found, c.hz)), 1.0)
                    << c.what << ", onset at " << onset << " of the window, phases " << seed << ": read "
                    << centsBetween(found, c.hz) << " cents off";
            }
        EXPECT_GE(readings, 10) << c.what;
    }
}

TEST(PitchDetector, SilenceNoiseFloorAndOutOfRangeGiveNoPitch)
{
    PitchDetector detector;
    std::vector<float> silence(size_t(PitchDetector::analysisLength), 0.0f);
    EXPECT_EQ(detector.detect(silence.data(), 48000.0), 0.0);
    std::vector<float> hum(size_t(PitchDetector::analysisLength), 1.0e-5f);
    EXPECT_EQ(detector.detect(hum.data(), 48000.0), 0.0) << "below the energy gate";
    const auto low = tone(20.0, 48000.0, false);
    EXPECT_EQ(detector.detect(low.data(), 48000.0), 0.0) << "below 28 Hz there is no lag for it";
    // A rate of 0 (never prepared) is taken as 8 kHz rather than dividing by zero.
    const auto a = tone(110.0, 8000.0, false);
    EXPECT_LT(std::abs(centsBetween(detector.detect(a.data(), 0.0), 110.0)), 2.0);
}

TEST(TunerTracker, NotesAreAcceptedOnTheirFifthTickAndReferenceChangesRelock)
{
    TunerTracker t;
    for (int i = 0; i < 60; ++i)
        t.update(440.0, 440.0);
    EXPECT_EQ(t.note, 69);
    EXPECT_TRUE(t.inTune);
    EXPECT_EQ(t.strobePhase[0], 0.0) << "the strobe stands still in tune";

    const double bFlat = 440.0 * std::pow(2.0, 1.0 / 12.0);
    for (int i = 0; i < 4; ++i)
    {
        t.update(bFlat, 440.0);
        EXPECT_EQ(t.note, 69) << "tick " << i + 1;
    }
    t.update(bFlat, 440.0);
    EXPECT_EQ(t.note, 70) << "accepted on the fifth tick";

    // A 441 Hz reference relocks at once: the cents jump without smoothing.
    t.update(bFlat, 441.0);
    EXPECT_EQ(t.note, 70);
    EXPECT_NEAR(t.shownCents, 1200.0 * std::log2(440.0 / 441.0), 1.0);
}

TEST(TunerTracker, InTuneHysteresisAndSilence)
{
    TunerTracker t;
    const auto at = [](double cents) { return 440.0 * std::pow(2.0, cents / 1200.0); };
    for (int i = 0; i < 90; ++i)
        t.update(at(5.0), 440.0);
    EXPECT_FALSE(t.inTune);
    EXPECT_GT(t.strobePhase[0], 0.0) << "sharp drifts right";
    for (int i = 0; i < 90; ++i)
        t.update(at(2.5), 440.0);
    EXPECT_FALSE(t.inTune) << "2.5 cents does not turn it green";
    for (int i = 0; i < 90; ++i)
        t.update(at(1.0), 440.0);
    EXPECT_TRUE(t.inTune);
    for (int i = 0; i < 90; ++i)
        t.update(at(2.8), 440.0);
    EXPECT_TRUE(t.inTune) << "stays green until 3 cents";

    for (int i = 0; i < 74; ++i)
        t.update(0.0, 440.0);
    EXPECT_EQ(t.note, 69) << "held for 2.5 s";
    t.update(0.0, 440.0);
    t.update(0.0, 440.0);
    EXPECT_EQ(t.note, -1);
    EXPECT_EQ(t.displayHz, -1.0);

    // Halfway between two semitones the needle rests at an end and never leaves -50 .. 50.
    TunerTracker half;
    for (int i = 0; i < 200; ++i)
        half.update(at(50.0), 440.0);
    EXPECT_NEAR(std::abs(half.displayCents), 50.0f, 0.01f);
    TunerTracker far;
    far.update(at(49.0), 440.0);
    for (int i = 0; i < 200; ++i)
        far.update(at(-40.0), 440.0);
    EXPECT_GE(far.displayCents, -50.0f);
}

TEST(TunerPanel, FollowsAToneThroughTheProcessorAndPaintsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VirnProcessor processor(false);
    playThroughTheTuner(processor, 48000.0, tone(440.0, 48000.0, true, 48000));

    TunerPanel panel(processor.editorModel());
    panel.setMode(true);
    for (int i = 0; i < 60; ++i)
        panel.analyseTick();
    EXPECT_EQ(panel.tracker.note, 69);
    EXPECT_LT(std::abs(panel.tracker.displayCents), 2.0f);
    EXPECT_TRUE(panel.tracker.inTune);

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(panel, scale);
        // The bar at the centre of the arc (c = 0: x 396, y 112) is lit green.
        EXPECT_TRUE(test::isGreenish(test::pixelAt(image, scale, 396.0f, 112.0f))) << scale;
        // An outer bar (c = -50: x 234, y 118) is dark.
        EXPECT_LT(test::pixelAt(image, scale, 234.0f, 118.0f).getBrightness(), 0.3f) << scale;
        if (scale == 1.0f)
            test::writeShot(image, "tuner-chromatic.png");
    }
    panel.setMode(false);
    EXPECT_EQ(processor.parameters.state.getProperty("tunerMode").toString(), "strobe");
    test::writeShot(test::paintAt(panel, 1.0f), "tuner-strobe.png");
}

// A bassist tunes the low strings at every rate a host runs: above 96 kHz the newest 8192 samples
// hold less than two periods of a low E, so the panel reads two or four times as many and divides
// the rate by as much.
TEST(TunerPanel, FindsTheBassLowStringsAtEveryRate)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        double rate, hz;
        int note;
    };
    for (const auto& c : { Case { 48000.0, 41.2, 28 }, Case { 192000.0, 41.2, 28 }, Case { 176400.0, 30.87, 23 },
                           Case { 192000.0, 329.63, 64 }, Case { 352800.0, 41.2, 28 }, Case { 384000.0, 30.87, 23 },
                           Case { 384000.0, 1318.5, 88 } })
    {
        VirnProcessor processor(false);
        playThroughTheTuner(processor, c.rate, tone(c.hz, c.rate, true, int(c.rate / 2)));
        TunerPanel panel(processor.editorModel());
        panel.setMode(true);
        for (int i = 0; i < 10; ++i)
            panel.analyseTick();
        EXPECT_EQ(panel.tracker.note, c.note) << c.hz << " Hz at " << c.rate;
        EXPECT_LT(std::abs(panel.tracker.displayCents), 2.0f) << c.hz << " Hz at " << c.rate;
    }
}

// A host's automation or a learnt footswitch moves the mute while the panel is open: the MUTE
// button shows what the rig does, and a click on it still switches the mute.
TEST(TunerPanel, TheMuteButtonFollowsTheMuteWhileThePanelIsOpen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VirnProcessor processor(false);
    auto* mute = processor.parameters.getParameter("tunerMute");
    TunerPanel panel(processor.editorModel());
    panel.setVisible(true);
    ASSERT_TRUE(panel.muteButton.getToggleState());
    for (const float value : { 0.0f, 1.0f, 0.0f })
    {
        mute->setValueNotifyingHost(value);
        EXPECT_TRUE(test::pumpUntil([&] { return panel.muteButton.getToggleState() == (value > 0.5f); }, 5000))
            << value;
        EXPECT_EQ(mute->getValue(), value); // shown, not written back
    }
    panel.muteButton.triggerClick();
    EXPECT_TRUE(test::pumpUntil([&] { return mute->getValue() > 0.5f; }, 5000));
    test::runLoopFor(100);
    EXPECT_TRUE(panel.muteButton.getToggleState());
    EXPECT_GT(mute->getValue(), 0.5f);
}
