// DARUV EDO's freeze as a player hears it through a whole factory rig: a chord is played, the
// freeze is engaged while it rings and held, then released. Measured on the processor's output
// (written to a WAV file by the test and read back): the held level and tone over a minute, the
// engage and the release without a click, the same held sound at every rate and host block, a
// freeze toggled at every block, the shimmer style changed while frozen.
#include "RigRoadSupport.h"
#include "processor/OfflineRenderer.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRigLookup.h"
#include "tests/dsp/reverb/ReverbMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <vector>

using namespace virn;
using namespace virn::test;

namespace
{

// A major chord (A3, C#4, E4) with three harmonics each, swelling in over 20 ms.
float chordAt(double t)
{
    double v = 0.0;
    for (const double hz : { 220.0, 277.18, 329.63 })
        for (int h = 1; h <= 3; ++h)
            v += std::sin(2.0 * pi * hz * h * t) / (h * h);
    return float(0.12 * v * std::min(1.0, t / 0.02));
}

float fadedChordAt(double t, double length) { return chordAt(t) * float(std::clamp((length - t) / 0.05, 0.0, 1.0)); }

struct Rendered
{
    std::vector<float> l, r;
    double rate = 48000.0;
};

struct Plan
{
    const char* rig = "AMBIENT CLEAN";
    double rate = 48000.0;
    int block = 512;
    double chordSeconds = 2.0;
    double freezeAt = 1.5;   // seconds; < 0: never
    double releaseAt = 10.0; // seconds; < 0: never
    double totalSeconds = 12.0;
    std::vector<std::pair<const char*, float>> values;        // before preparing
    std::vector<std::pair<const char*, juce::var>> props;     // rig properties, before preparing
    std::function<void(VirnProcessor&, int start)> eachBlock; // before every block
};

void setValue(VirnProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plainValue));
}

Rendered render(const Plan& plan)
{
    Rendered out;
    out.rate = plan.rate;
    VirnProcessor processor(VirnProcessor::Headless {});
    const int index = findFactoryRigIndex(plan.rig);
    EXPECT_GE(index, 0) << plan.rig;
    processor.rigs().loadFactoryRig(index);
    for (const auto& [id, v] : plan.values)
        setValue(processor, id, v);
    for (const auto& [id, v] : plan.props)
        processor.parameters.state.setProperty(juce::Identifier(id), v, nullptr);
    processor.applyParamsToDsp();
    processor.setPlayConfigDetails(2, 2, plan.rate, plan.block);
    processor.prepareToPlay(plan.rate, plan.block);
    juce::AudioBuffer<float> silence(2, int(0.5 * plan.rate)), discarded;
    silence.clear();
    OfflineRenderer::renderBlocks(processor, silence, silence.getNumSamples(), plan.block, discarded);

    const int frames = int(plan.totalSeconds * plan.rate);
    juce::AudioBuffer<float> input(2, frames);
    input.clear();
    for (int i = 0; i < int(plan.chordSeconds * plan.rate) && i < frames; ++i)
    {
        const float v = fadedChordAt(double(i) / plan.rate, plan.chordSeconds);
        input.setSample(0, i, v);
        input.setSample(1, i, v);
    }
    juce::AudioBuffer<float> output;
    bool frozen = false;
    OfflineRenderer::renderBlocks(processor, input, frames, plan.block, output, [&](int start) {
        const double t = double(start) / plan.rate;
        const bool want = plan.freezeAt >= 0.0 && t >= plan.freezeAt && (plan.releaseAt < 0.0 || t < plan.releaseAt);
        if (want != frozen)
        {
            setValue(processor, "slFreeze", want ? 1.0f : 0.0f);
            frozen = want;
        }
        if (plan.eachBlock)
            plan.eachBlock(processor, start);
        return true;
    });
    processor.releaseResources();

    // Through a file, as a player's bounce would be heard.
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-freeze-" + juce::Uuid().toString() + ".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), plan.rate, 2, 32, {}, 0));
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(output, 0, output.getNumSamples());
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(file), true));
    EXPECT_NE(reader, nullptr);
    if (reader != nullptr)
    {
        juce::AudioBuffer<float> back(2, int(reader->lengthInSamples));
        reader->read(&back, 0, back.getNumSamples(), 0, true, true);
        out.l.assign(back.getReadPointer(0), back.getReadPointer(0) + back.getNumSamples());
        out.r.assign(back.getReadPointer(1), back.getReadPointer(1) + back.getNumSamples());
    }
    file.deleteFile();
    return out;
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

double rmsAt(const std::vector<float>& x, double rate, double from, double seconds)
{
    return rms(x, size_t(from * rate), size_t(seconds * rate));
}

double largestSecondDifference(const std::vector<float>& x, double rate, double from, double to)
{
    double m = 0.0;
    for (size_t i = std::max<size_t>(2, size_t(from * rate)); i < size_t(to * rate) && i < x.size(); ++i)
        m = std::max(m, std::abs(double(x[i]) - 2.0 * x[i - 1] + x[i - 2]));
    return m;
}

// The frequency of the strongest component within 2.5 % of `expect` between two times, and its
// amplitude (a naive Hann-windowed DFT refined to 0.05 Hz).
double finePeakNear(const std::vector<float>& x, double rate, double from, double seconds, double expect, double& amp)
{
    const size_t a = size_t(from * rate), n = size_t(seconds * rate);
    const auto power = [&](double hz) {
        std::complex<double> s, turn = 1.0;
        const auto step = std::polar(1.0, -2.0 * pi * hz / rate);
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
            s += double(x[a + i]) * w * turn;
            turn *= step;
        }
        return std::norm(s);
    };
    double best = expect, bestPower = -1.0;
    for (const double span : { 0.025 * expect, 0.5, 0.05 })
    {
        const double centre = best;
        for (double hz = centre - span; hz <= centre + span; hz += span / 20.0)
            if (const double p = power(hz); p > bestPower)
                bestPower = p, best = hz;
    }
    amp = 4.0 * std::sqrt(bestPower) / double(n);
    return best;
}

// The three notes of the chord (A3, C#4, E4) as the held pad plays them from `from` seconds on:
// each one's offset in cents and its level in dB.
struct HeldNotes
{
    double cents[3], levelDb[3];
};

HeldNotes heldNotes(const std::vector<float>& x, double rate, double from, double seconds)
{
    HeldNotes h {};
    const double notes[] = { 220.0, 277.18, 329.63 };
    for (int k = 0; k < 3; ++k)
    {
        double amp = 0.0;
        const double f = finePeakNear(x, rate, from, seconds, notes[k], amp);
        h.cents[k] = 1200.0 * std::log2(f / notes[k]);
        h.levelDb[k] = db(amp);
    }
    return h;
}

} // namespace

// A chord frozen on AMBIENT CLEAN (its lush hall) and held for a minute: after the hall's own
// tail has gone the held sound stays at one level (only the pad's slow shimmer, +-12 % a
// partial, moves it), neither grows nor sinks, keeps the chord's notes in tune from the first
// seconds to the last, and neither the engage nor the release clicks.
TEST(ReverbFreezeRender, AMinuteHeldKeepsItsLevelAndPitchWithoutClicks)
{
    ScratchUser user;
    Plan plan;
    plan.totalSeconds = 66.0;
    plan.releaseAt = 62.0;
    Plan unfrozen = plan;
    unfrozen.freezeAt = -1.0;
    unfrozen.totalSeconds = 4.0;
    const auto y = render(plan);
    const auto z = render(unfrozen);
    const double rate = y.rate;

    double lowest = 1e9, highest = -1e9;
    for (double t = 10.0; t < 60.0; t += 1.0)
    {
        const double level = db(std::hypot(rmsAt(y.l, rate, t, 1.0), rmsAt(y.r, rate, t, 1.0)));
        lowest = std::min(lowest, level);
        highest = std::max(highest, level);
    }
    const double early = db(std::hypot(rmsAt(y.l, rate, 10.0, 10.0), rmsAt(y.r, rate, 10.0, 10.0)));
    const double late = db(std::hypot(rmsAt(y.l, rate, 50.0, 10.0), rmsAt(y.r, rate, 50.0, 10.0)));
    std::printf("held %.1f .. %.1f dB over 10-60 s; 10-20 s %.2f dB, 50-60 s %.2f dB\n", lowest, highest, early, late);
    EXPECT_LT(highest - lowest, 3.0);
    EXPECT_NEAR(late, early, 1.0);
    EXPECT_GT(early, -50.0);

    const auto first = heldNotes(y.l, rate, 10.0, 4.0);
    const auto last = heldNotes(y.l, rate, 55.0, 4.0);
    for (int k = 0; k < 3; ++k)
    {
        std::printf("note %d: %+.1f cents at 10 s, %+.1f cents at 55 s, %.1f / %.1f dB\n", k, first.cents[k],
                    last.cents[k], first.levelDb[k], last.levelDb[k]);
        EXPECT_NEAR(first.cents[k], 0.0, 8.0) << k;
        EXPECT_NEAR(last.cents[k], first.cents[k], 1.0) << k;
        EXPECT_NEAR(last.levelDb[k], first.levelDb[k], 3.0) << k;
    }

    // Clicks: the engage against the same rig never frozen; the release against the held sound.
    const double engage = largestSecondDifference(y.l, rate, 1.3, 2.5);
    const double played = largestSecondDifference(z.l, rate, 1.3, 2.5);
    const double held = largestSecondDifference(y.l, rate, 40.0, 60.0);
    const double release = largestSecondDifference(y.l, rate, 61.5, 63.0);
    std::printf("second difference: engage %.5f (never frozen %.5f), held %.5f, release %.5f\n", engage, played, held,
                release);
    EXPECT_LT(engage, 1.5 * played);
    EXPECT_LT(release, 1.5 * held);
    // The release lets the pad die away with the hall's decay.
    EXPECT_LT(db(rmsAt(y.l, rate, 65.0, 1.0)), db(rmsAt(y.l, rate, 55.0, 1.0)) - 30.0);
}

// The same chord frozen at 44.1, 48, 96 and 192 kHz and in host blocks of 1, 32, 97, 512 and
// 4096 samples holds the same three notes at the same level. The pad's spectral frame has to
// keep its length in time for that: at 192 kHz a 4096-point frame cannot tell the chord's notes
// apart, and the held chord came out as one tone 30 cents under its root.
TEST(ReverbFreezeRender, AHeldChordKeepsItsNotesAtEveryRateAndBlock)
{
    ScratchUser user;
    const auto play = [](double rate, int block) {
        Plan plan;
        plan.rate = rate;
        plan.block = block;
        plan.totalSeconds = 9.0;
        plan.releaseAt = 8.5;
        plan.values = { { "orOn", 0.0f }, { "tlOn", 0.0f } }; // the held pad alone once the hall has gone
        return render(plan);
    };
    const auto reference = play(48000.0, 512);
    const auto ref = heldNotes(reference.l, reference.rate, 6.0, 2.0);
    const double refLevel = db(rmsAt(reference.l, reference.rate, 6.0, 2.0));
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int block : { 1, 32, 97, 512, 4096 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            const auto y = play(rate, block);
            const auto h = heldNotes(y.l, rate, 6.0, 2.0);
            const double level = db(rmsAt(y.l, rate, 6.0, 2.0));
            std::printf("%6.0f Hz / %4d: %.1f dB;", rate, block, level);
            for (int k = 0; k < 3; ++k)
            {
                std::printf(" %+.1f c %.1f dB", h.cents[k], h.levelDb[k]);
                EXPECT_NEAR(h.cents[k], 0.0, 10.0) << "note " << k;
                EXPECT_NEAR(h.levelDb[k], ref.levelDb[k], 4.0) << "note " << k;
            }
            std::printf("\n");
            EXPECT_NEAR(level, refLevel, 2.0);
        }
}

// A freeze switched on and off at every block (a host automating it, or a footswitch that
// chatters) never holds long enough to capture: the pad never comes in, the reverb plays on
// with its tail, and nothing clicks or runs away.
TEST(ReverbFreezeRender, AFreezeToggledAtEveryBlockNeverCapturesAndStaysSmooth)
{
    ScratchUser user;
    for (const int block : { 1, 32, 512 })
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        Plan plan;
        plan.block = block;
        plan.totalSeconds = 6.0;
        plan.freezeAt = -1.0;
        plan.values = { { "orOn", 0.0f }, { "tlOn", 0.0f } };
        Plan toggled = plan;
        toggled.eachBlock = [block](VirnProcessor& p, int start) {
            setValue(p, "slFreeze", (start / block) % 2 == 1 && start < int(4.0 * 48000.0) ? 1.0f : 0.0f);
        };
        Plan held = plan;
        held.freezeAt = 1.5;
        held.releaseAt = -1.0;
        const auto y = render(toggled);
        const auto z = render(plan);
        const auto h = render(held);
        bool finite = true;
        for (const auto* v : { &y.l, &y.r })
            for (float s : *v)
                finite = finite && std::isfinite(s);
        EXPECT_TRUE(finite);
        const double toggledLate = db(rmsAt(y.l, y.rate, 5.0, 1.0));
        const double heldLate = db(rmsAt(h.l, h.rate, 5.0, 1.0));
        std::printf(
            "blocks %d: toggled %.1f dB at 5 s, never frozen %.1f dB, held %.1f dB; second difference %.5f / %.5f\n",
            block, toggledLate, db(rmsAt(z.l, z.rate, 5.0, 1.0)), heldLate,
            largestSecondDifference(y.l, y.rate, 0.5, 6.0), largestSecondDifference(z.l, z.rate, 0.5, 6.0));
        EXPECT_LT(toggledLate, heldLate - 20.0);
        EXPECT_LT(largestSecondDifference(y.l, y.rate, 0.5, 6.0), 1.5 * largestSecondDifference(z.l, z.rate, 0.5, 6.0));
    }
}

// Changing the reverb type or the shimmer style while frozen: the held pad plays on without a
// click; the type's change only fades the wet sound out and in over 40 ms, and the pad then
// sounds at the new type's wet level (ROOM's is 0.9 where the others' is 0.7: 2.2 dB up).
TEST(ReverbFreezeRender, ChangingTheTypeOrStyleWhileFrozenKeepsThePad)
{
    ScratchUser user;
    struct Change
    {
        const char* what;
        double levelDb; // the change of the held level
        std::function<void(VirnProcessor&)> act;
    };
    const std::vector<Change> changes = {
        { "HALL to ROOM", 20.0 * std::log10(0.9 / 0.7), [](VirnProcessor& p) { setValue(p, "slAlgo", 1.0f); } },
        { "HALL to PLATE", 0.0, [](VirnProcessor& p) { setValue(p, "slAlgo", 2.0f); } },
        { "shimmer on, CLASSIC", 0.0,
          [](VirnProcessor& p) {
              p.parameters.state.setProperty("shimStyle", 6, nullptr);
              setValue(p, "slShimOn", 1.0f);
              p.applyParamsToDsp();
          } },
        { "shimmer on, AIR", 0.0,
          [](VirnProcessor& p) {
              p.parameters.state.setProperty("shimStyle", 9, nullptr);
              setValue(p, "slShimOn", 1.0f);
              p.applyParamsToDsp();
          } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.what);
        Plan plan;
        plan.totalSeconds = 9.0;
        plan.releaseAt = -1.0;
        plan.values = { { "orOn", 0.0f }, { "tlOn", 0.0f } };
        const auto still = render(plan);
        bool done = false;
        plan.eachBlock = [&](VirnProcessor& p, int start) {
            if (!done && start >= int(6.0 * 48000.0))
            {
                change.act(p);
                done = true;
            }
        };
        const auto y = render(plan);
        // Against the same hold left alone, which still moves with the pad's shimmer.
        const double before = db(rmsAt(y.l, y.rate, 5.0, 1.0)) - db(rmsAt(still.l, still.rate, 5.0, 1.0));
        const double after = db(rmsAt(y.l, y.rate, 7.0, 2.0)) - db(rmsAt(still.l, still.rate, 7.0, 2.0));
        const double steady = largestSecondDifference(still.l, still.rate, 5.0, 9.0);
        const double around = largestSecondDifference(y.l, y.rate, 5.9, 6.5);
        std::printf("%s: held %+.2f dB before, %+.2f dB after against the hold left alone; second difference %.5f, "
                    "held %.5f\n",
                    change.what, before, after, around, steady);
        EXPECT_NEAR(before, 0.0, 0.1);
        EXPECT_NEAR(after, change.levelDb, 1.0);
        EXPECT_LT(around, 2.0 * steady);
    }
}
