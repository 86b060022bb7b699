// The push of rig settings into the DSP: what each state key becomes in the members the audio
// thread reads, what chain B takes from chain A, and the capture quality and oversampling of
// every capture slot.
#include "RigRoadSupport.h"
#include "rig/PedalOrder.h"

#include <gtest/gtest.h>

#include <limits>

using namespace virn;
using namespace virn::test;

namespace
{

// Takes every rig-level key out of a chain's state, as a tree that never held any.
void clearRigKeys(VirnProcessor& p)
{
    // Removal shifts the later properties down, so the loop runs from the last index to the first;
    // counting up would skip every second key. Only the tree's own properties go: the parameters
    // sit in child trees and keep their values.
    auto& s = p.parameters.state;
    for (int i = s.getNumProperties(); --i >= 0;)
        s.removeProperty(s.getPropertyName(i), nullptr);
}

// Pins what an absent key means, which differs from key to key: the match switch, the harmonic
// warmth and the V3 trim read as on, while the legacy flags read as off. Changing a fallback in
// the push changes how a state without that key sounds.
TEST(DspPush, AStateWithoutKeysGivesTheCurrentBehaviour)
{
    // Declared before the processor, so it is destroyed after it.
    ScratchUser user;
    VirnProcessor p(false);
    clearRigKeys(p);
    clearRigKeys(*p.getChainB());
    p.applyParamsToDsp();
    auto probeA = probe(p);
    EXPECT_EQ(probeA.rigTrimDb().load(), 0.0f);
    EXPECT_EQ(probeA.matchDb().load(), 0.0f);
    EXPECT_TRUE(probeA.matchOn().load()) << "an absent match switch reads as on";
    EXPECT_EQ(p.doubler->requestedVersion.load(), 2);
    // Orders are compared in packed form, the single value the push stores in an atomic, so
    // expected and actual must go through the same packing.
    EXPECT_EQ(probeA.pedalBoard().requestedPedalOrder.load(), packPedalOrder(defaultPedalOrder()));
    EXPECT_EQ(p.rigVoicing.postOrderPacked.load(), packPostOrder(defaultPostOrder()));
    EXPECT_FALSE(probeA.pedalBoard().legacyFuzz.load());
    EXPECT_FALSE(probeA.renderer().rig.legacyFx.load());
    EXPECT_FALSE(p.rigVoicing.legacyRedshift.load());
    EXPECT_EQ(probeA.cabStage().cabMatchV.load(), 2);
    // The two trim flags together encode three states: with no key only V3 is set, anTrimV 1 sets
    // the legacy flag, and anTrimV 2 sets neither.
    EXPECT_FALSE(p.rigVoicing.rovavuradLegacyTrim.load());
    EXPECT_TRUE(p.rigVoicing.rovavuradTrimV3.load());
    EXPECT_TRUE(probeA.renderer().rig.harmWarmth.load());
    EXPECT_EQ(probeA.reverbStage().shimmerStyle.load(), 0);
    EXPECT_EQ(p.rigVoicing.hgVoice.load(), 0);
}

// Sets one key at a time, pushes, and reads back the member it lands in. Out-of-range input is
// handled in two ways: levels and voices are clamped to the nearest limit, while versions and
// styles that aren't recognised fall back to the default.
TEST(DspPush, EachKeyMapsAndIsHeldInRange)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto internals = probe(p);
    auto& state = p.parameters.state;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* key;
        // A var, because a state can hold a number, text or a bool under the same key.
        juce::var value;
        // Read through a call, after the push; a plain value here would be captured while the
        // table is built, before any key is set.
        std::function<double()> member;
        double expected;
    };
    // Examples of each rule: hgVoice 57 is clamped to 20, but dbVer 3 falls back to 2. shimStyle
    // accepts a set and not a range, as 6 and 9 pass while 7 between them gives 0. A trim of -500
    // is clamped to -48, yet an infinite one becomes 0 and not a limit.
    const Case cases[] {
        { "dbVer", 0, [&] { return p.doubler->requestedVersion.load(); }, 2 },
        { "dbVer", 3, [&] { return p.doubler->requestedVersion.load(); }, 2 },
        { "dbVer", "abc", [&] { return p.doubler->requestedVersion.load(); }, 2 },
        { "dbVer", 1, [&] { return p.doubler->requestedVersion.load(); }, 1 },
        { "hgVoice", -3, [&] { return p.rigVoicing.hgVoice.load(); }, 0 },
        { "hgVoice", 57, [&] { return p.rigVoicing.hgVoice.load(); }, 20 },
        { "shimStyle", 6, [&] { return internals.reverbStage().shimmerStyle.load(); }, 6 },
        { "shimStyle", 9, [&] { return internals.reverbStage().shimmerStyle.load(); }, 9 },
        { "shimStyle", 7, [&] { return internals.reverbStage().shimmerStyle.load(); }, 0 },
        { "shimStyle", -6, [&] { return internals.reverbStage().shimmerStyle.load(); }, 0 },
        { "pmTight", -0.4, [&] { return p.rigVoicing.pmTight.load(); }, 0 },
        { "anTrimV", 2,
          [&] { return p.rigVoicing.rovavuradLegacyTrim.load() + 2 * p.rigVoicing.rovavuradTrimV3.load(); }, 0 },
        { "anTrimV", 1, [&] { return double(p.rigVoicing.rovavuradLegacyTrim.load()); }, 1 },
        { "rigTrimDb", inf, [&] { return internals.rigTrimDb().load(); }, 0 },
        { "rigTrimDb", "nan", [&] { return internals.rigTrimDb().load(); }, 0 },
        { "rigTrimDb", -500.0, [&] { return internals.rigTrimDb().load(); }, -48 },
        { "matchDb", 1.0e30, [&] { return internals.matchDb().load(); }, 48 },
        { "lrTrim", -2.5, [&] { return internals.renderer().rig.lrTrimDb.load(); }, -2.5 },
        { "fuzzV", 1, [&] { return double(internals.pedalBoard().legacyFuzz.load()); }, 1 },
        { "cabMatchV", 1, [&] { return internals.cabStage().cabMatchV.load(); }, 1 },
        { "matchOn", false, [&] { return double(internals.matchOn().load()); }, 0 },
    };
    for (const auto& c : cases)
    {
        state.setProperty(c.key, c.value, nullptr);
        p.applyParamsToDsp();
        EXPECT_EQ(c.member(), c.expected) << c.key << " = " << c.value.toString();
        // The next case must start from an absent key. The member keeps the old value until the
        // next push.
        state.removeProperty(c.key, nullptr);
    }

    // The interface trim: only with a calibration mode, held to +-18 dB.
    state.setProperty("ifTrimDb", 25.0, nullptr);
    state.setProperty("ifMode", 1, nullptr);
    p.applyParamsToDsp();
    EXPECT_EQ(internals.inputTrimDb().load(), 18.0f);
    // ifTrimDb still holds 25 here, so the 0 comes from the mode alone.
    state.setProperty("ifMode", 0, nullptr);
    p.applyParamsToDsp();
    EXPECT_EQ(internals.inputTrimDb().load(), 0.0f);
}

// Only chain A is pushed; chain B's values must arrive through that one call. Both chains hold
// conflicting keys, so each check shows which side won.
TEST(DspPush, ChainBSharesChainAsOrdersAndVersionsButNotItsLevels)
{
    ScratchUser user;
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    auto& sa = a.parameters.state;
    sa.setProperty("pedalOrder", "fz,rs", nullptr);
    sa.setProperty("postOrder", "sd", nullptr);
    sa.setProperty("cabMatchV", 1, nullptr);
    sa.setProperty("fuzzV", 1, nullptr);
    sa.setProperty("wmV", 1, nullptr);
    sa.setProperty("fxV", 1, nullptr);
    sa.setProperty("pedU", 9, nullptr);
    sa.setProperty("capTaper", 0.3, nullptr);
    sa.setProperty("hgVoice", 7, nullptr);
    sa.setProperty("pmTight", 0.5, nullptr);
    auto& sb = b.parameters.state;
    // A nonzero level on chain B makes the zeros below meaningful: were its own keys read, the
    // members would show 6.
    for (auto* key : { "rigTrimDb", "matchDb", "lrTrim", "ifTrimDb" })
        sb.setProperty(key, 6.0, nullptr);
    // Without a mode the interface trim would be 0 in any case, and the check would prove nothing.
    sb.setProperty("ifMode", 1, nullptr);
    sb.setProperty("matchOn", true, nullptr);
    // These two contradict chain A's "fz,rs" and 7, which must win.
    sb.setProperty("pedalOrder", "hz", nullptr);
    sb.setProperty("hgVoice", 2, nullptr);
    a.applyParamsToDsp();

    auto pb = probe(b);
    EXPECT_EQ(pb.rigTrimDb().load(), 0.0f);
    EXPECT_EQ(pb.matchDb().load(), 0.0f);
    EXPECT_FALSE(pb.matchOn().load());
    EXPECT_EQ(pb.renderer().rig.lrTrimDb.load(), 0.0f);
    EXPECT_EQ(pb.inputTrimDb().load(), 0.0f);
    EXPECT_EQ(pb.pedalBoard().requestedPedalOrder.load(), packPedalOrder(parsePedalOrder("fz,rs")));
    EXPECT_EQ(b.rigVoicing.postOrderPacked.load(), packPostOrder(parsePostOrder("sd")));
    EXPECT_EQ(pb.cabStage().cabMatchV.load(), 1);
    EXPECT_TRUE(pb.pedalBoard().legacyFuzz.load());
    EXPECT_TRUE(b.rigVoicing.legacyRedshift.load());
    EXPECT_TRUE(pb.renderer().rig.legacyFx.load());
    EXPECT_EQ(pb.renderer().rig.pedU.load(), 9);
    EXPECT_FLOAT_EQ(b.ampStage->capTaper.load(), 0.3f);
    EXPECT_EQ(b.rigVoicing.hgVoice.load(), 7);
    EXPECT_EQ(b.rigVoicing.pmTight.load(), 0.5f) << "chain B plays chain A's palm tight";

    // After any chain B change the shared stages follow chain A.
    setPlain(a, "oversample", 2.0f);
    setPlain(a, "capQuality", 1.0f);
    // Each switch is set to the opposite of what the push must leave, so a push that skipped it
    // would fail below.
    setPlain(b, "tlOn", 1.0f);
    setPlain(b, "slOn", 1.0f);
    setPlain(b, "stereo", 0.0f);
    a.applyParamsToDsp();
    // Read from chain B's parameters, not from DSP members: the push writes the parameters
    // themselves.
    EXPECT_EQ(plain(b, "oversample"), 2.0f);
    EXPECT_EQ(plain(b, "capQuality"), 1.0f);
    EXPECT_EQ(plain(b, "tlOn"), 0.0f);
    EXPECT_EQ(plain(b, "slOn"), 0.0f);
    EXPECT_EQ(plain(b, "stereo"), 1.0f);
}

// Which slots play LITE and how far each capture is oversampled, for every combination of the
// quality choice, the pedals' own LITE digits, the chain's oversampling and the developer switch.
TEST(DspPush, CaptureQualityAndOversamplingOfEverySlot)
{
    ScratchUser user;
    VirnProcessor a(false);
    auto& b = *a.getChainB();
    struct Case
    {
        float oversample, quality;
        const char* pcapLite;
        // An empty string acts like an unset variable, while "0" turns oversampling off in every
        // slot.
        const char* namOs; // nullptr: unset
        int ampFactor, rovavuradFactor;
        bool ampLite;
        const char* pedalLite; // per pedal slot
    };
    // The pcapLite digits are pedal indices from zero: "13" marks the second and fourth pedals,
    // giving "0101". Oversample 0 gives the amp factor 2, and 1 or 2 give 4; the ROVAVURAD slot
    // stays at 2. Quality 1 makes every slot lite but leaves the factor at 4.
    const Case cases[] {
        { 0, 0, "", nullptr, 2, 2, false, "0000" },  { 1, 0, "13", nullptr, 4, 2, false, "0101" },
        { 2, 0, "0", nullptr, 4, 2, false, "1000" }, { 1, 1, "", nullptr, 4, 2, true, "1111" },
        { 1, 0, "", "0", 0, 0, false, "0000" },      { 1, 0, "", "", 4, 2, false, "0000" },
    };
    for (const auto& c : cases)
    {
        // The processor outlives the cases, so the push has to read the variable anew each time.
        if (c.namOs != nullptr)
            setenv("VIRN_NAM_OS", c.namOs, 1);
        else
            unsetenv("VIRN_NAM_OS");
        setPlain(a, "oversample", c.oversample);
        setPlain(a, "capQuality", c.quality);
        a.parameters.state.setProperty("pcapLite", c.pcapLite, nullptr);
        a.applyParamsToDsp();
        const auto what = "oversample " + juce::String(c.oversample) + " quality " + juce::String(c.quality)
                          + " pcapLite \"" + c.pcapLite + "\" VIRN_NAM_OS " + (c.namOs ? c.namOs : "unset");
        for (auto* chain : { &a, &b })
        {
            const auto side = what + (chain == &b ? " (chain B)" : "");
            EXPECT_EQ(chain->ampSlot.modelOversampling.load(), c.ampFactor) << side;
            EXPECT_EQ(chain->builtinAmpSlots[0].modelOversampling.load(), 0) << side << ": DOVUDO";
            EXPECT_EQ(chain->builtinAmpSlots[2].modelOversampling.load(), c.ampFactor) << side;
            EXPECT_EQ(probe(*chain).rovavuradModels().slots[3][1].modelOversampling.load(), c.rovavuradFactor) << side;
            EXPECT_EQ(chain->ampSlot.lite.load(), c.ampLite) << side;
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(chain->pedalSlots[i].modelOversampling.load(), c.ampFactor) << side;
                // One character per slot, so pedalLite must hold at least four.
                EXPECT_EQ(chain->pedalSlots[i].lite.load(), c.pedalLite[i] == '1') << side << " pedal " << i;
            }
        }
    }
    // The environment belongs to the whole process and would otherwise reach later tests.
    unsetenv("VIRN_NAM_OS");

    // The CPU guard's LITE on chain B: every slot lite, nothing oversampled.
    probe(b).forceLite().store(true);
    // The last case left oversample 1, quality 0 and no LITE digits, so chain B would get factor 4
    // and full quality without the guard. Unlike quality 1, the guard also drops the factor to 0,
    // and chain A is untouched.
    a.applyParamsToDsp();
    EXPECT_TRUE(b.ampSlot.lite.load());
    EXPECT_EQ(b.ampSlot.modelOversampling.load(), 0);
    EXPECT_EQ(b.pedalSlots[2].modelOversampling.load(), 0);
    EXPECT_FALSE(a.ampSlot.lite.load());
}

// The push reaches the built-in amps' slots before their captures load, at the first preparation:
// the models loaded then run at the factor pushed to their slot, DOVUDO's never oversampled.
TEST(DspPush, BuiltinCapturesLoadedAtPreparationRunAtTheFactorPushedBefore)
{
    ScratchUser user;
    unsetenv("VIRN_NAM_OS");
    for (const float oversample : { 0.0f, 1.0f })
    {
        // A new processor for each setting, so that its captures load at this preparation.
        VirnProcessor a(false);
        setPlain(a, "oversample", oversample);
        // Must come before prepareToPlay: the models take their factor from the slot as they load.
        a.applyParamsToDsp();
        a.setPlayConfigDetails(2, 2, 48000.0, 256);
        a.prepareToPlay(48000.0, 256);
        for (auto* chain : { &a, a.getChainB() })
            for (int i = 0; i < 4; ++i)
            {
                const auto& slot = chain->builtinAmpSlots[i];
                if (slot.active == nullptr)
                    continue; // not embedded in this build
                const int pushed = slot.modelOversampling.load();
                EXPECT_EQ(pushed, i == 0 ? 0 : (oversample > 0.0f ? 4 : 2)) << "amp " << i;
                // The model translates the pushed factor through oversamplingFor, so the test
                // compares with that result and not with the pushed number itself.
                EXPECT_EQ(slot.active->oversamplingFactor, slot.active->oversamplingFor(pushed)) << "amp " << i;
            }
    }
}

// The second mic's setup latches: off at first, on once the switch has been pushed as on, and
// still on after the switch goes back. Auto-align follows the latch, not the switch.
TEST(DspPush, CabBSecondMicStaysSetUpOnceUsed)
{
    ScratchUser user;
    VirnProcessor p(false);
    auto internals = probe(p);
    setPlain(p, "cabBm2On", 0.0f);
    p.applyParamsToDsp();
    EXPECT_FALSE(internals.cabBSecondMic());
    EXPECT_FALSE(p.cabSimB.autoAlignOn.load()) << "no second mic, nothing to align";
    setPlain(p, "cabBm2On", 1.0f);
    p.applyParamsToDsp();
    EXPECT_TRUE(internals.cabBSecondMic());
    EXPECT_TRUE(p.cabSimB.autoAlignOn.load());
    // The same value as at the start now gives the opposite result, which is why the order of
    // these three pushes matters.
    setPlain(p, "cabBm2On", 0.0f);
    p.applyParamsToDsp();
    EXPECT_TRUE(internals.cabBSecondMic());
    EXPECT_TRUE(p.cabSimB.autoAlignOn.load());
}

} // namespace
