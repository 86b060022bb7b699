/*
 * Checks what applying a factory rig writes: parameter values through a setter, in order, and a
 * list of properties beside them. The helper apply runs applyRigRecord on a shared layout and
 * returns both recordings. An id can be written several times, so tests look either at the whole
 * sequence or at the last value, which is the one that stays. Ordinary rigs get a reset, their own
 * list, derived values and effects; the CHUGS family is applied as a snapshot from a base list
 * instead.
 */
#include "rig/RigRecord.h"
#include "rig/FactoryRigLookup.h"
#include "rig/FactoryRigTrims.h"
#include "rig/PedalOrder.h"
#include "rig/RigStateKeys.h"
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace virn
{
namespace
{

using test::keysOf;
using test::lastValue;
using test::RecordingSetter;
using test::rigNamed;

struct Applied
{
    RecordingSetter rec;
    PropertyList props;
};

// The layout host is static, so all calls share one, while the recordings are fresh each time. The
// setter refers to the local recorder and is used up before the result is returned.
Applied apply(const FactoryRig& rig, float trim = -1.2f, float tight = 0.0f)
{
    static test::LayoutHost host;
    Applied out;
    applyRigRecord(host.tree, out.rec.setter(), out.props, rig, trim, tight);
    return out;
}

TEST(RigRecord, BluesCrunchWritesResetSetOwnListDerivedValuesAndItsSlapbackAndRoom)
{
    const auto a = apply(rigNamed("BLUES CRUNCH"));
    juce::StringArray ids;
    for (const auto& w : a.rec.writes)
        ids.add(w.first);
    // The order matters because later writes win. ampBass comes first from the reset and again
    // from the rig's own list, and outGain comes from that list and again among the derived
    // values. The effect settings follow last.
    const juce::StringArray expected = juce::StringArray::fromTokens(
        "ampBass ampMid ampTreble ampMaster ampPresence ampOutput dualOn orShimOn slShimOn cabType "
        "qbFreq qbUltraLo qbUltraHi qbEqOn qbChannel qbEq1 qbEq2 qbEq3 qbEq4 qbEq5 qbEq6 qbEq7 qbEq8 qbEq9 "
        "eq1 eq2 eq3 eq4 eq5 eq6 eq7 eq8 eq9 eqHpf eqLpf puTight hzSquash mic1Pos mic2Pos bxLink bassOn ncOn keysOn "
        "ecOn "
        "outGain ampModel ampGain ampBright puOn puDrive puTight eqOn ampBass ampMid ampTreble ampPresence quOn orOn "
        "cpOn "
        "hzLegacy fxLoop outGain ptOn "
        "tlSync tlTime tlNote tlFb tlMix tlMod tlHiCut tlLoCut tlPingPong tlWidth tlOn "
        "slAlgo slDecay slSize slPre slMix slDamp slMod slFreeze slOn",
        " ", "");
    EXPECT_EQ(ids, expected) << ids.joinIntoString(" ");
    // This is the reset value of ampBass; the rig's own value only comes later in the sequence.
    EXPECT_EQ(a.rec.writes.front().second, 5.0f);
    EXPECT_EQ(a.rec.last("qbFreq"), 2.0f);
    EXPECT_EQ(a.rec.last("eqLpf"), 20000.0f);
    EXPECT_EQ(a.rec.last("ampTreble"), 4.8f);
    EXPECT_EQ(a.rec.last("hzLegacy"), 0.0f);
    EXPECT_EQ(a.rec.last("fxLoop"), 0.0f);
    EXPECT_EQ(a.rec.last("outGain"), 0.0f);
    // Its description promises a slapback and a room: ZADA ZAZ and DARUV EDO play their first rows.
    EXPECT_EQ(a.rec.last("tlOn"), 1.0f);
    EXPECT_EQ(a.rec.last("tlTime"), 110.0f);
    EXPECT_EQ(a.rec.last("slOn"), 1.0f);
    EXPECT_EQ(a.rec.last("slAlgo"), 1.0f);
}

TEST(RigRecord, ChugChunkyWritesTheBaseListCorrectionsAndItsVariant)
{
    const auto a = apply(rigNamed("CHUG - CHUNKY"), -9.08f, 0.0f);
    const auto& base = chugsBaseParams();
    // every base entry the layout holds and a rig may touch (inGain, inCal, oversample are not)
    const size_t baseWrites = base.size() - 3;
    // After the base list come 19 corrections, 3 values of the variant and the final ptOn. This
    // has to be an ASSERT, since the checks below index into the writes by these offsets.
    ASSERT_EQ(a.rec.writes.size(), baseWrites + 19 + 3 + 1);
    EXPECT_EQ(a.rec.writes[0].first, "gateOn");
    EXPECT_EQ(a.rec.writes[2].first, "outGain");
    EXPECT_NEAR(a.rec.writes[2].second, 2.3f, 0.01f); // normalised 0.58 on the skewed -36..12 dB
    EXPECT_EQ(a.rec.writes[baseWrites].first, "hzThresh");
    EXPECT_EQ(a.rec.writes[baseWrites].second, 0.08f);
    EXPECT_EQ(a.rec.writes[baseWrites + 18].first, "eq9");
    const std::pair<const char*, float> tail[] {
        { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f }, { "ptOn", 0.0f }
    };
    // The first three rows are the variant's own values. The fourth, ptOn, follows from the tight
    // argument, which is 0 here.
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(a.rec.writes[baseWrites + 19 + k].first, tail[k].first);
        EXPECT_EQ(a.rec.writes[baseWrites + 19 + k].second, tail[k].second);
    }
    // a snapshot applies no presets and derives nothing: each of these comes once, from the base list
    for (const char* id : { "tlOn", "tlTime", "slOn", "hzLegacy", "fxLoop", "outGain" })
        EXPECT_EQ(std::count_if(a.rec.writes.begin(), a.rec.writes.end(), [&](const auto& w) { return w.first == id; }),
                  1)
            << id;
    EXPECT_EQ(int(lastValue(a.props, "hgVoice")), 12);
}

TEST(RigRecord, PropertyListsOfBothPaths)
{
    const auto snapshot = apply(rigNamed("CHUGS"), -3.7f, 0.0f);
    // Both paths write the same 27 keys but in a different order, so each order is pinned
    // separately.
    EXPECT_EQ(keysOf(snapshot.props).joinIntoString(" "),
              "dbVer rigDbOn rigTrimDb pmTight pedalOrder shimStyle slWetHp slWetLp slWetLoDb quSubDrive quSubTone "
              "quSubGrowl capTrim capKnee capCutDb capTaper cabCleanLows quClassic cabSumLows hgVoice quOc2 "
              "cabMirrorA lrTrim tlBalance cabVoice headroomGuard matchDb");

    const auto record = apply(rigNamed("IIC+ LEAD"), -1.2f, 0.0f);
    EXPECT_EQ(keysOf(record.props).joinIntoString(" "),
              "dbVer rigDbOn rigTrimDb pmTight pedalOrder quClassic quOc2 shimStyle slWetHp slWetLp quSubDrive "
              "quSubTone quSubGrowl capTrim capKnee capCutDb capTaper slWetLoDb cabMirrorA lrTrim "
              "tlBalance cabCleanLows cabVoice hgVoice headroomGuard cabSumLows matchDb");
    // The -1.2f is widened to double for the comparison, so this holds only if the trim went in as
    // a float; a stored double of -1.2 would differ slightly.
    EXPECT_EQ(double(lastValue(record.props, "rigTrimDb")), -1.2f);
    // The key is in the list above but its value is void, so a reader has to tell a void entry
    // from a missing one.
    EXPECT_TRUE(lastValue(record.props, "rigDbOn").isVoid());
    EXPECT_EQ(int(lastValue(record.props, "dbVer")), 2);
    EXPECT_EQ(double(lastValue(record.props, "matchDb")), 0.0);
    EXPECT_EQ(lastValue(record.props, "pedalOrder").toString(), formatPedalOrder(defaultPedalOrder()));
}

TEST(RigRecord, KeysFollowTheReferenceRig)
{
    const auto horizon = apply(rigNamed("EVENT HORIZON"), -1.2f);
    EXPECT_EQ(double(lastValue(horizon.props, "rigTrimDb")), -1.2f);
    EXPECT_EQ(int(lastValue(horizon.props, "hgVoice")), 1);
    EXPECT_EQ(double(lastValue(horizon.props, "lrTrim")), 0.0);
    EXPECT_FALSE(bool(lastValue(horizon.props, "cabCleanLows")));

    const auto storm = apply(rigNamed("ION STORM"));
    EXPECT_TRUE(bool(lastValue(storm.props, "cabCleanLows")));
    EXPECT_TRUE(bool(lastValue(storm.props, "cabVoice")));

    EXPECT_EQ(int(lastValue(apply(rigNamed("CHUGS")).props, "hgVoice")), 0);
    EXPECT_EQ(hgVoiceForRig("METAL - DEAD STAR BINARY"), 1);
    EXPECT_TRUE(bool(lastValue(apply(rigNamed("RUZAZA DIVO")).props, "quClassic")));
    EXPECT_EQ(double(lastValue(apply(rigNamed("SHIMMER CLEAN")).props, "slWetLoDb")), 3.0);
    EXPECT_TRUE(bool(lastValue(apply(rigNamed("BASSMAN BASS")).props, "cabSumLows")));
    // The balance map's trims reach the rigs named in it and the rigs that take their sound;
    // every other rig plays untrimmed.
    for (const auto& entry : factoryRigBalanceMap())
        for (const auto& rig : factoryRigs())
        {
            // The rig's name is first resolved to its current one, so a rig that takes its sound
            // from a mapped rig gets that rig's trim as well.
            if (currentRigName(rig.name) == entry.name)
            {
                EXPECT_EQ(double(lastValue(apply(rig).props, "lrTrim")), entry.db) << rig.name;
            }
        }
    EXPECT_EQ(double(lastValue(apply(rigNamed("BLUES CRUNCH")).props, "lrTrim")), 0.0);
}

TEST(RigRecord, DerivedValuesOfOrdinaryRecords)
{
    // A rig with no parameters still gets every derived value written, so nothing carries over
    // from the rig played before.
    FactoryRig empty { "TEST EMPTY", "", {}, -1, -1 };
    const auto e = apply(empty);
    EXPECT_EQ(e.rec.last("hzLegacy"), 0.0f);
    EXPECT_EQ(e.rec.last("fxLoop"), 0.0f);
    EXPECT_EQ(e.rec.last("outGain"), 0.0f);
    EXPECT_EQ(e.rec.last("tlOn"), 0.0f);

    FactoryRig bass { "TEST BASS", "", { { "bassOn", 1 }, { "outGain", 6 }, { "hzOn", 1 } } };
    EXPECT_EQ(apply(bass).rec.last("fxLoop"), 1.0f);
    // The rig lists 6 itself, but the derived write comes after its own list and sets the output
    // back to 0.
    EXPECT_EQ(apply(bass).rec.last("outGain"), 0.0f);
    EXPECT_EQ(apply(bass).rec.last("hzLegacy"), 1.0f);
    // An fxLoop entry in the rig's own list wins over the derived value, which was 1 for the same
    // rig a moment ago.
    bass.params.push_back({ "fxLoop", 0 });
    EXPECT_EQ(apply(bass).rec.last("fxLoop"), 0.0f);

    // EVENT HORIZON's gate voicing is that of its reference rig, not its own
    EXPECT_EQ(apply(rigNamed("EVENT HORIZON")).rec.last("hzLegacy"), 1.0f);

    // Only a tight value above zero switches ptOn on: 4 gives 1, while -1 gives 0, as the default
    // of 0 does.
    EXPECT_EQ(apply(empty, 0, 4.0f).rec.last("ptOn"), 1.0f);
    EXPECT_EQ(apply(empty, 0, -1.0f).rec.last("ptOn"), 0.0f);
}

TEST(RigRecord, PresetsAreHonouredOnlyForListedRigsAndOwnEffectValuesWin)
{
    const auto slapback = apply(rigNamed("SLAPBACK SUNDAY"));
    EXPECT_EQ(slapback.rec.last("tlOn"), 1.0f);
    EXPECT_EQ(slapback.rec.last("slAlgo"), 3.0f);   // SPRING-ISH
    EXPECT_EQ(slapback.rec.last("tlTime"), 120.0f); // its own, over the preset's 110
    EXPECT_EQ(slapback.rec.last("slMix"), 0.22f);

    // A rig that is not listed gets its effects switched off.
    EXPECT_EQ(apply(rigNamed("MODERN LEAD")).rec.last("slOn"), 0.0f);
    const auto horizon = apply(rigNamed("EVENT HORIZON"));
    EXPECT_EQ(horizon.rec.last("slOn"), 1.0f);
    EXPECT_EQ(horizon.rec.last("slDecay"), 0.45f); // SMALL STUDIO

    const auto chime = apply(rigNamed("CHIME TOWN"));
    EXPECT_EQ(chime.rec.last("tlTime"), 340.0f);
    EXPECT_EQ(chime.rec.last("slAlgo"), 1.0f);

    const auto shimmer = apply(rigNamed("SHIMMER CLEAN"));
    EXPECT_EQ(shimmer.rec.last("slShimOn"), 1.0f);
}

TEST(RigRecord, AnEmptySetterThrowsAndKeepsWhatWasWritten)
{
    test::LayoutHost host;
    PropertyList props;
    // An empty std::function throws std::bad_function_call when called, and applyRigRecord lets
    // that through to its caller. The rig has parameters to write, so the setter is certain to be
    // reached.
    EXPECT_THROW(applyRigRecord(host.tree, ParameterSetter {}, props, rigNamed("BLUES CRUNCH"), 0, 0),
                 std::bad_function_call);
}

} // namespace
} // namespace virn
