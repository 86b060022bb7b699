// Loop files from outside: what the loop loader refuses, and what it takes.
#include "ui/pages/practice/PracticeLoopFile.h"
#include "tests/support/HostileAudioFiles.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{
struct TempFolder
{
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-loop-files-" + juce::String::toHexString(juce::Random().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File write(const juce::String& name, const test::Bytes& bytes) const
    {
        auto f = dir.getChildFile(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }
};
} // namespace

// Each hostile file is refused with the player's sentence and no audio; damaged samples are
// named as such.
TEST(PracticeLoopFile, HostileFilesAreRefusedWithAMessage)
{
    TempFolder folder;
    for (const auto& c : test::hostileAudioFiles())
    {
        SCOPED_TRACE(c.name);
        const auto loaded = ui::readLoopFile(folder.write(c.name, c.bytes), 48000.0, 48000 * 60);
        EXPECT_TRUE(loaded.error.isNotEmpty());
        EXPECT_EQ(loaded.audio.getNumSamples(), 0);
        if (juce::String(c.name).startsWith("nan"))
        {
            EXPECT_TRUE(loaded.error.contains("damaged samples")) << loaded.error;
        }
    }
    const auto pipe = folder.dir.getChildFile("loop.wav");
    ASSERT_TRUE(test::makeFifo(pipe));
    EXPECT_TRUE(ui::readLoopFile(pipe, 48000.0, 48000 * 60).error.isNotEmpty());
}

// An Ogg Vorbis loop at another rate comes in converted, as long as its samples.
TEST(PracticeLoopFile, OggLoopsAreConverted)
{
    TempFolder folder;
    juce::OggVorbisAudioFormat ogg;
    const auto file = folder.write("loop.ogg", test::encoded(ogg, test::sine(220.0, 44100.0, 2.0, 2), 44100.0, 16, 4));
    const auto loaded = ui::readLoopFile(file, 48000.0, 48000 * 60);
    EXPECT_EQ(loaded.error, juce::String());
    EXPECT_NEAR(loaded.audio.getNumSamples(), 96000, 2);
    EXPECT_FALSE(loaded.cut);
}

// Files a player may really have: more channels than two, another rate, a copy cut short, a
// header claiming more than the file holds, no channels or no usable rate. Each is answered at
// once, with a loop or a sentence.
TEST(PracticeLoopFile, OddFilesLoadWhatTheyHoldOrSayWhy)
{
    TempFolder folder;
    juce::WavAudioFormat wav;
    auto eight = test::sine(220.0, 48000.0, 1.0, 8, 0.5f);
    for (int c = 0; c < 8; ++c)
        eight.applyGain(c, 0, eight.getNumSamples(), float(c + 1) / 8.0f);
    const auto whole = test::encoded(wav, test::sine(220.0, 48000.0, 2.0, 2), 48000.0, 24);
    const auto overclaimed = test::Bytes("RIFF") + test::Bytes("\xF0\xFF\xFF\xFF", 4) + "WAVE" + test::fmtChunk(2)
                             + test::riffChunk("data", test::pcm16(6000, 2), 0xFFFFFFF0);
    struct Case
    {
        const char* name;
        test::Bytes bytes;
        int samples;       // 0: refused
        float left, right; // the loaded channels' peaks
    };
    const Case cases[] = {
        { "eight_channels.wav", test::encoded(wav, eight, 48000.0, 24), 48000, 0.0625f, 0.125f },
        { "at_22050.wav", test::encoded(wav, test::sine(220.0, 22050.0, 1.0, 1), 22050.0, 16), 48000, 0.5f, 0.5f },
        { "cut_short.wav", whole.substr(0, whole.size() / 2), 48000, 0.5f, 0.5f },
        { "claims_4_gb.wav", overclaimed, 6000, 1.0f, 1.0f },
        { "no_channels.wav", test::wavFile({}, {}, test::fmtChunk(0), test::pcm16(6000, 1)), 0, 0.0f, 0.0f },
        { "rate_0.wav", test::wavFile({}, {}, test::fmtChunk(1, 0), test::pcm16(6000, 1)), 0, 0.0f, 0.0f },
        { "rate_1.wav", test::wavFile({}, {}, test::fmtChunk(1, 1), test::pcm16(6000, 1)), 0, 0.0f, 0.0f },
        { "rate_2g.wav", test::wavFile({}, {}, test::fmtChunk(1, 0x7FFFFFFF), test::pcm16(6000, 1)), 0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto loaded = ui::readLoopFile(file, 48000.0, 48000 * 60);
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
        if (c.samples == 0)
        {
            EXPECT_TRUE(loaded.error.isNotEmpty());
            EXPECT_EQ(loaded.audio.getNumSamples(), 0);
            continue;
        }
        ASSERT_EQ(loaded.error, juce::String());
        ASSERT_EQ(loaded.audio.getNumChannels(), 2);
        // A file cut short or claiming more holds a few frames of its header beyond its samples.
        EXPECT_NEAR(loaded.audio.getNumSamples(), c.samples, 24);
        EXPECT_NEAR(loaded.audio.getMagnitude(0, 0, loaded.audio.getNumSamples()), c.left, 0.01f);
        EXPECT_NEAR(loaded.audio.getMagnitude(1, 0, loaded.audio.getNumSamples()), c.right, 0.01f);
    }
}

// A saved loop comes back sample for sample at 24 bits; only its first and last 2 ms are faded
// again, as every loaded loop is.
TEST(PracticeLoopFile, ASavedLoopLoadsBackExactly)
{
    TempFolder folder;
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        const int n = int(rate);
        juce::AudioBuffer<float> loop(2, n);
        for (int i = 0; i < n; ++i)
        {
            loop.setSample(0, i, float(std::round(0.3 * std::sin(i * 0.01) * 8388607.0) / 8388607.0));
            loop.setSample(1, i, float(std::round(-0.2 * std::sin(i * 0.013) * 8388607.0) / 8388607.0));
        }
        const auto file = folder.dir.getChildFile("loop.wav");
        ASSERT_EQ(ui::writeLoopWav(loop, rate, file), juce::String());
        const auto loaded = ui::readLoopFile(file, rate, int(60 * rate));
        ASSERT_EQ(loaded.error, juce::String());
        ASSERT_EQ(loaded.audio.getNumSamples(), n);
        const int fade = int(rate * 0.002);
        float error = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float g = i < fade        ? float(i) / float(fade)
                                : i >= n - fade ? float(n - 1 - i) / float(fade)
                                                : 1.0f;
                error = std::max(error, std::abs(loaded.audio.getSample(c, i) - loop.getSample(c, i) * g));
            }
        EXPECT_LT(error, 1.2e-7f);
    }
}

} // namespace virn
