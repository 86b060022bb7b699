// The standalone program quitting while its update check waits on a name server that never
// answers: a mount namespace of the program's own gives it a resolver pointing at a silent
// socket of the test (so this needs root; it is skipped otherwise). Nothing leaves the machine.
#include <gtest/gtest.h>

#include "support/SpawnedProcess.h"
#include "support/TempUserFolder.h"
#include "support/XvfbDisplay.h"

#include <csignal>
#include <unistd.h>

namespace
{
using namespace virn::test;

// Runs the command in a mount namespace where the files replace the system's resolver
// configuration and host table.
juce::StringArray withResolver(const juce::File& resolvConf, const juce::File& hosts, const juce::String& program)
{
    return { "/usr/bin/unshare",
             "-m",
             "/bin/sh",
             "-c",
             "mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/hosts && exec \"$0\"",
             program,
             resolvConf.getFullPathName(),
             hosts.getFullPathName() };
}

TEST(StandaloneUpdateCheck, QuitsAtOnceWhileTheFeedsNameLookupHangs)
{
    if (geteuid() != 0 || !juce::File("/usr/bin/unshare").existsAsFile())
        GTEST_SKIP() << "needs root for a mount namespace and the name server's port";
    juce::DatagramSocket nameServer;
    if (!nameServer.bindToPort(53, "127.0.0.1"))
        GTEST_SKIP() << "port 53 is taken";

    TempUserFolder user;
    // A player with rigs who has not seen this version's notes: the check starts with the editor.
    ASSERT_TRUE(user.dir.getChildFile("Rigs").createDirectory().wasOk());
    const auto resolvConf = user.writeText("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    const auto hosts = user.writeText("hosts", "");
    {
        juce::ChildProcess probe;
        ASSERT_TRUE(probe.start(withResolver(resolvConf, hosts, "/bin/true")));
        probe.waitForProcessToFinish(10000);
        if (probe.getExitCode() != 0)
            GTEST_SKIP() << "no mount namespace here";
    }
    for (const char* name : { "VIRN_UPDATE_URL", "VIRN_NO_UPDATE_CHECK", "VIRN_OFFLINE" })
        unsetenv(name);

    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "no Xvfb could be started";
    const auto log = user.dir.getChildFile("program.log");
    SpawnedProcess program(withResolver(resolvConf, hosts, VIRN_STANDALONE), log);
    ASSERT_TRUE(program.started());
    int queries = 0;
    ASSERT_TRUE(waitUntil([&] {
        char packet[512];
        while (nameServer.waitUntilReady(true, 0) == 1 && nameServer.read(packet, sizeof(packet), false) > 0)
            ++queries;
        return queries > 0 || !program.isRunning();
    })) << log.loadFileAsString();
    ASSERT_TRUE(program.isRunning()) << log.loadFileAsString();

    const auto sent = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    ASSERT_TRUE(program.waitForExit(60000)) << log.loadFileAsString();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - sent) / 1000.0;
    EXPECT_EQ(program.exitCode, 0) << log.loadFileAsString();
    // The lookup would go on for half a minute; the quit waited for all of it.
    EXPECT_LT(seconds, 10.0) << "the quit waited for the name lookup";
}

} // namespace
