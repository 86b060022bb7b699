// The DARUV EDO stage: the settings it hands each engine and the engine it chooses.
#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "stages/reverb/ReverbStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace virn;

namespace
{
struct ReverbStageRig
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    dsp::ReverbEngine current;
    dsp::LegacyReverbEngine legacy;
    std::unique_ptr<ReverbStage> stage;

    ReverbStageRig()
    {
        renderer.bindParameters(params.resolver());
        stage = std::make_unique<ReverbStage>(renderer, current, legacy, params.resolver());
    }
};
} // namespace

TEST(ReverbStage, SettingsComeFromTheParametersAndTheRigValues)
{
    ReverbStageRig rig;
    rig.params.set("slAlgo", 2.0f);
    rig.params.set("slDecay", 5.5f);
    rig.params.set("slFreeze", 1.0f);
    rig.stage->wetHighPassHz.store(120.0f);
    rig.stage->referenceDecay.store(3.0f);
    const auto s = rig.stage->settingsNow(false);
    EXPECT_EQ(s.algorithm, 2);
    EXPECT_FLOAT_EQ(s.decay, 5.5f);
    EXPECT_TRUE(s.freeze);
    EXPECT_FLOAT_EQ(s.wetHighPassHz, 120.0f);
    EXPECT_FLOAT_EQ(s.referenceDecay, 3.0f);

    // The legacy engine knows styles 6 and 0 only.
    const struct
    {
        int stored, current, legacy;
    } styles[] = { { 9, 9, 0 }, { 6, 6, 6 }, { 0, 0, 0 } };
    for (const auto& c : styles)
    {
        rig.stage->shimmerStyle.store(c.stored);
        EXPECT_EQ(rig.stage->settingsNow(false).shimmerStyle, c.current);
        EXPECT_EQ(rig.stage->settingsNow(true).shimmerStyle, c.legacy);
    }
}

TEST(ReverbStage, RunsTheLegacyEngineWhileTheRigAsksForIt)
{
    ReverbStageRig rig;
    rig.current.prepare(48000.0, 256);
    rig.legacy.prepare(48000.0, 256);
    rig.stage->prepare(48000.0, 256);
    rig.params.set("slMix", 1.0f);
    juce::AudioBuffer<float> host(2, 256);
    float l[256], r[256];
    for (bool legacy : { false, true })
    {
        rig.stage->legacyEffectsChanged(legacy);
        for (int i = 0; i < 256; ++i)
            l[i] = r[i] = 0.2f * std::sin(0.05f * float(i));
        ChainBlock block { rig.renderer, host };
        block.numSamples = 256;
        block.work[0] = l;
        block.work[1] = r;
        block.numWork = 2;
        rig.stage->process(block);
        // The current engine ran first; the legacy engine latches its type only once chosen.
        EXPECT_EQ(rig.current.latchedType(), 0);
        EXPECT_EQ(rig.legacy.voice().latchedType(), legacy ? 0 : -1);
    }
}

// The reverb's input makes up for the doubler's output gain as the doubler fades in: nothing
// while it is silent or at unity; the whole 1/g once it is fully on; the smoothstep between.
// Connected to the real doubler, whose gain is unity, the reverb's input stays untouched.
TEST(ReverbStage, DoublerCompensationFollowsTheDoublersFade)
{
    struct Case
    {
        float g, fade, expected;
    };
    const Case cases[] = {
        { 0.5f, 0.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, { 0.5f, 1.0f, 2.0f },
        { 2.0f, 1.0f, 0.5f }, { 0.5f, 0.5f, 1.5f }, { 0.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ReverbStage::doublerCompensation(c.g, c.fade), c.expected) << c.g << " " << c.fade;

    ReverbStageRig rig;
    test::ChainTestParams doublerParams;
    Doubler doubler(doublerParams.resolver());
    rig.stage->setDoubler(&doubler);
    rig.renderer.prepare(48000.0, 128);
    rig.stage->prepare(48000.0, 128);
    rig.current.prepare(48000.0, 128);
    rig.legacy.prepare(48000.0, 128);
    rig.renderer.stageFade[ChainRenderer::fadeDoubler] = 1.0f;
    juce::AudioBuffer<float> host(2, 128);
    host.clear();
    ChainBlock block { rig.renderer, host };
    block.numSamples = 128;
    block.work[0] = host.getWritePointer(0);
    block.work[1] = host.getWritePointer(1);
    block.numWork = 2;
    rig.stage->process(block);
    EXPECT_EQ(rig.stage->inputCompensation(), 1.0f);
}
