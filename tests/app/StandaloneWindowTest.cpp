// The standalone program under an Xvfb of the test's own: it starts and shows the player's
// editor, and a second start with a rig file hands the file to the first instance and exits.
#include <gtest/gtest.h>

#include "app/RigFileHandover.h"
#include "support/SpawnedProcess.h"
#include "support/X11Screenshot.h"
#include "support/XvfbDisplay.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
using namespace virn::test;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

TEST(StandaloneWindow, ShowsTheEditorAndTakesRigFilesFromLaterStarts)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    // The hand-over socket lives in the runtime folder: one of this test's own.
    const auto runtime = testHome().getChildFile("run");
    ASSERT_TRUE(runtime.createDirectory().wasOk());
    chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    const auto rigs = testHome().getChildFile("rig folder");
    rigs.createDirectory();
    const auto first = rigs.getChildFile("First.virnrig");
    const auto second = rigs.getChildFile("Second Rig.virnrig");
    first.replaceWithText(R"(<VIRN_RIG name="First"/>)");
    second.replaceWithText(R"(<VIRN_RIG name="Second"/>)");

    const auto logA = testHome().getChildFile("a.log");
    SpawnedProcess a({ VIRN_STANDALONE, first.getFullPathName() }, logA);
    ASSERT_TRUE(a.started());
    X11Screen screen(xvfb.name);
    ASSERT_TRUE(screen.ok());
    juce::Rectangle<int> window;
    ASSERT_TRUE(waitUntil([&] {
        window = screen.findLargestWindow(600, 400);
        return !window.isEmpty() || !a.isRunning();
    })) << logA.loadFileAsString();
    ASSERT_TRUE(a.isRunning()) << logA.loadFileAsString();
    EXPECT_TRUE(waitUntil([&] { return logA.loadFileAsString().contains("opening " + first.getFullPathName()); }))
        << logA.loadFileAsString();

    // The editor shows the AMP page's face at its centre: neither Xvfb's black of a window not
    // drawn yet, nor the grey of the framework's generic editor (0xff323e44).
    juce::Image shot;
    const auto centre = window.getCentre() - window.getPosition();
    auto near = [](juce::Colour c, juce::uint32 argb, int tolerance) {
        const juce::Colour r(argb);
        return std::abs(c.getRed() - r.getRed()) <= tolerance && std::abs(c.getGreen() - r.getGreen()) <= tolerance
               && std::abs(c.getBlue() - r.getBlue()) <= tolerance;
    };
    const bool drawn = waitUntil(
        [&] {
            shot = screen.capture(window);
            const auto c = shot.isValid() ? shot.getPixelAt(centre.x, centre.y) : juce::Colours::black;
            return !near(c, 0xff000000, 3) && !near(c, 0xff323e44, 6);
        },
        20000);
    ASSERT_TRUE(shot.isValid());
    EXPECT_TRUE(writePng(shot, juce::File(VIRN_BINARY_DIR).getChildFile("standalone-window.png")));
    EXPECT_TRUE(drawn) << "the page area shows " << shot.getPixelAt(centre.x, centre.y).toString();
    EXPECT_GE(window.getWidth(), 1280);

    // A second start with a rig file hands it over and exits; the first opens it.
    const auto logB = testHome().getChildFile("b.log");
    SpawnedProcess b({ VIRN_STANDALONE, second.getFullPathName() }, logB);
    ASSERT_TRUE(b.waitForExit(30000)) << "the second instance kept running: " << logB.loadFileAsString();
    EXPECT_EQ(b.exitCode, 0) << logB.loadFileAsString();
    EXPECT_TRUE(logB.loadFileAsString().contains("handed")) << logB.loadFileAsString();
    EXPECT_TRUE(waitUntil([&] { return logA.loadFileAsString().contains("opening " + second.getFullPathName()); }))
        << logA.loadFileAsString();
    EXPECT_TRUE(a.isRunning());

    // A start without a rig file is a further instance: it runs beside the first and leaves the
    // hand-over to it.
    const auto logC = testHome().getChildFile("c.log");
    SpawnedProcess plain({ VIRN_STANDALONE }, logC);
    ASSERT_TRUE(waitUntil([&] {
        return logC.loadFileAsString().containsIgnoreCase("audio device") || !plain.isRunning();
    })) << logC.loadFileAsString();
    EXPECT_TRUE(plain.isRunning()) << logC.loadFileAsString();
    plain.stop();
    a.stop();
    unsetenv("XDG_RUNTIME_DIR");
}

// An instance started without a file listens as well: a later start with a rig file hands it
// over instead of opening a second player, and a missing file is named, not dropped.
TEST(StandaloneWindow, AnInstanceWithoutAFileTakesLaterFilesAndNamesMissingOnes)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    const auto runtime = testHome().getChildFile("run-plain");
    ASSERT_TRUE(runtime.createDirectory().wasOk());
    chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    const auto rig = testHome().getChildFile("Later.virnrig");
    rig.replaceWithText(R"(<VIRN_RIG name="Later"/>)");
    const auto missing = testHome().getChildFile("Not There.virnrig");

    const auto logA = testHome().getChildFile("plain-a.log");
    SpawnedProcess a({ VIRN_STANDALONE }, logA);
    ASSERT_TRUE(waitUntil([&] { return logA.loadFileAsString().containsIgnoreCase("audio device") || !a.isRunning(); }))
        << logA.loadFileAsString();
    ASSERT_TRUE(a.isRunning()) << logA.loadFileAsString();

    for (const auto& [file, answer] : { std::pair { rig, juce::String("opening ") }, { missing, "not found: " } })
    {
        const auto logB = testHome().getChildFile("plain-b.log");
        SpawnedProcess b({ VIRN_STANDALONE, file.getFullPathName() }, logB);
        ASSERT_TRUE(b.waitForExit(30000)) << "a second player kept running: " << logB.loadFileAsString();
        EXPECT_TRUE(logB.loadFileAsString().contains("handed")) << logB.loadFileAsString();
        EXPECT_TRUE(waitUntil([&, file = file, answer = answer] {
            return logA.loadFileAsString().contains(answer + file.getFullPathName());
        })) << logA.loadFileAsString();
    }
    EXPECT_TRUE(a.isRunning());
    a.stop();
    unsetenv("XDG_RUNTIME_DIR");
}

// A player closes the program and at once double-clicks a rig file: the quitting instance must
// not take the file over only to close with it, while the later start quits believing it handed
// the file on. The later start opens it in a player of its own.
TEST(StandaloneWindow, ARigFileHandedToAQuittingInstanceIsStillOpened)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    X11Screen screen(xvfb.name);
    ASSERT_TRUE(screen.ok());
    const auto runtime = testHome().getChildFile("run-quitting");
    ASSERT_TRUE(runtime.createDirectory().wasOk());
    chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    const auto rig = testHome().getChildFile("Just After.virnrig");
    rig.replaceWithText(R"(<VIRN_RIG name="Just After"/>)");

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const auto logA = testHome().getChildFile("quitting-a" + juce::String(round) + ".log");
        SpawnedProcess a({ VIRN_STANDALONE }, logA);
        ASSERT_TRUE(waitUntil([&] { return !screen.findLargestWindow(600, 400).isEmpty() || !a.isRunning(); }))
            << logA.loadFileAsString();
        ASSERT_TRUE(a.isRunning()) << logA.loadFileAsString();
        // Its message loop is up (a command line naming no file is taken there).
        ASSERT_TRUE(waitUntil([&] {
            return virn::RigFileHandover::sendToRunningInstance(virn::RigFileHandover::defaultSocket(), "--idle");
        })) << logA.loadFileAsString();

        ASSERT_EQ(kill(a.pid, SIGTERM), 0);
        // The later start comes once the quit is under way: the instance has stopped taking
        // command lines (its message thread may take one it reaches before the quit, which
        // then opens into the closing window; that order is the signal's, not the hand-over's).
        ASSERT_TRUE(waitUntil([&] {
            return !virn::RigFileHandover::sendToRunningInstance(virn::RigFileHandover::defaultSocket(), "--idle");
        })) << logA.loadFileAsString();
        const auto logB = testHome().getChildFile("quitting-b" + juce::String(round) + ".log");
        SpawnedProcess b({ VIRN_STANDALONE, rig.getFullPathName() }, logB);
        ASSERT_TRUE(a.waitForExit(60000)) << logA.loadFileAsString();
        EXPECT_TRUE(
            waitUntil([&] { return logB.loadFileAsString().contains("opening " + rig.getFullPathName()); }, 30000))
            << "the rig file went nowhere\nfirst: " << logA.loadFileAsString()
            << "\nlater: " << logB.loadFileAsString();
        EXPECT_TRUE(b.isRunning()) << logB.loadFileAsString();
        b.stop();
    }
    unsetenv("XDG_RUNTIME_DIR");
}

// Several rig files opened together from the desktop start as many programs at the same moment:
// one of them plays and opens every file, the others hand theirs over and exit. A player that
// crashed leaves nothing that keeps the next start from playing.
TEST(StandaloneWindow, RigFilesOpenedTogetherOpenInOnePlayer)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    const auto runtime = testHome().getChildFile("run-together");
    ASSERT_TRUE(runtime.createDirectory().wasOk());
    chmod(runtime.getFullPathName().toRawUTF8(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    juce::Array<juce::File> rigs;
    for (int k = 0; k < 4; ++k)
    {
        rigs.add(testHome().getChildFile("Together " + juce::String(k) + ".virnrig"));
        rigs.getReference(k).replaceWithText("<VIRN_RIG name=\"Together " + juce::String(k) + "\"/>");
    }
    auto logOf = [](int round, int k) {
        return testHome().getChildFile("together-" + juce::String(round) + "-" + juce::String(k) + ".log");
    };
    std::unique_ptr<SpawnedProcess> survivor;
    juce::File survivorLog;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<SpawnedProcess>> starts;
        for (int k = 0; k < 4; ++k)
            logOf(round, k).deleteFile();
        for (int k = 0; k < 4; ++k)
            starts.push_back(std::make_unique<SpawnedProcess>(
                juce::StringArray { VIRN_STANDALONE, rigs[k].getFullPathName() }, logOf(round, k)));
        auto running = [&] {
            int n = 0;
            for (auto& p : starts)
                n += p->isRunning() ? 1 : 0;
            return n;
        };
        auto logs = [&] {
            juce::String all;
            for (int k = 0; k < 4; ++k)
                all << "--- start " << k << ":\n" << logOf(round, k).loadFileAsString();
            return all;
        };
        EXPECT_TRUE(waitUntil([&] { return running() <= 1; }, 30000)) << running() << " players\n" << logs();
        ASSERT_EQ(running(), 1) << logs();
        for (int k = 0; k < 4; ++k)
            if (starts[size_t(k)]->isRunning())
            {
                survivorLog = logOf(round, k);
                survivor = std::move(starts[size_t(k)]);
            }
            else
                EXPECT_EQ(starts[size_t(k)]->exitCode, 0) << logs();
        EXPECT_TRUE(waitUntil([&] {
            const auto log = survivorLog.loadFileAsString();
            return std::all_of(rigs.begin(), rigs.end(),
                               [&](const juce::File& rig) { return log.contains("opening " + rig.getFullPathName()); });
        })) << logs();
        if (round < 2)
            survivor->stop();
    }
    // The player ends without cleaning up; the next start plays and takes later files.
    ASSERT_EQ(kill(survivor->pid, SIGKILL), 0);
    ASSERT_TRUE(survivor->waitForExit(10000));
    const auto nextLog = testHome().getChildFile("together-next.log");
    const auto laterLog = testHome().getChildFile("together-later.log");
    nextLog.deleteFile();
    laterLog.deleteFile();
    SpawnedProcess next({ VIRN_STANDALONE, rigs[0].getFullPathName() }, nextLog);
    EXPECT_TRUE(waitUntil([&] { return nextLog.loadFileAsString().contains("opening " + rigs[0].getFullPathName()); }))
        << nextLog.loadFileAsString();
    SpawnedProcess later({ VIRN_STANDALONE, rigs[1].getFullPathName() }, laterLog);
    ASSERT_TRUE(later.waitForExit(30000)) << laterLog.loadFileAsString();
    EXPECT_TRUE(waitUntil([&] { return nextLog.loadFileAsString().contains("opening " + rigs[1].getFullPathName()); }))
        << nextLog.loadFileAsString();
    EXPECT_TRUE(next.isRunning());
    next.stop();
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
