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

} // namespace virn
