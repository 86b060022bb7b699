// The microphone tone records built from a real processor's parameters, and the cab match
// refresh that hashes them.
#include "ProcessorProbe.h"
#include "processor/VirnProcessor.h"
#include "stages/cab/MicToneRecords.h"

#include <gtest/gtest.h>

using namespace virn;

namespace
{

void set(VirnProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// A processor whose cabs play their built-in IRs with every tone setting at its neutral value.
struct NeutralRig
{
    NeutralRig()
    {
        p.cabinets().clearCabIr(0);
        p.cabinets().clearCabIr(1);
        for (auto* id : { "mic1Dist", "mic2Dist", "cabBDist", "cabBm2Dist" })
            set(p, id, 1.0f);
        for (auto* id : { "mic1Angle", "mic2Angle", "cabBAngle", "cabBm2Angle", "mic1EqLow", "mic1EqMid", "mic1EqHigh",
                          "cabSpk2", "cabSpkSrc", "cabSpkSrc2", "cabBSpeaker", "cabBm1SpkSrc", "cabBm2SpkSrc", "bassOn",
                          "cabBOn", "cabAuto", "ampModel", "cabWiring" })
            set(p, id, 0.0f);
        set(p, "mic1EqLc", 20.0f);
        set(p, "mic1EqHc", 20000.0f);
        set(p, "mic1EqFreq", 1200.0f);
        set(p, "mic1EqLowHz", 120.0f);
        set(p, "mic1EqHighHz", 4500.0f);
        set(p, "mic1EqQ", 0.9f);
        set(p, "mic1EqOn", 1.0f);
        set(p, "ampTap", 1.0f);
        set(p, "cabOhms", 1.0f);
        set(p, "cabBOhms", 1.0f);
    }
    VirnProcessor p;
};

} // namespace

TEST(SessionMicTone, NeutralSettingsGiveTheDefaultRecord)
{
    NeutralRig rig;
    const auto t = rig.p.cabinets().micToneCabA(0);
    const MicTone d;
    EXPECT_EQ(t.distance, d.distance);
    EXPECT_EQ(t.eqOn, d.eqOn);
    EXPECT_EQ(t.lowCut, d.lowCut);
    EXPECT_EQ(t.highCut, d.highCut);
    EXPECT_EQ(t.lowFreq, d.lowFreq);
    EXPECT_EQ(t.midQ, d.midQ);
    EXPECT_EQ(t.speakerTarget, 0);
    EXPECT_EQ(t.speakerSource, 1);
    EXPECT_EQ(t.ampTapOhms, 8);
    EXPECT_EQ(t.cabOhms, 8);
    EXPECT_EQ(t.otherCabOhms, 0);
    EXPECT_EQ(t.sourcePercent, 25) << "DOVUDO's load interaction";
    EXPECT_TRUE(t.isNeutral());
}

TEST(SessionMicTone, SnapsNearNeutralValuesOnlyWhereItShould)
{
    NeutralRig rig;
    set(rig.p, "mic1EqLowHz", 120.005f);
    set(rig.p, "mic1EqLc", 20.001f);
    set(rig.p, "cabBm1EqLc", 20.001f);
    EXPECT_EQ(rig.p.cabinets().micToneCabA(0).lowFreq, 120.0f);
    EXPECT_EQ(rig.p.cabinets().micToneCabB(0).lowCut, 20.0f);
}

TEST(SessionMicTone, TwoCabsDescribeTheSameWiring)
{
    NeutralRig rig;
    set(rig.p, "cabBOn", 1.0f);
    set(rig.p, "cabBOhms", 2.0f);
    const auto a = rig.p.cabinets().micToneCabA(0);
    EXPECT_EQ(a.otherCabOhms, 16);
    EXPECT_FALSE(a.seriesWiring);
    const auto b = rig.p.cabinets().micToneCabB(1);
    EXPECT_EQ(b.cabOhms, 16);
    EXPECT_EQ(b.otherCabOhms, 8);
    EXPECT_EQ(b.ampTapOhms, 8);

    set(rig.p, "cabBSpeaker", 1.0f);  // V30
    set(rig.p, "cabBm1SpkSrc", 5.0f); // over a GREENBACK
    EXPECT_EQ(effectiveSpeaker(rig.p.cabinets().micToneCabB(0)), 1);
    EXPECT_EQ(rig.p.cabinets().micToneCabA(0).otherCabSpeaker, 1);

    set(rig.p, "bassOn", 1.0f);
    const auto bass = rig.p.cabinets().micToneCabA(0);
    EXPECT_EQ(bass.ampTapOhms, 8);
    EXPECT_EQ(bass.cabOhms, 8);
    EXPECT_EQ(bass.otherCabOhms, 0) << "a bass rig carries no other cab";
}

TEST(SessionMicTone, SpeakerCodesAndImpedances)
{
    struct Case
    {
        int index;
        int code;
    };
    for (const Case c : { Case { 1, 1 }, Case { 2, 7 }, Case { 3, 5 }, Case { 4, 3 }, Case { 5, 0 }, Case { 6, 11 },
                          Case { 7, 13 }, Case { 8, -1 } })
        EXPECT_EQ(speakerChoiceCode(c.index), c.code) << c.index;
    EXPECT_EQ(ohmsFromChoice(0.0f), 4);
    EXPECT_EQ(ohmsFromChoice(0.5f), 8) << "half rounds up";
    EXPECT_EQ(ohmsFromChoice(1.0f), 8);
    EXPECT_EQ(ohmsFromChoice(2.0f), 16);

    MicTone t;
    t.speakerSource = -2;
    EXPECT_EQ(effectiveSpeaker(t), 1) << "a bass cab sounds as the default";
    t.speakerSource = 1000 + 32 * 5 + 3;
    EXPECT_EQ(effectiveSpeaker(t), 5);
    t.speakerSource = 7;
    t.speakerTarget = 12;
    EXPECT_EQ(effectiveSpeaker(t), 11);
}

TEST(SessionMicTone, MatchRefreshRunsOnChangesOnly)
{
    NeutralRig rig;
    auto& p = rig.p;
    p.setPlayConfigDetails(2, 2, 48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    for (auto* id : { "mic1On", "cabBm1On" })
        set(p, id, 1.0f);
    p.cabinets().refreshMicIrs(true);
    test::probe(p).cabToneChanged().store(false);
    p.cabinets().refreshMicIrs(false);
    EXPECT_FALSE(test::probe(p).cabToneChanged().load()) << "nothing changed";

    set(p, "mic1Dist", 3.0f);
    p.cabinets().refreshMicIrs(false);
    EXPECT_TRUE(test::probe(p).cabToneChanged().load()) << "cab B off still notes every change";
    EXPECT_FALSE(test::probe(p).cabMatch().valid.load());

    set(p, "cabBOn", 1.0f);
    p.cabinets().refreshMicIrs(true);
    EXPECT_TRUE(test::probe(p).cabMatch().valid.load());
    EXPECT_LE(std::abs(test::probe(p).cabMatch().lag.load()), int(std::lround(0.003 * p.cabSimA.getSampleRate())));
    EXPECT_GT(test::probe(p).cabMatch().levelGain.load(), 0.0f);
}
