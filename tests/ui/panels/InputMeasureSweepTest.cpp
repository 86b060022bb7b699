// The five-second level measure played through the real processor as a host drives it: sines
// and strums at known peaks, at every common rate and at block sizes a host may pick, and the
// inputs a player's interface can send that are no playing at all (silence, DC, a clipped or a
// far too loud signal). The trim the panel sets is checked against what the window peaks of the
// very signal give, worked out here sample by sample, and against the gain the chain then plays.
#include "processor/VirnProcessor.h"
#include "ui/panels/InputLevelAnalysis.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace virn;
using namespace virn::ui;

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

double fromDb(double db) { return std::pow(10.0, db / 20.0); }

using Signal = std::function<float(long long sample, double rate)>;

// A steady sine whose crest sits at `db` dBFS.
Signal sine(double db, double hz)
{
    return [=](long long i, double rate) { return float(fromDb(db) * std::sin(twoPi * hz * double(i) / rate)); };
}

// A chord picked every 0.6 s that dies away, its loudest crests at `db` dBFS.
Signal strum(double db)
{
    return [=](long long i, double rate) {
        const double t = std::fmod(double(i) / rate, 0.6);
        const double x =
            0.6 * std::sin(twoPi * 82.4 * double(i) / rate) + 0.4 * std::sin(twoPi * 196.0 * double(i) / rate);
        return float(fromDb(db) * std::exp(-4.0 * t) * x);
    };
}

struct Expected
{
    bool applies = false;
    double trimDb = 0.0;
    double levelDb = 0.0;
};

// The measure's rule, from the signal itself: 20 ms windows from the first sample played after
// the press, their peaks, the 95th percentile of those above -45 dBFS, and the half-decibel
// gain that puts it at -6 dBFS within +-18 dB.
Expected expectedFor(const Signal& s, double rate)
{
    const long long window = std::max<long long>(1, (long long)(rate * 0.02));
    std::vector<double> active;
    double maxPeak = 0.0;
    for (int w = 0; w < 250; ++w)
    {
        double peak = 0.0;
        for (long long k = 0; k < window; ++k)
            peak = std::max(peak, std::abs(double(std::clamp(s(w * window + k, rate), -31.6f, 31.6f))));
        maxPeak = std::max(maxPeak, peak);
        if (peak > 0.0056)
            active.push_back(peak);
    }
    Expected e;
    if (active.size() < 10 || 20.0 * std::log10(maxPeak) >= -0.5)
        return e;
    std::sort(active.begin(), active.end());
    const size_t last = active.size() - 1;
    e.levelDb = 20.0 * std::log10(active[std::min(last, size_t(std::floor(double(last) * 0.95 + 0.5)))]);
    const double needed = -6.0 - e.levelDb;
    e.trimDb = std::clamp(std::round(needed * 2.0) / 2.0, -18.0, 18.0);
    e.applies = true;
    return e;
}

struct Rig
{
    Rig(double rate, int block) : rate(rate), block(block)
    {
        processor.setPlayConfigDetails(2, 2, rate, block);
        processor.prepareToPlay(rate, block);
        processor.parameters.getParameter("tunerOn")->setValueNotifyingHost(1.0f);
    }

    // Plays the signal from its first sample until the measure ends (or `maxSeconds` of it);
    // the samples it took. With `whileMeasuring` false it plays the whole `maxSeconds`.
    long long playUntilMeasured(const Signal& s, double maxSeconds = 7.0, bool whileMeasuring = true)
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        long long played = 0;
        while ((!whileMeasuring || processor.inputPanels().isInputMeasureActive())
               && played < (long long)(maxSeconds * rate))
        {
            for (int i = 0; i < block; ++i)
            {
                const float x = s(played + i, rate);
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor.processBlock(buffer, midi);
            played += block;
        }
        return played;
    }

    // The gain the input section gives a steady tone now, read from the tuner feed it writes
    // after the trim.
    double playedGainDb()
    {
        constexpr double amplitude = 0.01;
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const long long total = (long long)(rate * 0.3);
        for (long long start = 0; start < total; start += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const float x = float(amplitude * std::sin(twoPi * 441.0 * double(start + i) / rate));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            processor.processBlock(buffer, midi);
        }
        std::vector<float> fed(size_t(rate * 0.05));
        processor.inputPanels().copyTunerSamples(fed.data(), int(fed.size()));
        float peak = 0.0f;
        for (const float v : fed)
            peak = std::max(peak, std::abs(v));
        return 20.0 * std::log10(double(peak) / amplitude);
    }

    double rate;
    int block;
    VirnProcessor processor { false };
    InterfaceSetupPanel panel { processor.editorModel() };
};
} // namespace

TEST(InputMeasureSweep, TheTrimMatchesTheWindowPeaksAtEveryRateAndBlockSize)
{
    const struct
    {
        double rate;
        int block;
        const char* what;
        Signal signal;
    } cases[] = {
        { 44100.0, 97, "sine -20", sine(-20.0, 441.0) },  { 44100.0, 2048, "strum -27", strum(-27.0) },
        { 48000.0, 32, "strum -14", strum(-14.0) },       { 48000.0, 513, "sine -6.3", sine(-6.3, 997.0) },
        { 88200.0, 64, "strum -9", strum(-9.0) },         { 96000.0, 128, "sine -35 (limited)", sine(-35.0, 220.0) },
        { 96000.0, 1031, "strum -2 (hot)", strum(-2.0) }, { 192000.0, 512, "strum -18", strum(-18.0) },
        { 192000.0, 97, "sine -3", sine(-3.0, 330.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, block " + juce::String(c.block) + ", " + c.what);
        Rig rig(c.rate, c.block);
        const auto expected = expectedFor(c.signal, c.rate);
        ASSERT_TRUE(expected.applies);
        rig.panel.startOrCancelMeasure();
        const long long played = rig.playUntilMeasured(c.signal);
        ASSERT_FALSE(rig.processor.inputPanels().isInputMeasureActive());
        const long long fiveSeconds = 250LL * (long long)(c.rate * 0.02);
        EXPECT_GE(played, fiveSeconds) << "250 windows of 20 ms";
        EXPECT_LT(played, fiveSeconds + c.block);
        rig.panel.tick();
        EXPECT_EQ(getInterfaceMode(rig.processor.editorModel()), 2);
        EXPECT_NEAR(rig.processor.inputPanels().getInputTrimDb(), expected.trimDb, 1e-4)
            << "95th-percentile window peak " << expected.levelDb << " dBFS";
        EXPECT_EQ(rig.panel.statusDetail, signedTrimText(float(expected.trimDb)) + " APPLIED");
        EXPECT_NEAR(rig.playedGainDb(), expected.trimDb, 0.1) << "the chain plays the trim it shows";
    }
}

// What an interface sends when nobody plays, or when its gain is wrong: nothing is changed and
// the panel says why; a DC offset is a level like any other, so it is judged as one.
TEST(InputMeasureSweep, SilenceDcAndOverloadsAreJudgedAndChangeNothing)
{
    const struct
    {
        const char* what;
        Signal signal;
        const char* status; // empty: the level is set from the signal
    } cases[] = {
        { "silence", [](long long, double) { return 0.0f; }, "Didn't hear your guitar" },
        { "hiss at -60 dBFS", sine(-60.0, 3000.0), "Didn't hear your guitar" },
        { "a sine clipped at full scale",
          [](long long i, double rate) {
              return float(std::clamp(2.0 * std::sin(twoPi * 110.0 * double(i) / rate), -1.0, 1.0));
          },
          "Your interface is clipping" },
        { "a signal 40 dB over full scale", sine(40.0, 110.0), "Your interface is clipping" },
        { "one crest at -0.4 dBFS in quiet playing",
          [](long long i, double rate) {
              const float x = float(fromDb(-30.0) * std::sin(twoPi * 110.0 * double(i) / rate));
              return i == (long long)(rate * 2.5) ? float(fromDb(-0.4)) : x;
          },
          "Your interface is clipping" },
        { "a DC offset of -20 dBFS", [](long long, double) { return float(fromDb(-20.0)); }, "" },
    };
    for (const double rate : { 44100.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, " + c.what);
            Rig rig(rate, 97);
            rig.processor.inputPanels().setInputSetup(1, "MOTU M2", 4.0f, false);
            rig.panel.startOrCancelMeasure();
            rig.playUntilMeasured(c.signal);
            ASSERT_FALSE(rig.processor.inputPanels().isInputMeasureActive()) << "the measure ends on any input";
            rig.panel.tick();
            if (*c.status != 0)
            {
                EXPECT_EQ(rig.panel.statusText, c.status);
                EXPECT_EQ(rig.panel.statusDetail, "NOTHING CHANGED");
                EXPECT_EQ(getInterfaceMode(rig.processor.editorModel()), 1) << "the set-up stays";
                EXPECT_EQ(rig.processor.inputPanels().getInputTrimDb(), 4.0f);
                EXPECT_NEAR(rig.playedGainDb(), 4.0, 0.1);
            }
            else
            {
                EXPECT_EQ(rig.panel.statusText, "Level set. You're good.");
                EXPECT_EQ(rig.processor.inputPanels().getInputTrimDb(), 14.0f);
            }
        }
}

// A press while listening cancels: the audio goes on, no result ever comes, and the next press
// measures from scratch, not from the windows of the cancelled one. A measure left running when
// the editor closes ends by itself; a panel of a new editor that saw it running applies its
// result, one built after it ended applies nothing.
TEST(InputMeasureSweep, ACancelledMeasureOrAClosedEditorLeavesNoStrayResult)
{
    Rig rig(48000.0, 97);
    rig.processor.inputPanels().setInputSetup(1, "MOTU M2", 4.0f, false);
    rig.panel.startOrCancelMeasure();
    rig.playUntilMeasured(strum(-3.0), 1.2);
    rig.panel.tick();
    const int counted = rig.processor.inputPanels().inputMeasureCount();
    EXPECT_GT(counted, 50);
    rig.panel.startOrCancelMeasure();
    EXPECT_FALSE(rig.processor.inputPanels().isInputMeasureActive());
    const auto quiet = sine(-30.0, 441.0);
    rig.playUntilMeasured(quiet, 6.0, false);
    for (int t = 0; t < 3; ++t)
        rig.panel.tick();
    EXPECT_EQ(getInterfaceMode(rig.processor.editorModel()), 1) << "a cancelled measure sets nothing";
    EXPECT_EQ(rig.processor.inputPanels().getInputTrimDb(), 4.0f);
    EXPECT_EQ(rig.processor.inputPanels().inputMeasureCount(), counted) << "nothing is counted after the cancel";

    // Measured again on quiet playing only: the loud windows of the cancelled measure are gone.
    rig.panel.startOrCancelMeasure();
    rig.playUntilMeasured(quiet);
    rig.panel.tick();
    EXPECT_EQ(rig.processor.inputPanels().getInputTrimDb(), 18.0f) << "-30 dBFS needs +24 dB, limited";
    EXPECT_EQ(rig.panel.statusText.upToFirstOccurrenceOf(".", false, false), "Quiet input: boosted as far as it goes");

    // The editor closes while listening; the next one opens before the measure ends.
    rig.processor.inputPanels().setInputSetup(0, {}, 0.0f, false);
    auto closing = std::make_unique<InterfaceSetupPanel>(rig.processor.editorModel());
    closing->startOrCancelMeasure();
    closing->tick();
    closing.reset();
    const auto played = rig.playUntilMeasured(sine(-20.0, 441.0), 2.0);
    InterfaceSetupPanel reopened(rig.processor.editorModel());
    reopened.tick();
    const auto rest = rig.playUntilMeasured(sine(-20.0, 441.0));
    EXPECT_NEAR(double(played + rest) / 48000.0, 5.0, 0.01) << "the measure ends by itself";
    reopened.tick();
    EXPECT_EQ(getInterfaceMode(rig.processor.editorModel()), 2);
    EXPECT_EQ(rig.processor.inputPanels().getInputTrimDb(), 14.0f);

    // Closed and nothing open until it ended: nothing is applied, now or by a later panel.
    rig.processor.inputPanels().setInputSetup(0, {}, 0.0f, false);
    {
        InterfaceSetupPanel last(rig.processor.editorModel());
        last.startOrCancelMeasure();
    }
    rig.playUntilMeasured(sine(-20.0, 441.0));
    InterfaceSetupPanel later(rig.processor.editorModel());
    later.tick();
    later.tick();
    EXPECT_EQ(getInterfaceMode(rig.processor.editorModel()), 0);
    EXPECT_FALSE(later.statusShown);
}
