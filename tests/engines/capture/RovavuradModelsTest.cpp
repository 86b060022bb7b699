// The ROVAVURAD model set: the channel and gain-step choosers over the loaded flags, and the
// audio-thread hand-over of freshly loaded models.
#include "tests/support/AmpCaptureFiles.h"

#include "engines/capture/RovavuradModels.h"

#include <gtest/gtest.h>

using namespace virn;

namespace
{
void load(RovavuradModels& m, int channel, std::initializer_list<int> slots)
{
    for (int slot : slots)
        m.loaded[channel][slot].store(true);
}
} // namespace

TEST(RovavuradModels, ChannelChoiceFallsBackToACompleteChannel)
{
    struct Case
    {
        int anChannel, anVoicing;
        std::initializer_list<int> complete;
        int expected;
    };
    const Case cases[] = {
        { 0, 0, { 0, 1, 2, 3, 4 }, 0 },
        { 0, 1, { 0, 1, 2, 3, 4 }, 1 },
        { -1, 1, { 1 }, 1 },
        { 1, 0, { 2 }, 2 },
        { 1, 1, { 2 }, 2 },
        { 2, 0, { 3, 4 }, 3 },
        { 2, 1, { 3, 4 }, 4 },
        { 7, 1, { 4 }, 4 },
        { 0, 1, { 3 }, 3 },
        { 0, 0, { 4, 2 }, 4 },
        { 2, 0, { 2, 0 }, 2 },
        { 1, 0, { 0, 1 }, 0 },
        { 1, 0, { 1 }, 1 },
        { 0, 0, {}, -1 },
    };
    for (const auto& c : cases)
    {
        RovavuradModels m;
        for (int channel : c.complete)
            load(m, channel, { 0, 2, 3, 4, 5 });
        EXPECT_EQ(rovavuradChannelIndex(m, c.anChannel, c.anVoicing), c.expected) << c.anChannel << "/" << c.anVoicing;
    }

    // CLEAN voicing 2 lacking its 75 % model: BLAST 1, complete, plays instead; the preset
    // level alone never completes a channel.
    RovavuradModels m;
    load(m, 1, { 0, 1, 2, 3, 5 });
    load(m, 3, { 0, 2, 3, 4, 5 });
    EXPECT_EQ(rovavuradChannelIndex(m, 0, 1), 3);
    EXPECT_FALSE(m.complete(1));
}

TEST(RovavuradModels, NearestLoadedGainLevelPrefersTheLowerStep)
{
    struct Case
    {
        std::initializer_list<int> loadedSlots;
        int step, expected;
    };
    const Case cases[] = {
        { { 5 }, 2, 4 },
        { { 3 }, 0, 2 },
        { {}, 2, -1 },
        { { 1 }, 2, -1 },
        { { 2, 4 }, 2, 1 },
        { { 0, 5 }, 2, 0 },
        { { 0, 2, 3, 4, 5 }, 3, 3 },
        { { 0 }, 4, 0 },
        { { 4, 5 }, 0, 3 },
        { { 2, 5 }, 3, 4 },
    };
    for (const auto& c : cases)
    {
        RovavuradModels m;
        load(m, 2, c.loadedSlots);
        EXPECT_EQ(nearestLoadedGainLevel(m, 2, c.step), c.expected) << "step " << c.step;
        EXPECT_EQ(nearestLoadedGainLevel(m, 1, c.step), -1);
    }
    RovavuradModels m;
    EXPECT_EQ(nearestLoadedGainLevel(m, 7, 0), -1);
}

// The hand-over runs only when allowed, skips a slot whose lock another thread holds, and keeps
// a model waiting while the slot's retire list is full; freeing an entry lets it through.
TEST(RovavuradModels, SwapWaitsForPermissionLockAndRetireRoom)
{
    RovavuradModels m;
    auto& slot = m.slots[2][3];
    slot.prepare(48000.0, 128);
    test::CaptureFolder folder;
    const auto file = test::writeLinearCapture(folder.dir, "crunch.nam", { 0.5f });
    juce::String error;
    slot.loadCapture(error, file);
    ASSERT_TRUE(error.isEmpty()) << error;
    ASSERT_TRUE(rovavuradSwapPending(m));

    swapPendingRovavuradModels(m, false);
    EXPECT_EQ(slot.generation, 0);
    slot.busyLock.enter();
    swapPendingRovavuradModels(m, true);
    slot.busyLock.exit();
    EXPECT_EQ(slot.generation, 0);
    swapPendingRovavuradModels(m, true);
    EXPECT_EQ(slot.generation, 1);
    EXPECT_TRUE(slot.modelLoaded.load());
    EXPECT_FALSE(rovavuradSwapPending(m));

    // Eight replaced models still waiting to be freed (installing frees the list, so it is
    // filled after the install): the new model waits too.
    slot.loadCapture(error, file);
    const auto* waiting = slot.pending;
    for (auto*& entry : slot.retired)
        entry = new CaptureModel();
    swapPendingRovavuradModels(m, true);
    EXPECT_EQ(slot.generation, 1);
    EXPECT_EQ(slot.pending, waiting);
    EXPECT_TRUE(rovavuradSwapPending(m));
    slot.freeRetired();
    swapPendingRovavuradModels(m, true);
    EXPECT_EQ(slot.generation, 2);
    EXPECT_EQ(slot.active, waiting);
}
