/*
 * Turns one stereo host-rate sample of the voice mix into the patch's finished sound. Control runs
 * through a fixed series of stages that rewrite L and R in place, so each stage hears what the
 * earlier ones left. The chiff and the pick noise are computed last and handed back through their
 * own references, outside that series. Filter memories, envelopes and generators live in the
 * engine between calls, so prepare and setupVoices must have run before the first sample.
 */
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/DavodoRandom.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
// Rational soft clipper with slope 1 at zero. At the clamp limit of 3 the curve gives 3 * 36 / 108
// = 1, so the output stays within -1 to 1 and meets the limit without a step.
float saturate(float v) noexcept
{
    v = std::clamp(v, -3.0f, 3.0f);
    return v * (v * v + 27.0f) / (9.0f * v * v + 27.0f);
}

float body(StateVariableFilter (&bank)[6][2], int channel, float x) noexcept
{
    static constexpr float weights[6] = { 0.55f, 0.75f, 0.45f, 0.5f, 0.6f, 0.35f };
    float sum = 0.0f;
    for (int j = 0; j < 6; ++j)
    {
        auto& f = bank[j][channel];
        sum += weights[j] * f.k * f.process(x).band;
    }
    return sum;
}
} // namespace

// The patch's effects after the voices, each stage only while its patch field switches it on.
void DavodoEngine::effectsChain(float x, float& L, float& R, const float* bus1, const float* bus2, float& chiff,
                                float& noiseL, float& noiseR) noexcept
{
    const auto& p = patch;
    if (bus1 != nullptr && bus2 != nullptr)
    {
        float b1[2] = { bus1[0], bus1[1] };
        float b2[2] = { bus2[0], bus2[1] };
        // The mix crossfades from the dry bus to 2.2 times the bank's output: at 0.25, three
        // quarters of the dry bus stays.
        if (p.formantMix > 0.0f)
            for (int c = 0; c < 2; ++c)
                b1[c] += p.formantMix
                         * (2.2f * formantBank.process(c, b1[c], p.formantLowGain, p.formantLowGain > 0.0f) - b1[c]);
        // A formant mode of 1 or more shuts out the body branch, even with formantMix at 0, where
        // the bank still runs but b2 passes unchanged.
        if (p.formantMode >= 1)
            for (int c = 0; c < 2; ++c)
                b2[c] += p.formantMix * (2.2f * formantBank2.process(c, b2[c], p.formantLowGain, true) - b2[c]);
        else if (p.bus2BodyMix > 0.0f)
            for (int c = 0; c < 2; ++c)
                b2[c] += p.bus2BodyMix * (body(bodyBank, c, b2[c]) - b2[c]);
        L += b1[0] + b2[0];
        R += b1[1] + b2[1];
    }

    {
        // The high part is the input minus the low part, so with both gains at 1 the two add back
        // to the input exactly. A duck amount of 0.5 at a pulse level of 0.8 leaves a gain of 0.6.
        const float lowL = duckSplitL.process(L), lowR = duckSplitR.process(R);
        const float gLow = 1.0f - p.pulse2DuckLow * pulse2Level, gHigh = 1.0f - p.pulse2DuckHigh * pulse2Level;
        L = gLow * lowL + gHigh * (L - lowL);
        R = gLow * lowR + gHigh * (R - lowR);
    }

    if (p.bodyMix > 0.0f)
    {
        L += p.bodyMix * (body(bodyBank, 0, L) - L);
        R += p.bodyMix * (body(bodyBank, 1, R) - R);
    }

    // Breath and air share this level, so it is stepped once here and not in either stage. A step
    // of 0.002 per sample is a time constant of about 500 samples.
    if (p.airNoise > 0.0f || p.breathNoise > 0.0f)
        noiseLevel += (noiseTarget - noiseLevel) * 0.002f;

    if (p.formantOn > 0.0f)
    {
        const float g = p.breathNoise * noiseLevel;
        // The breath joins the bank's input, so the formants shape it along with the sound. Two
        // draws give the channels different noise.
        const float nl = g * bipolarDraw(breathRng), nr = g * bipolarDraw(breathRng);
        const bool runLow = p.formantLowGain > 0.0f;
        L += p.formantOn * (2.2f * formantBank.process(0, L + nl, p.formantLowGain, runLow) - L);
        R += p.formantOn * (2.2f * formantBank.process(1, R + nr, p.formantLowGain, runLow) - R);
    }

    if (p.airNoise > 0.0f)
    {
        const float g = p.airNoise * noiseLevel;
        const float bl = airBandL.k * airBandL.process(bipolarDraw(airRng)).band;
        const float br = airBandR.k * airBandR.process(bipolarDraw(airRng)).band;
        L += g * (bl - airLowL.process(bl));
        R += g * (br - airLowR.process(br));
    }

    if (p.grainAmount > 0.0f)
        grainStage(x, L, R);

    if (p.flutterDepth > 0.0f)
    {
        // The test sees the value before the decrement, so a reload of 5760 (48 kHz) fires again
        // on the 5760th following call.
        if (flutterCountdown-- < 2)
        {
            flutterCountdown = int(hostRate * 0.12);
            flutterTarget = 28.0f + 14.0f * uniformDraw(flutterRng);
        }
        flutterRate += (flutterTarget - flutterRate) * 0.0002f;
        flutterPhase += float(flutterRate / hostRate);
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        // The gain swings from 1 at phase 0 down to 1 - flutterDepth at phase 0.5; a depth of 0.4
        // dips to 0.6.
        const float g = 1.0f - 0.5f * p.flutterDepth * (1.0f - std::cos(6.28318530718f * flutterPhase));
        L *= g;
        R *= g;
    }

    if (p.reverbMix > 0.0f)
        combReverb(L, R);

    if (p.rumbleLevel > 0.0f)
    {
        const float e = std::abs(L) + std::abs(R);
        // Rises with a time constant of 2000 samples and falls with one of 50000, so the rumble
        // lingers after the sound that raised it.
        rumbleEnv += (e - rumbleEnv) * (e > rumbleEnv ? 0.0005f : 0.00002f);
        if (rumbleCountdown-- < 2)
        {
            rumbleCountdown = int(hostRate * 0.15);
            rumbleTarget = 0.3f + 0.7f * uniformDraw(rumbleRng);
        }
        rumbleGain += (rumbleTarget - rumbleGain) * 0.0001f;
        const float g = std::min(1.0f, 4.0f * rumbleEnv) * p.rumbleLevel * 12.0f * rumbleGain;
        float n[2] = { bipolarDraw(rumbleRng), bipolarDraw(rumbleRng) };
        for (int c = 0; c < 2; ++c)
            for (auto& stage : rumbleLow)
                n[c] = stage[c].process(n[c]);
        L += g * n[0];
        R += g * n[1];
    }
    if (p.highPassHz > 0.0f)
    {
        // Second-order Butterworth high-pass; b0 + b1 + b0 is 0, so a constant input is removed.
        // The cutoff has to stay below half the host rate, where the tangent runs away.
        const double t = std::tan(3.14159265358979323846 * p.highPassHz / hostRate);
        const double nn = 1.0 / (1.0 + std::sqrt(2.0) * t + t * t);
        const float b0 = float(nn), b1 = float(-2.0 * nn), a1 = float(2.0 * (t * t - 1.0) * nn),
                    a2 = float((1.0 - std::sqrt(2.0) * t + t * t) * nn);
        for (int c = 0; c < 2; ++c)
        {
            float& v = c == 0 ? L : R;
            auto& s = highPassState[c];
            const float y = b0 * v + b1 * s[0] + b0 * s[1] - a1 * s[2] - a2 * s[3];
            // The older input moves on before s[0] is overwritten; the outputs in s[2] and s[3]
            // follow the same order.
            s[1] = s[0];
            s[0] = v;
            s[3] = s[2];
            s[2] = y;
            v = y;
        }
    }

    if (p.outputDriveMix > 0.0f)
    {
        const float d = std::max(p.outputDrive, 1.0f);
        // Scales the curve so that an input of 1 comes out as 1 at any drive. Past 3 the clipper
        // is already at its limit, so the norm stays 1.
        const float norm = 1.0f / saturate(std::min(d, 3.0f));
        L += (saturate(d * L) * norm - L) * p.outputDriveMix;
        R += (saturate(d * R) * norm - R) * p.outputDriveMix;
    }
    if (p.shelfDb != 0.0f)
    {
        // Only the part above the one-pole is scaled: 6 dB gives g of about 0.995, which nearly
        // doubles the highs and leaves the lows alone.
        const float g = std::pow(10.0f, p.shelfDb / 20.0f) - 1.0f;
        L += (L - shelfLowL.process(L)) * g;
        R += (R - shelfLowR.process(R)) * g;
    }
    if (p.outputLowpassHz > 0.0f)
    {
        L = outputLowL.process(L).low;
        R = outputLowR.process(R).low;
    }

    chiff = 0.0f;
    // After eight decay constants the envelope is down to about 0.0003, so the oscillator and
    // filter stop running. The initial time of 1e9 keeps the chiff silent until something restarts
    // it.
    if (chiffTime < 8.0f * chiffDecay)
    {
        chiffTime += float(1.0 / hostRate);
        chiffPitch *= chiffPitchDecay;
        float l = 0.0f, r = 0.0f;
        chiffOsc.render(l, r);
        const float band = chiffBand.process(0.5f * (l + r)).band;
        chiff = chiffBand.k * band * std::exp(-chiffTime / chiffDecay) * (1.0f - std::exp(-chiffTime / 0.003f))
                * velocity * p.chiffLevel * 2.5f;
    }

    noiseL = noiseR = 0.0f;
    if (pickNoiseTime < 8.0f * pickNoiseDecay)
    {
        pickNoiseTime += float(1.0 / hostRate);
        const float e = std::min(1.0f, pickNoiseTime / 0.003f) * std::exp(-pickNoiseTime / pickNoiseDecay) * velocity;
        const float bl = pickBandL.process(bipolarDraw(pickNoiseRng[0])).band;
        const float br = pickBandR.process(bipolarDraw(pickNoiseRng[1])).band;
        noiseL = 2.0f * pickHighL.process(bl - pickLowL.process(bl)) * pickBandL.k * e * p.pickNoiseLevel;
        noiseR = 2.0f * pickHighR.process(br - pickLowR.process(br)) * pickBandR.k * e * p.pickNoiseLevel;
    }
}

// A small comb-and-all-pass room: six damped combs per channel (the right channel's lines a
// little longer) into two all-passes, fed from a band-limited send.
void DavodoEngine::combReverb(float& L, float& R) noexcept
{
    float* channel[2] = { &L, &R };
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = reverb[c];
        const float x = *channel[c];
        auto& hp = reverbHighState[c];
        const float h = reverbLowCutPole * hp[1] + x - hp[0];
        hp[0] = x;
        hp[1] = h;
        reverbLowState[c] += (h - reverbLowState[c]) * reverbFixedCoef;
        const float u = 0.25f * reverbLowState[c];
        float sum = 0.0f;
        for (int j = 0; j < combCount; ++j)
        {
            auto& line = ch.comb[j];
            int& idx = ch.combPos[j];
            // The slot is read before it is overwritten, which makes the delay equal to the line's
            // length. The output sum takes this raw value; only the feedback passes through the
            // damping filter.
            const float d = line[(size_t)idx];
            ch.combFilter[j] += (d - ch.combFilter[j]) * reverbDampingCoef;
            line[(size_t)idx] = ch.combFilter[j] * combFeedback[j] + u;
            if (++idx >= int(line.size()))
                idx = 0;
            sum += d;
        }
        auto& ap1 = ch.allpass[0];
        auto& ap2 = ch.allpass[1];
        int& i1 = ch.allpassPos[0];
        int& i2 = ch.allpassPos[1];
        const float a = ap1[(size_t)i1];
        const float v = 0.6f * a + sum;
        ap1[(size_t)i1] = v;
        const float b = ap2[(size_t)i2];
        // The first all-pass's output, a - 0.6 * v, is folded into the second one's input here.
        const float w = 0.6f * b - 0.6f * v + a;
        ap2[(size_t)i2] = w;
        const float out = b - 0.6f * w;
        if (++i1 >= int(ap1.size()))
            i1 = 0;
        if (++i2 >= int(ap2.size()))
            i2 = 0;
        *channel[c] += patch.reverbMix * out;
    }
}

} // namespace virn::dsp
