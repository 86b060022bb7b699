#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "processor/ScopedCpuMeter.h"

namespace virn
{

// One block "took" exactly `fraction` of its real-time budget.
static void blockAtLoad(VirnProcessor& p, int n, double fraction)
{
    ScopedCpuMeter::publish(p, fraction * n * 1000.0 / test::probe(p).currentSampleRate(), n);
}

TEST(CpuMeter, RealTimeBlocksApproachLoadOneWithAThirtyThreeBlockTimeConstant)
{
    auto p = test::makePrepared(48000.0, 4800);
    for (int i = 0; i < 33; ++i)
        blockAtLoad(*p, 4800, 1.0);
    EXPECT_NEAR(p->blockStats.cpuLoad.load(), 1.0 - std::pow(0.97, 33.0), 1e-5); // about 1 - 1/e
    EXPECT_FLOAT_EQ(p->blockStats.cpuLoadMax.load(), 1.0f);
    for (int i = 0; i < 7; ++i)
        blockAtLoad(*p, 4800, 0.25);
    EXPECT_FLOAT_EQ(p->blockStats.cpuLoadMax.load(), 1.0f) << "one full-load block is still among the last eight";
    blockAtLoad(*p, 4800, 0.25);
    EXPECT_FLOAT_EQ(p->blockStats.cpuLoadMax.load(), 0.25f) << "the peak covers the last eight blocks";
}

// The meter opened by processBlock measures at least the time that has passed since its start,
// however the test thread is scheduled.
TEST(CpuMeter, TheScopedMeterMeasuresFromItsStart)
{
    auto p = test::makePrepared(48000.0, 480);
    {
        const ScopedCpuMeter meter(*p, juce::Time::getMillisecondCounterHiRes() - 20.0, 480); // two budgets ago
    }
    EXPECT_GE(p->blockStats.cpuLoadMax.load(), 2.0f);
    EXPECT_GE(p->blockStats.cpuLoad.load(), 0.03f * 2.0f);
}

TEST(CpuMeter, ChainBAndEmptyBlocksPublishNothing)
{
    auto p = test::makePrepared(48000.0, 4800);
    blockAtLoad(*p, 0, 1.0);
    {
        const ScopedCpuMeter meter(*p, juce::Time::getMillisecondCounterHiRes() - 100.0, 0);
    }
    EXPECT_EQ(p->blockStats.cpuLoad.load(), 0.0f);
    EXPECT_EQ(p->blockStats.cpuLoadMax.load(), 0.0f);
    auto& b = *p->getChainB();
    blockAtLoad(b, 4800, 1.0);
    {
        const ScopedCpuMeter meter(b, juce::Time::getMillisecondCounterHiRes() - 100.0, 4800);
    }
    EXPECT_EQ(b.blockStats.cpuLoad.load(), 0.0f);
    EXPECT_EQ(b.blockStats.cpuLoadMax.load(), 0.0f);
}

} // namespace virn
