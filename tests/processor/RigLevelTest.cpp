// The loudness match: the gain rule, a measurement of a real rig through the headless render,
// and the re-measure of a stale gain after a session restore, which answers on the message loop.
#include "RigRoadSupport.h"
#include "dsp/sources/TestPhrase.h"
#include "processor/OfflineRenderer.h"
#include "processor/RigLevelMeasure.h"
#include "rig/FactoryRigLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

// How long a test waits for a loudness measurement job.
constexpr int measureWait = 500000;

// One second-order section in direct form I, in double precision.
std::vector<double> section(const std::vector<double>& x, const double (&b)[3], const double (&a)[2])
{
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        y[n] = b[0] * x[n] + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = y[n];
    }
    return y;
}

// The integrated loudness of a 48 kHz render in LUFS, worked out here apart from the program's
// own meter: the K-weighting's shelf and high-pass at their published 48 kHz coefficients,
// 400 ms blocks every 100 ms, the absolute gate at -70 LUFS and the relative one 10 LU below.
double loudnessOf(const juce::AudioBuffer<float>& audio)
{
    std::vector<double> power(size_t(audio.getNumSamples()), 0.0);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* in = audio.getReadPointer(c);
        std::vector<double> x(in, in + audio.getNumSamples());
        x = section(x, { 1.53512485958697, -2.69169618940638, 1.19839281085285 },
                    { -1.69065929318241, 0.73248077421585 });
        x = section(x, { 1.0, -2.0, 1.0 }, { -1.99004745483398, 0.99007225036621 });
        for (size_t n = 0; n < x.size(); ++n)
            power[n] += x[n] * x[n];
    }
    std::vector<double> blocks;
    for (size_t start = 0; start + 19200 <= power.size(); start += 4800)
    {
        double sum = 0.0;
        for (size_t n = start; n < start + 19200; ++n)
            sum += power[n];
        blocks.push_back(sum / 19200.0);
    }
    const auto gatedMean = [&](double gate) {
        double sum = 0.0;
        int count = 0;
        for (const double b : blocks)
            if (-0.691 + 10.0 * std::log10(b + 1e-20) > gate)
            {
                sum += b;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (!(absolute > 0.0))
        return -88.0;
    const double relative = gatedMean(std::max(-70.0, -0.691 + 10.0 * std::log10(absolute) - 10.0));
    return relative > 0.0 ? -0.691 + 10.0 * std::log10(relative) : -88.0;
}

TEST(RigLevel, GainRuleKeepsTheTargetAndTheHeadroom)
{
    struct Case
    {
        const char* what;
        double loudness;
        float peak;
        bool bass;
        float gain;
    };
    const Case cases[] {
        { "nothing measured", -88.0, -88.0f, false, 0.0f },
        { "at the target with room", -13.37, -10.0f, false, 0.0f },
        { "quiet guitar, low peak: at most +12", -40.0, -30.0f, false, 12.0f },
        { "quiet guitar: the played peak stays at -6.7", -40.0, -10.0f, false, 3.3f },
        { "quiet bass: raised up to a peak of -1.5", -40.0, -5.0f, true, 3.5f },
        { "very loud: -12 at most", 0.0, 0.0f, false, -12.0f },
        { "loud with a high peak: the peak rule", -10.0, 0.0f, true, -5.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(rigLevelGain(c.loudness, c.peak, c.bass), c.gain, 1.0e-4f) << c.what;
}

// A rig a few thousandths of a dB over the target (TWIN CLEAN saved as a user rig is one) gets
// a plain zero gain: the status line puts a "+" before a gain of zero, and a minus zero printed
// after it read "+-0.0 dB".
TEST(RigLevel, AGainThatRoundsToZeroIsAPlainZero)
{
    for (const double over : { 0.001, 0.004, 0.0049 })
        for (const bool bass : { false, true })
        {
            const double target = bass ? -15.5 : -13.37;
            const float gain = rigLevelGain(target + over, -20.0f, bass);
            EXPECT_EQ(gain, 0.0f) << over;
            EXPECT_FALSE(std::signbit(gain)) << over << (bass ? " bass" : " guitar");
            EXPECT_EQ((gain >= 0.0f ? "+" : "") + juce::String(gain, 1), juce::String("+0.0")) << over;
        }
}

TEST(RigLevel, BluesCrunchMeasuresTheSameTwice)
{
    ScratchUser user;
    VirnProcessor p(false);
    const auto rig = p.rigs().makeRigTree("BLUES CRUNCH");
    double loudness = 0.0;
    float peak = 0.0f;
    const float gain = measureRigLevel(rig, &loudness, &peak);
    EXPECT_TRUE(std::isfinite(gain));
    EXPECT_GE(gain, -12.0f);
    EXPECT_LE(gain, 12.0f);
    EXPECT_GT(loudness, -58.0) << "the phrase is heard";
    EXPECT_LE(peak, 12.0f);
    EXPECT_EQ(measureRigLevel(rig), gain);
}

TEST(RigLevel, StaleGainsAreMeasuredAgainOnlyWhenTheyShouldBe)
{
    ScratchUser user;
    struct Case
    {
        const char* what;
        double matchDb;
        juce::var matchV;
        bool queued;
    };
    const Case cases[] {
        { "no gain", 0.0, {}, false },
        { "a cut", -2.0, {}, false },
        { "measured by the current method", 3.0, 2, false },
        { "a stale boost", 30.0, {}, true },
    };
    for (const auto& c : cases)
    {
        VirnProcessor p(false);
        auto& state = p.parameters.state;
        state.setProperty("matchDb", c.matchDb, nullptr);
        if (!c.matchV.isVoid())
            state.setProperty("matchV", c.matchV, nullptr);
        p.rigs().remeasureStaleMatch();
        EXPECT_EQ(probe(p).matchPool() != nullptr, c.queued) << c.what;
        if (!c.queued)
        {
            EXPECT_EQ(state["matchV"], c.matchV) << c.what;
            continue;
        }
        // The job renders the rig through its built-in capture: minutes under the thread sanitizer
        // on a loaded machine.
        ASSERT_TRUE(pumpUntil([&] { return int(state.getProperty("matchV", 1)) == 2; }, measureWait)) << c.what;
        EXPECT_LT(double(state["matchDb"]), 30.0) << "a lower measurement replaces the stale boost";
        EXPECT_LE(double(state["matchDb"]), 12.0);
    }

    // A gain changed while the job ran stays; the version is still marked.
    VirnProcessor p(false);
    auto& state = p.parameters.state;
    state.setProperty("matchDb", 30.0, nullptr);
    p.rigs().remeasureStaleMatch();
    p.rigs().setMatchDb(25.0f);
    EXPECT_EQ(probe(p).matchDb().load(), 25.0f) << "audible at once";
    ASSERT_TRUE(pumpUntil([&] { return int(state.getProperty("matchV", 1)) == 2; }, measureWait));
    EXPECT_EQ(double(state["matchDb"]), 25.0);
}

// A measurement asked to stop, before it starts or part-way through its render, ends without a
// result that could be stored as a gain.
TEST(RigLevel, AStoppedMeasurementMeasuresNothing)
{
    ScratchUser user;
    VirnProcessor p(false);
    const auto rig = p.rigs().makeRigTree("BLUES CRUNCH");
    for (const int askedBeforeStop : { 0, 1, 40 })
    {
        int asked = 0;
        const auto level = measureRigLevelChecked(rig, [&] { return ++asked > askedBeforeStop; });
        EXPECT_FALSE(level.measured) << askedBeforeStop;
        EXPECT_EQ(level.failure, "the measurement was stopped") << askedBeforeStop;
        EXPECT_EQ(level.gainDb, 0.0f) << askedBeforeStop;
        EXPECT_EQ(asked, askedBeforeStop + 1) << "it stops at the first question answered yes";
    }
    const auto whole = measureRigLevelChecked(rig, [] { return false; });
    EXPECT_TRUE(whole.measured) << whole.failure;

    // A pool job told to stop before it could begin.
    struct Job : juce::ThreadPoolJob
    {
        Job() : juce::ThreadPoolJob("level") {}
        JobStatus runJob() override { return jobHasFinished; }
    } job;
    job.signalJobShouldExit();
    EXPECT_EQ(measureRigLevelChecked(rig, {}, &job).failure, "the measurement was stopped");
}

// The processor goes while its job renders: the destructor stops the job at its next block and
// waits for it (a worker killed by force would run on in a half-destroyed rig), and the answer
// is dropped.
TEST(RigLevel, AJobOutlivedByItsProcessorDropsItsAnswer)
{
    ScratchUser user;
    bool answered = false;
    {
        VirnProcessor p(false);
        p.rigs().measureRigLevelAsync(p.rigs().makeRigTree("x"), [&](const RigLevel&) { answered = true; });
    }
    pumpMessages(50);
    EXPECT_FALSE(answered);
}

// A host that restores one session and then, before the first one's re-measure has answered,
// another (a project opened over a preset, two presets picked one after the other): the answer
// belongs to the rig it measured, and the session that replaced it keeps its own gain.
TEST(RigLevel, AReMeasureNeverLandsOnTheSessionThatReplacedItsOwn)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto stateWith = [&](double matchDb, const juce::var& matchV) {
        p.parameters.state.setProperty("matchDb", matchDb, nullptr);
        if (matchV.isVoid())
            p.parameters.state.removeProperty("matchV", nullptr);
        else
            p.parameters.state.setProperty("matchV", matchV, nullptr);
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    };
    const auto older = stateWith(6.0, {});  // a boost from an older measurement
    const auto current = stateWith(6.0, 2); // the same gain, measured by the current method
    p.setStateInformation(older.getData(), int(older.getSize()));
    ASSERT_NE(probe(p).matchPool(), nullptr) << "the older session is measured again";
    p.setStateInformation(current.getData(), int(current.getSize()));
    ASSERT_TRUE(pumpUntil([&] { return probe(p).matchPool()->getNumJobs() == 0; }, measureWait));
    pumpMessages(100); // the answer, had it come, is posted to the message loop
    EXPECT_EQ(double(p.parameters.state["matchDb"]), 6.0);
    EXPECT_EQ(probe(p).matchDb().load(), 6.0f) << "what plays";
}

// A host that restores one older session after another (a player browsing presets saved by an
// older version, an undo history of the project) asks for a re-measure each time; every restore
// leaves the ones before it without a session to answer to. The queue holds the newest one only,
// and that one still lands.
TEST(RigLevel, RestoresInARowLeaveOnlyTheNewestReMeasureQueued)
{
    ScratchUser user;
    VirnProcessor p(false);
    p.parameters.state.setProperty("matchDb", 6.0, nullptr);
    p.parameters.state.removeProperty("matchV", nullptr);
    juce::MemoryBlock older;
    p.getStateInformation(older);
    for (int i = 0; i < 40; ++i)
    {
        p.setStateInformation(older.getData(), int(older.getSize()));
        ASSERT_NE(probe(p).matchPool(), nullptr);
        EXPECT_LE(probe(p).matchPool()->getNumJobs(), 2) << "after restore " << i + 1;
    }
    ASSERT_TRUE(pumpUntil([&] { return int(p.parameters.state.getProperty("matchV", 1)) == 2; }, measureWait))
        << "the session restored last is measured again";
    EXPECT_LE(double(p.parameters.state["matchDb"]), 6.0);
}

// A player stepping through older rigs faster than their gains can be measured: the rig bar asks
// for a re-measure of each rig it loads, and only the one loaded last is still worth its render.
// However many steps, the worker holds two of them at most, and the last one answers measured.
TEST(RigLevel, RigsLoadedInARowLeaveOnlyTheNewestReMeasureQueued)
{
    ScratchUser user;
    VirnProcessor p(false);
    RigControls& rigs = p.rigs(); // as the rig bar reaches it
    const auto rig = p.rigs().makeRigTree("older rig");
    int measured = 0, last = -1;
    for (int i = 0; i < 40; ++i)
    {
        rigs.remeasureLoadedRigAsync(rig, [&, i](const RigLevel& level) {
            measured += level.measured ? 1 : 0;
            if (level.measured)
                last = i;
        });
        ASSERT_NE(probe(p).matchPool(), nullptr);
        EXPECT_LE(probe(p).matchPool()->getNumJobs(), 2) << "after load " << i + 1;
    }
    ASSERT_TRUE(pumpUntil([&] { return last == 39; }, measureWait)) << "the rig loaded last is measured";
    ASSERT_TRUE(pumpUntil([&] { return probe(p).matchPool()->getNumJobs() == 0; }, measureWait));
    pumpMessages(50);
    EXPECT_LE(measured, 2);
}

// A rig saved with the ROVAVURAD amp is measured through the amp's models, as it plays: a
// measurement that rendered while they were still unloaded (or never asked for them) heard the
// built-in amp under them, and its gain left the rig several dB off the common loudness.
TEST(RigLevel, ARovavuradRigIsMeasuredAsItPlays)
{
    int channel = -1;
    for (int c = 0; c < 5 && channel < 0; ++c)
        if (rovavuradModelsEmbedded(c))
            channel = c;
    if (channel < 0)
        GTEST_SKIP() << "this build embeds no complete ROVAVURAD channel";
    ScratchUser user;
    const auto choice = rovavuradChoiceFor(channel);
    const char* const rigName = "BLUES CRUNCH";
    VirnProcessor p(false);
    p.rigs().loadFactoryRig(findFactoryRigIndex(rigName));
    setPlain(p, "anOn", 1.0f);
    setPlain(p, "anChannel", float(choice.anChannel));
    setPlain(p, "anVoicing", float(choice.anVoicing));
    const auto level = measureRigLevelChecked(p.rigs().makeRigTree("mine"));
    ASSERT_TRUE(level.measured) << level.failure;

    const auto phrase = dsp::TestPhrase::guitar();
    juce::AudioBuffer<float> input(1, int(phrase.size()));
    input.copyFrom(0, 0, phrase.data(), int(phrase.size()));
    OfflineRenderer::Settings settings;
    settings.blockSize = 128;
    settings.factoryRig = rigName;
    settings.parameterValues = { { "anOn", 1.0f },
                                 { "anChannel", float(choice.anChannel) },
                                 { "anVoicing", float(choice.anVoicing) } };
    settings.rigProperties = { { "matchOn", false } };
    juce::AudioBuffer<float> played;
    ASSERT_EQ(OfflineRenderer::render(input, dsp::TestPhrase::sampleRate, settings, played), "");
    const double heard = loudnessOf(played);
    EXPECT_NEAR(level.loudness, heard, 0.3) << "ROVAVURAD channel " << channel;
    EXPECT_NEAR(level.gainDb, rigLevelGain(heard, level.peak, false), 0.3);
}

} // namespace
