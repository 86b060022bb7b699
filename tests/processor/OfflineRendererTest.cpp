/*
 * Exercises the offline renderer at three levels: on buffers in memory, on files, and as the
 * command-line tool run in a process of its own. The renderer's calls report failure through a
 * returned text that is empty on success, while the tool reports it through its exit code.
 * Successful renders are checked for length, content or repeatability; failed ones for their
 * message or code and for what they leave on disk. Tests that need files work under temporary
 * paths.
 */
#include <gtest/gtest.h>

#include "processor/OfflineRenderer.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileAudioFiles.h"
#include "tests/support/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>

namespace virn
{
namespace
{
using virn::test::writeWav;

// Builds a 110 Hz tone whose envelope restarts every half second, with a little noise on top. Each
// half second holds 55 whole cycles, so the restart falls where the sine crosses zero and makes no
// click. The peak stays near 0.4.
juce::AudioBuffer<float> guitarLikeInput(int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b(channels, frames);
    // The fixed seed gives the same noise on every call, which the repeatability tests rely on.
    // The generator runs on from one channel to the next, so a stereo input has different noise on
    // each side.
    juce::Random rng(42);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const double t = double(i) / rate;
            const double pluck = std::exp(-3.0 * std::fmod(t, 0.5)) * std::sin(2.0 * 3.14159265358979 * 110.0 * t);
            b.setSample(ch, i, float(0.4 * pluck + 0.01 * (rng.nextFloat() - 0.5f)));
        }
    return b;
}

// Compares bits, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN with the same
// bits. The sizes are compared first so that memcmp can't read past the shorter buffer.
bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), size_t(a.getNumSamples()) * sizeof(float)) != 0)
            return false;
    return true;
}

// A disk with room for all but the end of the file: the render says so and the file there stays.
TEST(OfflineRenderer, ARenderTheDiskCutsShortKeepsTheEarlierFile)
{
    // The first render goes to a file without a limit, to learn how many bytes a complete one
    // takes. Without a tail it holds 4800 frames of two 24-bit channels, 28800 bytes, plus the
    // header.
    const auto input = guitarLikeInput(1, 4800, 48000.0);
    OfflineRenderer::Settings settings;
    settings.tailSeconds = 0.0;
    juce::TemporaryFile whole(".wav"), kept(".wav");
    ASSERT_EQ(OfflineRenderer::renderToFile(input, 48000.0, whole.getFile(), settings, 24), "");
    const auto bytes = whole.getFile().getSize();
    ASSERT_GT(bytes, 4800 * 6);
    ASSERT_TRUE(kept.getFile().replaceWithText("the render from yesterday"));
    juce::String error;
    {
        // One byte less than the complete file needs, so the write can fail as late as its very
        // last byte. The inner block ends the limit's lifetime before the kept file is read back.
        test::FileSizeLimit limit(rlim_t(bytes - 1));
        error = OfflineRenderer::renderToFile(input, 48000.0, kept.getFile(), settings, 24);
    }
    EXPECT_EQ(error, "The output file couldn't be written: " + kept.getFile().getFullPathName());
    EXPECT_EQ(kept.getFile().loadFileAsString(), "the render from yesterday");
}

// "out/" for "a file in out", a pipe another program reads, /dev/null: what is named as the
// output stays what it was, and the render says why it wrote nothing.
TEST(OfflineRenderer, AFolderOrAPipeNamedAsTheOutputIsKept)
{
    const auto input = guitarLikeInput(1, 4800, 48000.0);
    const auto dir = juce::File::createTempFile("virn-render-not-a-file");
    ASSERT_TRUE(dir.createDirectory());
    const auto folder = dir.getChildFile("out"), pipe = dir.getChildFile("pipe.wav");
    ASSERT_TRUE(folder.createDirectory());
    // Opening a pipe for writing normally blocks until a reader opens it, and nobody reads this
    // one. The renderer has to recognise it before such an open, or the test would hang.
    ASSERT_EQ(mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(OfflineRenderer::renderToFile(input, 48000.0, folder, {}, 24),
              "The output is a folder, not a file: " + folder.getFullPathName());
    EXPECT_EQ(OfflineRenderer::renderToFile(input, 48000.0, pipe, {}, 24),
              "The output is a pipe or a device, not a file: " + pipe.getFullPathName());
    EXPECT_TRUE(folder.isDirectory());
    struct stat info
    {
    };
    // Existence alone would not tell the pipe from a regular file put in its place, so the file
    // type is checked. The word struct is needed where info is declared because a function named
    // stat exists too.
    EXPECT_TRUE(stat(pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode));
    dir.deleteRecursively();
}

TEST(OfflineRenderer, RendersTheSameInputBitIdenticallyTwice)
{
    const auto input = guitarLikeInput(1, 48000, 48000.0);
    OfflineRenderer::Settings settings;
    // 384 does not divide the 60000 output frames: 156 full blocks leave 96 frames over, so the
    // repeat also covers an uneven end.
    settings.blockSize = 384;
    settings.tailSeconds = 0.25;
    settings.parameterValues = { { "ampGain", 7.0f }, { "dualOn", 1.0f } };
    juce::AudioBuffer<float> first, second;
    ASSERT_EQ(OfflineRenderer::render(input, 48000.0, settings, first), "");
    ASSERT_EQ(OfflineRenderer::render(input, 48000.0, settings, second), "");
    EXPECT_EQ(first.getNumChannels(), 2);
    // The tail adds 0.25 s at 48 kHz, 12000 frames, to the input's own length.
    EXPECT_EQ(first.getNumSamples(), 48000 + 12000);
    EXPECT_TRUE(identical(first, second));
    double energy = 0.0;
    for (int i = 0; i < first.getNumSamples(); ++i)
    {
        ASSERT_TRUE(std::isfinite(first.getSample(0, i)));
        // The sum is taken on the right channel, which the mono input has no samples of its own
        // for. A NaN there would also fail the check below, since no comparison with NaN is true.
        energy += double(first.getSample(1, i)) * first.getSample(1, i);
    }
    EXPECT_GT(energy, 1.0) << "a mono input reaches both outputs";
}

TEST(OfflineRenderer, ResamplesToTheProcessingRate)
{
    const auto input = guitarLikeInput(2, 44100, 44100.0);
    OfflineRenderer::Settings settings;
    settings.sampleRate = 96000.0;
    juce::AudioBuffer<float> out;
    ASSERT_EQ(OfflineRenderer::render(input, 44100.0, settings, out), "");
    // One second of input must stay one second: 44100 frames become 96000, give or take two for
    // rounding. A tail would lengthen the output, so this also holds the default tail to
    // practically nothing.
    EXPECT_NEAR(out.getNumSamples(), 96000, 2);
}

TEST(OfflineRenderer, RefusesBadSettingsWithAMessage)
{
    const auto input = guitarLikeInput(1, 1000, 48000.0);
    juce::AudioBuffer<float> out;
    struct Case
    {
        OfflineRenderer::Settings settings;
        const char* message;
    };
    OfflineRenderer::Settings unknown;
    unknown.parameterValues = { { "noSuchKnob", 1.0f } };
    OfflineRenderer::Settings badBlock;
    badBlock.blockSize = 0;
    OfflineRenderer::Settings badRate;
    badRate.sampleRate = 100.0;
    const Case cases[] = { { unknown, "Unknown parameter: noSuchKnob" },
                           { badBlock, "The block size must lie between 1 and 65536." },
                           { badRate, "The rate must lie between 8000 and 384000 Hz." } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OfflineRenderer::render(input, 48000.0, c.settings, out), c.message);
        // The buffer starts empty and is shared by all the cases, so a refusal that had already
        // sized the output would show here.
        EXPECT_EQ(out.getNumSamples(), 0);
    }
    juce::AudioBuffer<float> surround(6, 100);
    EXPECT_EQ(OfflineRenderer::render(surround, 48000.0, {}, out), "The input must have one or two channels.");
}

TEST(OfflineRenderer, ParsesParameterAssignments)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* id;
        float value;
    };
    // The rows cover spaces around both the name and the value, a missing name, value or equals
    // sign, text that is no number, and a number beyond the range of a float, which ends near
    // 3.4e38.
    const Case cases[] = { { "ampGain=6.5", true, "ampGain", 6.5f },
                           { "outGain=-3", true, "outGain", -3.0f },
                           { " dualOn = 1 ", true, "dualOn", 1.0f },
                           { "=1", false, "", 0 },
                           { "ampGain=", false, "", 0 },
                           { "ampGain", false, "", 0 },
                           { "ampGain=abc", false, "", 0 },
                           { "ampGain=1e99", false, "", 0 } };
    for (const auto& c : cases)
    {
        juce::String id;
        float value = 0.0f;
        EXPECT_EQ(OfflineRenderer::parseAssignment(c.text, id, value), c.ok) << c.text;
        // The outputs are compared only after a successful parse. The empty id and zero in the
        // failing rows are fillers and say nothing about what a failed parse leaves behind.
        if (c.ok)
        {
            EXPECT_EQ(id, c.id);
            EXPECT_FLOAT_EQ(value, c.value);
        }
    }
}

// virn-render reads its input as every loader of outside audio does: a file whose metadata would
// hang the framework's reader plays its samples, one whose structure does not hold is refused
// with a message and nothing is written.
TEST(OfflineRenderer, ReadsItsInputThroughTheCheckedReader)
{
    const auto dir = juce::File::createTempFile("virn-render-input");
    ASSERT_TRUE(dir.createDirectory());
    const auto write = [&dir](const test::HostileAudioFile& c) {
        const auto f = dir.getChildFile(c.name);
        f.replaceWithData(c.bytes.data(), c.bytes.size());
        return f;
    };
    // Returns a copy of the named case. An unknown name is recorded as a failure, but the lambda
    // must still return something, so it hands back the first entry; the list must therefore not
    // be empty.
    const auto pick = [](const std::vector<test::HostileAudioFile>& files, const char* name) {
        for (const auto& f : files)
            if (juce::String(f.name) == name)
                return f;
        ADD_FAILURE() << name;
        return files.front();
    };
    const auto xml = test::hostileXmlChunkFiles();
    for (const char* name : { "ixml_instruction_behind_lead_byte.wav", "ixml_instruction_past_a_quote.wav" })
    {
        const auto out = dir.getChildFile(juce::String(name) + ".out.wav");
        EXPECT_EQ(OfflineRenderer::renderFile(write(pick(xml, name)), out, {}), "") << name;
        EXPECT_TRUE(out.existsAsFile()) << name;
    }
    const auto refused = test::hostileAudioFiles();
    for (const char* name : { "rf64_bext_after_data.wav", "channels_3000.wav" })
    {
        const auto out = dir.getChildFile(juce::String(name) + ".out.wav");
        // Only the start of the message is compared, so the text after it may vary.
        EXPECT_TRUE(OfflineRenderer::renderFile(write(pick(refused, name)), out, {})
                        .startsWith("That audio file couldn't be read"))
            << name;
        EXPECT_FALSE(out.exists()) << name;
    }
    dir.deleteRecursively();
}

// The command-line tool, run as a user runs it: twice on the same file, byte-identical output;
// bad input leaves no output file behind.
TEST(OfflineRenderer, ToolWritesTheSameFileTwice)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();

    const auto dir = juce::File::createTempFile("virn-render-test");
    ASSERT_TRUE(dir.createDirectory());
    const auto in = dir.getChildFile("in.wav");
    writeWav(in, guitarLikeInput(2, 30000, 48000.0), 48000.0);

    // Gives the tool's exit code, or -1 if it could not be started. The output is drained before
    // the wait because a child that fills its output pipe blocks until someone reads it.
    const auto run = [&](const juce::StringArray& extra) {
        juce::StringArray cmd { tool.getFullPathName() };
        cmd.addArray(extra);
        juce::ChildProcess child;
        if (!child.start(cmd))
            return -1;
        child.readAllProcessOutput();
        child.waitForProcessToFinish(60000);
        return int(child.getExitCode());
    };

    const auto out1 = dir.getChildFile("out1.wav"), out2 = dir.getChildFile("out2.wav");
    const juce::StringArray options { "--block", "256", "--set", "ampGain=6", "--bits", "32" };
    juce::StringArray a { in.getFullPathName(), out1.getFullPathName() },
        b { in.getFullPathName(), out2.getFullPathName() };
    a.addArray(options);
    b.addArray(options);
    ASSERT_EQ(run(a), 0);
    ASSERT_EQ(run(b), 0);
    juce::MemoryBlock first, second;
    ASSERT_TRUE(out1.loadFileAsData(first));
    ASSERT_TRUE(out2.loadFileAsData(second));
    // 30000 frames of two 32-bit channels take 240000 bytes, and the header makes the file larger
    // still. The comparison of whole files covers that header too, so a field that changed from
    // run to run would break it.
    EXPECT_GT(first.getSize(), size_t(30000 * 2 * 4));
    EXPECT_EQ(first, second);

    const auto never = dir.getChildFile("never.wav");
    // Exit code 2 stands for a render that fails, here on a missing input or an unknown parameter,
    // and 1 for a command line that is incomplete, here an option without its value. All three
    // runs name the same output, so one check at the end covers them.
    EXPECT_EQ(run({ dir.getChildFile("missing.wav").getFullPathName(), never.getFullPathName() }), 2);
    EXPECT_EQ(run({ in.getFullPathName(), never.getFullPathName(), "--set", "noSuchKnob=1" }), 2);
    EXPECT_EQ(run({ in.getFullPathName(), never.getFullPathName(), "--block" }), 1);
    EXPECT_FALSE(never.exists());
    dir.deleteRecursively();
}

// Ten minutes of tail at 384 kHz hold almost 2 GB of output: on a machine (here, a process)
// with less memory the tool says so and fails, rather than aborting with nothing said.
TEST(OfflineRenderer, ToolReportsARenderTooLargeForItsMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the bound allows";
#endif
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    const auto dir = juce::File::createTempFile("virn-render-memory");
    ASSERT_TRUE(dir.createDirectory());
    const auto out = dir.getChildFile("out.wav"), said = dir.getChildFile("said.txt");
    // A gigabyte of address space: ten times what the tool takes for a short render.
    const auto command = "ulimit -v 1000000; '" + tool.getFullPathName() + "' @guitar '" + out.getFullPathName()
                         + "' --rate 384000 --tail 600 2> '" + said.getFullPathName() + "'";
    // The limit is set in the shell that system starts, so it binds the tool and not the test
    // process. At 384 kHz, 600 s of two float channels need about 1.84 GB, well over the roughly 1
    // GB allowed.
    const int raw = std::system(command.toRawUTF8());
    // The result of system is a wait status and must be decoded first. If the tool dies by a
    // signal, the shell may pass that on as an exit code above 128, which the comparison with 2
    // then catches.
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_TRUE(said.loadFileAsString().contains("not enough memory")) << said.loadFileAsString();
    EXPECT_FALSE(out.exists());
    dir.deleteRecursively();
}

} // namespace
} // namespace virn
