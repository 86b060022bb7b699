#pragma once

// A virtual X display of the test's own: Xvfb on the first free display number from 200 on
// (clear of the numbers xvfb-run counts down from 99), started and stopped by the test. DISPLAY
// is set for the test process (and the programs it starts) while it lives; nothing depends on a
// display from outside.
#include "SpawnedProcess.h"

#include <cstdlib>
#include <memory>

namespace virn::test
{

class XvfbDisplay
{
public:
    explicit XvfbDisplay(const juce::String& screen = "1600x1000x24")
    {
        const auto log =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("xvfb", ".log");
        for (int n = 200; n < 500 && server == nullptr; ++n)
        {
            const juce::File socket("/tmp/.X11-unix/X" + juce::String(n));
            const juce::File lock("/tmp/.X" + juce::String(n) + "-lock");
            if (socket.exists() || lock.exists())
                continue;
            auto candidate =
                std::make_unique<SpawnedProcess>(juce::StringArray { "/usr/bin/Xvfb", ":" + juce::String(n), "-screen",
                                                                     "0", screen, "-nolisten", "tcp" },
                                                 log);
            // Another test may have taken the number first: its socket then appears while this
            // server is still finding out and ending, so the display is ours only when the lock
            // file names this server.
            const auto ours = [&] { return lock.loadFileAsString().trim().getIntValue() == int(candidate->pid); };
            if (candidate->started()
                && waitUntil([&] { return (socket.exists() && ours()) || !candidate->isRunning(); }, 10000)
                && candidate->isRunning() && ours())
            {
                server = std::move(candidate);
                name = ":" + juce::String(n);
            }
        }
        if (server != nullptr)
        {
            const char* old = std::getenv("DISPLAY");
            previous = old != nullptr ? old : "";
            hadPrevious = old != nullptr;
            setenv("DISPLAY", name.toRawUTF8(), 1);
        }
    }

    ~XvfbDisplay()
    {
        server.reset();
        if (hadPrevious)
            setenv("DISPLAY", previous.toRawUTF8(), 1);
        else
            unsetenv("DISPLAY");
    }

    bool ok() const { return server != nullptr; }

    // One display for the rest of the process, for tests whose framework keeps its connection
    // to the display until the process ends; stopped by the static destructors, after it.
    static XvfbDisplay& forProcess()
    {
        static XvfbDisplay display;
        return display;
    }

    juce::String name;

private:
    std::unique_ptr<SpawnedProcess> server;
    juce::String previous;
    bool hadPrevious = false;
};

} // namespace virn::test
