/*
 * Drives VirnProcessor's audio callback at its edges: wild input samples, odd block lengths, no
 * preparation, an empty block and an exception from the host. Two of the block's helpers, the
 * input sanitiser and the split into sub-blocks, are called directly with tables of cases. The
 * other tests push whole buffers through processBlock and then read the buffer, the published
 * blockStats and, through the probe, internal state. Tests that judge the level or the silence of
 * a prepared chain first play it until it is open, so that the opening fade does not colour the
 * result.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>
#include <xmmintrin.h>

namespace virn
{
namespace
{

TEST(AudioBlockEntry, SanitiserClampsRunawayAndZeroesNonFiniteInput)
{
    // counted is what the sample adds to the return value: 1 if it was replaced, 0 if it was left
    // as it came.
    struct Case
    {
        float in, out;
        int counted;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values beyond 31.6 are pulled to the limit with their sign kept, so -40 becomes
    // -31.6. Infinities go to zero, not to the limit, and a sample exactly at the limit is neither
    // changed nor counted.
    const Case cases[] = {
        { 1.0e6f, 31.6f, 1 },       { -40.0f, -31.6f, 1 }, { inf, 0.0f, 1 },      { -inf, 0.0f, 1 },
        { std::nanf(""), 0.0f, 1 }, { 31.6f, 31.6f, 0 },   { -31.6f, -31.6f, 0 }, { 0.25f, 0.25f, 0 }
    };

    juce::AudioBuffer<float> buffer(2, int(std::size(cases)));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample(0, i, cases[i].in);
        // The second channel gets the same bad samples but lies outside the input count of 1, so
        // the total stays at 5; touching both channels would give 10.
        buffer.setSample(1, i, cases[i].in);
    }
    // Only the channels below the input count are touched.
    const int replaced = VirnProcessor::sanitiseInput(buffer, 1, buffer.getNumSamples());
    int expected = 0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        EXPECT_EQ(buffer.getSample(0, i), cases[i].out) << "case " << i;
        expected += cases[i].counted;
    }
    EXPECT_EQ(replaced, expected);
    // Index 4 is the NaN case. It needs isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(buffer.getSample(1, 4)));
}

TEST(AudioBlockEntry, SanitisedSamplesAreCountedPerBlock)
{
    auto p = test::makePrepared(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    // One bad sample on the left and two on the right: the count of 3 adds up both channels. The
    // input peak then reads the limit of 31.6, not 1.0e6, so it is measured on the sanitised
    // signal.
    buffer.setSample(0, 3, 1.0e6f);
    buffer.setSample(1, 9, std::nanf(""));
    buffer.setSample(1, 10, -40.0f);
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->blockStats.sanitisedSamples.load(), 3);
    EXPECT_FLOAT_EQ(p->blockStats.inputPeak.load(), 31.6f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE(std::isfinite(buffer.getSample(ch, i)));
}

TEST(AudioBlockEntry, SubBlocksCoverTheHostBlock)
{
    struct Case
    {
        int block, sub;
        std::vector<std::pair<int, int>> expected;
    };
    // The last piece takes the remainder: 700 in steps of 512 gives 512 samples from 0 and 188
    // from 512. A block of zero samples makes no call at all.
    const Case cases[] = {
        { 2048, 512, { { 0, 512 }, { 512, 512 }, { 1024, 512 }, { 1536, 512 } } },
        { 700, 512, { { 0, 512 }, { 512, 188 } } },
        { 512, 512, { { 0, 512 } } },
        { 0, 512, {} },
        { 65, 32, { { 0, 32 }, { 32, 32 }, { 64, 1 } } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::pair<int, int>> seen;
        VirnProcessor::forEachSubBlock(c.block, c.sub,
                                       [&](int start, int length) { seen.emplace_back(start, length); });
        EXPECT_EQ(seen, c.expected) << c.block << " / " << c.sub;
    }
}

TEST(AudioBlockEntry, SilenceBeforePrepareLeavesMidiAlone)
{
    VirnProcessor p(false);
    juce::AudioBuffer<float> buffer(2, 128);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            buffer.setSample(ch, i, 0.5f);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 80, 127), 0);
    midi.addEvent(juce::MidiMessage::programChange(1, 3), 5);
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), 0.0f);
    // Both events are still in the host's buffer and none was queued as a control event. The block
    // is not counted as processed either.
    EXPECT_EQ(midi.getNumEvents(), 2);
    EXPECT_EQ(test::probe(p).controlEvents().size(), 0);
    EXPECT_EQ(p.blockStats.processedBlocks.load(), 0);
}

// The host's floating-point mode must come back unchanged from every way out of the block.
TEST(AudioBlockEntry, FloatingPointModeIsRestored)
{
    // Only the control bits count; the low six bits are sticky exception flags.
    const auto controlBits = [] { return _mm_getcsr() & ~0x3Fu; };
    const unsigned int before = _mm_getcsr();
    const unsigned int hostMode = before & ~(0x8040u | 0x3Fu); // FTZ and DAZ off, as a host may run
    _mm_setcsr(hostMode);

    VirnProcessor unprepared(false);
    auto prepared = test::makePrepared(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    // The unprepared processor leaves the block early and the prepared one runs it through. The
    // mode is compared after each, so a change left by the first is not hidden by the second.
    for (auto* p : { &unprepared, prepared.get() })
    {
        buffer.clear();
        p->processBlock(buffer, midi);
        EXPECT_EQ(controlBits(), hostMode);
    }
    _mm_setcsr(before);
}

// Anything thrown inside the block (here by a host's play head) stays inside it: the block goes
// silent, the chain fades back in, and the host's floating-point mode comes back.
TEST(AudioBlockEntry, AThrowInsideTheBlockStaysInside)
{
    struct ThrowingHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { throw std::runtime_error("host failure"); }
    } head;

    auto p = test::makePrepared(48000.0, 128);
    // With the chain already open, the silence checked below comes from the throw and not from a
    // fade still under way.
    test::playUntilOpen(*p, 128);
    p->setPlayHead(&head);
    const unsigned int before = _mm_getcsr();
    const unsigned int hostMode = before & ~(0x8040u | 0x3Fu);
    _mm_setcsr(hostMode);

    juce::AudioBuffer<float> buffer(2, 128);
    for (int i = 0; i < 128; ++i)
        buffer.setSample(0, i, 0.5f);
    juce::MidiBuffer midi;
    EXPECT_NO_THROW(p->processBlock(buffer, midi));
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, hostMode);
    _mm_setcsr(before);
    EXPECT_EQ(buffer.getMagnitude(0, 128), 0.0f);
    EXPECT_TRUE(test::probe(*p).chainFadeRequest().load());
    p->setPlayHead(nullptr);
}

TEST(AudioBlockEntry, LargestBlockIsPublishedOncePerSecond)
{
    auto p = test::makePrepared(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::vector<int> publishedAt;
    for (int block = 1; block <= 400; ++block)
    {
        buffer.clear();
        p->processBlock(buffer, midi);
        // The accumulator stands at zero just after a block that published. The first block
        // publishes at once; after that 187 blocks hold 47872 samples, short of the 48000 in a
        // second, and the 188th reaches 48128. The excess of 128 is dropped, which keeps the
        // spacing at 188.
        if (test::probe(*p).blockSampleAccum() == 0)
            publishedAt.push_back(block);
    }
    ASSERT_GE(publishedAt.size(), 3u);
    EXPECT_EQ(publishedAt[0], 1);
    EXPECT_EQ(publishedAt[1], 1 + 188);
    EXPECT_EQ(publishedAt[2], 1 + 2 * 188);
    EXPECT_EQ(p->blockStats.maxBlockLastSecond.load(), 256);
}

TEST(AudioBlockEntry, EmptyBlockRendersNothingAndMetersDecay)
{
    auto p = test::makePrepared(48000.0, 256);
    p->blockStats.inputPeak.store(1.0f);
    p->blockStats.outputPeak.store(0.5f);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    p->processBlock(empty, midi);
    // One block without samples still scales both peaks by 0.9, so 0.5 falls to 0.45, and it
    // counts as processed.
    EXPECT_FLOAT_EQ(p->blockStats.inputPeak.load(), 0.9f);
    EXPECT_FLOAT_EQ(p->blockStats.outputPeak.load(), 0.45f);
    EXPECT_EQ(p->blockStats.processedBlocks.load(), 1);
}

TEST(AudioBlockEntry, MonoInputReachesBothOutputsOnceFadedIn)
{
    auto p = test::makePrepared(48000.0, 128);
    p->setPlayConfigDetails(1, 2, 48000.0, 128);
    // The output warmth, the input gate, the amp and the cabinet would shape the level compared
    // here; the CAPTURE amp without a capture passes the signal at exactly a quarter.
    test::neutraliseRigTrims(*p);
    test::probe(*p).renderer().rig.harmWarmth = false;
    // These atomics hold plain values, not normalised ones, so 3.0 is the model's index. Writing
    // them directly bypasses the host notification.
    p->parameters.getRawParameterValue("gateOn")->store(0.0f);
    p->parameters.getRawParameterValue("ampModel")->store(3.0f);
    p->parameters.getRawParameterValue("cabOn")->store(0.0f);
    p->parameters.getRawParameterValue("slOn")->store(0.0f); // and the reverb's dry level
    p->parameters.getRawParameterValue("tlOn")->store(0.0f); // and the delay's
    test::playUntilOpen(*p, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    for (int i = 0; i < 128; ++i)
    {
        buffer.setSample(0, i, 0.25f);
        // The right channel is silent on entry, so the 0.0625 expected there can only have come
        // from the left input.
        buffer.setSample(1, i, 0.0f);
    }
    p->processBlock(buffer, midi);
    EXPECT_FLOAT_EQ(buffer.getSample(0, 100), 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(buffer.getSample(1, 100), 0.25f * 0.25f);
}

} // namespace
} // namespace virn
