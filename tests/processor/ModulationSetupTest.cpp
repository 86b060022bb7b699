// The processor's set-up of the modulation family: prepared with the chain at its rate, the rig
// values published by the parameter push, the chain reset reaching the flanger.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "tests/support/CountingAllocator.h"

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

// Every effect of the family switched on and off again through the processor, with their
// switch-on resets (the SPINAR rotor's prepare, the chorus voice change, REDSHIFT's reset):
// nothing allocates on the audio thread.
TEST(ModulationSetup, SwitchingTheWholeFamilyAllocatesNothing)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    VirnProcessor processor(false);
    processor.setPlayConfigDetails(2, 2, rate, block);
    processor.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const char* switches[] = { "mgOn", "miOn", "sgOn", "sdOn", "quOn", "ecOn", "orOn", "cpOn", "wmOn", "rtOn" };
    const auto set = [&](const char* id, float v) {
        auto* param = processor.parameters.getParameter(id);
        ASSERT_NE(param, nullptr) << id;
        param->setValueNotifyingHost(param->convertTo0to1(v));
    };
    set("wmTreadle", 1.0f);
    test::playUntilOpen(processor, block);
    auto& fades = test::probe(processor).renderer().stageFade;
    float spinarPeak = 0.0f;
    long seen = 0;
    {
        const long before = test::countedAllocations.load();
        test::CountAllocations counting;
        for (int b = 0; b < 600; ++b)
        {
            // Parameter writes outside the count: the host's automation, not the audio path.
            if (b % 50 == 0)
            {
                test::countingHere = false;
                const bool on = (b / 50) % 2 == 0;
                for (const char* id : switches)
                    set(id, on ? 1.0f : 0.0f);
                set("orVoice", float((b / 100) % 3));
                set("fxLoop", (b / 200) % 2 == 1 ? 1.0f : 0.0f);
                test::countingHere = true;
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, 0.3f * std::sin(0.02f * float(b * block + i)));
            processor.processBlock(buffer, midi);
            spinarPeak = std::max(spinarPeak, fades[25]);
        }
        seen = test::countedAllocations.load() - before;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(spinarPeak, 1.0f) << "the slots did run";
}

} // namespace
} // namespace virn
