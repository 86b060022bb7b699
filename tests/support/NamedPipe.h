#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace virn::test
{

// A named pipe in place of a file: whoever opens it for reading waits for a writer.
inline bool swapInPipe(const juce::File& file)
{
    file.deleteFile();
    return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
}

// Runs `call` on a thread of its own; true when it returned within `bound`. A call held in the
// open of `pipe` is let go by a writer that opens and closes the pipe until the call ends, so a
// failing test still ends.
inline bool returnsBesidePipe(const juce::File& pipe, const std::function<void()>& call,
                              std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool answered = finished.wait_for(bound) == std::future_status::ready;
    while (!answered && finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    {
        const int fd = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    worker.join();
    return answered;
}

// While it lives, a writer opens and closes `pipe` over and over: a read held in its open is let
// go (and reads an end), so that a test whose call waited on the pipe still ends.
class PipeReleaser
{
public:
    explicit PipeReleaser(const juce::File& pipe)
        : releaser([this, path = pipe.getFullPathName().toStdString()] {
              while (!stop.load())
              {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~PipeReleaser()
    {
        stop.store(true);
        releaser.join();
    }
    PipeReleaser(const PipeReleaser&) = delete;
    PipeReleaser& operator=(const PipeReleaser&) = delete;

private:
    std::atomic<bool> stop { false };
    std::thread releaser;
};

} // namespace virn::test
