/*
 * Runs a short modulated delay per channel and mixes it with the dry signal in place. Each input
 * sample is band-limited, emphasised, saturated and written to its line by feed; process then
 * reads the line at the swept delay, undoes the emphasis and filters the result. prepare comes
 * first, since process leaves the audio untouched while the lines are empty, and prime may then
 * fill the lines from past input before the first block.
 */
#include "dsp/modulation/ClassicChorus.h"

#include "dsp/delay/CubicDelayRead.h"
#include "dsp/filters/ShelfDesign.h"
#include "dsp/modulation/ChorusVoiceParts.h"

namespace virn::dsp
{
namespace
{
// The matched analogue high shelf at 2.2 kHz (the cookbook shelf, slope 0.8, where the
// matched design is not taken); the +6 dB and -6 dB pair is flat overall.
void emphasisShelf(Biquad& b, double rate, double gainDb)
{
    const double G = std::pow(10.0, gainDb / 20.0);
    const double c = 2200.0, Q = 0.6286796008404318;
    // Above 52.8 kHz (24 times 2200) the matched design is not even tried. Q equals 1 /
    // shelfInvQ(A, 0.8) for 6 dB of boost or cut, so another gain needs another Q here.
    const bool matched =
        c >= rate / 24.0
        && designMatchedBiquad(b, rate, MatchedKind::general, { G, std::pow(G, 0.75) * c / Q, std::sqrt(G) * c * c },
                               std::pow(G, 0.25) * c, Q);
    if (!matched)
    {
        const double A = std::pow(10.0, gainDb / 40.0);
        designCookbookHighShelf(b, rate, std::min(c, 0.49 * rate), A, shelfInvQ(A, 0.8));
    }
    b.reset();
}
} // namespace

void ClassicChorus::prepare(double newSampleRate)
{
    using namespace chorus;
    sampleRate = newSampleRate;
    for (int c = 0; c < 2; ++c)
    {
        sizeOrClearLine(line[c], static_cast<int>(0.02 * sampleRate) + 12);
        lowPass(inLp[c], sampleRate, 9000.0, 0.7071);
        emphasisShelf(emphasis[c], sampleRate, 6.0);
        lowPass(outLpA[c], sampleRate, 7500.0, 0.541);
        lowPass(outLpB[c], sampleRate, 7500.0, 1.307);
        emphasisShelf(deemphasis[c], sampleRate, -6.0);
        highPass(outHp[c], sampleRate, 120.0, 0.7071);
    }
    highPass(sideHp, sampleRate, 250.0, 0.7071);
    // A quarter turn puts the triangle at 0, which agrees with the cleared lfo, so the sweep
    // starts from its centre without a jump.
    phase = 0.25;
    lfo = 0.0f;
    // Negative marks "not started": the next process call takes depth, mix and increment straight
    // from its arguments instead of gliding to them, and the first width skips the slew limit.
    depth = -1.0f;
    width = -1.0f;
}

float ClassicChorus::feed(int c, float x) noexcept
{
    const float v = chorus::saturate(emphasis[c].processFloat(inLp[c].processFloat(x)));
    writeLine(line[c], v);
    return v;
}

void ClassicChorus::prime(const float* history, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        feed(0, history[i]);
        feed(1, history[i]);
    }
}

void ClassicChorus::process(float* const* channels, int numChannels, int n, float rate, float depthArg,
                            float mixArg) noexcept
{
    using namespace chorus;
    if (n <= 0 || line[0].data.empty())
        return;
    const double fs = sampleRate;
    const bool stereo = numChannels >= 2;
    // The rate knob maps exponentially to 0.1 Hz at 0 and 5 Hz at 1, stored as turns per sample.
    const float inc = static_cast<float>(0.1 * std::pow(50.0, std::clamp(rate, 0.0f, 1.0f)) / fs);
    const float kDepth = smoothing(0.04, fs), kMix = smoothing(0.02, fs), kInc = smoothing(0.08, fs);
    const float kLfo = static_cast<float>(std::exp(-452.38934 / fs));
    if (depth < 0.0f)
    {
        depth = depthArg;
        mix = mixArg;
        increment = inc;
    }
    const float maxSlew = static_cast<float>(0.5 / fs);
    const float msToSamples = static_cast<float>(fs / 1000.0);

    for (int i = 0; i < n; ++i)
    {
        depth = depthArg + (depth - depthArg) * kDepth;
        mix = mixArg + (mix - mixArg) * kMix;
        increment = inc + (increment - inc) * kInc;
        phase += increment;
        phase -= std::floor(phase);

        const float d = 0.53f * std::sqrt(std::max(depth, 0.0f));
        // E is the full delay span in ms, crossed twice per cycle. At depth 1 and 5 Hz it is about
        // 2.56 ms, hence 25.6 ms per second, so the width is scaled by 12 / 25.6 from 0.53 to
        // about 0.25. The floors keep the division finite at zero depth.
        const float E = 3.41f * (std::exp2(d) - std::exp2(-d));
        float W =
            d
            * std::min(1.0f, 12.0f / (std::max(E, 1e-4f) * 2.0f * std::max(increment * static_cast<float>(fs), 0.05f)));
        // The width is in octaves of delay and moves by at most 0.5 per second, so a jump of depth
        // or rate does not jerk the tap.
        if (width >= 0.0f)
            W = width + std::clamp(W - width, -maxSlew, maxSlew);
        width = W;

        const float p = static_cast<float>(phase);
        const float tri = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        lfo += (tri - lfo) * (1.0f - kLfo);

        float wet[2] {};
        const int chans = stereo ? 2 : 1;
        for (int c = 0; c < chans; ++c)
        {
            feed(c, channels[c][i]);
            const float l = c == 0 ? lfo : -lfo;
            // The delay swings by equal ratios around 3.41 ms, from 2.36 to 4.93 ms at the largest
            // width, well inside the 20 ms line.
            const float delayMs = 512.0f / (150.0f * std::exp2(l * width));
            const float tap = readCubic(line[c], delayMs * msToSamples);
            wet[c] = outHp[c].processFloat(deemphasis[c].processFloat(cascade(outLpA[c], outLpB[c], tap)));
        }
        const MixLaw law(mix);
        if (!stereo)
        {
            channels[0][i] = law.norm * (channels[0][i] * law.dry + mix * wet[0]);
            continue;
        }
        const float mid = 0.5f * (wet[0] + wet[1]);
        // Only the difference loses its lows, so the bass of the wet signal stays equal in both
        // channels.
        const float side = sideHp.processFloat(0.5f * (wet[0] - wet[1]));
        channels[0][i] = law.norm * (channels[0][i] * law.dry + mix * (mid + side));
        channels[1][i] = law.norm * (channels[1][i] * law.dry + mix * (mid - side));
    }
}

} // namespace virn::dsp
