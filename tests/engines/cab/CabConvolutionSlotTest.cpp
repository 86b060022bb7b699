#include "engines/cab/ConvolutionSlot.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace virn;

namespace
{
// Stands in for the framework engine: its "IR" is a gain (the IR's first sample) and a
// size; a build arrives at the next process call while the fake loader runs.
struct FakeEngine
{
    static inline std::atomic<bool> loaderRuns { true };
    static constexpr double replacementFadeSeconds = 0.0;

    double rate = 48000.0;
    int size = 0;
    float gain = 1.0f;
    bool pending = false;
    int pendingSize = 0;
    float pendingGain = 1.0f;

    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        rate = spec.sampleRate;
        if (pending)
            install();
    }
    void reset() {}
    void load(juce::AudioBuffer<float>&& ir, double irRate)
    {
        pendingSize = (int)std::lround(ir.getNumSamples() * rate / irRate);
        pendingGain = ir.getSample(0, 0);
        pending = true;
        ir = {};
    }
    void build(juce::AudioBuffer<float>&& ir, double irRate, const juce::dsp::ProcessSpec& spec)
    {
        prepare(spec);
        load(std::move(ir), irRate);
    }
    void install()
    {
        size = pendingSize;
        gain = pendingGain;
        pending = false;
    }
    void process(const juce::dsp::ProcessContextReplacing<float>& c)
    {
        if (pending && loaderRuns.load())
            install();
        c.getOutputBlock().multiplyBy(gain);
    }
    int irSize() const { return size; }
};

using FakeSlot = BasicConvolutionSlot<FakeEngine>;

juce::AudioBuffer<float> ir(int length, float first)
{
    juce::AudioBuffer<float> b(1, length);
    b.clear();
    b.setSample(0, 0, first);
    return b;
}

struct CabSlotFixture : ::testing::Test
{
    FakeSlot slot;
    static constexpr int block = 64;

    void SetUp() override
    {
        FakeEngine::loaderRuns = true;
        slot.prepare({ 48000.0, (juce::uint32)block, 1 });
        auto first = ir(100, 1.0f);
        slot.installDirect(first, 48000.0);
        run(1);
    }
    void TearDown() override { FakeEngine::loaderRuns = true; }

    // Runs blocks of ones and returns the output of the last sample of each.
    std::vector<float> run(int blocks, std::vector<float>* all = nullptr)
    {
        std::vector<float> last;
        float data[block];
        for (int b = 0; b < blocks; ++b)
        {
            std::fill(data, data + block, 1.0f);
            slot.process(data, block);
            last.push_back(data[block - 1]);
            if (all != nullptr)
                all->insert(all->end(), data, data + block);
        }
        return last;
    }
};
} // namespace

TEST_F(CabSlotFixture, PadsAnIrWhoseSizeWouldNotChange)
{
    struct Case
    {
        int length;
        double rate;
        int installed;
    };
    // The idle engine holds nothing (size 0) at first; after each hand-over it holds the
    // previous IR. Sizes within 7 samples of it are lengthened by ceil(16 / ratio) + 1.
    const Case cases[] = { { 5, 48000.0, 22 }, { 108, 48000.0, 108 }, { 22, 48000.0, 22 + 17 }, { 200, 96000.0, 100 } };
    for (const auto& c : cases)
    {
        auto next = ir(c.length, 0.5f);
        ASSERT_TRUE(slot.stageIr(next, c.rate));
        run(1);
        EXPECT_EQ(slot.currentIrSize(1 - slot.activeEngine()), c.installed) << c.length;
        run(400);
        ASSERT_EQ(slot.getState(), FakeSlot::idle);
    }
}

TEST_F(CabSlotFixture, SettlesForTheTailThenCrossfades40Ms)
{
    EXPECT_EQ(slot.getState(), FakeSlot::idle);
    auto oneSecond = ir(48000, 0.5f);
    ASSERT_TRUE(slot.stageIr(oneSecond, 48000.0));
    EXPECT_EQ(slot.getSettleLength(), 10080);
    auto again = ir(10, 0.25f);
    EXPECT_FALSE(slot.stageIr(again, 48000.0)) << "a second stage during a hand-over is refused";
    EXPECT_EQ(again.getNumSamples(), 10) << "and leaves its IR untouched";

    std::vector<float> out;
    run(1, &out);
    EXPECT_EQ(slot.getState(), FakeSlot::settling);
    while (slot.getState() == FakeSlot::settling)
        run(1, &out);
    EXPECT_EQ(slot.getState(), FakeSlot::crossfading);
    EXPECT_EQ(slot.getFadeLength(), 1920);
    const size_t fadeStart = out.size();
    EXPECT_GE(fadeStart, 10080u);
    EXPECT_LT(fadeStart, 10080u + 2 * block);
    for (float v : out)
        ASSERT_EQ(v, 1.0f) << "the old IR is heard until the crossfade";
    while (slot.getState() != FakeSlot::idle)
        run(1, &out);
    ASSERT_EQ(out.size() - fadeStart, 1920u);
    for (size_t i = 0; i < 1920; ++i)
        ASSERT_NEAR(out[fadeStart + i], 1.0f - 0.5f * (float)i / 1920.0f, 1e-6f);
    run(1, &out);
    EXPECT_EQ(out.back(), 0.5f);

    auto fifty = ir(2400, 1.0f);
    ASSERT_TRUE(slot.stageIr(fifty, 48000.0));
    EXPECT_EQ(slot.getSettleLength(), 5280);
}

TEST_F(CabSlotFixture, TimesOutAfterTwoSecondsOfAudio)
{
    FakeEngine::loaderRuns = false;
    auto next = ir(300, 0.5f);
    ASSERT_TRUE(slot.stageIr(next, 48000.0));
    const int blocks = 96000 / block;
    run(blocks - 1);
    EXPECT_EQ(slot.getState(), FakeSlot::loading);
    EXPECT_FALSE(slot.hasFailed());
    const auto last = run(1);
    EXPECT_EQ(slot.getState(), FakeSlot::idle);
    EXPECT_TRUE(slot.takeFailed());
    EXPECT_FALSE(slot.takeFailed());
    EXPECT_EQ(last.back(), 1.0f) << "the old IR stays";
}

TEST_F(CabSlotFixture, DirectInstallDuringACrossfadeKeepsTheOldEngine)
{
    auto next = ir(300, 0.5f);
    ASSERT_TRUE(slot.stageIr(next, 48000.0));
    while (slot.getState() != FakeSlot::crossfading)
        run(1);
    const int heard = slot.activeEngine();
    auto direct = ir(50, 0.25f);
    slot.installDirect(direct, 48000.0);
    const auto out = run(2);
    EXPECT_EQ(slot.getState(), FakeSlot::idle);
    EXPECT_EQ(slot.activeEngine(), heard);
    EXPECT_EQ(out.back(), 0.25f);
}

TEST_F(CabSlotFixture, PrepareDuringAHandOverActivatesTheLoadingEngine)
{
    const int before = slot.activeEngine();
    auto next = ir(300, 0.5f);
    ASSERT_TRUE(slot.stageIr(next, 48000.0));
    run(1);
    slot.prepare({ 48000.0, (juce::uint32)block, 1 });
    EXPECT_EQ(slot.getState(), FakeSlot::idle);
    EXPECT_EQ(slot.activeEngine(), 1 - before);
    EXPECT_EQ(run(1).back(), 0.5f);
}

// A host may restore a session while the plug-in is not prepared: the cabinet's IR arrives as
// a direct install and the mic tone baked into it moments later as a hand-over, and no audio
// runs to take either before the host prepares again. The prepare settles them in the order
// they came, so the later request is the one heard.
TEST_F(CabSlotFixture, PrepareSettlesRequestsNoAudioTookInTheirOrder)
{
    struct Case
    {
        const char* name;
        bool directFirst;
        float heard;
    };
    for (const Case c : { Case { "direct install, then hand-over", true, 0.5f },
                          Case { "hand-over, then direct install", false, 0.25f } })
    {
        SCOPED_TRACE(c.name);
        slot.prepare({ 48000.0, (juce::uint32)block, 1 });
        auto direct = ir(50, 0.25f);
        auto staged = ir(300, 0.5f);
        if (c.directFirst)
        {
            slot.installDirect(direct, 48000.0);
            ASSERT_TRUE(slot.stageIr(staged, 48000.0));
        }
        else
        {
            ASSERT_TRUE(slot.stageIr(staged, 48000.0));
            slot.installDirect(direct, 48000.0);
        }
        slot.prepare({ 48000.0, (juce::uint32)block, 1 });
        EXPECT_EQ(slot.getState(), FakeSlot::idle);
        EXPECT_EQ(run(2).back(), c.heard);
        // The next case starts from a heard IR of its own.
        auto reset = ir(120, 1.0f);
        slot.installDirect(reset, 48000.0);
        run(2);
    }
}

TEST_F(CabSlotFixture, LongBlocksRunOnlyTheActiveEngine)
{
    auto next = ir(300, 0.5f);
    ASSERT_TRUE(slot.stageIr(next, 48000.0));
    std::vector<float> data(block * 2, 1.0f);
    slot.process(data.data(), (int)data.size());
    EXPECT_EQ(slot.getState(), FakeSlot::loading) << "the hand-over waits for a block that fits";
    EXPECT_EQ(data.back(), 1.0f);
}

TEST(CabConvolutionSlotJuce, HandsOverOnTheRealEngine)
{
    ConvolutionSlot slot;
    constexpr int block = 256;
    slot.prepare({ 48000.0, (juce::uint32)block, 1 });
    auto first = ir(64, 1.0f);
    slot.installDirect(first, 48000.0);
    slot.prepare({ 48000.0, (juce::uint32)block, 1 });
    ASSERT_EQ(slot.currentIrSize(slot.activeEngine()), 64);

    float data[block];
    const auto runBlock = [&] {
        std::fill(data, data + block, 0.0f);
        data[0] = 1.0f;
        slot.process(data, block);
    };
    runBlock();
    EXPECT_NEAR(data[0], 1.0f, 1e-5f);

    auto second = ir(480, 0.5f);
    ASSERT_TRUE(slot.stageIr(second, 48000.0));
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (slot.getState() != ConvolutionSlot::idle && juce::Time::getMillisecondCounter() < deadline)
    {
        runBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(slot.getState(), ConvolutionSlot::idle);
    EXPECT_FALSE(slot.hasFailed());
    EXPECT_EQ(slot.currentIrSize(slot.activeEngine()), 480);
    for (int i = 0; i < 30; ++i)
        runBlock(); // past the engine's own short crossfade
    EXPECT_NEAR(data[0], 0.5f, 1e-4f);
    EXPECT_NEAR(data[100], 0.0f, 1e-4f);
}

// IRs replaced over and over while the audio plays, faster than the framework's loader can
// build them (a long IR keeps it busy while a run of short ones follows): nothing the audio
// thread does may free memory (an IR buffer, a dropped load command, a replaced engine) nor
// allocate.
TEST(CabConvolutionSlotJuce, ReplacingIrsNeverAllocatesNorFreesOnTheAudioThread)
{
    ConvolutionSlot slot;
    constexpr int block = 64;
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32)block, 1 };
    slot.prepare(spec);
    auto first = ir(64, 1.0f);
    slot.installDirect(first, 48000.0);
    slot.prepare(spec);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, allocations { 0 }, releases { 0 };
    std::thread audio([&] {
        float data[block];
        long n = 0;
        while (!stop.load())
        {
            for (int i = 0; i < block; ++i)
                data[i] = 0.2f * std::sin(0.05f * (float)(n++));
            const long allocationsBefore = test::countedAllocations.load();
            const long releasesBefore = test::countedReleases.load();
            {
                const test::CountAllocations counting;
                slot.process(data, block);
            }
            allocations += test::countedAllocations.load() - allocationsBefore;
            releases += test::countedReleases.load() - releasesBefore;
            blocks.fetch_add(1);
        }
    });
    const auto letAudioPlay = [&blocks](long count) {
        const long until = blocks.load() + count;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocks.load() < until && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    };

    for (int round = 0; round < 3; ++round)
    {
        auto longIr = ir(44100 * 20, 0.5f);
        slot.installDirect(longIr, 44100.0);
        letAudioPlay(2);
        for (int i = 0; i < 3000; ++i)
        {
            auto shortIr = ir(32 + i % 200, 0.25f + 0.0001f * (float)i);
            if (i % 100 != 0 || !slot.stageIr(shortIr, 48000.0))
                slot.installDirect(shortIr, 48000.0);
            letAudioPlay(1); // each reaches the audio thread
        }
        letAudioPlay(48000 / block);
    }
    letAudioPlay(2 * 48000 / block); // past every hand-over and fade
    stop = true;
    audio.join();
    slot.collectRetired();
    EXPECT_FALSE(slot.hasPendingWork()) << "the replacements never ended";
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(releases.load(), 0);
}
