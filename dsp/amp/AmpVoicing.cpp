/*
 * Turns the amp knobs into filter settings and stage gains, then runs a block in place through
 * preamp, tone, power and output stages. Preparing only marks the design as stale; the next
 * processing call, which brings the knobs, redesigns before its first sample. The design and the
 * sample loop share the section array and map the model number alike, so a change to a model's
 * stages has to be made in both. The sag envelope carries over between blocks, while the load
 * interaction is read afresh on each call.
 */
#include "dsp/amp/AmpVoicing.h"

#include "dsp/amp/FastTanh.h"
#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
float dbToGain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }
// The floor is applied last, so it wins should the ceiling fall below it. At 48000 Hz a request
// for 30000 becomes 23520.
double limitFrequency(double f, double rate) noexcept { return std::max(5.0, std::min(f, 0.49 * rate)); }
} // namespace

void designAmpLowShelf(Biquad& out, double rate, double frequency, double gainDb) noexcept
{
    // Dividing by 40 gives the square root of the linear gain: 12 dB yields about 2.0 for a gain
    // of about 4.0.
    const double a = std::pow(10.0, gainDb / 40.0);
    designCookbookLowShelf(out, rate, limitFrequency(frequency, rate), a, shelfInvQ(a, 0.8));
}

void designAmpHighShelf(Biquad& out, double rate, double frequency, double gainDb) noexcept
{
    const double a = std::pow(10.0, gainDb / 40.0);
    // Tests the requested frequency, before limiting. At 48000 Hz matching starts at 2000 Hz, so
    // the 3800 Hz presence shelf can be matched; at 96000 Hz it starts at 4000 and that shelf is
    // not.
    const bool matched = frequency >= rate / 24.0 && std::fabs(gainDb) > 1e-6;
    designHighShelf(out, rate, limitFrequency(frequency, rate), a, shelfInvQ(a, 0.8), matched);
}

// Scaling by 0.85 both inside and outside keeps the slope at zero equal to 1 on either side, so
// the halves join without a kink.
float AmpVoicing::clip(float v) noexcept { return v >= 0.0f ? fastTanh(v) : 0.85f * fastTanh(v / 0.85f); }

void AmpVoicing::prepare(double rateOfSamples) noexcept
{
    sampleRate = rateOfSamples > 0.0 ? rateOfSamples : 48000.0;
    dirty = true;
    for (auto& s : sections)
        s.reset();
    envelope = 0.0f;
}

void AmpVoicing::design() noexcept
{
    ++designs;
    const double fs = sampleRate;
    const int m = knobs.model == 0 ? 0 : (knobs.model == 1 ? 1 : 2);
    const float g = knobs.gain / 10.0f, M = knobs.master / 10.0f;
    // A knob at 5 gives 0 and at 10 gives 1, but each voice adds its own offset: DOVUDO's mid at 5
    // still cuts 2 dB.
    const float b = (knobs.bass - 5.0f) / 5.0f, md = (knobs.mid - 5.0f) / 5.0f, t = (knobs.treble - 5.0f) / 5.0f;
    const float presenceDb = (knobs.presence - 5.0f) / 5.0f * 8.0f;

    struct Voice
    {
        double inputHp, brightF, brightDb, peakF, peakQ, peakDb;
        float preA, preB;
        double toneHp, bassF, bassA, bassB, midF, midQ, midA, midB, trebleF, trebleA, trebleB;
        float powerA, powerB, output;
    };
    static constexpr Voice voices[3] = {
        { 35, 2500, 6, 0, 0.7071, 0, 26, -4, 30, 110, 10, 0, 500, 0.6, 8, -2, 2800, 10, 1, 18, -6, 1.2589254f },
        { 90, 2000, 5, 750, 0.8, 3, 30, 6, 70, 120, 9, 0, 650, 0.8, 9, 1.5, 2600, 9, 1, 18, -3, 0.39810717f },
        { 120, 2200, 4, 1100, 0.9, 5, 30, 18, 90, 100, 9, 1, 520, 0.7, 10, -2, 2700, 9, 0, 16, -2, 0.4216965f },
    };
    const Voice& v = voices[m];

    designHighPass(sections[dcBlocker], fs, 12.0, butterworthQ);
    designHighPass(sections[inputHighPass], fs, v.inputHp, butterworthQ);
    designAmpHighShelf(sections[brightShelf], fs, v.brightF, knobs.bright ? v.brightDb : 0.0);
    if (m == 0)
        sections[voicingPeak].setIdentity();
    else
        designPeakingBiquad(sections[voicingPeak], fs, v.peakF, v.peakQ, v.peakDb);
    // Linear in decibels: DOVUDO at gain 5 gets 26 x 0.5 - 4 = 9 dB, a factor of about 2.82.
    preGain = dbToGain(v.preA * g + v.preB);

    sections[preamp2].setIdentity();
    sections[preamp3].setIdentity();
    stage2Gain = stage3Gain = 1.0f;
    if (m == 0)
        designLowPass(sections[preamp1], fs, 12000.0, 0.6);
    else if (m == 1)
    {
        designLowPass(sections[preamp1], fs, 7500.0, 0.6);
        designLowPass(sections[preamp2], fs, 6500.0, 0.6);
        stage2Gain = 3.1622777f;
    }
    else
    {
        designHighPass(sections[preamp1], fs, 220.0, 0.6);
        designLowPass(sections[preamp2], fs, 6200.0, 0.6);
        designLowPass(sections[preamp3], fs, 5200.0, 0.7);
        stage2Gain = 6.3095737f;
        stage3Gain = 2.5118864f;
    }

    designHighPass(sections[toneHighPass], fs, v.toneHp, butterworthQ);
    designAmpLowShelf(sections[bassShelf], fs, v.bassF, v.bassA * b + v.bassB);
    designPeakingBiquad(sections[midPeak], fs, v.midF, v.midQ, v.midA * md + v.midB);
    designAmpHighShelf(sections[trebleShelf], fs, v.trebleF, v.trebleA * t + v.trebleB);
    powerDrive = dbToGain(v.powerA * M + v.powerB);
    outputGain = v.output;

    designAmpHighShelf(sections[presenceShelf], fs, 3800.0, presenceDb);
    designLowPass(sections[outputLowPass], fs, std::min(16000.0, 0.45 * fs), 0.7);
}

void AmpVoicing::process(float* x, int n, const AmpKnobs& newKnobs) noexcept
{
    if (dirty || newKnobs != knobs)
    {
        knobs = newKnobs;
        dirty = false;
        design();
    }
    const int m = knobs.model == 0 ? 0 : (knobs.model == 1 ? 1 : 2);
    const float attack = static_cast<float>(std::exp(-1.0 / (0.005 * sampleRate)));
    const float release = static_cast<float>(std::exp(-1.0 / (0.12 * sampleRate)));

    // A load above the tap drives the power stage harder; a load below it deepens the sag.
    const float d = powerDrive;
    float drive = d, sag = 1.0f;
    // With the exponent at 0.25, a ratio of 4 multiplies the drive by about 1.41; a ratio of 0.25
    // doubles the sag.
    if (interaction != 1.0f)
    {
        const float r = std::clamp(interaction, 0.25f, 4.0f);
        if (r > 1.0f)
            drive = d * std::pow(r, interactionExponent);
        if (r < 1.0f)
            sag = 1.0f / std::sqrt(r);
    }
    // Brings an unsagged peak of 1 back to about 1 after the clip. The 0.6 floor caps this makeup
    // at about 1.67 when the drive is low.
    const float norm = 1.0f / std::max(std::tanh(drive), 0.6f);
    // The clip of each stage's bias, taken off again so that silence stays silent. Computed
    // here with the same clip the samples take, never folded at compile time, so that the
    // difference is exactly zero.
    const float dazuBias1 = clip(biases[0]), dazuBias2 = clip(biases[1]);
    const float zozBias1 = clip(biases[2]), zozBias2 = clip(biases[3]), zozBias3 = clip(biases[4]);

    auto* s = sections;
    for (int i = 0; i < n; ++i)
    {
        float y = s[voicingPeak].processFloat(s[brightShelf].processFloat(s[inputHighPass].processFloat(x[i])));
        y *= preGain;
        // This curve is odd, so it needs no bias correction, and it levels off towards 1 / 0.35,
        // about 2.86.
        if (m == 0)
            y = s[preamp1].processFloat(y / (1.0f + 0.35f * std::abs(y)));
        else if (m == 1)
        {
            y = s[preamp1].processFloat(clip(y + biases[0]) - dazuBias1);
            y = s[preamp2].processFloat(clip(y * stage2Gain + biases[1]) - dazuBias2);
        }
        else
        {
            y = s[preamp1].processFloat(clip(y + biases[2]) - zozBias1);
            y = s[preamp2].processFloat(clip(y * stage2Gain + biases[3]) - zozBias2);
            y = s[preamp3].processFloat(clip(0.5f * y * stage3Gain + biases[4]) - zozBias3);
        }
        y = s[trebleShelf].processFloat(
            s[midPeak].processFloat(s[bassShelf].processFloat(s[toneHighPass].processFloat(y))));

        const float e = std::abs(y);
        const float c = e > envelope ? attack : release;
        envelope = envelope * c + (1.0f - c) * e;

        // The envelope already includes this sample. The divisor uses the drive before the load
        // boost, so a high ratio pushes the clip without also raising the divisor.
        y = fastTanh(y * drive / (1.0f + 0.15f * sag * envelope * d)) * norm;
        y = s[dcBlocker].processFloat(s[outputLowPass].processFloat(s[presenceShelf].processFloat(y)));
        x[i] = y * outputGain;
    }
}

} // namespace virn::dsp
