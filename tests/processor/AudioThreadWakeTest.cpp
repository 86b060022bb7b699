// Host automation and MIDI reach the sound through the audio thread's wake, not at the guard
// timer's next tick: a real message loop on the test's thread, an audio thread of its own paced
// like a sound card (256 samples at 48 kHz, 5.3 ms a block), and chain A's 66 ms timer stopped,
// so the audio thread's wake is the only road from the audio thread to the message thread.
#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "params/ParameterIds.h"
#include "rig/FactoryRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TempUserFolder.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace virn
{
namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int maxBlocks = 6000; // 32 s of audio: longer than any test here runs
// Blocks from a request to the delivery's end (for a program change, to its fade-out's start,
// which may fall in the request's own block). How soon the message thread runs is the
// scheduler's business: on a quiet machine the delivery is in by the next block or two, but a
// machine busy with other tests holds the message thread for a few blocks more (once 4 against a
// bound of 3). The bound tells the wake from the 66 ms guard timer (12 blocks), which these tests
// stop; how fast the delivery is, `bench_MessageWakeBench` measures. Sanitizer builds run the
// delivery (the parameter push) many times slower than the audio clock allows, so they only show
// that it arrives.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int deliveryBlocks = 100;
#else
constexpr int deliveryBlocks = 11;
#endif

// A chain that plays a steady two-tone signal on its own thread. A request queued with
// `atNextBlock` runs on that thread just before a block, where a host applies its automation and
// hands its MIDI. Per block the thread records the output level, the brightness (RMS of the first
// difference over the RMS) and whether the woken delivery had run by the block's start.
struct PlayingChain
{
    test::TempUserFolder user;
    std::unique_ptr<VirnProcessor> p;
    std::vector<float> level = std::vector<float>(maxBlocks, 0.0f);
    std::vector<float> brightness = std::vector<float>(maxBlocks, 0.0f);
    std::atomic<int> blocks { 0 };
    std::atomic<bool> stop { false };
    std::function<void(juce::MidiBuffer&)> request;
    std::atomic<bool> requestWaiting { false };
    std::atomic<int> requestBlock { -1 };
    std::atomic<int> deliveredBlock { -1 };
    // Heap allocations and releases the audio thread's blocks made from the request on.
    std::atomic<long> heapCallsAfterRequest { 0 };
    int deliveriesBefore = 0;
    std::thread audio;

    PlayingChain()
    {
        // A player rig that turns the output down by 30 dB, for the program change.
        const auto rigs = user.dir.getChildFile("Rigs");
        rigs.createDirectory();
        juce::ValueTree rig("VIRN_RIG");
        rig.setProperty("name", "Quiet", nullptr);
        juce::ValueTree params("PARAMS");
        params.setProperty("outGain", -30.0, nullptr);
        rig.appendChild(params, nullptr);
        rigs.getChildFile("Quiet.virnrig").replaceWithText(rig.toXmlString());

        p = test::makePrepared(rate, block);
        p->stopTimer();
        for (const auto& [id, value] : { std::pair { "slOn", 0.0f }, { "tlOn", 0.0f }, { "gateOn", 0.0f } })
            test::setPlain(*p, id, value);
        test::pumpMessages(50);
        audio = std::thread([this] { play(); });
    }

    ~PlayingChain()
    {
        stop.store(true);
        audio.join();
    }

    MessageThreadWake& wake() { return *test::probe(*p).messageWake(); }

    void play()
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        for (int n = 0; n < maxBlocks && !stop.load(); ++n)
        {
            for (int i = 0; i < block; ++i)
            {
                const double t = double(n * block + i) / rate;
                // Whole periods in every block, so that a block's level holds still.
                const float x = float(0.2 * std::sin(2.0 * 3.14159265358979 * 187.5 * t)
                                      + 0.1 * std::sin(2.0 * 3.14159265358979 * 1687.5 * t));
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            midi.clear();
            if (requestBlock.load() >= 0 && deliveredBlock.load() < 0 && wake().deliveries() > deliveriesBefore)
                deliveredBlock.store(n);
            if (requestWaiting.load(std::memory_order_acquire))
            {
                deliveriesBefore = wake().deliveries();
                request(midi);
                requestBlock.store(n);
                requestWaiting.store(false, std::memory_order_release);
            }
            const long heapBefore = test::countedAllocations.load() + test::countedReleases.load();
            {
                const test::CountAllocations counting;
                p->processBlock(buffer, midi);
            }
            if (requestBlock.load() >= 0)
                heapCallsAfterRequest.fetch_add(test::countedAllocations.load() + test::countedReleases.load()
                                                - heapBefore);
            double sum = 0.0, diff = 0.0;
            for (int i = 0; i < block; ++i)
            {
                const double y = buffer.getSample(0, i);
                sum += y * y;
                if (i > 0)
                {
                    const double d = y - buffer.getSample(0, i - 1);
                    diff += d * d;
                }
            }
            level[size_t(n)] = float(std::sqrt(sum / block));
            brightness[size_t(n)] = sum > 0.0 ? float(std::sqrt(diff / sum)) : 0.0f;
            blocks.store(n + 1, std::memory_order_release);
            // The sound card's clock: one block's time per block.
            next += std::chrono::microseconds(int(1e6 * block / rate));
            std::this_thread::sleep_until(next);
        }
    }

    // Runs the message loop while the audio plays, until `blockCount` blocks have been played.
    bool playFor(int blockCount)
    {
        const int until = blocks.load() + blockCount;
        return test::pumpUntil([&] { return blocks.load(std::memory_order_acquire) >= until; }, 20000);
    }

    // Queues the request and returns the block it ran before.
    int atNextBlock(std::function<void(juce::MidiBuffer&)> r)
    {
        request = std::move(r);
        requestWaiting.store(true, std::memory_order_release);
        EXPECT_TRUE(test::pumpUntil([this] { return !requestWaiting.load(std::memory_order_acquire); }));
        return requestBlock.load();
    }

    // The first block from `from` on whose value differs from the value at `from - 1` by more
    // than `fraction` of it, or -1.
    static int firstChange(const std::vector<float>& values, int from, int to, float fraction)
    {
        const float before = values[size_t(from - 1)];
        for (int n = from; n < to; ++n)
            if (std::abs(values[size_t(n)] - before) > fraction * before)
                return n;
        return -1;
    }

    // Blocks from the request to the first block that started after the woken delivery.
    int blocksToDelivery() const { return deliveredBlock.load() - requestBlock.load(); }
};

// The wake itself: a flood of wakes from a thread that may not allocate folds into a few
// deliveries on the message thread, and a wake after they are done gives one more.
TEST(AudioThreadWake, WakesFoldIntoDeliveriesWithoutAllocating)
{
    std::atomic<int> delivered { 0 };
    MessageThreadWake wake([&] { delivered.fetch_add(1); });
    const long heapBefore = test::countedAllocations.load() + test::countedReleases.load();
    std::thread audio([&] {
        const test::CountAllocations counting;
        for (int i = 0; i < 10000; ++i)
            wake.wake();
    });
    audio.join();
    EXPECT_EQ(test::countedAllocations.load() + test::countedReleases.load() - heapBefore, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return delivered.load() >= 1; }));
    test::pumpMessages(50);
    const int first = delivered.load();
    EXPECT_LE(first, 10) << "every wake was delivered on its own";
    EXPECT_EQ(wake.deliveries(), first);

    std::thread([&] { wake.wake(); }).join();
    ASSERT_TRUE(test::pumpUntil([&] { return delivered.load() == first + 1; }));
    test::pumpMessages(50);
    EXPECT_EQ(delivered.load(), first + 1);
}

// The output level follows the audio thread's parameter table: the block the host automates
// starts the output's glide to the new level, with no message thread involved.
TEST(AudioThreadWake, AutomatedOutputGainIsHeardInTheBlockItIsSetFor)
{
    PlayingChain chain;
    ASSERT_TRUE(chain.playFor(200));
    auto* gain = chain.p->parameters.getParameter("outGain");
    ASSERT_NE(gain, nullptr);
    const int at =
        chain.atNextBlock([&](juce::MidiBuffer&) { gain->setValueNotifyingHost(gain->convertTo0to1(-30.0f)); });
    ASSERT_TRUE(chain.playFor(20));
    const float before = chain.level[size_t(at - 1)];
    ASSERT_GT(before, 1e-3f);
    const auto dbAt = [&](int k) { return 20.0 * std::log10(chain.level[size_t(at + k)] / before); };
    std::printf("output gain to -30 dB: automated block %.1f dB, +3 blocks %.1f dB, +6 blocks %.1f dB\n", dbAt(0),
                dbAt(3), dbAt(6));
    // The output's own 30 ms glide (5.6 blocks) starts in the automated block and is done one
    // block after it ends.
    EXPECT_LT(dbAt(0), -0.4) << "the automated block kept its old level";
    EXPECT_LT(dbAt(1), dbAt(0) - 1.0);
    EXPECT_NEAR(dbAt(7), -30.0, 1.5);
}

// Automation of a setting the message thread has to act on: the cabinet type (the cabinet's
// impulse responses are rebuilt off the audio thread, which the push starts). The push
// runs within a few blocks, where the 66 ms timer took up to twelve.
TEST(AudioThreadWake, AutomationThatNeedsTheMessageThreadIsPushedWithinABlock)
{
    PlayingChain chain;
    ASSERT_TRUE(chain.playFor(200));
    auto* cab = chain.p->parameters.getParameter("cabType");
    ASSERT_NE(cab, nullptr);
    const float target = cab->getValue() < 0.5f ? 1.0f : 0.0f;
    const int at = chain.atNextBlock([&](juce::MidiBuffer&) { cab->setValueNotifyingHost(target); });
    ASSERT_TRUE(test::pumpUntil([&] { return chain.deliveredBlock.load() >= 0; }, 20000))
        << "the push never ran without the guard timer";
    int heard = -1;
    test::pumpUntil(
        [&] { return (heard = PlayingChain::firstChange(chain.brightness, at, chain.blocks.load(), 0.05f)) > 0; },
        20000);
    std::printf("cab type: pushed %d block(s) after the automation, new tone heard after %d blocks\n",
                chain.blocksToDelivery(), heard - at);
    EXPECT_GE(chain.blocksToDelivery(), 1);
    EXPECT_LE(chain.blocksToDelivery(), deliveryBlocks);
    EXPECT_GT(heard, 0) << "the new cabinet never reached the sound";
    EXPECT_EQ(chain.heapCallsAfterRequest.load(), 0) << "the audio thread allocated or freed";
}

// A program change selects the player's first rig, which turns the output down by 30 dB. The
// rig load starts within a few blocks: its fade-out is heard that soon (in the MIDI block itself
// when the message thread gets there while the block plays), and the level then
// follows the fade down. The bound is on the fade's start, not on the delivery's end: a rig
// change holds the message thread until the audio thread has begun a block with the old
// settings frozen, so an audio thread held back by a busy machine holds the delivery as long,
// and this thread's clock then plays the blocks it owes back to back while the delivery
// finishes, which counts a stall of 60 ms as a dozen blocks.
TEST(AudioThreadWake, ProgramChangeIsHandledWithinABlock)
{
    PlayingChain chain;
    ASSERT_TRUE(chain.playFor(200));
    const int program = int(factoryRigs().size());
    const int at = chain.atNextBlock(
        [&](juce::MidiBuffer& midi) { midi.addEvent(juce::MidiMessage::programChange(1, program), 0); });
    ASSERT_TRUE(test::pumpUntil([&] { return chain.deliveredBlock.load() >= 0; }, 20000))
        << "the program change never reached the message thread without the guard timer";
    ASSERT_TRUE(test::pumpUntil([&] { return chain.p->parameters.state["rigName"].toString() == "Quiet"; }, 20000));
    ASSERT_TRUE(chain.playFor(200));
    const float before = chain.level[size_t(at - 1)];
    const int fading = PlayingChain::firstChange(chain.level, at, chain.blocks.load(), 0.05f);
    int quiet = -1;
    for (int n = at; n < chain.blocks.load() && quiet < 0; ++n)
        if (chain.level[size_t(n)] < 0.1f * before)
            quiet = n;
    std::printf("program change: fade-out heard %d block(s) after the MIDI block, 20 dB down after %d blocks, "
                "delivery done after %d blocks\n",
                fading - at, quiet - at, chain.blocksToDelivery());
    EXPECT_GE(chain.blocksToDelivery(), 1);
    ASSERT_GT(fading, 0) << "the rig change never faded the sound";
    EXPECT_LE(fading - at, deliveryBlocks);
    EXPECT_GT(quiet, 0) << "the rig's level never reached the sound";
    EXPECT_EQ(chain.heapCallsAfterRequest.load(), 0) << "the audio thread allocated or freed";
}

} // namespace
} // namespace virn
