#pragma once

// SIGTERM (a session manager, `kill`) and SIGINT (Ctrl-C) end the standalone program the way
// its window's close does: the handler only writes a byte to a pipe, and the message loop,
// which watches the pipe, asks the application to quit. Linux only; message thread.
#include <functional>

namespace virn
{

class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuit);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool installed() const noexcept { return readEnd >= 0; }

private:
    std::function<void()> quit;
    int readEnd = -1;
};

} // namespace virn
