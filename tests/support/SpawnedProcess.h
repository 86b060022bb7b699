#pragma once

// A program the test starts and stops itself: its output goes to a file the test can read while
// it runs, and the destructor ends it (SIGTERM, then SIGKILL) and reaps it.
#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace virn::test
{

class SpawnedProcess
{
public:
    SpawnedProcess(const juce::StringArray& command, const juce::File& output)
    {
        std::vector<std::string> args;
        for (const auto& a : command)
            args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const auto out = output.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~SpawnedProcess() { stop(); }

    bool started() const { return pid > 0; }

    // True while it runs; once it has ended, its exit code is in exitCode.
    bool isRunning()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == 0)
            return true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return false;
    }

    // Waits until it has ended by itself; false when it still ran after the time-out.
    bool waitForExit(int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (isRunning())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;
            juce::Thread::sleep(20);
        }
        return true;
    }

    void stop()
    {
        if (!isRunning())
            return;
        kill(pid, SIGTERM);
        if (!waitForExit(5000))
        {
            kill(pid, SIGKILL);
            waitForExit(5000);
        }
    }

    pid_t pid = -1;
    int exitCode = -1;
};

// Waits for a condition with a generous time-out, polling. A program under the sanitizers, started
// while the rest of the suite runs, can take well over half a minute to show its window.
template <typename Condition> bool waitUntil(Condition&& condition, int timeoutMs = 120000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep(20);
    }
    return true;
}

} // namespace virn::test
