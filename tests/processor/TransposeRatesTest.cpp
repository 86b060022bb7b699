// The transpose through the whole processor at the low rates a desktop sound card offers, where
// the top octave bands of its tone matching lie above half the rate.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include <cmath>

using namespace virn;

namespace
{
constexpr int block = 256;

struct Played
{
    double rmsDb = -400.0;
    bool finite = true;
    int silentBlocks = 0; // blocks that went fully silent while the notes rang
    int safetyResets = 0;
};

// Three notes played twice, octave down, on a chain with only the transpose in it.
Played playOctaveDown(double rate)
{
    auto p = test::makeDryPrepared(rate, block);
    test::setPlain(*p, "transpose", -12.0f);
    auto phrase = test::harmonicNotePhrase(rate, 0.5, 1.5);
    phrase.insert(phrase.end(), phrase.begin(), phrase.end());
    const auto out = test::playMonoInput(*p, phrase, block);
    Played r;
    double sum = 0.0;
    size_t counted = 0;
    const size_t from = size_t(0.2 * rate);
    for (size_t at = from; at + size_t(block) <= phrase.size(); at += size_t(block))
    {
        float peak = 0.0f;
        for (size_t i = at; i < at + size_t(block); ++i)
        {
            const float l = out[0][i], rr = out[1][i];
            r.finite = r.finite && std::isfinite(l) && std::isfinite(rr);
            peak = std::max(peak, std::abs(l));
            sum += double(l) * l;
            ++counted;
        }
        r.silentBlocks += peak == 0.0f ? 1 : 0;
    }
    r.rmsDb = 10.0 * std::log10(sum / double(counted) + 1e-30);
    r.safetyResets = test::probe(*p).renderer().safetyResetCount.load();
    return r;
}
} // namespace

// At 11025 and 12000 Hz the 8 kHz band sits above half the rate: an octave down still plays
// without a safety reset or a drop-out, as loud as at 44.1 kHz within 1.5 dB.
TEST(TransposeRates, OctaveDownPlaysAtLowRatesAsAtTheCommonOnes)
{
    const auto reference = playOctaveDown(44100.0);
    ASSERT_TRUE(reference.finite);
    ASSERT_EQ(reference.safetyResets, 0);
    for (const double rate : { 11025.0, 12000.0, 16000.0, 22050.0 })
    {
        const auto r = playOctaveDown(rate);
        EXPECT_TRUE(r.finite) << rate;
        EXPECT_EQ(r.safetyResets, 0) << rate;
        EXPECT_EQ(r.silentBlocks, 0) << rate;
        EXPECT_NEAR(r.rmsDb, reference.rmsDb, 1.5) << rate;
    }
}
