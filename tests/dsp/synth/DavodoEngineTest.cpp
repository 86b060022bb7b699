/*
 * Checks the synth engine by reading its fields directly after set-up calls; no audio is rendered
 * here. Except in the half-band filter test, a test builds its own engine and calls prepare first,
 * which fixes the rates and leaves patch 0 set up, and then calls loadPatch, resetGlide or reset
 * and inspects what changed. Expected values are mostly recomputed from the patch table or the
 * sample rate, so retuning a patch does not break them, while changing a formula in the engine
 * does. The wavetables are the one thing engines share, and they are compared by address.
 */
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoPatches.h"
#include "dsp/synth/DavodoWavetables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <thread>

using namespace virn::dsp;

namespace
{
constexpr double pi = 3.14159265358979323846;

TEST(DavodoEngine, LoadPatchClampsAndSkipsTheCurrentPatch)
{
    auto engine = std::make_unique<DavodoEngine>();
    engine->prepare(48000.0);
    EXPECT_EQ(engine->patchIndex, 0);
    EXPECT_STREQ(engine->patch.name, "5-17 ENGINE TEST");

    // The index is clamped to the table's ends: 99 lands on the last of the fourteen patches, 13,
    // and -3 lands on 0.
    engine->loadPatch(99);
    EXPECT_EQ(engine->patchIndex, 13);
    EXPECT_STREQ(engine->patch.name, "SOLO VIOLIN");
    engine->loadPatch(-3);
    EXPECT_EQ(engine->patchIndex, 0);

    // The same index again does no set-up work: a value set-up would rewrite stays as it is.
    engine->voices[1].level = 123.0f;
    engine->loadPatch(0);
    EXPECT_EQ(engine->voices[1].level, 123.0f);
    // A different index does run the set-up, which overwrites the 123 planted above. Without this
    // step the previous check would also pass if set-up never touched the level.
    engine->loadPatch(1);
    EXPECT_FLOAT_EQ(engine->voices[1].level, davodoPatches()[1].chordVoiceLevel);
}

TEST(DavodoEngine, VoiceSetUpWeighsHarmonyVoices)
{
    auto engine = std::make_unique<DavodoEngine>();
    engine->prepare(48000.0);
    // Patches 0 and 2 sound through the plain oscillators, 4 and 12 through layers, so both set-up
    // paths are covered.
    for (const int index : { 0, 2, 4, 12 })
    {
        engine->loadPatch(index);
        const auto& p = davodoPatches()[(size_t)index];
        SCOPED_TRACE(p.name);
        for (int v = 0; v < DavodoEngine::voiceCount; ++v)
        {
            const auto& voice = engine->voices[v];
            EXPECT_EQ(voice.isHarmony, v != 0);
            EXPECT_FLOAT_EQ(voice.level, v == 0 ? 1.0f : p.chordVoiceLevel);
            EXPECT_FLOAT_EQ(voice.cutoffScale, v == 0 ? 1.0f : std::exp2(p.chordCutoffOctaves));
            for (int k = 0; k < 3; ++k)
            {
                // Harmony voices get a narrower detune than the lead: 0.8 of it here and 0.85 in
                // the layers below. An oscillator at 10 cents is set to 8 on voices 1 and up.
                EXPECT_FLOAT_EQ(voice.osc[k].detuneCents, p.osc[k].detune * (v == 0 ? 1.0f : 0.8f));
                EXPECT_EQ(voice.osc[k].unisonCount, p.osc[k].unison);
            }
            EXPECT_FLOAT_EQ(voice.ampEnv.attackMs, p.ampAttackMs);
            // One-pole coefficient whose time constant is 0.55 of the attack, with the attack
            // floored at 0.5 ms, counted at the doubled rate of 96000. A 10 ms attack gives 5.5
            // ms, or 528 samples, and a coefficient of about 0.0019.
            EXPECT_NEAR(voice.ampEnv.attackCoef,
                        1.0 - std::exp(-1.0 / (std::max(p.ampAttackMs, 0.5f) * 0.55 * 0.001 * 96000.0)), 1e-6);
            if (p.layersOn > 0)
                for (int l = 0; l < 5; ++l)
                {
                    const auto& s = p.layer[l];
                    const auto& layer = voice.layers[l];
                    EXPECT_FLOAT_EQ(layer.osc.detuneCents, s.detune * (v == 0 ? 1.0f : 0.85f));
                    EXPECT_FLOAT_EQ(layer.level, v == 0 ? s.level : s.level * s.harmonyLevel);
                    // Equal-power panning scaled so that the centre is unity: pan 0 gives an angle
                    // of pi/4 and a gain of 1 on both sides, pan -1 gives 1.414 left and 0 right.
                    // Values beyond -1 to 1 are clamped first.
                    const double angle = (0.5 * std::clamp(s.pan, -1.0f, 1.0f) + 0.5) * pi / 2;
                    EXPECT_NEAR(layer.panLeft, std::sqrt(2.0) * std::cos(angle), 1e-5);
                    EXPECT_NEAR(layer.panRight, std::sqrt(2.0) * std::sin(angle), 1e-5);
                }
        }
        // The patch's decibels are applied on top of a fixed factor of one half, so the +8 dB of
        // patch 4 becomes about 1.256.
        EXPECT_NEAR(engine->outputGain, 0.5 * std::pow(10.0, 0.05 * p.outputGainDb), 1e-5);
    }
}

TEST(DavodoEngine, PrepareDerivesItsValuesFromTheRate)
{
    // Expected results per host rate. The decimation keeps the tracker near 12 kHz (96000 / 8 =
    // 12000), and a bin is that rate over 4096. The bin and lag limits therefore match at 48 and
    // 96 kHz, while the grain ring doubles to hold the same time.
    struct Case
    {
        double rate;
        int decimation;
        double decimatedRate, binHz;
        int lastBin, minLag, maxLag;
        size_t grainRing;
    } cases[] = {
        { 44100.0, 4, 11025.0, 2.691650390625, 1003, 7, 213, 524288 },
        { 48000.0, 4, 12000.0, 2.9296875, 921, 8, 231, 524288 },
        { 96000.0, 8, 12000.0, 2.9296875, 921, 8, 231, 1048576 },
    };
    auto engine = std::make_unique<DavodoEngine>();
    // One engine goes through all the rates in turn, so a value left over from the previous
    // prepare would show up as a failure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        engine->prepare(c.rate);
        EXPECT_EQ(engine->hostRate, c.rate);
        EXPECT_EQ(engine->voiceRate, 2 * c.rate);
        const auto& t = engine->tracker.setup;
        EXPECT_EQ(t.decimation, c.decimation);
        EXPECT_DOUBLE_EQ(t.decimatedRate, c.decimatedRate);
        EXPECT_DOUBLE_EQ(t.binHz, c.binHz);
        EXPECT_EQ(t.lastBin, c.lastBin);
        EXPECT_EQ(t.minLag, c.minLag);
        EXPECT_EQ(t.maxLag, c.maxLag);
        // The note table has one entry per semitone: 50 steps above 73.416 Hz multiplies it by
        // 2^(50/12), giving about 1318.5 Hz.
        EXPECT_NEAR(t.noteHz[0], 73.416, 1e-3);   // D2
        EXPECT_NEAR(t.noteHz[50], 1318.51, 1e-2); // E6
        EXPECT_NEAR(t.analysisWindow[1474], 1.0, 1e-6);
        EXPECT_EQ(engine->grains.ring.size(), c.grainRing);
        // One mark covers 256 ring samples, so 524288 samples need 2048 marks.
        EXPECT_EQ(engine->grains.marks.size(), c.grainRing / 256);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The second channel's combs are 7.1% longer, so the two sides have different delays.
            // The length in samples is cut to a whole number before the extra one is added.
            const double f = ch == 0 ? 1.0 : 1.071;
            for (int i = 0; i < DavodoEngine::combCount; ++i)
                EXPECT_EQ(engine->reverb[ch].comb[i].size(),
                          size_t(std::trunc(DavodoEngine::combSeconds[i] * f * c.rate)) + 1);
        }
        EXPECT_NEAR(engine->dcBlockPole, std::exp(-2 * pi * 8 / c.rate), 1e-7);
        // The LFOs tick once per 8 host samples, which is 6000 times a second at 48000.
        EXPECT_NEAR(engine->lfoA.tickRate, c.rate / 8, 1e-9);
        EXPECT_FLOAT_EQ(engine->lfoB.phase, 0.37f);
        EXPECT_EQ(engine->chiffOsc.sampleRate, c.rate) << "the chiff runs at the host rate";
        EXPECT_EQ(engine->voices[2].osc[1].sampleRate, 2 * c.rate);
        // The filter coefficient is the tangent-warped value for 1000 Hz at the doubled voice
        // rate, about 0.0327 at a host rate of 48000.
        EXPECT_NEAR(engine->voices[0].mainL.g, std::tan(pi * 1000.0 / (2 * c.rate)), 1e-6);
        EXPECT_EQ(engine->voices[3].noiseSeed, 0x3C6EF372u + 393u);
        // Pitch smoothing of the current patch, at the control rate.
        EXPECT_NEAR(engine->pitchSmoothCoef, 1.0 - std::exp(-1.0 / (20.0 * 0.5 * 0.001 * c.rate / 8)), 1e-6);
    }
}

TEST(DavodoEngine, HalfBandTapsAreAWindowedHalfBandLowPass)
{
    const auto taps = HalfbandDecimator::designTaps();
    double sum = 0.0;
    for (int j = 0; j < 63; ++j)
    {
        sum += taps[(size_t)j];
        EXPECT_FLOAT_EQ(taps[(size_t)j], taps[(size_t)(62 - j)]) << "linear phase";
        // Tap 31 is the centre. Those an even distance from it, such as 29 and 33, must vanish,
        // and the centre itself is left out because it carries the largest weight.
        if (j != 31 && (j - 31) % 2 == 0)
        {
            EXPECT_NEAR(taps[(size_t)j], 0.0f, 1e-9f) << "every other tap of a half-band filter is zero";
        }
    }
    // The sum of the taps is the gain at DC, so a constant input passes unchanged.
    EXPECT_NEAR(sum, 1.0, 1e-6);
    auto gainAt = [&](double f) { // f as a fraction of the input rate
        std::complex<double> h = 0.0;
        for (int j = 0; j < 63; ++j)
            h += double(taps[(size_t)j]) * std::polar(1.0, -2 * pi * f * j);
        return std::abs(h);
    };
    // A quarter of the input rate is the Nyquist limit after halving, where a half-band response
    // passes exactly half the amplitude.
    EXPECT_NEAR(gainAt(0.25), 0.5, 1e-3);
    EXPECT_NEAR(gainAt(0.1), 1.0, 1e-3);
    // What lies above 0.36 would fold back on decimation: at 96000 in, 34560 Hz would land on
    // 13440 Hz, so it has to be gone by then.
    for (double f = 0.36; f <= 0.5; f += 0.01)
        EXPECT_LT(20 * std::log10(gainAt(f)), -80.0) << f;
}

TEST(DavodoEngine, PreparingAgainRebuildsRateBuffersAndRendersTheSameStart)
{
    auto a = std::make_unique<DavodoEngine>();
    auto b = std::make_unique<DavodoEngine>();
    a->prepare(48000.0);
    const float* tables = a->voices[0].osc[0].wavetables;
    ASSERT_EQ(tables, DavodoWavetables::shared());
    a->prepare(96000.0);
    EXPECT_EQ(a->grains.ring.size(), 1048576u);
    EXPECT_EQ(a->voices[0].osc[0].wavetables, tables) << "the tables are built once";
    // Engine a returns to 48000 after a detour while b is prepared once. Equal phases show that
    // prepare restarts them from fixed seeds and does not carry on from the earlier runs.
    a->prepare(48000.0);
    b->prepare(48000.0);
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ(a->voices[v].osc[0].phase[i], b->voices[v].osc[0].phase[i]);
            EXPECT_EQ(a->voices[v].layers[4].osc.phase[i], b->voices[v].layers[4].osc.phase[i]);
        }
    EXPECT_NE(a->voices[0].osc[0].phase[0], a->voices[1].osc[0].phase[0]) << "voices are seeded apart";
}

TEST(DavodoEngine, TwoEnginesPreparedOnTwoThreadsShareOneTableSet)
{
    auto a = std::make_unique<DavodoEngine>();
    auto b = std::make_unique<DavodoEngine>();
    std::thread ta([&] { a->prepare(48000.0); });
    std::thread tb([&] { b->prepare(96000.0); });
    // Both threads must have finished before the engines' fields are read, since prepare writes
    // them without the test holding a lock.
    ta.join();
    tb.join();
    const float* tables = DavodoWavetables::shared();
    EXPECT_EQ(a->voices[0].osc[0].wavetables, tables);
    EXPECT_EQ(b->voices[3].layers[2].osc.wavetables, tables);
    EXPECT_EQ(a->chiffOsc.wavetables, tables);
    // The set is whole: its last level is the single sine-phase fundamental of table 8.
    const float* last = DavodoWavetables::level(tables, 8, 10);
    // A sine peaks a quarter of the way through its cycle, at index 512 of 2048.
    EXPECT_NEAR(last[512], 1.0f, 1e-6f);
    EXPECT_EQ(b->grains.ring.size(), 1048576u);
    EXPECT_EQ(a->grains.ring.size(), 524288u);
}

TEST(DavodoEngine, ResetGlideNeverStartsAGlideOnASilentVoice)
{
    auto engine = std::make_unique<DavodoEngine>();
    engine->prepare(48000.0);
    // Three cases: voice 0 is an octave from its target but idle, voice 1 is equally far and
    // sounding, and voice 2 is sounding but only 0.2 semitones away. Only voice 1 may glide.
    auto& silent = engine->voices[0];
    silent.bendOffset = 1.0f;
    silent.targetPitch = 60.0f;
    silent.currentPitch = 48.0f;
    auto& sounding = engine->voices[1];
    // A NaN here must be replaced and not added to, as it would survive any sum; the equality with
    // 0 below fails for NaN.
    sounding.bendOffset = std::nanf("");
    sounding.targetPitch = 60.0f;
    sounding.currentPitch = 48.0f;
    sounding.ampEnv.noteOn();
    auto& close = engine->voices[2];
    close.bendOffset = 0.3f;
    close.targetPitch = 48.2f;
    close.currentPitch = 48.0f;
    close.ampEnv.noteOn();
    engine->resetGlide();
    EXPECT_FALSE(silent.gliding);
    EXPECT_TRUE(sounding.gliding);
    EXPECT_FALSE(close.gliding);
    for (const auto& v : engine->voices)
    {
        EXPECT_EQ(v.bendOffset, 0.0f);
        EXPECT_EQ(v.bendReference, 0.0f);
    }
}

TEST(DavodoEngine, ResetClearsRunningStateButKeepsThePatch)
{
    auto engine = std::make_unique<DavodoEngine>();
    engine->prepare(48000.0);
    // A patch other than the default, so that a reset falling back to patch 0 would be noticed.
    engine->loadPatch(6);
    engine->voices[2].note = 64;
    engine->voices[2].ampEnv.noteOn();
    engine->voices[2].ampEnv.advance();
    engine->voices[1].mainL.s[2] = 0.4f;
    engine->grains.ring[100] = 0.5f;
    engine->grains.note = 52;
    engine->reset();
    EXPECT_EQ(engine->patchIndex, 6);
    EXPECT_EQ(engine->voices[2].note, -1);
    EXPECT_EQ(engine->voices[2].ampEnv.stage, DavodoEnvelope::idle);
    EXPECT_EQ(engine->voices[2].ampEnv.level, 0.0f);
    EXPECT_EQ(engine->voices[1].mainL.s[2], 0.0f);
    EXPECT_EQ(engine->grains.ring[100], 0.0f);
    EXPECT_EQ(engine->grains.note, -1);
    // The envelope's stage and level are running state and are cleared, but its attack time comes
    // from the patch and has to stay.
    EXPECT_FLOAT_EQ(engine->voices[0].ampEnv.attackMs, davodoPatches()[6].ampAttackMs);
}

} // namespace
