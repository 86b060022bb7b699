#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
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

// Watches a named pipe while a call that must not open it runs. Once `after` has passed, a
// writer opens and closes the pipe over and over until the watchdog finishes: a read held in
// its open is let go (and reads an end), so that a test whose call waited on the pipe still
// ends, and the watchdog remembers that a reader was there.
class PipeWatchdog
{
public:
    PipeWatchdog(const juce::File& pipe, std::chrono::milliseconds after)
        : writer([this, after, path = pipe.getFullPathName().toStdString()] {
              std::unique_lock<std::mutex> lock(mutex);
              if (finished.wait_for(lock, after, [this] { return stop; }))
                  return;
              while (!finished.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop; }))
              {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                  {
                      readerFound = true;
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~PipeWatchdog() { finish(); }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Stops the writer; true when a reader was found held in the pipe's open.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        finished.notify_all();
        if (writer.joinable())
            writer.join();
        return readerFound;
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool stop = false;
    bool readerFound = false;
    std::thread writer;
};

// Runs `call`; true when it did not wait in the open of `pipe` (checked once `bound` has passed).
inline bool returnsBesidePipe(const juce::File& pipe, const std::function<void()>& call,
                              std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    PipeWatchdog watchdog(pipe, bound);
    call();
    return !watchdog.finish();
}

} // namespace virn::test
