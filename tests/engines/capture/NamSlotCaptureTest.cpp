/*
 * Writes small capture files into a private temporary folder, hands them to a NamSlot and checks
 * the message, display record, model settings and probe results that come back. A load has two
 * halves: prepareCapture fills a Prepared with a model or an error, and installPrepared offers it
 * to the slot; loadCapture goes from file to slot in one call. An installed capture waits until
 * tryTakeOver makes it the playing one, so tests call that before they check that a later failure
 * changed nothing. The CaptureProbes tests need no slot: they call the probe functions directly on
 * small models defined here and, where it exists, on a real capture.
 */
#include "FakeCaptureModels.h"

#include "engines/capture/CaptureProbes.h"
#include "engines/capture/NamSlot.h"
#include "engines/capture/ResampleLatency.h"
#include "model/loader.h"
#include "model/model_file.h"
#include "tests/support/NamedPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <cmath>

namespace
{
using virn::NamSlot;

// Gives each test its own folder, so files of one name in different tests never meet. Within a
// test the files stay until TearDown, and several tests load a file again by a name that an
// earlier step wrote.
struct CaptureFiles : ::testing::Test
{
    // Only the path of this temporary file is used, to find a place for the folder beside it; the
    // fixtures themselves go into dir.
    juce::TemporaryFile temp;
    juce::File dir;

    void SetUp() override
    {
        // The scale model has to be known to the loader before a capture naming it is prepared.
        // GoogleTest runs SetUp before each test of the fixture, so this registration is repeated
        // within one process.
        fakes::registerScaleModel();
        // The random 64-bit suffix keeps test processes running at the same time out of each
        // other's folders, since TearDown deletes the whole folder.
        dir = temp.getFile().getSiblingFile("capture-fixtures-"
                                            + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        dir.createDirectory();
    }
    void TearDown() override
    {
        // The processor override is set through a free function, not on a slot, so it would
        // outlast the test that set it and make later captures fail. GoogleTest runs TearDown
        // after a failed ASSERT too, so it is undone here and not at the end of the test.
        virn::overrideCaptureCpuSupport(-1);
        dir.deleteRecursively();
    }

    // Writes the content as it is, replacing a file of the same name, for captures that must be
    // malformed in a way writeScaleCapture is not asked for.
    juce::File text(const juce::String& name, const juce::String& content)
    {
        auto f = dir.getChildFile(name);
        f.replaceWithText(content);
        return f;
    }
};

// Each check in its order: a file that fails an earlier check reports that one, whatever
// else is wrong with it.
TEST_F(CaptureFiles, PreparationReportsTheFirstFailedCheck)
{
    const auto good = fakes::writeScaleCapture(dir, "good.nam", "{}");
    dir.getChildFile("folder.nam").createDirectory();
    struct Case
    {
        juce::File file;
        juce::String message;
    };
    // Several rows carry more than one fault, which is what pins the order: capture.txt holds
    // "{}", which also lacks an architecture, yet the extension is reported. A folder named like a
    // capture counts as not found, and an empty juce::File leaves nothing after the colon. The
    // rate 7999.5 lies just under the 8 kHz limit. The sound capture comes last and must give no
    // error.
    const Case cases[] = {
        { dir.getChildFile("missing.nam"), "File not found: " + dir.getChildFile("missing.nam").getFullPathName() },
        { dir.getChildFile("folder.nam"), "File not found: " + dir.getChildFile("folder.nam").getFullPathName() },
        { juce::File(), "File not found: " },
        { text("capture.txt", "{}"), "That isn't a .nam capture file." },
        { text("broken.nam", "{\"architecture\": "), "This .nam file is damaged (not valid JSON)." },
        { text("trailing.nam", "{\"architecture\": 1, \"config\": 2} extra"),
          "This .nam file is damaged (not valid JSON)." },
        { text("comment.nam", "// note\n{\"architecture\": 1, \"config\": 2}"),
          "This .nam file is damaged (not valid JSON)." },
        { text("array.nam", "[]"), "This file isn't a neural model (no architecture/config)." },
        { text("object.nam", "{}"), "This file isn't a neural model (no architecture/config)." },
        { text("noconfig.nam", "{\"architecture\": \"ScaleTestModel\"}"),
          "This file isn't a neural model (no architecture/config)." },
        { fakes::writeScaleCapture(dir, "future.nam", "{}", {}, "9.0.0"),
          "Couldn't load this capture: Model config is an unsupported version 9.0.0." },
        { fakes::writeScaleCapture(dir, "empty-model.nam", "{\"empty\": true}"),
          "Couldn't load this capture: No model was made for architecture: ScaleTestModel" },
        { fakes::writeScaleCapture(dir, "fast.nam", "{}", "\"sample_rate\": 1e20"),
          "Couldn't load this capture: The model's training sample rate (1e+20 Hz) is outside the supported 8 kHz to "
          "384 kHz" },
        { fakes::writeScaleCapture(dir, "slow.nam", "{}", "\"sample_rate\": 7999.5"),
          "Couldn't load this capture: The model's training sample rate (7999.5 Hz) is outside the supported 8 kHz to "
          "384 kHz" },
        { fakes::writeScaleCapture(dir, "nan.nam", "{\"nan\": true}"),
          "This capture produces invalid audio (NaN) and was not loaded." },
        { good, {} },
    };
    NamSlot slot;
    for (const auto& c : cases)
    {
        NamSlot::Prepared p;
        slot.prepareCapture(p, c.file);
        EXPECT_EQ(p.error, c.message) << c.file.getFullPathName();
        EXPECT_EQ(p.model == nullptr, c.message.isNotEmpty());
        if (c.message.isNotEmpty())
        {
            // A refused file must leave the record at its defaults, even when the failure comes
            // late, as with the NaN capture, whose JSON and model were already accepted.
            EXPECT_EQ(p.info, virn::CaptureInfo {});
        }
    }

    // Only the prefix and the family name are compared here, so the wording between them may
    // change without breaking the test.
    auto unregistered = text("other-family.nam",
                             R"({"version": "0.5.4", "architecture": "NoSuchFamily", "config": {}, "weights": []})");
    NamSlot::Prepared p;
    slot.prepareCapture(p, unregistered);
    EXPECT_TRUE(p.error.startsWith("Couldn't load this capture: ")) << p.error;
    EXPECT_TRUE(p.error.contains("NoSuchFamily"));

    // Without AVX2 every capture fails, but only after the file checks.
    virn::overrideCaptureCpuSupport(0);
    // The same Prepared is used for all the calls from here on, so each call has to replace the
    // error left by the one before. The good file now fails, while array.nam and missing.nam still
    // give their file messages: the processor check comes after those.
    slot.prepareCapture(p, good);
    EXPECT_TRUE(p.error.startsWith("This computer's processor doesn't support AVX2, which VIRN needs"));
    slot.prepareCapture(p, dir.getChildFile("array.nam"));
    EXPECT_EQ(p.error, "This file isn't a neural model (no architecture/config).");
    slot.prepareCapture(p, dir.getChildFile("missing.nam"));
    EXPECT_TRUE(p.error.startsWith("File not found: "));
}

// Checks both ways a load can fail to bring a model: a file that is refused, and a Prepared that
// was never filled.
TEST_F(CaptureFiles, AFailedLoadKeepsWhatTheSlotPlayed)
{
    NamSlot slot;
    juce::String error;
    slot.loadCapture(error, fakes::writeScaleCapture(dir, "first.NAM", "{\"gain\": 2}"));
    ASSERT_TRUE(error.isEmpty()) << error; // upper-case extension passes
    // Clears the pending swap of the first load. Without this step swapPending would still be true
    // below, and the checks could not tell a leftover from a swap wrongly started by the bad file.
    slot.tryTakeOver();
    slot.loadCapture(error, text("bad.nam", "nope"));
    EXPECT_EQ(error, "This .nam file is damaged (not valid JSON).");
    virn::CaptureInfo info;
    slot.copyCaptureInfo(info);
    EXPECT_EQ(info.name, "first");
    EXPECT_FALSE(slot.swapPending);

    // This one holds neither a model nor an error text, so installPrepared has no reason to pass
    // on and must supply the general message itself.
    NamSlot::Prepared empty;
    slot.installPrepared(error, empty);
    EXPECT_EQ(error, "Couldn't load this capture.");
    EXPECT_FALSE(slot.swapPending);
}

TEST_F(CaptureFiles, DisplayRecordFollowsMetadataCatalogueAndNames)
{
    struct Case
    {
        juce::String fileName, extra;
        juce::String name, modeledBy;
        bool fullRig, cabInName;
    };
    // A name that isn't text, such as 42, falls back to the file name without its extension. The
    // gear type is compared without regard to case, and "full-rig" counts like "Full Rig", but
    // "amp + cab" with its plus sign is no match. A cab in the file name counts only when no gear
    // type is given: the typed row says "amp" and gets false. The bracketed credit is cut from the
    // name only after a space, though both spellings set modeledBy.
    const Case cases[] = {
        { "plain.nam", {}, "plain", {}, false, false },
        { "meta.nam", R"("metadata": {"name": "Meta Amp", "modeled_by": "Someone", "gear_type": "Full Rig"})",
          "Meta Amp", "Someone", true, false },
        { "numbername.nam", R"("metadata": {"name": 42, "gear_type": "full-rig"})", "numbername", {}, true, false },
        { "ampcab.nam", R"("metadata": {"gear_type": "AMP CAB"})", "ampcab", {}, true, false },
        { "notfull.nam", R"("metadata": {"gear_type": "amp + cab"})", "notfull", {}, false, false },
        { "Plexi (Amp+Cab).nam", {}, "Plexi (Amp+Cab)", {}, false, true },
        { "typed (amp+cab).nam", R"("metadata": {"gear_type": "amp"})", "typed (amp+cab)", {}, false, false },
        { "Crunch Lead (Vera Rinn).nam", {}, "Crunch Lead", "Captured by VIRN", false, false },
        { "Crunch(Vera Rinn).nam", {}, "Crunch(Vera Rinn)", "Captured by VIRN", false, false },
    };
    NamSlot slot;
    for (const auto& c : cases)
    {
        NamSlot::Prepared p;
        slot.prepareCapture(p, fakes::writeScaleCapture(dir, c.fileName, "{}", c.extra));
        ASSERT_TRUE(p.error.isEmpty()) << p.error;
        EXPECT_EQ(p.info.name, c.name) << c.fileName;
        EXPECT_EQ(p.info.modeledBy, c.modeledBy) << c.fileName;
        EXPECT_EQ(p.info.fullRig, c.fullRig) << c.fileName;
        EXPECT_EQ(p.info.cabInName, c.cabInName) << c.fileName;
        EXPECT_EQ(p.info.architecture, "ScaleTestModel");
        EXPECT_EQ(p.info.version, "0.5.4");
        EXPECT_EQ(p.info.modelClass, "A1");
        EXPECT_EQ(p.info.path, dir.getChildFile(c.fileName).getFullPathName());
    }

    // A catalogue title names the capture and skips the credit rule; an empty title does not.
    dir.getChildFile("catalog.json").replaceWithText(R"({"files": {
        "Titled (Vera Rinn).nam": {"title": "Catalogue Title", "category": "Drive"},
        "Untitled (Vera Rinn).nam": {"title": "", "category": "Clean", "gear": "Combo"}}})");
    // The catalogue is written only after the loop, so the rows above were prepared without one
    // beside them.
    NamSlot::Prepared p;
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "Titled (Vera Rinn).nam", "{}"));
    EXPECT_EQ(p.info.name, "Catalogue Title");
    EXPECT_EQ(p.info.modeledBy, "");
    EXPECT_EQ(p.info.category, "Drive");
    // An empty title counts as none, so the name and credit come from the file name again, while
    // the other fields of the same entry, here the gear, still apply.
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "Untitled (Vera Rinn).nam", "{}"));
    EXPECT_EQ(p.info.name, "Untitled");
    EXPECT_EQ(p.info.modeledBy, "Captured by VIRN");
    EXPECT_EQ(p.info.gear, "Combo");

    // This file has no entry in the catalogue, which is still in the folder. The slimmable flag of
    // its config is what moves the class from A1 to A2.
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "slim.nam", "{\"slimmable\": true}"));
    EXPECT_TRUE(p.info.slimmable);
    EXPECT_EQ(p.info.modelClass, "A2");
}

TEST_F(CaptureFiles, LevelsRateAndLoudnessGain)
{
    struct Case
    {
        juce::String extra;
        double rate;
        bool loudnessKnown;
        float gain;
    };
    // The gain brings a capture to a loudness of -18: for 20 it is 10^((-18 - 20) / 20) = 10^-1.9,
    // about 0.012589. It is held between 0.01 and 30: -60 would need 10^2.1, about 126, and gets
    // 30, while 200 would need 10^-10.9 and gets 0.01. Without a stated loudness the gain is 1,
    // and without a stated rate the capture counts as 48 kHz.
    const Case cases[] = {
        { {}, 48000.0, false, 1.0f },
        { R"("sample_rate": 44100, "metadata": {"loudness": -18})", 44100.0, true, 1.0f },
        { R"("metadata": {"loudness": 20, "input_level_dbu": 12.5})", 48000.0, true, 0.012589f },
        { R"("metadata": {"loudness": -60})", 48000.0, true, 30.0f },
        { R"("metadata": {"loudness": 200})", 48000.0, true, 0.01f },
        { R"("sample_rate": 384000)", 384000.0, false, 1.0f }, // the highest rate taken
        { R"("sample_rate": 8000)", 8000.0, false, 1.0f },     // the lowest
    };
    NamSlot slot;
    int i = 0;
    for (const auto& c : cases)
    {
        NamSlot::Prepared p;
        slot.prepareCapture(p, fakes::writeScaleCapture(dir, "levels" + juce::String(i++) + ".nam", "{}", c.extra));
        ASSERT_NE(p.model, nullptr) << p.error;
        EXPECT_EQ(p.info.sampleRate, c.rate);
        EXPECT_EQ(p.info.loudnessKnown, c.loudnessKnown);
        EXPECT_NEAR(p.model->loudnessGain, c.gain, 1e-5f) << c.extra;
    }
    NamSlot::Prepared p;
    // The files are numbered by their row from 0, so this is the third row, the one with the input
    // level. Reordering the table breaks this lookup.
    slot.prepareCapture(p, dir.getChildFile("levels2.nam"));
    EXPECT_TRUE(p.info.inputLevelKnown);
    EXPECT_EQ(p.info.inputLevelDbu, 12.5);
    // 12.5 has an exact binary form in float and double alike, so plain equality holds in both
    // places.
    EXPECT_EQ(p.model->inputLevelDbu, 12.5f);
}

// The oversampling factor counts the main model with its extra instances: three extras give 4, one
// gives 2. A set that can't be completed is dropped whole, which shows as an empty list and the
// factor 0, while the capture itself still loads.
TEST_F(CaptureFiles, ExtraInstancesComeAllOrNone)
{
    NamSlot slot;
    NamSlot::Prepared p;
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "osx.nam", "{}"));
    EXPECT_EQ(p.model->extraInstances.size(), 3u);
    EXPECT_EQ(p.model->oversamplingFactor, 4);

    slot.maxExtraInstances = 1;
    slot.prepareCapture(p, dir.getChildFile("osx.nam"));
    EXPECT_EQ(p.model->extraInstances.size(), 1u);
    EXPECT_EQ(p.model->oversamplingFactor, 2);

    // Build 1 is the main model, 2 to 4 the extra instances: the third one fails.
    slot.maxExtraInstances = 3;
    // The captures prepared above were counted too. Without starting again from zero,
    // "failOnBuild" 4 would not fall on the third extra instance.
    fakes::resetBuildCount();
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "third-fails.nam", "{\"failOnBuild\": 4}"));
    ASSERT_NE(p.model, nullptr) << p.error;
    EXPECT_TRUE(p.model->extraInstances.empty());
    EXPECT_EQ(p.model->oversamplingFactor, 0);
}

// A whistle tracker holds large buffers: only a slot with noise guards that holds a capture has
// one, set up for the rate the slot is prepared at.
TEST_F(CaptureFiles, OnlyASlotWithACaptureHasAWhistleTracker)
{
    const auto file = fakes::writeScaleCapture(dir, "whistle.nam", "{\"gain\": 1.0}");
    NamSlot slot, unguarded;
    slot.noiseGuardsEnabled = true;
    // Both slots get the same settings and rate, so the noise guard flag is the only difference
    // that can explain why one has a tracker and the other none.
    for (auto* s : { &slot, &unguarded })
    {
        s->maxExtraInstances = 0;
        s->prepare(48000.0, 128);
    }
    EXPECT_EQ(slot.whistle, nullptr);
    juce::String error;
    slot.loadCapture(error, file);
    ASSERT_TRUE(error.isEmpty()) << error;
    ASSERT_NE(slot.whistle, nullptr);
    EXPECT_TRUE(slot.whistle->isSetUp());
    EXPECT_EQ(slot.whistle->setUpRate(), 48000.0);
    // Preparing again at another rate must set the tracker up anew although no capture is loaded
    // in between. At 96 kHz an FFT of 32768 points has bins about 2.9 Hz apart.
    slot.prepare(96000.0, 128);
    ASSERT_NE(slot.whistle, nullptr);
    EXPECT_EQ(slot.whistle->setUpRate(), 96000.0);
    EXPECT_EQ(slot.whistle->getFftSize(), 32768);
    unguarded.loadCapture(error, file);
    ASSERT_TRUE(error.isEmpty()) << error;
    EXPECT_EQ(unguarded.whistle, nullptr);
}

TEST_F(CaptureFiles, ProbesOfALinearModel)
{
    NamSlot slot;
    // The switches must be set before prepareCapture, since the probe results are stored in the
    // model it prepares.
    slot.gainProbeEnabled = true;
    slot.noiseGuardsEnabled = true;
    slot.maxExtraInstances = 0;
    NamSlot::Prepared p;
    slot.prepareCapture(p, fakes::writeScaleCapture(dir, "linear.nam", "{\"gain\": 0.7}"));
    ASSERT_NE(p.model, nullptr) << p.error;
    // The six points stand for drives of -18 to 12 dB in steps of 6. A linear model passes each dB
    // of drive straight on, so the makeup is the drive with its sign turned. The model's own gain
    // of 0.7 does not show in these values.
    const float expected[6] = { 18, 12, 6, 0, -6, -12 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(p.model->makeupDb[i], expected[i], 0.01f) << i;
    EXPECT_TRUE(p.model->hasSaturation);
    for (float s : p.model->saturationDb)
        EXPECT_NEAR(s, 0.0f, 0.01f);

    juce::String error;
    slot.installPrepared(error, p);
    slot.tryTakeOver();
    struct Case
    {
        float drive, db;
    };
    // Between two points the makeup is interpolated: -15 lies halfway between -18 and -12, so it
    // gets 15, halfway between 18 and 12. Drives outside the range take the nearest end, so -30
    // gives 18 and 20 gives -12. NaN also gives the value of the top end, so it never reaches the
    // audio gain as NaN.
    for (const Case c : { Case { -18, 18 }, Case { -15, 15 }, Case { -30, 18 }, Case { 12, -12 }, Case { 20, -12 },
                          Case { NAN, -12 }, Case { 3, -3 } })
        EXPECT_NEAR(slot.makeupGainDb(c.drive), c.db, 0.01f) << c.drive;

    // A slot without the probes carries zeros.
    NamSlot plain;
    // The Prepared still held the probed model, so the zeros also show that nothing of it is
    // carried over into a new preparation.
    plain.prepareCapture(p, dir.getChildFile("linear.nam"));
    for (float m : p.model->makeupDb)
        EXPECT_EQ(m, 0.0f);
    EXPECT_FALSE(p.model->hasSaturation);
}

TEST(CaptureProbes, ChordFollowsItsDefinition)
{
    // Writes the chord out as a plain sum: three strings of up to 24 decaying partials each,
    // leaving out those above 0.45 of the rate. At 8 kHz the limit is 3600 Hz, so the 164.81 Hz
    // string stops at partial 21 (3461 Hz), as partial 22 would lie at 3626 Hz. At 48 kHz all 24
    // fit for each string.
    const auto reference = [](int j, double fs) {
        const double f0[3] = { 82.41, 123.47, 164.81 }, phase[3] = { 0.0, 1.3, 2.6 };
        float v = 0.0f;
        for (int s = 0; s < 3; ++s)
            for (int h = 1; h <= 24 && h * f0[s] <= 0.45 * fs; ++h)
            {
                const double t = j / fs;
                v += static_cast<float>(std::sin(2 * M_PI * h * f0[s] * t + 0.7 * h + phase[s])
                                        * std::exp(-(0.5 * h + 3) * t) / h);
            }
        return v;
    };
    for (double fs : { 8000.0, 48000.0 })
    {
        const auto chord = virn::probeChord(1000, fs);
        ASSERT_EQ(chord.size(), 1000u);
        // Steps of 37 reach both the first sample and the last one, since 27 * 37 = 999.
        for (int j = 0; j < 1000; j += 37)
            EXPECT_NEAR(chord[static_cast<size_t>(j)], reference(j, fs), 1e-5f) << fs << " " << j;
    }
    EXPECT_EQ(static_cast<int>(0.45 * 48000), 21600);
}

// A memoryless soft clipper: how deep it saturates follows its drive.
class ClipperModel : public nam::DSP
{
public:
    explicit ClipperModel(float driveIn) : nam::DSP(1, 1, 48000.0), drive(driveIn) {}
    void process(float** input, float** output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[0][i] = std::tanh(drive * input[0][i]);
    }
    float drive;
};

// The probes remember results per network, rate, block and slim setting: a key that differs in
// any of them measures again, and an unknown network is never remembered.
TEST(CaptureProbes, RememberedResultsBelongToTheirNetworkAndSettings)
{
    ClipperModel soft(1.0f), hard(8.0f);
    float direct[virn::kSaturationPoints], hardDirect[virn::kSaturationPoints];
    virn::measureSaturationDepth(soft, 48000.0, 256, direct);
    virn::measureSaturationDepth(hard, 48000.0, 256, hardDirect);
    // Everything below tells a remembered result from a fresh one by this gap, so the test stops
    // here if the two clippers measure too much alike.
    ASSERT_GT(hardDirect[4], direct[4] + 1.0f) << "the two clippers saturate apart";

    const std::vector<float> weights { 0.25f, -1.5f, 2.0f };
    const auto network = virn::networkFingerprint("Clipper", "{\"drive\":1}", weights);
    const virn::ProbeKey key { network, 48000.0, 256, false };
    float first[virn::kSaturationPoints], again[virn::kSaturationPoints];
    virn::measureSaturationDepthOnce(key, soft, first);
    // Handed another model under the same key, the remembered result comes back: nothing but the
    // key is looked at, which is why the key holds everything the result follows from.
    virn::measureSaturationDepthOnce(key, hard, again);
    for (int i = 0; i < virn::kSaturationPoints; ++i)
    {
        EXPECT_EQ(first[i], direct[i]) << i;
        EXPECT_EQ(again[i], direct[i]) << i;
    }

    auto otherWeights = weights;
    // Moves one weight by the smallest step a float can take, so a fingerprint that rounds the
    // weights would show up.
    otherWeights[1] = std::nextafter(otherWeights[1], 0.0f);
    // Each row changes one thing. The third moves a letter from the architecture to the config, so
    // the two joined together read the same as before; the fingerprint has to keep them apart.
    const virn::ProbeKey others[] = {
        { virn::networkFingerprint("Clipper", "{\"drive\":1}", otherWeights), 48000.0, 256, false },
        { virn::networkFingerprint("Clipper", "{\"drive\":2}", weights), 48000.0, 256, false },
        { virn::networkFingerprint("Clippe", "r{\"drive\":1}", weights), 48000.0, 256, false },
        { network, 44100.0, 256, false },
        { network, 48000.0, 512, false },
        { network, 48000.0, 256, true },
        { 0, 48000.0, 256, false },
    };
    for (const auto& other : others)
    {
        float measured[virn::kSaturationPoints];
        virn::measureSaturationDepthOnce(other, hard, measured);
        // The tolerance leaves room for the other rates and block sizes. It is still narrow
        // enough: the soft clipper's remembered value lies more than 1 below, so it could not pass
        // for a fresh one.
        EXPECT_NEAR(measured[4], hardDirect[4], 0.5f) << "measured anew";
    }
    // The unknown network was measured and not kept: the soft clipper measures as itself.
    float unknown[virn::kSaturationPoints];
    // The loop above has just measured the hard clipper under this same key. Had that been kept,
    // its value would come back here in place of the soft one.
    virn::measureSaturationDepthOnce({ 0, 48000.0, 256, false }, soft, unknown);
    EXPECT_EQ(unknown[4], direct[4]);
}

} // namespace

namespace
{
// Joins the pieces in a std::string with its space reserved, since the callers ask for up to
// 100000 repeats and appending to a juce::String looks for its end each time.
juce::String repeated(const juce::String& piece, int times)
{
    const auto one = piece.toStdString();
    std::string s;
    s.reserve(one.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        s += one;
    return juce::String(s);
}
// A clipper whose reset keeps a trace of what it played: a bias that grows with every sample
// through it, so that its passes depend on what ran before them.
class RememberingModel : public nam::DSP
{
public:
    RememberingModel() : nam::DSP(1, 1, 48000.0) {}
    void process(float** input, float** output, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            output[0][i] = std::tanh(3.0f * input[0][i]) + bias;
            bias += 1e-6f * std::abs(input[0][i]);
        }
    }
    // Nothing in this class sets the bias back, so a reset of the base class leaves it as it is.
    float bias = 0.0f;
};

// The saturation probe's passes played side by side on copies of one network give exactly what
// they give one after the other on the network itself: on a memoryless clipper and on the real
// capture's network (whose resets refill its histories with the settled input). Copies that carry
// state through a reset are refused and leave the result alone.
TEST(CaptureProbes, PassesOnCopiesGiveWhatTheModelGives)
{
    ClipperModel model(3.0f), a(3.0f), b(3.0f), c(3.0f);
    float alone[virn::kSaturationPoints], onCopies[virn::kSaturationPoints];
    virn::measureSaturationDepth(model, 48000.0, 256, alone);
    ASSERT_TRUE(virn::measureSaturationDepthOnCopies({ &a, &b, &c }, 48000.0, 256, onCopies));
    for (int i = 0; i < virn::kSaturationPoints; ++i)
        EXPECT_EQ(onCopies[i], alone[i]) << i;

    RememberingModel r1, r2;
    float untouched[virn::kSaturationPoints];
    // The mark -99 is no result of the probe, so finding it afterwards shows that the refused call
    // wrote nothing there.
    std::fill(std::begin(untouched), std::end(untouched), -99.0f);
    EXPECT_FALSE(virn::measureSaturationDepthOnCopies({ &r1, &r2 }, 48000.0, 256, untouched));
    EXPECT_EQ(untouched[0], -99.0f);

    // The checks above need no file and have run by now; only the part with the real network is
    // skipped where the capture is absent.
    const std::filesystem::path real =
        std::filesystem::path(VIRN_TESTDATA_DIR) / "captures" / "pantheon-od1-bal-up-a1.nam";
    if (!std::filesystem::exists(real))
        GTEST_SKIP() << "no real capture at " << real;
    nam::ModelFileData data;
    // Loading also fills data, from which the copies are then built with the same flag and without
    // reading the file again.
    auto network = nam::load_model_file(real, data, nam::kLoadFlagOverrideWarmUpDefault);
    ASSERT_NE(network, nullptr);
    std::vector<std::unique_ptr<nam::DSP>> copies;
    std::vector<nam::DSP*> pointers;
    for (int i = 0; i < 3; ++i)
    {
        copies.push_back(nam::create_model(data, nam::kLoadFlagOverrideWarmUpDefault));
        // The pointers own nothing. They stay valid because copies outlives the measurement and a
        // growing vector moves only the unique_ptrs, not the models they hold.
        pointers.push_back(copies.back().get());
    }
    network->reset_and_warm_up(48000.0, 128);
    float realAlone[virn::kSaturationPoints], realOnCopies[virn::kSaturationPoints];
    virn::measureSaturationDepth(*network, 48000.0, 128, realAlone);
    ASSERT_TRUE(virn::measureSaturationDepthOnCopies(pointers, 48000.0, 128, realOnCopies));
    for (int i = 0; i < virn::kSaturationPoints; ++i)
        EXPECT_EQ(realOnCopies[i], realAlone[i]) << i;
}

} // namespace

// Capture files made to crash the program (nesting far deeper than the stack allows for a
// tree walk) or to keep its preparation busy for hours (an absurd training rate): each gets a
// message and the slot keeps what it played. A hostile catalogue beside a good capture is
// passed over, and the choices file next to the settings with it.
TEST_F(CaptureFiles, HostileFilesAreRefusedAndTheSlotKeepsItsCapture)
{
    const int deep = 100000;
    // Ends right after "sample_rate": so that a case completes it with a number and the closing
    // brace, as in lstm + "1e9}".
    const juce::String lstm =
        R"({"version": "0.5.4", "architecture": "LSTM", "config": {"num_layers": 1, "input_size": 1, )"
        R"("hidden_size": 1}, "weights": [)"
        + repeated("0.1, ", 15) + "0.1], \"sample_rate\": ";
    struct Case
    {
        juce::File file;
        juce::String message;
    };
    const Case cases[] = {
        { fakes::writeScaleCapture(dir, "deep-metadata.nam", "{}",
                                   "\"metadata\": " + repeated("{\"a\": ", deep) + "1" + repeated("}", deep)),
          "This .nam file is damaged (nested deeper than any capture)." },
        { fakes::writeScaleCapture(dir, "deep-config.nam",
                                   "{\"x\": " + repeated("[", deep) + repeated("]", deep) + "}"),
          "This .nam file is damaged (nested deeper than any capture)." },
        { text("lstm-fast.nam", lstm + "1e9}"),
          "Couldn't load this capture: The model's training sample rate (1e+09 Hz) is outside the supported 8 kHz "
          "to 384 kHz" },
        { text("linear-slow.nam", R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, )"
                                  R"("bias": false}, "weights": [1.0], "sample_rate": 1})"),
          "Couldn't load this capture: The model's training sample rate (1 Hz) is outside the supported 8 kHz to "
          "384 kHz" },
    };
    NamSlot slot;
    juce::String error;
    slot.loadCapture(error, fakes::writeScaleCapture(dir, "first.nam", "{\"gain\": 2}"));
    ASSERT_TRUE(error.isEmpty()) << error;
    slot.tryTakeOver();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        slot.loadCapture(error, c.file);
        EXPECT_EQ(error, c.message);
        virn::CaptureInfo info;
        slot.copyCaptureInfo(info);
        EXPECT_EQ(info.name, "first");
        EXPECT_FALSE(slot.swapPending);
    }

    const auto folder = dir.getChildFile("catalogued");
    folder.createDirectory();
    // The catalogue sits in a folder of its own, so it can't affect the other cases. Its nesting
    // must cost the good capture only the catalogue's details, not the load.
    folder.getChildFile("catalog.json").replaceWithText(repeated("[", deep) + repeated("]", deep));
    slot.loadCapture(error, fakes::writeScaleCapture(folder, "beside.nam", "{}"));
    EXPECT_TRUE(error.isEmpty()) << error;
}

// A capture listed or chosen, then swapped for a named pipe or a device before it loads, is
// refused at once: opening the pipe would hold the loader until some writer came.
TEST_F(CaptureFiles, APipeOrDeviceSwappedInForACaptureIsRefusedUnopened)
{
    NamSlot slot;
    juce::String error;
    slot.loadCapture(error, fakes::writeScaleCapture(dir, "first.nam", "{\"gain\": 2}"));
    ASSERT_TRUE(error.isEmpty()) << error;
    slot.tryTakeOver();

    const auto listed = fakes::writeScaleCapture(dir, "listed.nam", "{}");
    ASSERT_TRUE(virn::test::swapInPipe(listed));
    const auto device = dir.getChildFile("device.nam");
    // Reading this device never comes to an end, so a loader that opened it and read to the end
    // would not return.
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));
    for (const auto& file : { listed, device })
    {
        SCOPED_TRACE(file.getFileName());
        NamSlot::Prepared p;
        ASSERT_TRUE(virn::test::returnsBesidePipe(listed, [&] { slot.prepareCapture(p, file); }))
            << "the load waited on the pipe";
        EXPECT_EQ(p.error, "This .nam file can't be read (it isn't a plain file).");
        EXPECT_EQ(p.model, nullptr);
        // Installing the refused Prepared as well shows that its missing model can't displace the
        // capture already playing.
        slot.installPrepared(error, p);
        virn::CaptureInfo info;
        slot.copyCaptureInfo(info);
        EXPECT_EQ(info.name, "first");
        EXPECT_FALSE(slot.swapPending);
    }
}

// A file far larger than any capture, named .nam (a recording, a disk image, a capture padded
// with hundreds of megabytes), is refused without being read: parsing it would hold the loader
// for seconds and take gigabytes. A capture of exactly the largest size still loads.
TEST_F(CaptureFiles, AFileLargerThanAnyCaptureIsRefusedUnread)
{
    // Grows a file to an exact size with spaces, which JSON allows after the last value, so the
    // padded capture still parses and size is the only thing that differs.
    const auto padTo = [](const juce::File& file, juce::int64 size) {
        juce::FileOutputStream out(file); // appends
        const juce::String spaces = juce::String::repeatedString(" ", 1 << 20);
        // The stream's position starts at the end of the existing text, so it counts the whole
        // file. The last write is cut to what remains, so the file doesn't overshoot by part of a
        // 1 MiB block.
        while (out.getPosition() < size)
            out.write(spaces.toRawUTF8(), size_t(juce::jmin(juce::int64(1) << 20, size - out.getPosition())));
        // The stream buffers its writes, so the size on disk is right only after this.
        out.flush();
        return out.getStatus().wasOk() && file.getSize() == size;
    };
    const auto atLimit = fakes::writeScaleCapture(dir, "at-limit.nam", "{}");
    const auto overLimit = fakes::writeScaleCapture(dir, "over-limit.nam", "{}");
    ASSERT_TRUE(padTo(atLimit, NamSlot::kMaxCaptureFileBytes));
    // One byte over the limit is enough to be refused, while the file of exactly the limit is
    // loaded at the end of the test.
    ASSERT_TRUE(padTo(overLimit, NamSlot::kMaxCaptureFileBytes + 1));

    NamSlot slot;
    juce::String error;
    slot.loadCapture(error, fakes::writeScaleCapture(dir, "first.nam", "{\"gain\": 2}"));
    ASSERT_TRUE(error.isEmpty()) << error;
    slot.tryTakeOver();

    slot.loadCapture(error, overLimit);
    EXPECT_EQ(error, "This .nam file is too large to be a capture.");
    virn::CaptureInfo info;
    slot.copyCaptureInfo(info);
    EXPECT_EQ(info.name, "first");
    EXPECT_FALSE(slot.swapPending);

    NamSlot::Prepared p;
    slot.prepareCapture(p, atLimit);
    EXPECT_TRUE(p.error.isEmpty()) << p.error;
    EXPECT_NE(p.model, nullptr);
}
