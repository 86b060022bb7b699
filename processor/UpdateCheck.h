#pragma once

#include "processor/UpdateFeed.h"
#include "processor/UpdateVersion.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace virn::update
{

// What the interface shows of the last check.
struct UpdateInfo
{
    bool available = false;
    juce::String version, url, notes;
};

// The status the About panel shows, read together under the update lock.
struct UpdateStatus
{
    bool running = false;
    juce::String lastError;
    juce::int64 lastCheckMs = 0;
};

// Raised to stop a running update check; the first chain-A processor of a process clears it.
extern std::atomic<bool> updateAbortFlag;

// The process's one broadcaster of update changes; messages arrive on the message thread.
juce::ChangeBroadcaster& broadcaster();

// Any thread (takes the update lock). The cache is read from ui-settings.json once.
UpdateInfo getUpdateInfo();
UpdateStatus getUpdateStatus();
juce::StringArray whatsNewFor(const juce::String& version);
// "updAuto", read from the file on every call; true when missing.
bool autoUpdateCheckEnabled();
// The process is a plug-in validator or one of this program's test programs.
bool isValidatorHost();
// Checks may run: not switched off by VIRN_NO_UPDATE_CHECK or VIRN_OFFLINE, and not inside a
// validator or a test program unless the feed is on this machine (tests serve their own).
bool updateCheckAllowed();
// VIRN_UPDATE_URL when it is https or names this machine, else the maker's https feed.
juce::String updateFeedUrl();
// True for an http(s) address on 127.0.0.1, ::1 or localhost.
bool isLoopbackUrl(const juce::String& url);
// The daily gate: never checked, a day or more ago, or a clock set back by more than a day.
bool dailyCheckDue(juce::int64 lastCheckMs, juce::int64 nowMs);

// Message thread: asks for one check and returns at once; a check already running wins.
void startUpdateCheck(bool force);
// The worker's body: one request, then the hand-over of its result (not when aborted).
void checkNowBlocking();
// One request of the feed, bounded in size, redirects and time; no hand-over. Any thread.
CheckResult fetchFeed(const juce::String& url);
// Message thread: stores a result in the cache and ui-settings.json.
void storeCheckResult(const CheckResult& result);
// Message thread: the update pill's "Skip this version". The version is hidden for this run
// either way; false when ui-settings.json could not keep it for the next.
bool skipVersion(const juce::String& version);
// Stops the background check for good when the last processor goes. Returns within about
// 1.5 s plus the time a cancelled request needs to end, and never later than about 2 s: a
// worker stuck beyond that (in a name lookup) is abandoned rather than waited for.
void shutdownUpdateCheck();
// Forgets the cached state so that the next call reads ui-settings.json again (a different
// user data folder: the tests).
void reloadUpdateState();

} // namespace virn::update
