/*
 * Checks how cab IRs are read from disk, conditioned, synthesised and lined up, using signals
 * whose peak, length and shift are known beforehand. The reading tests write small files into a
 * temporary folder and pass them to readCabIrFile, which reports through a buffer, an info record
 * and an error text. The conditioning and alignment tests skip the disk and feed generated noise
 * straight in. Fixed seeds make that noise the same on every run, so exact sample counts and lags
 * can be expected.
 */
#include "engines/cab/CabIrFile.h"
#include "engines/cab/BuiltinCabIr.h"
#include "engines/cab/MicAutoAlign.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>

using namespace virn;

namespace
{
// The random suffix keeps test runs at the same time out of each other's folder. Removal sits in
// the destructor so that it also happens when an ASSERT leaves the test early.
struct TempFolder
{
    juce::File dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("virn-cab-ir-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// Only channel 0 gets the decaying tail; a second channel holds a single first sample at half the
// level, which lets a test tell the channels apart. The writer closes the file as it goes out of
// scope, so the header is complete by the time the caller opens it.
juce::File writeWav(const juce::File& file, int channels, int frames, double rate, float firstSample = 1.0f)
{
    // A JUCE output stream appends to a file that already exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, (unsigned)channels, 16, {}, 0));
    juce::AudioBuffer<float> b(channels, frames);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample(c, 0, firstSample * (c == 0 ? 1.0f : 0.5f));
    for (int i = 1; i < frames; ++i)
        b.setSample(0, i, 0.5f * std::exp(-i / 50.0f));
    writer->writeFromAudioSampleBuffer(b, 0, frames);
    return file;
}

// The noise stays within 0.1 and fades on both sides of peakAt, so the 1.0 set there is the clear
// maximum and can be found again after trimming.
juce::AudioBuffer<float> decayingNoise(int n, int peakAt, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.1f, 0.1f);
    juce::AudioBuffer<float> b(1, n);
    for (int i = 0; i < n; ++i)
        b.setSample(0, i, u(rng) * std::exp(-std::abs(i - peakAt) / 800.0f));
    b.setSample(0, peakAt, 1.0f);
    return b;
}
} // namespace

TEST(CabIrFile, ConditionTrimsAndCaps)
{
    struct Case
    {
        // start is the first original sample that stays. The peak at 100 keeps 12 samples before
        // it: start 88, 10000 - 88 = 9912 kept. The peak at 2 has fewer than 12, so start is 0,
        // and the length is capped at 14400, which is 300 ms. With silence before the peak at 300,
        // four samples stay: start 296, 4704 kept.
        int length, peak, start, kept;
        bool faded, silentBefore = false;
    };
    // The noise before the first case's peak is part of its IR: a quarter of a millisecond of it
    // (12 samples) stays before the peak. Silence before the peak goes, up to four samples.
    const Case cases[] = { { 10000, 100, 88, 9912, false },
                           { 20000, 2, 0, 14400, true },
                           { 3000, 0, 0, 3000, false },
                           { 5000, 300, 296, 4704, false, true } };
    for (const auto& c : cases)
    {
        auto ir = decayingNoise(c.length, c.peak, 7);
        if (c.silentBefore)
            ir.clear(0, 0, c.peak);
        // conditionIr works in place, so the copy is taken before the call, for the fade check
        // below.
        const auto original = ir;
        conditionIr(ir, 48000.0);
        ASSERT_EQ(ir.getNumSamples(), c.kept) << c.length;
        // Compare where the peak landed (the high-pass changes values).
        int peak = 0;
        for (int i = 1; i < ir.getNumSamples(); ++i)
            if (std::abs(ir.getSample(0, i)) > std::abs(ir.getSample(0, peak)))
                peak = i;
        EXPECT_EQ(peak, c.peak - c.start) << c.length;
        if (c.faded)
        {
            EXPECT_NEAR(ir.getSample(0, c.kept - 1), 0.0f, 1e-4f);
            // The end must be a fade and not a hard cut: 360 samples (7.5 ms) before it, the level
            // is already under 60 % of the original. Indices match without an offset because the
            // capped case starts at 0. The small allowance covers original samples close to zero.
            EXPECT_LT(std::abs(ir.getSample(0, c.kept - 360)),
                      0.6f * std::abs(original.getSample(0, c.kept - 360)) + 1e-3f);
        }
    }
}

TEST(CabIrFile, GainNormalisesPinkPower)
{
    // Doubling the input must halve the returned gain, so that level times gain comes out the same
    // for both.
    auto a = decayingNoise(6000, 10, 3);
    auto b = a;
    b.applyGain(2.0f);
    const float ga = conditionIr(a, 48000.0);
    const float gb = conditionIr(b, 48000.0);
    EXPECT_NEAR(gb, ga / 2.0f, ga * 1e-4f);

    // Silence and an empty buffer have no power to normalise by, so the gain is exactly 1.
    juce::AudioBuffer<float> silent(1, 100);
    silent.clear();
    EXPECT_EQ(conditionIr(silent, 48000.0), 1.0f);
    juce::AudioBuffer<float> none(1, 0);
    EXPECT_EQ(conditionIr(none, 48000.0), 1.0f);
}

TEST(CabIrFile, MessagesForBadFiles)
{
    TempFolder tmp;
    juce::AudioBuffer<float> ir;
    IrInfo info;
    juce::String error;

    const auto expectError = [&](const juce::File& f, const char* message) {
        // Clearing first stops a message left by the previous call from passing the check.
        error.clear();
        EXPECT_FALSE(readCabIrFile(f, ir, info, error)) << f.getFileName();
        EXPECT_EQ(error, message) << f.getFileName();
    };
    expectError(tmp.dir.getChildFile("missing.wav"), cabIrMessages::notFound);
    expectError(tmp.dir, cabIrMessages::notFound);
    expectError(juce::File(), cabIrMessages::notFound);
    auto mp3 = tmp.dir.getChildFile("cab.mp3");
    // The content is not audio either, yet the expected message is the one for the type, so the
    // extension has to be judged before any decoding. The FLAC below has an accepted extension and
    // fails on its content.
    mp3.replaceWithText("not audio");
    expectError(mp3, cabIrMessages::wrongType);
    auto flac = tmp.dir.getChildFile("broken.flac");
    flac.replaceWithText("fLaC but not really");
    expectError(flac, cabIrMessages::unreadable);
    expectError(writeWav(tmp.dir.getChildFile("seven.wav"), 1, 7, 48000.0), cabIrMessages::empty);
    // One frame more than 10 s at 96 kHz. The 960000 frames further down are exactly 10 s and must
    // load, just as 8 frames pass where 7 do not.
    expectError(writeWav(tmp.dir.getChildFile("long.wav"), 1, 960001, 96000.0), cabIrMessages::tooLong);

    EXPECT_TRUE(readCabIrFile(writeWav(tmp.dir.getChildFile("eight.WAV"), 1, 8, 48000.0), ir, info, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(readCabIrFile(writeWav(tmp.dir.getChildFile("ten.wav"), 1, 960000, 96000.0), ir, info, error));
    // The full count shows that reading keeps the file's own rate and does not resample.
    EXPECT_EQ(ir.getNumSamples(), 960000);
    EXPECT_EQ(info.sampleRate, 96000.0);
}

TEST(CabIrFile, StereoFileGivesItsLeftChannel)
{
    TempFolder tmp;
    juce::AudioBuffer<float> ir;
    IrInfo info;
    juce::String error;
    const auto f = writeWav(tmp.dir.getChildFile("stereo.wav"), 2, 500, 44100.0);
    ASSERT_TRUE(readCabIrFile(f, ir, info, error));
    EXPECT_EQ(ir.getNumChannels(), 1);
    // The right channel starts at 0.5, so an average of the two would give 0.75 here. The info
    // record still describes the file, with its two channels.
    EXPECT_NEAR(ir.getSample(0, 0), 1.0f, 1e-3f);
    EXPECT_EQ(info.numChannels, 2);
    EXPECT_EQ(info.length, 500);
    EXPECT_EQ(info.path, f.getFullPathName());
}

TEST(CabIrFile, HostileHeaderLengthIsBoundedByTheFile)
{
    TempFolder tmp;
    auto f = writeWav(tmp.dir.getChildFile("claims.wav"), 1, 100, 48000.0);
    // Claim a data chunk of almost 2 GiB and a RIFF size to match.
    juce::MemoryBlock bytes;
    f.loadFileAsData(bytes);
    auto* data = static_cast<unsigned char*>(bytes.getData());
    int dataAt = -1;
    // The scan starts after the 12 bytes of RIFF, size and WAVE. The bound leaves room for the
    // four-byte name and the four-byte length that gets overwritten.
    for (size_t i = 12; i + 8 < bytes.getSize(); ++i)
        if (std::memcmp(data + i, "data", 4) == 0)
        {
            dataAt = (int)i;
            break;
        }
    ASSERT_GT(dataAt, 0);
    const juce::uint32 huge = 0x7ffffff0u;
    std::memcpy(data + dataAt + 4, &huge, 4);
    std::memcpy(data + 4, &huge, 4);
    f.replaceWithData(bytes.getData(), bytes.getSize());

    juce::AudioBuffer<float> ir;
    IrInfo info;
    juce::String error;
    ASSERT_TRUE(readCabIrFile(f, ir, info, error)) << error;
    // The file holds 100 frames in 200 bytes while the header claims over a billion frames. The
    // read has to succeed with a length that follows the bytes present.
    EXPECT_LE(ir.getNumSamples(), 200);
}

TEST(CabBuiltinIr, LengthsAndReflections)
{
    EXPECT_EQ(synthesiseBuiltinCabIr(48000.0, 0, 0).getNumSamples(), 2208);
    // 46 ms at 44.1 kHz is 2028.6 samples, rounded down; at 48 kHz it is exactly 2208.
    EXPECT_EQ(synthesiseBuiltinCabIr(44100.0, 2, 5).getNumSamples(), 2028);
    const auto r = builtinCabReflections(48000.0, 0, 0);
    EXPECT_EQ(r[0].index, 20);
    EXPECT_EQ(r[1].index, 43);
    EXPECT_EQ(r[2].index, 81);
    EXPECT_DOUBLE_EQ(r[0].amplitude, 0.32);
    EXPECT_DOUBLE_EQ(builtinCabReflections(48000.0, 0, 5)[0].amplitude, 0.32 * 0.85);
    EXPECT_DOUBLE_EQ(builtinCabReflections(48000.0, 0, 3)[1].amplitude, -0.2 * 0.9);
    EXPECT_DOUBLE_EQ(builtinCabReflections(48000.0, 0, 1)[2].amplitude, 0.12 * 0.8);
    // A second argument past the end acts like 2.
    EXPECT_EQ(builtinCabReflections(48000.0, 9, 0)[0].index, builtinCabReflections(48000.0, 2, 0)[0].index);

    for (int model = 0; model < 9; ++model)
    {
        const auto ir = synthesiseBuiltinCabIr(48000.0, 1, model);
        float peak = 0.0f;
        for (int i = 0; i < ir.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(ir.getSample(0, i))) << model;
            peak = std::max(peak, std::abs(ir.getSample(0, i)));
        }
        EXPECT_GT(peak, 0.05f) << model;
        // The tail must have dropped 40 dB below the peak by the last sample, so the IR does not
        // end in a step.
        EXPECT_LT(std::abs(ir.getSample(0, ir.getNumSamples() - 1)), peak * 0.01f) << model;
    }
    EXPECT_EQ(micModelLabels()[5], "RIBBON 121");
}

TEST(CabAutoAlign, LagsFromCrossCorrelation)
{
    const auto base = decayingNoise(4000, 4, 11);
    // A positive shift moves the content earlier and fills the end with zeros. From a shift of 5
    // on, the 1.0 at sample 4 falls off the front, so the larger lags have to be found from the
    // noise alone.
    const auto shifted = [&](int by) {
        juce::AudioBuffer<float> b(1, base.getNumSamples());
        b.clear();
        for (int i = 0; i < base.getNumSamples(); ++i)
            if (i + by >= 0 && i + by < base.getNumSamples())
                b.setSample(0, i, base.getSample(0, i + by));
        return b;
    };
    EXPECT_EQ(findMicAlignLag(base, 48000.0, base, 48000.0), 0);
    EXPECT_EQ(findMicAlignLag(base, 48000.0, shifted(12), 48000.0), 12); // mic 2 earlier: delay it
    EXPECT_EQ(findMicAlignLag(base, 48000.0, shifted(-3), 48000.0), -3); // mic 2 late: advance it
    EXPECT_EQ(findMicAlignLag(base, 48000.0, shifted(60), 48000.0), 0);  // beyond 1 ms: no better lag in range
    EXPECT_EQ(findMicAlignLag(base, 48000.0, shifted(40), 48000.0), 40);
    // The 1 ms range is 44.1 samples at this rate: 44 is still found, 45 is not. At 96 kHz it
    // reaches 96.
    EXPECT_EQ(findMicAlignLag(base, 44100.0, shifted(44), 44100.0), 44);
    EXPECT_EQ(findMicAlignLag(base, 44100.0, shifted(45), 44100.0), 0);
    EXPECT_EQ(findMicAlignLag(base, 96000.0, shifted(96), 96000.0), 96);

    // A weak improvement (a small shifted copy on top of the unshifted one) keeps lag 0.
    auto mixed = shifted(0);
    auto echo = shifted(10);
    mixed.addFrom(0, 0, echo, 0, 0, echo.getNumSamples(), 0.5f);
    EXPECT_EQ(findMicAlignLag(base, 48000.0, mixed, 48000.0), 0);

    // Mic 1 at 44.1 kHz: resampled to mic 2's 48 kHz before the search, in time, so the lag
    // counts 48 kHz samples.
    const auto smoothIr = [](double rate, double advance) {
        juce::AudioBuffer<float> b(1, (int)(0.08 * rate));
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // t counts seconds from the onset, which sits 1 ms into the IR less the advance. A
            // smooth 0.5 ms rise and two low sines describe the same waveform at either rate,
            // which noise drawn per sample could not.
            const double t = i / rate + advance - 0.001;
            const double onset = t <= 0 ? 0.0 : (t >= 0.0005 ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * t / 0.0005));
            b.setSample(0, i,
                        (float)(onset * std::exp(-t / 0.01)
                                * (std::sin(2 * M_PI * 500 * t) + 0.6 * std::sin(2 * M_PI * 2100 * t))));
        }
        return b;
    };
    // Mic 2 is 20 samples early at 48 kHz. Counted at 44.1 kHz that would be about 18.4, so the
    // result also shows which rate the lag is in.
    const int lag = findMicAlignLag(smoothIr(44100.0, 0.0), 44100.0, smoothIr(48000.0, 20 / 48000.0), 48000.0);
    EXPECT_EQ(lag, 20);
}
