// The single-instance hand-over through a real local socket: what is delivered, what is refused.
#include <gtest/gtest.h>

#include "app/RigFileHandover.h"

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using virn::RigFileHandover;

juce::File freshFolder(const char* name)
{
    auto f = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getNonexistentChildFile(name, "");
    return f;
}

void runLoopUntil(const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 20000;
    while (!done() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// Hands a command line over from another process's side: a thread of its own, while this
// (message) thread runs its loop as a listening instance's does.
bool sendWhileTheLoopRuns(const juce::File& socket, const juce::String& line)
{
    auto sent = std::async(std::launch::async, [&] { return RigFileHandover::sendToRunningInstance(socket, line); });
    runLoopUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return sent.get();
}

TEST(RigFileHandover, DeliversACommandLineToTheListeningInstance)
{
    const auto socket = freshFolder("handover").getChildFile("handover.sock");
    juce::StringArray received;
    {
        RigFileHandover first(socket);
        ASSERT_TRUE(first.listen([&](const juce::String& line) { received.add(line); }));
        struct stat info
        {
        };
        ASSERT_EQ(stat(socket.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is the user's alone";

        RigFileHandover second(socket);
        EXPECT_FALSE(second.listen([](const juce::String&) {})) << "one listener per socket";
        EXPECT_TRUE(sendWhileTheLoopRuns(socket, "/home/p/Lead Rig.virnrig"));
        EXPECT_EQ(received, juce::StringArray("/home/p/Lead Rig.virnrig")) << "taken by the time it is answered";

        const juce::String tooLong = juce::String::repeatedString("x", RigFileHandover::maxMessageBytes + 1);
        EXPECT_FALSE(RigFileHandover::sendToRunningInstance(socket, tooLong));

        // A peer that announces more than the bound is cut off without a delivery.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const uint32_t huge = 0x7fffffff;
        ASSERT_EQ(::send(fd, &huge, sizeof(huge), 0), ssize_t(sizeof(huge)));
        char answer = 0;
        EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "no answer to an oversized message";
        ::close(fd);
    }
    EXPECT_FALSE(socket.exists()) << "the listener removes its socket";
    EXPECT_FALSE(RigFileHandover::sendToRunningInstance(socket, "/x.virnrig")) << "nobody listens any more";
    runLoopUntil([] { return true; });
    EXPECT_EQ(received.size(), 1);
    socket.getParentDirectory().deleteRecursively();
}

// The later start quits on the answer, so an instance that can not take the command line any
// more (its loop no longer runs, or it has stopped listening on its way out) must not answer
// that it did: the later start then opens its files itself.
TEST(RigFileHandover, AnswersTakenOnlyWhenTheMessageThreadHasTheCommandLine)
{
    const auto socket = freshFolder("taken").getChildFile("handover.sock");
    juce::StringArray received;
    RigFileHandover first(socket);
    ASSERT_TRUE(first.listen([&](const juce::String& line) { received.add(line); }));

    // Sent from the message thread itself: the loop can not run while the sender waits.
    EXPECT_FALSE(RigFileHandover::sendToRunningInstance(socket, "/home/p/Stuck.virnrig"));
    runLoopUntil([] { return true; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(received.isEmpty()) << "a command line answered as not taken is not opened later either";

    EXPECT_TRUE(sendWhileTheLoopRuns(socket, "/home/p/Live.virnrig"));
    EXPECT_EQ(received, juce::StringArray("/home/p/Live.virnrig"));

    // A sender that gave up waiting (the message thread was busy) has opened its files itself.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const std::string line = "/home/p/Gave Up.virnrig";
        const uint32_t length = uint32_t(line.size());
        ASSERT_EQ(::send(fd, &length, sizeof(length), 0), ssize_t(sizeof(length)));
        ASSERT_EQ(::send(fd, line.data(), line.size(), 0), ssize_t(line.size()));
        ::close(fd); // before the listener has even read what is buffered
        // Long enough for the listener to read it and give the message thread its chance.
        const auto until = juce::Time::getMillisecondCounterHiRes() + 2000;
        runLoopUntil([&] { return received.size() > 1 || juce::Time::getMillisecondCounterHiRes() > until; });
        EXPECT_EQ(received.size(), 1) << "opened twice: " << received.joinIntoString(", ");
    }

    first.stop();
    EXPECT_FALSE(socket.exists()) << "a quitting instance stops listening at once";
    EXPECT_FALSE(sendWhileTheLoopRuns(socket, "/home/p/Late.virnrig"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(received.size(), 1);
    socket.getParentDirectory().deleteRecursively();
}

// A listener whose thread is still busy with one start (its message thread slow to take the
// command line) is still the listener: a start at the same moment must not take its socket and
// play beside it.
TEST(RigFileHandover, ABusyListenerKeepsItsSocket)
{
    const auto socket = freshFolder("busy").getChildFile("handover.sock");
    juce::StringArray received;
    RigFileHandover first(socket);
    ASSERT_TRUE(first.listen([&](const juce::String& line) { received.add(line); }));

    // A start that announced a command line and has not sent it yet holds the thread.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const uint32_t length = 10;
    ASSERT_EQ(::send(fd, &length, sizeof(length), 0), ssize_t(sizeof(length)));

    RigFileHandover second(socket);
    EXPECT_FALSE(second.listen([](const juce::String&) {})) << "two listeners";
    EXPECT_TRUE(second.anotherListens());
    ::close(fd);
    EXPECT_TRUE(sendWhileTheLoopRuns(socket, "/home/p/Next.virnrig"));
    EXPECT_EQ(received, juce::StringArray("/home/p/Next.virnrig"));

    // Starts that gave up waiting (the instance was stopped a while) and went on leave their
    // connections queued: the start that waits now is not kept waiting behind them.
    for (int k = 0; k < 4; ++k)
    {
        const int gone = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(gone, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const std::string line = "/home/p/Gave Up " + std::to_string(k) + ".virnrig";
        const uint32_t n = uint32_t(line.size());
        ASSERT_EQ(::send(gone, &n, sizeof(n), 0), ssize_t(sizeof(n)));
        ASSERT_EQ(::send(gone, line.data(), line.size(), 0), ssize_t(line.size()));
        ::close(gone);
    }
    EXPECT_TRUE(sendWhileTheLoopRuns(socket, "/home/p/Waiting.virnrig"));
    EXPECT_EQ(received, juce::StringArray("/home/p/Next.virnrig", "/home/p/Waiting.virnrig"));

    // Once the first has stopped, the next one listens.
    first.stop();
    RigFileHandover third(socket);
    EXPECT_TRUE(third.listen([](const juce::String&) {}));
    EXPECT_FALSE(third.anotherListens());
    third.stop();
    second.stop();
    socket.getParentDirectory().deleteRecursively();
}

TEST(RigFileHandover, TakesOverAStaleSocketAndRefusesAForeignFolder)
{
    const auto folder = freshFolder("stale");
    folder.createDirectory();
    chmod(folder.getFullPathName().toRawUTF8(), 0755);
    const auto socket = folder.getChildFile("handover.sock");
    {
        // A socket file left by an instance that ended without removing it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.getFullPathName().toRawUTF8(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    {
        RigFileHandover listener(socket);
        EXPECT_TRUE(listener.listen([](const juce::String&) {}));
        struct stat info
        {
        };
        stat(folder.getFullPathName().toRawUTF8(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder others could enter is closed first";
    }
    // A folder that is a link to somewhere else is not used.
    const auto elsewhere = freshFolder("elsewhere");
    elsewhere.createDirectory();
    const auto link = freshFolder("linked");
    ASSERT_EQ(symlink(elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    RigFileHandover viaLink(link.getChildFile("handover.sock"));
    EXPECT_FALSE(viaLink.listen([](const juce::String&) {}));
    link.deleteFile();
    elsewhere.deleteRecursively();
    folder.deleteRecursively();
}

} // namespace
