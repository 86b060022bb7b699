#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace virn
{

namespace
{
// The write end the handlers use; -1 while no handler is installed.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onQuitSignal(int signal)
{
    const int fd = writeEnd;
    if (fd >= 0)
    {
        const char byte = char(signal);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1); // async-signal-safe; a full pipe already asks
    }
}

constexpr int quitSignals[] = { SIGTERM, SIGINT };
} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit) : quit(std::move(onQuit))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int fd) {
        char bytes[16];
        while (::read(fd, bytes, sizeof(bytes)) > 0)
        {
        }
        if (quit)
            quit();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : quitSignals)
        ::sigaction(s, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (readEnd < 0)
        return;
    // A signal from here on ends the program the default way; the pipe closes after that.
    for (const int s : quitSignals)
        std::signal(s, SIG_DFL);
    const int fd = writeEnd;
    writeEnd = -1;
    juce::LinuxEventLoop::unregisterFdCallback(readEnd);
    ::close(readEnd);
    ::close(fd);
}

} // namespace virn
