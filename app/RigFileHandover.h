#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace virn
{

// The single-instance hand-over of the standalone program on Linux, where the framework's
// broadcast between instances does nothing: the first instance started with a rig or preset
// file listens on a local socket in a folder of the user's runtime directory that only the user
// may enter; a later such start hands its command line over and quits. Every connection's peer
// must be the same user, and a message is at most maxMessageBytes, read within a second. The
// answer that the command line was taken is given only once the listening instance's message
// thread has it: an instance that is quitting, or whose loop no longer runs, answers nothing, and
// the later start opens its files itself. A lock beside the socket, held while an instance
// listens, leaves one listener among starts at the same moment.
class RigFileHandover : private juce::Thread
{
public:
    static constexpr int maxMessageBytes = 64 * 1024;

    // $XDG_RUNTIME_DIR/virn-rig-player/handover.sock, or the same below /tmp with the user id.
    static juce::File defaultSocket();

    // Any thread: hands the command line to the instance listening there; true once that
    // instance has taken it.
    static bool sendToRunningInstance(const juce::File& socket, const juce::String& commandLine, int timeoutMs = 2000);

    explicit RigFileHandover(juce::File socket = defaultSocket());
    ~RigFileHandover() override;

    // Message thread: starts listening; each command line handed over arrives through
    // onCommandLine on the message thread. False when the socket could not be made (another
    // instance listens there, or the folder is not the user's own).
    bool listen(std::function<void(const juce::String&)> onCommandLine);

    // After a listen that returned false: another instance listens there (it may still be
    // starting, or busy with another start's command line).
    bool anotherListens() const { return heldElsewhere; }

    // Message thread: stops listening and removes the socket, as on destruction. A command line
    // arriving from here on is neither taken nor answered as taken.
    void stop();

    const juce::File socket;

private:
    void run() override;
    void serve(int connection);

    // How long a hand-over waits for the message thread to take the command line; within the
    // sender's own wait.
    static constexpr double takeWithinMs = 1500.0;

    int listener = -1;
    int lock = -1; // the listening instance's lock, beside the socket
    bool heldElsewhere = false;
    std::function<void(const juce::String&)> handler;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace virn
