#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include <vector>

namespace virn
{
namespace
{

struct BlockRecord
{
    float heard;       // what the stages read during the block's render
    float gainAtStart; // output fade gain when the block started
    bool frozen;
};

// One host block with the real protocol around the renderer, recording what the stages heard.
BlockRecord runBlock(VirnProcessor& p, juce::AudioBuffer<float>& buffer, int slotIndex)
{
    juce::MidiBuffer midi;
    BlockRecord r {};
    r.gainAtStart = test::probe(p).chainFadeGain();
    p.beginBlockParameters();
    r.heard = p.param(slotIndex);
    r.frozen = test::probe(p).paramsFrozen();
    buffer.clear();
    p.renderChain(buffer, 0, buffer.getNumSamples(), 2, 2);
    p.endBlockParameters();
    return r;
}

// A change made while the chain fades out is heard only from the first block of the fade-in.
TEST(ParamTableFreeze, ChangeDuringAFadeIsHeardFromTheFirstFadeInBlock)
{
    auto p = test::makePrepared(48000.0, 128);
    test::playUntilOpen(*p, 128);
    ASSERT_EQ(test::probe(*p).chainFadeGain(), 1.0f);

    juce::AudioBuffer<float> buffer(2, 128);
    const float before = test::plain(*p, "ampGain");
    const float after = before + 2.0f;

    test::probe(*p).chainFadeRequest().store(true);
    std::vector<BlockRecord> blocks;
    blocks.push_back(runBlock(*p, buffer, slot::ampGain));
    test::setPlain(*p, "ampGain", after); // moved while the fade-out runs
    for (int i = 0; i < 20; ++i)
        blocks.push_back(runBlock(*p, buffer, slot::ampGain));

    // The fade-out covers 15 ms = 720 samples: blocks 0..5 of 128 samples.
    size_t firstFadeIn = 0;
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].gainAtStart == 0.0f && !blocks[i].frozen)
        {
            firstFadeIn = i;
            break;
        }
    ASSERT_GT(firstFadeIn, 0u);
    EXPECT_EQ(firstFadeIn, 6u);
    for (size_t i = 0; i < firstFadeIn; ++i)
    {
        EXPECT_TRUE(blocks[i].frozen) << "block " << i;
        EXPECT_EQ(blocks[i].heard, before) << "block " << i;
    }
    for (size_t i = firstFadeIn; i < blocks.size(); ++i)
    {
        EXPECT_FALSE(blocks[i].frozen) << "block " << i;
        EXPECT_EQ(blocks[i].heard, after) << "block " << i;
    }
}

TEST(ParamTableFreeze, ARequestWhileSilentDoesNotFreeze)
{
    auto p = test::makePrepared(48000.0, 128);
    ASSERT_EQ(test::probe(*p).chainFadeGain(), 0.0f);
    ASSERT_TRUE(test::probe(*p).chainFadeRequest().load());
    p->beginBlockParameters();
    EXPECT_FALSE(test::probe(*p).paramsFrozen());
    EXPECT_EQ(test::probe(*p).paramSlots(), test::probe(*p).liveParamSlots());
}

TEST(ParamTableFreeze, ChainBFollowsChainAInTheSameBlock)
{
    auto a = test::makePrepared(48000.0, 128);
    auto& b = *a->getChainB();
    test::playUntilOpen(*a, 128);
    test::probe(b).chainFadeGain() = 1.0f;
    test::probe(b).chainFadeRequest().store(false);

    test::probe(*a).chainFadeRequest().store(true);
    a->beginBlockParameters();
    ASSERT_TRUE(test::probe(*a).paramsFrozen());
    b.beginBlockParameters();
    EXPECT_TRUE(test::probe(b).paramsFrozen()) << "chain B freezes with chain A";
    EXPECT_EQ(test::probe(b).paramSlots(), test::probe(b).frozenParamSlots());

    // Chain B never freezes on its own, and never thaws itself.
    test::probe(*a).paramsFrozen() = false;
    test::probe(b).chainFadeRequest().store(true);
    b.beginBlockParameters();
    EXPECT_FALSE(test::probe(b).paramsFrozen());
}

TEST(ParamTableFreeze, FrozenTableHoldsTheSnapshotOfEverySlot)
{
    auto p = test::makePrepared(48000.0, 128);
    test::playUntilOpen(*p, 128);
    auto internals = test::probe(*p);
    internals.chainFadeRequest().store(true);
    p->beginBlockParameters();
    ASSERT_TRUE(internals.paramsFrozen());
    const auto& active = internals.paramSlots();
    const auto& live = internals.liveParamSlots();
    const auto& frozen = internals.frozenParamValues();
    for (size_t i = 0; i < size_t(numParamSlots); ++i)
    {
        ASSERT_EQ(active[i], &frozen[i]);
        EXPECT_EQ(frozen[i].load(), live[i]->load()) << paramSlotIds[i];
    }
    // The older cab B mic 1 IDs read the same value in both slots, frozen or not.
    EXPECT_EQ(p->param(slot::cabBDist), p->param(slot::cabBm1Dist));
    EXPECT_EQ(p->param(slot::cabBVoice), p->param(slot::cabBm1Voice));
}

TEST(ParamTableFreeze, FrozenRigValuesFollowTheSnapshot)
{
    auto p = test::makePrepared(48000.0, 128);
    test::playUntilOpen(*p, 128);
    test::probe(*p).rigTrimDb().store(-3.0f);
    test::probe(*p).matchDb().store(1.5f);
    p->beginBlockParameters();
    p->endBlockParameters();
    EXPECT_EQ(test::probe(*p).frozenRigTrimDb(), -3.0f);
    EXPECT_EQ(test::probe(*p).frozenMatchDb(), 1.5f);

    test::probe(*p).chainFadeRequest().store(true);
    p->beginBlockParameters();
    test::probe(*p).rigTrimDb().store(-9.0f);
    p->beginBlockParameters();
    EXPECT_EQ(test::probe(*p).frozenRigTrimDb(), -3.0f) << "frozen blocks keep the snapshot";
}

} // namespace
} // namespace virn

namespace virn
{
// The board's rig values ("puComp", "fuzzV", "pmTight") pushed while a rig change fades out are
// taken in only once the table thaws, with everything else of the new rig.
TEST(ParamTableFreeze, BoardRigValuesWaitForTheFadeIn)
{
    auto p = test::makePrepared(48000.0, 128);
    test::playUntilOpen(*p, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    auto& board = test::probe(*p).pedalBoard();
    // From board values the change below moves away from, whatever the start rig holds.
    p->parameters.state.setProperty("puComp", false, nullptr);
    p->parameters.state.setProperty("fuzzV", 2, nullptr);
    p->parameters.state.setProperty("pmTight", 0.0, nullptr);
    p->applyParamsToDsp();
    for (int i = 0; i < 4; ++i)
        runBlock(*p, buffer, slot::ampGain);
    ASSERT_FALSE(board.puCompInForce());

    test::probe(*p).chainFadeRequest().store(true);
    runBlock(*p, buffer, slot::ampGain);
    p->parameters.state.setProperty("puComp", true, nullptr);
    p->parameters.state.setProperty("fuzzV", 1, nullptr);
    p->parameters.state.setProperty("pmTight", 6.0, nullptr);
    p->applyParamsToDsp();
    bool sawFrozen = false;
    for (int i = 0; i < 20; ++i)
    {
        const auto r = runBlock(*p, buffer, slot::ampGain);
        if (r.frozen)
        {
            sawFrozen = true;
            EXPECT_FALSE(board.puCompInForce()) << i;
            EXPECT_FALSE(board.legacyFuzzInForce()) << i;
            EXPECT_EQ(board.davodo().palmTightInForce(), 0.0f) << i;
        }
    }
    EXPECT_TRUE(sawFrozen);
    EXPECT_TRUE(board.puCompInForce());
    EXPECT_TRUE(board.legacyFuzzInForce());
    EXPECT_EQ(board.davodo().palmTightInForce(), 6.0f);
}
} // namespace virn
