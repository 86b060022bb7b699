// The standalone program ends on SIGTERM (session managers, `kill`) and SIGINT (Ctrl-C) as it
// does when its window is closed: the running state is written into the settings file and the
// program exits with status 0, within two seconds.
#include <gtest/gtest.h>

#include "support/SpawnedProcess.h"
#include "support/X11Screenshot.h"
#include "support/XvfbDisplay.h"

#include <csignal>

namespace
{
using namespace virn::test;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

// The search is recursive and goes by extension alone, so any settings file below the home folder
// counts, whatever its name or folder.
juce::Array<juce::File> settingsFiles() { return testHome().findChildFiles(juce::File::findFiles, true, "*.settings"); }

TEST(StandaloneWindow, QuitsOnSigtermAndSigintAsOnAWindowClose)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    X11Screen screen(xvfb.name);
    ASSERT_TRUE(screen.ok());
    for (const int signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        // Without this, the SIGINT round could pass on the file the SIGTERM round left behind.
        for (auto& f : settingsFiles())
            f.deleteFile();
        // The signal number keeps the logs apart: quit-15.log for SIGTERM, quit-2.log for SIGINT.
        const auto log = testHome().getChildFile("quit-" + juce::String(signal) + ".log");
        SpawnedProcess program({ VIRN_STANDALONE }, log);
        ASSERT_TRUE(program.started());
        // A program that dies before showing its window also ends the wait, so the next check
        // fails at once with its log.
        ASSERT_TRUE(waitUntil([&] { return !screen.findLargestWindow(600, 400).isEmpty() || !program.isRunning(); }))
            << log.loadFileAsString();
        ASSERT_TRUE(program.isRunning()) << log.loadFileAsString();

        const auto sent = juce::Time::getMillisecondCounterHiRes();
        ASSERT_EQ(kill(program.pid, signal), 0);
        // The wait is longer than the two seconds allowed, so an exit after 3.5 s is reported with
        // its measured time and only a longer hang stops the test here.
        const bool ended = program.waitForExit(10000);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - sent) / 1000.0;
        ASSERT_TRUE(ended) << "still running 10 s after the signal";
        EXPECT_EQ(program.exitCode, 0) << log.loadFileAsString();
        EXPECT_LT(seconds, 2.0) << "the program took " << seconds << " s to end";
        std::printf("ended %.2f s after the signal\n", seconds);

        const auto files = settingsFiles();
        // Exactly one file must exist, since the checks below read only the first.
        ASSERT_EQ(files.size(), 1) << "the settings file is written";
        const auto settings = juce::parseXML(files[0]);
        ASSERT_NE(settings, nullptr);
        // An entry that is there but holds 100 characters or fewer does not count as kept state.
        bool stateKept = false;
        for (auto* value : settings->getChildIterator())
            if (value->getStringAttribute("name") == "filterState" && value->getStringAttribute("val").length() > 100)
                stateKept = true;
        EXPECT_TRUE(stateKept) << files[0].loadFileAsString().substring(0, 400);
    }
}

} // namespace
