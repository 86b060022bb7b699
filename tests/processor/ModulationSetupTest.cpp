// The processor's set-up of the modulation family: prepared with the chain at its rate, the rig
// values published by the parameter push, the chain reset reaching the flanger.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

namespace virn
{
namespace
{

TEST(ModulationSetup, PreparationSizesTheEffectsForTheRate)
{
    struct Case
    {
        double rate;
        int rotorLine, flangerLine, decimation;
    };
    for (const auto c : { Case { 44100.0, 512, 2048, 4 }, Case { 96000.0, 1024, 4096, 8 } })
    {
        auto p = test::makePrepared(c.rate, 256);
        for (VirnProcessor* chain : { p.get(), p->getChainB() })
        {
            auto& m = test::probe(*chain).modulation();
            EXPECT_EQ(m.postSlots.rotor.hornLeft.length(), c.rotorLine) << c.rate;
            EXPECT_EQ(m.keysRotor.rotor.drumRight.length(), c.rotorLine) << c.rate;
            EXPECT_EQ(m.postSlots.flanger.line[1].length(), c.flangerLine) << c.rate;
            EXPECT_EQ(m.octave.boardEngine().decimation, c.decimation) << c.rate;
            EXPECT_EQ(m.chorus.boardChorus().sampleRate, c.rate);
        }
    }
}

TEST(ModulationSetup, TheParameterPushPublishesTheRigValues)
{
    auto p = test::makePrepared(48000.0, 256);
    auto& m = test::probe(*p).modulation();
    EXPECT_EQ(m.postSlots.requestedPostOrder.load(), 0xE4);
    EXPECT_FALSE(m.redshift.legacy.load());
    auto& state = p->parameters.state;
    state.setProperty("postOrder", "sd,sg,mi,mg", nullptr);
    state.setProperty("wmV", 1, nullptr);
    state.setProperty("quClassic", true, nullptr);
    state.setProperty("quSubGrowl", 0.5f, nullptr);
    p->applyParamsToDsp();
    EXPECT_EQ(m.postSlots.requestedPostOrder.load(), 0x1B);
    EXPECT_TRUE(m.redshift.legacy.load());
    EXPECT_TRUE(m.octave.classic.load());
    EXPECT_FLOAT_EQ(m.octave.subGrowl.load(), 0.5f);
}

TEST(ModulationSetup, TheChainResetClearsTheFlanger)
{
    auto p = test::makePrepared(48000.0, 256);
    auto& m = test::probe(*p).modulation();
    auto& line = m.postSlots.flanger.line[0];
    line.data[5] = 0.5f;
    line.position = 9;
    p->resetChain();
    EXPECT_EQ(line.data[5], 0.0f);
    EXPECT_EQ(line.position, 0);
}

} // namespace
} // namespace virn
