// The command-line runner (tools/nam_run) gives what the library gives. The tool is built with
// the program (it reads audio files through JUCE), so model-only builds skip this test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ModelTestSupport.h"
#include "model/loader.h"
#include "model/wav_reader.h"
#include "support/FileSizeLimit.h"

#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
// VIRN_BINARY_DIR comes from the build. The tests look for this file first and skip when it was
// not built.
std::filesystem::path tool_path() { return std::filesystem::path(VIRN_BINARY_DIR) / "tools" / "nam_run"; }

// Writes a mono 16-bit PCM file by hand, so the input doesn't depend on the audio code under test.
// Samples must lie within -1 to 1 to fit.
void write_pcm16(const std::filesystem::path& path, const std::vector<float>& x, int rate)
{
    std::string b = "RIFF";
    // Appends the lowest byte first, as RIFF requires: 44100 is 0xAC44 and goes out as 44 AC 00
    // 00.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // Two bytes per sample. The RIFF size also counts the 36 header bytes that follow its own
    // field, so 5000 samples give 10000 here and 10036 there.
    const auto data = static_cast<uint32_t>(x.size() * 2);
    put(36 + data, 4);
    b += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * 2), 4);
    put(2, 2);
    put(16, 2);
    b += "data";
    put(data, 4);
    // Going through int16_t and uint16_t keeps the two's complement pattern: -0.5 scales to
    // -16383.5, rounds to -16384 and is stored as 0xC000.
    for (float v : x)
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f))), 2);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // tool opens it.
    std::ofstream(path, std::ios::binary) << b;
}

// Returns the raw status from std::system, not the exit code: an exit code of 1 arrives as 256 on
// Linux. Compare the result with 0 only.
int run(const std::string& args)
{
    std::string command = tool_path().string();
    command += ' ';
    command += args;
    command += " > /dev/null 2>&1";
    return std::system(command.c_str());
}

// Single quotes make the shell pass the path on as one argument, spaces included.
std::string quoted(const std::filesystem::path& p)
{
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

TEST(NamRunTool, MatchesTheLibrary)
{
    if (!std::filesystem::exists(tool_path()))
        GTEST_SKIP() << "nam_run is not built here (" << tool_path() << ")";
    virn_test::ScratchDir dir;
    const auto raw = virn_test::random_signal(5000, 3, 0.5f);
    const auto input = dir.path("in.wav");
    write_pcm16(input, raw, 44100);
    std::vector<float> x = raw; // what the 16-bit file holds
    // The file is written with a scale of 32767 and read with 32768, so a sample of 1.0 comes back
    // as 32767/32768. The library has to be fed these values, not the raw ones, for an exact
    // match.
    for (auto& v : x)
        v = static_cast<float>(std::lround(v * 32767.0f)) / 32768.0f;

    const auto h = virn_test::random_signal(1500, 4, 0.05f);
    nlohmann::json j = virn_test::model_json("Linear", { { "receptive_field", 1500 }, { "bias", false } }, h);
    j["sample_rate"] = 48000; // resampled to the file's rate by the tool's Reset
    const auto model_path = dir.file("ir.nam", j.dump());
    const auto output = dir.path("out.wav");
    // The trailing 100 has its counterpart in the block size given to the library below.
    ASSERT_EQ(run(quoted(model_path) + " " + quoted(input) + " " + quoted(output) + " 100"), 0);

    double rate = 0;
    int channels = 0;
    const auto y = nam::read_wav_impulse_response(output, rate, channels);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(channels, 1);
    ASSERT_EQ(y.size(), x.size());

    // The library gets the same model file, rate and block size as the tool.
    auto model = nam::load_model_file(model_path, nam::kLoadFlagOverrideWarmUpDefault);
    model->reset_and_warm_up(44100.0, 100);
    // The samples are compared exactly, without a tolerance.
    EXPECT_EQ(virn_test::run_mono(*model, x, 100), y);
}

TEST(NamRunTool, ReportsFailures)
{
    if (!std::filesystem::exists(tool_path()))
        GTEST_SKIP() << "nam_run is not built here (" << tool_path() << ")";
    virn_test::ScratchDir dir;
    const auto input = dir.path("in.wav");
    write_pcm16(input, std::vector<float>(100, 0.0f), 48000);
    const auto bad = dir.file("bad.nam", "{\"version\": \"0.4.0\"}");
    EXPECT_NE(run(quoted(bad) + " " + quoted(input) + " " + quoted(dir.path("o.wav"))), 0);
    // A refused model must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir.path("o.wav")));
    EXPECT_NE(run(quoted(dir.path("missing.nam")) + " " + quoted(input) + " " + quoted(dir.path("o.wav"))), 0);
    EXPECT_NE(run("a b"), 0);
    EXPECT_EQ(run(""), 0); // usage
}

// What a script meets when it hands the runner something other than it expects: each refused
// with the runner's own failure, at once, and nothing left where the output goes but what was
// there before.
TEST(NamRunTool, RefusesPipesFoldersAndAFullDiskLeavingTheOutputAsItWas)
{
    if (!std::filesystem::exists(tool_path()))
        GTEST_SKIP() << "nam_run is not built here (" << tool_path() << ")";
    virn_test::ScratchDir dir;
    const auto input = dir.path("in.wav");
    write_pcm16(input, virn_test::random_signal(5000, 5, 0.5f), 48000);
    // The first tap is 1 and the others are 0, so the model passes its input through and nothing
    // about the model itself gives a reason to fail.
    nlohmann::json j =
        virn_test::model_json("Linear", { { "receptive_field", 4 }, { "bias", false } }, { 1.0f, 0.0f, 0.0f, 0.0f });
    const auto model = dir.file("ir.nam", j.dump());
    // Opening a named pipe for reading normally waits for a writer, and none ever comes here, so a
    // runner that simply opened its input would hang.
    for (const char* pipe : { "pipe.nam", "pipe.wav" })
        ASSERT_EQ(mkfifo(dir.path(pipe).c_str(), 0600), 0);
    const auto folder = dir.path("folder.wav");
    std::filesystem::create_directory(folder);
    const auto out_pipe = dir.path("out-pipe.wav");
    ASSERT_EQ(mkfifo(out_pipe.c_str(), 0600), 0);
    const auto kept = dir.file("kept.wav", "the run from yesterday");
    // The exit status the runner gives, or 124 from the time bound for a runner that waits.
    const auto status = [](const std::string& args) {
        const std::string command = "timeout 20 " + quoted(tool_path()) + " " + args + " > /dev/null 2>&1";
        const int raw = std::system(command.c_str());
        // The exit code has a meaning only after a normal exit. Both -1 and 124 differ from the 1
        // the cases expect, so a crash and a hang each fail the check.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    struct Case
    {
        const char* what;
        std::string args;
    };
    const Case cases[] = {
        { "a capture that is a named pipe", quoted(dir.path("pipe.nam")) + " " + quoted(input) + " " + quoted(kept) },
        { "an IR that is a named pipe", quoted(dir.path("pipe.wav")) + " " + quoted(input) + " " + quoted(kept) },
        { "an output that is a folder", quoted(model) + " " + quoted(input) + " " + quoted(folder) },
        { "an output that is a named pipe", quoted(model) + " " + quoted(input) + " " + quoted(out_pipe) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(status(c.args), 1) << c.what;
        // Both are looked at after every case, so damage done by one case is reported under its
        // name.
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << c.what;
        EXPECT_TRUE(std::filesystem::is_fifo(out_pipe)) << c.what;
    }
    {
        // Room for the header and a little of the samples, as on a disk that fills while it writes.
        virn::test::FileSizeLimit limit(4096);
        // The 5000 samples need more than 4096 bytes, so the write has to break off partway, after
        // the runner has accepted its inputs.
        EXPECT_EQ(status(quoted(model) + " " + quoted(input) + " " + quoted(kept)), 1) << "a full disk";
    }
    std::ifstream back(kept, std::ios::binary);
    const std::string now(std::istreambuf_iterator<char>(back), {});
    // A plain comparison keeps a failure message short: EXPECT_EQ would print the whole file,
    // which could be audio data.
    EXPECT_TRUE(now == "the run from yesterday") << "the earlier output now holds " << now.size() << " bytes";
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.dir))
        ++entries;
    // The seven are in.wav, ir.nam, pipe.nam, pipe.wav, folder.wav, out-pipe.wav and kept.wav.
    // Another file added to this test has to be counted here too.
    EXPECT_EQ(entries, 7u) << "a temporary file was left beside the output";
}

// Half a minute at 384 kHz, run with less and less address space: at every bound the runner
// either writes its output or fails with its own message, never aborts.
TEST(NamRunTool, WithoutTheMemoryForItsInputFailsWithAMessage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than the bounds allow";
#endif
    if (!std::filesystem::exists(tool_path()))
        GTEST_SKIP() << "nam_run is not built here (" << tool_path() << ")";
    virn_test::ScratchDir dir;
    const auto input = dir.path("long.wav");
    // That is 11,520,000 samples: about 23 MB in the file and 46 MB once held as floats.
    write_pcm16(input, virn_test::random_signal(384000 * 30, 6, 0.5f), 384000);
    const auto model =
        dir.file("ir.nam", virn_test::model_json("Linear", { { "receptive_field", 4 }, { "bias", false } },
                                                 { 1.0f, 0.0f, 0.0f, 0.0f })
                               .dump());
    const auto output = dir.path("out.wav");
    for (int megabytes = 100; megabytes <= 500; megabytes += 20)
    {
        // ulimit -v counts in kilobytes and applies to the shell that std::system starts and to
        // the tool under it, so the test process keeps its own memory.
        const std::string command = "ulimit -v " + std::to_string(megabytes * 1000) + "; " + quoted(tool_path()) + " "
                                    + quoted(model) + " " + quoted(input) + " " + quoted(output) + " > /dev/null 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << megabytes << " MB";
        const int status = WEXITSTATUS(raw);
        // If the shell stays as the parent, a tool killed by a signal shows up as 128 plus the
        // signal number, 134 for an abort, so this check is needed beside WIFEXITED.
        EXPECT_TRUE(status == 0 || status == 1) << megabytes << " MB: exit " << status;
        EXPECT_TRUE(status == 0 || !std::filesystem::exists(output)) << megabytes << " MB";
        // Without this, the output of a run that succeeded would be taken for the leftover of a
        // later one that failed.
        std::filesystem::remove(output);
    }
}
} // namespace
