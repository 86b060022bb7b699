// BS.1770 loudness against the standard's own reference readings, and the test phrases that
// rigs are measured with.
#include "dsp/analysis/Bs1770Loudness.h"
#include "dsp/sources/TestPhrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace virn::dsp
{
namespace
{

std::vector<float> sine(double hz, double amplitude, double seconds)
{
    std::vector<float> s(size_t(seconds * 48000.0));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = float(amplitude * std::sin(2.0 * M_PI * hz * double(i) / 48000.0));
    return s;
}

TEST(Bs1770Loudness, ReferenceTonesReadTheStandardsValues)
{
    const auto tone = sine(997.0, 1.0, 10.0);
    const std::vector<float> silent(tone.size(), 0.0f);
    const int n = int(tone.size());
    const float* one[2] = { tone.data(), silent.data() };
    const float* two[2] = { tone.data(), tone.data() };
    EXPECT_NEAR(Bs1770Loudness::integrated(one, 2, n), -3.01, 0.1) << "0 dBFS 997 Hz in one channel";
    EXPECT_NEAR(Bs1770Loudness::integrated(two, 2, n), 0.0, 0.1) << "the same in both channels: +3.01 dB";

    const auto quieter = sine(997.0, std::pow(10.0, -20.0 / 20.0), 10.0);
    const float* q[1] = { quieter.data() };
    EXPECT_NEAR(Bs1770Loudness::integrated(q, 1, n), -23.01, 0.1) << "20 dB lower reads 20 LU lower";

    const float* none[2] = { silent.data(), silent.data() };
    EXPECT_EQ(Bs1770Loudness::integrated(none, 2, n), Bs1770Loudness::silence);
    EXPECT_EQ(Bs1770Loudness::integrated(one, 2, Bs1770Loudness::blockSamples - 1), Bs1770Loudness::silence)
        << "shorter than one gating block";
}

// A tone that stops half-way: the absolute gate drops the silent blocks, so the reading is that
// of the tone alone.
TEST(Bs1770Loudness, SilenceIsGatedOut)
{
    auto tone = sine(997.0, 0.5, 20.0);
    std::fill(tone.begin() + long(tone.size() / 2), tone.end(), 0.0f);
    const float* ch[1] = { tone.data() };
    EXPECT_NEAR(Bs1770Loudness::integrated(ch, 1, int(tone.size())), -3.01 - 6.02, 0.15);
}

std::uint64_t fnv1a(const std::vector<float>& v)
{
    std::uint64_t h = 1469598103934665603ull;
    for (float f : v)
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST(TestPhrase, PhrasesAreTheSameOnEveryCallAndStartAsTheRecipeSays)
{
    const auto guitar = TestPhrase::guitar();
    const auto bass = TestPhrase::bass();
    ASSERT_EQ(guitar.size(), size_t(TestPhrase::numSamples));
    ASSERT_EQ(bass.size(), size_t(TestPhrase::numSamples));
    EXPECT_EQ(fnv1a(guitar), fnv1a(TestPhrase::guitar()));
    // Pinned: a change of the phrases changes every stored loudness match.
    EXPECT_EQ(fnv1a(guitar), 5450239986870174221ull);
    EXPECT_EQ(fnv1a(bass), 9464584347843610563ull);

    // The first note starts at 0.05 s with the first value of the seed-11 noise source, which
    // the smoothing passes leave in place, at the strum's amplitude.
    const std::uint64_t state = (11ull * 25214903917ull + 11ull) & ((1ull << 48) - 1);
    const double first = double(state >> 16) / 4294967296.0 * 2.0 - 1.0;
    for (int i = 0; i < 2400; ++i)
        ASSERT_EQ(guitar[size_t(i)], 0.0f) << i;
    EXPECT_FLOAT_EQ(guitar[2400], float(first * 0.11));

    float peak = 0.0f;
    for (float v : bass)
        peak = std::max(peak, std::abs(v));
    EXPECT_FLOAT_EQ(peak, 0.398f) << "the bass phrase is normalised";
}

// The second phrases play their notes where and as loud as riffNotes says: the checks of quiet
// notes through a gate rely on it.
TEST(TestPhrase, RiffPhrasesPeakWhereTheirNotesSay)
{
    const auto notes = TestPhrase::riffNotes();
    ASSERT_EQ(notes.size(), 18u);
    for (const auto& phrase : { TestPhrase::guitarRiff(), TestPhrase::bassRiff() })
    {
        ASSERT_EQ(phrase.size(), size_t(TestPhrase::riffSamples));
        for (size_t k = 0; k < notes.size(); ++k)
        {
            // Up to the next note, or 0.3 s.
            const int from = notes[k].start;
            const int to = k + 1 < notes.size() ? std::min(notes[k + 1].start, from + 14400) : from + 14400;
            float peak = 0.0f;
            for (int i = from; i < to; ++i)
                peak = std::max(peak, std::abs(phrase[size_t(i)]));
            // The riff is scaled as a whole (its hits differ in pick and strength); the single notes and
            // the last one each to their own peak.
            const float db = 20.0f * std::log10(peak);
            EXPECT_LE(db, notes[k].peakDb + 0.1f) << "the note at " << from;
            EXPECT_GE(db, notes[k].peakDb - (k < 12 ? 12.0f : 1.0f)) << "the note at " << from;
        }
    }
}

} // namespace
} // namespace virn::dsp
