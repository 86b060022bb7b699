// The dual rig through the real processor pair: chain B played inside chain A's block.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/OfflineRenderer.h"
#include "tests/support/CountingAllocator.h"

#include <cmath>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

void play(VirnProcessor& p, int blocks, int channels = 2)
{
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample(c, i, 0.3f * std::sin(float(b * block + i) * 0.03f));
        p.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
}

// Chain B plays without its gate and global post stages, but its stored switches stay as the
// rig on chain B has them, so a rig saved from chain B after dual playing keeps them.
TEST(DualRigRender, ChainBKeepsItsOwnSwitches)
{
    auto a = test::makePrepared(rate, block);
    auto& b = *a->getChainB();
    const char* switches[] = { "gateOn", "eqOn", "teqOn", "tlOn", "slOn", "vlOn" };
    for (auto* id : switches)
        test::setPlain(b, id, 1.0f);
    test::setPlain(*a, "dualOn", 1.0f);
    play(*a, 100);
    EXPECT_TRUE(test::probe(b).renderer().dualSubordinate);
    for (auto* id : switches)
        EXPECT_EQ(test::plain(b, id), 1.0f) << id;

    juce::MemoryBlock saved;
    b.getStateInformation(saved);
    auto restored = std::make_unique<VirnProcessor>(false);
    restored->setStateInformation(saved.getData(), int(saved.getSize()));
    for (auto* id : switches)
        EXPECT_EQ(test::plain(*restored, id), 1.0f) << id << " after a save from chain B";

    // Back to one rig: chain B is left alone again.
    test::setPlain(*a, "dualOn", 0.0f);
    play(*a, 40);
    EXPECT_FALSE(test::probe(b).renderer().dualSubordinate);
}

// Chain B has no ROVAVURAD channels: with the ROVAVURAD switch on it plays the amp `ampModel`
// names, and the status strip's description of chain B names that amp too.
TEST(DualRigRender, ChainBWithTheRovavuradSwitchOnPlaysAndNamesItsOwnAmp)
{
    const auto chord = test::strummedChord(rate, 1.0, 0.12);
    std::vector<float> heard[2];
    for (int on = 0; on < 2; ++on)
    {
        auto a = test::makePrepared(rate, block);
        auto& b = *a->getChainB();
        test::setPlain(*a, "dualOn", 1.0f);
        test::setPlain(b, "ampModel", 2.0f);
        test::setPlain(b, "anOn", float(on));
        test::setPlain(b, "anChannel", 2.0f);
        heard[on] = test::playWithSwitches(*a, chord, rate, block, {});
        EXPECT_EQ(b.describeAmp(), "ZOZEROZOVO") << "ROVAVURAD switch " << on;
    }
    ASSERT_EQ(heard[0].size(), heard[1].size());
    float peak = 0.0f;
    for (size_t i = 0; i < heard[0].size(); ++i)
        peak = std::max(peak, heard[0][i]);
    EXPECT_GT(peak, 0.01f);
    EXPECT_TRUE(heard[0] == heard[1]) << "chain B plays ZOZEROZOVO whatever its ROVAVURAD switch says";
}

TEST(DualRigRender, ZeroAndOneChannelBuffersAreSafe)
{
    auto a = test::makePrepared(rate, block);
    test::setPlain(*a, "dualOn", 1.0f);
    juce::AudioBuffer<float> none(0, block);
    juce::MidiBuffer midi;
    a->processBlock(none, midi);
    play(*a, 20, 1);
}

TEST(DualRigRender, OfflineDualRenderStaysFinite)
{
    juce::AudioBuffer<float> in(1, int(rate));
    for (int i = 0; i < in.getNumSamples(); ++i)
        in.setSample(0, i, float(0.4 * std::sin(2 * M_PI * 110.0 * i / rate)));
    OfflineRenderer::Settings s;
    s.blockSize = 512;
    s.parameterValues = { { "dualOn", 1.0f }, { "ampModel", 0.0f }, { "bLevel", 6.0f } };
    juce::AudioBuffer<float> out;
    ASSERT_EQ(OfflineRenderer::render(in, rate, s, out), "");
    double energy = 0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(out.getSample(c, i)));
            energy += out.getSample(c, i) * out.getSample(c, i);
        }
    EXPECT_GT(energy, 1.0);
}

// The dual rig and the global post stages, switched on and off under running audio, allocate
// nothing on the audio thread.
TEST(DualRigRender, DualRigAndPostStagesAllocateNothing)
{
    auto a = test::makePrepared(rate, block);
    for (auto* id : { "eq3", "eq7", "pk1Gain", "teqG4", "eqHpf" })
        test::setPlain(*a, id, 6.0f);
    const char* toggles[] = { "dualOn", "eqOn", "pkOn", "teqOn", "dbOn", "tlOn", "tlPingPong", "bPhase" };
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long seen = 0;
    {
        const long before = test::countedAllocations.load();
        test::CountAllocations counting;
        for (int b = 0; b < 600; ++b)
        {
            if (b % 40 == 0)
            {
                // Parameter values are raw atomics: storing them allocates nothing.
                auto* raw = a->parameters.getRawParameterValue(toggles[(b / 40) % std::size(toggles)]);
                raw->store(raw->load() > 0.5f ? 0.0f : 1.0f);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(c, i, 0.3f * std::sin(0.02f * float(b * block + i)));
            a->processBlock(buffer, midi);
        }
        seen = test::countedAllocations.load() - before;
    }
    EXPECT_EQ(seen, 0);
}

} // namespace
} // namespace virn

namespace virn
{
namespace
{
// The hiss-limiter override of chain A's and chain B's five amp slots, all the same or NaN.
float sharedOverride(VirnProcessor& a)
{
    auto& b = *a.getChainB();
    const float first = a.ampSlot.hissCutoffOverrideHz;
    for (auto* p : { &a, &b })
    {
        if (p->ampSlot.hissCutoffOverrideHz != first)
            return std::nanf("");
        for (auto& s : p->builtinAmpSlots)
            if (s.hissCutoffOverrideHz != first)
                return std::nanf("");
    }
    return first;
}
} // namespace

// Dual on with both chains on amps whose own hiss-limiter cutoffs are 9 and 11 kHz: both chains
// filter at 11 kHz; with chain B on VIRIVU BX, or with one rig only, every slot uses its own.
// The built-in amps play their voicing model here (their captures, where embedded, are taken
// out), so the slots' own cutoffs stay as set rather than being measured from a capture.
TEST(DualRigRender, BothChainsShareTheLargerHissCutoff)
{
    auto a = test::makePrepared(rate, block);
    auto& b = *a->getChainB();
    test::playVoicingModels(*a);
    test::setPlain(*a, "ampModel", 0.0f); // DOVUDO on both chains
    test::setPlain(b, "ampModel", 0.0f);
    a->builtinAmpSlots[0].hissAutoCutoffHz = 9000.0f;
    b.builtinAmpSlots[0].hissAutoCutoffHz = 11000.0f;
    play(*a, 60);
    EXPECT_EQ(sharedOverride(*a), -1.0f);
    test::setPlain(*a, "dualOn", 1.0f);
    play(*a, 60);
    EXPECT_EQ(sharedOverride(*a), 11000.0f);
    test::setPlain(b, "ampModel", float(choiceIndex(AmpModel::virivuBx)));
    play(*a, 60);
    EXPECT_EQ(sharedOverride(*a), -1.0f);
    test::setPlain(b, "ampModel", 0.0f);
    play(*a, 60);
    EXPECT_EQ(sharedOverride(*a), 11000.0f);
    test::setPlain(*a, "dualOn", 0.0f);
    play(*a, 60);
    EXPECT_EQ(sharedOverride(*a), -1.0f);
}

// Chain B calibrates its input like chain A while the rigs play together, without its own
// stored calibration changing.
TEST(DualRigRender, ChainBReadsChainAsCalibrationAndKeepsItsOwn)
{
    auto a = test::makePrepared(rate, block);
    auto& b = *a->getChainB();
    test::setPlain(*a, "inCal", 20.0f);
    test::setPlain(b, "inCal", 6.0f);
    test::setPlain(*a, "dualOn", 1.0f);
    play(*a, 10);
    EXPECT_FLOAT_EQ(b.param(slot::inCal), 20.0f);
    EXPECT_FLOAT_EQ(test::plain(b, "inCal"), 6.0f);
    test::setPlain(*a, "inCal", 14.0f);
    play(*a, 2);
    EXPECT_FLOAT_EQ(b.param(slot::inCal), 14.0f);
    EXPECT_FLOAT_EQ(test::plain(b, "inCal"), 6.0f);
}

} // namespace virn

namespace virn
{
// When the CPU guard fires, chain B's captures stop oversampling while the rigs go on playing:
// the change is taken over at a fade of its own, not left waiting for the next rig load.
TEST(DualRigRender, TheCpuGuardTakesChainBDownWhileTheRigsPlay)
{
    auto a = test::makePrepared(rate, block);
    auto& b = *a->getChainB();
    test::setPlain(*a, "dualOn", 1.0f);
    test::setPlain(b, "ampModel", float(choiceIndex(AmpModel::dazu)));
    test::deliverAudioThreadWork(*a);
    test::playUntilOpen(*a, block);
    play(*a, 100);
    auto& dazu = b.builtinAmpSlots[1];
    if (!dazu.hasCapture.load() || !dazu.modelOversamplingActive.load())
        GTEST_SKIP() << "this build's DAZU capture does not run oversampled";

    a->blockStats.cpuLoad.store(0.95f);
    for (int tick = 0; tick < 30; ++tick)
        a->timerCallback();
    ASSERT_TRUE(test::probe(b).forceLite().load());
    for (int round = 0; round < 20 && dazu.modelOversamplingActive.load(); ++round)
    {
        play(*a, 10); // about 50 ms of playing between message deliveries
        test::deliverAudioThreadWork(*a, 5);
    }
    EXPECT_FALSE(dazu.modelOversamplingActive.load()) << "still oversampled after a second of playing";
}
} // namespace virn

namespace virn
{
// BASS MODE on chain A while the rigs are panned hard apart: the low-end split steps aside for
// it and comes back after it, gliding, so that switching it on or off while a note rings adds
// no click of its own. Measured as the largest second difference of each output channel around
// each switch, against the same switches made on chain A alone, on dry chains (amps and cabs
// off) with chain B inverted, so that its bass differs from chain A's. The split gliding back
// in bends the waveform's slope by a few times what chain A's own switch does; a cut split, or
// one that comes back with filters holding what rang when BASS MODE came on, clicks at tens to
// thousands of times that.
TEST(DualRigRender, BassModeSwitchedUnderTheHardSplitDoesNotClick)
{
    constexpr int switchBlock = 128;
    const auto roughness = [](bool dual) {
        auto a = std::make_unique<VirnProcessor>(false);
        auto& b = *a->getChainB();
        for (auto* p : { a.get(), &b })
        {
            for (const auto& [id, value] : { std::pair<const char*, float> { "gateOn", 0.0f },
                                             { "cabOn", 0.0f },
                                             { "ampOn", 0.0f },
                                             { "puOn", 0.0f } })
                p->parameters.getRawParameterValue(id)->store(value);
            test::neutraliseRigTrims(*p);
        }
        for (auto* id : { "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "dbOn" })
            a->parameters.getRawParameterValue(id)->store(0.0f);
        for (const auto& [id, value] : { std::pair<const char*, float> { "dualOn", dual ? 1.0f : 0.0f },
                                         { "bPhase", 1.0f },
                                         { "bLevel", -1.0f } })
            a->parameters.getRawParameterValue(id)->store(value);
        a->setPlayConfigDetails(2, 2, rate, switchBlock);
        a->prepareToPlay(rate, switchBlock);
        test::playUntilOpen(*a, switchBlock);

        long t = 0;
        const auto note = [&](double seconds) {
            std::vector<float> x(size_t(seconds * rate) / switchBlock * switchBlock);
            for (auto& v : x)
                v = 0.2f * float(std::sin(2.0 * M_PI * 55.0 * double(t++) / rate));
            return test::playMonoInput(*a, x, switchBlock);
        };
        const auto most = [](const std::vector<std::vector<float>>& y) {
            double m = 0.0;
            for (const auto& c : y)
                for (size_t i = 2; i < c.size(); ++i)
                    m = std::max(m, double(std::abs(c[i] - 2.0f * c[i - 1] + c[i - 2])));
            return m;
        };
        note(1.0);
        std::vector<double> aroundSwitches;
        for (const float on : { 1.0f, 0.0f })
        {
            a->parameters.getRawParameterValue("bassOn")->store(on);
            aroundSwitches.push_back(most(note(0.3)));
            note(0.7);
        }
        return aroundSwitches;
    };
    const auto alone = roughness(false), apart = roughness(true);
    for (size_t k = 0; k < 2; ++k)
    {
        ASSERT_GT(alone[k], 0.0);
        EXPECT_LT(apart[k], 10.0 * alone[k]) << "BASS MODE " << (k == 0 ? "on" : "off");
    }
}
} // namespace virn
