/*
 * SwapWatch is wired to flags owned by the test, which are then raised and lowered to see when
 * captureSwapPending reports a pending change. The flags are changed after wiring, so the watch
 * has to read them through the pointers and the query it was given.
 */
#include "chain/SwapWatch.h"

#include <gtest/gtest.h>

using virn::dsp::SwapWatch;

namespace
{
// The watch refers to this object by address, so it must stay in place and outlive the watch; the
// tests declare it first for that reason.
struct Flags
{
    std::atomic<bool> swap[SwapWatch::numSlots] {};
    std::atomic<bool> lite[SwapWatch::numSlots] {};
    bool rovavuradPending = false;

    void wire(SwapWatch& w)
    {
        for (int i = 0; i < SwapWatch::numSlots; ++i)
            w.setSlot(i, &swap[i], &lite[i]);
        // A lambda without captures can act as a plain function pointer, so the object travels
        // separately as the context argument.
        w.setRovavuradQuery([](const void* c) noexcept { return static_cast<const Flags*>(c)->rovavuradPending; },
                            this);
    }
};
} // namespace

TEST(SwapWatch, AnySlotSwapOrLiteChangeCounts)
{
    Flags f;
    SwapWatch w;
    f.wire(w);
    EXPECT_FALSE(w.captureSwapPending(-1, false));
    for (int i = 0; i < SwapWatch::numSlots; ++i)
    {
        f.swap[i] = true;
        EXPECT_TRUE(w.captureSwapPending(-1, false)) << i;
        // Each flag is lowered before the next is raised, so every positive answer comes from a
        // single flag.
        f.swap[i] = false;
        f.lite[i] = true;
        EXPECT_TRUE(w.captureSwapPending(-1, false)) << "lite change on slot " << i;
        f.lite[i] = false;
    }
}

TEST(SwapWatch, RovavuradCountsOnlyOnceItPlaysOrIsSwitchedOn)
{
    Flags f;
    SwapWatch w;
    f.wire(w);
    f.rovavuradPending = true;
    EXPECT_FALSE(w.captureSwapPending(-1, false)) << "never selected and anOn off";
    EXPECT_TRUE(w.captureSwapPending(-1, true));
    EXPECT_TRUE(w.captureSwapPending(0, false));
    f.rovavuradPending = false;
    // With nothing pending, a selected slot and the switch together still do not count.
    EXPECT_FALSE(w.captureSwapPending(2, true));
}

TEST(SwapWatch, UnwiredSlotsReadAsIdle)
{
    SwapWatch w;
    EXPECT_FALSE(w.captureSwapPending(3, true));
}
