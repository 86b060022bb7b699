#include "dsp/synth/DavodoPatchTrim.h"
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"
#include "dsp/synth/LevelMatcher.h"
#include "dsp/synth/SynthTestSignals.h"
#include "storage/EmbeddedAssets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// The measuring phrase: single notes across the neck, a repeated note and a held two-note
// shape, each picked at a moderate level, with gaps between them.
std::vector<float> measuringPhrase()
{
    virn::test::PluckedString a, b;
    std::vector<float> out(size_t(0.2 * rate), 0.0f);
    const auto play = [&](std::initializer_list<double> notes, double seconds) {
        int k = 0;
        for (double n : notes)
            (k++ == 0 ? a : b).pluck(n, 0.3f);
        for (int i = 0; i < int(seconds * rate); ++i)
            out.push_back(a.next() + (notes.size() > 1 ? b.next() : 0.0f));
    };
    for (double n : { 45.0, 52.0, 57.0, 62.0, 67.0, 69.0, 69.0, 74.0 })
        play({ n }, 0.6);
    play({ 57.0, 64.0 }, 1.2);
    play({ 60.0 }, 0.8);
    return out;
}

// K-weighted mean-square loudness of a patch on the phrase (dB), as the level matcher measures
// the synth: both channels through the two weighting stages, averaged over the whole phrase.
double loudnessDb(int patch, const std::vector<float>& in)
{
    auto e = std::make_unique<DavodoEngine>();
    size_t size = 0;
    const void* bank = virn::findEmbeddedResource("davodo_violin_bin", size);
    e->setViolinBankImage(bank, size);
    e->prepare(rate);
    e->loadPatch(patch);
    e->glideOn = e->tuneFollowOn = e->pitchFollow = true; // the stage's defaults
    LevelMatcher weighting(0.0f);
    weighting.prepare(rate);
    std::vector<float> l(block), r(block);
    double sum = 0.0;
    for (size_t i = 0; i + block <= in.size(); i += block)
    {
        e->process(in.data() + i, l.data(), r.data(), block);
        for (int k = 0; k < block; ++k)
        {
            const float yl = weighting.procHighPassL.process(weighting.procShelfL.process(l[(size_t)k]));
            const float yr = weighting.procHighPassR.process(weighting.procShelfR.process(r[(size_t)k]));
            sum += 0.5 * (double(yl) * yl + double(yr) * yr);
        }
    }
    return 10.0 * std::log10(sum / double(in.size()) + 1e-30);
}

// The trims of the patches the original table leaves out are measured: each patch's loudness on
// the phrase relative to patch 0, moved by the mean distance between the listed trims and the
// same measurement of their patches (1 to 10), so that the new entries sit on the old scale.
TEST(DavodoPatchTrim, UnlistedPatchesCarryTheirMeasuredTrims)
{
    const auto in = measuringPhrase();
    const double reference = loudnessDb(0, in);
    double measured[14] {};
    for (int p = 1; p < 14; ++p)
        measured[p] = loudnessDb(p, in) - reference;
    double offset = 0.0;
    for (int p = 1; p <= 10; ++p)
        offset += davodoPatchTrimDb(p) - measured[p];
    offset /= 10.0;
    for (int p = 11; p < 14; ++p)
    {
        SCOPED_TRACE(davodoPatches()[(size_t)p].name);
        std::printf("%2d %-14s measured %7.2f -> trim %7.2f (table %7.2f)\n", p, davodoPatches()[(size_t)p].name,
                    measured[p], measured[p] + offset, davodoPatchTrimDb(p));
        EXPECT_NEAR(davodoPatchTrimDb(p), measured[p] + offset, 0.5);
    }
    // The listed patches keep the table's values, however far the phrase puts them.
    EXPECT_EQ(davodoPatchTrimDb(3), -10.46f);
    EXPECT_EQ(davodoPatchTrimDb(10), -1.97f);
}

} // namespace
