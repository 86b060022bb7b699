// The cab log in a home folder of the test's own: the first tick's layout, quiet ticks that
// leave the file alone, and the 8 MiB rotation boundary.
#include "processor/CabLogger.h"
#include "RigRoadSupport.h"
#include "storage/UserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace virn;
using namespace virn::test;

std::unique_ptr<VirnProcessor::CabLogger> virn::test::ProcessorProbe::makeCabLogger(int instance)
{
    return std::make_unique<VirnProcessor::CabLogger>(p, instance);
}

namespace
{

constexpr juce::int64 rotateAbove = juce::int64(8) * 1024 * 1024;

struct NoOwnLogger
{
    NoOwnLogger() { setenv("VIRN_NO_CABLOG", "1", 1); }
    ~NoOwnLogger() { unsetenv("VIRN_NO_CABLOG"); }
};

TEST(CabLogger, FirstTickWritesStartEventsThenState)
{
    ScratchUser user;
    NoOwnLogger quiet;
    VirnProcessor p(false);
    p.logEvent("hello from the test");
    auto logger = probe(p).makeCabLogger(9);
    logger->tick();
    const auto file = stateFolder().getChildFile("Logs/VIRN-cab.log");
    ASSERT_TRUE(file.existsAsFile());
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString().trimEnd());
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(" #9 START VIRN v1.76.51 (LOG BUILD) | host: ")) << lines[0];
    EXPECT_TRUE(lines[0].contains(" | standalone: no | process: ")) << lines[0];
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(" #9 EVENT hello from the test")) << lines[lines.size() - 2];
    EXPECT_TRUE(lines[lines.size() - 1].contains(" #9 STATE ROVAVURAD on=0 models=")) << lines[lines.size() - 1];
    EXPECT_TRUE(lines[lines.size() - 1].contains(" | rig \"BLUES CRUNCH\"")) << lines[lines.size() - 1];
    for (int i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].contains(" #9 EVENT ")) << lines[i];
    EXPECT_TRUE(p.getEvents().isEmpty()) << "the tick drains the event list";

    const auto size = file.getSize();
    logger->tick();
    EXPECT_EQ(file.getSize(), size) << "a quiet tick leaves the file alone";
    setPlain(p, "cabType", 2.0f);
    logger->tick();
    EXPECT_TRUE(file.loadFileAsString().trimEnd().fromLastOccurrenceOf("\n", false, false).contains(" type=2"));
}

// The STATE line names what really plays, as the audio thread last published it: the
// ROVAVURAD channel sounding and wanted, the amp running, the cab wanted and running, and the
// safety counters, in this order.
TEST(CabLogger, StateLineReportsWhatPlays)
{
    ScratchUser user;
    NoOwnLogger quiet;
    auto p = makePrepared(48000.0, 256);
    setPlain(*p, "ampModel", 2.0f);
    setPlain(*p, "cabOn", 1.0f);
    auto play = [&p](int blocks) {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample(0, i, 0.1f * std::sin(0.05f * float(b * 256 + i)));
            buffer.copyFrom(1, 0, buffer, 0, 0, 256);
            p->processBlock(buffer, midi);
        }
    };
    play(200);
    auto logger = probe(*p).makeCabLogger(3);
    const auto file = stateFolder().getChildFile("Logs/VIRN-cab.log");
    auto lastState = [&] {
        logger->tick();
        return file.loadFileAsString().trimEnd().fromLastOccurrenceOf("\n", false, false);
    };
    const auto state = lastState();
    const std::regex fields(
        " STATE ROVAVURAD on=0 models=0\\(0 none/1 loading/2 loaded\\) playingBank=-1 wantBank=-?[0-9]+ "
        "\\| rig \"[^\"]*\" \\| amp running=2 param=2 ampOn=1 \\| CAB on=1 auto=[01] type=[0-9]+ "
        "wanted=[01] running=[01] fade=(0|1|moving) cabB=[01].* \\| safety faultResets=0 heals=0 "
        "muteWatchdog=0 transportResets=[0-9]+ inputScrubs=0 \\| playing=1");
    EXPECT_TRUE(std::regex_search(state.toStdString(), fields)) << state;

    setPlain(*p, "ampOn", 0.0f);
    setPlain(*p, "cabAuto", 0.0f);
    play(100);
    const auto off = lastState();
    EXPECT_TRUE(off.contains(" | amp running=-1 param=2 ampOn=0 ")) << off;
    EXPECT_TRUE(off.contains(" auto=0 ")) << off;
    EXPECT_TRUE(off.contains(" wanted=1 running=1 fade=1 ")) << off;
    setPlain(*p, "cabOn", 0.0f);
    play(100);
    const auto cabOff = lastState();
    EXPECT_TRUE(cabOff.contains(" wanted=0 running=0 fade=0 ")) << cabOff;
}

// The block size the host announced and the one it really sends stand side by side: a host
// that announces 512 and sends 97 showed 512 twice.
TEST(CabLogger, StateLineShowsTheAnnouncedAndTheSentBlockSize)
{
    ScratchUser user;
    NoOwnLogger quiet;
    auto p = makePrepared(44100.0, 512);
    auto logger = probe(*p).makeCabLogger(4);
    const auto file = stateFolder().getChildFile("Logs/VIRN-cab.log");
    const auto stateAfter = [&](int blockSize) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
            p->processBlock(buffer, midi);
        logger->tick();
        return file.loadFileAsString().trimEnd().fromLastOccurrenceOf("\n", false, false);
    };
    for (const int blockSize : { 97, 512, 32 })
    {
        const auto state = stateAfter(blockSize);
        EXPECT_TRUE(state.contains(" 44100Hz/512 hostBlock=" + juce::String(blockSize) + " |")) << state;
    }
}

TEST(CabLogger, RotatesOnlyAbove8MiB)
{
    ScratchUser user;
    NoOwnLogger quiet;
    VirnProcessor p(false);
    auto logger = probe(p).makeCabLogger(1);
    logger->tick();
    const auto file = stateFolder().getChildFile("Logs/VIRN-cab.log");
    const auto old = stateFolder().getChildFile("Logs/VIRN-cab.old.log");

    juce::MemoryBlock exact(size_t(rotateAbove), true);
    ASSERT_TRUE(file.replaceWithData(exact.getData(), exact.getSize()));
    p.logEvent("at the boundary");
    logger->tick();
    EXPECT_FALSE(old.exists()) << "8,388,608 bytes are kept";
    EXPECT_GT(file.getSize(), rotateAbove);

    const auto before = file.getSize();
    p.logEvent("past it");
    logger->tick();
    EXPECT_EQ(old.getSize(), before);
    EXPECT_TRUE(file.loadFileAsString().contains("EVENT past it"));
    EXPECT_LT(file.getSize(), 1000);
}

// The standalone program and plug-ins in hosts log into the one file: a line one process
// appends while another appends or rotates is still there after.
TEST(CabLogger, SeveralProcessesAppendingLoseNoLine)
{
    ScratchUser user;
    NoOwnLogger quiet;
    VirnProcessor p(false);
    constexpr int processes = 4, ticks = 150;
    std::vector<decltype(probe(p).makeCabLogger(1))> loggers;
    for (int c = 0; c < processes; ++c)
        loggers.push_back(probe(p).makeCabLogger(c + 1));
    const auto run = [&](int c) {
        for (int i = 0; i < ticks; ++i)
        {
            p.logEvent("line " + juce::String(c) + " " + juce::String(i));
            loggers[size_t(c)]->tick();
        }
        // A tick that found the log held by the others for long keeps its lines for the next.
        while (loggers[size_t(c)]->holdsUnwrittenLines())
            loggers[size_t(c)]->tick();
    };
    std::vector<pid_t> children;
    for (int c = 1; c < processes; ++c)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            run(c);
            _exit(0);
        }
        children.push_back(child);
    }
    run(0);
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    // Each line whole, as its time stamp and then the instance's tag begin it.
    juce::StringArray lines;
    lines.addLines(stateFolder().getChildFile("Logs/VIRN-cab.log").loadFileAsString());
    std::set<juce::String> entries;
    for (const auto& line : lines)
        entries.insert(line.fromFirstOccurrenceOf(" #", true, false));
    int found = 0;
    for (int c = 0; c < processes; ++c)
        for (int i = 0; i < ticks; ++i)
            found += int(
                entries.count(" #" + juce::String(c + 1) + " EVENT line " + juce::String(c) + " " + juce::String(i)));
    EXPECT_EQ(found, processes * ticks);
}

} // namespace

namespace
{

// One tick's share of the cab's sums: -200 dB for silence, and the dry flag only strictly
// above its edges (correlation 0.60, tilt -6 dB).
TEST(CabLogger, LevelFiguresAndTheDryFlag)
{
    using Sums = CabSums;
    // Energies over 48000 samples at -20 dB; the top band and the product set tilt and
    // correlation: tilt = 10 log10((outTop / out) / (inTop / in)), correlation = product / E.
    const double n = 48000.0, e = n * 0.01;
    auto sums = [&](double tiltDb, double correlation) {
        return Sums { e, e, 0.1 * e, 0.1 * e * std::pow(10.0, tiltDb / 10.0), correlation * e, juce::int64(n) };
    };
    const struct
    {
        Sums delta;
        bool playing, dry;
    } rows[] = {
        { Sums {}, false, false },
        { sums(-5.9, 0.61), true, true },
        { sums(-6.0, 0.61), true, false },
        { sums(-5.9, 0.60), true, false },
        { sums(-20.0, 0.9), true, false },
        { Sums { e * 1.0e-6, e * 1.0e-6, 0.0, 0.0, e * 1.0e-6, juce::int64(n) }, false, false }, // -80 dB
    };
    for (const auto& row : rows)
    {
        const auto l = cabLevelsOf(row.delta);
        EXPECT_EQ(l.playing, row.playing) << l.inDb;
        EXPECT_EQ(l.looksDry, row.dry) << l.tiltDb << " " << l.correlation;
    }
    const auto silent = cabLevelsOf(Sums {});
    EXPECT_EQ(cabLevelText(silent, 1.0f),
              " | in -200.0 dB, cab out -200.0 dB, top tilt 0.0 dB (dry ~0), in/out correlation 0.00 (dry ~0.65, "
              "flag above 0.60 with tilt above -6 dB), level match 0.00 dB");
    const auto played = cabLevelsOf(sums(-5.9, 0.61));
    EXPECT_NEAR(played.inDb, -20.0, 1e-9);
    EXPECT_NEAR(played.tiltDb, -5.9, 1e-9);
}

} // namespace
