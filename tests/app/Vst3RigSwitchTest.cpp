// The VST3 bundle changing rigs while a host plays it, the host's audio on a thread of its own
// at the pace of a real device: state restores and MIDI program changes while a chord rings and
// in silence, a restore from a thread that is not the message thread, a restore just after the
// host stopped asking for blocks, and a rig change while the host bypasses the plug-in. The
// change must not hang the calling thread, and the blocks around it must not come out louder
// than the rig that played before it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

using virn::test::hostStateHolding;
using virn::test::loadVst3Bundle;

// The rig name the plug-in's state holds, read back through the host's state.
juce::String rigNameIn(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    auto outer = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
    if (outer == nullptr || outer->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock own;
    own.fromBase64Encoding(outer->getChildByName("IComponent")->getAllSubText());
    auto inner = juce::AudioProcessor::getXmlFromBinary(own.getData(), int(own.getSize()));
    return inner != nullptr ? inner->getStringAttribute("rigName") : juce::String();
}

// A state whose only difference from the default rig is its output level.
juce::MemoryBlock stateAtOutput(float outputDb)
{
    virn::VirnProcessor source(false);
    auto* out = source.parameters.getParameter("outGain");
    out->setValueNotifyingHost(out->convertTo0to1(outputDb));
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}

// The host's audio thread: asks for a block every block period, as a device does, and keeps
// every block's output peak.
struct HostAudio
{
    juce::AudioPluginInstance& plugin;
    double rate;
    int block;
    std::atomic<bool> chord { true };
    std::atomic<bool> bypassed { false };
    std::atomic<bool> midiProgramDue { false };
    std::atomic<int> midiProgram { 0 };
    std::atomic<int> played { 0 };
    // Every sample's magnitude, the larger of the two sides, for 8 s.
    std::vector<float> heard;
    std::atomic<bool> running { true };
    std::thread thread;

    HostAudio(juce::AudioPluginInstance& p, double r, int b) : plugin(p), rate(r), block(b)
    {
        heard.assign(size_t(8.0 * r) + size_t(b), 0.0f);
        thread = std::thread([this] { run(); });
    }
    ~HostAudio() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        midi.ensureSize(64);
        long long t = 0;
        const auto period = std::chrono::duration<double>(double(block) / rate);
        auto next = std::chrono::steady_clock::now();
        while (running && size_t(played + 1) * size_t(block) <= heard.size())
        {
            const bool ringing = chord;
            for (int i = 0; i < block; ++i)
            {
                // A held A minor chord, three strings at an even level.
                const double s = double(t + i) / rate;
                const double x = ringing ? 0.08
                                               * (std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * s)
                                                  + std::sin(2.0 * juce::MathConstants<double>::pi * 164.81 * s)
                                                  + std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * s))
                                         : 0.0;
                buffer.setSample(0, i, float(x));
                buffer.setSample(1, i, float(x));
            }
            t += block;
            midi.clear();
            if (midiProgramDue.exchange(false))
                midi.addEvent(juce::MidiMessage::programChange(1, midiProgram), 0);
            if (bypassed)
                plugin.processBlockBypassed(buffer, midi);
            else
                plugin.processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
                heard[size_t(played.load()) * size_t(block) + size_t(i)] =
                    std::max(std::abs(buffer.getSample(0, i)), std::abs(buffer.getSample(1, i)));
            played.fetch_add(1, std::memory_order_release);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    int blocksIn(double seconds) const { return int(std::ceil(seconds * rate / block)); }

    // Runs the message loop until `blocks` more blocks have played (20 s at most).
    void playFor(int blocks)
    {
        const int until = played + blocks;
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (played < until && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }

    // The peak of the samples from..to (sample indices), within what has played.
    float maxPeak(long long from, long long to) const
    {
        float peak = 0.0f;
        const long long last = std::min(to, (long long)played.load() * block);
        for (long long i = std::max(0LL, from); i < last; ++i)
            peak = std::max(peak, heard[size_t(i)]);
        return peak;
    }

    // The first sample from `from` on where the output has been below `level` for 1 ms, or -1.
    long long firstQuietAfter(long long from, float level) const
    {
        const long long last = (long long)played.load() * block;
        const long long span = (long long)(0.001 * rate);
        long long run = 0;
        for (long long i = std::max(0LL, from); i < last; ++i)
        {
            run = heard[size_t(i)] < level ? run + 1 : 0;
            if (run >= span)
                return i - span + 1;
        }
        return -1;
    }
};

struct Setting
{
    double rate;
    int block;
};
const Setting settings[] = { { 44100.0, 32 },   { 48000.0, 128 },  { 96000.0, 512 },
                             { 44100.0, 2048 }, { 48000.0, 4096 }, { 96000.0, 4096 } };

double db(float x) { return 20.0 * std::log10(std::max(1.0e-9, double(x))); }

enum class Change
{
    restoreOnMessageThread,
    restoreFromHostThread,
    midiProgram,
};

struct SwitchFigures
{
    double callMs = -1.0; // how long the host's call took
    double oldDb = 0.0, toBottomDb = 0.0, newDb = 0.0, bottomMs = -1.0;
    bool faded = false;
};

// Plays `from` for 1.5 s, makes the change, plays 1.5 s more. The level up to the bottom of the
// change's fade-out is measured from the block under way when the change began.
SwitchFigures switchWhilePlaying(const Setting& setting, const juce::MemoryBlock& fromState,
                                 const juce::MemoryBlock& toState, Change change, bool ringing, int program = 0)
{
    SwitchFigures figures;
    auto plugin = loadVst3Bundle(setting.rate, setting.block);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "no plug-in";
        return figures;
    }
    plugin->setPlayConfigDetails(2, 2, setting.rate, setting.block);
    plugin->prepareToPlay(setting.rate, setting.block);
    const auto fromHost = hostStateHolding(*plugin, fromState);
    const auto toHost = hostStateHolding(*plugin, toState);
    EXPECT_GT(fromHost.getSize(), 0u);
    plugin->setStateInformation(fromHost.getData(), int(fromHost.getSize()));
    const auto nameBefore = rigNameIn(*plugin);

    HostAudio audio(*plugin, setting.rate, setting.block);
    audio.chord = ringing;
    audio.playFor(audio.blocksIn(1.5) + 2);
    const long long switchAt = (long long)audio.played * setting.block;
    const float oldLevel = audio.maxPeak(switchAt - (long long)(0.5 * setting.rate), switchAt);

    const double start = juce::Time::getMillisecondCounterHiRes();
    if (change == Change::restoreFromHostThread)
    {
        std::atomic<bool> done { false };
        std::thread restorer([&] {
            const double begun = juce::Time::getMillisecondCounterHiRes();
            plugin->setStateInformation(toHost.getData(), int(toHost.getSize()));
            figures.callMs = juce::Time::getMillisecondCounterHiRes() - begun;
            done = true;
        });
        // The host's restore takes the message manager's lock, which this loop hands it.
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (!done && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        EXPECT_TRUE(done.load()) << "the restore hangs";
        restorer.join();
    }
    else if (change == Change::restoreOnMessageThread)
    {
        plugin->setStateInformation(toHost.getData(), int(toHost.getSize()));
        figures.callMs = juce::Time::getMillisecondCounterHiRes() - start;
    }
    else
    {
        audio.midiProgram = program;
        audio.midiProgramDue = true;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (rigNameIn(*plugin) == nameBefore && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        figures.callMs = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_NE(rigNameIn(*plugin), nameBefore) << "the program change reaches the plug-in";
    }
    audio.playFor(audio.blocksIn(1.5) + 2);
    const long long end = (long long)audio.played * setting.block;
    audio.stop();
    plugin->releaseResources();

    const long long from = switchAt - setting.block;
    const float floor = ringing ? 0.05f * oldLevel : 1.0e-5f;
    const long long bottom = audio.firstQuietAfter(from, floor);
    figures.faded = bottom >= 0;
    figures.oldDb = db(oldLevel);
    figures.toBottomDb = db(audio.maxPeak(from, figures.faded ? bottom : end));
    figures.newDb = db(audio.maxPeak(end - (long long)(0.5 * setting.rate), end));
    figures.bottomMs = figures.faded ? 1000.0 * double(bottom - switchAt) / setting.rate : -1.0;
    std::printf("[switch] %6.0f Hz %4d change %d %s: call %.2f ms; old %.1f dB, to the fade's bottom %.1f dB "
                "(%.1f ms after the change), new %.1f dB\n",
                setting.rate, setting.block, int(change), ringing ? "ringing" : "silent ", figures.callMs,
                figures.oldDb, figures.toBottomDb, figures.bottomMs, figures.newDb);
    return figures;
}

// Restores a state 18 dB louder than the one playing, on the message thread and from a thread of
// the host's own: the call ends within a few blocks, and the output up to the bottom of the
// fade-out is the old rig's, not the louder new one's.
TEST(Vst3RigSwitch, ARestoreWhileAChordRingsPlaysNoneOfTheNewRigBeforeItsFadeIn)
{
    const auto quiet = stateAtOutput(-12.0f);
    const auto loud = stateAtOutput(6.0f);
    for (const auto& setting : settings)
        for (const auto change : { Change::restoreOnMessageThread, Change::restoreFromHostThread })
        {
            SCOPED_TRACE(juce::String(setting.rate) + " Hz, block " + juce::String(setting.block)
                         + (change == Change::restoreFromHostThread ? ", from the host's own thread" : ""));
            const auto figures = switchWhilePlaying(setting, quiet, loud, change, true);
            EXPECT_TRUE(figures.faded) << "the change fades the chain out";
            EXPECT_GT(figures.newDb - figures.oldDb, 10.0) << "the louder rig plays after the change";
            EXPECT_LT(figures.callMs, 250.0) << "ms the restore took";
            EXPECT_LT(figures.toBottomDb - figures.oldDb, 1.0) << "dB over the old rig up to the bottom of its fade";
        }
}

// In silence a restore or a program change neither hangs nor clicks.
TEST(Vst3RigSwitch, ARigChangeInSilenceStaysSilent)
{
    const auto quiet = stateAtOutput(-12.0f);
    const auto loud = stateAtOutput(6.0f);
    for (const auto& setting : settings)
        for (const auto change : { Change::restoreOnMessageThread, Change::restoreFromHostThread, Change::midiProgram })
        {
            SCOPED_TRACE(juce::String(setting.rate) + " Hz, block " + juce::String(setting.block) + ", change "
                         + juce::String(int(change)));
            const auto figures = switchWhilePlaying(setting, quiet, loud, change, false, 3);
            EXPECT_LT(figures.toBottomDb, -80.0) << "dBFS of the output around the change";
            EXPECT_LT(figures.newDb, -80.0) << "dBFS after it";
            EXPECT_LT(figures.callMs, change == Change::midiProgram ? 10000.0 : 250.0) << "ms the change took";
        }
}

// A MIDI program change steps to a factory rig while a chord rings: the output up to the bottom
// of the fade-out is no louder than the rig that played.
TEST(Vst3RigSwitch, AProgramChangeWhileAChordRingsFadesTheOldRigOut)
{
    const auto quiet = stateAtOutput(-12.0f);
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(juce::String(setting.rate) + " Hz, block " + juce::String(setting.block));
        const auto figures = switchWhilePlaying(setting, quiet, quiet, Change::midiProgram, true, 3);
        EXPECT_TRUE(figures.faded) << "the change fades the chain out";
        EXPECT_LT(figures.toBottomDb - figures.oldDb, 1.0) << "dB over the old rig up to the bottom of its fade";
    }
}

// The host stops asking for blocks (its transport or device stopped, the plug-in still
// prepared) and restores a session at once, or bypasses the plug-in and restores while bypassed:
// the restore gives up waiting on blocks that never come within its bound, and while bypassed it
// does not wait at all.
TEST(Vst3RigSwitch, ARestoreWithNoBlocksComingOrWhileBypassedEndsWithinItsBound)
{
    const auto quiet = stateAtOutput(-12.0f);
    const auto loud = stateAtOutput(6.0f);
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(juce::String(setting.rate) + " Hz, block " + juce::String(setting.block));
        auto plugin = loadVst3Bundle(setting.rate, setting.block);
        ASSERT_NE(plugin, nullptr);
        plugin->setPlayConfigDetails(2, 2, setting.rate, setting.block);
        plugin->prepareToPlay(setting.rate, setting.block);
        const auto quietHost = hostStateHolding(*plugin, quiet);
        const auto loudHost = hostStateHolding(*plugin, loud);
        plugin->setStateInformation(quietHost.getData(), int(quietHost.getSize()));
        const auto timedRestore = [&](const juce::MemoryBlock& state) {
            const double start = juce::Time::getMillisecondCounterHiRes();
            plugin->setStateInformation(state.getData(), int(state.getSize()));
            return juce::Time::getMillisecondCounterHiRes() - start;
        };

        double stoppedMs = 0.0, bypassedMs = 0.0;
        float bypassLevel = 0.0f, newLevel = 0.0f, inBypassJump = 0.0f;
        {
            HostAudio audio(*plugin, setting.rate, setting.block);
            audio.playFor(audio.blocksIn(0.5) + 2);
            audio.stop();
            stoppedMs = timedRestore(loudHost);
        }
        {
            HostAudio audio(*plugin, setting.rate, setting.block);
            audio.playFor(audio.blocksIn(0.5) + 2);
            audio.bypassed = true;
            audio.playFor(audio.blocksIn(2.0) + 2);
            const long long at = (long long)audio.played * setting.block;
            bypassLevel = audio.maxPeak(at - (long long)(0.5 * setting.rate), at);
            bypassedMs = timedRestore(quietHost);
            audio.playFor(audio.blocksIn(0.5) + 2);
            const long long after = (long long)audio.played * setting.block;
            inBypassJump = audio.maxPeak(at - setting.block, after);
            audio.bypassed = false;
            audio.playFor(audio.blocksIn(1.5) + 2);
            const long long end = (long long)audio.played * setting.block;
            newLevel = audio.maxPeak(end - (long long)(0.5 * setting.rate), end);
        }
        plugin->releaseResources();
        std::printf("[stopped/bypassed] %6.0f Hz %4d: restore after the last block %.2f ms, while bypassed %.2f ms; "
                    "bypass %.1f dB, across its restore %.1f dB, rig back %.1f dB\n",
                    setting.rate, setting.block, stoppedMs, bypassedMs, db(bypassLevel), db(inBypassJump),
                    db(newLevel));
        EXPECT_LT(stoppedMs, 250.0) << "ms the restore took with no blocks coming";
        EXPECT_LT(bypassedMs, 250.0) << "ms the restore took while bypassed";
        EXPECT_LT(db(inBypassJump) - db(bypassLevel), 0.5) << "the bypassed output goes on as it was";
        EXPECT_GT(newLevel, 0.01f) << "the rig restored while bypassed plays when the bypass ends";
    }
}

} // namespace
