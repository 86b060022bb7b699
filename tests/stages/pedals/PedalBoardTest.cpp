#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "engines/capture/NamSlot.h"
#include "stages/pedals/PedalBoard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace virn;
namespace word = virn::pedalOrderWord;

namespace
{
constexpr int block = 128;

// The board on real capture slots, driven block by block as the chain stage drives it.
struct BoardRig
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    NamSlot slots[4];
    std::unique_ptr<PedalBoard> board;
    juce::AudioBuffer<float> host { 2, block };
    double rate;

    explicit BoardRig(double sampleRate = 48000.0) : rate(sampleRate)
    {
        renderer.bindParameters(params.resolver());
        board = std::make_unique<PedalBoard>(renderer, slots, params.resolver());
        for (auto& s : slots)
            s.prepare(rate, block);
        renderer.prepare(rate, block);
        board->prepare(rate, block);
    }

    void run(std::vector<float>& x, bool swapAllowed = true)
    {
        for (size_t at = 0; at < x.size(); at += block)
        {
            ChainBlock b { renderer, host };
            b.numSamples = (int)std::min<size_t>(block, x.size() - at);
            b.mono = x.data() + at;
            b.swapAllowed = swapAllowed;
            board->process(b);
        }
    }

    std::vector<float> sine(size_t n, double hz = 220.0, float amplitude = 0.2f)
    {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = amplitude * (float)std::sin(phase + 2.0 * M_PI * hz * (double)i / rate);
        phase = std::fmod(phase + 2.0 * M_PI * hz * (double)n / rate, 2.0 * M_PI);
        return v;
    }
    double phase = 0.0;
};

// Records where the board runs its fixed step and a pedal at one code.
struct Probe : BoardInsert, BoardPedal
{
    std::vector<int>* log = nullptr;
    int tag = 0;
    bool switchedOn() const noexcept override { return true; }
    void process(float*, int) noexcept override { log->push_back(tag); }
    void process(ChainBlock&, float*, int) noexcept override { log->push_back(-1); }
};

std::uint64_t orderOf(std::array<int, word::positions> codes) { return word::pack(codes); }

float maxStep(const std::vector<float>& x, size_t from = 1)
{
    float m = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < x.size(); ++i)
        m = std::max(m, std::abs(x[i] - x[i - 1]));
    return m;
}
} // namespace

TEST(PedalBoard, OrderWordNibbles)
{
    EXPECT_EQ(word::codeAt(word::defaultWord, 0), word::redshift);
    EXPECT_EQ(word::codeAt(word::defaultWord, 1), word::fuzz);
    for (int p = 2; p < word::positions; ++p)
        EXPECT_EQ(word::codeAt(word::defaultWord, p), p - 2);
    const auto w = orderOf({ 15, 1, 1, 13, 7, 14, 0, 2, 3, 4, 5, 6, 12 });
    EXPECT_EQ(word::codeAt(w, 0), 15);
    EXPECT_EQ(word::codeAt(w, 2), 1);
    EXPECT_EQ(word::codeAt(w, 12), 12);
}

// The fixed PALM TIGHT / DAVODO step runs once, after the last HORIZON or NEUTRON position, in
// front of the board without either; empty and repeated nibbles are an empty position and a
// second visit of the same pedal.
TEST(PedalBoard, DispatchFollowsTheOrder)
{
    struct Case
    {
        std::array<int, word::positions> codes;
        std::vector<int> expected; // pedal codes visited, -1 the fixed step
    };
    const Case cases[] = {
        { { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, { 11, -1, 3, 4, 5, 6 } },
        { { 11, 12, 15, 14, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, { -1, 11, 3, 4, 5, 6 } },
        { { 11, 12, 0, 2, 3, 4, 5, 6, 7, 1, 8, 9, 10 }, { 11, 3, 4, 5, 6, -1 } },
        { { 3, 3, 13, 1, 1, 15, 15, 15, 15, 15, 15, 15, 15 }, { 3, 3, -1 } },
    };
    for (const auto& c : cases)
    {
        BoardRig rig;
        std::vector<int> log;
        Probe insert;
        insert.log = &log;
        Probe pedals[word::positions];
        for (int code : { 3, 4, 5, 6, 11 })
        {
            pedals[code].log = &log;
            pedals[code].tag = code;
            rig.board->setPedal(code, &pedals[code]);
        }
        rig.board->setInsert(&insert);
        // Fade the pedals fully in first (15 ms), then watch one block.
        rig.board->requestedPedalOrder.store(orderOf(c.codes));
        auto x = rig.sine(block * 40);
        rig.run(x);
        log.clear();
        auto one = rig.sine(block);
        rig.run(one);
        EXPECT_EQ(log, c.expected);
    }
}

// A reorder: 10 ms raised-cosine fade-out in the old order, 20 ms of silence (plus the rest of
// the block in which the switch happens), 40 ms fade-in in the new order; the same at any rate.
TEST(PedalBoard, ReorderFadeTimings)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        BoardRig rig(rate);
        std::vector<float> x(block * 4, 1.0f);
        rig.run(x);
        rig.board->requestedPedalOrder.store(orderOf({ 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
        std::vector<float> y((size_t)(0.2 * rate), 1.0f);
        rig.run(y);
        const int down = (int)std::lround(0.01 * rate);
        EXPECT_NEAR(y[(size_t)down / 2], 0.5f, 0.02f) << rate;
        // The new order is adopted at the first block that finds the fade at 0.
        const int adopt = ((down + block - 1) / block) * block;
        const int hold = (int)(0.02 * rate);
        for (int i = down; i < adopt + hold; ++i)
            ASSERT_EQ(y[(size_t)i], 0.0f) << rate << " at " << i;
        const int up = (int)std::lround(0.04 * rate);
        EXPECT_NEAR(y[(size_t)(adopt + hold + up / 2)], 0.5f, 0.02f) << rate;
        EXPECT_EQ(y[(size_t)(adopt + hold + up + 2)], 1.0f) << rate;
        EXPECT_EQ(rig.board->activeOrder(), orderOf({ 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    }
}

// A second request during the fade-out: the old order keeps fading, whatever is requested when
// the fade reaches 0 is adopted.
TEST(PedalBoard, SecondRequestDuringTheFadeOut)
{
    BoardRig rig;
    std::vector<float> x(block, 1.0f);
    rig.board->requestedPedalOrder.store(orderOf({ 12, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    rig.run(x);
    EXPECT_EQ(rig.board->activeOrder(), word::defaultWord);
    const auto last = orderOf({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    rig.board->requestedPedalOrder.store(last);
    std::vector<float> y(block * 8, 1.0f);
    rig.run(y);
    EXPECT_EQ(rig.board->activeOrder(), last);
}

// Moving pedals while a sine plays through HORIZON and NEUTRON: no click (no sample-to-sample
// step larger than the steady sine's), and the pedals' own fades are not touched.
TEST(PedalBoard, ReorderWhilePlayingDoesNotClick)
{
    BoardRig rig;
    rig.params.set("hzOn", 1.0f);
    rig.params.set("ncOn", 1.0f);
    auto warm = rig.sine(48000);
    rig.run(warm);
    auto steady = rig.sine(9600);
    rig.run(steady);
    const float steadyStep = maxStep(steady);
    rig.board->requestedPedalOrder.store(orderOf({ 1, 0, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    auto moving = rig.sine(9600);
    rig.run(moving);
    EXPECT_LE(maxStep(moving), steadyStep * 1.001f);
    EXPECT_EQ(rig.renderer.stageFade[1], 1.0f);
    EXPECT_EQ(rig.renderer.stageFade[2], 1.0f);
    EXPECT_GT(std::abs(moving.back()) + std::abs(moving[moving.size() - 20]), 0.0f);
}

// NEUTRON off: untouched signal, meter 0, detectors following the playing. With "pedU" bit 0 and
// the classic character off, the revised NEUTRON is 4.3 dB quieter.
TEST(PedalBoard, NeutronOffFollowsAndRevisionTrims)
{
    BoardRig rig;
    auto x = rig.sine(24000);
    const auto original = x;
    rig.run(x);
    EXPECT_EQ(x, original);
    EXPECT_EQ(rig.board->neutronCompressor().meterDb.load(), 0.0f);
    EXPECT_GT(rig.board->neutronCompressor().env[0], 1e-3f);

    auto levelWith = [](int pedU) {
        BoardRig r;
        r.params.set("ncOn", 1.0f);
        r.renderer.rig.pedU.store(pedU);
        auto warm = r.sine(48000);
        r.run(warm);
        auto y = r.sine(4800);
        r.run(y);
        double e = 0;
        for (float v : y)
            e += v * v;
        return 10.0 * std::log10(e);
    };
    EXPECT_NEAR(levelWith(1) - levelWith(0), -4.3, 0.01);
}

// Capture pedal gains: the knobs at their centres with a capture recorded at the calibration
// level give unity; the drive knob moves the drive and, inversely, the level; no calibration
// metadata ignores the calibration; a capture 100 dB hotter than it gets no input at all, and
// the output is capped at 16; an absurdly cold one gets finite gains.
TEST(PedalBoard, CaptureSlotGains)
{
    struct Case
    {
        float in, level, inCal;
        bool known;
        float captureDbu, gi, go;
    };
    const float p12 = std::pow(10.0f, 12.0f / 20.0f);
    for (const Case c : {
             Case { 0.5f, 0.75f, 12.0f, true, 12.0f, 1.0f, 1.0f },
             Case { 1.0f, 0.75f, 12.0f, true, 12.0f, p12, 1.0f / p12 },
             Case { 0.5f, 0.75f, 3.0f, false, 20.0f, 1.0f, 1.0f },
             Case { 0.5f, 1.0f, 0.0f, true, 101.0f, 0.0f, 16.0f },
             Case { 0.5f, 1.0f, 0.0f, true, 200.0f, 0.0f, 16.0f },
             Case { 0.0f, 1.0f, 12.0f, true, 12.0f, 1.0f / p12, std::pow(10.0f, 18.0f / 20.0f) },
             Case { 0.5f, 0.2f, 0.0f, true, 101.0f, 0.0f, std::pow(10.0f, (24.0f * 0.2f - 18.0f) / 20.0f) / 0.05f },
             // a level no capture is made at: boosted as far as 100 dB, never to infinity
             Case { 0.5f, 1.0f, 0.0f, true, -1.0e30f, 1.0e5f, std::pow(10.0f, 6.0f / 20.0f) / 1.0e5f },
         })
    {
        const auto g = PedalCaptureSlot::gainsFor(c.in, c.level, c.inCal, c.known, c.captureDbu);
        EXPECT_NEAR(g.in, c.gi, 1e-4f * std::max(1.0f, c.gi));
        EXPECT_NEAR(g.out, c.go, 1e-4f * std::max(1.0f, c.go));
    }
}

// A capture pedal plays its capture between its two gains once faded in; a slot without a model
// passes the signal and holds its fade at 0.
TEST(PedalBoard, CapturePedalPlaysBetweenItsGains)
{
    test::CaptureFolder folder;
    BoardRig rig;
    rig.params.set("pcap2On", 1.0f);
    auto x = rig.sine(4800);
    const auto original = x;
    rig.run(x);
    EXPECT_EQ(x, original);
    EXPECT_EQ(rig.renderer.stageFade[9], 0.0f);

    juce::String error;
    rig.slots[1].loadCapture(error, test::writeLinearCapture(folder.dir, "half.nam", { 0.5f }));
    ASSERT_TRUE(error.isEmpty()) << error;
    auto warm = rig.sine(9600);
    rig.run(warm);
    EXPECT_EQ(rig.renderer.stageFade[9], 1.0f);
    auto y = rig.sine(4800);
    const auto in = y;
    rig.run(y);
    const float expected = 0.5f * std::pow(10.0f, (24.0f * 0.5f - 18.0f) / 20.0f); // level knob at 0.5
    double num = 0, den = 0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        num += (double)y[i] * in[i];
        den += (double)in[i] * in[i];
    }
    EXPECT_NEAR(num / den, expected, 0.01 * expected);
    EXPECT_EQ(rig.board->pedalLatency.load(), rig.slots[1].latencySamples.load());
}

// A capture whose code is missing from the order (an empty or repeated nibble) still takes its
// pending model over at the first block that allows swaps, so the chain's swap watch never keeps
// fading the output around it; a block that forbids swaps leaves it waiting.
TEST(PedalBoard, PendingSwapOfAPedalMissingFromTheOrderIsAdopted)
{
    test::CaptureFolder folder;
    BoardRig rig;
    // pc0 (code 7) appears nowhere: its position repeats pc1 and one is empty.
    rig.board->requestedPedalOrder.store(orderOf({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 8, 8, 15, 10 }));
    std::vector<float> x(block * 80, 0.0f);
    rig.run(x);
    ASSERT_EQ(word::codeAt(rig.board->activeOrder(), 9), 8);

    juce::String error;
    rig.slots[0].loadCapture(error, test::writeLinearCapture(folder.dir, "unity.nam", { 1.0f }));
    ASSERT_TRUE(error.isEmpty()) << error;
    ASSERT_TRUE(rig.slots[0].swapPending.load());
    rig.run(x, false);
    EXPECT_TRUE(rig.slots[0].swapPending.load());
    rig.run(x, true);
    EXPECT_FALSE(rig.slots[0].swapPending.load());
    EXPECT_TRUE(rig.slots[0].modelLoaded.load());
}

TEST(PedalBoard, SilenceInSilenceOutWithEveryBuiltPedalOn)
{
    BoardRig rig;
    for (const char* id : { "hzOn", "ncOn", "puOn", "pcap1On", "pcap2On", "pcap3On", "pcap4On" })
        rig.params.set(id, 1.0f);
    rig.params.set("ncClassic", 1.0f);
    std::vector<float> x(48000, 0.0f);
    rig.run(x);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
}

// The same order through the chain renderer, whose swap watch fades the output around a
// pending capture: the fade reaches silence, the capture is taken over, and the output comes
// back and stays (it used to cycle between silence and a short fade for ever).
TEST(PedalBoard, OutputSettlesAfterLoadingAPedalMissingFromTheOrder)
{
    test::CaptureFolder folder;
    BoardRig rig;
    rig.params.set("gateOn", 0.0f);
    rig.renderer.swapWatch.setSlot(1, &rig.slots[0].swapPending, &rig.slots[0].liteApplyPending);
    rig.renderer.setStage(ChainPlace::pedalBoard, rig.board.get());
    rig.renderer.prepare(rig.rate, block);
    rig.board->requestedPedalOrder.store(orderOf({ 11, 12, 0, 1, 2, 3, 4, 5, 6, 8, 8, 15, 10 }));

    juce::AudioBuffer<float> buffer(2, block);
    auto play = [&](double seconds) {
        float quietest = 1.0f;
        for (int b = 0; b < (int)(seconds * rig.rate / block); ++b)
        {
            auto x = rig.sine(block);
            for (int c = 0; c < 2; ++c)
                std::copy(x.begin(), x.end(), buffer.getWritePointer(c));
            rig.renderer.render(buffer, 0, block, 2, 2);
            quietest = std::min(quietest, buffer.getMagnitude(0, 0, block));
        }
        return quietest;
    };
    play(1.0);
    juce::String error;
    rig.slots[0].loadCapture(error, test::writeLinearCapture(folder.dir, "unity.nam", { 1.0f }));
    ASSERT_TRUE(error.isEmpty()) << error;
    play(3.0);
    EXPECT_FALSE(rig.slots[0].swapPending.load());
    EXPECT_GT(play(3.0), 0.01f) << "the output still drops out";
    EXPECT_EQ(rig.renderer.fade.gain(), 1.0f);
}

// The board's own fixed step ends with the DAVODO driver: it runs once per block right after
// the last HORIZON or NEUTRON position (after PALM TIGHT and the hiss filter), never in the
// KEYS pedal pass; it is prepared and reset with the board.
TEST(PedalBoard, FixedStepRunsTheDavodoDriver)
{
    struct Driver : ChainStage
    {
        std::vector<int>* log = nullptr;
        int prepared = 0, resets = 0;
        void prepare(double, int) override { ++prepared; }
        void resetChain() override { ++resets; }
        void process(ChainBlock& b) override
        {
            if (!b.keysPedalPass)
                log->push_back(-2);
        }
    };
    BoardRig rig;
    std::vector<int> log;
    Driver driver;
    driver.log = &log;
    rig.board->davodo().setDriver(&driver);
    rig.board->prepare(rig.rate, block);
    EXPECT_EQ(driver.prepared, 1);
    rig.board->resetChain();
    EXPECT_EQ(driver.resets, 1);
    Probe pedals[word::positions];
    for (int code : { 3, 4 })
    {
        pedals[code].log = &log;
        pedals[code].tag = code;
        rig.board->setPedal(code, &pedals[code]);
    }
    rig.board->requestedPedalOrder.store(orderOf({ 3, 0, 4, 1, 15, 15, 15, 15, 15, 15, 15, 15, 15 }));
    auto x = rig.sine(block * 40);
    rig.run(x);
    log.clear();
    auto one = rig.sine(block);
    rig.run(one);
    EXPECT_EQ(log, (std::vector<int> { 3, 4, -2 }));

    log.clear();
    ChainBlock keys { rig.renderer, rig.host };
    keys.numSamples = block;
    keys.mono = one.data();
    keys.keysPedalPass = true;
    rig.board->process(keys);
    EXPECT_EQ(log, (std::vector<int> { 3, 4 }));
}

// Either fuzz switched off fades its own sound out: over the 15 ms fade the board plays the dry
// signal blended with what that fuzz goes on producing, as it does for every other pedal. PLASMA
// used to hand its fade-out to SINGULARITY, whose output cut in at once and clicked.
TEST(PedalBoard, FuzzSwitchedOffFadesOutItsOwnSound)
{
    struct Case
    {
        const char* on;
        float starve;
    };
    const Case cases[] = { { "fzOn", 0.0f }, { "fzOn", 1.0f }, { "syOn", 0.0f } };
    for (const auto& c : cases)
    {
        BoardRig switched, held;
        for (auto* rig : { &switched, &held })
        {
            rig->params.set(c.on, 1.0f);
            rig->params.set("fzStarve", c.starve);
            auto warm = rig->sine(24064, 110.0, 0.03f);
            rig->run(warm);
        }
        switched.params.set(c.on, 0.0f);
        const auto dry = switched.sine(1024, 110.0, 0.03f);
        held.sine(1024, 110.0, 0.03f);
        auto out = dry, wet = dry;
        switched.run(out);
        held.run(wet);

        // The fade position falls by one step a sample along the same smoothstep as every pedal.
        const float step = switched.renderer.stageFadeStep;
        float f = 1.0f, worst = 0.0f;
        for (size_t i = 0; i < dry.size(); ++i)
        {
            f = std::clamp(f - step, 0.0f, 1.0f);
            const float w = (3.0f - 2.0f * f) * f * f;
            worst = std::max(worst, std::abs(out[i] - (dry[i] + (wet[i] - dry[i]) * w)));
        }
        EXPECT_LT(worst, 1e-6f) << c.on << " starve " << c.starve;
        EXPECT_EQ(switched.renderer.stageFade[28], 0.0f) << c.on;
    }
}

// PULSAR switched on a second time in a quiet passage at full drive: the board's reset for the
// switch-on plays like a fresh pedal, so the crossfade brings in the note and nothing else.
TEST(PedalBoard, PulsarSwitchedOnAgainInAQuietPassageDoesNotSpike)
{
    BoardRig rig;
    rig.params.set("puDrive", 1.0f);
    rig.params.set("puOn", 1.0f);
    auto loud = rig.sine(24064, 110.0, 0.3f);
    rig.run(loud);
    rig.params.set("puOn", 0.0f);
    auto gap = rig.sine(24064 + 77, 110.0, 1e-4f); // off long enough to fade out; a phase away from a zero
    rig.run(gap);
    rig.params.set("puOn", 1.0f);
    auto back = rig.sine(48000, 110.0, 1e-4f);
    rig.run(back);
    float atSwitch = 0.0f, steady = 0.0f;
    for (size_t i = 0; i < back.size(); ++i)
        (i < 2400 ? atSwitch : steady) = std::max(i < 2400 ? atSwitch : steady, std::abs(back[i]));
    EXPECT_LT(atSwitch, 1.5f * steady);
}

// SINGULARITY switched off after a loud passage and on again in a quiet one, on every circuit,
// also with its bias and temperature moved while it was off: the switch-on reset starts it from
// rest on the curves it now plays, so it plays the quiet note as a board that never played loud.
TEST(PedalBoard, SingularitySwitchedOnAgainInAQuietPassagePlaysLikeAFreshOne)
{
    struct Turn
    {
        float bias, temp;
    };
    const Turn whileOff[] = { { 0.38f, 0.3f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } };
    for (int circuit = 0; circuit < 6; ++circuit)
        for (const auto& turn : whileOff)
            for (const float quiet : { 1e-4f, 1e-3f })
            {
                BoardRig played, fresh;
                for (auto* rig : { &played, &fresh })
                    rig->params.set("syCircuit", (float)circuit);
                played.params.set("syBias", 0.7f);
                played.params.set("syTemp", 0.6f);
                played.params.set("syOn", 1.0f);
                auto loud = played.sine(24064, 110.0, 0.3f);
                played.run(loud);
                played.params.set("syOn", 0.0f);
                fresh.sine(24064, 110.0, 0.3f); // the same note phase from here on
                std::vector<float> back[2];
                int r = 0;
                for (auto* rig : { &played, &fresh })
                {
                    auto gap = rig->sine(24064 + 77, 110.0, quiet); // long enough to fade out
                    rig->run(gap);
                    rig->params.set("syBias", turn.bias);
                    rig->params.set("syTemp", turn.temp);
                    rig->params.set("syOn", 1.0f);
                    back[r] = rig->sine(9600, 110.0, quiet);
                    rig->run(back[r++]);
                }
                float peak = 0.0f, worst = 0.0f;
                for (size_t i = 0; i < back[1].size(); ++i)
                {
                    peak = std::max(peak, std::abs(back[1][i]));
                    worst = std::max(worst, std::abs(back[0][i] - back[1][i]));
                }
                EXPECT_LT(worst, 1e-3f * peak) << "circuit " << circuit << ", bias " << turn.bias << ", temp "
                                               << turn.temp << ", note " << quiet << ", peak " << peak;
            }
}

// Both fuzzes on, the slot plays PLASMA; switching PLASMA off or on again hands the slot over at
// once. The fuzz that takes over starts from rest, as one switched on from silence: it plays as
// on a board where it never ran, not what it held from the loud passage it last played.
TEST(PedalBoard, FuzzHandOverStartsTheIncomingFuzzFromRest)
{
    struct Case
    {
        int circuit;
        bool toSingularity;
    };
    const Case cases[] = { { 0, true }, { 1, true }, { 5, true }, { 0, false }, { 5, false } };
    for (const auto& c : cases)
    {
        const char* outgoing = c.toSingularity ? "fzOn" : "syOn";
        const char* incoming = c.toSingularity ? "syOn" : "fzOn";
        // `played` has the incoming fuzz on for a loud passage, then the outgoing one takes the
        // slot for a quiet second; `fresh` has only the outgoing one on until the hand-over.
        BoardRig played, fresh;
        for (auto* rig : { &played, &fresh })
            rig->params.set("syCircuit", (float)c.circuit);
        played.params.set(incoming, 1.0f);
        fresh.params.set(outgoing, 1.0f);
        std::vector<float> back[2];
        for (int r = 0; r < 2; ++r)
        {
            auto& rig = r == 0 ? played : fresh;
            auto loud = rig.sine(24064, 110.0, 0.3f);
            rig.run(loud);
            if (r == 0)
            {
                rig.params.set(outgoing, 1.0f);
                rig.params.set("fzOn", c.toSingularity ? 1.0f : 0.0f);
            }
            auto quiet = rig.sine(48000, 110.0, 0.001f);
            rig.run(quiet);
            rig.params.set("syOn", 1.0f);
            rig.params.set("fzOn", c.toSingularity ? 0.0f : 1.0f);
            back[r] = rig.sine(9600, 110.0, 0.001f);
            rig.run(back[r]);
        }
        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < back[1].size(); ++i)
        {
            peak = std::max(peak, std::abs(back[1][i]));
            worst = std::max(worst, std::abs(back[0][i] - back[1][i]));
        }
        EXPECT_LT(worst, 1e-3f * peak) << "circuit " << c.circuit
                                       << (c.toSingularity ? ", to SINGULARITY" : ", to PLASMA") << ": peak " << peak
                                       << ", worst difference " << worst;
    }
}
