// Two chain-A processors, as two plug-in instances of one host: each plays on an audio thread of
// its own while the message thread changes their parameters and loads captures into them. The
// ThreadSanitizer build runs this for the hand-overs between the three threads.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "params/ParameterChoices.h"
#include "tests/support/AmpCaptureFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace virn;

TEST(ProcessorThreads, TwoProcessorsPlayOnTheirOwnThreadsWhileTheMessageThreadChangesThem)
{
    constexpr int block = 256;
    test::CaptureFolder folder;
    const juce::File captures[] = { test::writeLinearCapture(folder.dir, "first amp.nam", { 0.5f, 0.25f }),
                                    test::writeLinearCapture(folder.dir, "second amp.nam", { 0.8f }),
                                    test::writeLinearCapture(folder.dir, "third amp.nam", { 0.3f, 0.2f, 0.1f }) };
    std::unique_ptr<VirnProcessor> rigs[2] = { test::makePrepared(48000.0, block), test::makePrepared(48000.0, block) };

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<long> blocksRun[2] { 0, 0 };
    auto audioThread = [&](int which) {
        auto& p = *rigs[which];
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        long n = 0;
        while (!stop.load())
        {
            for (int i = 0; i < block; ++i)
            {
                const float x = 0.3f * std::sin(float(n * block + i) * 0.03f * float(which + 1));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    if (!std::isfinite(buffer.getSample(ch, i)))
                        nonFinite.fetch_add(1);
            blocksRun[which].store(++n);
            // About twice real time, as a host's audio thread runs beside the loaders.
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
        }
    };
    std::thread audio[2] = { std::thread(audioThread, 0), std::thread(audioThread, 1) };

    // Message thread: every round loads the next capture into each processor and moves a few
    // parameters (switches, a choice, continuous values), then lets the audio threads take the
    // captures over.
    const char* switches[] = { "gateOn", "eqOn", "cabOn", "ampBright" };
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round)
    {
        for (int r = 0; r < 2; ++r)
        {
            auto& p = *rigs[r];
            juce::String error, result;
            const auto& file = captures[(round + r) % 3];
            p.ampSlot.loadCapture(error, file);
            p.captures().onAmpCaptureLoaded(result, file, error, true);
            EXPECT_TRUE(result.isEmpty()) << result;
            test::setPlain(p, switches[(round + r) % 4], round % 2 == 0 ? 0.0f : 1.0f);
            test::setPlain(p, "ampGain", float(round + 2 * r));
            test::setPlain(p, "outGain", -3.0f * float(round));
            test::setPlain(p, "transpose", float(round % 3 - 1));
        }
        const bool takenOver = test::pumpUntil(
            [&] {
                for (auto& p : rigs)
                    p->ampSlot.freeRetired();
                return !rigs[0]->ampSlot.swapPending.load() && !rigs[1]->ampSlot.swapPending.load();
            },
            30000);
        ASSERT_TRUE(takenOver) << "round " << round << ": an audio thread did not take its capture over";
    }
    // Both audio threads keep running a while with the last settings.
    const long minimum = 100;
    EXPECT_TRUE(
        test::pumpUntil([&] { return blocksRun[0].load() >= minimum && blocksRun[1].load() >= minimum; }, 30000));
    stop.store(true);
    for (auto& t : audio)
        t.join();

    EXPECT_EQ(nonFinite.load(), 0);
    for (int r = 0; r < 2; ++r)
    {
        auto& p = *rigs[r];
        SCOPED_TRACE("processor " + std::to_string(r));
        EXPECT_EQ(p.ampStage->ampModelInForce(), choiceIndex(AmpModel::capture)) << "the capture amp plays";
        EXPECT_EQ(juce::File(p.session().sessionPaths().ampCapture), captures[(rounds - 1 + r) % 3]);
        EXPECT_EQ(test::plain(p, "ampGain"), float(rounds - 1 + 2 * r));
        p.ampSlot.freeRetired();
    }
}

// A host that activates, saves and restores the plug-in on a thread of its own, as Linux VST3
// hosts do while the plug-in's message thread runs: the message thread meanwhile writes rig
// settings and parameters and runs the processor's updates, which read the same state tree.
TEST(ProcessorThreads, AHostThreadSavesAndRestoresWhileTheMessageThreadRunsItsUpdates)
{
    auto p = test::makePrepared(48000.0, 256);
    juce::MemoryBlock states[2];
    p->getStateInformation(states[0]);
    test::setPlain(*p, "ampGain", 7.0f);
    test::setPlain(*p, "gateOn", 1.0f);
    p->parameters.state.setProperty("rigTrimDb", -4.5, nullptr);
    p->getStateInformation(states[1]);
    ASSERT_NE(states[0], states[1]);

    constexpr int rounds = 12;
    std::atomic<int> roundsDone { 0 };
    std::atomic<int> emptySaves { 0 };
    std::thread host([&] {
        for (int round = 0; round < rounds; ++round)
        {
            const auto& state = states[round % 2];
            if (round % 3 == 0)
                p->prepareToPlay(48000.0, 256);
            p->setStateInformation(state.getData(), int(state.getSize()));
            juce::MemoryBlock saved;
            p->getStateInformation(saved);
            if (saved.getSize() == 0)
                emptySaves.fetch_add(1);
            roundsDone.store(round + 1);
        }
    });
    int tick = 0;
    const bool finished = test::pumpUntil(
        [&] {
            ++tick;
            p->parameters.state.setProperty("lrTrim", double(tick % 7) - 3.0, nullptr);
            test::setPlain(*p, "outGain", -float(tick % 12));
            p->triggerAsyncUpdate();
            return roundsDone.load() == rounds;
        },
        120000);
    host.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(emptySaves.load(), 0);

    // The last restore was the changed state, and the processor still plays it.
    EXPECT_EQ(test::plain(*p, "ampGain"), 7.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
}

// A Linux VST3 host builds and prepares each plug-in instance on a thread of its own while the
// framework's plug-in message thread already serves the others: here one instance plays at
// 96 kHz in blocks of 1024 on its audio thread while a host thread builds another three times
// and prepares it at 44.1 kHz in blocks of 128. The new instance's timers and updates had run
// on the message thread while its constructor was still writing the chain (the ThreadSanitizer
// build reported the cab set-up written from both threads at once), and the guard timer read
// the rate the host was writing. Each instance sounds as it does when built alone on the
// message thread, to the sample.
TEST(ProcessorThreads, AnInstanceBuiltOnAHostThreadBesideOneThatPlaysSoundsAsOneBuiltAlone)
{
    struct Setting
    {
        double rate;
        int block;
    };
    constexpr Setting built { 44100.0, 128 }, playing { 96000.0, 1024 };
    // Both chains open, then play the notes; pace > 0 plays them at about real time.
    auto play = [](VirnProcessor& p, const Setting& s, double pace) {
        test::playUntilOpen(p, s.block);
        const auto input = test::harmonicNotePhrase(s.rate, 0.4, 1.2);
        juce::AudioBuffer<float> buffer(2, s.block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (size_t at = 0; at + size_t(s.block) <= input.size(); at += size_t(s.block))
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, input.data() + at, s.block);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + s.block);
            if (pace > 0.0)
                std::this_thread::sleep_for(std::chrono::microseconds(int(pace * 1.0e6 * s.block / s.rate)));
        }
        return out;
    };
    auto largestDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size())
            return std::numeric_limits<float>::infinity();
        float largest = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(a[i] - b[i]));
        return largest;
    };
    std::vector<float> alone[2];
    {
        auto p = test::makePrepared(built.rate, built.block);
        test::pumpMessages(100);
        alone[0] = play(*p, built, 0.0);
    }
    {
        auto p = test::makePrepared(playing.rate, playing.block);
        test::pumpMessages(100);
        alone[1] = play(*p, playing, 0.0);
    }

    auto player = test::makePrepared(playing.rate, playing.block);
    test::pumpMessages(100);
    std::vector<float> played;
    std::atomic<bool> playerDone { false };
    std::thread audio([&] {
        played = play(*player, playing, 1.0);
        playerDone.store(true);
    });
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::unique_ptr<VirnProcessor> instance;
        std::atomic<bool> ready { false };
        std::thread host([&] {
            instance = std::make_unique<VirnProcessor>(false);
            // The host announces the rate (its set-up call) a while before it activates the
            // instance: the guard timer ticks in between.
            instance->setPlayConfigDetails(2, 2, built.rate, built.block);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            instance->prepareToPlay(built.rate, built.block);
            ready.store(true);
        });
        const bool hostDone = test::pumpUntil([&] { return ready.load(); }, 120000);
        host.join();
        ASSERT_TRUE(hostDone);
        test::pumpMessages(100);
        EXPECT_EQ(largestDifference(play(*instance, built, 0.0), alone[0]), 0.0f)
            << "the instance built on the host thread";
        // The framework's wrapper deletes an instance under the message loop's lock.
        instance.reset();
    }
    EXPECT_TRUE(test::pumpUntil([&] { return playerDone.load(); }, 120000));
    audio.join();
    EXPECT_EQ(largestDifference(played, alone[1]), 0.0f) << "the instance that played meanwhile";
}
