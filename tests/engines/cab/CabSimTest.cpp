#include "engines/cab/CabSim.h"
#include "engines/cab/BuiltinCabIr.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <thread>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// The tests' starting block: mic 1 alone on its user IR, both mics at position 0.15.
struct MicSetup : CabBlockSettings
{
    MicSetup()
    {
        micOn[0] = true;
        position[0] = position[1] = 0.15f;
        useUserIr[0] = useUserIr[1] = true;
    }
};

// Runs a cabinet over a signal, block by block, returning the left output.
std::vector<float> render(CabSim& cab, const std::vector<float>& input, const MicSetup& s,
                          std::vector<float>* rightOut = nullptr)
{
    std::vector<float> out(input), right(input.size(), 0.0f);
    for (size_t at = 0; at < out.size(); at += block)
    {
        const int n = (int)std::min<size_t>(block, out.size() - at);
        cab.process(out.data() + at, rightOut != nullptr ? right.data() + at : nullptr, n, s);
    }
    if (rightOut != nullptr)
        *rightOut = right;
    return out;
}

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> v(n);
    for (auto& x : v)
        x = u(rng);
    return v;
}

std::unique_ptr<CabSim> preparedCab()
{
    auto cab = std::make_unique<CabSim>();
    cab->prepare(rate, block);
    return cab;
}

double dftDb(const std::vector<float>& x, size_t from, size_t count, double hz)
{
    std::complex<double> s = 0.0;
    for (size_t i = 0; i < count; ++i)
        s += (double)x[from + i] * std::polar(1.0, -2.0 * M_PI * hz * (double)i / rate);
    return 20.0 * std::log10(std::abs(s) + 1e-30);
}

// How long a test waits for the cabinet's threads before it calls the wait failed.
constexpr auto patience = std::chrono::seconds(30);

// Plays a block about twice a millisecond, as a host's audio thread would, until done() holds
// (true) or the patience runs out (false).
template <typename Block, typename Done> bool paceUntil(Block&& playBlock, Done&& done)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        playBlock();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// Plays the cabinet until done() holds; notes which slots were seen in a hand-over.
template <typename Done> bool playUntil(CabSim& cab, Done&& done, std::array<bool, 4>* seen = nullptr)
{
    std::vector<float> data(block, 0.1f);
    MicSetup s;
    s.micOn[1] = true;
    s.blend = 0.5f;
    return paceUntil(
        [&] {
            cab.process(data.data(), nullptr, block, s);
            for (int i = 0; seen != nullptr && i < 4; ++i)
                (*seen)[(size_t)i] = (*seen)[(size_t)i] || cab.slot(i).isInHandOver();
        },
        done);
}

// The tone thread bakes and stages under the cabinet's lock: once the lock is free again, the
// pass that counted its rebuild has handed its IRs to the slots.
bool tonePassEnded(CabSim& cab)
{
    const juce::ScopedLock lock(cab.cabLock);
    return true;
}

// At least `rebuilds` tone bakes, and every hand-over they started has ended.
auto bakedAndHandedOver(CabSim& cab, int rebuilds)
{
    return [&cab, rebuilds] { return cab.toneRebuilds.load() >= rebuilds && tonePassEnded(cab) && !cab.isSwapping(); };
}

// A mono 24-bit IR file: a spike and a decaying ring, `samples` long at `fileRate`.
void writeRingingIr(const juce::File& file, double fileRate, int samples, int spikeAt, float spike, float ring,
                    float decay, float step)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w(
        wav.createWriterFor(new juce::FileOutputStream(file), fileRate, 1, 24, {}, 0));
    juce::AudioBuffer<float> b(1, samples);
    for (int i = 0; i < samples; ++i)
        b.setSample(0, i, (i == spikeAt ? spike : 0.0f) + ring * std::exp(-i / decay) * std::sin(i * step));
    w->writeFromAudioSampleBuffer(b, 0, samples);
}
} // namespace

TEST(CabSim, BuiltInIrsArePlayedFromTheFirstBlock)
{
    auto cab = preparedCab();
    EXPECT_GT(cab->slot(0).currentIrSize(cab->slot(0).activeEngine()), 100);
    EXPECT_GT(cab->slot(1).currentIrSize(cab->slot(1).activeEngine()), 100);
    EXPECT_EQ(cab->builtCabType(0), 0);
    std::vector<float> impulse(4096, 0.0f);
    impulse[2048] = 1.0f; // after the 30 ms level ramp that follows a prepare
    MicSetup s;
    const auto out = render(*cab, impulse, s);
    // Not the dry impulse: the cabinet's response spreads it out over its 46 ms.
    double head = 0.0, tail = 0.0;
    for (int i = 2048; i < 2056; ++i)
        head += std::abs(out[(size_t)i]);
    for (int i = 2056; i < 4096; ++i)
        tail += std::abs(out[(size_t)i]);
    EXPECT_GT(tail, 0.1 * head);
}

TEST(CabSim, BlendTable)
{
    const auto input = noise(9600, 1);
    MicSetup only1, only2;
    only1.micOn[0] = true, only1.micOn[1] = false, only1.blend = 0.0f;
    only2.micOn[0] = false, only2.micOn[1] = true, only2.blend = 1.0f;
    auto c1 = preparedCab(), c2 = preparedCab();
    const auto m1 = render(*c1, input, only1);
    const auto m2 = render(*c2, input, only2);

    struct Case
    {
        float blend, w1, w2;
    };
    for (const Case& c :
         { Case { 0.0f, 1, 0 }, Case { 1.0f, 0, 1 }, Case { 0.5f, 0.5f, 0.5f }, Case { 0.25f, 2.0f / 3, 1.0f / 3 } })
    {
        auto both = preparedCab();
        MicSetup s;
        s.micOn[0] = s.micOn[1] = true;
        s.blend = c.blend;
        const auto out = render(*both, input, s);
        for (size_t i = 4800; i < input.size(); ++i)
            ASSERT_NEAR(out[i], c.w1 * m1[i] + c.w2 * m2[i], 1e-5f) << "blend " << c.blend << " at " << i;
    }
}

TEST(CabSim, StereoWithoutARightBufferIsTheMonoBlend)
{
    const auto input = noise(4800, 2);
    MicSetup mono, stereo;
    mono.micOn[1] = stereo.micOn[1] = true;
    mono.blend = stereo.blend = 0.3f;
    stereo.stereo = true;
    auto a = preparedCab(), b = preparedCab();
    const auto x = render(*a, input, mono);
    const auto y = render(*b, input, stereo);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], y[i]);
}

TEST(CabSim, StereoOneMicOffKeepsBothChannelsAlike)
{
    // With mic 2 off the hard-panned stereo mix has nothing on the right but the shared
    // lows... the balance relaxes to 1 and the lows are the mid signal: left and right
    // differ only by the side signal above the crossover.
    const auto input = noise(48000, 3);
    MicSetup s;
    s.stereo = true;
    auto cab = preparedCab();
    std::vector<float> right;
    const auto left = render(*cab, input, s, &right);
    for (float v : left)
        ASSERT_TRUE(std::isfinite(v));
    // Below the 165 Hz crossover both channels carry the same (mid) signal.
    const double l = dftDb(left, 24000, 24000, 40.0), r = dftDb(right, 24000, 24000, 40.0);
    EXPECT_NEAR(l, r, 0.5);
}

TEST(CabSim, BlockLongerThanPreparedIsSkipped)
{
    auto cab = preparedCab();
    std::vector<float> data(block + 1, 0.25f), right(block + 1, 7.0f);
    MicSetup s;
    s.stereo = true;
    cab->process(data.data(), right.data(), block + 1, s);
    EXPECT_EQ(cab->shortBlocks.load(), 1);
    for (size_t i = 0; i < data.size(); ++i)
    {
        ASSERT_EQ(data[i], 0.25f);
        ASSERT_EQ(right[i], 7.0f);
    }
}

TEST(CabSim, PolarityRampsThroughZeroOver20Ms)
{
    const auto input = noise(9600, 4);
    MicSetup plain, inverted;
    inverted.mix.invert[0] = true;
    auto a = preparedCab(), b = preparedCab();
    const auto x = render(*a, input, plain);
    const auto y = render(*b, input, inverted);
    // The ramp starts at +1 after prepare, so even a mic inverted from the start ramps.
    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR(y[(size_t)i], x[(size_t)i] * (1.0f - 2.0f * (i + 1) / 960.0f), 2e-5f) << i;
    for (size_t i = 960; i < x.size(); ++i)
        ASSERT_NEAR(y[i], -x[i], 1e-6f);
}

TEST(CabSim, AlignmentOffsetsAndDistances)
{
    const auto input = noise(19200, 5);
    struct Case
    {
        float align0, align1;
        bool timeAligned;
        float dist0, dist1;
        int delay;
    };
    const Case cases[] = {
        { 3.0f, 0.0f, true, 0, 0, 96 },        // 3 ms counts as 2 ms
        { 0.0005f, 0.0f, true, 0, 0, 0 },      // below 0.001 ms counts as 0
        { 1.0f, 0.5f, true, 0, 0, 24 },        // the earlier mic gets no delay
        { 0.0f, 0.0f, false, 1.0f, 0.5f, 24 }, // distance difference as delay
        { 0.0f, 0.0f, true, 1.0f, 0.5f, 0 },   // ...only when not time-aligned
    };
    MicSetup reference;
    reference.micOn[1] = true; // both on, blend 0: the mono output is mic 1
    auto r = preparedCab();
    const auto ref = render(*r, input, reference);
    for (const auto& c : cases)
    {
        MicSetup s = reference;
        s.mix.alignMs[0] = c.align0;
        s.mix.alignMs[1] = c.align1;
        s.mix.timeAligned = c.timeAligned;
        s.mix.distanceMs[0] = c.dist0;
        s.mix.distanceMs[1] = c.dist1;
        auto cab = preparedCab();
        const auto out = render(*cab, input, s);
        for (size_t i = 4800; i < input.size(); ++i)
            ASSERT_NEAR(out[i], ref[i - (size_t)c.delay], 1e-5f) << c.align0 << "/" << c.dist0 << " at " << i;
    }
}

TEST(CabSim, PositionShelf)
{
    std::vector<float> impulse(8192, 0.0f);
    impulse[0] = 1.0f;
    const auto responseAt = [&](float position, double sampleRate) {
        CabSim cab;
        cab.prepare(sampleRate, block);
        MicSetup s;
        s.position[0] = position;
        return render(cab, impulse, s);
    };
    const auto flat = responseAt(0.15f, rate), dark = responseAt(1.0f, rate), bright = responseAt(0.0f, rate);
    for (double hz : { 100.0, 300.0 })
        EXPECT_NEAR(dftDb(dark, 0, 8192, hz) - dftDb(flat, 0, 8192, hz), 0.0, 0.3) << hz;
    for (double hz : { 8000.0, 12000.0 })
    {
        EXPECT_NEAR(dftDb(dark, 0, 8192, hz) - dftDb(flat, 0, 8192, hz), -8.5, 0.3) << hz;
        EXPECT_NEAR(dftDb(bright, 0, 8192, hz) - dftDb(flat, 0, 8192, hz), 1.5, 0.1) << hz;
    }
}

// A position moved while a note rings glides over the same 20 ms whatever blocks the host plays:
// the glide steps once per 16 samples, and a block that ends between two steps takes the part
// of a step its samples make up, not a whole one.
TEST(CabSim, PositionGlidesAlikeAtEveryBlockSize)
{
    const size_t length = 19200, moveAt = 9600;
    std::vector<float> input(length);
    for (size_t i = 0; i < length; ++i)
        input[i] = 0.2f * (float)std::sin(2.0 * M_PI * 6000.0 * (double)i / rate);
    const auto played = [&](int hostBlock) {
        CabSim cab;
        cab.prepare(rate, 512);
        MicSetup s;
        s.useUserIr[0] = false;
        std::vector<float> out(input);
        for (size_t at = 0; at < length;)
        {
            // The block the move comes in starts with it.
            const size_t n = std::min<size_t>((size_t)hostBlock, at < moveAt ? moveAt - at : length - at);
            s.position[0] = at < moveAt ? 0.15f : 1.0f;
            cab.process(out.data() + at, nullptr, (int)n, s);
            at += n;
        }
        return out;
    };
    const auto reference = played(512);
    const double level = *std::max_element(reference.begin(), reference.end());
    ASSERT_GT(level, 0.01);
    for (const int hostBlock : { 97, 37, 8, 3, 1 })
    {
        const auto out = played(hostBlock);
        double worst = 0.0;
        for (size_t i = moveAt; i < length; ++i)
            worst = std::max(worst, (double)std::abs(out[i] - reference[i]));
        // What is left is where the 16-sample steps fall, at most a step's share of the move.
        EXPECT_LT(worst, 0.02 * level) << "host blocks of " << hostBlock;
    }
}

// Another cabinet type chosen while a note rings: the new built-in IR fades in over the old one,
// and its own level comes in with it, not as a step at the first sample of the fade.
TEST(CabSim, CabTypeChangedWhileANoteRingsLeavesNoStep)
{
    for (const double sampleRate : { 48000.0, 96000.0 })
        for (const auto& [from, to] : { std::pair { 0, 2 }, { 2, 0 }, { 1, 2 }, { 2, 1 }, { 0, 1 } })
        {
            CabSim cab;
            cab.prepare(sampleRate, block);
            cab.setCabType(from);
            MicSetup s;
            s.useUserIr[0] = false;
            const size_t length = (size_t)(0.4 * sampleRate), change = (size_t)(0.2 * sampleRate) / block * block;
            std::vector<float> x(length);
            for (size_t i = 0; i < length; ++i)
                x[i] = 0.2f * (float)std::sin(2.0 * M_PI * 440.0 * (double)i / sampleRate);
            for (size_t at = 0; at < length; at += block)
            {
                if (at == change)
                    cab.setCabType(to);
                cab.process(x.data() + at, nullptr, (int)std::min<size_t>(block, length - at), s);
            }
            // Largest second difference: the tone's own, or a step of the level at one sample.
            const auto curvature = [&](size_t a, size_t b) {
                double m = 0.0;
                for (size_t i = a; i < b; ++i)
                    m = std::max(m, (double)std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2]));
                return m;
            };
            const size_t fade = (size_t)(0.05 * sampleRate);
            EXPECT_LT(curvature(change, change + fade), 1.5 * curvature(change - fade, change))
                << "cab type " << from << " to " << to << " at " << sampleRate << " Hz";
        }
}

// The level in dB at `hz` of the response that starts at `from`.
double responseDb(const std::vector<float>& x, size_t from, double sampleRate, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double)x[i] * std::polar(1.0, -2.0 * M_PI * hz * (double)(i - from) / sampleRate);
    return 20.0 * std::log10(std::abs(sum) + 1e-30);
}

// A guitarist recording at 96 kHz hears the cabinet of 48 kHz: every built-in mic voice gives the
// same response at both rates, up to where the reflections fall on the sample grid.
TEST(CabSim, BuiltInVoicesSoundAlikeAt48And96kHz)
{
    const auto responseAt = [](int voice, double sampleRate) {
        CabSim cab;
        cab.setMicVoice(0, voice);
        cab.prepare(sampleRate, block);
        std::vector<float> impulse((size_t)(0.2 * sampleRate), 0.0f);
        impulse[impulse.size() / 2] = 1.0f; // after the level ramp that follows a prepare
        MicSetup s;
        return render(cab, impulse, s);
    };
    for (int voice = 0; voice < builtinMicModels; ++voice)
    {
        const auto at48 = responseAt(voice, 48000.0), at96 = responseAt(voice, 96000.0);
        for (double hz : { 1000.0, 4000.0, 8000.0, 12000.0, 16000.0 })
            EXPECT_NEAR(responseDb(at96, at96.size() / 2, 96000.0, hz), responseDb(at48, at48.size() / 2, 48000.0, hz),
                        1.0)
                << "voice " << voice << " at " << hz << " Hz";
    }
}

// An IR whose rise takes several samples (here a dark one, 20 samples of silence, then a
// fourth-order low-pass at 4 kHz) plays as its file says, at the file's rate and at twice it:
// only the silence before it is trimmed.
TEST(CabSim, UserIrsKeepTheirRiseAtEveryRate)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cabsim-rise");
    dir.createDirectory();
    const auto file = dir.getChildFile("dark.wav");
    std::vector<float> ir(2400, 0.0f);
    {
        // Two cookbook low-pass sections at 4 kHz with the Butterworth Qs of a fourth order.
        std::vector<double> x(ir.size(), 0.0);
        x[20] = 1.0;
        for (const double q : { 0.5412, 1.3066 })
        {
            const double w = 2.0 * M_PI * 4000.0 / 48000.0, alpha = std::sin(w) / (2.0 * q), c = std::cos(w);
            const double a0 = 1.0 + alpha, b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, a1 = -2.0 * c / a0,
                         a2 = (1.0 - alpha) / a0;
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            for (auto& v : x)
            {
                const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
            }
        }
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = static_cast<float>(0.5 * x[i]);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 32, {}, 0));
        ASSERT_NE(w, nullptr);
        const float* channels[] = { ir.data() };
        w->writeFromFloatArrays(channels, 1, (int)ir.size());
    }
    const auto fileDb = [&](double hz) { return responseDb(ir, 0, 48000.0, hz) - responseDb(ir, 0, 48000.0, 1000.0); };

    for (const double sampleRate : { 48000.0, 96000.0 })
    {
        CabSim cab;
        cab.prepare(sampleRate, block);
        juce::String error;
        cab.loadIrFile(error, 0, file);
        ASSERT_TRUE(error.isEmpty()) << error;
        MicSetup s;
        s.position[0] = 0.15f; // the flat position
        const auto& slot = cab.slot(2);
        std::vector<float> silence(block, 0.0f);
        ASSERT_TRUE(paceUntil([&] { cab.process(silence.data(), nullptr, block, s); },
                              [&] { return !slot.hasPendingWork() && slot.currentIrSize(slot.activeEngine()) > 0; }));
        std::vector<float> impulse((size_t)(0.2 * sampleRate), 0.0f);
        impulse[0] = 1.0f;
        const auto out = render(cab, impulse, s);
        for (double hz : { 4000.0, 8000.0, 12000.0 })
            EXPECT_NEAR(responseDb(out, 0, sampleRate, hz) - responseDb(out, 0, sampleRate, 1000.0), fileDb(hz), 0.5)
                << hz << " Hz at " << sampleRate;
    }
    dir.deleteRecursively();
}

TEST(CabSim, MicVoiceMapping)
{
    CabSim cab;
    struct Case
    {
        int mic, model, stored;
    };
    for (const auto& c : { Case { 0, 0, -1 }, Case { 1, 1, -1 }, Case { 0, 12, 8 }, Case { 1, -7, -1 },
                           Case { 0, 3, 3 }, Case { 1, 0, 0 } })
    {
        cab.setMicVoice(c.mic, c.model);
        EXPECT_EQ(cab.micVoiceOf(c.mic), c.stored) << c.mic << " " << c.model;
    }
}

TEST(CabSim, SameToneTwiceBakesOnce)
{
    CabSim cab;
    cab.prepare(rate, block);
    MicTone t;
    t.distance = 4.0f;
    cab.setMicTone(0, t);
    MicTone same = t;
    same.proximity = 0.9f; // not part of the request's identity
    cab.setMicTone(0, same);
    // The thread bakes within its first pass; feed audio so the hand-over completes.
    ASSERT_TRUE(playUntil(cab, bakedAndHandedOver(cab, 1)));
    EXPECT_EQ(cab.toneRebuilds.load(), 1);
}

TEST(CabSim, IrFileLoadAndClear)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cabsim-ir");
    dir.createDirectory();
    const auto file = dir.getChildFile("My V30 4x12.wav");
    writeRingingIr(file, 44100.0, 4410, 10, 0.9f, 0.2f, 300.0f, 0.3f);
    CabSim cab;
    cab.prepare(rate, block);
    juce::String error;
    cab.loadIrFile(error, 0, dir.getChildFile("missing.wav"));
    EXPECT_EQ(error, "IR file not found.");
    EXPECT_FALSE(cab.hasUserIr[0].load());

    cab.loadIrFile(error, 1, file);
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_TRUE(cab.hasUserIr[1].load());
    EXPECT_EQ(cab.getIrInfo(1).sampleRate, 44100.0);
    EXPECT_EQ(cab.getIrInfo(1).length, 4410);
    EXPECT_TRUE(cab.consumeIrChanged());

    // Mic 2's IR is installed even though the auto-align lag stays 0.
    std::vector<float> data(block, 0.0f);
    MicSetup s;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto& userSlot = cab.slot(3);
    while (std::chrono::steady_clock::now() < deadline)
    {
        cab.process(data.data(), nullptr, block, s);
        // conditioned: whole (its ring starts with the file, so nothing before the spike is
        // silence), with three zeros before it so that four silent samples precede its rise (the
        // file's first sample is the only silent one), resampled by the engine to 48 kHz
        if (std::abs(userSlot.currentIrSize(userSlot.activeEngine()) - std::lround(4413 * rate / 44100.0)) <= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_NEAR(userSlot.currentIrSize(userSlot.activeEngine()), std::lround(4413 * rate / 44100.0), 2);
    EXPECT_EQ(cab.alignMs.load(), 0.0f);

    cab.clearIr(1);
    EXPECT_FALSE(cab.hasUserIr[1].load());
    EXPECT_TRUE(cab.getIrInfo(1).path.isEmpty());
    dir.deleteRecursively();
}

TEST(CabSim, CabTypeIsClampedAndRepeatsAreNoOps)
{
    auto cab = preparedCab();
    std::vector<float> data(block, 0.0f);
    MicSetup s;
    s.micOn[1] = true;
    const auto settle = [&] {
        for (int i = 0; i < 200; ++i)
            cab->process(data.data(), nullptr, block, s);
    };
    cab->setCabType(5);
    EXPECT_EQ(cab->builtCabType(0), 2);
    EXPECT_EQ(cab->builtCabType(1), 2);
    settle();
    cab->setCabType(2);
    EXPECT_FALSE(cab->slot(0).hasPendingWork()) << "the same type again builds nothing";
    cab->setCabType(-3);
    EXPECT_EQ(cab->builtCabType(0), 0);
    EXPECT_TRUE(cab->slot(0).hasPendingWork());
}

// The built-in IR counts as a V30 whatever IR file waits on the mic: re-voiced to another
// speaker, also to the one the file on the mic was recorded with, it keeps that voicing when it
// is built again (another cab type, another rate, another mic model), and takes it whether the
// speaker was chosen before the file came or after.
TEST(CabSim, TheBuiltInIrKeepsItsSpeakerSwapWhenItIsBuiltAgain)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cabsim-rebuild");
    dir.createDirectory();
    const auto greenback = dir.getChildFile("my greenback 4x12.wav");
    writeRingingIr(greenback, rate, 2400, 5, 1.0f, 0.1f, 200.0f, 0.2f);
    MicTone toGreenback;
    toGreenback.speakerTarget = 1; // speaker code 0
    struct Case
    {
        const char* what;
        double rateAfter;
        int typeAfter, voiceAfter;
        bool chosenAfterTheFile; // the speaker chosen only once the file is on the mic
    };
    const Case cases[] = { { "another cab type", rate, 2, -1, false },
                           { "another sample rate", 96000.0, 0, -1, false },
                           { "another mic model", rate, 0, 3, false },
                           { "the speaker chosen with the file already on the mic", rate, 0, -1, true } };
    for (const auto& c : cases)
    {
        MicSetup builtIn;
        builtIn.useUserIr[0] = false;
        // Plays until the tone thread and every hand-over are done, then answers an impulse.
        const auto response = [&](CabSim& cab) {
            std::vector<float> silence(block, 0.0f);
            EXPECT_TRUE(paceUntil(
                [&] {
                    std::fill(silence.begin(), silence.end(), 0.0f);
                    cab.process(silence.data(), nullptr, block, builtIn);
                },
                [&] { return !cab.hasToneWorkAtHand() && tonePassEnded(cab) && !cab.isSwapping(); }))
                << c.what;
            for (int i = 0; i < 40; ++i) // the 40 ms fade back from the user IR
                cab.process(silence.data(), nullptr, block, builtIn);
            std::vector<float> impulse((size_t)(0.1 * cab.getSampleRate()), 0.0f);
            impulse[0] = 1.0f;
            return render(cab, impulse, builtIn);
        };

        CabSim cab;
        cab.prepare(rate, block);
        if (!c.chosenAfterTheFile)
            cab.setMicTone(0, toGreenback);
        response(cab);
        juce::String error;
        cab.loadIrFile(error, 0, greenback);
        ASSERT_TRUE(error.isEmpty()) << error;
        if (c.chosenAfterTheFile)
        {
            MicTone withTheFile = toGreenback;
            withTheFile.speakerSource = 0; // what the file's name tells
            cab.setMicTone(0, withTheFile);
        }
        response(cab);
        if (c.rateAfter != rate)
            cab.prepare(c.rateAfter, block);
        cab.setCabType(c.typeAfter);
        cab.setMicVoice(0, c.voiceAfter);
        const auto heard = response(cab);

        CabSim fresh;
        fresh.setMicVoice(0, c.voiceAfter);
        fresh.prepare(c.rateAfter, block);
        fresh.setCabType(c.typeAfter);
        fresh.setMicTone(0, toGreenback);
        const auto wanted = response(fresh);
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            difference += (heard[i] - wanted[i]) * (heard[i] - wanted[i]);
            energy += wanted[i] * wanted[i];
        }
        ASSERT_GT(energy, 0.0);
        EXPECT_LT(difference / energy, 1e-6) << c.what;
    }
    dir.deleteRecursively();
}

TEST(CabSim, ToneChangeDuringAHandOverIsAppliedAfterIt)
{
    CabSim cab;
    cab.prepare(rate, block);
    MicTone first;
    first.distance = 4.0f;
    cab.setMicTone(0, first);
    // Wait until that bake's hand-over is running, then ask for another tone.
    ASSERT_TRUE(playUntil(cab, [&] { return cab.slot(0).isInHandOver(); }));
    MicTone second = first;
    second.distance = 8.0f;
    cab.setMicTone(0, second);
    EXPECT_TRUE(playUntil(cab, bakedAndHandedOver(cab, 2)))
        << "the second request is baked once the first hand-over ends";
    EXPECT_EQ(cab.toneRebuilds.load(), 2);
}

TEST(CabSim, MicModelChangeRebakesTheUserIrAndRebuildsTheBuiltInOne)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cabsim-model");
    dir.createDirectory();
    const auto file = dir.getChildFile("mic2.wav");
    writeRingingIr(file, rate, 2400, 5, 1.0f, 0.1f, 200.0f, 0.2f);
    CabSim cab;
    cab.prepare(rate, block);
    juce::String error;
    cab.loadIrFile(error, 1, file);
    ASSERT_TRUE(error.isEmpty());
    MicTone near;
    near.distance = 0.5f; // a tone that depends on the model's proximity
    cab.setMicTone(1, near);
    ASSERT_TRUE(playUntil(cab, bakedAndHandedOver(cab, 1)));
    const int before = cab.toneRebuilds.load();
    cab.setMicVoice(1, 5); // RIBBON 121: another proximity factor
    std::array<bool, 4> seen {};
    const auto rebuiltBoth = [&] { return seen[1] && seen[3] && bakedAndHandedOver(cab, before + 1)(); };
    EXPECT_TRUE(playUntil(cab, rebuiltBoth, &seen));
    EXPECT_GT(cab.toneRebuilds.load(), before);
    EXPECT_TRUE(seen[1]) << "mic 2's built-in IR is rebuilt through a hand-over";
    EXPECT_TRUE(seen[3]) << "mic 2's user IR is baked again through a hand-over";
    dir.deleteRecursively();
}

// While mic 1's user IR alone is heard its built-in IR rests; turning the user IR off brings the
// built-in one back under the 40 ms fade without a click, and once the built-in IR's length has
// passed the mic plays exactly what a cabinet that never had the user IR plays.
TEST(CabSim, BuiltInIrComesBackFromRestWithoutAClick)
{
    const auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("virn-cabsim-rest");
    dir.createDirectory();
    const auto file = dir.getChildFile("rest.wav");
    writeRingingIr(file, rate, 2400, 4, 0.8f, 0.2f, 200.0f, 0.2f);
    CabSim withUser, plain;
    withUser.prepare(rate, block);
    plain.prepare(rate, block);
    juce::String error;
    withUser.loadIrFile(error, 0, file);
    ASSERT_TRUE(error.isEmpty()) << error;

    MicSetup userOn, userOff;
    userOff.useUserIr[0] = false;
    std::vector<float> data(block);
    double phase = 0.0;
    const auto sine = [&] {
        for (auto& x : data)
        {
            x = 0.3f * static_cast<float>(std::sin(phase));
            phase += 2.0 * M_PI * 110.0 / rate;
        }
    };
    // Both cabinets settle: every IR installed, no hand-over running.
    const auto& userSlot = withUser.slot(2);
    const bool settled = paceUntil(
        [&] {
            sine();
            auto copy = data;
            withUser.process(data.data(), nullptr, block, userOn);
            plain.process(copy.data(), nullptr, block, userOff);
        },
        [&] {
            // The file's 2400 samples and three zeros: four silent samples before its rise.
            return userSlot.currentIrSize(userSlot.activeEngine()) == 2403 && tonePassEnded(withUser)
                   && tonePassEnded(plain) && !withUser.isSwapping() && !plain.isSwapping()
                   && !withUser.slot(0).hasPendingWork() && !plain.slot(0).hasPendingWork();
        });
    ASSERT_TRUE(settled);
    // A second of the user IR alone, its largest step between samples noted.
    const auto largestStep = [](const std::vector<float>& y, float& last) {
        float step = 0.0f;
        for (float v : y)
        {
            step = std::max(step, std::abs(v - last));
            last = v;
        }
        return step;
    };
    float lastA = 0.0f, lastB = 0.0f, steadyStep = 0.0f;
    for (int b = 0; b < 375; ++b)
    {
        sine();
        auto copy = data;
        withUser.process(data.data(), nullptr, block, userOn);
        plain.process(copy.data(), nullptr, block, userOff);
        if (b > 10)
            steadyStep = std::max({ steadyStep, largestStep(data, lastA), largestStep(copy, lastB) });
        else
        {
            lastA = data.back();
            lastB = copy.back();
        }
    }
    // The user IR goes off: half a second of the fade back and then of the built-in IR.
    float transitionStep = 0.0f, difference = 0.0f;
    for (int b = 0; b < 188; ++b)
    {
        sine();
        auto copy = data;
        withUser.process(data.data(), nullptr, block, userOff);
        plain.process(copy.data(), nullptr, block, userOff);
        transitionStep = std::max(transitionStep, largestStep(data, lastA));
        if (b > 94)
            for (int i = 0; i < block; ++i)
                difference = std::max(difference, std::abs(data[(size_t)i] - copy[(size_t)i]));
    }
    EXPECT_GT(steadyStep, 0.0f);
    EXPECT_LT(transitionStep, 1.5f * steadyStep);
    EXPECT_LT(difference, 1e-5f);
    dir.deleteRecursively();
}
