#include "app/RigFileHandover.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace virn
{

namespace
{
bool fillAddress(sockaddr_un& address, const juce::File& socket)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const auto path = socket.getFullPathName().toStdString();
    if (path.size() + 1 > sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder must be a real folder of this user that nobody else may enter.
bool ensurePrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool peerHasGone(int connection)
{
    pollfd p { connection, short(POLLRDHUP), 0 };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool peerIsThisUser(int connection)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
           && credentials.uid == ::getuid();
}

// Reads or writes exactly n bytes before the deadline (high-resolution ms).
bool transfer(int fd, void* data, size_t n, double deadline, bool writing)
{
    auto* bytes = static_cast<char*>(data);
    while (n > 0)
    {
        const int wait = int(deadline - juce::Time::getMillisecondCounterHiRes());
        if (wait <= 0)
            return false;
        pollfd p { fd, short(writing ? POLLOUT : POLLIN), 0 };
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const auto done = writing ? ::send(fd, bytes, n, MSG_NOSIGNAL) : ::recv(fd, bytes, n, 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}
} // namespace

juce::File RigFileHandover::defaultSocket()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    juce::File base = runtime.isNotEmpty() && juce::File::isAbsolutePath(runtime) && juce::File(runtime).isDirectory()
                          ? juce::File(runtime).getChildFile("virn-rig-player")
                          : juce::File("/tmp").getChildFile("virn-rig-player-" + juce::String(int(::getuid())));
    return base.getChildFile("handover.sock");
}

bool RigFileHandover::sendToRunningInstance(const juce::File& socket, const juce::String& commandLine, int timeoutMs)
{
    const auto message = commandLine.toStdString();
    if (message.size() > size_t(maxMessageBytes))
        return false;
    sockaddr_un address {};
    if (!fillAddress(address, socket))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool handed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && peerIsThisUser(fd))
    {
        const double deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        uint32_t length = uint32_t(message.size());
        char answer = 0;
        handed = transfer(fd, &length, sizeof(length), deadline, true)
                 && transfer(fd, const_cast<char*>(message.data()), message.size(), deadline, true)
                 && transfer(fd, &answer, 1, deadline, false) && answer == '1';
    }
    ::close(fd);
    return handed;
}

RigFileHandover::RigFileHandover(juce::File s) : juce::Thread("VIRN rig hand-over"), socket(std::move(s)) {}

RigFileHandover::~RigFileHandover() { stop(); }

void RigFileHandover::stop()
{
    alive->store(false);
    signalThreadShouldExit();
    stopThread(-1);
    if (listener >= 0)
    {
        ::close(listener);
        ::unlink(socket.getFullPathName().toRawUTF8());
        listener = -1;
    }
    // Only once the socket is gone: a start that takes the lock finds no live socket to remove.
    if (lock >= 0)
    {
        ::close(lock);
        lock = -1;
    }
}

bool RigFileHandover::listen(std::function<void(const juce::String&)> onCommandLine)
{
    heldElsewhere = false;
    if (listener >= 0 || !ensurePrivateFolder(socket.getParentDirectory()))
        return false;
    sockaddr_un address {};
    if (!fillAddress(address, socket))
        return false;
    // One listener at a time, held for as long as it listens and let go by the system when its
    // process ends in any way. Starts at the same moment find each other here; a listener whose
    // thread is busy answering another start is still a listener.
    const auto lockPath = socket.getSiblingFile(socket.getFileName() + ".lock").getFullPathName();
    const int held = ::open(lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held < 0)
        return false;
    if (::flock(held, LOCK_EX | LOCK_NB) != 0)
    {
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(held);
        return false;
    }
    // With the lock ours, a socket file there is left from an instance that ended without
    // removing it.
    ::unlink(socket.getFullPathName().toRawUTF8());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        ::close(held);
        return false;
    }
    const auto oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 8) != 0)
    {
        ::close(fd);
        ::close(held);
        return false;
    }
    lock = held;
    listener = fd;
    handler = std::move(onCommandLine);
    startThread();
    return true;
}

void RigFileHandover::run()
{
    while (!threadShouldExit())
    {
        pollfd p { listener, POLLIN, 0 };
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        if (peerIsThisUser(connection))
            serve(connection);
        ::close(connection);
    }
}

void RigFileHandover::serve(int connection)
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    const double deadline = start + 1000.0;
    uint32_t length = 0;
    if (!transfer(connection, &length, sizeof(length), deadline, false) || length > uint32_t(maxMessageBytes))
        return;
    std::string message(length, '\0');
    if (length > 0 && !transfer(connection, message.data(), length, deadline, false))
        return;
    char yes = '1';
    if (length == 0)
    {
        transfer(connection, &yes, 1, deadline, true); // a liveness probe
        return;
    }
    // A start that gave up on this instance (it was stopped, or slow) and went on has left its
    // connection queued behind; those are dropped here, not each waited on below while the
    // starts that still wait time out behind them.
    if (peerHasGone(connection))
        return;
    // The sender quits on our answer, so the answer waits until the message thread has the
    // command line. Whichever side moves the claim first decides: the message thread takes it,
    // or this thread withdraws it and the later call does nothing.
    enum : int
    {
        pending,
        taken,
        withdrawn
    };
    struct Claim
    {
        std::atomic<int> state { pending };
        juce::WaitableEvent done;
    };
    auto claim = std::make_shared<Claim>();
    juce::MessageManager::callAsync(
        [flag = alive, claim, connection, this, text = juce::String::fromUTF8(message.data(), int(message.size()))] {
            int expected = pending;
            // Once the loop has been told to stop, what the handler would open never arrives; a
            // sender that gave up waiting opens its files itself. The connection is still open
            // while the claim is pending; a stale look after a withdrawal is decided by the claim.
            if (!flag->load() || !handler || juce::MessageManager::getInstance()->hasStopMessageBeenSent()
                || peerHasGone(connection) || !claim->state.compare_exchange_strong(expected, int(taken)))
                return;
            handler(text);
            claim->done.signal();
        });
    while (claim->state.load() == pending && !threadShouldExit()
           && juce::Time::getMillisecondCounterHiRes() < start + takeWithinMs)
        claim->done.wait(20);
    int expected = pending;
    if (claim->state.compare_exchange_strong(expected, int(withdrawn)))
        return;
    transfer(connection, &yes, 1, start + takeWithinMs + 250.0, true);
}

} // namespace virn
