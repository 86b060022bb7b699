#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/ScopedCpuMeter.h"

namespace virn
{

// One block "took" exactly `fraction` of its real-time budget.
static void timedBlock(VirnProcessor& p, int n, double fraction)
{
    const double budgetMs = n * 1000.0 / test::probe(p).currentSampleRate();
    const ScopedCpuMeter meter(p, juce::Time::getMillisecondCounterHiRes() - fraction * budgetMs, n);
}

TEST(CpuMeter, RealTimeBlocksApproachLoadOneWithAThirtyThreeBlockTimeConstant)
{
    auto p = test::makePrepared(48000.0, 4800); // 100 ms blocks: the clock's jitter is small beside them
    for (int i = 0; i < 33; ++i)
        timedBlock(*p, 4800, 1.0);
    EXPECT_NEAR(p->blockStats.cpuLoad.load(), 1.0 - std::pow(0.97, 33.0), 0.02); // about 1 - 1/e
    EXPECT_NEAR(p->blockStats.cpuLoadMax.load(), 1.0, 0.02);
    for (int i = 0; i < 8; ++i)
        timedBlock(*p, 4800, 0.25);
    EXPECT_NEAR(p->blockStats.cpuLoadMax.load(), 0.25, 0.02) << "the peak covers the last eight blocks";
}

TEST(CpuMeter, ChainBAndEmptyBlocksPublishNothing)
{
    auto p = test::makePrepared(48000.0, 4800);
    timedBlock(*p, 0, 1.0);
    EXPECT_EQ(p->blockStats.cpuLoad.load(), 0.0f);
    auto& b = *p->getChainB();
    timedBlock(b, 4800, 1.0);
    EXPECT_EQ(b.blockStats.cpuLoad.load(), 0.0f);
}

} // namespace virn
