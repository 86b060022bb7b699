// A host's bypass switch on the processor, as the VST3 wrapper drives it: the rig and the dry
// input crossfade either way, and the rig comes back without what it held before the bypass.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "rig/FactoryRigLookup.h"

#include <cmath>
#include <vector>

namespace virn
{
namespace
{

struct Played
{
    std::vector<float> left;
    std::vector<int> switches; // sample positions where the host switched
};

// A steady 220 Hz tone at a guitar's DI level, block by block, bypassed where `bypassedAt` says.
template <typename Bypassed> Played play(VirnProcessor& p, int blocks, int block, Bypassed&& bypassedAt)
{
    Played out;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    bool was = false;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / 48000.0;
            const float x = float(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        const bool bypassed = bypassedAt(b);
        if (bypassed != was)
            out.switches.push_back(b * block);
        was = bypassed;
        if (bypassed)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    return out;
}

float largestStep(const std::vector<float>& y, int from, int to)
{
    float step = 0.0f;
    for (int t = std::max(1, from); t < to && t < int(y.size()); ++t)
        step = std::max(step, std::abs(y[size_t(t)] - y[size_t(t - 1)]));
    return step;
}

// Five seconds of `signal(t)` on both inputs, the host bypassing from 1 s to 3 s: the peak before
// the bypass (from 0.5 s) and the peak once the rig is back.
struct AroundABypass
{
    float before = 0.0f, after = 0.0f;
};
template <typename Signal> AroundABypass playAroundABypass(VirnProcessor& p, int block, Signal&& signal)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int second = 48000 / block;
    AroundABypass peaks;
    for (int b = 0; b < 5 * second; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = float(signal(double(b * block + i) / 48000.0));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        if (b >= second && b < 3 * second)
            p.processBlockBypassed(buffer, midi);
        else
            p.processBlock(buffer, midi);
        const float peak = buffer.getMagnitude(0, 0, block);
        if (b >= second / 2 && b < second)
            peaks.before = std::max(peaks.before, peak);
        if (b >= 3 * second)
            peaks.after = std::max(peaks.after, peak);
    }
    return peaks;
}

} // namespace

// A hard cut from the amp's output to the dry guitar, at another level and phase, clicks: the
// step at each switch stays within what the rig and the dry tone step by on their own.
TEST(HostBypass, SwitchingEitherWayCrossfadesWithoutAStep)
{
    constexpr int block = 256;
    for (const int blockSize : { 64, block, 1024 })
    {
        SCOPED_TRACE(blockSize);
        auto p = test::makePrepared(48000.0, blockSize);
        test::playUntilOpen(*p, blockSize);
        const int second = 48000 / blockSize;
        const auto out = play(*p, 4 * second, blockSize, [&](int b) { return b >= 2 * second && b < 3 * second; });
        ASSERT_EQ(out.switches.size(), 2u);
        const int window = 4800; // 0.1 s before each switch, the side it leaves playing steadily
        const float rigStep = largestStep(out.left, out.switches[0] - window, out.switches[0]);
        const float dryStep = largestStep(out.left, out.switches[1] - window, out.switches[1]);
        EXPECT_NEAR(dryStep, 2.0f * 0.25f * std::sin(juce::MathConstants<float>::pi * 220.0f / 48000.0f), 1e-4f)
            << "a bypass plays the dry tone";
        const float own = std::max(rigStep, dryStep);
        for (const int at : out.switches)
            EXPECT_LE(largestStep(out.left, at - 8, at + 2400), 1.25f * own)
                << "the switch at " << at << " steps further than either side (rig " << rigStep << ", dry " << dryStep
                << ")";
    }
}

// Echoes ringing when the host bypassed the rig were held, not played, while it rested: coming
// back to silence seconds later, they played out as if the note had just been struck.
TEST(HostBypass, TheRigComesBackWithoutTheEchoesItHeldBeforeTheBypass)
{
    constexpr int block = 256;
    auto p = test::makePrepared(48000.0, block);
    test::playUntilOpen(*p, block);
    test::setPlain(*p, "tlOn", 1.0f);
    test::setPlain(*p, "tlTime", 500.0f);
    test::setPlain(*p, "tlFb", 0.8f);
    test::setPlain(*p, "tlMix", 0.6f);
    test::pumpMessages();

    // A struck note for 0.2 s, then silence.
    const auto peaks = playAroundABypass(*p, block, [](double t) {
        return t < 0.2 ? 0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * t) : 0.0;
    });
    const float echoes = peaks.before, after = peaks.after;
    ASSERT_GT(echoes, 0.01f) << "the delay should ring before the bypass for this test to mean anything";
    EXPECT_LT(after, 1e-4f) << "echoes of the note struck before the bypass came back with the rig";
}

// The captures and the cabinet's convolution hold the last tens of milliseconds they heard. A
// bypass that struck while a chord rang left them holding it: coming back in silence, the rig
// played a burst of that chord. The default rig, a high-gain one, one with a capture pedal before
// its amp, and the dual rig.
TEST(HostBypass, TheRigComesBackWithoutTheChordItHeldBeforeTheBypass)
{
    constexpr int block = 256;
    struct Case
    {
        const char* name;
        const char* factoryRig; // empty: the default rig
    };
    for (const auto& c :
         { Case { "default rig", "" }, Case { "high gain", "METAL - BRUTAL V30" },
           Case { "capture pedal", "NASHVILLE SESSION LEAD" }, Case { "dual rig", "DUAL ZOZEROZOVO + DAZU" } })
    {
        SCOPED_TRACE(c.name);
        auto p = test::makePrepared(48000.0, block);
        if (*c.factoryRig != 0)
        {
            const int index = findFactoryRigIndex(c.factoryRig);
            ASSERT_GE(index, 0) << c.factoryRig;
            ASSERT_EQ(p->rigs().loadFactoryRig(index), "");
            test::pumpMessages(300);
        }
        test::playUntilOpen(*p, block);

        // A chord (three strings) rings until 1.2 s, past the switch.
        const auto peaks = playAroundABypass(*p, block, [](double t) {
            double x = 0.0;
            if (t < 1.2)
                for (const double hz : { 110.0, 164.8, 220.0 })
                    x += 0.08 * std::sin(2.0 * juce::MathConstants<double>::pi * hz * t);
            return x;
        });
        const float chord = peaks.before, after = peaks.after;
        ASSERT_GT(chord, 0.01f) << "the rig should play the chord before the bypass";
        EXPECT_LT(juce::Decibels::gainToDecibels(after, -300.0f), -100.0f)
            << "the chord held when the host bypassed came back with the rig";
    }
}

// While the host bypasses the rig its meters show what goes in and what the host hears (the dry
// tone), and the blocks count as played, so the editor reads the levels and no NO AUDIO: they
// stood still, dark, from the first half second of the bypass on. Then the rig comes back and
// they show its sound again.
TEST(HostBypass, TheMetersShowTheInputAndTheDryToneWhileTheHostBypasses)
{
    for (const int block : { 64, 256, 1024 })
    {
        SCOPED_TRACE(block);
        auto p = test::makePrepared(48000.0, block);
        const int second = 48000 / block;
        const auto& stats = p->blockStats;
        float rigOut = 0.0f;
        const auto out = play(*p, 4 * second, block, [&](int b) {
            if (b == second)
                rigOut = stats.outputPeak.load();
            return b >= second && b < 3 * second;
        });
        EXPECT_NEAR(stats.inputPeak.load(), 0.25f, 0.01f);
        EXPECT_EQ(stats.processedBlocks.load(), 4 * second);
        EXPECT_NEAR(stats.outputPeak.load(), rigOut, 0.25f * rigOut) << "the rig's own level once it is back";

        const auto bypassed = play(*p, second, block, [](int) { return true; });
        EXPECT_NEAR(stats.inputPeak.load(), 0.25f, 0.01f);
        EXPECT_NEAR(stats.outputPeak.load(), 0.25f, 0.01f) << "the dry tone the host hears";
        float heard = 0.0f;
        for (size_t i = bypassed.left.size() - size_t(block); i < bypassed.left.size(); ++i)
            heard = std::max(heard, std::abs(bypassed.left[i]));
        EXPECT_NEAR(heard, 0.25f, 0.01f);
        EXPECT_EQ(stats.processedBlocks.load(), 5 * second);
    }
}

} // namespace virn

namespace virn
{
namespace
{
// The host's transport, playing on from sample 0 as the host renders block after block.
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::int64 sample = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setTimeInSamples(sample);
        info.setTimeInSeconds(double(sample) / 48000.0);
        info.setBpm(120.0);
        info.setPpqPosition(double(sample) / 24000.0);
        return info;
    }
};

// Three plucked notes 0.8 s apart (with harmonics, decaying) on both inputs, block by block under
// a playing transport, the host bypassing from `on` to `off` seconds when `on` < `off`.
std::vector<float> playPhrase(int block, double on, double off)
{
    auto p = test::makePrepared(48000.0, block);
    PlayingTransport transport;
    p->setPlayHead(&transport);
    const int total = int(48000 * 2.4);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const double notes[] = { 196.0, 246.94, 293.66 };
    for (int start = 0; start + block <= total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(start + i) / 48000.0;
            const int k = std::min(2, int(t / 0.8));
            const double u = t - 0.8 * k;
            double v = 0.0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin(2.0 * juce::MathConstants<double>::pi * notes[k] * h * u) / h;
            buffer.setSample(0, i, float(0.3 * std::exp(-3.0 * u) * v));
            buffer.setSample(1, i, buffer.getSample(0, i));
        }
        transport.sample = start;
        const double t = double(start) / 48000.0;
        if (t >= on && t < off)
            p->processBlockBypassed(buffer, midi);
        else
            p->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
    }
    p->setPlayHead(nullptr);
    return out;
}

double windowDb(const std::vector<float>& y, int start, int length)
{
    double e = 0.0;
    for (int i = start; i < start + length; ++i)
        e += double(y[size_t(i)]) * y[size_t(i)];
    return 10.0 * std::log10(e / length + 1e-20);
}
} // namespace

// A bypass of most of a second while the host's transport plays on: the rig comes back and
// stays, as a rig never bypassed plays the same notes. It used to fade out a tenth of a second
// after it came back, fall silent for 30 to 50 ms and fade in again, with a click: while the
// chain rested it did not follow the play head, which then seemed to have jumped.
TEST(HostBypass, TheRigComesBackToStayWhileTheHostPlaysOn)
{
    for (const int block : { 256, 1024 })
    {
        SCOPED_TRACE(block);
        const auto bypassed = playPhrase(block, 0.5, 1.3);
        const auto played = playPhrase(block, 1.0e9, 0.0);
        ASSERT_EQ(bypassed.size(), played.size());
        // From the end of the crossfade back to the rig to the third note's onset.
        const int from = int(48000 * 1.3) + block + 960, to = int(48000 * 1.6);
        double worst = 0.0;
        juce::String where;
        for (int start = from; start + 480 <= to; start += 480)
        {
            const double difference = std::abs(windowDb(bypassed, start, 480) - windowDb(played, start, 480));
            if (difference > worst)
                worst = difference, where = juce::String(start / 48000.0, 2) + " s";
        }
        EXPECT_LT(worst, 3.0) << "the rig back from the bypass is " << worst << " dB off at " << where;
    }
}

// The other way a host takes a plug-in out while it plays: it deactivates it (no blocks at all)
// and activates it again half a second later, which prepares the chain anew. The rig fades in
// from the preparation and stays; it used to fade out again a tenth of a second later, fall
// silent and fade in once more, when the transport's progress while it was away counted as a jump.
TEST(HostBypass, TheRigReactivatedWhileTheHostPlaysFadesInOnce)
{
    constexpr int block = 512;
    auto p = test::makePrepared(48000.0, block);
    PlayingTransport transport;
    p->setPlayHead(&transport);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<float> out(size_t(48000 * 3), 0.0f);
    const int away = int(48000 * 1.0), back = int(48000 * 1.5);
    bool prepared = false;
    for (int start = 0; start + block <= int(out.size()); start += block)
    {
        if (start >= away && start < back)
            continue; // deactivated: the host calls nothing
        if (start >= back && !prepared)
        {
            p->releaseResources();
            p->prepareToPlay(48000.0, block);
            prepared = true;
        }
        for (int i = 0; i < block; ++i)
        {
            const double t = double(start + i) / 48000.0;
            buffer.setSample(0, i, float(0.2 * std::sin(2.0 * juce::MathConstants<double>::pi * 196.0 * t)));
            buffer.setSample(1, i, buffer.getSample(0, i));
        }
        transport.sample = start;
        p->processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), block, out.begin() + start);
    }
    p->setPlayHead(nullptr);
    // Once faded in (by 0.15 s after the return), the steady tone stays within a few dB of
    // where it stands a second later.
    const double settled = windowDb(out, int(48000 * 2.6), 4800);
    double lowest = 0.0;
    juce::String where;
    for (int start = back + int(48000 * 0.15); start + 480 <= int(48000 * 2.6); start += 480)
    {
        const double level = windowDb(out, start, 480);
        if (level - settled < lowest)
            lowest = level - settled, where = juce::String(start / 48000.0, 2) + " s";
    }
    EXPECT_GT(lowest, -6.0) << "the reactivated rig drops " << -lowest << " dB at " << where;
}

} // namespace virn
