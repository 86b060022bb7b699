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
float signal(int i) { return 0.3f * float(std::sin(0.031 * i) + 0.5 * std::sin(0.0071 * i)); }
} // namespace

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
    virn::dsp::FdnTuning spectralRecord = virn::dsp::ReverbTunings::defaultFdn;
    spectralRecord.specMode = 2.0f;
    virn::dsp::FdnTuning grainRecord = virn::dsp::ReverbTunings::orch();
    grainRecord.grain = 1.0f;
    const virn::dsp::FdnTuning* records[] = { nullptr, &virn::dsp::ReverbTunings::ether(),
                                              &virn::dsp::ReverbTunings::orch(), &spectralRecord, &grainRecord };
    std::unique_ptr<virn::dsp::ReverbFdn> fdn[5];
    for (int i = 0; i < 5; ++i)
    {
        fdn[i] = std::make_unique<virn::dsp::ReverbFdn>();
        fdn[i]->tuning = records[i];
        fdn[i]->prepare(rate);
    }
    tank->prepare(rate);
    tank->configure(virn::dsp::SectionDefaults::shimmerTank());
    ensemble->prepare(rate);
    ensemble->configure(virn::dsp::SectionDefaults::shimmerEnsemble());
    pad->prepare(rate);
    octave->prepare(rate);
    spectral->prepare(5760, 1440);
    spectral->setPitchFactor(2.0f, 1.0f);
    air->prepare(rate);
    freeze->prepare(rate);

    const long allocationsBefore = virn::test::countedAllocations.load();
    const long releasesBefore = virn::test::countedReleases.load();
    {
        const virn::test::CountAllocations counting;
        tank->configure(virn::dsp::SectionDefaults::styleSixTank());
        ensemble->configure(virn::dsp::SectionDefaults::styleSixEnsemble());
        tank->reset();
        ensemble->reset();
        pad->reset();
        octave->reset();
        spectral->reset();
        air->reset();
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
            if (i % 64 == 63)
            {
                const float* ins[1] = { in };
                float* outs[1] = { out };
                spectral->process(ins, outs);
            }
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
    EXPECT_EQ(virn::test::countedAllocations.load() - allocationsBefore, 0);
    EXPECT_EQ(virn::test::countedReleases.load() - releasesBefore, 0);
}
