#include "dsp/delay/CubicDelayRead.h"
#include "dsp/pitch/KaiserSincTable.h"
#include "stages/mod/MakeupRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using namespace virn;
using namespace virn::dsp;

// Whole delays read the stored sample (1 = the newest); between samples a straight line is
// reproduced exactly, which a reader with the wrong neighbours or fraction direction misses.
// (Between delays 1 and 2 the fourth point is the write slot, so the users keep above that.)
TEST(CubicDelayRead, ReadsWholeDelaysExactlyAndLinesBetweenThem)
{
    PowerOfTwoLine line;
    line.prepare(64);
    for (int i = 0; i < 40; ++i)
        writeLine(line, float(i));
    struct Case
    {
        double delay;
        float expected;
    };
    const Case cases[] = { { 1.0, 39.0f }, { 2.0, 38.0f },   { 10.0, 30.0f },
                           { 2.5, 37.5f }, { 3.25, 36.75f }, { 7.9, 32.1f } };
    for (const auto c : cases)
        EXPECT_NEAR(readCubic(line, c.delay), c.expected, 1e-4f) << c.delay;
}

TEST(CubicDelayRead, SizeOrClearKeepsTheStorageAtTheSameLength)
{
    PowerOfTwoLine line;
    sizeOrClearLine(line, 500);
    writeLine(line, 1.0f);
    const float* storage = line.data.data();
    sizeOrClearLine(line, 500);
    EXPECT_EQ(line.data.data(), storage);
    EXPECT_EQ(line.position, 0);
    EXPECT_EQ(line.data[0], 0.0f);
    sizeOrClearLine(line, 1000);
    EXPECT_EQ(line.length(), 1024);
}

TEST(MakeupRamp, UnityCostsNothingAndATargetIsReachedIn30Milliseconds)
{
    MakeupRamp ramp;
    std::vector<float> x(128, 0.5f);
    float* ch[] = { x.data() };
    ramp.apply(ch, 1, 128, 1.0f, 48000.0);
    EXPECT_EQ(x[127], 0.5f);

    const float target = std::pow(10.0f, 0.055f);
    int blocks = 0;
    while (ramp.gain != target && blocks < 1000)
    {
        std::fill(x.begin(), x.end(), 1.0f);
        ramp.apply(ch, 1, 128, target, 48000.0);
        ++blocks;
    }
    // A first-order approach of 128 / 1440 per block from 0.135 away: within the 1e-5 snap after
    // ln(1e-5 / 0.135) / ln(1 - 128 / 1440) = 102 blocks.
    EXPECT_EQ(ramp.gain, target);
    EXPECT_NEAR(blocks, 102, 2);
    EXPECT_NEAR(x[127], target, 1e-4f);
}

TEST(KaiserSincTable, PhasesSumToOneAndInterpolateASlowSine)
{
    KaiserSincTable table;
    table.build();
    for (int j = 0; j < KaiserSincTable::phases; ++j)
        EXPECT_NEAR(std::accumulate(table.t[j], table.t[j] + KaiserSincTable::taps, 0.0), 1.0, 1e-5) << j;
    EXPECT_NEAR(table.t[0][11], 1.0f, 1e-6f); // phase 0 is the stored sample itself

    std::vector<float> ring(256);
    const double w = 2.0 * 3.14159265358979 * 0.02;
    for (int i = 0; i < 256; ++i)
        ring[size_t(i)] = float(std::sin(w * i));
    for (double p : { 100.0, 100.25, 100.5, 131.7 })
        EXPECT_NEAR(table.read(ring.data(), 255, p), std::sin(w * p), 2e-3) << p;
}

} // namespace
