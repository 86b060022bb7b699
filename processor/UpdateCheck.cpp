// The background update check: the cached state of the last answer, the one worker of the
// process and the bounded feed request. Threads: the message thread starts checks and stores
// results; the worker runs the request; whoever destroys the last processor stops it.
#include "processor/UpdateCheck.h"

#include "storage/UserDataStore.h"

#include <memory>

#if !JUCE_WINDOWS
#include <netdb.h>
#include <sys/socket.h>
#endif

namespace virn::update
{

std::atomic<bool> updateAbortFlag { false };

namespace
{
constexpr const char* defaultFeedUrl = "https://www.virnrigplayer.com/version.json";
constexpr const char* defaultFeedHost = "www.virnrigplayer.com";
constexpr juce::int64 dayMs = 86400000;
constexpr int connectTimeoutMs = 5000;
constexpr int maxRedirects = 3;
// A response longer than this is not a feed; reading stops one byte past it.
constexpr int maxResponseBytes = maxFeedCharacters;
constexpr int stopGraceMs = 1500;
// After the grace and a second cancel, a worker still running is blocked where no cancel
// reaches (a name lookup): it is left to end by itself.
constexpr int abandonAfterMs = 500;
// The framework gives up on a stalled answer (under 100 bytes a second for the connection
// time-out), not on one that trickles in just above that: the whole request has a bound.
constexpr double requestBoundMs = 3.0 * connectTimeoutMs;
// The framework's read returns only once it has all the bytes asked for, so the bound is seen
// between reads: at a pace just above a stall a read of this size takes about 2.5 s.
constexpr int readStepBytes = 256;

struct State
{
    bool loaded = false;
    juce::String latest, url, notes, skip, whatsNewFor;
    juce::StringArray whatsNew;
    juce::int64 lastCheck = 0;
    juce::String lastError;
    bool running = false;
};

juce::CriticalSection& updateLock()
{
    static juce::CriticalSection lock;
    return lock;
}

State& state()
{
    static State s;
    return s;
}

juce::String unreachableText() { return juce::String("Couldn't reach ") + defaultFeedHost + " (will try again later)"; }

// The caller holds the update lock.
State& loadedState()
{
    auto& s = state();
    if (s.loaded)
        return s;
    s.loaded = true;
    s.latest = readUiSetting("updLatest").toString();
    s.url = readUiSetting("updUrl").toString();
    // The notes are read back with the bounds an answer has when it is stored: a settings file
    // edited by hand (or by anyone) holds what it likes, and a card of thousands of rows has its
    // GOT IT far below the editor.
    s.notes = readUiSetting("updNotes").toString().substring(0, maxFeedCharacters);
    s.skip = readUiSetting("updSkip").toString();
    s.whatsNewFor = readUiSetting("updWhatsNewFor").toString();
    juce::StringArray lines;
    lines.addLines(readUiSetting("updWhatsNew").toString());
    for (const auto& line : lines)
    {
        if (s.whatsNew.size() >= maxNoteLines)
            break;
        if (line.trim().isNotEmpty())
            s.whatsNew.add(line.length() > maxNoteColumns ? line.substring(0, maxNoteColumns).trimEnd() : line);
    }
    s.lastCheck = readUiSetting("updLastCheck").toString().getLargeIntValue();
    // Every check stores its time, only one that answered stores a version: a time without one
    // is a check that failed, and it is told as a failure after a restart too, not as up to date.
    if (s.lastCheck > 0 && s.latest.isEmpty())
        s.lastError = unreachableText();
    return s;
}

juce::int64 nowMs() { return juce::Time::currentTimeMillis(); }

// The request in progress, so that another thread can cancel it.
juce::CriticalSection& streamLock()
{
    static juce::CriticalSection lock;
    return lock;
}
juce::WebInputStream* requestInProgress = nullptr;

void cancelRequestInProgress()
{
    const juce::ScopedLock lock(streamLock());
    if (requestInProgress != nullptr)
        requestInProgress->cancel();
}

class Worker : public juce::Thread
{
public:
    Worker() : juce::Thread("VIRN update check") {}
    ~Worker() override { stop(); }

    void run() override
    {
        checkNowBlocking();
        const juce::ScopedLock lock(updateLock());
        state().running = false;
    }

    // True when the thread has ended.
    bool stop()
    {
        updateAbortFlag.exchange(true);
        cancelRequestInProgress();
        signalThreadShouldExit();
        if (waitForThreadToExit(stopGraceMs))
            return true;
        cancelRequestInProgress();
        return waitForThreadToExit(abandonAfterMs);
    }
};

juce::CriticalSection& workerLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::unique_ptr<Worker>& workerSlot()
{
    static std::unique_ptr<Worker> worker;
    return worker;
}

juce::String authorityOf(const juce::String& url)
{
    const int start = url.indexOf("://");
    if (start < 0)
        return {};
    const auto rest = url.substring(start + 3);
    const int end = rest.indexOfAnyOf("/?#");
    return end < 0 ? rest : rest.substring(0, end);
}

bool isAllowedAddress(const juce::String& url)
{
    if (authorityOf(url).containsChar('@'))
        return false; // user info could make a loopback-looking address point elsewhere
    return isHttpsUrl(url) || (url.startsWithIgnoreCase("http://") && isLoopbackUrl(url));
}

// Looks the address's host name up on the calling thread (the worker) before the framework's
// request looks it up again: its cancel waits for a lookup in progress, so an unanswering name
// server held whoever stopped the check (a host closing its last plug-in, the standalone
// quitting) for the whole lookup, half a minute and more. A lookup here holds the worker only.
bool hostNameFound(const juce::String& url)
{
#if JUCE_WINDOWS
    juce::ignoreUnused(url);
    return true;
#else
    const auto host = authorityOf(url).upToFirstOccurrenceOf(":", false, false);
    if (host.isEmpty() || host.startsWithChar('['))
        return host.isNotEmpty(); // an IPv6 literal needs no lookup
    if (host.equalsIgnoreCase("localhost") || host.containsOnly("0123456789."))
        return true;
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const bool ok = getaddrinfo(host.toRawUTF8(), nullptr, &hints, &found) == 0;
    if (found != nullptr)
        freeaddrinfo(found);
    return ok;
#endif
}

// A redirect target: absolute, or a path on the same scheme and host.
juce::String resolveLocation(const juce::String& from, const juce::String& location)
{
    const auto loc = location.trim();
    if (loc.startsWithIgnoreCase("http://") || loc.startsWithIgnoreCase("https://"))
        return loc;
    if (loc.startsWithChar('/') && !loc.startsWith("//"))
        return from.substring(0, from.indexOf("://") + 3) + authorityOf(from) + loc;
    return {};
}

// Records the stream as the request in progress for as long as it lives.
struct TrackedRequest
{
    explicit TrackedRequest(juce::WebInputStream& s) : stream(s) {}
    bool start()
    {
        const juce::ScopedLock lock(streamLock());
        if (updateAbortFlag.load())
            return false;
        requestInProgress = &stream;
        return true;
    }
    ~TrackedRequest()
    {
        const juce::ScopedLock lock(streamLock());
        if (requestInProgress == &stream)
            requestInProgress = nullptr;
    }
    juce::WebInputStream& stream;
};

double msNow() { return juce::Time::getMillisecondCounterHiRes(); }

// False when the answer is longer than the cap or has not ended by the deadline.
bool readCapped(juce::WebInputStream& stream, juce::MemoryBlock& body, double deadlineMs)
{
    char chunk[readStepBytes];
    while (!updateAbortFlag.load() && !stream.isExhausted() && body.getSize() <= size_t(maxResponseBytes))
    {
        if (msNow() > deadlineMs)
            return false;
        const auto room = size_t(maxResponseBytes) + 1 - body.getSize();
        const int got = stream.read(chunk, int(juce::jmin(sizeof(chunk), room)));
        if (got <= 0)
            break;
        body.append(chunk, size_t(got));
    }
    return body.getSize() <= size_t(maxResponseBytes);
}

void handOver(const CheckResult& result)
{
    if (updateAbortFlag.load() && dynamic_cast<Worker*>(juce::Thread::getCurrentThread()) != nullptr)
        return;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && !mm->isThisTheMessageThread())
    {
        juce::MessageManager::callAsync([result] {
            storeCheckResult(result);
            broadcaster().sendChangeMessage();
        });
        return;
    }
    storeCheckResult(result);
    broadcaster().sendChangeMessage();
}
} // namespace

juce::ChangeBroadcaster& broadcaster()
{
    static juce::ChangeBroadcaster instance;
    return instance;
}

UpdateInfo getUpdateInfo()
{
    const juce::ScopedLock lock(updateLock());
    const auto& s = loadedState();
    UpdateInfo info;
    info.version = s.latest;
    info.url = s.url;
    info.notes = s.notes;
    const auto current = currentVersion();
    info.available = isValidVersion(s.latest) && isHttpsUrl(s.url) && isValidVersion(current)
                     && compareVersions(s.latest, current) > 0
                     && (s.skip.isEmpty() || compareVersions(s.latest, s.skip) > 0);
    return info;
}

UpdateStatus getUpdateStatus()
{
    const juce::ScopedLock lock(updateLock());
    const auto& s = loadedState();
    return { s.running, s.lastError, s.lastCheck };
}

juce::StringArray whatsNewFor(const juce::String& version)
{
    const juce::ScopedLock lock(updateLock());
    const auto& s = loadedState();
    if (s.whatsNewFor.isNotEmpty() && compareVersions(s.whatsNewFor, version) == 0)
        return s.whatsNew;
    return {};
}

bool autoUpdateCheckEnabled()
{
    const auto value = readUiSetting("updAuto");
    return value.isVoid() ? true : bool(value);
}

bool isValidatorHost()
{
    // The process's program: inside a plug-in the framework's "current executable" is the
    // plug-in's own library, which names no host.
    const auto name = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName().toLowerCase();
    if (name.contains("pluginval") || name.contains("validator"))
        return true;
    return name.startsWith("virn_") && name.contains("_tests");
}

bool isLoopbackUrl(const juce::String& url)
{
    auto host = authorityOf(url);
    if (host.containsChar('@'))
        return false;
    if (host.startsWithChar('['))
        host = host.upToFirstOccurrenceOf("]", true, false);
    else
        host = host.upToFirstOccurrenceOf(":", false, false);
    host = host.toLowerCase();
    return (url.startsWithIgnoreCase("http://") || url.startsWithIgnoreCase("https://"))
           && (host == "127.0.0.1" || host == "localhost" || host == "[::1]");
}

bool updateCheckAllowed()
{
    for (const char* name : { "VIRN_NO_UPDATE_CHECK", "VIRN_OFFLINE" })
        if (juce::SystemStats::getEnvironmentVariable(name, {}).isNotEmpty())
            return false;
    return !isValidatorHost() || isLoopbackUrl(updateFeedUrl());
}

juce::String updateFeedUrl()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VIRN_UPDATE_URL", {}).trim();
    if (fromEnv.isNotEmpty() && isAllowedAddress(fromEnv))
        return fromEnv;
    return defaultFeedUrl;
}

bool dailyCheckDue(juce::int64 lastCheckMs, juce::int64 now)
{
    return lastCheckMs <= 0 || now - lastCheckMs >= dayMs || lastCheckMs > now + dayMs;
}

void startUpdateCheck(bool force)
{
    if (!updateCheckAllowed())
        return;
    if (!force)
    {
        if (!autoUpdateCheckEnabled())
            return;
        const juce::ScopedLock lock(updateLock());
        if (!dailyCheckDue(loadedState().lastCheck, nowMs()))
            return;
    }
    updateAbortFlag.exchange(false);
    {
        const juce::ScopedLock lock(updateLock());
        auto& s = loadedState();
        if (s.running)
            return;
        s.running = true;
        s.lastError.clear();
    }
    broadcaster().sendChangeMessage();

    const juce::ScopedLock lock(workerLock());
    auto& worker = workerSlot();
    if (worker == nullptr)
        worker = std::make_unique<Worker>();
    if (worker->isThreadRunning())
    {
        const juce::ScopedLock stateLock(updateLock());
        state().running = false;
        return;
    }
    worker->startThread(juce::Thread::Priority::low);
}

CheckResult fetchFeed(const juce::String& feedUrl)
{
    auto url = feedUrl;
    const auto headers =
        "User-Agent: VIRN-DurEruvoz/" + currentVersion() + " (" + feedPlatformKey + ")\r\n" + "Cache-Control: no-cache";
    const double deadlineMs = msNow() + requestBoundMs;
    for (int hop = 0; hop <= maxRedirects; ++hop)
    {
        if (url.isEmpty() || !isAllowedAddress(url) || updateAbortFlag.load() || msNow() > deadlineMs)
            return {};
        if (!hostNameFound(url) || updateAbortFlag.load())
            return {};
        juce::WebInputStream stream(juce::URL(url), false);
        stream.withExtraHeaders(headers).withConnectionTimeout(connectTimeoutMs).withNumRedirectsToFollow(0);
        TrackedRequest tracked(stream);
        if (!tracked.start())
            return {};
        if (!stream.connect(nullptr) || updateAbortFlag.load())
            return {};
        const int status = stream.getStatusCode();
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        {
            url = resolveLocation(url, stream.getResponseHeaders()["Location"]);
            continue;
        }
        if (status != 200)
            return {};
        juce::MemoryBlock body;
        if (!readCapped(stream, body, deadlineMs) || updateAbortFlag.load())
            return {};
        const auto text = juce::String::fromUTF8(static_cast<const char*>(body.getData()), int(body.getSize()));
        if (text.isEmpty())
            return {};
        return parseFeed(text);
    }
    return {};
}

void checkNowBlocking()
{
    if (updateAbortFlag.load())
    {
        handOver({});
        return;
    }
    handOver(fetchFeed(updateFeedUrl()));
}

void storeCheckResult(const CheckResult& result)
{
    const auto now = nowMs();
    {
        const juce::ScopedLock lock(updateLock());
        auto& s = loadedState();
        s.lastCheck = now;
        if (result.ok)
        {
            s.latest = result.latest;
            s.url = result.url;
            s.notes = result.notes;
            s.lastError.clear();
            s.whatsNewFor = currentVersion();
            s.whatsNew = result.whatsNew;
        }
        else
            s.lastError = unreachableText();
    }
    // One rewrite: a version must never reach the file without its own address and notes. A
    // settings file that cannot be read stays the player's: the answer is kept for this run only.
    juce::NamedValueSet values;
    values.set("updLastCheck", juce::String(now));
    if (result.ok)
    {
        values.set("updLatest", result.latest);
        values.set("updUrl", result.url);
        values.set("updNotes", result.notes);
        values.set("updWhatsNewFor", currentVersion());
        values.set("updWhatsNew", result.whatsNew.joinIntoString("\n"));
    }
    writeUiSettings(values, UnreadableSettings::leave);
}

bool skipVersion(const juce::String& version)
{
    {
        const juce::ScopedLock lock(updateLock());
        loadedState().skip = version;
    }
    const bool kept = writeUiSetting("updSkip", version);
    broadcaster().sendChangeMessage();
    return kept;
}

void shutdownUpdateCheck()
{
    Worker* worker = nullptr;
    {
        const juce::ScopedLock lock(workerLock());
        worker = workerSlot().get();
    }
    if (worker == nullptr)
        updateAbortFlag.exchange(true);
    else if (!worker->stop())
    {
        // Still blocked after the grace: leave it to end by itself rather than hang the exit.
        const juce::ScopedLock lock(workerLock());
        (void)workerSlot().release();
    }
    const juce::ScopedLock lock(updateLock());
    state().running = false;
}

void reloadUpdateState()
{
    const juce::ScopedLock lock(updateLock());
    state() = State();
}

} // namespace virn::update
