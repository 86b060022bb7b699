// The slot's audio path must neither allocate nor free: every heap allocation and release
// made while a thread is marked as "audio" is counted here. First the counter itself: each way
// the audio path could reach the heap is seen, so that a zero below means something.
#include "FakeCaptureModels.h"
#include "support/AmpCaptureFiles.h"

#include "engines/capture/NamSlot.h"
#include "model/wavenet/frame_matrix.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

using virn::test::CountAllocations;
using virn::test::countedAllocations;
using virn::test::countedReleases;

namespace
{
struct alignas(64) WideBlock
{
    float lanes[16];
};

TEST(CountingAllocator, SeesEveryWayToTheHeap)
{
    struct Case
    {
        const char* what;
        bool aligned;
        std::function<void()> run;
    };
    // Each pointer goes through a volatile, so that the compiler cannot drop the pair.
    juce::AudioBuffer<float> grown(2, 64);
    const std::vector<int> mapping { 0, 1 };
    const int* volatile volatileSink = nullptr;
    void* heldForRealloc = std::malloc(16);
    const Case cases[] = {
        { "operator new", false,
          [] {
              int* volatile p = new int(1);
              delete p;
          } },
        { "aligned operator new", true,
          [] {
              WideBlock* volatile p = new WideBlock;
              delete p;
          } },
        { "malloc", false,
          [] {
              void* volatile p = std::malloc(24);
              std::free(p);
          } },
        { "calloc", false,
          [] {
              void* volatile p = std::calloc(3, 8);
              std::free(p);
          } },
        { "realloc", false,
          [&] {
              void* volatile p = std::realloc(heldForRealloc, 4096);
              heldForRealloc = nullptr;
              std::free(p);
          } },
        { "posix_memalign", true,
          [] {
              void* p = nullptr;
              ASSERT_EQ(posix_memalign(&p, 64, 256), 0);
              void* volatile keep = p;
              std::free(keep);
          } },
        { "aligned_alloc", true,
          [] {
              void* volatile p = std::aligned_alloc(64, 256);
              std::free(p);
          } },
        { "juce::AudioBuffer grown", false, [&] { grown.setSize(2, 8192); } },
        // A model buffer large enough to be mapped from the system rather than taken from the heap
        // (the address tree keeps it on the heap and counts it through its hooks; the thread
        // tree, whose hooks miss it as they miss aligned blocks, skips it).
        { "a mapped model buffer", true,
          [] {
              nam::wavenet::FloatVector buffer(nam::wavenet::kMappedBytes / sizeof(float) * 2, 0.0f);
              volatile float* keep = buffer.data();
              keep[0] = 1.0f;
          } },
        // A small mapping copied by value once per block, as a plug-in wrapper might do.
        { "8-byte std::vector copy", false,
          [&] {
              const std::vector<int> copy(mapping);
              volatileSink = copy.data();
          } },
    };
    for (const auto& c : cases)
    {
        if (c.aligned && !virn::test::countsAlignedAllocations)
            continue;
        const long allocationsBefore = countedAllocations.load(), releasesBefore = countedReleases.load();
        {
            const CountAllocations counting;
            c.run();
        }
        EXPECT_GE(countedAllocations.load() - allocationsBefore, 1) << c.what;
        EXPECT_GE(countedReleases.load() - releasesBefore, 1) << c.what;
    }
    // Only the counting thread counts.
    const long before = countedAllocations.load();
    void* volatile uncounted = std::malloc(32);
    std::free(uncounted);
    EXPECT_EQ(countedAllocations.load(), before);
}

void playBlocks(virn::NamSlot& slot, int blocks, int block, bool swapEvery)
{
    std::vector<float> x(static_cast<size_t>(block));
    static long n = 0;
    const CountAllocations audio;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& v : x)
            v = 0.3f * static_cast<float>(std::sin(static_cast<double>(n++) * 0.031));
        slot.tryTakeOver();
        slot.process(x.data(), block, swapEvery || b == 0);
        virn::CaptureFlags flags;
        slot.tryCopyCaptureFlags(flags);
        (void)slot.makeupGainDb(3.0f);
    }
}

TEST(AudioThreadAllocation, SwapsOversamplingChangesAndBothPathsAllocateNothing)
{
    auto dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("capture-alloc-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    const auto at48 = fakes::writeScaleCapture(dir, "forty-eight.nam", "{\"gain\": 1.5}", "\"sample_rate\": 48000");
    const auto at44 = fakes::writeScaleCapture(dir, "forty-four.nam", "{\"gain\": 0.5}", "\"sample_rate\": 44100");
    const auto real = virn::test::realTestCapture();

    virn::NamSlot slot;
    slot.noiseGuardsEnabled = true;
    slot.gainProbeEnabled = true;
    slot.hissCutoffOverrideHz = -1.0f;
    slot.prepare(48000.0, 128);
    juce::String error;
    countedAllocations = 0;
    countedReleases = 0;
    for (const auto& file : { at48, at44, real, at48 })
    {
        if (!file.existsAsFile())
            continue;
        slot.loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
        playBlocks(slot, 40, 128, false);
        for (int request : { 0, 2, 4, 1, 4 })
        {
            slot.modelOversampling = request;
            slot.modelOversamplingChanged = true;
            playBlocks(slot, 5, 128, true);
        }
        slot.driveDb = 24.0f; // deep saturation for the real capture: the hiss limiter engages
        playBlocks(slot, 20, 128, false);
        playBlocks(slot, 3, 1000, false); // longer than prepared
        slot.driveDb = 0.0f;
    }
    slot.clear();
    playBlocks(slot, 3, 128, true);
    EXPECT_EQ(countedAllocations.load(), 0);
    EXPECT_EQ(countedReleases.load(), 0);
    dir.deleteRecursively();
}
} // namespace
