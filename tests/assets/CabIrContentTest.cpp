// The cabinet IRs the program carries: the files committed under assets/content, read back as
// the cabinet engine reads WAV files.
#include "engines/cab/SpeakerTable.h"
#include "rig/FactoryRig.h"
#include "tests/support/FileSizeLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <sys/wait.h>

namespace
{

// The path is fixed at build time by VIRN_SOURCE_DIR, so the tests read the source tree's files
// and need it to be present where they run.
const juce::File content = juce::File(VIRN_SOURCE_DIR).getChildFile("assets/content");

struct Ir
{
    std::vector<float> samples;
    double rate = 0.0;
    int channels = 0;
    int bits = 0;
};

// A file that no reader can be made for comes back with no samples and a rate of 0, which the
// level test catches by its check for empty samples. Only the first channel is kept; channels
// records how many the file had.
Ir readIr(const juce::File& file)
{
    Ir ir;
    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream, and the true argument has the stream
    // deleted as well if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return ir;
    ir.rate = reader->sampleRate;
    ir.channels = static_cast<int>(reader->numChannels);
    ir.bits = static_cast<int>(reader->bitsPerSample);
    juce::AudioBuffer<float> buffer(ir.channels, static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    ir.samples.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
    return ir;
}

// Level in dB of each third-octave band from 63 Hz to 16 kHz, by summing the power of an FFT
// of the zero-padded IR.
std::vector<double> thirdOctaveLevels(const Ir& ir, std::vector<double>& centres)
{
    constexpr int order = 15;
    constexpr int n = 1 << order;
    juce::dsp::FFT fft(order);
    // The transform works in place and needs room for 2n floats, though only the first n hold
    // input. With n = 32768 at 48 kHz, a bin is about 1.46 Hz wide.
    std::vector<float> data(2 * n, 0.0f);
    std::copy(ir.samples.begin(), ir.samples.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform(data.data());
    std::vector<double> levels;
    centres.clear();
    // The centres depend on 63 Hz alone, not on the IR, so two IRs give levels that can be
    // compared index by index. The last of the 24 bands lies near 12.8 kHz, as the next centre
    // would be 16128 Hz.
    for (double fc = 63.0; fc <= 16000.0; fc *= std::pow(2.0, 1.0 / 3.0))
    {
        // A band runs a sixth of an octave to either side of its centre. At 48 kHz the 63 Hz band
        // covers bins 38 to 48, and the next one starts at bin 48 again, so neighbours can share
        // an edge bin.
        const int lo = static_cast<int>(fc / std::pow(2.0, 1.0 / 6.0) * n / ir.rate);
        const int hi = static_cast<int>(fc * std::pow(2.0, 1.0 / 6.0) * n / ir.rate);
        double p = 0.0;
        for (int k = lo; k <= hi; ++k)
            p += static_cast<double>(data[static_cast<std::size_t>(k)]) * data[static_cast<std::size_t>(k)];
        // Dividing by the number of bins gives the mean power, so a flat spectrum reads level
        // although higher bands hold more bins. The 1e-30 keeps a silent band at -300 dB instead
        // of minus infinity. Levels are relative, with no reference to full scale.
        levels.push_back(10.0 * std::log10(p / (hi - lo + 1) + 1e-30));
        centres.push_back(fc);
    }
    return levels;
}

// The irs folder is listed from disk, so a WAV added there is tested without a change here. The
// default cab's pair is added by name, present or not.
std::vector<juce::File> allIrs()
{
    std::vector<juce::File> files;
    for (const auto& f : content.getChildFile("irs").findChildFiles(juce::File::findFiles, false, "*.wav"))
        files.push_back(f);
    files.push_back(content.getChildFile("builtin/defcab_left.wav"));
    files.push_back(content.getChildFile("builtin/defcab_right.wav"));
    return files;
}

} // namespace

TEST(CabIrContent, EveryIrIsAShortMono24BitFileAtAHealthyLevel)
{
    const auto files = allIrs();
    // Guards against loops that pass because they found nothing to check: 13 files in irs and the
    // default pair make 15.
    ASSERT_GE(files.size(), 15u);
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto ir = readIr(file);
        ASSERT_FALSE(ir.samples.empty());
        EXPECT_EQ(ir.rate, 48000.0);
        EXPECT_EQ(ir.channels, 1);
        EXPECT_EQ(ir.bits, 24);
        EXPECT_GE(ir.samples.size(), 2048u);
        EXPECT_LE(ir.samples.size(), 8192u);
        float peak = 0.0f;
        for (float s : ir.samples)
            peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.5f);
        EXPECT_LT(peak, 0.95f);
        // The tail has died away: the last 10 ms hold under a thousandth of the energy.
        double total = 0.0, tail = 0.0;
        for (std::size_t i = 0; i < ir.samples.size(); ++i)
        {
            const double e = ir.samples[i] * ir.samples[i];
            total += e;
            // The last 480 samples are 10 ms at 48 kHz. Adding to i, rather than subtracting from
            // the unsigned size, avoids wrapping round for a file shorter than that.
            if (i + 480 >= ir.samples.size())
                tail += e;
        }
        EXPECT_LT(tail, 1e-3 * total);
        EXPECT_TRUE(file.getSiblingFile(file.getFileNameWithoutExtension() + ".recipe.json").existsAsFile());
    }
}

TEST(CabIrContent, ResponsesAreSmoothSpeakerShapes)
{
    for (const auto& file : allIrs())
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        std::vector<double> fc;
        const auto levels = thirdOctaveLevels(readIr(file), fc);
        double mid = -1e9, lowest = 1e9, highest = -1e9;
        for (std::size_t b = 0; b < fc.size(); ++b)
        {
            if (fc[b] >= 800.0 && fc[b] <= 3000.0)
                mid = std::max(mid, levels[b]);
            // The centres in this range run from about 100 Hz (index 2) to 4032 Hz. The step check
            // looks back one band, so it also covers the step up from 79 Hz.
            if (fc[b] >= 100.0 && fc[b] <= 5000.0)
            {
                lowest = std::min(lowest, levels[b]);
                highest = std::max(highest, levels[b]);
                if (b > 0)
                {
                    EXPECT_LT(std::abs(levels[b] - levels[b - 1]), 6.0) << fc[b] << " Hz";
                }
            }
        }
        // A speaker's working range: within 24 dB from 100 Hz to 5 kHz, and the cone's
        // roll-off well below the mids above 10 kHz.
        EXPECT_LT(highest - lowest, 24.0);
        // This needs a second pass because mid, the loudest band from 800 Hz to 3 kHz, is known
        // only after the first. It checks the bands near 10.2 and 12.8 kHz.
        for (std::size_t b = 0; b < fc.size(); ++b)
        {
            if (fc[b] >= 10000.0)
            {
                EXPECT_LT(levels[b], mid - 15.0) << fc[b] << " Hz";
            }
        }
    }
}

TEST(CabIrContent, TheDefaultCabsTwoIrsDiffer)
{
    const auto left = readIr(content.getChildFile("builtin/defcab_left.wav"));
    const auto right = readIr(content.getChildFile("builtin/defcab_right.wav"));
    ASSERT_EQ(left.samples.size(), right.samples.size());
    std::vector<double> fc;
    const auto a = thirdOctaveLevels(left, fc);
    const auto b = thirdOctaveLevels(right, fc);
    double widest = 0.0;
    // Index 8 is the 400 Hz band. Taking each IR's own level there as zero removes overall gain: a
    // copy that is merely 6 dB louder would give a difference of 0, so only a change of shape
    // counts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fc[i] >= 100.0 && fc[i] <= 8000.0)
            widest = std::max(widest, std::abs((a[i] - a[8]) - (b[i] - b[8])));
    EXPECT_GT(widest, 3.0);
}

TEST(CabIrContent, EveryIrAFactoryRigNamesIsCarried)
{
    // A set, because several rigs may name the same file; null entries in irFiles are passed over.
    std::set<std::string> named;
    for (const auto& rig : virn::factoryRigs())
        for (const char* ir : rig.irFiles)
            if (ir != nullptr)
                named.insert(ir);
    EXPECT_EQ(named.size(), 13u);
    for (const auto& name : named)
        EXPECT_TRUE(content.getChildFile("irs").getChildFile(name).existsAsFile()) << name;
}

// The generator run as a script runs it: on a disk that fills it says so and leaves every file
// it had written before as it was, and asked for its usage it writes nothing.
TEST(CabIrContent, TheGeneratorWritesEachFileWholeOrSaysItDidNot)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-gen-cab-irs");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-gen-cab-irs is not built at " << tool.getFullPathName();
    const auto dir = juce::File::createTempFile("virn-gen-cab-irs");
    ASSERT_TRUE(dir.createDirectory());
    // Gives the exit code of the shell's last command, or -1 if the shell did not exit normally.
    // The tool runs inside dir, so its relative output path lands there.
    const auto status = [&](const juce::String& args) {
        const auto command =
            "cd '" + dir.getFullPathName() + "' && '" + tool.getFullPathName() + "' " + args + " > /dev/null 2>&1";
        const int raw = std::system(command.toRawUTF8());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    // Two snapshots are equal only if the same relative paths hold the same sizes and hashes, so
    // an extra or missing file shows too. The hashes are compared only within this run, as
    // std::hash promises no more.
    const auto snapshot = [&] {
        // Each file's size and a hash of its bytes, which a failure prints readably.
        std::map<juce::String, juce::String> files;
        for (const auto& entry : juce::RangedDirectoryIterator(dir, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData(bytes);
            const std::string_view view(static_cast<const char*>(bytes.getData()), bytes.getSize());
            files[entry.getFile().getRelativePathFrom(dir)] =
                juce::String(bytes.getSize()) + " bytes, hash "
                + juce::String::toHexString(juce::int64(std::hash<std::string_view> {}(view)));
        }
        return files;
    };

    // A complete first run gives the baseline, so the limited run below has existing files to
    // overwrite.
    ASSERT_EQ(status("content"), 0);
    const auto before = snapshot();
    EXPECT_EQ(before.size(), 30u); // each IR and its recipe
    {
        // Room for the recipes but not for a whole IR.
        virn::test::FileSizeLimit limit(8000);
        EXPECT_EQ(status("content"), 1);
    }
    EXPECT_EQ(snapshot(), before);

    EXPECT_EQ(status("--help"), 0);
    EXPECT_EQ(status("-x"), 2);
    EXPECT_EQ(snapshot(), before);
    dir.deleteRecursively();
}
