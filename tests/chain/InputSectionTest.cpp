/*
 * Feeds InputSection blocks of known level and checks which input it picks, how its gains and its
 * gate move, and what reaches the level capture and the tuner ring. The Rig builds a stereo host
 * block, runs processNormal() and keeps the mono result, so a gain is simply output over input.
 * Settings changed between blocks take effect in the next one, and the ramps carry over from block
 * to block. The tuner tests go through the KEYS pass instead, writing a rising ramp into the ring
 * so that a lost, repeated or misplaced sample shows in a copy.
 */
#include "chain/InputSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using virn::InputSection;
using virn::InputSettings;

namespace
{
constexpr double rate = 48000.0;
constexpr int n = 256;

struct Rig
{
    InputSection in;
    juce::AudioBuffer<float> host { 2, n };
    std::vector<float> work = std::vector<float>(n), dry = std::vector<float>(n);
    // Belongs to the caller and is handed to every block, which moves it on; a fade longer than
    // one block depends on it being kept.
    float gateFade = 0.0f;
    InputSettings s;

    Rig()
    {
        in.prepare(rate, n, 0.0f);
        // Without the gate, the output is the input times the gains under test.
        s.gateOn = false;
    }

    void block(float left, float right, int numInputs = 2)
    {
        for (int i = 0; i < n; ++i)
        {
            // The sign flips with each sample, so the magnitude is constant and every window has
            // the same peak, whatever its length.
            const float w = (i % 2 ? 1.0f : -1.0f);
            host.setSample(0, i, left * w);
            host.setSample(1, i, right * w * (left == right ? 1.0f : 0.999f));
        }
        // The gate moves by 1/720 per sample, a full crossfade in 15 ms.
        in.processNormal(host, 0, numInputs, work.data(), n, s, gateFade, static_cast<float>(1.0 / (0.015 * rate)),
                         dry.data());
    }

    // The gain applied to each sample of `blocks` blocks of a steady 0.1 input.
    std::vector<float> gainsOver(int blocks)
    {
        std::vector<float> gains;
        for (int b = 0; b < blocks; ++b)
        {
            block(0.1f, 0.1f);
            // Taking the magnitude removes the alternating sign, and dividing by the input level
            // leaves the gain.
            for (int i = 0; i < n; ++i)
                gains.push_back(std::fabs(work[static_cast<size_t>(i)]) / 0.1f);
        }
        return gains;
    }
};
} // namespace

TEST(InputSection, InputChannelChoiceTable)
{
    // mode is 0 for the left input, 2 for the right and 1 for both; weight is the share of the
    // left input in the mix.
    struct Case
    {
        const char* name;
        float left, right;
        int inputs;
        int mode;
        float weight;
    };
    const Case cases[] = {
        { "right silent", 0.3f, 0.0f, 2, 0, 1.0f },        { "guitar on input 2", 0.0f, 0.3f, 2, 2, 0.0f },
        { "both within 6 dB", 0.3f, 0.2f, 2, 1, 0.5f },    { "left 20 dB louder", 0.3f, 0.03f, 2, 0, 1.0f },
        { "right 20 dB louder", 0.03f, 0.3f, 2, 2, 0.0f }, { "one input channel", 0.0f, 0.3f, 1, 0, 1.0f },
        { "identical inputs", 0.3f, 0.3f, 2, 1, 0.5f },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        // 20 blocks are 5120 samples, a good 100 ms, for the choice and its crossfade to settle.
        for (int b = 0; b < 20; ++b)
            rig.block(c.left, c.right, c.inputs);
        EXPECT_EQ(rig.in.inputMode(), c.mode) << c.name;
        if (c.inputs == 2)
        {
            EXPECT_FLOAT_EQ(rig.in.mixWeight(), c.weight) << c.name;
        }
        const float l = rig.host.getSample(0, n - 1), r = rig.host.getSample(1, n - 1);
        float want = l;
        // For 0.3 and 0.2, which are 3.5 dB apart, the last sample has l = 0.3 and r = 0.1998, so
        // the even mix is 0.2499.
        if (c.inputs == 2 && c.left != c.right)
            want = c.weight * l + (1.0f - c.weight) * r;
        EXPECT_FLOAT_EQ(rig.work[n - 1], want) << c.name;
    }
}

TEST(InputSection, CableMovedToInputOneSwapsBackWithinTenMilliseconds)
{
    Rig rig;
    for (int b = 0; b < 20; ++b)
        rig.block(0.0f, 0.3f);
    ASSERT_EQ(rig.in.inputMode(), 2);
    rig.block(0.3f, 0.0f); // the right side drops to silence: left at once
    EXPECT_EQ(rig.in.inputMode(), 0);
    // Starts at one because the block that triggered the change already counts. The limit of 10
    // ends the loop if the weight does not arrive.
    int blocks = 1;
    while (rig.in.mixWeight() < 1.0f && blocks < 10)
    {
        rig.block(0.3f, 0.0f);
        ++blocks;
    }
    // 480 + 256 is 736 samples, so two blocks pass and three, at 768, do not.
    EXPECT_LE(blocks * n, static_cast<int>(0.01 * rate) + n);
}

TEST(InputSection, LevelCaptureStoresTwoHundredFiftyWindowsThenDisarms)
{
    Rig rig;
    // The reset is asked for before arming, and both are set before the first block is processed.
    rig.in.levelCapture.resetRequest = true;
    rig.in.levelCapture.armed = true;
    // 1125 blocks, or 6 s, give the capture time to fill all 250 windows and disarm by itself.
    for (int b = 0; b < static_cast<int>(6.0 * rate / n); ++b)
        rig.block(0.25f, 0.25f);
    EXPECT_FALSE(rig.in.levelCapture.armed.load());
    EXPECT_EQ(rig.in.levelCapture.entries.load(), 250);
    EXPECT_FLOAT_EQ(rig.in.levelCapture.peaks[100], 0.25f);
}

TEST(InputSection, InputGainRampsLinearlyOverThirtyMilliseconds)
{
    Rig rig;
    // One block at unity gain first, so the ramp begins with the first sample that gainsOver()
    // returns.
    rig.block(0.1f, 0.1f);
    rig.s.inGainDb = 12.0f;
    const std::vector<float> gains = rig.gainsOver(10);
    const int ramp = static_cast<int>(std::floor(0.03 * rate));
    const float target = std::pow(10.0f, 12.0f / 20.0f);
    // 12 dB is a factor of about 3.98. Step 720 of 1440 is half way, so a linear ramp stands at
    // about 2.49 there.
    EXPECT_NEAR(gains[static_cast<size_t>(ramp / 2 - 1)], 1.0f + (target - 1.0f) * 0.5f, 1e-3f);
    EXPECT_NEAR(gains[static_cast<size_t>(ramp - 1)], target, 1e-4f);
    EXPECT_NEAR(gains[static_cast<size_t>(ramp + 100)], target, 1e-4f);
}

TEST(InputSection, GateSnapsOnWhileTheOutputIsSilent)
{
    Rig rig;
    rig.s.gateOn = true;
    rig.s.outputSilent = true;
    rig.block(0.3f, 0.3f);
    // One block holds 256 of the 720 crossfade steps, so a value of 1 can only come from a jump.
    EXPECT_EQ(rig.gateFade, 1.0f);
    rig.s.gateOn = false;
    rig.s.outputSilent = false;
    rig.block(0.3f, 0.3f);
    EXPECT_GT(rig.gateFade, 0.0f) << "audible: a 15 ms crossfade";
    EXPECT_LT(rig.gateFade, 1.0f);
}

TEST(InputSection, TrimRampsStraightInDecibelsOverEightyMilliseconds)
{
    Rig rig;
    rig.block(0.1f, 0.1f);
    rig.s.inputTrimDb = 12.0f;
    const std::vector<float> gains = rig.gainsOver(20);
    const int steps = static_cast<int>(std::floor(0.08 * rate));
    // Half way in decibels is 6 dB, a factor of about 2. A ramp linear in gain would be at about
    // 2.49, or 7.9 dB, and fail here.
    EXPECT_NEAR(20.0f * std::log10(gains[static_cast<size_t>(steps / 2 - 1)]), 6.0f, 0.01f);
    EXPECT_NEAR(20.0f * std::log10(gains[static_cast<size_t>(steps - 1)]), 12.0f, 0.01f);
    EXPECT_NEAR(rig.in.inputTrimGainShown.load(), std::pow(10.0f, 0.6f), 1e-4f);
}

namespace
{
// The KEYS pass feeds the tuner with its input unchanged, so a block of equal left and right
// samples lands in the ring as it is.
void feedTuner(InputSection& in, std::vector<float>& keys, std::vector<float>& work, uint32_t& next)
{
    // Values stay below 2^20, which a float holds exactly, and wrap to 0 after 1048575. next is a
    // reference, so the ramp goes on across calls.
    for (auto& v : keys)
        v = float(next++ & 0xfffffu);
    InputSettings s;
    s.tunerOn = true;
    in.processKeysPass(keys.data(), keys.data(), work.data(), int(keys.size()), s);
}
} // namespace

TEST(TunerFeed, CopiesTheNewestSamplesOldestFirst)
{
    auto in = std::make_unique<InputSection>();
    in->prepare(rate, n, 0.0f);
    std::vector<float> keys(100), work(100);
    uint32_t next = 1;
    feedTuner(*in, keys, work, next);

    // The -1 marks places that a copy did not write; the ramp and the silence of the ring are not
    // negative.
    std::vector<float> dest(InputSection::tunerRingSize + 8, -1.0f);
    ASSERT_TRUE(in->copyTunerSamples(dest.data(), 10));
    // The ring was fed 1 to 100, so the newest ten are 91 to 100, in order of age.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dest[size_t(i)], float(91 + i));

    // More than the ring holds is the whole ring: the samples never written read as silence.
    ASSERT_TRUE(in->copyTunerSamples(dest.data(), InputSection::tunerRingSize + 8));
    EXPECT_EQ(dest[size_t(InputSection::tunerRingSize - 1)], 100.0f);
    EXPECT_EQ(dest[size_t(InputSection::tunerRingSize - 100)], 1.0f);
    EXPECT_EQ(dest[0], 0.0f);
    // Still the marker: the request for 8 more than the ring holds wrote nothing beyond the ring's
    // size.
    EXPECT_EQ(dest[size_t(InputSection::tunerRingSize)], -1.0f);
}

// A reader on the message thread copies while the audio thread writes on; the thread
// sanitizer build runs this one. The writer keeps at most `lead` samples ahead of where the
// reader's latest copy began, as real time keeps it, so the analysis window always comes out
// whole; copies of the whole ring race the writer over the very samples they read and may be
// refused. Each copy the reader is told to trust must be one unbroken run of the fed ramp.
TEST(TunerFeedThreads, ReaderCopiesWhileTheAudioThreadWrites)
{
    constexpr int window = 8192, ring = InputSection::tunerRingSize;
    constexpr uint32_t lead = 6400;
    auto in = std::make_unique<InputSection>();
    in->prepare(rate, 64, 0.0f);
    std::atomic<bool> stop { false };
    std::atomic<uint32_t> written { 0 }, readerMark { 0 };
    std::thread audio([&] {
        std::vector<float> keys(64), work(64);
        uint32_t next = 1;
        while (!stop.load())
        {
            // next - 1 is the number of samples fed so far. The mark is a count that was published
            // earlier, so the unsigned difference does not go below zero.
            if (next - 1 - readerMark.load() > lead)
            {
                std::this_thread::yield();
                continue;
            }
            feedTuner(*in, keys, work, next);
            // Published after the block is in the ring, so the reader does not count samples that
            // are still being written.
            written.store(next - 1);
        }
    });

    std::vector<float> dest(ring);
    int trustedWindows = 0, broken = 0;
    const auto unbroken = [&dest](int count) {
        // The first value may be anything; each one after it must be its predecessor plus one,
        // with the same wrap at 2^20 as the feed.
        for (int i = 1; i < count; ++i)
            if (dest[size_t(i)] != float((uint32_t(dest[size_t(i - 1)]) + 1) & 0xfffffu))
                return false;
        return true;
    };
    // Ends the loop if one of the threads stalls; the counts checked at the end then fail instead
    // of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int round = 0;
         (trustedWindows < 300 || written.load() < 40u * ring) && std::chrono::steady_clock::now() < deadline; ++round)
    {
        // Set before the copy, because the writer's lead is measured from where the copy begins.
        // It must also move on in rounds that are skipped: with the mark stuck at 0 the writer
        // would stop soon after 6400 samples.
        readerMark.store(written.load());
        // Until the ring has been filled once, its unwritten part reads as zeros, which would look
        // like a break in the ramp.
        if (written.load() < uint32_t(ring))
            continue;
        const int count = round % 2 == 0 ? window : ring;
        if (!in->copyTunerSamples(dest.data(), count))
        {
            EXPECT_EQ(count, ring) << "the window never lies within reach of the writer";
            continue;
        }
        trustedWindows += count == window ? 1 : 0;
        broken += unbroken(count) ? 0 : 1;
    }
    stop.store(true);
    audio.join();
    EXPECT_GE(trustedWindows, 300);
    // The ring has been overwritten many times by then, so copies across its seam are part of the
    // test.
    EXPECT_GE(written.load(), 40u * ring);
    EXPECT_EQ(broken, 0);
}
