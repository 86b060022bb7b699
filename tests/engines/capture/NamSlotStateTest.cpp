#include "FakeCaptureModels.h"

#include "engines/capture/NamSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace
{
using virn::CaptureModel;
using virn::NamSlot;

NamSlot::Prepared preparedFor(const NamSlot& slot, float gain, bool slim = false, float loudness = 1.0f)
{
    NamSlot::Prepared p;
    p.model = std::make_unique<CaptureModel>();
    if (slim)
        p.model->dsp = std::make_unique<fakes::SlimScaleModel>(gain, false, 48000.0);
    else
        p.model->dsp = std::make_unique<fakes::ScaleModel>(gain, false, 48000.0);
    p.model->loudnessGain = loudness;
    p.model->makeupDb[0] = 3.0f;
    slot.prepareModel(*p.model);
    p.preparedRate = slot.sampleRate.load();
    p.preparedBlock = slot.maxBlock.load();
    p.info.name = "gain " + juce::String(gain);
    p.info.slimmable = slim;
    return p;
}

void install(NamSlot& slot, float gain, bool slim = false, float loudness = 1.0f)
{
    auto p = preparedFor(slot, gain, slim, loudness);
    juce::String error;
    slot.installPrepared(error, p);
    ASSERT_TRUE(error.isEmpty()) << error;
}

float activeGain(const NamSlot& slot)
{
    return slot.active == nullptr ? 0.0f : static_cast<fakes::ScaleModel*>(slot.active->dsp.get())->gain;
}

int retiredCount(const NamSlot& slot)
{
    int n = 0;
    for (auto* r : slot.retired)
        n += r != nullptr;
    return n;
}

TEST(NamSlotState, SecondInstallBeforeTakeOverReplacesTheWaitingModel)
{
    NamSlot slot;
    const int before = fakes::liveModels;
    install(slot, 2.0f);
    install(slot, 3.0f);
    EXPECT_EQ(fakes::liveModels - before, 1); // the first waiting model is already gone
    EXPECT_TRUE(slot.hasCapture);
    EXPECT_FALSE(slot.modelLoaded);
    EXPECT_TRUE(slot.tryTakeOver());
    EXPECT_EQ(activeGain(slot), 3.0f);
    EXPECT_EQ(slot.generation, 1);
    EXPECT_TRUE(slot.modelLoaded);
    EXPECT_EQ(slot.makeupDb[0].load(), 3.0f);
    EXPECT_FALSE(slot.swapPending);
    EXPECT_EQ(retiredCount(slot), 0); // an empty active leaves its entry free
}

TEST(NamSlotState, ClearWhileAModelWaitsDeletesItAndEmptiesTheSlotAtTheNextTakeOver)
{
    NamSlot slot;
    install(slot, 2.0f, false, 0.5f);
    slot.tryTakeOver();
    const int playing = fakes::liveModels;
    install(slot, 4.0f);
    slot.clear();
    EXPECT_EQ(fakes::liveModels, playing); // the waiting model went at once
    EXPECT_FALSE(slot.hasCapture);
    EXPECT_TRUE(slot.modelLoaded); // the audio side still plays the old one
    slot.tryTakeOver();
    EXPECT_EQ(slot.active, nullptr);
    EXPECT_EQ(slot.generation, 2);
    EXPECT_EQ(retiredCount(slot), 1);
    EXPECT_FALSE(slot.modelLoaded);
    EXPECT_EQ(slot.loudnessGain.load(), 1.0f);
    EXPECT_EQ(slot.makeupDb[0].load(), 0.0f);
    EXPECT_EQ(slot.latencySamples.load(), 0);
    slot.freeRetired();
    EXPECT_EQ(fakes::liveModels, playing - 1);

    // Clearing an empty slot still makes one take-over to empty.
    slot.clear();
    slot.tryTakeOver();
    EXPECT_EQ(slot.generation, 3);
    EXPECT_EQ(retiredCount(slot), 0);

    virn::CaptureInfo info;
    info.name = "stale";
    slot.copyCaptureInfo(info);
    EXPECT_EQ(info, virn::CaptureInfo {});
    EXPECT_EQ(info.sampleRate, 48000.0);
}

TEST(NamSlotState, FullRetireListHoldsTheSwapUntilFreed)
{
    NamSlot slot;
    install(slot, 1.0f);
    slot.tryTakeOver();
    for (auto*& r : slot.retired)
        r = new CaptureModel(); // eight models still waiting to be freed
    install(slot, 5.0f);
    // install frees the retire list itself; fill it again to stand for eight un-freed swaps
    for (auto*& r : slot.retired)
        r = new CaptureModel();
    for (int block = 0; block < 3; ++block)
    {
        slot.tryTakeOver();
        EXPECT_EQ(activeGain(slot), 1.0f); // the old model plays on
        EXPECT_TRUE(slot.swapPending);
    }
    slot.freeRetired();
    slot.tryTakeOver();
    EXPECT_EQ(activeGain(slot), 5.0f);
    EXPECT_EQ(retiredCount(slot), 1);
}

TEST(NamSlotState, BusyLockMakesTheAudioSideSkipNotWait)
{
    NamSlot slot;
    install(slot, 2.0f);
    std::vector<float> block(64, 0.5f);
    {
        const juce::SpinLock::ScopedLockType hold(slot.busyLock);
        EXPECT_FALSE(slot.tryTakeOver());
        slot.process(block.data(), 64, true);
        EXPECT_TRUE(slot.swapPending);
        // setLite with the value already set returns before touching the lock
        slot.setLite(false);
    }
    for (float v : block)
        EXPECT_EQ(v, 0.5f);
    EXPECT_TRUE(slot.tryTakeOver());
    EXPECT_EQ(activeGain(slot), 2.0f);
}

TEST(NamSlotState, LiteWithOnlyAWaitingModelResizesItAtOnce)
{
    NamSlot slot;
    install(slot, 2.0f, true);
    auto* waiting = static_cast<fakes::SlimScaleModel*>(slot.pending->dsp.get());
    EXPECT_EQ(waiting->slim.load(), 1.0);
    slot.setLite(true);
    ASSERT_NE(slot.pending, nullptr);
    EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(slot.pending->dsp.get())->slim.load(), 0.0);
    EXPECT_TRUE(slot.swapPending);
    EXPECT_FALSE(slot.liteApplyPending);
    slot.tryTakeOver();
    EXPECT_NE(slot.active, nullptr);
}

TEST(NamSlotState, AudioThreadCopiesFlagsWithoutWaiting)
{
    NamSlot slot;
    auto p = preparedFor(slot, 1.0f);
    p.info.fullRig = true;
    p.info.loudness = -12.0;
    juce::String error;
    slot.installPrepared(error, p);
    virn::CaptureFlags flags;
    EXPECT_TRUE(slot.tryCopyCaptureFlags(flags));
    EXPECT_TRUE(flags.fullRig);
    EXPECT_EQ(flags.loudness, -12.0);
    EXPECT_TRUE(slot.fullRig);
    const juce::SpinLock::ScopedLockType hold(slot.infoLock);
    virn::CaptureFlags untouched;
    EXPECT_FALSE(slot.tryCopyCaptureFlags(untouched));
    EXPECT_FALSE(untouched.fullRig);
}

// An installer, a message thread freeing retired models and an audio thread taking over and
// running blocks, for thousands of swaps: every model ends up freed exactly once and never on
// the audio thread. The ThreadSanitizer stage of ./run-tests runs it for the race check.
TEST(NamSlotState, StressInstallFreeAndTakeOverFromThreeThreads)
{
    const int before = fakes::liveModels;
    {
        NamSlot slot;
        slot.prepare(48000.0, 64);
        std::atomic<bool> stop { false };
        std::atomic<int> installs { 0 };
        constexpr int kInstalls = 3000;

        std::thread audio([&] {
            fakes::watchedThread = std::this_thread::get_id();
            std::vector<float> block(64);
            int n = 0;
            while (!stop.load())
            {
                for (auto& v : block)
                    v = static_cast<float>((n++ % 97) - 48) / 100.0f;
                slot.tryTakeOver();
                slot.process(block.data(), 64, (n & 1) != 0);
                (void)slot.loudnessGain.load();
                virn::CaptureFlags flags;
                slot.tryCopyCaptureFlags(flags);
            }
        });
        std::thread message([&] {
            while (!stop.load())
            {
                slot.freeRetired();
                virn::CaptureInfo info;
                slot.copyCaptureInfo(info);
                std::this_thread::yield();
            }
        });
        std::thread installer([&] {
            std::mt19937 rng(7);
            for (int i = 0; i < kInstalls; ++i)
            {
                if (rng() % 11 == 0)
                    slot.clear();
                else
                    install(slot, 1.0f + static_cast<float>(i % 5));
                ++installs;
                // Mostly let the audio side take each one over, so that swaps really happen;
                // every fourth install replaces a model still waiting.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (i % 4 != 3 && slot.swapPending.load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
        });
        installer.join();
        // Let the audio side drain what waits.
        const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (slot.swapPending.load() && std::chrono::steady_clock::now() < drained)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        audio.join();
        message.join();
        EXPECT_EQ(installs.load(), kInstalls);
        EXPECT_GT(slot.generation, kInstalls / 2);
        EXPECT_FALSE(slot.swapPending.load());
    }
    EXPECT_EQ(fakes::liveModels.load(), before);
    EXPECT_EQ(fakes::destroyedOnWatchedThread.load(), 0);
    fakes::watchedThread = std::thread::id {};
}

} // namespace

namespace
{
// A slimmable capture written to a folder of its own, removed with it.
struct SlimCaptureFile
{
    juce::File dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("capture-lite-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    juce::File file = fakes::writeScaleCapture(dir, "slim amp.nam", R"({"slimmable": true, "gain": 2})");
    ~SlimCaptureFile() { dir.deleteRecursively(); }
};

// A lite change of a playing slimmable capture builds the new size from the file on the
// calling thread and hands it over like any install; the audio thread only swaps.
TEST(NamSlotLite, PlayingSlimmableCaptureIsRebuiltAtTheNewSizeOffTheAudioThread)
{
    SlimCaptureFile capture;
    const auto& dir = capture.dir;
    const auto& file = capture.file;
    NamSlot slot;
    juce::String error;
    slot.loadCapture(error, file);
    ASSERT_TRUE(error.isEmpty()) << error;
    slot.tryTakeOver();
    auto* playing = slot.active;
    slot.setLite(true);
    EXPECT_FALSE(slot.liteApplyPending);
    ASSERT_TRUE(slot.swapPending);
    ASSERT_NE(slot.pending, nullptr);
    EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(slot.pending->dsp.get())->slim.load(), 0.0);
    for (auto& extra : slot.pending->extraInstances)
        EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(extra.get())->slim.load(), 0.0);
    EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(playing->dsp.get())->slim.load(), 1.0); // untouched
    slot.tryTakeOver();
    EXPECT_NE(slot.active, playing);
    EXPECT_TRUE(slot.hasCapture);

    // Should the file be gone, the playing model switches size at the next take-over instead,
    // to a size readied here, off the audio thread.
    dir.deleteRecursively();
    auto* fallback = static_cast<fakes::SlimScaleModel*>(slot.active->dsp.get());
    const int prepared = fallback->prepares.load();
    slot.setLite(false);
    EXPECT_TRUE(slot.liteApplyPending);
    EXPECT_EQ(fallback->prepares.load(), prepared + 1);
    EXPECT_EQ(fallback->slim.load(), 0.0) << "the switch itself waits for the audio thread";
    slot.tryTakeOver();
    EXPECT_FALSE(slot.liteApplyPending);
    EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(slot.active->dsp.get())->slim.load(), 1.0);
}
} // namespace

namespace
{
// FULL or LITE chosen while a capture is being built (an import, a rig's capture, an audition):
// the capture starts at the size the slot now asks for.
TEST(NamSlotLite, ASizeChosenWhileTheCaptureBuildsIsTheSizeItStartsAt)
{
    SlimCaptureFile capture;
    const auto& file = capture.file;
    for (const bool toLite : { true, false })
    {
        SCOPED_TRACE(toLite ? "FULL to LITE" : "LITE to FULL");
        NamSlot slot;
        slot.setLite(!toLite);
        NamSlot::Prepared prepared;
        slot.prepareCapture(prepared, file);
        ASSERT_TRUE(prepared.error.isEmpty()) << prepared.error;
        slot.setLite(toLite);
        juce::String error;
        slot.installPrepared(error, prepared);
        ASSERT_TRUE(error.isEmpty()) << error;
        slot.tryTakeOver();
        ASSERT_NE(slot.active, nullptr);
        const double wanted = toLite ? 0.0 : 1.0;
        EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(slot.active->dsp.get())->slim.load(), wanted);
        for (auto& extra : slot.active->extraInstances)
            EXPECT_EQ(static_cast<fakes::SlimScaleModel*>(extra.get())->slim.load(), wanted);
    }
}
} // namespace
