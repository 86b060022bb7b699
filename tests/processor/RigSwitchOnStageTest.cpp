// Stepping to the next rig on stage while a chord rings, with the audio on a thread of its own as
// a sound card plays it: the rig arrives on the message thread while a block is being rendered,
// so the chain's fade-out starts in the middle of the change. What the player hears of the old
// rig while it fades must be the old rig as it was set, never louder.
#include "ProcessorTestSupport.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "tests/support/AudioThreadPlayer.h"
#include "tests/support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{
// A held open-E chord at a steady level, so any rise in the output is the switch's doing.
struct HeldChord
{
    double rate;
    void operator()(long n, juce::AudioBuffer<float>& buffer) const
    {
        static constexpr double strings[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
        const int block = buffer.getNumSamples();
        for (int i = 0; i < block; ++i)
        {
            const double t = double(n * block + i) / rate;
            double v = 0.0;
            for (const double f : strings)
                v += 0.04 * std::sin(2.0 * juce::MathConstants<double>::pi * f * t);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample(ch, i, float(v));
        }
    }
};

// Per block, as played on the audio thread: the output peak and the chain's fade gain.
struct BlockLog
{
    explicit BlockLog(size_t capacity) : peak(capacity, 0.0f), gain(capacity, 0.0f) {}
    void add(float p, float g)
    {
        const auto at = size_t(count.load());
        if (at < peak.size())
        {
            peak[at] = p;
            gain[at] = g;
            count.store(long(at + 1));
        }
    }
    std::vector<float> peak, gain;
    std::atomic<long> count { 0 };
};
} // namespace

namespace
{
// The player has turned the rig down 24 dB and steps to the next rig while the chord rings, the
// blocks coming at the sound card's pace; `stepTo(p, k)` makes the change to rig k. Gives the
// worst level over the old rig (dB) of the blocks that faded it out, the block the change began
// in included, and checks that neither the switch nor the new rig allocates on the audio thread.
double worstFadeOutOverOldRigDb(double rate, int block, const char* firstRig,
                                const std::function<void(VirnProcessor&, int)>& stepTo)
{
    auto p = makePrepared(rate, block);
    p->rigs().loadFactoryRig(findFactoryRigIndex(firstRig));
    auto fade = probe(*p);
    const long blocksPerSecond = long(rate / block);
    constexpr int switches = 4;
    BlockLog log(size_t(blocksPerSecond * 3 * (switches + 2)));
    const auto started = std::chrono::steady_clock::now();
    const HeldChord chord { rate };
    std::atomic<long> starting { -1 };
    const AudioThreadPlayer audio(
        *p, block,
        [&](long n, juce::AudioBuffer<float>& input) {
            // A sound card asks for each block when its time has come.
            std::this_thread::sleep_until(started + std::chrono::duration<double>(double(n) * block / rate));
            chord(n, input);
            starting.store(n);
        },
        [&](const juce::AudioBuffer<float>& out) {
            log.add(std::max(out.getMagnitude(0, 0, out.getNumSamples()), out.getMagnitude(1, 0, out.getNumSamples())),
                    fade.chainFadeGain());
        });
    const auto playFor = [&](double seconds) {
        const long until = audio.blocks() + long(seconds * rate / block) + 1;
        return pumpUntil([&] { return audio.blocks() >= until; }, 20000);
    };
    EXPECT_TRUE(playFor(0.8));

    double worstDb = -100.0;
    for (int k = 0; k < switches; ++k)
    {
        // Turned down, and given time for the level to settle there.
        setPlain(*p, "outGain", -24.0f);
        EXPECT_TRUE(playFor(0.3));
        const long settled = log.count.load();
        float sounding = 0.0f;
        for (long b = std::max(0L, settled - blocksPerSecond / 10); b < settled; ++b)
            sounding = std::max(sounding, log.peak[size_t(b)]);
        EXPECT_GT(sounding, 1e-4f) << "the chord sounds";

        // The press lands while a block renders: the change begins as the next block starts.
        const long next = starting.load() + 1;
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (starting.load() < next && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::yield();
        const long before = log.count.load();
        stepTo(*p, (k + 1) % 2);
        EXPECT_TRUE(waitForRigFiles(*p));
        EXPECT_TRUE(playFor(0.3));
        // Every block from the one under way when the change began, the one the fade-out
        // began in among them, up to the one it reached silence in.
        float fadingOut = 0.0f;
        for (long b = before; b < log.count.load() && (b == before || log.gain[size_t(b - 1)] > 0.0f); ++b)
            fadingOut = std::max(fadingOut, log.peak[size_t(b)]);
        worstDb = std::max(worstDb, 20.0 * std::log10(std::max(fadingOut, 1e-9f) / sounding));
    }
    EXPECT_EQ(audio.heapCalls(), 0) << "heap calls on the audio thread";
    return worstDb;
}

// Blocks short enough that the 15 ms fade-out spans more than one of them.
struct StageCase
{
    double rate;
    int block;
};
const StageCase stageCases[] = { { 48000.0, 32 }, { 44100.0, 97 }, { 96000.0, 512 }, { 192000.0, 2048 } };
const char* const stageRigs[] = { "CLEAN SPARKLE", "TWIN CLEAN" };
} // namespace

TEST(RigSwitchOnStage, TheOldRigFadesOutAsItWasSet)
{
    TempUserFolder user;
    for (const auto& c : stageCases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, block " + juce::String(c.block));
        const double worstDb = worstFadeOutOverOldRigDb(c.rate, c.block, stageRigs[0], [](VirnProcessor& p, int k) {
            p.rigs().loadFactoryRig(findFactoryRigIndex(stageRigs[k]));
        });
        EXPECT_LT(worstDb, 1.0) << "dB over the old rig while it faded out";
    }
}

// The host restores a session holding the other rig (at its own level) while the chord rings:
// the restore lands on a block under way as a rig step does, and fades the old rig out as it was
// set. Before, the restored settings reached the block under way and its fade-out came out some
// 3 dB over the old rig at 192 kHz in blocks of 2048.
TEST(RigSwitchOnStage, AHostRestoreFadesTheOldRigOutAsItWasSet)
{
    TempUserFolder user;
    juce::MemoryBlock states[2];
    for (int k = 0; k < 2; ++k)
    {
        VirnProcessor source(false);
        source.rigs().loadFactoryRig(findFactoryRigIndex(stageRigs[k]));
        source.getStateInformation(states[k]);
    }
    for (const auto& c : stageCases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, block " + juce::String(c.block));
        const double worstDb = worstFadeOutOverOldRigDb(c.rate, c.block, stageRigs[0], [&](VirnProcessor& p, int k) {
            p.setStateInformation(states[k].getData(), int(states[k].getSize()));
        });
        EXPECT_LT(worstDb, 1.0) << "dB over the old rig while it faded out";
    }
}

// The same moment taken apart, block by block with the real renderer: the rig arrives after a
// block has taken its parameters and before its fade controller has run, so that block's end is
// where the fade-out begins. Every later block of the fade-out plays the old rig's settings.
// Before, they read the new rig's (its output level 24 dB up among them) and the fade-out came
// out 8 to 14 dB over the old rig.
TEST(RigSwitchOnStage, ARigArrivingDuringABlockFadesOutWithTheOldSettings)
{
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = { { 48000.0, 32 }, { 44100.0, 97 }, { 96000.0, 512 }, { 192000.0, 2048 }, { 88200.0, 64 } };
    TempUserFolder user;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, block " + juce::String(c.block));
        auto p = makePrepared(c.rate, c.block);
        p->rigs().loadFactoryRig(findFactoryRigIndex("CLEAN SPARKLE"));
        const HeldChord chord { c.rate };
        juce::AudioBuffer<float> buffer(2, c.block);
        auto fade = probe(*p);
        long n = 0;
        // One host block with the protocol around the renderer; `midBlock` runs where a message
        // thread's change can land. Gives the block's peak and the output level the stages heard.
        const auto play = [&](const std::function<void()>& midBlock = {}) {
            chord(n++, buffer);
            p->beginBlockParameters();
            if (midBlock)
                midBlock();
            const float heard = p->param(slot::outGain);
            p->renderChain(buffer, 0, c.block, 2, 2);
            p->endBlockParameters();
            p->deliverAudioThreadUpdates();
            return std::pair { std::max(buffer.getMagnitude(0, 0, c.block), buffer.getMagnitude(1, 0, c.block)),
                               heard };
        };
        setPlain(*p, "outGain", -24.0f);
        float sounding = 0.0f;
        for (long b = 0; b < long(1.0 * c.rate / c.block); ++b)
            sounding = play().first;
        for (long b = 0; b < long(0.1 * c.rate / c.block); ++b)
            sounding = std::max(sounding, play().first);
        ASSERT_GT(sounding, 1e-4f);
        ASSERT_EQ(fade.chainFadeGain(), 1.0f);

        play([&] { p->rigs().loadFactoryRig(findFactoryRigIndex("TWIN CLEAN")); });
        ASSERT_GT(test::plain(*p, "outGain"), -1.0f) << "the new rig plays at its own level";
        int blocks = 0;
        while (fade.chainFadeGain() > 0.0f && blocks < 1000)
        {
            EXPECT_FLOAT_EQ(play().second, -24.0f) << "output level heard in fade-out block " << blocks;
            ++blocks;
        }
        EXPECT_GT(blocks, 0) << "the fade-out ran past the block the rig arrived in";
    }
}
