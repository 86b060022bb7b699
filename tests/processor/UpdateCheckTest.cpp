#include "processor/UpdateCheck.h"
#include "storage/UserDataStore.h"
#include "support/FileSizeLimit.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace virn;
using namespace virn::update;

namespace
{
juce::String feed(const juce::String& latest, const juce::String& url = "https://example.com/VIRN.zip")
{
    return "{\"latest\":\"" + latest + "\",\"url\":\"" + url + "\",\"notes\":\"Faster\"}";
}

// A user data folder of its own and the cache forgotten, so each test starts from nothing.
struct FreshUserData
{
    FreshUserData()
    {
        folder.createDirectory();
        setenv("VIRN_USER_DIR", folder.getFullPathName().toRawUTF8(), 1);
        reloadUpdateState();
        updateAbortFlag.store(false);
    }
    ~FreshUserData()
    {
        unsetenv("VIRN_USER_DIR");
        unsetenv("VIRN_UPDATE_URL");
        reloadUpdateState();
        updateAbortFlag.store(false);
        folder.deleteRecursively();
    }
    juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("virn-upd", "");
};

template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}
} // namespace

TEST(UpdateVersions, CompareAndValidate)
{
    EXPECT_EQ(currentVersion(), "1.76.51");
    EXPECT_EQ(compareVersions("1.76", "1.76.0"), 0);
    EXPECT_EQ(compareVersions("1.9", "1.10"), -1);
    EXPECT_EQ(compareVersions("V2", "1.99.99"), 1);
    EXPECT_EQ(compareVersions("1.76.51", "V1.76.51.0"), 0);
    for (const char* valid : { "1.76.51", "V1.2", " v3 " })
        EXPECT_TRUE(isValidVersion(valid)) << valid;
    for (const char* invalid : { "", "v", "1..2", ".1", "1.", "1.2a", "123456789012345678901" })
        EXPECT_FALSE(isValidVersion(invalid)) << invalid;
    // A part too long for 64 bits still compares without overflowing.
    EXPECT_EQ(compareVersions("99999999999999999999", "1"), 1);
}

// Parts beyond 64 bits compare by their value too: read as saturated integers, every part past
// 9223372036854775807 was the same number, so a feed naming a later one of them than the
// version the player skipped offered nothing.
TEST(UpdateVersions, PartsOfAnyLengthCompareByValue)
{
    const struct
    {
        const char *a, *b;
        int order;
    } cases[] = {
        { "99999999999999999999", "99999999999999999998", 1 },
        { "18446744073709551616", "18446744073709551617", -1 },
        { "9223372036854775808", "9223372036854775807", 1 },
        { "1.99999999999999999999", "1.99999999999999999998", 1 },
        { "00000000000000000007", "7", 0 },
        { "1.007", "1.7", 0 },
        { "1.0.0.0", "1", 0 },
        { "2", "1.99999999999999999999", 1 },
        { "99999999999999999999.1", "99999999999999999999", 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(UpdateFeed, ReadsTheSectionOfThisSystemAndCleansTheNotes)
{
    const auto version = currentVersion();
    auto r = parseFeed("{\"latest\":\"1.79\",\"url\":\"https://a/b\",\"linux\":{\"latest\":\"1.80\"},"
                       "\"whatsnew\":{\"V"
                       + version + ".0\":\"- one\\r\\n*  two\\r\\n\\t\"}}");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.latest, "1.80");
    EXPECT_EQ(r.whatsNew, juce::StringArray({ "one", "two" }));

    r = parseFeed("{\"latest\":\"1.79\",\"url\":\"https://a/b\",\"linux\":5}");
    EXPECT_EQ(r.latest, "1.79") << "a section that is not an object is ignored";
    EXPECT_FALSE(parseFeed(feed("1.80", "http://example.com/VIRN.zip")).ok) << "plain http download";
    EXPECT_FALSE(parseFeed("[1,2]").ok);
    EXPECT_FALSE(parseFeed(juce::String::repeatedString("[", 100000)).ok) << "deep nesting is refused, not recursed";

    juce::Array<juce::var> many;
    for (int i = 0; i < 30; ++i)
        many.add(juce::String::repeatedString("x", 200));
    const auto lines = cleanNoteLines(many);
    EXPECT_EQ(lines.size(), maxNoteLines);
    EXPECT_EQ(lines[0].length(), maxNoteColumns);
}

// Fields of the wrong type: a number or a switch reads as its text, an object or a list as no
// text at all, never as the framework's placeholder for them.
TEST(UpdateFeed, FieldsOfOtherTypesReadAsTheirTextOrNone)
{
    const struct
    {
        const char* notes;
        const char* read;
    } cases[] = { { "\"Faster\"", "Faster" }, { "42", "42" },         { "true", "1" }, { "null", "" },
                  { "{\"x\":1}", "" },        { "[\"a\",\"b\"]", "" } };
    for (const auto& c : cases)
    {
        const auto r =
            parseFeed("{\"latest\":\"1.90\",\"url\":\"https://a/b\",\"notes\":" + juce::String(c.notes) + "}");
        EXPECT_TRUE(r.ok) << c.notes;
        EXPECT_EQ(r.notes, juce::String(c.read)) << c.notes;
        const auto inSection = parseFeed("{\"latest\":\"1.90\",\"url\":\"https://a/b\",\"notes\":\"root\",\"linux\":{"
                                         "\"notes\":"
                                         + juce::String(c.notes) + "}}");
        EXPECT_EQ(inSection.notes, juce::String(c.read)) << c.notes << " in the system's section";
    }
    EXPECT_FALSE(parseFeed("{\"latest\":{\"v\":\"1.90\"},\"url\":\"https://a/b\"}").ok);
    EXPECT_FALSE(parseFeed("{\"latest\":\"1.90\",\"url\":[\"https://a/b\"]}").ok);
}

TEST(UpdateCheck, FeedServedOnLoopbackNewerSameOlder)
{
    FreshUserData data;
    juce::String latest;
    test::LoopbackHttpServer server([&](const juce::String&) {
        test::LoopbackHttpServer::Reply reply;
        reply.body = feed(latest);
        return reply;
    });
    const struct
    {
        const char* latest;
        bool available;
    } cases[] = { { "1.80", true }, { "1.76.51", false }, { "1.70", false } };
    for (const auto& c : cases)
    {
        latest = c.latest;
        const auto result = fetchFeed(server.url("/version.json"));
        ASSERT_TRUE(result.ok) << c.latest;
        storeCheckResult(result);
        const auto info = getUpdateInfo();
        EXPECT_EQ(info.available, c.available) << c.latest;
        EXPECT_EQ(info.version, c.latest);
    }
    EXPECT_EQ(readUiSetting("updLatest").toString(), "1.70");
    EXPECT_TRUE(readUiSetting("updLastCheck").toString().getLargeIntValue() > 0);

    // Skipping 1.80 hides it; 1.81 is offered again.
    latest = "1.80";
    storeCheckResult(fetchFeed(server.url("/")));
    skipVersion("1.80");
    EXPECT_FALSE(getUpdateInfo().available);
    latest = "1.81";
    storeCheckResult(fetchFeed(server.url("/")));
    EXPECT_TRUE(getUpdateInfo().available);

    // A failure keeps what an earlier check found and says so.
    storeCheckResult({});
    EXPECT_TRUE(getUpdateInfo().available);
    EXPECT_TRUE(getUpdateStatus().lastError.startsWith("Couldn't reach "));
}

// A disk that fills while an answer is stored: the version, its download address and its notes
// reach ui-settings.json together or not at all. Written key by key, the new version went in
// with the previous version's download address, which the pill then offered after a restart.
TEST(UpdateCheck, AStoredAnswerReachesTheSettingsWholeOrNotAtAll)
{
    FreshUserData data;
    CheckResult earlier;
    earlier.ok = true;
    earlier.latest = "1.80";
    earlier.url = "https://example.com/1.80.zip";
    earlier.notes = "Older";
    earlier.whatsNew = { "old notes" };
    storeCheckResult(earlier);
    const auto file = data.folder.getChildFile("ui-settings.json");
    ASSERT_TRUE(file.existsAsFile());

    CheckResult newer = earlier;
    newer.latest = "1.90";
    newer.url = "https://example.com/downloads/VIRN-1.90-linux.zip";
    newer.notes = "Newer and faster";
    newer.whatsNew = { "new notes, a longer line than before" };
    {
        // Room for a rewrite of the same size, none for the longer answer.
        const test::FileSizeLimit full(rlim_t(file.getSize() + 1));
        storeCheckResult(newer);
    }
    const auto latest = readUiSetting("updLatest").toString(), url = readUiSetting("updUrl").toString(),
               notes = readUiSetting("updNotes").toString(), lines = readUiSetting("updWhatsNew").toString();
    const bool old = latest == "1.80" && url == earlier.url && notes == earlier.notes && lines == "old notes";
    const bool all = latest == "1.90" && url == newer.url && notes == newer.notes && lines == newer.whatsNew[0];
    EXPECT_TRUE(old || all) << file.loadFileAsString();
}

// The daily check's answer arriving while the settings file is damaged (cut short by hand): the
// answer holds for this run, and the file is left as it is for the player instead of being
// replaced by the check's own keys a few seconds after the start.
TEST(UpdateCheck, AnAnswerLeavesADamagedSettingsFileAsItIs)
{
    FreshUserData data;
    const auto file = data.folder.getChildFile("ui-settings.json");
    const juce::String damaged = "{\r\n  \"setlist\": \"u:Alpha\",\r\n  \"showTips\": false,\r\n  \"inputSetup\": {";
    ASSERT_TRUE(file.replaceWithText(damaged, false, false, nullptr));
    CheckResult found;
    found.ok = true;
    found.latest = "99.0";
    found.url = "https://example.com/99.zip";
    storeCheckResult(found);
    EXPECT_TRUE(getUpdateInfo().available);
    EXPECT_EQ(file.loadFileAsString(), damaged);
    EXPECT_FALSE(data.folder.getChildFile("ui-settings.json.bak").exists());
}

// A first start on a machine that cannot reach the feed stores the time of its failed check
// (the daily gate needs it) and nothing else. The next start read that time back as a check that
// had answered, and the About panel told the player "Up to date" although no check ever had.
TEST(UpdateCheck, AFailedCheckIsStillAFailureAfterARestart)
{
    FreshUserData data;
    storeCheckResult({});
    ASSERT_TRUE(getUpdateStatus().lastError.startsWith("Couldn't reach "));
    reloadUpdateState();
    EXPECT_GT(getUpdateStatus().lastCheckMs, 0);
    EXPECT_EQ(getUpdateStatus().lastError, juce::String("Couldn't reach www.virnrigplayer.com (will try again later)"));

    // Once a check has answered, a restart shows no failure.
    CheckResult answered;
    answered.ok = true;
    answered.latest = currentVersion();
    answered.url = "https://example.com/VIRN.zip";
    storeCheckResult(answered);
    reloadUpdateState();
    EXPECT_TRUE(getUpdateStatus().lastError.isEmpty()) << getUpdateStatus().lastError;
    EXPECT_GT(getUpdateStatus().lastCheckMs, 0);
}

// Notes read back from a settings file that was edited by hand, or written by anyone, keep the
// bounds of a stored answer: megabytes of lines would make a card of twenty thousand rows, its
// GOT IT far below the editor, and a tooltip of a megabyte.
TEST(UpdateCheck, NotesReadBackFromTheSettingsKeepTheBoundsOfAnAnswer)
{
    FreshUserData data;
    juce::NamedValueSet values;
    values.set("updLatest", "99.0");
    values.set("updUrl", "https://example.com/VIRN.zip");
    values.set("updNotes", juce::String::repeatedString("n", 1 << 20));
    values.set("updWhatsNewFor", currentVersion());
    juce::StringArray many;
    for (int i = 0; i < 20000; ++i)
        many.add("line " + juce::String(i) + " " + juce::String::repeatedString("x", i % 3 == 0 ? 200 : 10) + " ");
    values.set("updWhatsNew", many.joinIntoString("\n"));
    ASSERT_TRUE(writeUiSettings(values));
    reloadUpdateState();

    const auto lines = whatsNewFor(currentVersion());
    ASSERT_EQ(lines.size(), maxNoteLines);
    EXPECT_EQ(lines[0], "line 0 " + juce::String::repeatedString("x", maxNoteColumns - 7));
    EXPECT_EQ(lines[1], many[1]) << "a short line as it was stored";
    for (const auto& line : lines)
        EXPECT_LE(line.length(), maxNoteColumns);
    EXPECT_EQ(getUpdateInfo().notes.length(), maxFeedCharacters);
    EXPECT_TRUE(getUpdateInfo().available);
}

TEST(UpdateCheck, StopsReadingPastTheCapAndRefusesPlainHttpRedirects)
{
    FreshUserData data;
    constexpr juce::int64 hugeBody = 256ll << 20;
    test::LoopbackHttpServer server([&](const juce::String& path) {
        test::LoopbackHttpServer::Reply reply;
        if (path == "/huge")
            reply.paddingBytes = hugeBody;
        else if (path == "/to-http")
            reply.head = "HTTP/1.1 302 Found\r\nLocation: http://example.invalid/version.json\r\n";
        else if (path == "/to-local")
            reply.head = "HTTP/1.1 302 Found\r\nLocation: /version.json\r\n";
        else if (path == "/loop")
            reply.head = "HTTP/1.1 302 Found\r\nLocation: /loop\r\n";
        else if (path == "/missing")
            reply.head = "HTTP/1.1 404 Not Found\r\n";
        else
            reply.body = feed("1.90");
        if (path != "/version.json" && path != "/huge")
            reply.body = {};
        return reply;
    });

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE(fetchFeed(server.url("/huge")).ok);
    EXPECT_LT(server.bytesSent(), hugeBody / 4) << "the reader stopped instead of taking the whole response";
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 20000.0);

    EXPECT_FALSE(fetchFeed(server.url("/to-http")).ok);
    EXPECT_TRUE(fetchFeed(server.url("/to-local")).ok) << "a redirect within the same host is followed";
    const int before = server.connections();
    EXPECT_FALSE(fetchFeed(server.url("/loop")).ok);
    EXPECT_LE(server.connections() - before, 4) << "at most a few redirects";
    EXPECT_FALSE(fetchFeed(server.url("/missing")).ok);
    EXPECT_FALSE(fetchFeed("http://example.com/version.json").ok) << "plain http off this machine is never asked";
}

// A server that sends its answer just fast enough never to count as stalled (a little over 100
// bytes a second) would keep the check running, and CHECK NOW dead, for the minute the capped
// read takes. The whole request has a bound of its own, also when each byte comes slowly: a
// read that waited for a whole chunk of the answer at that pace ran half a minute past it.
TEST(UpdateCheck, AnAnswerDrippedFasterThanAStallIsCutOffInTime)
{
    FreshUserData data;
    for (const int bytesPerSecond : { 1000, 120 })
    {
        test::LoopbackHttpServer server([bytesPerSecond](const juce::String&) {
            test::LoopbackHttpServer::Reply reply;
            reply.paddingBytes = 1 << 20;
            reply.paddingPerSecond = bytesPerSecond;
            return reply;
        });
        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE(fetchFeed(server.url("/version.json")).ok);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        EXPECT_LT(seconds, 22.0) << bytesPerSecond << " bytes a second";
        EXPECT_LT(server.bytesSent(), 40000) << "reading went on until the cap";
    }
}

TEST(UpdateCheck, FeedAddressRules)
{
    FreshUserData data;
    EXPECT_TRUE(updateFeedUrl().startsWith("https://"));
    setenv("VIRN_UPDATE_URL", "http://example.com/version.json", 1);
    EXPECT_TRUE(updateFeedUrl().startsWith("https://")) << "a plain http feed elsewhere falls back";
    setenv("VIRN_UPDATE_URL", "http://127.0.0.1@example.com/version.json", 1);
    EXPECT_TRUE(updateFeedUrl().startsWith("https://"));
    setenv("VIRN_UPDATE_URL", "http://127.0.0.1:8123/v.json", 1);
    EXPECT_EQ(updateFeedUrl(), "http://127.0.0.1:8123/v.json");
    EXPECT_TRUE(isValidatorHost()) << "the test program counts as a validator";
    EXPECT_TRUE(updateCheckAllowed()) << "but may ask a feed on this machine";
    unsetenv("VIRN_UPDATE_URL");
    EXPECT_FALSE(updateCheckAllowed()) << "never the internet from a test";
}

TEST(UpdateCheck, DailyGate)
{
    const juce::int64 now = 1800000000000, day = 86400000;
    EXPECT_TRUE(dailyCheckDue(0, now));
    EXPECT_TRUE(dailyCheckDue(now - day, now));
    EXPECT_FALSE(dailyCheckDue(now - day + 1, now));
    EXPECT_FALSE(dailyCheckDue(now + day, now));
    EXPECT_TRUE(dailyCheckDue(now + day + 1, now)) << "a clock set back by more than a day";

    FreshUserData data;
    test::LoopbackHttpServer server([](const juce::String&) {
        test::LoopbackHttpServer::Reply reply;
        reply.body = feed("1.80");
        return reply;
    });
    setenv("VIRN_UPDATE_URL", server.url("/version.json").toRawUTF8(), 1);
    writeUiSetting("updLastCheck", juce::String(juce::Time::currentTimeMillis() - 1000));
    reloadUpdateState();
    startUpdateCheck(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(server.connections(), 0) << "checked a second ago: the automatic check waits";
    EXPECT_FALSE(getUpdateStatus().running);

    startUpdateCheck(true);
    ASSERT_TRUE(pumpUntil([] { return getUpdateInfo().available; }, 20000));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_TRUE(pumpUntil([] { return !getUpdateStatus().running; }, 5000));

    writeUiSetting("updAuto", false);
    writeUiSetting("updLastCheck", juce::String(0));
    reloadUpdateState();
    startUpdateCheck(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(server.connections(), 1) << "automatic checks switched off";
}

TEST(UpdateCheck, StoppingDuringAHangingRequestIsBoundedAndStoresNothing)
{
    FreshUserData data;
    test::LoopbackHttpServer server([](const juce::String&) {
        test::LoopbackHttpServer::Reply reply;
        reply.stall = true;
        return reply;
    });
    setenv("VIRN_UPDATE_URL", server.url("/version.json").toRawUTF8(), 1);
    startUpdateCheck(true);
    ASSERT_TRUE(pumpUntil([&] { return server.connections() > 0; }, 10000));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    shutdownUpdateCheck();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 8000.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_TRUE(readUiSetting("updLastCheck").isVoid()) << "an aborted check stores nothing";
    EXPECT_FALSE(getUpdateStatus().running);
}
