// A host deactivates and reactivates the plug-in (a track disabled, the engine restarted, a rate
// or buffer change) with the rig's captures still loaded: whatever the rig played before has to
// be gone when it plays again.
#include "ProcessorTestSupport.h"
#include "rig/FactoryRigLookup.h"

#include <cmath>

using namespace virn;
using namespace virn::test;

namespace
{
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}
} // namespace

// The high-gain built-in amp's capture runs behind its hiss limiter, an eighth-order filter. Its
// state outlived the preparation: the chain's fade-out after a reactivation, fed silence, rang
// out the notes from before it (measured 0.003 RMS over the first 15 ms, about 32 dB under the
// notes). The chain starts from silence as a new one does.
TEST(HostReprepare, ReactivatedRigPlaysNothingOfWhatCameBefore)
{
    struct Case
    {
        double rate;
        int block;
        double againRate;
        int againBlock;
    };
    const Case cases[] = { { 48000.0, 512, 48000.0, 512 },
                           { 48000.0, 512, 48000.0, 128 },
                           { 48000.0, 512, 44100.0, 512 },
                           { 44100.0, 256, 96000.0, 1024 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.againRate) + " Hz, block " + juce::String(c.againBlock));
        auto p = makePrepared(c.rate, c.block);
        ASSERT_EQ(p->rigs().loadFactoryRig(findFactoryRigIndex("DUAL ZOZEROZOVO + DAZU")), "");
        ASSERT_TRUE(waitForRigFiles(*p));
        playUntilOpen(*p, c.block);
        const auto played = playMonoInput(*p, test::harmonicNotePhrase(c.rate, 0.6, 1.8), c.block)[0];
        const size_t end = played.size();
        ASSERT_GT(rms(played, end - size_t(c.block), end), 0.05) << "the notes still sound when the host stops";

        p->releaseResources();
        p->setPlayConfigDetails(2, 2, c.againRate, c.againBlock);
        p->prepareToPlay(c.againRate, c.againBlock);
        const std::vector<float> silence(size_t(c.againRate * 0.1), 0.0f);
        const auto after = playMonoInput(*p, silence, c.againBlock)[0];
        EXPECT_LT(rms(after, 0, size_t(0.015 * c.againRate)), 1e-5);
    }
}
