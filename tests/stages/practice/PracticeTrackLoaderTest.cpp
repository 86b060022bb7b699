/*
 * Writes WAV files into a temporary directory, loads them through PracticeTrackLoader::load at a
 * chosen device rate, and checks the resulting track or the error text. The cases cover
 * resampling, the fifteen-minute limit, rates close enough to skip resampling, and files that
 * cannot be loaded. A failed load shows as a null track with a non-empty error.
 */
#include <gtest/gtest.h>

#include "stages/practice/PracticeTrackLoader.h"
#include "tests/support/PitchMeasure.h"
#include "tests/support/WavFiles.h"

#include <cmath>

namespace virn
{
namespace
{

// createTempFile only picks an unused name, so the constructor has to create the directory. The
// destructor removes it with its contents, also when an ASSERT leaves the test early.
struct TempDir
{
    juce::File dir = juce::File::createTempFile("practice-tracks");
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
};

// A real 44.1 kHz WAV: decoded and resampled to the 48 kHz device rate, same duration and pitch.
TEST(PracticeTrackLoader, DecodesAndResamplesToTheHostRate)
{
    TempDir tmp;
    juce::AudioBuffer<float> audio(2, 44100 * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample(c, i, float(0.4 * std::sin(2.0 * M_PI * 441.0 * i / 44100.0)));
    const auto file = tmp.dir.getChildFile("song.wav");
    test::writeWav(file, audio, 44100.0);

    juce::String error;
    const auto track = PracticeTrackLoader::load(file, 48000.0, error);
    ASSERT_NE(track, nullptr) << error;
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(track->sampleRate, 48000.0);
    // 88200 samples at 44.1 kHz last 2 s, which is 96000 at 48 kHz. A resampled track carries
    // kTrackTail samples beyond that; the tracks below that keep their rate do not.
    EXPECT_EQ(track->audio.getNumSamples(), 96000 + dsp::kTrackTail);
    EXPECT_EQ(track->name, "song");
    std::vector<float> left(track->audio.getReadPointer(0), track->audio.getReadPointer(0) + 96000);
    const double f = test::strongestFrequency(left, 10000, 48000, 420.0, 460.0, 48000.0);
    // Samples relabelled as 48 kHz without resampling would sound at 480 Hz; one cent at 441 Hz is
    // about 0.25 Hz.
    EXPECT_NEAR(test::cents(f, 441.0), 0.0, 1.0);
}

// A song longer than a quarter of an hour plays its first fifteen minutes; a rate within half a
// hertz of the device's is taken as it is.
TEST(PracticeTrackLoader, LongSongsPlayTheirFirstQuarterHourAndNearRatesStay)
{
    TempDir tmp;
    {
        // 200 Hz fits 12000 whole cycles into a minute, so the repeated minutes join without a
        // phase jump and one sine formula holds for the whole file.
        juce::AudioBuffer<float> minute(1, 8000 * 60);
        for (int i = 0; i < minute.getNumSamples(); ++i)
            minute.setSample(0, i, float(0.3 * std::sin(2.0 * M_PI * 200.0 * i / 8000.0)));
        const auto file = tmp.dir.getChildFile("twenty minutes.wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(file.createOutputStream().release(), 8000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        for (int m = 0; m < 20; ++m)
            ASSERT_TRUE(writer->writeFromAudioSampleBuffer(minute, 0, minute.getNumSamples()));
        // Destroying the writer completes the header and closes the file, which must happen before
        // the load reads it.
        writer.reset();
        juce::String error;
        const auto track = PracticeTrackLoader::load(file, 8000.0, error);
        ASSERT_NE(track, nullptr) << error;
        EXPECT_EQ(track->audio.getNumSamples(), 15 * 60 * 8000);
        EXPECT_NEAR(track->audio.getSample(0, 15 * 60 * 8000 - 10),
                    0.3 * std::sin(2.0 * M_PI * 200.0 * (15 * 60 * 8000 - 10) / 8000.0), 1e-3);
    }

    juce::AudioBuffer<float> audio(2, 4800);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample(c, i, float(0.4 * std::sin(2.0 * M_PI * 441.0 * i / 48000.0)));
    const auto file = tmp.dir.getChildFile("near.wav");
    test::writeWav(file, audio, 48000.0);
    juce::String error;
    const auto track = PracticeTrackLoader::load(file, 48000.3, error);
    ASSERT_NE(track, nullptr) << error;
    EXPECT_EQ(track->audio.getNumSamples(), 4800);
    // The track reports the device's rate, not the file's 48000.
    EXPECT_EQ(track->sampleRate, 48000.3);
}

TEST(PracticeTrackLoader, BadFilesSayWhy)
{
    TempDir tmp;
    const auto garbage = tmp.dir.getChildFile("noise.wav");
    garbage.replaceWithText("RIFF\xff\xff\xff\x7fWAVEfmt this is no audio file");
    const auto missing = tmp.dir.getChildFile("gone.wav");
    for (const auto& file : { garbage, missing })
    {
        // A fresh string for each file keeps the first message from passing the check for the
        // second.
        juce::String error;
        EXPECT_EQ(PracticeTrackLoader::load(file, 48000.0, error), nullptr);
        EXPECT_TRUE(error.isNotEmpty()) << file.getFileName();
    }
}

} // namespace
} // namespace virn
