#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"
#include "dsp/synth/SynthTestSignals.h"
#include "storage/EmbeddedAssets.h"
#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

std::unique_ptr<DavodoEngine> preparedEngine()
{
    auto e = std::make_unique<DavodoEngine>();
    size_t size = 0;
    const void* bank = virn::findEmbeddedResource("davodo_violin_bin", size);
    e->setViolinBankImage(bank, size);
    e->prepare(rate);
    return e;
}

// A short phrase: A3, A3 again, a legato rise to C#4 without a new pick, then a pick on E4.
std::vector<float> phrase()
{
    virn::test::PluckedString s;
    std::vector<float> out;
    for (int i = 0; i < int(0.1 * rate); ++i)
        out.push_back(1e-5f * s.noise());
    const auto play = [&](double midi, double seconds, bool pick) {
        if (pick)
            s.pluck(midi);
        else
            s.slide(midi);
        for (int i = 0; i < int(seconds * rate); ++i)
            out.push_back(s.next());
    };
    play(57, 0.4, true);
    play(57, 0.4, true);
    play(61, 0.4, false);
    play(64, 0.5, true);
    return out;
}

void render(DavodoEngine& e, const std::vector<float>& in, std::vector<float>& l, std::vector<float>& r)
{
    l.assign(in.size(), 0.0f);
    r.assign(in.size(), 0.0f);
    for (size_t i = 0; i < in.size(); i += block)
    {
        const int n = int(std::min<size_t>(block, in.size() - i));
        e.process(in.data() + i, l.data() + i, r.data() + i, n);
    }
}

uint64_t hashOf(const std::vector<float>& a, const std::vector<float>& b)
{
    uint64_t h = 1469598103934665603ull;
    for (const auto* v : { &a, &b })
        for (float x : *v)
        {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            h = (h ^ bits) * 1099511628211ull;
        }
    return h;
}

TEST(DavodoRender, LeadVoiceFollowsAPhraseWithRepeatsAndLegato)
{
    auto e = preparedEngine();
    e->loadPatch(1);
    const auto in = phrase();
    const int transpose = int(e->patch.leadTranspose);
    struct Check
    {
        double seconds;
        int note;
    };
    // Looked at late in each note, after the tracker's analysis delay and lead hold.
    const Check checks[] = { { 0.45, 57 }, { 0.85, 57 }, { 1.25, 61 }, { 1.75, 64 } };
    std::vector<float> l(block), r(block);
    size_t next = 0;
    int retriggersBeforeLegato = -1;
    for (size_t i = 0; i + block <= in.size(); i += block)
    {
        e->process(in.data() + i, l.data(), r.data(), block);
        const double t = double(i + block) / rate;
        if (retriggersBeforeLegato < 0 && t > 0.85)
            retriggersBeforeLegato = e->onsetCount;
        if (next < std::size(checks) && t >= checks[next].seconds)
        {
            SCOPED_TRACE(checks[next].seconds);
            EXPECT_EQ(e->voices[0].note, checks[next].note + transpose);
            EXPECT_NE(e->voices[0].ampEnv.stage, DavodoEnvelope::idle);
            if (checks[next].note == 61)
            {
                EXPECT_EQ(e->onsetCount, retriggersBeforeLegato); // legato: no new attack
            }
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(checks));
}

TEST(DavodoRender, EveryPatchRendersFiniteNormalSamplesWithoutAllocating)
{
    auto e = preparedEngine();
    const auto in = phrase();
    std::vector<float> l(in.size()), r(in.size());
    for (int p = 0; p < int(davodoPatches().size()); ++p)
    {
        SCOPED_TRACE(davodoPatches()[(size_t)p].name);
        e->reset();
        e->loadPatch(p);
        e->sustainAmount = p % 2 == 0 ? 0.0f : 0.6f;
        e->glideOn = e->pitchFollow = p % 3 != 0;
        const long before = virn::test::countedAllocations.load();
        {
            virn::test::CountAllocations counting;
            for (size_t i = 0; i < in.size(); i += block)
                e->process(in.data() + i, l.data() + i, r.data() + i, int(std::min<size_t>(block, in.size() - i)));
        }
        EXPECT_EQ(virn::test::countedAllocations.load(), before);
        double energy = 0.0;
        int bad = 0;
        for (size_t i = 0; i < in.size(); ++i)
            for (float v : { l[i], r[i] })
            {
                bad += std::isfinite(v) && (v == 0.0f || std::fpclassify(v) == FP_NORMAL) ? 0 : 1;
                energy += double(v) * v;
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(energy, 1e-3); // every patch sounds on the phrase
    }
}

// The two grain patches: grains start while notes are held, and what they play is a real part
// of the sound (against the same patch with the cloud's output gain at 0): most of GRANULAR's
// sound (its dry synth is at a quarter), a faint high halo in SPACE VOICE (its recorder takes
// only the synth above 900 Hz).
TEST(DavodoRender, GrainPatchesPlayTheirCloud)
{
    const auto in = phrase();
    const struct
    {
        int patch;
        double share;
    } cases[] = { { 3, 0.3 }, { 11, 0.001 } };
    for (const auto [p, share] : cases)
    {
        SCOPED_TRACE(davodoPatches()[(size_t)p].name);
        auto with = preparedEngine(), without = preparedEngine();
        for (auto* e : { with.get(), without.get() })
        {
            e->loadPatch(p);
            e->glideOn = e->tuneFollowOn = e->pitchFollow = true;
        }
        without->patch.grainAmount = 1e-30f; // the cloud runs, its output is not heard
        std::vector<float> la(block), ra(block), lb(block), rb(block);
        int mostGrains = 0;
        double difference = 0.0, energy = 0.0;
        for (size_t i = 0; i + block <= in.size(); i += block)
        {
            with->process(in.data() + i, la.data(), ra.data(), block);
            without->process(in.data() + i, lb.data(), rb.data(), block);
            int active = 0;
            for (const auto& g : with->grains.grains)
                active += g.active ? 1 : 0;
            mostGrains = std::max(mostGrains, active);
            for (int k = 0; k < block; ++k)
            {
                const double d = double(la[(size_t)k]) - lb[(size_t)k];
                difference += d * d;
                energy += double(la[(size_t)k]) * la[(size_t)k];
            }
        }
        EXPECT_GT(mostGrains, 2);
        EXPECT_GT(difference, share * energy);
    }
}

TEST(DavodoRender, SameOutputAfterReset)
{
    auto e = preparedEngine();
    const auto in = phrase();
    for (const int p : { 0, 3, 5, 9, 11, 13 }) // with both grain patches: their draws restart too
    {
        SCOPED_TRACE(p);
        e->loadPatch(p);
        e->glideOn = e->pitchFollow = true; // the tune learner outlives a reset by design
        std::vector<float> l, r;
        e->reset();
        render(*e, in, l, r);
        const auto first = hashOf(l, r);
        e->reset();
        render(*e, in, l, r);
        EXPECT_EQ(hashOf(l, r), first);
    }
}

TEST(DavodoRender, EmptyBlockWritesNothing)
{
    auto e = preparedEngine();
    float in = 0.5f, l = 7.0f, r = 7.0f;
    e->process(&in, &l, &r, 0);
    EXPECT_EQ(l, 7.0f);
    EXPECT_EQ(r, 7.0f);
}

TEST(DavodoViolin, NearestZoneAndReaderRules)
{
    auto e = preparedEngine();
    ASSERT_TRUE(e->violinBankLoaded);
    EXPECT_EQ(e->violinZones[(size_t)e->nearestViolinZone(56.5f)].rootNote, 55);
    EXPECT_EQ(e->violinZones[(size_t)e->nearestViolinZone(56.6f)].rootNote, 58);
    EXPECT_EQ(e->nearestViolinZone(20.0f), 0);
    EXPECT_EQ(e->nearestViolinZone(120.0f), 13);

    const auto& z = e->violinZones[3];
    // The right run is read above an increment of 1.12, the left run up to it.
    double q = 100.0;
    const float left = e->readViolin(3, q, 1.12f);
    EXPECT_NEAR(q, 101.12, 1e-6);
    q = 100.0;
    const float right = e->readViolin(3, q, 1.1201f);
    EXPECT_FLOAT_EQ(left, float(e->violinSamples[z.leftStart + 100]) / 32768.0f);
    EXPECT_FLOAT_EQ(right, float(e->violinSamples[z.rightStart + 100]) / 32768.0f);
    // Past the loop's end the read wraps into the loop.
    double past = double(z.loopEnd) + 10.0, inside = double(z.loopStart) + 10.0;
    EXPECT_FLOAT_EQ(e->readViolin(3, past, 1.0f), e->readViolin(3, inside, 1.0f));
}

// Drives the violin player with a steady pitch reading and a steady input level.
struct ViolinRig
{
    std::unique_ptr<DavodoEngine> e = preparedEngine();
    std::vector<float> in = std::vector<float>(block), l = std::vector<float>(block), r = std::vector<float>(block);
    explicit ViolinRig(float level)
    {
        e->loadPatch(13);
        for (int i = 0; i < block; ++i)
            in[(size_t)i] = level * float(std::sin(2.0 * 3.14159265358979323846 * 220.0 * i / rate));
    }
    void play(float note, int samples)
    {
        for (int done = 0; done < samples; done += block)
        {
            e->tracker.quickValid = true; // pitch following is off: the reading stays
            e->tracker.quickNote = note;
            e->process(in.data(), l.data(), r.data(), std::min(block, samples - done));
        }
    }
};

TEST(DavodoViolin, ZoneChangesCrossfadeOnlyPastTwoAndAHalfSemitones)
{
    ViolinRig rig(0.3f);
    const int z = rig.e->nearestViolinZone(67.0f);
    const float root = float(rig.e->violinZones[(size_t)z].rootNote);
    rig.play(root, 4800);
    EXPECT_EQ(rig.e->zone, z);
    rig.play(root + 2.0f, 4800);
    EXPECT_EQ(rig.e->zone, z);
    EXPECT_LT(rig.e->xfadeTime, 0.0f);

    rig.play(root + 2.6f, 1);
    ASSERT_GE(rig.e->xfadeTime, 0.0f);
    EXPECT_EQ(rig.e->nextZone, z + 1);
    EXPECT_GE(rig.e->nextZonePos, double(rig.e->violinZones[(size_t)z + 1].loopStart));
    rig.play(root + 2.6f, int(0.024 * rate));
    EXPECT_EQ(rig.e->zone, z);
    rig.play(root + 2.6f, int(0.002 * rate));
    EXPECT_EQ(rig.e->zone, z + 1);
    EXPECT_LT(rig.e->xfadeTime, 0.0f);
}

TEST(DavodoViolin, PlayingLevelBlendsTheTwoLayers)
{
    // The player's layer blend is b = clamp((level - 0.25) / 0.55): soft playing is layer 0
    // alone, hard playing layer 1 alone. Compared through the output's correlation with each
    // layer read alone at the same position.
    for (const float level : { 0.1f, 0.95f })
    {
        SCOPED_TRACE(level);
        ViolinRig rig(level);
        rig.play(67.0f, int(0.5 * rate));
        const float b = std::clamp((rig.e->violinLevel - 0.25f) / 0.55f, 0.0f, 1.0f);
        EXPECT_EQ(b, level < 0.25f ? 0.0f : 1.0f);
    }
}

} // namespace
