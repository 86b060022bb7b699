// The standalone program's first run on a machine with an audio interface (a JACK server with
// its dummy driver, under an Xvfb of the test's own): it opens the audio settings over the
// editor, where the device, its input and the input mute are one click each; once the player
// has been through them, later starts go straight to the editor.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include "storage/UserFolders.h"
#include "support/SpawnedProcess.h"
#include "support/X11Screenshot.h"
#include "support/XvfbDisplay.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace
{
using namespace virn::test;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

// Whether a viewable top-level window carries the title. The framework writes titles as UTF-8
// strings, which XFetchName does not return: the property is read as it is.
bool hasWindowTitled(const juce::String& display, const juce::String& title)
{
    Display* x = XOpenDisplay(display.toRawUTF8());
    if (x == nullptr)
        return false;
    ignoreXErrors();
    bool found = false;
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &rootOut, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            XTextProperty name {};
            XWindowAttributes attributes {};
            if (XGetWMName(x, children[i], &name) != 0 && name.value != nullptr)
            {
                found = juce::String::fromUTF8(reinterpret_cast<const char*>(name.value), int(name.nitems)) == title
                        && XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable;
                XFree(name.value);
            }
        }
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(x);
    return found;
}

TEST(StandaloneWindow, FirstRunOpensTheAudioSettingsOnceOnJack)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    X11Screen screen(xvfb.name);
    ASSERT_TRUE(screen.ok());

    const auto server = "virn-first-run-" + juce::String(int(getpid()));
    setenv("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const auto jackLog = testHome().getChildFile("jackd.log");
    SpawnedProcess jackd({ "/usr/bin/jackd", "--no-realtime", "-t", "10000", "-n", server, "-d", "dummy", "-r", "48000",
                           "-p", "256", "-C", "2", "-P", "2" },
                         jackLog);
    ASSERT_TRUE(jackd.started());
    const auto serverAnswers = [&] {
        jack_status_t status {};
        auto* client = jack_client_open("virn-first-run-probe", jack_options_t(JackNoStartServer | JackServerName),
                                        &status, server.toRawUTF8());
        if (client == nullptr)
            return false;
        jack_client_close(client);
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return serverAnswers() || !jackd.isRunning(); }, 30000) && jackd.isRunning())
        << jackLog.loadFileAsString();

    const auto settingsFile = virn::configFolder().getChildFile("VIRN Rig Player.settings");
    ASSERT_FALSE(settingsFile.exists());
    for (const bool first : { true, false })
    {
        SCOPED_TRACE(first ? "first run" : "second run");
        const auto log = testHome().getChildFile(first ? "first.log" : "second.log");
        SpawnedProcess program({ VIRN_STANDALONE }, log);
        ASSERT_TRUE(program.started());
        // A program that found no device says so at once: it is not waited for to the end.
        ASSERT_TRUE(waitUntil([&] {
            const auto text = log.loadFileAsString();
            return (text.contains("Audio device: ") && !screen.findLargestWindow(1000, 600).isEmpty())
                   || text.contains("No audio device found") || !program.isRunning();
        })) << log.loadFileAsString();
        ASSERT_TRUE(program.isRunning()) << log.loadFileAsString();
        ASSERT_FALSE(log.loadFileAsString().contains("No audio device found"))
            << "the JACK server " << (jackd.isRunning() ? "still runs" : "has ended") << "; its log:\n"
            << jackLog.loadFileAsString() << "\nthe program's log:\n"
            << log.loadFileAsString();
        EXPECT_TRUE(log.loadFileAsString().contains("(JACK)")) << log.loadFileAsString();
        if (first)
        {
            EXPECT_TRUE(waitUntil([&] { return hasWindowTitled(xvfb.name, "Audio/MIDI Settings"); }, 20000))
                << log.loadFileAsString();
            EXPECT_TRUE(log.loadFileAsString().contains("first run, opening the audio settings"));
        }
        else
        {
            EXPECT_FALSE(hasWindowTitled(xvfb.name, "Audio/MIDI Settings"));
        }
        ASSERT_EQ(kill(program.pid, SIGTERM), 0);
        ASSERT_TRUE(program.waitForExit(10000));
        EXPECT_EQ(program.exitCode, 0) << log.loadFileAsString();
        // The whole log is written by now: only the first run speaks of it.
        EXPECT_EQ(log.loadFileAsString().contains("first run"), first) << log.loadFileAsString();
        // The device the player had is kept for the next start.
        EXPECT_TRUE(settingsFile.loadFileAsString().contains("audioSetup")) << settingsFile.loadFileAsString();
    }
    unsetenv("JACK_DEFAULT_SERVER");
}

} // namespace
