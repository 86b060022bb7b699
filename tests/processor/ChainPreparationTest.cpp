#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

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
        EXPECT_EQ(p->subBlockSize, c.subBlock) << c.hostBlock;
        EXPECT_EQ(p->hostMaxBlock, c.hostBlock);
        auto& b = *p->getChainB();
        EXPECT_TRUE(b.isPrepared);
        EXPECT_EQ(b.hostMaxBlock, c.subBlock) << "chain B gets chain A's sub-block size";
        EXPECT_EQ(b.subBlockSize, c.subBlock);
        EXPECT_EQ(b.getSampleRate(), 48000.0);
        EXPECT_EQ(p->workBuffers[0].getNumSamples(), c.subBlock);
        EXPECT_EQ(p->chainBInput.getNumSamples(), c.subBlock);
    }
}

TEST(ChainPreparation, EntryBookkeeping)
{
    VirnProcessor p(false);
    p.chainFadeRequest.store(false);
    p.getChainB()->chainFadeRequest.store(false);
    p.safetyResetPending.store(true);
    p.fadeSettled = true;
    p.prepareToPlay(44100.0, 300);
    EXPECT_EQ(p.prepareCount.load(), 1);
    EXPECT_EQ(p.publishedRate.load(), 44100.0);
    EXPECT_EQ(p.publishedBlockSize.load(), 300);
    EXPECT_TRUE(p.chainFadeRequest.load());
    EXPECT_TRUE(p.getChainB()->chainFadeRequest.load());
    EXPECT_FALSE(p.safetyResetPending.load());
    EXPECT_FALSE(p.fadeSettled);
    EXPECT_EQ(p.currentSampleRate, 44100.0);
    EXPECT_FLOAT_EQ(p.fadeStep, 1.0f / (0.015f * 44100.0f));
    EXPECT_TRUE(p.isPrepared);
    EXPECT_EQ(p.builtInAmpIndex, -1);
}

TEST(ChainPreparation, DelayLinesArePowersOfTwo)
{
    struct Case
    {
        double rate;
        int tape, dual;
    };
    for (const auto c :
         { Case { 48000.0, 131072, 2048 }, Case { 44100.0, 131072, 2048 }, Case { 96000.0, 262144, 4096 } })
    {
        auto p = test::makePrepared(c.rate, 256);
        EXPECT_EQ(p->tapeDelayLines[0].length(), c.tape) << c.rate;
        EXPECT_EQ(p->tapeDelayLines[1].mask, c.tape - 1);
        EXPECT_EQ(p->dualDelayLines[0].length(), c.dual) << c.rate;
        EXPECT_EQ(p->shortLines[1].length(), 1024);
        EXPECT_EQ(p->octaveBands.ringDelay, int(std::lround(0.006 * c.rate)));
    }
}

TEST(ChainPreparation, LooperKeepsItsLoopOnlyAtTheSameRate)
{
    auto p = test::makePrepared(48000.0, 256);
    ASSERT_EQ(p->looper.buffers[0].size(), size_t(60 * 48000));
    EXPECT_TRUE(p->getChainB()->looper.buffers[0].empty()) << "only chain A has a looper";
    p->looper.buffers[0][100] = 0.5f;
    p->prepareToPlay(48000.5, 256);
    EXPECT_EQ(p->looper.buffers[0][100], 0.5f);
    p->prepareToPlay(44100.0, 256);
    EXPECT_EQ(p->looper.buffers[0].size(), size_t(60 * 44100));
    EXPECT_EQ(p->looper.buffers[0][100], 0.0f);
}

TEST(ChainPreparation, SwitchesAtPreparationApplyAtOnce)
{
    VirnProcessor p(false);
    test::setPlain(p, "ampOn", 0.0f);
    test::setPlain(p, "dualOn", 1.0f);
    test::setPlain(p, "keysOn", 1.0f);
    test::setPlain(*p.getChainB(), "keysOn", 1.0f);
    p.setPlayConfigDetails(2, 2, 48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    EXPECT_TRUE(p.ampBypassed);
    EXPECT_TRUE(p.ampWasBypassed);
    EXPECT_EQ(p.builtInAmpCrossfade, 0.0f);
    EXPECT_EQ(p.dualMix.getCurrentValue(), 1.0f);
    EXPECT_FALSE(p.dualMix.isSmoothing());
    EXPECT_EQ(p.keysMix.getCurrentValue(), 1.0f);
    EXPECT_EQ(p.getChainB()->keysMix.getCurrentValue(), 0.0f) << "the KEYS path is chain A's";

    test::setPlain(p, "dualOn", 0.0f);
    p.prepareToPlay(48000.0, 256);
    EXPECT_EQ(p.dualMix.getCurrentValue(), 0.0f) << "chain B is silent at once";
}

TEST(ChainPreparation, LatencyAtTheNativeRateIsZero)
{
    auto p = test::makePrepared(48000.0, 256);
    EXPECT_EQ(p->resampleLatency, 0);
    EXPECT_EQ(p->processorLatency.load(), 0);
    EXPECT_EQ(p->getLatencySamples(), 0);
    EXPECT_EQ(p->latencyDelay.size(), 1u);
    EXPECT_EQ(p->latencyRate, 48000.0);
}

TEST(ChainPreparation, OutputCoefficientsFollowTheRate)
{
    auto p = test::makePrepared(96000.0, 256);
    EXPECT_FLOAT_EQ(p->outputCoef1500, float(std::exp(-2.0 * 3.141592653589793 * 1500.0 / 96000.0)));
    EXPECT_FLOAT_EQ(p->outputCoef200Half, (1.0f + p->outputCoef200) / 2.0f);
    EXPECT_EQ(p->ampStageRate, 96000.0 * double(1 << p->oversampleApplied));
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
        EXPECT_FALSE(p->isPrepared) << bad;
        EXPECT_FALSE(p->getChainB()->isPrepared);
        juce::AudioBuffer<float> buffer(2, 256);
        for (int i = 0; i < 256; ++i)
            buffer.setSample(0, i, 0.5f);
        juce::MidiBuffer midi;
        p->processBlock(buffer, midi);
        EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    }
    p->prepareToPlay(48000.0, 256);
    EXPECT_TRUE(p->isPrepared);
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
        EXPECT_EQ(p.inputTrimDb.load(), 0.0f);
    }
    if (old != nullptr)
        setenv("VIRN_USER_DIR", saved.c_str(), 1);
    else
        unsetenv("VIRN_USER_DIR");
    folder.getFile().deleteRecursively();
}

} // namespace
} // namespace virn
