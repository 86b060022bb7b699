/*
 * Checks one oscillator unit by setting its fields directly, rendering single samples and
 * comparing them with values worked out by hand. spreadUnit places the copies; tests that go on to
 * use updatePitch or noteOn call prepare first. updatePitch runs per control tick and turns a
 * frequency into phase increments, while render advances by one sample. Where a single copy is
 * rendered, dividing by gainLeft[0] undoes its panning.
 */
#include "dsp/synth/OscUnit.h"
#include "dsp/synth/DavodoWavetables.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace virn::dsp;

namespace
{

OscUnit spreadUnit(int unison, float detune, float spread)
{
    OscUnit u;
    u.unisonCount = unison;
    u.detuneCents = detune;
    u.stereoSpread = spread;
    u.applyUnisonSpread();
    return u;
}

TEST(OscUnit, UnisonSpreadPlacesTheCopies)
{
    // The count is held to 1 to 7, and unisonCount itself is overwritten with the limited value:
    // -2 becomes 1, 12 becomes 7.
    struct Case
    {
        int unison;
        int copies;
    } cases[] = { { -2, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 5, 5 }, { 7, 7 }, { 12, 7 } };
    for (const auto& c : cases)
    {
        const auto u = spreadUnit(c.unison, 10.0f, 0.8f);
        EXPECT_EQ(u.unisonCount, c.copies) << c.unison;
        EXPECT_FLOAT_EQ(u.outputGain, 1.0f / std::sqrt(float(c.copies)));
        for (int i = 0; i < c.copies; ++i)
            EXPECT_NEAR(u.gainLeft[i] * u.gainLeft[i] + u.gainRight[i] * u.gainRight[i], 1.0f, 1e-6f)
                << "constant power";
    }

    // A lone copy ignores detune and spread: despite 25 cents and full width it stays on pitch,
    // equally loud on both sides.
    const auto one = spreadUnit(1, 25.0f, 1.0f);
    EXPECT_EQ(one.detuneOffset[0], 0.0f);
    EXPECT_NEAR(one.gainLeft[0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(one.gainRight[0], 0.70710678f, 1e-6f);

    const auto seven = spreadUnit(7, 10.0f, 1.0f);
    // The copies gather towards the centre: even spacing would give -6.67 and -3.33 where -5 and
    // -2 are expected.
    const float offsets[] = { -10, -5, -2, 0, 2, 5, 10 };
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(seven.detuneOffset[i], offsets[i], 1e-4f) << i;
    // Neighbouring copies sit on opposite sides: copy 0 (x = -1) hard left, copy 1 mirrored right.
    EXPECT_NEAR(seven.gainLeft[0], 1.0f, 1e-6f);
    EXPECT_GT(seven.gainRight[1], seven.gainLeft[1]);
    EXPECT_GT(seven.gainLeft[2], seven.gainRight[2]);
    EXPECT_NEAR(seven.gainRight[6], 1.0f, 1e-6f);
}

TEST(OscUnit, BandLimitedStepsSoftenTheWrap)
{
    OscUnit u = spreadUnit(1, 0.0f, 0.0f);
    u.waveform = 0;
    // render advances the phase before it computes, so 0.985 sounds at 0.995. There a plain saw,
    // 2p - 1, gives 0.99 and the correction takes off 0.25. From 0.995 the phase wraps to 0.005,
    // where -0.99 is raised by 0.25.
    for (const auto& [before, expected] : { std::pair { 0.985f, 0.74f }, std::pair { 0.995f, -0.74f } })
    {
        u.phase[0] = before;
        u.increment[0] = 0.01f;
        float l = 0, r = 0;
        u.render(l, r);
        EXPECT_NEAR(l / u.gainLeft[0], expected, 1e-4f) << "advanced phase " << before + 0.01f;
    }
    EXPECT_NEAR(OscUnit::blep(0.5f, 0.01f), 0.0f, 0.0f);
    EXPECT_NEAR(OscUnit::blep(0.0f, 0.01f), -1.0f, 1e-6f);
    EXPECT_NEAR(OscUnit::blep(0.999999f, 0.01f), 1.0f, 1e-3f);
}

TEST(OscUnit, PulseAveragesToItsDutyCycle)
{
    OscUnit u = spreadUnit(1, 0.0f, 0.0f);
    u.waveform = 1;
    u.pulseWidth = 0.3f;
    u.phase[0] = 0.0f;
    // 2000 samples at 1/200 make ten whole periods, so no partial cycle shifts the mean.
    u.increment[0] = 1.0f / 200.0f;
    double sum = 0.0;
    for (int n = 0; n < 2000; ++n)
    {
        float l = 0, r = 0;
        u.render(l, r);
        sum += l / u.gainLeft[0];
    }
    EXPECT_NEAR(sum / 2000.0, 2 * 0.3 - 1.0, 2e-3);
}

TEST(OscUnit, PitchUpdateCapsIncrementsAndPicksTheLevelThatFits)
{
    OscUnit u = spreadUnit(3, 0.0f, 0.5f);
    u.prepare(96000.0, 1234);
    u.driftDepth = 0.0f;
    u.updatePitch(440.0f, 16, 1.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(u.increment[i], 440.0f / 96000.0f, 1e-7f);
    u.updatePitch(0.6f * 96000.0f, 16, 1.0f, 0.0f);
    EXPECT_EQ(u.increment[0], 0.45f);

    // The harmonics that fit below half the rate decide the level. At 0.5/1024 there is room for
    // 1024, enough for level 0; at 0.5/1000 just 1000 fit, so level 1 is needed.
    EXPECT_EQ(OscUnit::levelForIncrement(0.3f), 10);
    EXPECT_EQ(OscUnit::levelForIncrement(0.5f / 1024.0f), 0);
    EXPECT_EQ(OscUnit::levelForIncrement(0.5f / 1000.0f), 1);
    EXPECT_EQ(OscUnit::levelForIncrement(0.5f / 3.0f), 9);
    EXPECT_EQ(OscUnit::levelForIncrement(0.0f), 0);
}

TEST(OscUnit, TablePositionMorphsBetweenNeighbours)
{
    const float* set = DavodoWavetables::shared();
    OscUnit u = spreadUnit(1, 0.0f, 0.0f);
    u.prepare(96000.0, 7);
    u.waveform = 2;
    const float dt = 0.5f / 2000.0f; // level 1
    const int level = OscUnit::levelForIncrement(dt);
    for (const float pos : { 8.0f, 2.5f, 0.0f })
    {
        u.tablePosition = pos;
        // Starting one increment early lands the rendered sample on phase 0.25, exactly entry 512
        // of 2048, so nothing is interpolated between entries.
        u.phase[0] = 0.25f - dt;
        u.increment[0] = dt;
        float l = 0, r = 0;
        u.render(l, r);
        // The lower table stops at 7 so that t0 + 1 exists: position 8 becomes table 7 with a mix
        // of 1, which is table 8 alone.
        const int t0 = std::min(int(pos), 7);
        const float mix = pos - float(t0);
        const float a = DavodoWavetables::level(set, t0, level)[512];
        const float b = DavodoWavetables::level(set, t0 + 1, level)[512];
        EXPECT_NEAR(l / u.gainLeft[0], a + (b - a) * mix, 1e-4f) << "position " << pos;
    }
    u.wavetables = nullptr;
    // Starting from 1 shows that render writes the zero itself.
    float l = 1, r = 1;
    u.render(l, r);
    EXPECT_EQ(l, 0.0f) << "no tables, silent";
}

TEST(OscUnit, NoteOnSpreadsStartsAndScoopsFromBelow)
{
    OscUnit u = spreadUnit(7, 0.0f, 0.5f);
    u.prepare(96000.0, 99);
    u.startSpreadMs = 110.0f;
    u.scoopCents = 12.0f;
    u.noteOn();
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_GE(u.delay[i], 0);
        EXPECT_LE(u.delay[i], 10560);
        EXPECT_EQ(u.fade[i], 0.0f);
        // The scoop starts 40 % to 100 % of scoopCents below the note.
        EXPECT_LE(u.scoop[i], -4.8f + 1e-4f);
        EXPECT_GE(u.scoop[i], -12.0f - 1e-4f);
    }
    const float first = u.scoop[0];
    // 60 ms of control ticks of 16 samples at 96 kHz.
    for (int tick = 0; tick < 360; ++tick)
        u.updatePitch(220.0f, 16, 1.0f, 0.0f);
    // Dividing by the first value cancels its varying depth, leaving one time constant of decay.
    EXPECT_NEAR(u.scoop[0] / first, std::exp(-1.0f), 1e-3f);

    // A copy stays silent while its delay runs.
    u.delay[0] = 100;
    u.fade[0] = 0.0f;
    for (int n = 0; n < 50; ++n)
    {
        float l = 0, r = 0;
        u.render(l, r);
    }
    EXPECT_LT(u.fade[0], 1e-6f);
}

TEST(OscUnit, VibratoPhasesHoldWithoutVibrato)
{
    OscUnit u = spreadUnit(5, 10.0f, 0.5f);
    u.prepare(96000.0, 5);
    // Depth alone does not move the phases: with the last updatePitch argument at 0 they hold, at
    // 1 they run.
    u.vibratoDepth = 20.0f;
    const float before = u.vibratoPhase[2];
    u.updatePitch(330.0f, 16, 1.0f, 0.0f);
    EXPECT_EQ(u.vibratoPhase[2], before);
    u.updatePitch(330.0f, 16, 1.0f, 1.0f);
    EXPECT_NE(u.vibratoPhase[2], before);
}

TEST(OscUnit, SameSeedSameStart)
{
    OscUnit a, b;
    a.prepare(96000.0, 0x51ED270B);
    b.prepare(96000.0, 0x51ED270B);
    for (int i = 0; i < OscUnit::maxCopies; ++i)
    {
        EXPECT_EQ(a.phase[i], b.phase[i]);
        EXPECT_GE(a.phase[i], 0.0f);
        EXPECT_LT(a.phase[i], 1.0f);
        EXPECT_GE(a.vibratoRateFactor[i], 0.82f);
        EXPECT_LE(a.vibratoRateFactor[i], 1.18f);
    }
    OscUnit zero;
    zero.prepare(96000.0, 0);
    EXPECT_NE(zero.rngA, 0u) << "a zero seed never leaves the generator stuck";
}

} // namespace
