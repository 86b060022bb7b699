#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "engines/capture/ResampleLatency.h"
#include "support/TempUserFolder.h"

#include <cstdlib>

namespace virn
{
namespace
{

TEST(ChainPreparation, SubBlockSizeAndChainBFollowChainA)
{
    struct Case
    {
        int hostBlock, subBlock;
    };
    for (const auto c : { Case { 16, 32 }, Case { 1, 32 }, Case { 32, 32 }, Case { 33, 33 }, Case { 4096, 4096 } })
    {
        auto p = test::makePrepared(48000.0, c.hostBlock);
        auto a = test::probe(*p);
        auto b = test::probe(*p->getChainB());
        EXPECT_EQ(a.subBlockSize(), c.subBlock) << c.hostBlock;
        EXPECT_EQ(a.hostMaxBlock(), c.hostBlock);
        EXPECT_TRUE(b.isPrepared());
        EXPECT_EQ(b.hostMaxBlock(), c.subBlock) << "chain B gets chain A's sub-block size";
        EXPECT_EQ(b.subBlockSize(), c.subBlock);
        EXPECT_EQ(p->getChainB()->getSampleRate(), 48000.0);
    }
}

TEST(ChainPreparation, EntryBookkeeping)
{
    VirnProcessor p(false);
    auto a = test::probe(p);
    a.chainFadeRequest().store(false);
    test::probe(*p.getChainB()).chainFadeRequest().store(false);
    a.safetyResetPending().store(true);
    p.prepareToPlay(44100.0, 300);
    EXPECT_EQ(p.preparation.prepares.load(), 1);
    EXPECT_EQ(p.preparation.sampleRate.load(), 44100.0);
    EXPECT_EQ(p.preparation.maxBlockSize.load(), 300);
    EXPECT_TRUE(a.chainFadeRequest().load());
    EXPECT_TRUE(test::probe(*p.getChainB()).chainFadeRequest().load());
    EXPECT_FALSE(a.safetyResetPending().load());
    EXPECT_EQ(a.currentSampleRate(), 44100.0);
    EXPECT_TRUE(a.isPrepared());
}

TEST(ChainPreparation, LooperKeepsItsLoopOnlyAtTheSameRate)
{
    auto p = test::makePrepared(48000.0, 256);
    auto& looper = test::probe(*p).looper();
    EXPECT_TRUE(looper.buffers[0].empty()) << "no take buffers before the first take";
    p->practice().postLooperCommand(Looper::rec);
    ASSERT_EQ(looper.buffers[0].size(), size_t(60 * 48000));
    EXPECT_TRUE(test::probe(*p->getChainB()).looper().buffers[0].empty()) << "only chain A has a looper";
    looper.buffers[0][100] = 0.5f;
    p->prepareToPlay(48000.5, 256);
    EXPECT_EQ(looper.buffers[0][100], 0.5f);
    p->prepareToPlay(44100.0, 256);
    EXPECT_EQ(looper.buffers[0].size(), size_t(60 * 44100));
    EXPECT_EQ(looper.buffers[0][100], 0.0f);
}

TEST(ChainPreparation, AnAmpSwitchedOffBeforePreparationIsBypassedAtOnce)
{
    VirnProcessor p(false);
    test::setPlain(p, "ampOn", 0.0f);
    p.setPlayConfigDetails(2, 2, 48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(p.ampStage->bypassed());
    EXPECT_EQ(p.ampStage->switchingGain(), 0.0f);

    test::setPlain(p, "ampOn", 1.0f);
    p.prepareToPlay(48000.0, 256);
    EXPECT_FALSE(p.ampStage->bypassed());
    EXPECT_EQ(p.ampStage->switchingGain(), 1.0f);
}

// The cab A/B match is refreshed for the cabinets at the new rate, and its change hash then
// cleared, so that the first refresh after a preparation always renders the mic IRs again.
TEST(ChainPreparation, TheCabMatchStartsOverAtEveryPreparation)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto p = test::makePrepared(rate, 256);
        EXPECT_EQ(test::probe(*p).cabMatchHash(), 0u) << rate;
    }
}

// At the captures' own rate nothing is converted: the start rig's amp capture reports only its
// oversampler's filters, a few samples.
TEST(ChainPreparation, LatencyAtTheNativeRateHoldsNoConversion)
{
    auto p = test::makePrepared(48000.0, 256);
    const int model = (int)p->parameters.getRawParameterValue("ampModel")->load();
    ASSERT_TRUE(model >= 0 && model <= 2) << model;
    const auto& slot = p->builtinAmpSlots[model];
    ASSERT_TRUE(slot.modelLoaded.load());
    const int expected = measureCaptureLatency(48000.0, 48000.0, slot.active->oversamplingFactor);
    EXPECT_LE(expected, 5);
    EXPECT_EQ(test::probe(*p).processorLatency().load(), expected);
    EXPECT_EQ(p->getLatencySamples(), expected);
    EXPECT_EQ(test::probe(*p).latencyRate(), 48000.0);
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{

TEST(ChainPreparation, NoUsableRateLeavesTheChainSilent)
{
    auto p = test::makePrepared(48000.0, 256);
    for (const double bad : { 0.0, -44100.0, std::nan("") })
    {
        p->prepareToPlay(bad, 256);
        EXPECT_FALSE(test::probe(*p).isPrepared()) << bad;
        EXPECT_FALSE(test::probe(*p->getChainB()).isPrepared());
        juce::AudioBuffer<float> buffer(2, 256);
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.5f);
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
        EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    }
    p->prepareToPlay(48000.0, 256);
    EXPECT_TRUE(test::probe(*p).isPrepared());
}

// The plug-in never reads the standalone program's input calibration.
TEST(ChainPreparation, PluginIgnoresTheStoredInputCalibration)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    ASSERT_TRUE(folder.getFile()
                    .getChildFile("ui-settings.json")
                    .replaceWithText(R"({"inputSetup": {"mode": 2, "name": "Some Interface", "trimDb": 6.0}})"));
    const char* old = std::getenv("VIRN_USER_DIR");
    const std::string saved = old != nullptr ? old : "";
    setenv("VIRN_USER_DIR", folder.getFile().getFullPathName().toRawUTF8(), 1);
    {
        VirnProcessor p(false);
        EXPECT_FALSE(p.parameters.state.hasProperty("ifMode"));
        EXPECT_EQ(test::probe(p).inputTrimDb().load(), 0.0f);
    }
    if (old != nullptr)
        setenv("VIRN_USER_DIR", saved.c_str(), 1);
    else
        unsetenv("VIRN_USER_DIR");
    folder.getFile().deleteRecursively();
}

// The standalone program brings back the state it saved when it last quit, after its chain has
// taken the set-up from the user data store. When the program crashed after the player set the
// input up (or switched the set-up off), that state is older than the set-up: the one the player
// made last plays and shows. A state that agrees is left as it came, and the plug-in always plays
// the calibration of its own session.
TEST(ChainPreparation, TheStandalonesSavedStateKeepsTheInputSetUpThePlayerMadeLast)
{
    struct Case
    {
        const char* what;
        int savedMode;        // the set-up in the saved state (-1: none at all)
        bool savedCalSet;     // the saved state holds an inCal calibration
        const char* settings; // ui-settings.json
        bool standalone;
        int mode; // what plays after the state came back
        float trimDb;
        bool calSet;
    };
    const Case cases[] = {
        { "set up after the last quit", -1, false, R"({"inputSetup": {"mode": 2, "name": "PLAY TEST", "trimDb": 6.0}})",
          true, 2, 6.0f, false },
        { "switched off after the last quit", 2, false, R"({"inputSetup": {"mode": 0, "name": "", "trimDb": 0.0}})",
          true, 0, 0.0f, false },
        { "the same set-up", 0, true, R"({"inputSetup": {"mode": 0, "name": "", "trimDb": 0.0}})", true, 0, 0.0f,
          true },
        { "nothing remembered", 2, false, "{}", true, 2, 9.0f, false },
        { "the plug-in", 2, false, R"({"inputSetup": {"mode": 1, "name": "Some Interface", "trimDb": 3.0}})", false, 2,
          9.0f, false },
    };
    for (const auto& c : cases)
    {
        test::TempUserFolder user;
        juce::MemoryBlock saved;
        {
            VirnProcessor before(false);
            if (c.savedMode >= 0)
                before.inputPanels().setInputSetup(c.savedMode, "PLAY TEST", 9.0f, false);
            if (c.savedCalSet)
                before.parameters.state.setProperty("calSet", true, nullptr);
            before.getStateInformation(saved);
        }
        user.writeText("ui-settings.json", c.settings);
        if (c.standalone)
            juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        {
            VirnProcessor p(false);
            p.setStateInformation(saved.getData(), int(saved.getSize()));
            const auto& state = p.parameters.state;
            EXPECT_EQ(int(state.getProperty("ifMode", 0)), c.mode) << c.what;
            EXPECT_EQ(float(double(state.getProperty("ifTrimDb", 0.0))), c.trimDb) << c.what;
            EXPECT_EQ(test::probe(p).inputTrimDb().load(), c.trimDb) << c.what << ": the trim that plays";
            EXPECT_EQ(bool(state.getProperty("calSet", false)), c.calSet) << c.what;
        }
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }
}

} // namespace
} // namespace virn
