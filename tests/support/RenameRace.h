#pragma once

// Another instance of the player (a child process here) renames a file while this one saves it
// anew under its old name. In each trial the save lands at another moment of the rename, up to
// 3 ms after its start; whichever comes first, the new save must be found under one of the names.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace virn::test
{

struct RenameRace
{
    std::function<void()> start;       // the old version in place, alone
    std::function<bool()> rename;      // in the child: whether the rename said it worked
    std::function<void()> saveNew;     // here, while the rename runs
    std::function<bool()> newSaveKept; // under either name
};

// The trials whose new save was lost; each failure to run a trial is a test failure.
inline int savesLostToARename(const RenameRace& race, int trials)
{
    int lost = 0;
    for (int t = 0; t < trials; ++t)
    {
        race.start();
        int started[2];
        if (pipe(started) != 0)
        {
            ADD_FAILURE() << "no pipe";
            return trials;
        }
        const pid_t child = fork();
        if (child == 0)
        {
            const char ready = 1;
            const bool told = write(started[1], &ready, 1) == 1;
            _exit(told && race.rename() ? 0 : 1);
        }
        char ready = 0;
        const bool childStarted = child > 0 && read(started[0], &ready, 1) == 1;
        close(started[0]);
        close(started[1]);
        if (!childStarted)
        {
            ADD_FAILURE() << "the renaming process did not start";
            return trials;
        }
        const auto at =
            juce::Time::getHighResolutionTicks() + juce::Time::secondsToHighResolutionTicks((t % 30) * 100.0e-6);
        while (juce::Time::getHighResolutionTicks() < at)
        {
        }
        race.saveNew();
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        if (!race.newSaveKept())
            ++lost;
    }
    return lost;
}

} // namespace virn::test
