// The processor's set-up of the modulation family: prepared with the chain at its rate, the rig
// values published by the parameter push, the chain reset reaching the flanger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ProcessorTestSupport.h"
#include "tests/support/CountingAllocator.h"

namespace virn
{
namespace
{

// Prepares a processor at each rate and reads the resulting sizes straight out of the modulation
// stage, for the main chain and for chain B, so a chain left out of the preparation fails here
// too.
TEST(ModulationSetup, PreparationSizesTheEffectsForTheRate)
{
    struct Case
    {
        double rate;
        int rotorLine, flangerLine, decimation;
    };
    // The expected sizes follow the rate: both line lengths double from the first case to the
    // second, and so does the decimation, which keeps the divided rate close, 44100 / 4 = 11025 Hz
    // against 96000 / 8 = 12000 Hz.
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
    // Read as two-bit fields from the low end, 0xE4 holds 0, 1, 2, 3. The order set below is the
    // exact reverse, 3, 2, 1, 0, which packs to 0x1B.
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
    // A sample and a position that are not zero are planted first, since a freshly prepared line
    // could pass the checks without any reset.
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
    // Takes plain values and converts them, because the host call expects 0 to 1. A failed ASSERT
    // leaves only this lambda, so an unknown id is reported and not dereferenced, and the test
    // goes on.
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
        // The count is taken as a difference, and the scope ends the guard before the expectations
        // run.
        const long before = test::countedAllocations.load();
        test::CountAllocations counting;
        // Twelve phases of 50 blocks, about 267 ms each: the switches go on at block 0, 100, 200
        // and off at 50, 150, 250. The voice steps once per on/off pair, and the loop is on only
        // for blocks 200 to 399, so effects start both inside and outside it.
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
                // Must be set again before processBlock, or the blocks would go uncounted and the
                // test would pass without measuring them.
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
    // Guards against an empty pass: zero allocations prove little unless this fade went fully in.
    EXPECT_EQ(spinarPeak, 1.0f) << "the slots did run";
}

// The PRE FX lamps read what the stages publish each block: NEUTRON's gain reduction while it
// squeezes a loud note, MAGNETAR's sweep across its travel; both rest when their pedal is off.
TEST(ModulationSetup, TheBoardReadingsFollowNeutronAndMagnetar)
{
    auto p = test::makePrepared(48000.0, 256);
    test::setPlain(*p, "gateOn", 0.0f);
    test::setPlain(*p, "ncOn", 1.0f);
    test::setPlain(*p, "ncSqueeze", 1.0f);
    test::setPlain(*p, "mgOn", 1.0f);
    test::setPlain(*p, "mgRate", 0.8f);
    test::setPlain(*p, "mgDepth", 1.0f);
    test::deliverAudioThreadWork(*p);
    test::playUntilOpen(*p, 256);

    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // Each extreme starts at the opposite end, so a sweep stuck at 0.5 would leave both at 0.5 and
    // fail both bounds below.
    float mostReduction = 0.0f, lowestSweep = 1.0f, highestSweep = 0.0f;
    double phase = 0.0;
    for (int block = 0; block < 48000 * 3 / 256; ++block)
    {
        for (int i = 0; i < 256; ++i, phase += 2.0 * M_PI * 196.0 / 48000.0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, 0.7f * float(std::sin(phase)));
        p->processBlock(buffer, midi);
        const auto readings = p->boardReadings();
        mostReduction = std::max(mostReduction, readings.neutronGainReductionDb);
        lowestSweep = std::min(lowestSweep, readings.magnetarSweep);
        highestSweep = std::max(highestSweep, readings.magnetarSweep);
    }
    EXPECT_GT(mostReduction, 3.0f) << "a loud note under full squeeze";
    EXPECT_LT(lowestSweep, 0.25f);
    EXPECT_GT(highestSweep, 0.75f);

    test::setPlain(*p, "ncOn", 0.0f);
    test::deliverAudioThreadWork(*p);
    // The buffer is not refilled, so each pass is fed the output of the one before. Twenty blocks
    // are about 107 ms, after which the reading must be exactly 0, not merely small.
    for (int block = 0; block < 20; ++block)
        p->processBlock(buffer, midi);
    EXPECT_EQ(p->boardReadings().neutronGainReductionDb, 0.0f) << "an off NEUTRON reads no reduction";
}

} // namespace
} // namespace virn
