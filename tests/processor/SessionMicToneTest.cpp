// The microphone tone records built from a real processor's parameters, and the cab match
// refresh that hashes them.
#include "ProcessorProbe.h"
#include "processor/VirnProcessor.h"
#include "stages/cab/MicToneRecords.h"

#include <gtest/gtest.h>

using namespace virn;

namespace
{

// Takes the value in the parameter's own units and sends its normalised form, so the value read
// back has been through the range's conversion both ways. An unknown id fails the test, but the
// assertion returns from this helper only, and the caller runs on.
void set(VirnProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// A processor whose cabs play their built-in IRs with every tone setting at its neutral value.
struct NeutralRig
{
    // Runs after p is constructed, although p is declared below it. Each test then moves only the
    // settings it is about, so a changed record can be traced to that move.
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

// The floats are compared exactly with a default-constructed MicTone, so a neutral setting must
// come back as the very default value, with no rounding left from the parameter range.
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
    // Zero stands for no second cab, because the rig has cabBOn at 0.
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

// Each cab's record holds its own impedance and the other's, so the two must mirror each other:
// cab A sees 8 and 16, cab B sees 16 and 8, both on the same 8 ohm tap.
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
    // The chosen speaker wins over the one the IR was recorded with, and cab A's record must name
    // that same result for its neighbour.
    EXPECT_EQ(effectiveSpeaker(rig.p.cabinets().micToneCabB(0)), 1);
    EXPECT_EQ(rig.p.cabinets().micToneCabA(0).otherCabSpeaker, 1);

    set(rig.p, "bassOn", 1.0f);
    // Cab B is still switched on at 16 ohms here, so it is the bass switch alone that takes it out
    // of the record.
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
    // The codes do not follow the order of the choices: index 5 gives code 0, a real code, while
    // index 8 gives -1.
    for (const Case c : { Case { 1, 1 }, Case { 2, 7 }, Case { 3, 5 }, Case { 4, 3 }, Case { 5, 0 }, Case { 6, 11 },
                          Case { 7, 13 }, Case { 8, -1 } })
        EXPECT_EQ(speakerChoiceCode(c.index), c.code) << c.index;
    EXPECT_EQ(ohmsFromChoice(0.0f), 4);
    EXPECT_EQ(ohmsFromChoice(0.5f), 8) << "half rounds up";
    EXPECT_EQ(ohmsFromChoice(1.0f), 8);
    EXPECT_EQ(ohmsFromChoice(2.0f), 16);

    MicTone t;
    t.speakerSource = -2;
    // The target is still 0, meaning no speaker is chosen, so the source alone decides here and in
    // the next check.
    EXPECT_EQ(effectiveSpeaker(t), 1) << "a bass cab sounds as the default";
    // A packed source: 1163 less 1000 is 163, which is 5 times 32 with 3 left over, and the
    // speaker is the 5.
    t.speakerSource = 1000 + 32 * 5 + 3;
    EXPECT_EQ(effectiveSpeaker(t), 5);
    t.speakerSource = 7;
    t.speakerTarget = 12;
    // A target is stored one above its speaker code, which leaves 0 free for none: 12 gives 11,
    // and the source 7 is ignored.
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
    // The forced refresh takes in the current settings. The flag is lowered after it, so that
    // whatever the next refresh raises comes from a later change.
    p.cabinets().refreshMicIrs(true);
    test::probe(p).cabToneChanged().store(false);
    p.cabinets().refreshMicIrs(false);
    EXPECT_FALSE(test::probe(p).cabToneChanged().load()) << "nothing changed";

    set(p, "mic1Dist", 3.0f);
    p.cabinets().refreshMicIrs(false);
    EXPECT_TRUE(test::probe(p).cabToneChanged().load()) << "cab B off still notes every change";
    EXPECT_FALSE(test::probe(p).cabMatch().valid.load());

    set(p, "cabBOn", 1.0f);
    // With both cabs on there is a pair to compare, so the match becomes valid.
    p.cabinets().refreshMicIrs(true);
    EXPECT_TRUE(test::probe(p).cabMatch().valid.load());
    // The alignment may shift a cab by 3 ms at most either way, which is 144 samples at 48 kHz.
    EXPECT_LE(std::abs(test::probe(p).cabMatch().lag.load()), int(std::lround(0.003 * p.cabSimA.getSampleRate())));
    EXPECT_GT(test::probe(p).cabMatch().levelGain.load(), 0.0f);
}

// The cab A/B match compares the cabinets as they are heard. An IR recorded at another rate
// than the session's plays at the level its file gives (taken to the session's rate with its
// response kept), so one cabinet in a 96 kHz pack and the other at 48 kHz, with the same
// response, match as two 48 kHz files do: no 6 dB (or 12 dB at 192 kHz) more or less on cab B.
TEST(SessionMicTone, IrsAtOtherRatesAreMatchedAsTheyPlay)
{
    // The random suffix keeps test runs at the same time out of each other's files.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("virn-match-rates-" + juce::String::toHexString(juce::Random().nextInt64()));
    folder.createDirectory();
    // One response sampled at each rate: decaying partials well inside every rate's band.
    const auto write = [&folder](double rate) {
        // The length is fixed in time, 80 ms at every rate. By then the 6 ms decay has fallen by
        // about 116 dB, so the cut end adds nothing to the response.
        juce::AudioBuffer<float> ir(1, static_cast<int>(0.08 * rate));
        for (int i = 0; i < ir.getNumSamples(); ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (const double hz : { 150.0, 420.0, 950.0, 1900.0, 3700.0 })
                v += std::sin(2.0 * juce::MathConstants<double>::pi * hz * t + hz * 1e-3);
            // Five partials at 0.15 each stay within 0.75, below full scale.
            ir.setSample(0, i, static_cast<float>(0.15 * v * std::exp(-t / 0.006)));
        }
        const auto file = folder.getChildFile("cab " + juce::String(static_cast<int>(rate)) + ".wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(file.createOutputStream().release(), rate, 1, 32, {}, 0));
        EXPECT_TRUE(writer != nullptr && writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples()));
        return file;
    };
    const auto at48 = write(48000.0);
    VirnProcessor p(false);
    p.setPlayConfigDetails(2, 2, 48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    set(p, "mic2On", 0.0f);
    set(p, "cabBOn", 1.0f);
    // Returns the match's gain in dB for one pair of files. The refresh has to follow both loads,
    // since it is what compares them.
    const auto levelGainDb = [&p](const juce::File& cabA, const juce::File& cabB) {
        juce::String error;
        p.cabinets().loadCabIr(error, 0, cabA);
        EXPECT_TRUE(error.isEmpty()) << error;
        p.cabinets().loadCabBIr(error, cabB, 0);
        EXPECT_TRUE(error.isEmpty()) << error;
        p.cabinets().refreshMicIrs(true);
        auto& match = test::probe(p).cabMatch();
        EXPECT_TRUE(match.valid.load());
        // A gain means something only when the two responses have the same shape, so a poor
        // correlation fails before the level is judged.
        EXPECT_GT(match.correlation.load(), 0.98f);
        return 20.0 * std::log10(match.levelGain.load());
    };
    // The same file on both cabs gives the baseline. The rates are held against it and not against
    // 0 dB, so any fixed difference between the two cab paths cancels out.
    const double reference = levelGainDb(at48, at48);
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        const auto other = write(rate);
        // Each file is tried on both cabs, since a rate error would push the gain opposite ways.
        // The tolerance catches even the nearest rate: 44.1 kHz against 48 kHz would be off by
        // about 0.7 dB.
        EXPECT_NEAR(levelGainDb(other, at48), reference, 0.3);
        EXPECT_NEAR(levelGainDb(at48, other), reference, 0.3);
    }
    folder.deleteRecursively();
}
