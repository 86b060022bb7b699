// The cab log in a home folder of the test's own: the first tick's layout, quiet ticks that
// leave the file alone, and the 8 MiB rotation boundary.
#include "processor/CabLogger.h"
#include "RigRoadSupport.h"

#include <gtest/gtest.h>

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
    const auto file = user.root.getChildFile("Library/Logs/VIRN-cab.log");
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

TEST(CabLogger, RotatesOnlyAbove8MiB)
{
    ScratchUser user;
    NoOwnLogger quiet;
    VirnProcessor p(false);
    auto logger = probe(p).makeCabLogger(1);
    logger->tick();
    const auto file = user.root.getChildFile("Library/Logs/VIRN-cab.log");
    const auto old = user.root.getChildFile("Library/Logs/VIRN-cab.old.log");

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

} // namespace
