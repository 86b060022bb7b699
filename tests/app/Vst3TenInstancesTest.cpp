// Ten instances of the VST3 bundle in one host, as a ten-track session drives them: made one after
// another and all at once from several threads, each restored with a state of its own (factory
// rigs, user captures and IRs the test writes), played together by one audio thread, switched to
// new rigs all in the same moment while the audio thread runs, and closed in a random order while
// the others play.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "session/SessionCodec.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WavFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kInstances = 10;

using virn::test::pumpUntil;
using virn::test::runLoopFor;

double residentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

// A plucked note of two partials every half second, stepping through three pitches; the same
// for every track, so that each instance's output is its rig's alone.
float signalAt(long long t, double rate)
{
    const double s = double(t % (long long)(rate / 2)) / rate;
    const double f = 110.0 * double(1 + (t / (long long)(rate / 2)) % 3);
    return float(0.2 * std::exp(-4.0 * s)
                 * (std::sin(2.0 * juce::MathConstants<double>::pi * f * s)
                    + 0.4 * std::sin(4.0 * juce::MathConstants<double>::pi * f * s)));
}

const juce::PluginDescription& bundleDescription()
{
    static const auto description = [] {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }();
    return description;
}

// Made the way a host makes a plug-in from any thread: the framework hands the work to the
// message thread and waits for it.
std::unique_ptr<juce::AudioPluginInstance> makeInstance(double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(bundleDescription(), rate, block, error);
    return error.isEmpty() ? std::move(instance) : nullptr;
}

// The factory rig that loads the most: its own capture, a pedal capture, both IRs and both
// time and space effects counted.
int heaviestFactoryRig()
{
    const auto& rigs = virn::factoryRigs();
    int best = 0, bestScore = -1;
    for (int i = 0; i < int(rigs.size()); ++i)
    {
        const auto& r = rigs[size_t(i)];
        const int score = (r.captureFile != nullptr ? 8 : 0) + (r.pedalCaptureFile != nullptr ? 4 : 0)
                          + (r.irFiles[0] != nullptr ? 2 : 0) + (r.irFiles[1] != nullptr ? 2 : 0)
                          + (r.timeLabPreset >= 0 ? 1 : 0) + (r.spaceLabPreset >= 0 ? 1 : 0);
        if (score > bestScore)
            bestScore = score, best = i;
    }
    return best;
}

// What JUCE's VST3 hosting hands a plug-in instance for a state the plug-in wrote itself: the
// component's stream (our state) beside the edit controller's, in the hosting's own wrapper, taken
// from a real instance's state.
juce::MemoryBlock asHostState(const juce::MemoryBlock& own)
{
    static const auto wrapper = [] {
        auto plugin = makeInstance(48000.0, 512);
        juce::MemoryBlock state;
        if (plugin != nullptr)
            plugin->getStateInformation(state);
        return state;
    }();
    auto xml = juce::AudioProcessor::getXmlFromBinary(wrapper.getData(), int(wrapper.getSize()));
    EXPECT_NE(xml, nullptr);
    if (xml == nullptr)
        return {};
    auto* component = xml->getChildByName("IComponent");
    EXPECT_NE(component, nullptr);
    if (component == nullptr)
        return {};
    component->deleteAllTextElements();
    component->addTextElement(own.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary(*xml, hosted);
    return hosted;
}

// The states of a session of ten tracks, as the plug-in itself writes them: each from a processor
// given a factory rig, and every third a user capture of its own or an IR of its own on top.
struct SessionStates
{
    virn::test::CaptureFolder folder;
    std::vector<juce::MemoryBlock> states, next;
    std::vector<juce::String> names, nextNames;
    juce::MemoryBlock heaviest;

    juce::MemoryBlock stateOf(int rigIndex, int own, juce::String& name)
    {
        virn::VirnProcessor p(false);
        p.setPlayConfigDetails(2, 2, 48000.0, 512);
        p.prepareToPlay(48000.0, 512);
        p.rigs().loadFactoryRig(rigIndex);
        name = virn::factoryRigs()[size_t(rigIndex)].name;
        // The rig's identity, as the rig bar gives it on a load: a restore holds a factory rig to
        // its own files unless the player edited it.
        p.parameters.state.setProperty("rigName", name, nullptr);
        p.parameters.state.setProperty("rigKind", "factory", nullptr);
        p.parameters.state.setProperty("rigEdited", own % 3 != 0, nullptr);
        if (own % 3 == 1)
        {
            // A linear capture of a few taps: a tone of its own for this track.
            std::vector<float> taps { 0.6f, 0.25f * float(own % 5), -0.1f, 0.05f * float(own) };
            const auto file = virn::test::writeLinearCapture(folder.dir, "track " + juce::String(own) + ".nam", taps);
            juce::String error, result;
            p.ampSlot.loadCapture(error, file);
            EXPECT_TRUE(error.isEmpty()) << error;
            p.captures().onAmpCaptureLoaded(result, file, error, true);
            name << " + capture";
        }
        else if (own % 3 == 2)
        {
            juce::AudioBuffer<float> ir(1, 2048);
            ir.clear();
            ir.setSample(0, 0, 0.8f);
            ir.setSample(0, 40 + 17 * own, 0.4f);
            const auto file = folder.dir.getChildFile("cab " + juce::String(own) + ".wav");
            virn::test::writeWav(file, ir, 48000.0);
            juce::String error;
            p.cabinets().loadCabIr(error, 0, file);
            EXPECT_TRUE(error.isEmpty()) << error;
            name << " + IR";
        }
        juce::MemoryBlock state;
        p.getStateInformation(state);
        return asHostState(state);
    }

    SessionStates()
    {
        const int rigCount = int(virn::factoryRigs().size());
        for (int k = 0; k < kInstances; ++k)
        {
            juce::String name;
            states.push_back(stateOf((k * 7 + 3) % rigCount, k, name));
            names.push_back(name);
            next.push_back(stateOf((k * 11 + 40) % rigCount, k + 1, name));
            nextNames.push_back(name);
        }
        juce::String ignored;
        heaviest = stateOf(heaviestFactoryRig(), 0, ignored);
    }
};

SessionStates& session()
{
    static SessionStates s;
    return s;
}

void restoreAndPrepare(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, double rate, int block)
{
    plugin.setStateInformation(state.getData(), int(state.getSize()));
    plugin.setPlayConfigDetails(2, 2, rate, block);
    plugin.prepareToPlay(rate, block);
}

// Plays one instance `blocks` blocks from sample `t`, the message loop turning between blocks as
// a host's does; returns the interleaved output.
std::vector<float> playAlone(juce::AudioPluginInstance& plugin, double rate, int block, int blocks, long long t = 0)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b, t += block)
    {
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, signalAt(t + i, rate));
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(buffer.getSample(c, i));
    }
    return out;
}

// One audio thread that plays every instance still in the session, block after block, each into
// a recording of its own made before it starts; an instance taken out of the session is passed
// over from the next cycle on. `cycles` counts whole passes over the session.
class SessionAudioThread
{
public:
    SessionAudioThread(std::vector<std::unique_ptr<juce::AudioPluginInstance>>& instances, double rate, int block,
                       int maxBlocks)
        : plugins(instances), sampleRate(rate), blockSize(block)
    {
        for (int k = 0; k < kInstances; ++k)
        {
            recorded[size_t(k)].assign(size_t(maxBlocks) * size_t(block) * 2, 0.0f);
            active[size_t(k)].store(plugins[size_t(k)] != nullptr);
        }
        capacity = maxBlocks;
        thread = std::thread([this] { run(); });
    }

    ~SessionAudioThread() { stop(); }

    void stop()
    {
        running.store(false);
        if (thread.joinable())
            thread.join();
    }

    // Takes an instance out; once this returns the audio thread no longer touches it.
    void remove(int k)
    {
        active[size_t(k)].store(false);
        const long seen = cycles.load();
        while (cycles.load() < seen + 2 && running.load())
            std::this_thread::yield();
    }

    long cyclesPlayed() const { return cycles.load(); }
    double longestCycleMs() const { return longestMs.load(); }
    void resetLongest() { longestMs.store(0.0); }
    const std::vector<float>& output(int k) const { return recorded[size_t(k)]; }
    int blocksOf(int k) const { return played[size_t(k)].load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        long long t = 0;
        while (running.load())
        {
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < kInstances; ++k)
            {
                if (!active[size_t(k)].load())
                    continue;
                const int b = played[size_t(k)].load();
                if (b >= capacity)
                    continue;
                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample(c, i, signalAt(t + i, sampleRate));
                plugins[size_t(k)]->processBlock(buffer, midi);
                auto* to = recorded[size_t(k)].data() + size_t(b) * size_t(blockSize) * 2;
                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        *to++ = buffer.getSample(c, i);
                played[size_t(k)].store(b + 1);
            }
            t += blockSize;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ms > longestMs.load())
                longestMs.store(ms);
            cycles.fetch_add(1);
            // A sound card's pace, roughly: the blocks are not played faster than real time by
            // much, so the message thread is given its turns.
            std::this_thread::sleep_for(std::chrono::microseconds(int(blockSize / sampleRate * 2.5e5)));
        }
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>>& plugins;
    double sampleRate;
    int blockSize;
    int capacity = 0;
    std::array<std::vector<float>, kInstances> recorded;
    std::array<std::atomic<bool>, kInstances> active;
    std::array<std::atomic<int>, kInstances> played {};
    std::atomic<bool> running { true };
    std::atomic<long> cycles { 0 };
    std::atomic<double> longestMs { 0.0 };
    std::thread thread;
};

// Level in dB of [from, to) of an interleaved recording.
double levelDb(const std::vector<float>& v, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += double(v[i]) * v[i];
    return 10.0 * std::log10(e / double(std::max<size_t>(1, to - from)) + 1e-20);
}

double largestStep(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 2); i < to && i < v.size(); ++i)
        m = std::max(m, double(std::abs(v[i] - v[i - 2])));
    return m;
}

// Ten instances made one after another and then ten made at once from four threads, each
// restored with its own track's state: the time from the host's request to the first sound, and
// every instance plays its own rig, window by window as a single instance of the same state does,
// while one audio thread plays all ten.
TEST(Vst3TenInstances, EachOfTenPlaysItsOwnRigAsAloneAtBothBlocks)
{
    ASSERT_FALSE(bundleDescription().fileOrIdentifier.isEmpty()) << "no plug-in in " << VIRN_VST3_BUNDLE;
    auto& s = session();
    constexpr double rate = 48000.0;
    for (const int block : { 128, 512 })
    {
        SCOPED_TRACE("block " + juce::String(block));
        const int blocks = int(3.0 * rate / block);
        // Each state alone, in an instance of its own.
        std::vector<std::vector<float>> alone;
        for (int k = 0; k < kInstances; ++k)
        {
            auto plugin = makeInstance(rate, block);
            ASSERT_NE(plugin, nullptr);
            restoreAndPrepare(*plugin, s.states[size_t(k)], rate, block);
            runLoopFor(200);
            alone.push_back(playAlone(*plugin, rate, block, blocks));
        }
        for (const bool atOnce : { false, true })
        {
            SCOPED_TRACE(atOnce ? "made at once from four threads" : "made one after another");
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins(kInstances);
            std::vector<double> toSound(kInstances, 0.0);
            const auto start = juce::Time::getMillisecondCounterHiRes();
            if (atOnce)
            {
                std::atomic<int> done { 0 };
                std::vector<std::thread> makers;
                for (int m = 0; m < 4; ++m)
                    makers.emplace_back([&, m] {
                        for (int k = m; k < kInstances; k += 4)
                        {
                            plugins[size_t(k)] = makeInstance(rate, block);
                            if (plugins[size_t(k)] != nullptr)
                                restoreAndPrepare(*plugins[size_t(k)], s.states[size_t(k)], rate, block);
                            done.fetch_add(1);
                        }
                    });
                const bool finished = pumpUntil([&] { return done.load() == kInstances; }, 120000);
                for (auto& m : makers)
                    m.join();
                ASSERT_TRUE(finished);
            }
            else
                for (int k = 0; k < kInstances; ++k)
                {
                    const auto from = juce::Time::getMillisecondCounterHiRes();
                    plugins[size_t(k)] = makeInstance(rate, block);
                    ASSERT_NE(plugins[size_t(k)], nullptr);
                    restoreAndPrepare(*plugins[size_t(k)], s.states[size_t(k)], rate, block);
                    toSound[size_t(k)] = juce::Time::getMillisecondCounterHiRes() - from;
                }
            for (const auto& p : plugins)
                ASSERT_NE(p, nullptr);
            const double madeMs = juce::Time::getMillisecondCounterHiRes() - start;
            runLoopFor(200);
            SessionAudioThread audio(plugins, rate, block, blocks);
            ASSERT_TRUE(pumpUntil(
                [&] {
                    for (int k = 0; k < kInstances; ++k)
                        if (audio.blocksOf(k) < blocks)
                            return false;
                    return true;
                },
                120000));
            audio.stop();
            std::printf("block %d, %s: ten made and restored in %.0f ms", block, atOnce ? "at once" : "in turn",
                        madeMs);
            if (!atOnce)
                for (int k = 0; k < kInstances; ++k)
                    std::printf(" %.0f", toSound[size_t(k)]);
            std::printf("; longest audio cycle %.2f ms\n", audio.longestCycleMs());
            if (atOnce)
                for (int k = 0; k < kInstances; ++k)
                {
                    // The files each track was restored with are the ones it keeps.
                    juce::MemoryBlock state;
                    plugins[size_t(k)]->getStateInformation(state);
                    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
                    ASSERT_NE(xml, nullptr);
                    juce::MemoryBlock own;
                    ASSERT_TRUE(own.fromBase64Encoding(xml->getChildElementAllSubText("IComponent", {})));
                    juce::String why;
                    const auto ownXml = virn::session::decodeStateXml(own.getData(), int(own.getSize()), why);
                    ASSERT_NE(ownXml, nullptr) << why;
                    const auto ownText = ownXml->toString();
                    const juce::String file = k % 3 == 1   ? "track " + juce::String(k) + ".nam"
                                              : k % 3 == 2 ? "cab " + juce::String(k) + ".wav"
                                                           : juce::String();
                    EXPECT_TRUE(ownText.contains(file)) << k << " " << file;
                }
            const size_t window = size_t(0.1 * rate) * 2;
            double worstOfAll = 0.0, diffOfAll = 0.0;
            for (int k = 0; k < kInstances; ++k)
            {
                SCOPED_TRACE(s.names[size_t(k)].toStdString() + ", track " + std::to_string(k));
                const auto& together = audio.output(k);
                ASSERT_EQ(together.size(), alone[size_t(k)].size());
                EXPECT_GT(levelDb(alone[size_t(k)], 0, alone[size_t(k)].size()), -60.0) << "the rig plays";
                double worst = 0.0, maxDiff = 0.0;
                for (size_t w = window; w + window <= together.size(); w += window)
                {
                    const double a = levelDb(alone[size_t(k)], w, w + window);
                    const double b = levelDb(together, w, w + window);
                    if (a > -70.0 || b > -70.0)
                        worst = std::max(worst, std::abs(a - b));
                    for (size_t i = w; i < w + window; ++i)
                        maxDiff = std::max(maxDiff, double(std::abs(alone[size_t(k)][i] - together[i])));
                }
                EXPECT_LT(worst, 0.5) << "largest difference of a 100 ms window's level, dB; samples differ by up to "
                                      << maxDiff;
                worstOfAll = std::max(worstOfAll, worst);
                diffOfAll = std::max(diffOfAll, maxDiff);
                for (int j = 0; j < k; ++j)
                    if (s.names[size_t(j)] != s.names[size_t(k)])
                    {
                        double d = 0.0;
                        for (size_t i = 0; i < together.size(); ++i)
                            d = std::max(d, double(std::abs(together[i] - audio.output(j)[i])));
                        EXPECT_GT(d, 1e-3) << "tracks " << j << " and " << k << " play their own rigs";
                    }
            }
            std::printf("  against each alone: windows within %.4f dB, samples within %.2g\n", worstOfAll, diffOfAll);
        }
    }
}

// Plays an instance just made, the message loop turning between blocks, until it sounds.
bool playUntilSound(juce::AudioPluginInstance& plugin, double rate, int block)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (long long t = 0; t < (long long)(10 * rate); t += block)
    {
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, signalAt(t + i, rate));
        plugin.processBlock(buffer, midi);
        if (buffer.getMagnitude(0, block) > 1e-3f)
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return false;
}

// Ten tracks at 48 and 96 kHz, each made, restored and sounding, then switched to the factory rig
// that loads the most and back to its own: each plays on. The time to the first sound and the
// resident memory each instance adds are printed beside.
TEST(Vst3TenInstances, SwitchedToTheHeaviestRigAndBackEachPlaysAtEachRate)
{
    ASSERT_FALSE(bundleDescription().fileOrIdentifier.isEmpty());
    auto& s = session();
    for (const double rate : { 48000.0, 96000.0 })
    {
        constexpr int block = 512;
        const double before = residentMB();
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        std::printf("%.0f Hz: from the host's request to the first sound, ms:", rate);
        const auto first = juce::Time::getMillisecondCounterHiRes();
        for (int k = 0; k < kInstances; ++k)
        {
            const auto from = juce::Time::getMillisecondCounterHiRes();
            plugins.push_back(makeInstance(rate, block));
            ASSERT_NE(plugins.back(), nullptr);
            restoreAndPrepare(*plugins.back(), s.states[size_t(k)], rate, block);
            EXPECT_TRUE(playUntilSound(*plugins.back(), rate, block)) << s.names[size_t(k)];
            std::printf(" %.0f", juce::Time::getMillisecondCounterHiRes() - from);
        }
        std::printf("; all ten %.0f\n", juce::Time::getMillisecondCounterHiRes() - first);
        runLoopFor(300);
        const double loaded = residentMB();
        for (auto& p : plugins)
        {
            p->setStateInformation(s.heaviest.getData(), int(s.heaviest.getSize()));
            runLoopFor(50);
            playAlone(*p, rate, block, 20);
        }
        runLoopFor(300);
        const double heavy = residentMB();
        for (int k = 0; k < kInstances; ++k)
        {
            plugins[size_t(k)]->setStateInformation(s.states[size_t(k)].getData(), int(s.states[size_t(k)].getSize()));
            runLoopFor(50);
            playAlone(*plugins[size_t(k)], rate, block, 20);
        }
        runLoopFor(300);
        const double back = residentMB();
        std::printf("%.0f Hz: %.1f MB per instance with its own rig, %.1f on the heaviest rig (%s), %.1f back\n", rate,
                    (loaded - before) / kInstances, (heavy - before) / kInstances,
                    virn::factoryRigs()[size_t(heaviestFactoryRig())].name, (back - before) / kInstances);
        for (auto& p : plugins)
        {
            const auto out = playAlone(*p, rate, block, 40);
            EXPECT_GT(levelDb(out, 0, out.size()), -60.0);
        }
        plugins.clear();
    }
}

// All ten switched to new rigs in the same moment, by state restores on the message thread while
// the audio thread plays the old rigs: no step larger than either rig makes of itself, each restore
// over in a bounded time, the audio thread never held up by them; then the ten closed in a random
// order while the others play on.
TEST(Vst3TenInstances, AllTenSwitchedAtOnceWhilePlayingThenClosedInRandomOrder)
{
    ASSERT_FALSE(bundleDescription().fileOrIdentifier.isEmpty());
    auto& s = session();
    constexpr double rate = 48000.0;
    for (const int block : { 128, 512 })
    {
        SCOPED_TRACE("block " + juce::String(block));
        const int blocks = int(14.0 * rate / block);
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        for (int k = 0; k < kInstances; ++k)
        {
            plugins.push_back(makeInstance(rate, block));
            ASSERT_NE(plugins.back(), nullptr);
            restoreAndPrepare(*plugins.back(), s.states[size_t(k)], rate, block);
        }
        runLoopFor(300);
        SessionAudioThread audio(plugins, rate, block, blocks);
        // Two seconds of the old rigs, then all ten restores in one turn of the message thread.
        ASSERT_TRUE(pumpUntil([&] { return audio.blocksOf(kInstances - 1) > int(2.0 * rate / block); }));
        std::vector<int> switchedAt(kInstances);
        std::vector<double> restoreMs(kInstances);
        audio.resetLongest();
        for (int k = 0; k < kInstances; ++k)
        {
            switchedAt[size_t(k)] = audio.blocksOf(k);
            const auto from = juce::Time::getMillisecondCounterHiRes();
            plugins[size_t(k)]->setStateInformation(s.next[size_t(k)].getData(), int(s.next[size_t(k)].getSize()));
            restoreMs[size_t(k)] = juce::Time::getMillisecondCounterHiRes() - from;
        }
        ASSERT_TRUE(pumpUntil([&] { return audio.blocksOf(kInstances - 1) > int(6.0 * rate / block); }, 60000));
        const double longestCycle = audio.longestCycleMs();
        std::printf("block %d: restores took", block);
        for (const double ms : restoreMs)
            std::printf(" %.1f", ms);
        std::printf(" ms; longest audio cycle meanwhile %.2f ms\n", longestCycle);
        double worstRatio = 0.0;
        for (int k = 0; k < kInstances; ++k)
        {
            SCOPED_TRACE(s.names[size_t(k)].toStdString() + " to " + s.nextNames[size_t(k)].toStdString());
            EXPECT_LT(restoreMs[size_t(k)], 1000.0) << "a restore holds the host's message thread";
            const auto& out = audio.output(k);
            const size_t at = size_t(switchedAt[size_t(k)]) * size_t(block) * 2;
            // Interleaved samples of a second, and of the phrase's whole round of three pitches.
            const size_t second = size_t(rate) * 2, round = 3 * second / 2, margin = size_t(4 * block);
            const double oldRig = largestStep(out, at - margin - round, at - margin);
            const double newRig = largestStep(out, at + 2 * second, at + 2 * second + round);
            const double around = largestStep(out, at - margin, at + second);
            EXPECT_LT(around, 1.5 * std::max(oldRig, newRig)) << "old rig " << oldRig << ", new rig " << newRig;
            worstRatio = std::max(worstRatio, around / std::max(oldRig, newRig));
            EXPECT_GT(levelDb(out, at + 2 * second, at + 3 * second), -60.0) << "the new rig plays";
        }
        std::printf("block %d: largest step at a switch over either rig's own, at worst %.2f\n", block, worstRatio);
        EXPECT_LT(longestCycle, 200.0) << "the audio thread waited on a restore";

        // Closing in a random order while the others play.
        std::vector<int> order(kInstances);
        for (int k = 0; k < kInstances; ++k)
            order[size_t(k)] = k;
        std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(block)));
        for (size_t n = 0; n < order.size(); ++n)
        {
            const int k = order[n];
            audio.remove(k);
            plugins[size_t(k)]->releaseResources();
            plugins[size_t(k)].reset();
            runLoopFor(20);
            for (size_t m = n + 1; m < order.size(); ++m)
            {
                const int other = order[m];
                const int had = audio.blocksOf(other);
                if (had >= blocks)
                    continue;
                ASSERT_TRUE(
                    pumpUntil([&] { return audio.blocksOf(other) > had || audio.blocksOf(other) >= blocks; }, 10000))
                    << "track " << other << " stopped when " << k << " closed";
            }
        }
        audio.stop();
        for (int k = 0; k < kInstances; ++k)
            for (const float y : audio.output(k))
                ASSERT_TRUE(std::isfinite(y)) << k;
    }
}

} // namespace
