// Rigs stepped by MIDI program change while the processor plays on a JACK server, as the
// standalone plays it: JUCE's JACK device, the processor player and its MIDI collector, which is
// where the standalone's MIDI inputs land. A JACK client of the test plays a held chord into it
// and records what comes back; each step must fade the old rig out without going over its level.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "support/SpawnedProcess.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
using namespace virn::test;

// The test also passes this string to JUCE as both input and output device name, which is how the
// device finds this client's ports; the two uses must stay equal.
constexpr const char* clientName = "virn-chord";

// Plays a held chord and records what comes back, in the server's process callback.
struct ChordClient
{
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    // One value per frame, the larger magnitude of the two returned channels. It is sized before
    // open(), because the callback indexes it from JACK's thread and a later resize would race
    // with that.
    std::vector<float> recording;
    // Frames processed so far: the callback writes it, the test reads it as its clock and as an
    // index into the recording.
    std::atomic<int64_t> frames { 0 };
    int rate = 48000;

    // Returns false while no server answers, so the test can call it repeatedly until one does.
    // The callback is set before activation, since JACK may run it as soon as the client is
    // active.
    bool open(const juce::String& server)
    {
        jack_status_t status {};
        client = jack_client_open(clientName, jack_options_t(JackNoStartServer | JackServerName), &status,
                                  server.toRawUTF8());
        if (client == nullptr)
            return false;
        out[0] = jack_port_register(client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        out[1] = jack_port_register(client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in[0] = jack_port_register(client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in[1] = jack_port_register(client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(
            client, [](jack_nframes_t n, void* self) { return static_cast<ChordClient*>(self)->process(int(n)); },
            this);
        return jack_activate(client) == 0;
    }

    // Runs on JACK's own thread against a deadline, so it neither allocates nor locks. Past the
    // end of the recording the chord goes on sounding but is no longer stored.
    int process(int n)
    {
        auto* left = static_cast<float*>(jack_port_get_buffer(out[0], jack_nframes_t(n)));
        auto* right = static_cast<float*>(jack_port_get_buffer(out[1], jack_nframes_t(n)));
        const auto* backLeft = static_cast<const float*>(jack_port_get_buffer(in[0], jack_nframes_t(n)));
        const auto* backRight = static_cast<const float*>(jack_port_get_buffer(in[1], jack_nframes_t(n)));
        const int64_t start = frames.load();
        for (int i = 0; i < n; ++i)
        {
            // The phase comes from the absolute frame count, so the sines run on without a click
            // from one period to the next.
            const double s = double(start + i) / rate;
            const double x = 0.08
                             * (std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * s)
                                + std::sin(2.0 * juce::MathConstants<double>::pi * 164.81 * s)
                                + std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * s));
            left[i] = right[i] = float(x);
            if (size_t(start + i) < recording.size())
                recording[size_t(start + i)] = std::max(std::abs(backLeft[i]), std::abs(backRight[i]));
        }
        // Stored after the samples, so a reader that sees this count finds every recorded frame
        // below it already written.
        frames.store(start + n);
        return 0;
    }

    // Covers from up to but not including to, clipped to the recording; an empty range gives 0.
    float maxPeak(int64_t from, int64_t to) const
    {
        float peak = 0.0f;
        for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(to, int64_t(recording.size())); ++i)
            peak = std::max(peak, recording[size_t(i)]);
        return peak;
    }

    // The first frame from `from` on where the output has been below `level` for 0.25 ms, or -1.
    int64_t firstQuietAfter(int64_t from, int64_t to, float level) const
    {
        // At 48000 Hz this is 12 frames. A run is needed because a loud wave also passes through
        // zero for a moment.
        const int64_t span = std::max<int64_t>(1, rate / 4000);
        int64_t run = 0;
        for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(to, int64_t(recording.size())); ++i)
        {
            run = recording[size_t(i)] < level ? run + 1 : 0;
            // The start of the run is returned, not its end: quiet from frame 100 on, the run
            // reaches 12 at frame 111, and 111 - 12 + 1 = 100.
            if (run >= span)
                return i - span + 1;
        }
        return -1;
    }

    ~ChordClient()
    {
        if (client != nullptr)
        {
            // The callback must have stopped before the recording it writes to is destroyed with
            // this object.
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

// The floor keeps silence finite, at -180 dB, where the logarithm of 0 would be minus infinity.
double db(float x) { return 20.0 * std::log10(std::max(1.0e-9, double(x))); }

juce::String rigName(virn::VirnProcessor& processor)
{
    return processor.parameters.state.getProperty("rigName").toString();
}

TEST(StandaloneJack, RigsSteppedByProgramChangeFadeTheOldRigOutAtEachPeriod)
{
    constexpr int rate = 48000;
    const int serverNumber = 91 + juce::Random::getSystemRandom().nextInt(5);
    for (const int period : { 64, 1024 })
    {
        SCOPED_TRACE("period " + juce::String(period));
        const auto server = "virn" + juce::String(serverNumber) + "-" + juce::String(int(getpid()));
        // JUCE's JACK device is given no server name, so this variable leads it to the test's
        // server; it must be set before the device is opened.
        setenv("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const auto jackLog = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getChildFile("jackd-rigstep-" + juce::String(period) + ".log");
        SpawnedProcess jackd({ "/usr/bin/jackd", "--no-realtime", "-t", "10000", "-n", server, "-d", "dummy", "-r",
                               juce::String(rate), "-p", juce::String(period), "-C", "2", "-P", "2" },
                             jackLog);
        ChordClient chord;
        chord.rate = rate;
        // Room for 40 seconds, 1,920,000 frames; each step checks that the recording has not run
        // out.
        chord.recording.assign(size_t(rate) * 40, 0.0f);
        ASSERT_TRUE(jackd.started());
        // The wait also ends when the server dies, so the client is checked separately.
        ASSERT_TRUE(waitUntil([&] { return chord.open(server) || !jackd.isRunning(); }, 30000)
                    && chord.client != nullptr)
            << jackLog.loadFileAsString();

        // Declared ahead of the device manager and the player, so it is destroyed after both.
        virn::VirnProcessor processor(false);
        juce::AudioDeviceManager devices;
        devices.setCurrentAudioDeviceType("JACK", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = clientName;
        setup.sampleRate = rate;
        setup.bufferSize = period;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        // No saved state and no fallback to a default device: a failed open shows up as an error
        // instead of a test on other hardware.
        const auto error = devices.initialise(2, 2, nullptr, false, {}, &setup);
        ASSERT_TRUE(error.isEmpty()) << error;
        ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
        ASSERT_EQ(devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), period);
        juce::AudioProcessorPlayer player;
        player.setProcessor(&processor);
        devices.addAudioCallback(&player);

        // Waits while running the message loop; a plain sleep would hold up whatever needs the
        // message thread.
        const auto pump = [](int ms) {
            const auto end = juce::Time::getMillisecondCounter() + juce::uint32(ms);
            while (juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        };
        const auto framesNow = [&] { return chord.frames.load(); };
        pump(2000);
        ASSERT_GT(framesNow(), 0) << "the server runs the test's client";

        // Clean rigs first, then drive: the steps go up and down in level.
        for (const int program : { 3, 0, 5, 1 })
        {
            const auto before = rigName(processor);
            const int64_t at = framesNow();
            const float oldLevel = chord.maxPeak(at - rate / 2, at);
            const double sent = juce::Time::getMillisecondCounterHiRes();
            auto message = juce::MidiMessage::programChange(1, program);
            // The player's MIDI collector expects seconds on the same millisecond clock, hence the
            // factor.
            message.setTimeStamp(sent * 0.001);
            player.handleIncomingMidiMessage(nullptr, message);
            const auto end = juce::Time::getMillisecondCounter() + 10000;
            while (rigName(processor) == before && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            const double tookMs = juce::Time::getMillisecondCounterHiRes() - sent;
            ASSERT_NE(rigName(processor), before) << "program " << program << " reaches the processor";
            pump(2000);
            const int64_t after = framesNow();
            ASSERT_LT(after, int64_t(chord.recording.size()));
            // The search starts two periods before the message, 128 frames at period 64 and 2048
            // at 1024. Quiet means 5% of the old peak, about 26 dB below it.
            const int64_t bottom = chord.firstQuietAfter(at - 2 * period, after, 0.05f * oldLevel);
            // Stopping at the bottom keeps the new rig, which may be louder, out of the
            // comparison. Without a bottom the range runs to the end.
            const float toBottom = chord.maxPeak(at - 2 * period, bottom >= 0 ? bottom : after);
            const float newLevel = chord.maxPeak(after - rate / 2, after);
            std::printf("[jack] period %4d program %d (%s): %.1f ms to change, old %.1f dB, to the fade's bottom "
                        "%.1f dB (%.1f ms after the message), new %.1f dB\n",
                        period, program, rigName(processor).toRawUTF8(), tookMs, db(oldLevel), db(toBottom),
                        bottom >= 0 ? 1000.0 * double(bottom - at) / rate : -1.0, db(newLevel));
            // An old rig at or below -40 dB gives no useful level to compare with, so its step is
            // not judged.
            if (oldLevel > 0.01f)
            {
                EXPECT_GE(bottom, 0) << "program " << program << ": the change fades the chain out";
                // 1 dB is a factor of about 1.12: an old peak of 0.200 allows just under 0.224
                // during the fade.
                EXPECT_LT(db(toBottom) - db(oldLevel), 1.0) << "program " << program << ": dB over the old rig";
            }
            EXPECT_LT(tookMs, 10000.0);
        }
        // The callback goes first, so the audio thread no longer calls the player when its
        // processor is taken away.
        devices.removeAudioCallback(&player);
        player.setProcessor(nullptr);
        devices.closeAudioDevice();
    }
}

} // namespace
