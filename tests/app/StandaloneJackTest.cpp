// The standalone program on a real audio server: the test starts a JACK server with its dummy
// driver, plays a phrase into the program from a JACK client of its own and records what comes
// back. The recording is finite, not silent, and late by the latency the program reports (plus
// whole JACK periods of the graph).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include "processor/VirnProcessor.h"
#include "storage/UserFolders.h"
#include "support/SpawnedProcess.h"
#include "support/XvfbDisplay.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

namespace
{
using namespace virn::test;

constexpr int period = 256;
constexpr const char* clientName = "virn-phrase";

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

// Plays `phrase` from its start and records as many frames, in the server's process callback.
struct PhraseClient
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in = nullptr;
    std::vector<float> phrase, recording;
    std::atomic<int64_t> frame { -1 }; // -1: not playing yet
    std::atomic<int64_t> cycles { 0 }; // frames the server has run this client for
    std::atomic<bool> probing { false };
    std::atomic<double> probeEnergy { 0.0 }; // what came back while probing
    int rate = 48000;

    bool open(const juce::String& server)
    {
        jack_status_t status {};
        client = jack_client_open(clientName, jack_options_t(JackNoStartServer | JackServerName), &status,
                                  server.toRawUTF8());
        if (client == nullptr)
            return false;
        out[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        out[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(
            client, [](jack_nframes_t n, void* self) { return static_cast<PhraseClient*>(self)->process(int(n)); },
            this);
        return jack_activate(client) == 0;
    }

    int process(int n)
    {
        auto* left = static_cast<float*>(jack_port_get_buffer(out[0], jack_nframes_t(n)));
        auto* right = static_cast<float*>(jack_port_get_buffer(out[1], jack_nframes_t(n)));
        const auto* input = static_cast<const float*>(jack_port_get_buffer(in, jack_nframes_t(n)));
        const int64_t start = frame.load();
        if (probing.load())
        {
            // A short pluck every half second, for as long as the test waits for an answer.
            const int64_t first = cycles.load();
            double energy = probeEnergy.load();
            for (int i = 0; i < n; ++i)
            {
                const int64_t within = (first + i) % (rate / 2);
                const double t = double(within) / rate;
                left[i] = right[i] =
                    within < rate / 8
                        ? float(0.3 * std::exp(-12.0 * t) * std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * t))
                        : 0.0f;
                energy += double(input[i]) * input[i];
            }
            probeEnergy.store(energy);
            cycles.fetch_add(n);
            return 0;
        }
        for (int i = 0; i < n; ++i)
        {
            const int64_t f = start + i;
            const float x = start >= 0 && f < int64_t(phrase.size()) ? phrase[size_t(f)] : 0.0f;
            left[i] = right[i] = x;
            if (start >= 0 && f < int64_t(recording.size()))
                recording[size_t(f)] = input[i];
        }
        if (start >= 0)
            frame.store(start + n);
        cycles.fetch_add(n);
        return 0;
    }

    ~PhraseClient()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

// Three plucked notes after half a second of silence: a decaying tone with its harmonics.
std::vector<float> makePhrase(int rate, int& onset)
{
    std::vector<float> x(size_t(rate) * 5, 0.0f);
    onset = rate / 2;
    const double notes[] = { 196.0, 246.94, 293.66 };
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < rate; ++i)
        {
            const double t = double(i) / rate, env = std::exp(-3.0 * t);
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * juce::MathConstants<double>::pi * notes[k] * h * t) / h;
            x[size_t(onset + k * rate + i)] = float(0.3 * env * v);
        }
    return x;
}

// Where a note comes back: the first sample above a small share of the first note's peak.
int noteArrival(const std::vector<float>& y, int from, int length, float share)
{
    float peak = 0.0f;
    for (int i = from; i < from + length && size_t(i) < y.size(); ++i)
        peak = std::max(peak, std::abs(y[size_t(i)]));
    for (int i = from; i < from + length && size_t(i) < y.size(); ++i)
        if (std::abs(y[size_t(i)]) > share * peak)
            return i;
    return -1;
}

struct Trip
{
    int reported = -1;  // the latency the program printed for its device
    int processor = -1; // the processor's own latency at that rate, built in this process
    int arrival = -1;   // samples from the phrase's first note to its return
    double energy = 0.0;
    bool finite = true;
    juce::String log;
    juce::String settings;  // the settings file while the program ran
    juce::String deviceLog; // the audio-device log
    bool cpuGuard = false;  // the program's CPU guard switched its chain to LITE while it ran
};

// One run: a JACK server at the rate, the program on it, the phrase played once through it.
Trip playThrough(int rate)
{
    Trip trip;
    const auto server = "virn-test-" + juce::String(int(getpid())) + "-" + juce::String(rate);
    setenv("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const auto jackLog = testHome().getChildFile("jackd-" + juce::String(rate) + ".log");
    // A loaded machine (the whole test suite runs beside this) must not make the server drop a
    // client that is late for a cycle: a long client time-out.
    SpawnedProcess jackd({ "/usr/bin/jackd", "--no-realtime", "-t", "10000", "-n", server, "-d", "dummy", "-r",
                           juce::String(rate), "-p", juce::String(period), "-C", "2", "-P", "2" },
                         jackLog);
    PhraseClient phrase;
    phrase.rate = rate;
    if (!jackd.started() || !waitUntil([&] { return phrase.open(server) || !jackd.isRunning(); })
        || phrase.client == nullptr)
    {
        trip.log = "no JACK server: " + jackLog.loadFileAsString();
        return trip;
    }
    int onset = 0;
    phrase.phrase = makePhrase(rate, onset);
    phrase.recording.assign(phrase.phrase.size(), 0.0f);

    // The program opens the test's client as its audio device, with its input unmuted.
    const auto settings = virn::configFolder().getChildFile("VIRN Rig Player.settings");
    settings.getParentDirectory().createDirectory();
    settings.replaceWithText(
        juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                     "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"")
        + clientName + "\" audioInputDeviceName=\"" + clientName + "\" audioDeviceRate=\"" + juce::String(rate)
        + ".0\" audioDeviceBufferSize=\"" + juce::String(period)
        + "\"/></VALUE>\n  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n");
    // The program's event log, where its CPU guard says when it had to lighten the chain.
    const auto cabLog = virn::stateFolder().getChildFile("Logs/VIRN-cab.log");
    cabLog.deleteFile();
    const auto playerLog = testHome().getChildFile("player-" + juce::String(rate) + ".log");
    SpawnedProcess player({ VIRN_STANDALONE }, playerLog);
    if (!waitUntil([&] { return playerLog.loadFileAsString().contains("Audio device:") || !player.isRunning(); },
                   120000))
    {
        trip.log = playerLog.loadFileAsString();
        return trip;
    }
    trip.log = playerLog.loadFileAsString();
    const auto line = trip.log.fromFirstOccurrenceOf("Audio device:", false, false);
    if (!line.contains("(JACK)"))
        return trip;
    trip.reported = line.fromFirstOccurrenceOf("latency ", false, false).getIntValue();

    virn::VirnProcessor direct(false);
    direct.setPlayConfigDetails(2, 2, rate, period);
    direct.prepareToPlay(rate, period);
    trip.processor = direct.getLatencySamples();

    // The program may still be loading its rig when its device opens, and a loaded machine makes
    // that slow: short plucks go out until the rig answers them. Then the chain settles and the
    // probe's tail dies away (counted on the server's clock, so a loaded machine cannot shorten
    // it), and the phrase plays once.
    phrase.probing.store(true);
    const bool answered = waitUntil([&] { return phrase.probeEnergy.load() > 1.0e-3; }, 60000);
    phrase.probing.store(false);
    if (!answered)
    {
        trip.log = "no answer to the probe; ports connected: in " + juce::String(jack_port_connected(phrase.in))
                   + ", out " + juce::String(jack_port_connected(phrase.out[0])) + "\n" + playerLog.loadFileAsString();
        return trip;
    }
    const int64_t settledAt = phrase.cycles.load() + int64_t(rate) * 2;
    if (!waitUntil([&] { return phrase.cycles.load() >= settledAt; }, 60000))
        return trip;
    phrase.frame.store(0);
    waitUntil([&] { return phrase.frame.load() >= int64_t(phrase.recording.size()); }, 60000);
    const auto deviceLog = virn::stateFolder().getChildFile("Logs/VIRN-audio.log");
    waitUntil([&] { return deviceLog.loadFileAsString().contains(clientName); }, 10000);
    trip.deviceLog = deviceLog.loadFileAsString();
    trip.settings = settings.loadFileAsString();
    player.stop();
    jack_deactivate(phrase.client);
    trip.cpuGuard = cabLog.loadFileAsString().contains("CPU guard");

    for (const float v : phrase.recording)
    {
        trip.finite = trip.finite && std::isfinite(v);
        trip.energy += double(v) * v;
    }
    const int arrived = noteArrival(phrase.recording, onset, rate / 2, 0.01f);
    trip.arrival = arrived < 0 ? -1 : arrived - onset;
    return trip;
}

// Distance of a to b, counting whole JACK periods as nothing: the graph may run the program and
// the test's client in one cycle or a period apart, and not the same way on every run.
int moduloPeriod(int a, int b)
{
    const int d = ((a - b) % period + period) % period;
    return std::min(d, period - d);
}

TEST(StandaloneJack, PlaysAPhraseThroughTheRigWithItsReportedLatency)
{
    // A display of the test's own, so that the program runs with its editor, which keeps the
    // device defaults and the audio-device log.
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    const Trip native = playThrough(48000);
    const Trip resampled = playThrough(44100);
    for (const auto* trip : { &native, &resampled })
    {
        ASSERT_GE(trip->reported, 0) << trip->log;
        EXPECT_EQ(trip->reported, trip->processor) << "the program reports its processor's latency";
        EXPECT_TRUE(trip->finite);
        EXPECT_GT(trip->energy, 1.0) << "the rig played the phrase back\n" << trip->log;
        ASSERT_GE(trip->arrival, 0) << trip->log;
    }
    // At the chain's own rate the program reports no resampling, only the few samples of the
    // capture oversampler's filters, and the phrase comes back within the graph's periods and the
    // first samples of the rig's own attack.
    EXPECT_LE(native.reported, 5) << "no resampling at the chain's own rate";
    // The small-buffer defaults were tried once (JACK offers only its own period), and the
    // device was logged.
    EXPECT_TRUE(native.settings.contains("name=\"bufferDefaulted\" val=\"1\"")) << native.settings;
    EXPECT_TRUE(native.settings.contains("buf128:JACK:")) << native.settings;
    EXPECT_TRUE(native.deviceLog.contains("  device '" + juce::String(clientName) + "' buffer 256 sr 48000"))
        << native.deviceLog;
    std::printf("arrivals: %d at 48 kHz, %d at 44.1 kHz (reported %d; CPU guard %d, %d)\n", native.arrival,
                resampled.arrival, resampled.reported, int(native.cpuGuard), int(resampled.cpuGuard));
    // A machine too loaded for the program (the whole suite beside it under a sanitizer) makes its
    // CPU guard switch the chain to LITE, which plays the amps without oversampling and so
    // changes the delay the program reported when its device opened.
    if (native.cpuGuard || resampled.cpuGuard)
        GTEST_SKIP() << "the program's CPU guard lightened the chain while it played: where the sound comes "
                        "back was not measured";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitized program misses JACK's deadlines beside the whole suite, and the dummy driver
    // then shifts where the sound comes back; the samples themselves are the Release tree's.
    GTEST_SKIP() << "where the sound comes back is measured in the Release tree";
#endif
    EXPECT_LE(moduloPeriod(native.arrival, native.reported), 24) << "arrival " << native.arrival;
    // At 44.1 kHz the program announces the delay of its capture resampling (the default rig's
    // built-in amp plays its capture, made at 48 kHz), and the sound comes back within it.
    EXPECT_GT(resampled.reported, 0);
    const int extra = ((resampled.arrival - native.arrival) % period + period) % period;
    EXPECT_LE(std::min(extra, period - extra), resampled.reported + 12)
        << "arrivals " << native.arrival << " at 48 kHz and " << resampled.arrival << " at 44.1 kHz";
}

} // namespace

// The audio server goes away while the program plays (the player closed it, or it crashed): the
// program keeps running, says in its audio-device log that the device runs at no rate any more,
// and quits cleanly. Its next start on a server at another rate and block opens the same device
// the player chose, at the server's rate, and plays.
TEST(StandaloneJack, KeepsTheDeviceChoiceWhenTheServerGoesAwayAndComesBackAtAnotherRate)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    const auto server = "virn-test-" + juce::String(int(getpid())) + "-away";
    setenv("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const auto settings = virn::configFolder().getChildFile("VIRN Rig Player.settings");
    const auto deviceLog = virn::stateFolder().getChildFile("Logs/VIRN-audio.log");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(settings.replaceWithText(
        juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                     "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"")
            + clientName + "\" audioInputDeviceName=\"" + clientName
            + "\" audioDeviceRate=\"48000.0\"/></VALUE>\n  <VALUE name=\"shouldMuteInput\" "
              "val=\"0\"/>\n</PROPERTIES>\n",
        false, false, nullptr));
    deviceLog.deleteFile();

    struct Run
    {
        juce::String started; // the program's word on its device
        bool answered = false;
    };
    // A server at the rate and period, the test's client on it, the program on that client.
    const auto startOn = [&](int rate, int frames, const juce::String& name, std::unique_ptr<SpawnedProcess>& jackd,
                             std::unique_ptr<PhraseClient>& phrase, std::unique_ptr<SpawnedProcess>& player) {
        Run run;
        jackd = std::make_unique<SpawnedProcess>(
            juce::StringArray { "/usr/bin/jackd", "--no-realtime", "-t", "10000", "-n", server, "-d", "dummy", "-r",
                                juce::String(rate), "-p", juce::String(frames), "-C", "2", "-P", "2" },
            testHome().getChildFile("jackd-" + name + ".log"));
        phrase = std::make_unique<PhraseClient>();
        phrase->rate = rate;
        if (!jackd->started() || !waitUntil([&] { return phrase->open(server) || !jackd->isRunning(); })
            || phrase->client == nullptr)
            return run;
        const auto log = testHome().getChildFile("player-" + name + ".log");
        log.deleteFile();
        player = std::make_unique<SpawnedProcess>(juce::StringArray { VIRN_STANDALONE }, log);
        waitUntil([&] { return log.loadFileAsString().contains("Audio device:") || !player->isRunning(); });
        run.started = log.loadFileAsString();
        phrase->probing.store(true);
        run.answered = waitUntil([&] { return phrase->probeEnergy.load() > 1.0e-3; }, 60000);
        phrase->probing.store(false);
        return run;
    };

    std::unique_ptr<SpawnedProcess> jackd, player;
    std::unique_ptr<PhraseClient> phrase;
    const auto first = startOn(48000, 256, "before", jackd, phrase, player);
    ASSERT_TRUE(first.started.contains("Audio device: " + juce::String(clientName) + " (JACK) at 48000 Hz"))
        << first.started;
    EXPECT_TRUE(first.answered) << first.started;
    ASSERT_TRUE(waitUntil([&] { return deviceLog.loadFileAsString().contains("buffer 256 sr 48000"); }, 30000))
        << deviceLog.loadFileAsString();

    jackd->stop();
    EXPECT_TRUE(waitUntil([&] { return deviceLog.loadFileAsString().contains("buffer 0 sr 0"); }, 30000))
        << deviceLog.loadFileAsString();
    EXPECT_TRUE(player->isRunning()) << "the program outlives its audio server";
    ASSERT_EQ(kill(player->pid, SIGTERM), 0);
    ASSERT_TRUE(player->waitForExit(20000));
    EXPECT_EQ(player->exitCode, 0);
    const auto kept = settings.loadFileAsString();
    EXPECT_TRUE(kept.contains("audioOutputDeviceName=\"" + juce::String(clientName) + "\"")) << kept;
    EXPECT_TRUE(kept.contains("audioInputDeviceName=\"" + juce::String(clientName) + "\"")) << kept;
    phrase = nullptr;

    const auto second = startOn(44100, 512, "after", jackd, phrase, player);
    EXPECT_TRUE(
        second.started.contains("Audio device: " + juce::String(clientName) + " (JACK) at 44100 Hz, 512 samples"))
        << second.started;
    EXPECT_TRUE(second.answered) << second.started;
    EXPECT_TRUE(waitUntil([&] { return deviceLog.loadFileAsString().contains("buffer 512 sr 44100"); }, 30000))
        << deviceLog.loadFileAsString();
    player->stop();
    phrase = nullptr;
}
