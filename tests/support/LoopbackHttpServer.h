#pragma once

// A tiny HTTP server on 127.0.0.1 for tests that fetch: it answers each connection with the
// reply the test gives for the request's path, on a thread of its own. Nothing leaves the
// machine. Every wait is bounded.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace virn::test
{

class LoopbackHttpServer : private juce::Thread
{
public:
    struct Reply
    {
        juce::String head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        juce::String body;
        juce::int64 paddingBytes = 0; // this many blanks are streamed after the body
        int paddingPerSecond = 0;     // when set, the blanks come at this pace
        bool stall = false;           // accept, read the request, then say nothing
    };
    using Handler = std::function<Reply(const juce::String& path)>;

    explicit LoopbackHttpServer(Handler h) : juce::Thread("loopback http"), handler(std::move(h))
    {
        if (listener.createListener(0, "127.0.0.1"))
            startThread();
    }
    ~LoopbackHttpServer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread(5000);
    }

    juce::String url(const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String(listener.getBoundPort()) + path;
    }
    int connections() const { return connectionCount.load(); }
    juce::int64 bytesSent() const { return sent.load(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client(listener.waitForNextConnection());
            if (client == nullptr || threadShouldExit())
                return;
            ++connectionCount;
            serve(*client);
        }
    }

    void serve(juce::StreamingSocket& client)
    {
        juce::String request;
        char buffer[1024];
        for (int tries = 0; tries < 50 && !request.contains("\r\n\r\n") && request.length() < 16384; ++tries)
        {
            if (client.waitUntilReady(true, 100) != 1)
                continue;
            const int got = client.read(buffer, sizeof(buffer), false);
            if (got <= 0)
                break;
            request += juce::String::fromUTF8(buffer, got);
        }
        const auto path = request.fromFirstOccurrenceOf(" ", false, false).upToFirstOccurrenceOf(" ", false, false);
        const auto reply = handler(path);
        if (reply.stall)
        {
            for (int i = 0; i < 100 && !threadShouldExit(); ++i)
                if (client.waitUntilReady(true, 100) == 1 && client.read(buffer, sizeof(buffer), false) <= 0)
                    return; // the client gave up
            return;
        }
        const auto bodyBytes = juce::int64(reply.body.getNumBytesAsUTF8()) + reply.paddingBytes;
        // The framework's curl reader drops the first header line after the status line, as
        // real servers usually send a Date or Server line first, so does this one.
        const auto status = reply.head.upToFirstOccurrenceOf("\r\n", true, false);
        const auto head = status + "Server: loopback-test\r\n" + reply.head.fromFirstOccurrenceOf("\r\n", false, false)
                          + "Content-Length: " + juce::String(bodyBytes) + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(client, head.toRawUTF8(), int(head.getNumBytesAsUTF8())))
            return;
        if (!sendAll(client, reply.body.toRawUTF8(), int(reply.body.getNumBytesAsUTF8())))
            return;
        char blanks[16384];
        std::fill(std::begin(blanks), std::end(blanks), ' ');
        for (juce::int64 left = reply.paddingBytes; left > 0 && !threadShouldExit();)
        {
            const int most = reply.paddingPerSecond > 0 ? juce::jmin(reply.paddingPerSecond, int(sizeof(blanks)))
                                                        : int(sizeof(blanks));
            const int n = int(std::min<juce::int64>(left, most));
            if (!sendAll(client, blanks, n))
                return;
            left -= n;
            for (int tenth = 0; reply.paddingPerSecond > 0 && tenth < 10 && !threadShouldExit(); ++tenth)
                wait(100);
        }
    }

    bool sendAll(juce::StreamingSocket& client, const char* data, int size)
    {
        while (size > 0)
        {
            if (client.waitUntilReady(false, 2000) != 1)
                return false;
            const int n = client.write(data, size);
            if (n <= 0)
                return false;
            sent += n;
            data += n;
            size -= n;
        }
        return true;
    }

    Handler handler;
    juce::StreamingSocket listener;
    std::atomic<int> connectionCount { 0 };
    std::atomic<juce::int64> sent { 0 };
};

} // namespace virn::test
