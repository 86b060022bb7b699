// The parameter push of the cabinets on the real processor: how the mic parameters become
// the tones the cabinet engine bakes.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/TempUserFolder.h"
#include "tests/support/WavFiles.h"

#include <cmath>
#include <cstring>

namespace virn
{
using test::setPlain;

TEST(CabControl, MicToneFromTheParameters)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "mic1Dist", 3.0f);
    setPlain(*p, "mic1Angle", 30.0f);
    setPlain(*p, "mic1EqLow", 4.0f);
    setPlain(*p, "cabSpk2", 2.0f);  // the second speaker choice: code 7
    setPlain(*p, "ampTap", 2.0f);   // 16 ohm tap
    setPlain(*p, "cabOhms", 0.0f);  // 4 ohm cabinet
    setPlain(*p, "ampModel", 1.0f); // a built-in amp with a high source resistance
    setPlain(*p, "cabSpkSrc", 0.0f);
    setPlain(*p, "cabSpkSrc2", 0.0f);

    // The default cab: user IRs whose names tell the speaker, where they do.
    ASSERT_TRUE(p->cabinets().loadDefaultCab(false));
    ASSERT_TRUE(p->cabSimA.hasUserIr[0].load() && p->cabSimA.hasUserIr[1].load()) << "the default cab is loaded";
    EXPECT_EQ(p->cabinets().micToneCabA(0).speakerSource, -1) << "\"VIRN 4x12 Left\" names no speaker";
    EXPECT_EQ(p->cabinets().micToneCabA(1).speakerSource, 0) << "the right default IR is a GREENBACK";
    EXPECT_EQ(effectiveSpeaker(p->cabinets().micToneCabA(0)), 1)
        << "an unknown source is not swapped and sounds as a V30";

    p->cabinets().clearCabIr(0);
    const MicTone t = p->cabinets().micToneCabA(0);
    EXPECT_FLOAT_EQ(t.distance, 3.0f);
    EXPECT_FLOAT_EQ(t.angle, 30.0f);
    EXPECT_FLOAT_EQ(t.lowGain, 4.0f);
    EXPECT_EQ(t.speakerTarget, 8);
    EXPECT_EQ(t.speakerSource, 1) << "a built-in IR counts as a V30";
    EXPECT_EQ(t.ampTapOhms, 16);
    EXPECT_EQ(t.cabOhms, 4);
    EXPECT_EQ(t.sourcePercent, 200);
    EXPECT_EQ(t.otherCabOhms, 0) << "no second cabinet while cab B is off";

    setPlain(*p, "cabBOn", 1.0f);
    setPlain(*p, "cabBOhms", 2.0f);
    setPlain(*p, "cabWiring", 1.0f);
    setPlain(*p, "ampModel", 0.0f);
    setPlain(*p, "cabSpkSrc", 5.0f); // the IR speaker choice names speaker code 0
    const MicTone dual = p->cabinets().micToneCabA(0);
    EXPECT_EQ(dual.otherCabOhms, 16);
    EXPECT_TRUE(dual.seriesWiring);
    EXPECT_EQ(dual.sourcePercent, 25);
    EXPECT_EQ(dual.speakerSource, 0);

    setPlain(*p, "bassOn", 1.0f);
    const MicTone bass = p->cabinets().micToneCabA(0);
    EXPECT_EQ(bass.otherCabOhms, 0) << "bass mode keeps the cabinets apart";
    EXPECT_EQ(bass.ampTapOhms, 8);
    EXPECT_EQ(bass.cabOhms, 8) << "a bass rig sees a matched load";
}

// The push hands the cabinets the processor's records: a tone set on a page is what the
// cabinet bakes, and the cab A/B match follows it.
TEST(CabControl, PushHandsTheProcessorsTonesToTheCabinets)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "cabBOn", 1.0f);
    p->applyParamsToDsp();
    const auto hash = test::probe(*p).cabMatchHash();
    EXPECT_TRUE(test::probe(*p).cabMatch().snapshot().valid) << "the push refreshes the cab A/B match";

    setPlain(*p, "cabBDist", 6.0f);
    test::probe(*p).cabToneChanged().store(false);
    p->applyParamsToDsp();
    EXPECT_NE(test::probe(*p).cabMatchHash(), hash);
    EXPECT_TRUE(test::probe(*p).cabToneChanged().load());

    juce::AudioBuffer<float> far, near;
    ASSERT_TRUE(applyMicSettings(p->cabSimB, 0, true, far));
    setPlain(*p, "cabBDist", 0.0f);
    p->applyParamsToDsp();
    ASSERT_TRUE(applyMicSettings(p->cabSimB, 0, true, near));
    ASSERT_EQ(far.getNumSamples(), near.getNumSamples());
    double difference = 0.0;
    for (int i = 0; i < far.getNumSamples(); ++i)
        difference += std::abs(far.getSample(0, i) - near.getSample(0, i));
    EXPECT_GT(difference, 1e-3) << "cab B bakes the distance of its own record";
}

TEST(CabControl, PushSetsCabTypesAndRigFlags)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "cabType", 2.0f);
    setPlain(*p, "cabBType", 0.0f);
    p->parameters.state.setProperty("hgVoice", 20, nullptr);
    p->parameters.state.setProperty("cabVoice", true, nullptr);
    p->parameters.state.setProperty("cabCleanLows", true, nullptr);
    p->applyParamsToDsp();
    EXPECT_EQ(p->cabSimA.builtCabType(0), 2);
    EXPECT_EQ(p->cabSimB.builtCabType(0), 0);
    EXPECT_EQ(test::probe(*p).postCabVoicing().rigVoicingWanted.load(), 20);
    EXPECT_TRUE(test::probe(*p).postCabVoicing().cabVoiceWanted.load());
    EXPECT_TRUE(test::probe(*p).cabStage().cabCleanLows.load());
}

namespace
{
// A cabinet-like IR: the direct sound at `at` and a short decaying tail; with a lead-in, a
// weaker first arrival `lead` samples before it that the IR's conditioning keeps.
juce::AudioBuffer<float> irWithDirectSoundAt(int at, int lead)
{
    juce::AudioBuffer<float> ir(1, 2400);
    ir.clear();
    for (int i = 0; at + i < ir.getNumSamples(); ++i)
        ir.setSample(0, at + i, std::exp(-0.02f * float(i)) * (i % 3 == 0 ? 1.0f : -0.4f));
    if (lead > 0)
        ir.setSample(0, at - lead, 0.5f);
    return ir;
}

// Where cab A's mic 2 alone puts an impulse, once the hand-overs have ended: the cabinet as
// the processor has set it up, played the way its stage plays it.
int mic2ImpulseAt(CabSim& cab)
{
    CabBlockSettings s;
    s.micOn[0] = s.micOn[1] = true;
    s.useUserIr[0] = s.useUserIr[1] = true;
    s.position[0] = s.position[1] = 0.15f;
    s.blend = 1.0f;
    std::vector<float> block(256);
    for (int k = 0; k < 400 && (k < 40 || cab.isSwapping()); ++k)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        cab.process(block.data(), nullptr, 256, s);
    }
    std::fill(block.begin(), block.end(), 0.0f);
    block[0] = 1.0f;
    cab.process(block.data(), nullptr, 256, s);
    return int(std::max_element(block.begin(), block.end(), [](float a, float b) { return std::abs(a) < std::abs(b); })
               - block.begin());
}
} // namespace

// The AUTO ALIGN switch of cab A, as the page or the host sets it: mic 2's IR moves in time as
// the switch goes off and on, not at some later, unrelated change.
TEST(CabControl, CabAAutoAlignTakesEffectWhenSwitched)
{
    test::TempUserFolder folder;
    const auto mic1 = folder.dir.getChildFile("mic 1.wav"), mic2 = folder.dir.getChildFile("mic 2.wav");
    test::writeWav(mic1, irWithDirectSoundAt(40, 8));
    test::writeWav(mic2, irWithDirectSoundAt(40, 0));
    auto p = test::makePrepared(48000.0, 256);
    juce::String error;
    p->cabinets().loadCabIr(error, 0, mic1);
    ASSERT_TRUE(error.isEmpty()) << error;
    p->cabinets().loadCabIr(error, 1, mic2);
    ASSERT_TRUE(error.isEmpty()) << error;

    // Mic 1's direct sound comes 8 samples after its lead-in: mic 2 is delayed to meet it.
    const float aligned = 8.0f * 1000.0f / 48000.0f;
    ASSERT_NEAR(p->cabSimA.alignMs.load(), aligned, 1e-4f);
    const int alignedAt = mic2ImpulseAt(p->cabSimA);

    setPlain(*p, "cabAutoAlign", 0.0f);
    EXPECT_TRUE(test::pumpUntil([&] { return p->cabSimA.alignMs.load() == 0.0f; }, 2000))
        << "switched off, the alignment stays at " << p->cabSimA.alignMs.load() << " ms";
    EXPECT_EQ(mic2ImpulseAt(p->cabSimA), alignedAt - 8) << "mic 2 plays unshifted";

    setPlain(*p, "cabAutoAlign", 1.0f);
    EXPECT_TRUE(test::pumpUntil([&] { return std::abs(p->cabSimA.alignMs.load() - aligned) < 1e-4f; }, 2000));
    EXPECT_EQ(mic2ImpulseAt(p->cabSimA), alignedAt);
}

} // namespace virn

namespace virn
{
namespace
{
// Cab A's mic 1 alone, as the processor has set it up, once its hand-overs have ended: the
// first 1024 samples of its answer to an impulse (through its user IR when asked).
std::vector<float> mic1Response(CabSim& cab, bool userIr = false)
{
    CabBlockSettings s;
    s.micOn[0] = true;
    s.useUserIr[0] = userIr;
    s.position[0] = 0.3f;
    s.blend = 0.0f;
    std::vector<float> block(256), response;
    for (int k = 0; k < 400 && (k < 40 || cab.isSwapping()); ++k)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        cab.process(block.data(), nullptr, 256, s);
    }
    for (int k = 0; k < 4; ++k)
    {
        std::fill(block.begin(), block.end(), 0.0f);
        block[0] = k == 0 ? 1.0f : 0.0f;
        cab.process(block.data(), nullptr, 256, s);
        response.insert(response.end(), block.begin(), block.end());
    }
    return response;
}

// The tone thread has baked at least `rebuilds` tones and has nothing more to do, with the
// cabinet played meanwhile so that its hand-overs run. A cabinet whose tone is the plain one at
// its preparation bakes none.
bool toneSettled(CabSim& cab, int rebuilds)
{
    CabBlockSettings s;
    s.micOn[0] = true;
    std::vector<float> block(256);
    return test::pumpUntil(
        [&] {
            std::fill(block.begin(), block.end(), 0.0f);
            cab.process(block.data(), nullptr, 256, s);
            return cab.toneRebuilds.load() >= rebuilds && !cab.hasToneWorkAtHand() && !cab.isSwapping();
        },
        3000);
}

std::unique_ptr<VirnProcessor> withFullRigCapture(const juce::File& capture, float cabAuto)
{
    auto p = test::makePrepared(48000.0, 256);
    setPlain(*p, "cabOn", 1.0f);
    setPlain(*p, "cabAuto", cabAuto);
    setPlain(*p, "ampTap", 0.0f);  // a 4 ohm tap
    setPlain(*p, "cabOhms", 2.0f); // into a 16 ohm cabinet
    juce::String error, result;
    p->ampSlot.loadCapture(error, capture);
    p->captures().onAmpCaptureLoaded(result, capture, error, true);
    setPlain(*p, "ampModel", 3.0f);
    // The parameter push these changes asked for has run: what follows is only the switch's own.
    EXPECT_TRUE(test::pumpUntil([&] { return !p->isUpdatePending(); }));
    return p;
}
} // namespace

// The smart cab bypass of a capture that holds its own cabinet: switched off, the cabinet comes
// in with the amp's tap and the cab's impedance in its tone, at once rather than at the next
// unrelated change.
TEST(CabControl, SmartBypassSwitchedOffBringsInTheLoadedTone)
{
    test::CaptureFolder folder;
    const auto capture = test::writeLinearCapture(folder.dir, "rig.nam", { 0.5f }, "\"gear_type\": \"amp_cab\"");
    auto switched = withFullRigCapture(capture, 1.0f);
    ASSERT_TRUE(switched->ampSlot.hasCapture.load());
    ASSERT_TRUE(toneSettled(switched->cabSimA, 0));
    const int rebuilds = switched->cabSimA.toneRebuilds.load();
    setPlain(*switched, "cabAuto", 0.0f);
    EXPECT_TRUE(toneSettled(switched->cabSimA, rebuilds + 1)) << "the cabinet keeps the tone it had behind the bypass";

    auto fresh = withFullRigCapture(capture, 0.0f);
    ASSERT_TRUE(toneSettled(fresh->cabSimA, 1));
    const auto heard = mic1Response(switched->cabSimA), wanted = mic1Response(fresh->cabSimA);
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < wanted.size(); ++i)
    {
        error += (heard[i] - wanted[i]) * (heard[i] - wanted[i]);
        energy += wanted[i] * wanted[i];
    }
    ASSERT_GT(energy, 0.0);
    EXPECT_LT(error / energy, 1e-6) << "the switched cabinet differs from one set up with the bypass off";
}

// An IR loaded while the rig plays (the IR arrows, the IR menu) is heard with the mic's tone as
// the parameters make it for that IR, as a session that opens with it hears it: the IR speaker
// the player chose, and a cabinet load that the bass cab IR before it had no use for.
TEST(CabControl, AnIrLoadedWhilePlayingTakesTheMicsWholeTone)
{
    struct Case
    {
        const char* what;
        int cab;
        std::vector<const char*> files;
        // Set while the IR before the last one plays (or before the only one).
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { "an IR whose name tells no speaker, IR speaker set to V30, re-voiced to a GREENBACK",
          0,
          { "room mic.wav" },
          { { "cabSpk2", 5.0f }, { "cabSpkSrc", 1.0f } } },
        { "a guitar IR after a bass cab IR, on a 16 ohm tap into an 8 ohm cab",
          0,
          { "bass 8x10.wav", "V30 close.wav" },
          { { "ampTap", 2.0f }, { "cabOhms", 1.0f } } },
        { "five IRs stepped through without a pause, IR speaker set to V30, re-voiced to a GREENBACK",
          0,
          { "one.wav", "two.wav", "three V30.wav", "four.wav", "five.wav" },
          { { "cabSpk2", 5.0f }, { "cabSpkSrc", 1.0f } } },
        { "cab B: an IR whose name tells no speaker, IR speaker set to V30, re-voiced to a GREENBACK",
          1,
          { "room mic.wav" },
          { { "cabBOn", 1.0f }, { "cabBIrOn", 1.0f }, { "cabBSpeaker", 5.0f }, { "cabBm1SpkSrc", 1.0f } } },
    };
    test::TempUserFolder folder;
    for (const auto& c : cases)
    {
        auto p = test::makePrepared(48000.0, 256);
        CabSim& cab = c.cab == 0 ? p->cabSimA : p->cabSimB;
        for (const char* name : c.files)
        {
            if (name == c.files.back())
            {
                for (const auto& [id, value] : c.settings)
                    setPlain(*p, id, value);
                ASSERT_TRUE(test::pumpUntil([&] { return !p->isUpdatePending(); })) << c.what;
                ASSERT_TRUE(toneSettled(cab, 0)) << c.what;
            }
            const auto file = folder.dir.getChildFile(name);
            test::writeWav(file, irWithDirectSoundAt(8 + int(std::strlen(name)), 0));
            juce::String error;
            if (c.cab == 0)
                p->cabinets().loadCabIr(error, 0, file);
            else
                p->cabinets().loadCabBIr(error, file, 0);
            ASSERT_TRUE(error.isEmpty()) << error;
        }
        ASSERT_TRUE(toneSettled(cab, 0)) << c.what;
        const auto heard = mic1Response(cab, true);

        // What the next change of any parameter would hand the cabinet.
        p->applyParamsToDsp();
        ASSERT_TRUE(toneSettled(cab, 0)) << c.what;
        const auto wanted = mic1Response(cab, true);
        double error = 0.0, energy = 0.0;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            error += (heard[i] - wanted[i]) * (heard[i] - wanted[i]);
            energy += wanted[i] * wanted[i];
        }
        ASSERT_GT(energy, 0.0) << c.what;
        EXPECT_LT(error / energy, 1e-6) << c.what;
    }
}

} // namespace virn
