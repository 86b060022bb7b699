/*
 * Checks the delay lengths, buffer sizes and decay gain that a shimmer reverb derives from its
 * tuning record and the sample rate. No audio is processed: the tests set the record pointer, call
 * prepare and read the resulting members.
 */
#include "dsp/reverb/AirShimmer.h"
#include "dsp/reverb/ReverbTunings.h"

#include <gtest/gtest.h>

namespace
{
using virn::dsp::AirShimmer;
using virn::dsp::AirTuning;
} // namespace

TEST(AirShimmer, DelayTablesAt48And44k1)
{
    struct Case
    {
        double rate;
        int delays[8];
        int tanks[4];
    };
    const Case cases[] = {
        { 48000.0, { 229, 173, 611, 447, 1084, 1464, 2903, 4284 }, { 7182, 6000, 6801, 5101 } },
        { 44100.0, { 210, 159, 562, 410, 996, 1345, 2667, 3936 }, { 6598, 5512, 6249, 4687 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // The record is held by pointer, so it is declared before the reverb and outlives it.
        AirTuning t; // size 1, exc 16
        AirShimmer air;
        air.tuning = &t;
        air.prepare(c.rate);
        // Lengths scale with the rate: 229 samples at 48 kHz times 0.91875 is 210.4, giving 210 at
        // 44.1 kHz.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(air.allpasses[size_t(i)].delay, c.delays[i]) << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(air.tankLengths[size_t(i)], c.tanks[i]) << i;
        if (c.rate == 48000.0)
        {
            // Buffers are powers of two with room beyond the nominal delay: 229 takes 512 although
            // 256 would hold it, and 447 takes 1024.
            const size_t buffers[8] = { 512, 256, 1024, 1024, 2048, 2048, 4096, 8192 };
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(air.allpasses[size_t(i)].ring.ring.size(), buffers[i]) << i;
            for (auto& ring : air.tankRings)
                EXPECT_EQ(ring.ring.size(), 8192u);
            EXPECT_EQ(air.preDelay.ring.size(), 16384u);
            EXPECT_EQ(air.vibratoRing.ring.size(), 4096u);
        }
        EXPECT_NEAR(air.decayGain, 0.7311f, 1e-4f);
        EXPECT_FLOAT_EQ(air.vibratoPhase[1], 1.3f);
    }
}

TEST(AirShimmer, DegenerateSizesGiveOneSampleDelaysAndTheDecayStaysBelowItsCap)
{
    AirTuning t;
    // Size 0 would scale the lengths to nothing; the minimum of one sample keeps the delays
    // usable.
    t.size = 0.0f;
    AirShimmer air;
    air.tuning = &t;
    air.prepare(48000.0);
    for (auto& a : air.allpasses)
        EXPECT_EQ(a.delay, 1);
    for (int length : air.tankLengths)
        EXPECT_EQ(length, 1);
    for (float size : { 0.01f, 0.5f, 1.0f, 3.0f })
    {
        // Changing the record alone is not enough here; prepare is called again to derive the gain
        // from it.
        t.size = size;
        air.prepare(48000.0);
        EXPECT_LE(air.decayGain, 0.97f);
        EXPECT_GE(air.decayGain, 0.0f);
    }
}

TEST(AirShimmer, NullTuningReadsThePlainAirRecord)
{
    AirShimmer air;
    air.prepare(48000.0);
    // Comparing addresses proves that the fallback is the shared record itself and not an equal
    // copy.
    EXPECT_EQ(&air.record(), &virn::dsp::ReverbTunings::air());
    EXPECT_FLOAT_EQ(air.octave.doubleOctaveGain, air.record().oct2);
}
