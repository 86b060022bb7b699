// The one file of virn_dsp_tests that replaces the allocation functions.
#include "support/CountingAllocator.h"

#include "dsp/reverb/AirShimmer.h"
#include "dsp/reverb/DownsampledStage.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbFdn.h"
#include "dsp/reverb/ReverbTank.h"
#include "dsp/reverb/ReverbTunings.h"
#include "dsp/reverb/SectionDefaults.h"
#include "dsp/reverb/SectionEnsemble.h"
#include "dsp/reverb/SpectralFreeze.h"
#include "dsp/reverb/SpectralProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Two sines given in radians per sample: at 48 kHz 0.031 is about 237 Hz and 0.0071 about 54 Hz.
// The peak stays below 0.3 * 1.5 = 0.45.
float signal(int i) { return 0.3f * float(std::sin(0.031 * i) + 0.5 * std::sin(0.0071 * i)); }
} // namespace

// Every object is built, prepared and run through a first configure before the counters are read.
// The counted block then calls configure with other settings, reset, and one second of processing
// on all of them.
TEST(ReverbSections, ProcessResetAndConfigureAllocateNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    auto tank = std::make_unique<virn::dsp::ReverbTank>();
    auto ensemble = std::make_unique<virn::dsp::SectionEnsemble>();
    auto pad = std::make_unique<virn::dsp::DownsampledStage>();
    auto octave = std::make_unique<virn::dsp::FftStage>();
    auto spectral = std::make_unique<virn::dsp::SpectralProcessor>();
    auto air = std::make_unique<virn::dsp::AirShimmer>();
    auto freeze = std::make_unique<virn::dsp::SpectralFreeze>();
    // A copy, so that changing specMode leaves the shared default record as it was. grainRecord
    // below is copied from orch() for the same reason.
    virn::dsp::FdnTuning spectralRecord = virn::dsp::ReverbTunings::defaultFdn;
    spectralRecord.specMode = 2.0f;
    virn::dsp::FdnTuning grainRecord = virn::dsp::ReverbTunings::orch();
    grainRecord.grain = 1.0f;
    // Entry i goes to fdn[i]; the first network runs with no record at all. The networks hold
    // plain pointers to these records, so the two local ones must outlive them: being declared
    // before fdn, they are destroyed after it.
    const virn::dsp::FdnTuning* records[] = { nullptr, &virn::dsp::ReverbTunings::ether(),
                                              &virn::dsp::ReverbTunings::orch(), &spectralRecord, &grainRecord };
    std::unique_ptr<virn::dsp::ReverbFdn> fdn[5];
    for (int i = 0; i < 5; ++i)
    {
        fdn[i] = std::make_unique<virn::dsp::ReverbFdn>();
        // Set before prepare, so that the network is prepared with its record already in place.
        fdn[i]->tuning = records[i];
        fdn[i]->prepare(rate);
    }
    tank->prepare(rate);
    tank->configure(virn::dsp::SectionDefaults::shimmerTank());
    ensemble->prepare(rate);
    ensemble->configure(virn::dsp::SectionDefaults::shimmerEnsemble());
    pad->prepare(rate);
    octave->prepare(rate);
    // 0.12 s and 0.03 s at 48 kHz: 48000 * 0.12 = 5760 and 48000 * 0.03 = 1440.
    spectral->prepare(5760, 1440);
    spectral->setPitchFactor(2.0f, 1.0f);
    air->prepare(rate);
    freeze->prepare(rate);

    // The counters are shared by the whole test program, so each test compares against a value
    // read beforehand instead of expecting zero.
    const long allocationsBefore = virn::test::countedAllocations.load();
    const long releasesBefore = virn::test::countedReleases.load();
    {
        // Lives until the closing brace of this block. The expectations stand after that brace, so
        // whatever the test framework allocates is kept out of the count.
        const virn::test::CountAllocations counting;
        tank->configure(virn::dsp::SectionDefaults::styleSixTank());
        ensemble->configure(virn::dsp::SectionDefaults::styleSixEnsemble());
        tank->reset();
        ensemble->reset();
        pad->reset();
        octave->reset();
        spectral->reset();
        air->reset();
        // Plain arrays on the stack: the loop's own buffers must not add to what is being counted.
        float voices[16], in[64], out[64];
        for (int i = 0; i < 48000; ++i)
        {
            const float x = signal(i);
            float l = 0, r = 0;
            tank->process(x, &l, &r);
            ensemble->process(x, voices);
            pad->process(x, &l, &r);
            octave->push(x);
            air->octave.push(x);
            for (auto& section : fdn)
                section->process(x, l, r);
            in[i % 64] = x;
            // The other sections take single samples, this one blocks of 64. The block is full at
            // i = 63, 127 and so on, which gives 48000 / 64 = 750 calls.
            if (i % 64 == 63)
            {
                const float* ins[1] = { in };
                float* outs[1] = { out };
                spectral->process(ins, outs);
            }
            // Runs at i = 0, 1024, ... 47104, so 47 frames are rendered in the second.
            if (i % 1024 == 0)
                freeze->renderFrame();
        }
        freeze->channels[0].capture();
        freeze->channels[1].capture();
        for (auto& section : fdn)
        {
            section->configure();
            section->reset();
        }
    }
    // Allocations and releases are checked apart, since a buffer freed without a replacement would
    // show in the releases alone.
    EXPECT_EQ(virn::test::countedAllocations.load() - allocationsBefore, 0);
    EXPECT_EQ(virn::test::countedReleases.load() - releasesBefore, 0);
}

#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"

#include <dirent.h>

namespace
{
// Linux lists one entry per thread of the process in this directory; the names starting with a dot
// are the directory itself and its parent. Returns 0 if the directory cannot be opened.
int threadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task"))
    {
        while (auto* e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}
} // namespace

TEST(ReverbEngineAudioThread, NoAllocationAndNoThreadStartAfterPrepare)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    auto engine = std::make_unique<virn::dsp::ReverbEngine>();
    auto legacy = std::make_unique<virn::dsp::LegacyReverbEngine>();
    engine->prepare(rate, block);
    legacy->prepare(rate, block);
    juce::AudioBuffer<float> ir(2, 2000);
    // The left channel decays with a constant of 300 samples and the right with 200, so at the end
    // they are down to about 0.0013 and 0.00005.
    for (int i = 0; i < 2000; ++i)
        ir.setSample(0, i, std::exp(-float(i) / 300.0f)), ir.setSample(1, i, std::exp(-float(i) / 200.0f));
    // Posted before the baselines below are read, so the work of handing it over, and a thread
    // started by it, do not count against the audio calls. ir is moved from and must not be used
    // again.
    engine->postImpulseResponse(std::move(ir), rate, true);
    const int threadsBefore = threadCount();
    const long allocationsBefore = virn::test::countedAllocations.load();
    const long releasesBefore = virn::test::countedReleases.load();

    // Allocated after the baseline was read, yet absent from the difference, because the counting
    // guard does not exist until the block below.
    std::vector<float> l(block), r(block);
    long sample = 0;
    // Takes either engine type. sample runs on through quiet stretches and from call to call, so
    // the signal keeps its phase. The length is cut to whole blocks: 0.15 s is 7200 samples, hence
    // 112 blocks of 64.
    const auto run = [&](auto& e, const virn::dsp::ReverbSettings& s, double seconds, bool quiet) {
        for (int b = 0; b < int(seconds * rate) / block; ++b)
        {
            for (int i = 0; i < block; ++i, ++sample)
                l[size_t(i)] = r[size_t(i)] = quiet ? 0.0f : signal(int(sample));
            float* ch[] = { l.data(), r.data() };
            e.processBlock(ch, 2, block, s);
        }
    };
    virn::dsp::ReverbSettings s;
    s.shimmerOn = true;
    s.mix = 0.5f;
    {
        virn::test::CountAllocations counting;
        for (int style : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
        {
            s.shimmerStyle = style;
            // Pairs the ten styles with algorithms 0 to 3, for example style 6 with algorithm 2.
            // Algorithm 4, the IR mode, gets its own run further down.
            s.algorithm = style % 4;
            run(*engine, s, 0.15, false);
        }
        // A phrase, the gate closing, a new phrase through the hand-over, freeze and IR mode.
        s.shimmerStyle = 9;
        s.algorithm = 0;
        run(*engine, s, 0.6, true);
        run(*engine, s, 0.3, false);
        s.freeze = true;
        run(*engine, s, 0.3, false);
        s.freeze = false;
        s.algorithm = 4;
        run(*engine, s, 0.2, false);
        s.shimmerStyle = 6;
        // The settings carry over, so this run still has algorithm 4 with freeze off; the next one
        // turns freeze on together with algorithm 1.
        run(*legacy, s, 0.2, false);
        s.algorithm = 1;
        s.freeze = true;
        run(*legacy, s, 0.7, false);
    }
    EXPECT_EQ(virn::test::countedAllocations.load() - allocationsBefore, 0);
    EXPECT_EQ(virn::test::countedReleases.load() - releasesBefore, 0);
    EXPECT_EQ(threadCount(), threadsBefore);
}

// An engine on demand holds only the shimmer sections asked for: they are built where they are
// asked for, put in place by the audio thread's next block without an allocation, and then play
// exactly as in an engine that made every section at preparation, through the hand-over too.
TEST(ReverbEngineAudioThread, SectionsOnDemandArriveWithoutAllocatingAndPlayAsPrepared)
{
    using virn::dsp::ReverbEngine;
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    auto full = std::make_unique<ReverbEngine>();
    auto lean = std::make_unique<ReverbEngine>();
    auto waiting = std::make_unique<ReverbEngine>();
    // Called before prepare, because prepare otherwise makes every section, as the check on the
    // full engine shows.
    lean->makeSectionsOnDemand();
    waiting->makeSectionsOnDemand();
    full->prepare(rate, block);
    lean->prepare(rate, block);
    waiting->prepare(rate, block);
    EXPECT_EQ(full->sectionsInPlace(), ReverbEngine::sectionsOfVoicing(ReverbEngine::Voicing::current));
    EXPECT_EQ(lean->sectionsInPlace(), 0u);

    // Each vector holds both channels end to end, left in the first 128 samples and right in the
    // next 128.
    std::vector<float> a(2 * block), b(2 * block), c(2 * block);
    long sample = 0;
    long allocations = 0;
    bool same = true, finite = true;
    const auto run = [&](const virn::dsp::ReverbSettings& s, double seconds, bool quiet) {
        for (int n = 0; n < int(seconds * rate) / block; ++n)
        {
            for (int i = 0; i < block; ++i, ++sample)
            {
                const float x = quiet ? 0.0f : signal(int(sample));
                a[size_t(i)] = b[size_t(i)] = c[size_t(i)] = x;
                // The right channel is quieter than the left, so swapped or merged channels would
                // not pass as equal.
                a[size_t(block + i)] = b[size_t(block + i)] = c[size_t(block + i)] = 0.7f * x;
            }
            float* ca[] = { a.data(), a.data() + block };
            float* cb[] = { b.data(), b.data() + block };
            float* cc[] = { c.data(), c.data() + block };
            full->processBlock(ca, 2, block, s);
            const long before = virn::test::countedAllocations.load();
            {
                // The guard covers the two engines on demand; the full engine has already run
                // outside it.
                const virn::test::CountAllocations counting;
                lean->processBlock(cb, 2, block, s);
                waiting->processBlock(cc, 2, block, s);
            }
            allocations += virn::test::countedAllocations.load() - before;
            // Exact equality, with no tolerance, and one differing block keeps the flag false to
            // the end. A NaN would also clear it, as it never equals itself.
            same = same && a == b;
            for (float v : c)
                finite = finite && std::isfinite(v);
        }
    };

    virn::dsp::ReverbSettings s;
    s.shimmerOn = true;
    s.shimmer = 0.8f;
    s.mix = 0.5f;
    s.shimmerStyle = 6;
    lean->provideSections(ReverbEngine::sectionsForStyle(6, ReverbEngine::Voicing::current));
    run(s, 0.5, false);
    EXPECT_EQ(lean->sectionsInPlace(), ReverbEngine::sectionsForStyle(6, ReverbEngine::Voicing::current));
    // A second style arrives while the first plays; a phrase, the gate closing and a new phrase
    // through the hand-over.
    lean->provideSections(ReverbEngine::sectionsForStyle(9, ReverbEngine::Voicing::current));
    s.shimmerStyle = 9;
    run(s, 0.4, false);
    run(s, 0.7, true);
    run(s, 0.4, false);
    // The sets are bit masks. The union shows that style 6's sections stay in place once those of
    // style 9 have arrived.
    EXPECT_EQ(lean->sectionsInPlace(), ReverbEngine::sectionsForStyle(6, ReverbEngine::Voicing::current)
                                           | ReverbEngine::sectionsForStyle(9, ReverbEngine::Voicing::current));
    EXPECT_TRUE(same) << "an engine on demand plays as one that made every section";
    EXPECT_EQ(allocations, 0);
    // Never asked for: the core plays alone, finite, and nothing is made on the audio thread.
    EXPECT_EQ(waiting->sectionsInPlace(), 0u);
    EXPECT_TRUE(finite);
}
