/*
 * Checks the embedded violin bank, the reader that validates it and the engine that takes it over.
 * The first tests read the real bank and verify its layout, then measure the audio itself: loop
 * joins, pitch, loudness and brightness. The damage test alters copies of the good image and
 * expects a specific verdict for each. The last one follows an engine through repeated
 * setViolinBankImage and prepare calls, where the bank is taken up in prepare.
 */
#include "dsp/synth/ViolinBank.h"
#include "dsp/synth/DavodoEngine.h"
#include "storage/EmbeddedAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{

struct Embedded
{
    // A view of the embedded bytes, not an owner; embeddedBank fills size through the lookup's
    // reference argument.
    const uint8_t* data = nullptr;
    size_t size = 0;
};

Embedded embeddedBank()
{
    Embedded e;
    e.data = static_cast<const uint8_t*>(virn::findEmbeddedResource("davodo_violin_bin", e.size));
    return e;
}

// A zone's left or right run, as 16-bit samples.
const int16_t* run(const int16_t* samples, uint32_t start) { return samples + start; }

// The range is half open and must not be empty, since the sum is divided by its length. Summing in
// double avoids the integer overflow that squared 16-bit samples would soon cause.
double rms(const int16_t* x, uint32_t from, uint32_t to)
{
    double sum = 0.0;
    for (uint32_t n = from; n < to; ++n)
        sum += double(x[n]) * x[n];
    return std::sqrt(sum / (to - from));
}

// Brightness as the level of the first difference relative to the signal's.
double brightness(const int16_t* x, uint32_t from, uint32_t to)
{
    double d = 0.0, s = 0.0;
    for (uint32_t n = from + 1; n < to; ++n)
    {
        // For a pure tone the ratio is 2 sin(pi f / rate), about 0.13 for 1 kHz at 48 kHz.
        // Loudness cancels out, as both sums scale alike.
        d += double(x[n] - x[n - 1]) * (x[n] - x[n - 1]);
        s += double(x[n]) * x[n];
    }
    return std::sqrt(d / s);
}

// The fundamental by the autocorrelation peak near the expected period (parabolic refinement).
double fundamentalHz(const int16_t* x, uint32_t from, uint32_t to, double expectedHz)
{
    const double period = 48000.0 / expectedHz;
    auto corr = [&](int lag) {
        double c = 0.0;
        for (uint32_t n = from; n + (uint32_t)lag < to; ++n)
            c += double(x[n]) * x[n + (uint32_t)lag];
        return c;
    };
    int best = int(period);
    double bestC = -1e300;
    // Searching within 5 % of the expected period keeps out peaks at its multiples. For 196 Hz the
    // period is 244.9 samples and the lags run from 232 to 258.
    for (int lag = int(period * 0.95); lag <= int(period * 1.05) + 1; ++lag)
        if (const double c = corr(lag); c > bestC)
        {
            bestC = c;
            best = lag;
        }
    const double a = corr(best - 1), b = bestC, c = corr(best + 1);
    // The vertex of the parabola through the peak and its neighbours gives a fraction of a lag.
    // High notes need it: at root 94 the period is 25.7 samples, so a whole lag is about 66 cents,
    // far more than the 8 allowed.
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return 48000.0 / (best + shift);
}

TEST(ViolinBank, TheGeneratedBankIsAcceptedWithItsLayout)
{
    const auto bank = embeddedBank();
    ASSERT_NE(bank.data, nullptr) << "the build embeds the generated bank";
    // A 16-byte header, 28 zones of 24 bytes and 5054140 samples of two bytes: 688 + 10108280.
    EXPECT_EQ(bank.size, 10108968u);
    ViolinBank::Zones zones {};
    const int16_t* samples = nullptr;
    ASSERT_EQ(ViolinBank::read(bank.data, bank.size, zones, samples), ViolinBank::Verdict::accepted);
    // The samples are not copied: the pointer leads into the image, which must outlive its use.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(samples), bank.data + 688);

    // The runs lie back to back, left then right, zone after zone; next carries the expected start
    // and must finish at the sample count, so there are no gaps or overlaps.
    uint32_t next = 0;
    for (uint32_t z = 0; z < 28; ++z)
    {
        const auto& zone = zones[z];
        SCOPED_TRACE("zone " + std::to_string(z));
        EXPECT_EQ(zone.layer, z < 14 ? 0 : 1);
        // Both layers cover the same 14 roots, three semitones apart, from 55 to 94.
        EXPECT_EQ(zone.rootNote, 55 + 3 * (z % 14));
        EXPECT_EQ(zone.leftStart, next);
        EXPECT_EQ(zone.rightStart, zone.leftStart + zone.length);
        EXPECT_EQ(zone.loopStart, 35040u);
        EXPECT_EQ(zone.loopEnd, zone.length - 8);
        EXPECT_GE(zone.length, 89898u);
        EXPECT_LE(zone.length, 90457u);
        next = zone.rightStart + zone.length;
    }
    EXPECT_EQ(next, ViolinBank::sampleCount);
}

TEST(ViolinBank, LoopsAreSeamlessAndZonesSoundAtTheirRoots)
{
    const auto bank = embeddedBank();
    ViolinBank::Zones zones {};
    const int16_t* samples = nullptr;
    ASSERT_EQ(ViolinBank::read(bank.data, bank.size, zones, samples), ViolinBank::Verdict::accepted);
    for (uint32_t z = 0; z < 28; ++z)
    {
        const auto& zone = zones[z];
        SCOPED_TRACE("zone " + std::to_string(z));
        for (const uint32_t start : { zone.leftStart, zone.rightStart })
        {
            const int16_t* x = run(samples, start);
            // Playing on from loopEnd means playing from loopStart: the samples leading into
            // both points (and the eight after the end) agree within a step of rounding.
            int worst = 0;
            // The last index, loopEnd + 7, is the final sample of the run, because loopEnd is
            // length - 8. The casts to int keep a negative k from wrapping in unsigned arithmetic.
            for (int k = -64; k < 8; ++k)
                worst = std::max(worst, std::abs(x[int(zone.loopEnd) + k] - x[int(zone.loopStart) + k]));
            EXPECT_LE(worst, 1);
            EXPECT_GT(rms(x, zone.loopStart, zone.loopEnd), 1000.0) << "the loop is not silent";
        }
        const double f0 = 440.0 * std::pow(2.0, (zone.rootNote - 69) / 12.0);
        // 9600 samples are 0.2 s from the start of the loop, past the attack and well inside the
        // shortest loop.
        const double measured = fundamentalHz(run(samples, zone.leftStart), zone.loopStart, zone.loopStart + 9600, f0);
        EXPECT_NEAR(1200.0 * std::log2(measured / f0), 0.0, 8.0) << "cents off the root";
    }
}

TEST(ViolinBank, TheLoudLayerIsLouderAndBrighterAtEveryRoot)
{
    const auto bank = embeddedBank();
    ViolinBank::Zones zones {};
    const int16_t* samples = nullptr;
    ASSERT_EQ(ViolinBank::read(bank.data, bank.size, zones, samples), ViolinBank::Verdict::accepted);
    for (uint32_t z = 0; z < 14; ++z)
    {
        const auto& soft = zones[z];
        const auto& loud = zones[z + 14];
        // The same root is required because brightness also rises with pitch.
        ASSERT_EQ(soft.rootNote, loud.rootNote);
        const int16_t* s = run(samples, soft.leftStart);
        const int16_t* l = run(samples, loud.leftStart);
        EXPECT_GT(rms(l, loud.loopStart, loud.loopEnd), 1.5 * rms(s, soft.loopStart, soft.loopEnd)) << z;
        EXPECT_GT(brightness(l, loud.loopStart, loud.loopEnd), 1.1 * brightness(s, soft.loopStart, soft.loopEnd)) << z;
    }
}

// Writes the low byte first whatever the host's byte order; at + 4 must not exceed the image size.
void putU32(std::vector<uint8_t>& image, size_t at, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        image[at + (size_t)b] = uint8_t(v >> (8 * b));
}

uint32_t getU32(const std::vector<uint8_t>& image, size_t at)
{
    uint32_t v = 0;
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    for (int b = 0; b < 4; ++b)
        v |= uint32_t(image[at + (size_t)b]) << (8 * b);
    return v;
}

TEST(ViolinBank, DamagedImagesAreRefusedWithoutReadingPastThem)
{
    const auto bank = embeddedBank();
    ASSERT_NE(bank.data, nullptr);
    const std::vector<uint8_t> good(bank.data, bank.data + bank.size);
    // The byte offset of zone 27, 664. Within a zone the cases below patch the left start at +4,
    // right start at +8, loop start at +12, loop end at +16 and length at +20.
    constexpr size_t lastZone = 16 + 24 * 27;

    using V = ViolinBank::Verdict;
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        V verdict;
    };
    // Several cases sit right at a limit. The last right run ends exactly at the sample count, so
    // moving it by one is enough for a refusal. A start of 0xFFFFFFF0 plus a length near 90000
    // would wrap in 32 bits to a small, plausible end, so the sum has to be checked without
    // wrapping. A loop whose start equals its end is already refused.
    const Case cases[] = {
        { "intact", [](auto&) {}, V::accepted },
        { "extra bytes after the samples", [](auto& i) { i.resize(i.size() + 4096, 0); }, V::accepted },
        { "empty", [](auto& i) { i.clear(); }, V::shorterThanDirectory },
        { "header only", [](auto& i) { i.resize(16); }, V::shorterThanDirectory },
        { "directory cut", [](auto& i) { i.resize(687); }, V::shorterThanDirectory },
        { "no samples", [](auto& i) { i.resize(688); }, V::shorterThanSampleCount },
        { "last sample missing", [](auto& i) { i.resize(i.size() - 2); }, V::shorterThanSampleCount },
        { "odd last byte missing", [](auto& i) { i.resize(i.size() - 1); }, V::shorterThanSampleCount },
        { "magic", [](auto& i) { i[0] = 'X'; }, V::wrongMagic },
        { "version 2", [](auto& i) { putU32(i, 4, 2); }, V::wrongVersion },
        { "27 zones", [](auto& i) { putU32(i, 8, 27); }, V::wrongZoneCount },
        { "44.1 kHz", [](auto& i) { putU32(i, 12, 44100); }, V::wrongSampleRate },
        { "left run past the end", [](auto& i) { putU32(i, lastZone + 4, 5054140 - 100); }, V::zoneRunOutsideData },
        { "right run past the end", [](auto& i) { putU32(i, lastZone + 8, getU32(i, lastZone + 8) + 1); },
          V::zoneRunOutsideData },
        { "start that wraps 32 bits", [](auto& i) { putU32(i, 16 + 4, 0xFFFFFFF0u); }, V::zoneRunOutsideData },
        { "length that wraps 32 bits", [](auto& i) { putU32(i, 16 + 20, 0xFFFFFFFFu); }, V::zoneRunOutsideData },
        { "empty zone", [](auto& i) { putU32(i, 16 + 24 * 5 + 20, 0); }, V::zoneRunOutsideData },
        { "loop end past the run", [](auto& i) { putU32(i, 16 + 24 * 9 + 16, getU32(i, 16 + 24 * 9 + 20) + 1); },
          V::zoneLoopOutsideRun },
        { "loop backwards", [](auto& i) { putU32(i, 16 + 24 * 3 + 12, getU32(i, 16 + 24 * 3 + 16)); },
          V::zoneLoopOutsideRun },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto image = good;
        c.damage(image);
        // An allocation of exactly the damaged size, so a read past it is caught by the sanitizer.
        auto exact = std::make_unique<uint8_t[]>(std::max<size_t>(image.size(), 1));
        // A shrunk vector keeps its old capacity, so reading past the end of image itself could go
        // unnoticed.
        std::memcpy(exact.get(), image.data(), image.size());
        ViolinBank::Zones zones {};
        // 200 is no root of this bank, so a directory copied too early would overwrite it visibly.
        zones[0].rootNote = 200;
        const int16_t* samples = nullptr;
        EXPECT_EQ(ViolinBank::read(exact.get(), image.size(), zones, samples), c.verdict);
        if (c.verdict != V::accepted)
        {
            EXPECT_EQ(samples, nullptr);
            EXPECT_EQ(zones[0].rootNote, 200) << "a refused directory is not copied";
        }
    }

    ViolinBank::Zones zones {};
    const int16_t* samples = nullptr;
    // A size of 100 is also too short for the directory, so this verdict shows that null is tested
    // before the size.
    EXPECT_EQ(ViolinBank::read(nullptr, 100, zones, samples), V::missing);
    std::vector<uint8_t> shifted(good.size() + 1);
    // The contents are intact but start at an odd address, where 16-bit samples cannot be read in
    // place.
    std::memcpy(shifted.data() + 1, good.data(), good.size());
    EXPECT_EQ(ViolinBank::read(shifted.data() + 1, good.size(), zones, samples), V::misaligned);
}

TEST(ViolinBank, TheEngineTakesTheBankOnceAndFallsBackToSilence)
{
    const auto bank = embeddedBank();
    ASSERT_NE(bank.data, nullptr);
    // Half the image still holds the full directory, so the refusal comes from the missing
    // samples.
    std::vector<uint8_t> truncated(bank.data, bank.data + bank.size / 2);

    DavodoEngine engine;
    engine.prepare(48000.0);
    EXPECT_FALSE(engine.violinBankLoaded) << "no image handed over";

    engine.setViolinBankImage(truncated.data(), truncated.size());
    engine.prepare(48000.0);
    EXPECT_FALSE(engine.violinBankLoaded);
    EXPECT_EQ(engine.violinSamples, nullptr);

    // A refused bank is tried again at the next preparation.
    engine.setViolinBankImage(bank.data, bank.size);
    engine.prepare(44100.0);
    ASSERT_TRUE(engine.violinBankLoaded);
    EXPECT_EQ(engine.violinSampleCount, ViolinBank::sampleCount);
    EXPECT_EQ(engine.violinZones[14].rootNote, engine.violinZones[0].rootNote);
    const auto* samples = engine.violinSamples;
    const auto directory = engine.violinZones;

    // Once accepted it is kept, whatever is handed over or the rate.
    engine.setViolinBankImage(truncated.data(), truncated.size());
    // The handed-over image is now the truncated one, so an unchanged pointer and directory show
    // that prepare did not read it again. The rate still follows the call.
    engine.prepare(96000.0);
    EXPECT_TRUE(engine.violinBankLoaded);
    EXPECT_EQ(engine.violinSamples, samples);
    EXPECT_EQ(engine.violinZones[27].length, directory[27].length);
    EXPECT_EQ(engine.violinRate, 96000.0);
}

} // namespace
