// The VST3 bundle as a DAW session drives it: several instances at once, states moved between
// instances, state blobs that are not states, preparations that change while a rig is loaded,
// odd block sizes and the host's bypass.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3BundleLoader.h"
#include "processor/VirnProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{

using virn::test::loadVst3Bundle;

// The parameter layout, read from a processor of its own.
virn::VirnProcessor& layout()
{
    static virn::VirnProcessor processor(false);
    return processor;
}

int indexOf(const char* id) { return layout().midi().findParameterTarget(id, virn::ChainSide::a).index; }

float normalised(const char* id, float plain) { return layout().parameters.getParameter(id)->convertTo0to1(plain); }

void setPlain(juce::AudioPluginInstance& plugin, const char* id, float plain)
{
    const int index = indexOf(id);
    ASSERT_GE(index, 0) << id;
    plugin.getParameters()[index]->setValueNotifyingHost(normalised(id, plain));
}

// A plucked note of two partials every half second, stepping through three pitches.
float signalAt(long long t, double rate)
{
    const double s = double(t % (long long)(rate / 2)) / rate;
    const double f = 110.0 * double(1 + (t / (long long)(rate / 2)) % 3);
    return float(0.2 * std::exp(-4.0 * s)
                 * (std::sin(2.0 * juce::MathConstants<double>::pi * f * s)
                    + 0.4 * std::sin(4.0 * juce::MathConstants<double>::pi * f * s)));
}

std::vector<float> play(juce::AudioPluginInstance& plugin, double rate, int block, int blocks, long long& t)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = signalAt(t + i, rate);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        t += block;
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                out.push_back(buffer.getSample(c, i));
    }
    return out;
}

void settleMessages(int ms)
{
    for (int i = 0; i < ms / 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// The settings reach the cabinet through the message thread and the tone thread, and the
// first instance of a process makes its tone thread's tables first: on a slow machine that
// outlasted a pause of a few hundred milliseconds, and the instance's first blocks played the
// tone before. One silent block played as a bounce plays it, off the message thread, waits for
// both, so every instance here starts from its settings in place.
void settleAsABounce(juce::AudioPluginInstance& plugin, int block)
{
    plugin.setNonRealtime(true);
    std::atomic<bool> played { false };
    std::thread bounce([&] {
        juce::AudioBuffer<float> silence(2, block);
        silence.clear();
        juce::MidiBuffer none;
        plugin.processBlock(silence, none);
        played = true;
    });
    while (!played.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    bounce.join();
    plugin.setNonRealtime(false);
}

struct Rig
{
    float gain, model, bass;
};
const Rig rigs[] = { { 2.0f, 0.0f, 3.0f }, { 8.0f, 1.0f, 7.0f }, { 5.0f, 2.0f, 5.0f }, { 9.5f, 3.0f, 1.0f } };

std::unique_ptr<juce::AudioPluginInstance> instanceWith(const Rig& rig, double rate, int block)
{
    auto plugin = loadVst3Bundle(rate, block);
    if (plugin == nullptr)
        return nullptr;
    setPlain(*plugin, "ampGain", rig.gain);
    setPlain(*plugin, "ampModel", rig.model);
    setPlain(*plugin, "ampBass", rig.bass);
    plugin->setPlayConfigDetails(2, 2, rate, block);
    plugin->prepareToPlay(rate, block);
    settleMessages(300);
    settleAsABounce(*plugin, block);
    return plugin;
}

double maxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, double(std::abs(a[i] - b[i])));
    return d;
}

// Four instances with four rigs, as a host runs four tracks: played at once, each on a thread
// of its own, each sounds exactly as it does alone; then they go in another order than they came.
TEST(Vst3Sweep, InstancesPlayingAtOnceOnTheirOwnThreadsSoundAsEachAlone)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    constexpr int blocks = 300;
    std::vector<std::vector<float>> alone;
    for (const auto& rig : rigs)
    {
        auto plugin = instanceWith(rig, rate, block);
        ASSERT_NE(plugin, nullptr);
        long long t = 0;
        alone.push_back(play(*plugin, rate, block, blocks, t));
    }
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (const auto& rig : rigs)
        plugins.push_back(instanceWith(rig, rate, block));
    std::vector<std::vector<float>> together(plugins.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < plugins.size(); ++k)
        threads.emplace_back([&, k] {
            long long t = 0;
            together[k] = play(*plugins[k], rate, block, blocks, t);
        });
    for (auto& th : threads)
        th.join();
    for (size_t k = 0; k < plugins.size(); ++k)
    {
        double e = 0.0;
        for (float y : alone[k])
            e += double(y) * y;
        EXPECT_GT(e, 1.0) << k;
        EXPECT_LE(maxDiff(alone[k], together[k]), 1e-6) << "instance " << k;
        for (size_t j = 0; j < k; ++j)
            EXPECT_GT(maxDiff(alone[k], alone[j]), 1e-3) << "rigs " << j << " and " << k << " differ";
    }
    // Teardown in another order than construction.
    plugins[2].reset();
    plugins[0].reset();
    plugins[3].reset();
    plugins[1].reset();
}

// A state saved from one instance, restored into a fresh one and into one that was playing
// another rig: every parameter comes back, and once the restore has settled the fresh one plays
// the same samples and the other the same level.
TEST(Vst3Sweep, AStateRestoredIntoAnotherInstanceSoundsTheSame)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto first = instanceWith(rigs[1], rate, block);
    auto playing = instanceWith(rigs[3], rate, block);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(playing, nullptr);
    long long t = 0;
    play(*playing, rate, block, 100, t);
    juce::MemoryBlock state;
    first->getStateInformation(state);
    auto fresh = loadVst3Bundle(rate, block);
    ASSERT_NE(fresh, nullptr);
    fresh->setStateInformation(state.getData(), int(state.getSize()));
    fresh->setPlayConfigDetails(2, 2, rate, block);
    fresh->prepareToPlay(rate, block);
    playing->setStateInformation(state.getData(), int(state.getSize()));
    settleMessages(300);
    // As the first instance was, before its state was taken.
    settleAsABounce(*fresh, block);
    std::vector<float> heard[3];
    juce::AudioPluginInstance* instances[] = { first.get(), fresh.get(), playing.get() };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        for (int i = 0; i < first->getParameters().size(); ++i)
            EXPECT_EQ(first->getParameters()[i]->getValue(), instances[k]->getParameters()[i]->getValue())
                << first->getParameters()[i]->getName(64);
        long long from = 0;
        // Two seconds to settle (fades, smoothed controls, the cabinets' tails), one compared.
        play(*instances[k], rate, block, 190, from);
        heard[k] = play(*instances[k], rate, block, 94, from);
    }
    EXPECT_LE(maxDiff(heard[0], heard[1]), 1e-5) << "restored into a fresh instance";
    // The rig's free-running modulation stands elsewhere in an instance that has played before
    // (as it does without a restore): the playing one is held to the level.
    const auto levelDb = [](const std::vector<float>& v) {
        double e = 0.0;
        for (const float y : v)
            e += double(y) * y;
        return 10.0 * std::log10(e / double(v.size()) + 1e-30);
    };
    EXPECT_NEAR(levelDb(heard[2]), levelDb(heard[0]), 0.25) << "restored into a playing instance";
}

// Blobs a host may hand over that hold no state (empty, cut short, random, 64 MB of one byte):
// each is refused within a second and the rig stays as it was, to the byte.
TEST(Vst3Sweep, StateBlobsThatAreNoStateAreRefusedQuicklyAndKeepTheRig)
{
    auto plugin = instanceWith(rigs[1], 48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    juce::MemoryBlock good;
    plugin->getStateInformation(good);
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();
    bad.emplace_back(good.getData(), good.getSize() / 2);
    bad.emplace_back(good.getData(), 12);
    {
        juce::MemoryBlock garbage(1 << 20);
        juce::Random r(3);
        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = char(r.nextInt(256));
        bad.push_back(garbage);
    }
    {
        juce::MemoryBlock huge(size_t(64) << 20);
        huge.fillWith(0x41);
        bad.push_back(huge);
    }
    for (const auto& blob : bad)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        plugin->setStateInformation(blob.getData(), int(blob.getSize()));
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_LT(took, 1000.0) << blob.getSize();
        juce::MemoryBlock now;
        plugin->getStateInformation(now);
        EXPECT_EQ(now, good) << "a blob of " << blob.getSize() << " bytes changed the state";
    }
}

// A host that changes its rate and block size with a rig loaded: the rig plays on at each, its
// settings kept.
TEST(Vst3Sweep, ReprepareAtOtherRatesAndBlocksWithARigLoaded)
{
    auto plugin = instanceWith(rigs[1], 48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    const std::pair<double, int> preps[] = {
        { 44100.0, 128 }, { 96000.0, 2048 }, { 48000.0, 97 }, { 192000.0, 64 }, { 88200.0, 512 }
    };
    for (const auto& [rate, block] : preps)
    {
        plugin->releaseResources();
        plugin->setPlayConfigDetails(2, 2, rate, block);
        plugin->prepareToPlay(rate, block);
        long long t = 0;
        const auto out = play(*plugin, rate, block, int(rate / block), t);
        double e = 0.0;
        for (float y : out)
        {
            ASSERT_TRUE(std::isfinite(y)) << rate;
            e += double(y) * y;
        }
        EXPECT_GT(e, 1.0) << rate << " " << block;
        EXPECT_NEAR(plugin->getParameters()[indexOf("ampGain")]->getValue(), normalised("ampGain", 8.0f), 1e-6);
    }
}

// A host's transport, playing at 120 BPM from where the test puts it.
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(position);
        info.setTimeInSeconds(double(position) / rate);
        info.setBpm(120.0);
        info.setPpqPosition(double(position) / rate * 2.0);
        return info;
    }
    juce::int64 position = 0;
    double rate = 48000.0;
};

// Blocks of no sample and of one, in a bypass too, and blocks longer than the host set up: a
// long block sounds as the same signal would in blocks of the set-up size (a block past the
// set-up size ran the framework's scratch channels over their end and the plug-in crashed).
TEST(Vst3Sweep, PlaysBlocksOfNoneOneAndLongerThanSetUp)
{
    constexpr double rate = 48000.0;
    constexpr int setUp = 256;
    const int sizes[] = { 0, 1, 0, 1, 1, 255, 0, 1000, 4096, 3, 0, 8192, 256, 0, 513 };
    int total = 0;
    for (const int n : sizes)
        total += n;
    for (const bool bypassed : { false, true })
        for (const bool transport : { false, true })
        {
            SCOPED_TRACE(bypassed ? "bypassed" : "playing");
            SCOPED_TRACE(transport ? "transport rolling" : "transport stopped");
            std::vector<float> outputs[2];
            PlayingTransport head;
            head.rate = rate;
            for (int run = 0; run < 2; ++run)
            {
                auto plugin = instanceWith(rigs[0], rate, setUp);
                ASSERT_NE(plugin, nullptr);
                if (bypassed)
                    plugin->getBypassParameter()->setValueNotifyingHost(1.0f);
                if (transport)
                    plugin->setPlayHead(&head);
                juce::MidiBuffer midi;
                long long t = 0;
                // The first run in the sizes above, the second in blocks of the set-up size.
                std::vector<int> blocks;
                if (run == 0)
                    blocks.assign(std::begin(sizes), std::end(sizes));
                else
                {
                    blocks.assign(size_t(total / setUp), setUp);
                    blocks.push_back(total % setUp);
                }
                for (const int n : blocks)
                {
                    juce::AudioBuffer<float> buffer(2, std::max(1, n));
                    buffer.setSize(2, n, false, false, true);
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                            buffer.setSample(c, i, signalAt(t + i, rate));
                    head.position = t;
                    t += n;
                    // Controller moves the rig does not follow, inside the long blocks' later pieces.
                    midi.clear();
                    if (run == 0 && n > setUp)
                        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 64), n - 3);
                    plugin->processBlock(buffer, midi);
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                            outputs[run].push_back(buffer.getSample(c, i));
                }
            }
            ASSERT_EQ(outputs[0].size(), outputs[1].size());
            double energy = 0.0;
            for (const float y : outputs[0])
            {
                ASSERT_TRUE(std::isfinite(y));
                energy += double(y) * y;
            }
            EXPECT_GT(energy, 1.0) << "the chain plays";
            // Sub-blocks that fall differently may move a smoothed control by a rounding step.
            EXPECT_LE(maxDiff(outputs[0], outputs[1]), 1e-4);
        }
}

// Largest jump between neighbouring samples of both channels in [from, to).
double largestStep(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from + 2; i < to && i < v.size(); ++i)
        m = std::max(m, double(std::abs(v[i] - v[i - 2])));
    return m;
}

// The host's bypass, switched back and forth while notes ring: no step larger than the rig or
// the input make of themselves, and the latency the host was told stays.
TEST(Vst3Sweep, BypassSwitchesWithoutAClick)
{
    for (const double rate : { 44100.0, 48000.0 })
        for (const int block : { 64, 512, 2048 })
        {
            SCOPED_TRACE(juce::String(rate) + " " + juce::String(block));
            auto plugin = instanceWith(rigs[0], rate, block);
            ASSERT_NE(plugin, nullptr);
            const int latency = plugin->getLatencySamples();
            long long t = 0;
            auto before = play(*plugin, rate, block, int(rate / block), t);
            const double normal = largestStep(before, before.size() / 2, before.size());
            auto* bypass = plugin->getBypassParameter();
            std::vector<float> around;
            for (int k = 0; k < 6; ++k)
            {
                bypass->setValueNotifyingHost(k % 2 == 0 ? 1.0f : 0.0f);
                auto part = play(*plugin, rate, block, int(0.3 * rate / block) + 1, t);
                around.insert(around.end(), part.begin(), part.end());
            }
            // The input's own largest step over the same span, for what the bypass passes on.
            double dry = 0.0;
            for (long long i = t - (long long)(around.size() / 2) + 1; i < t; ++i)
                dry = std::max(dry, double(std::abs(signalAt(i, rate) - signalAt(i - 1, rate))));
            const double atSwitch = largestStep(around, 0, around.size());
            EXPECT_LT(atSwitch, 1.5 * std::max(normal, dry)) << "rig " << normal << ", input " << dry;
            EXPECT_EQ(plugin->getLatencySamples(), latency);
        }
}

// A bounce (the host rendering offline) plays the same samples as playback.
TEST(Vst3Sweep, OfflineRenderMatchesRealtime)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto live = instanceWith(rigs[2], rate, block);
    auto offline = instanceWith(rigs[2], rate, block);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(offline, nullptr);
    offline->setNonRealtime(true);
    long long t1 = 0, t2 = 0;
    const auto a = play(*live, rate, block, 200, t1);
    const auto b = play(*offline, rate, block, 200, t2);
    EXPECT_LE(maxDiff(a, b), 1e-5);
}

// The delay of the output against the input by the peak of their cross-correlation.
int measuredDelay(juce::AudioPluginInstance& plugin, double rate, int block)
{
    juce::Random random(5);
    const int total = int(rate) / block * block;
    std::vector<float> in(static_cast<size_t>(total)), out(static_cast<size_t>(total));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int s = 0; s < total; s += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = 0.05f * (random.nextFloat() - 0.5f);
            in[size_t(s + i)] = x;
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            out[size_t(s + i)] = buffer.getSample(0, i);
    }
    int best = 0;
    double bestC = 0.0;
    const int from = total / 2;
    for (int d = 0; d < 2000; ++d)
    {
        double c = 0.0;
        for (int i = from; i < total; ++i)
            c += double(out[size_t(i)]) * in[size_t(i - d)];
        if (std::abs(c) > bestC)
            bestC = std::abs(c), best = d;
    }
    return best;
}

// The delay heard through the amp against the latency the host is told, at each rate and
// oversampling; the capture and the oversampler's filters add a few samples of their own phase.
// An oversampling switched while playing reaches the host.
TEST(Vst3Sweep, ReportsALatencyCloseToTheDelayItPlaysWith)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = loadVst3Bundle(rate, 512);
        ASSERT_NE(plugin, nullptr);
        for (const char* off : { "gateOn", "cabOn", "eqOn", "teqOn" })
            setPlain(*plugin, off, 0.0f);
        setPlain(*plugin, "ampGain", 1.0f);
        setPlain(*plugin, "oversample", 0.0f);
        plugin->setPlayConfigDetails(2, 2, rate, 512);
        plugin->prepareToPlay(rate, 512);
        int reported[3] {};
        for (const float os : { 0.0f, 2.0f, 1.0f })
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, oversampling " + juce::String(os));
            setPlain(*plugin, "oversample", os);
            measuredDelay(*plugin, rate, 512);
            settleMessages(200);
            const int d = measuredDelay(*plugin, rate, 512);
            const int latency = plugin->getLatencySamples();
            reported[int(os)] = latency;
            EXPECT_GT(latency, 0);
            EXPECT_LE(std::abs(d - latency), 8) << "measured " << d << ", reported " << latency;
        }
        EXPECT_GE(reported[1], reported[0]);
        EXPECT_GE(reported[2], reported[0]);
    }
}

} // namespace
