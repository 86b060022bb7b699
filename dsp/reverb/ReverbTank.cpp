/*
 * Runs a stereo reverb one sample at a time from a mono input. For each channel the signal passes
 * four modulated all-passes in series, then a bank of parallel feedback delay lines whose outputs
 * are summed. The mid of both channels is kept for the next sample, when it is filtered,
 * pitch-shifted, limited and added back to the input, which forms the shimmer loop. prepare sizes
 * the rings and draws the random ratios; configure turns settings into lengths and coefficients
 * from those ratios, so it has to come after prepare.
 */
#include "dsp/reverb/ReverbTank.h"

#include "dsp/modulation/TurnSine.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
// The tank's every diffuser, line and nested all-pass reads its own sine each sample: the
// library's took half of the style's time. Phases stay in [0, 1) (they start there and wrap).
float modulationSine(double phase) noexcept { return static_cast<float>(sineOfTurns(phase)); }

// One subtraction is enough to wrap because the increments are far below one turn per sample.
void advance(double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

// Reads d samples behind the next write, blending two neighbours: d = 2.25 takes three quarters of
// the sample 2 back and one quarter of the one 3 back.
float readLinear(const ReverbRing& ring, float d) noexcept
{
    const int i = static_cast<int>(d);
    const float f = d - static_cast<float>(i);
    const float a = ring[ring.writeIndex - i];
    const float b = ring[ring.writeIndex - i - 1];
    return a + (b - a) * f;
}
} // namespace

float ReverbTank::ModulatedAllpass::process(float x) noexcept
{
    advance(phase, phaseIncrement);
    // The ring is read before this sample is written, so a delay of 1 is the newest stored value.
    // Anything shorter would blend in the slot about to be overwritten, which holds the oldest
    // sample.
    const float d = std::max(1.0f, delaySamples + depthSamples * modulationSine(phase));
    const float m = readLinear(ring, d);
    const float v = x + coefficient * m;
    ring.write(v);
    return m - coefficient * v;
}

// Lengths are rounded up to powers of two for the rings' index mask: at 48 kHz the diffusers need
// 2888 slots and get 4096. Allocation happens here so that the other methods only touch existing
// memory.
void ReverbTank::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const int diffuserLength = powerOfTwoAtLeast(static_cast<long long>(0.06 * sampleRate) + 8);
    const int lineLength = powerOfTwoAtLeast(static_cast<long long>(0.6 * sampleRate) + 8);
    const int nestedLength = powerOfTwoAtLeast(static_cast<long long>(0.08 * sampleRate) + 8);
    const int shiftLength = powerOfTwoAtLeast(static_cast<long long>(0.32 * sampleRate) + 2060);
    const unsigned seeds[2] = { 0x1234567u, 0x7654321u };

    for (size_t c = 0; c < 2; ++c)
    {
        // Each channel has its own fixed seed, so left and right differ yet every prepare gives
        // the same sound. The values depend on the order of the draws: adding or moving one
        // changes all that follow in that channel. Ratios fall in [0.5, 1.5).
        SectionRandom random { seeds[c] };
        for (size_t i = 0; i < 4; ++i)
        {
            diffusers[c][i].ring.allocate(diffuserLength);
            diffuserRatio[c][i] = random.next() + 0.5f;
            diffusers[c][i].phase = static_cast<double>(random.next());
            diffuserRate[c][i] = random.next() * 0.6f + 0.7f;
        }
        for (auto& l : lines[c])
        {
            l.ring.allocate(lineLength);
            l.lengthRatio = random.next() + 0.5f;
            l.phase = static_cast<double>(random.next());
            l.rateFactor = random.next() * 0.6f + 0.7f;
            for (size_t k = 0; k < 4; ++k)
            {
                l.nested[k].ring.allocate(nestedLength);
                l.nestedRatio[k] = random.next() + 0.5f;
                l.nested[k].phase = static_cast<double>(random.next());
                l.nestedRate[k] = random.next() * 0.6f + 0.7f;
            }
        }
    }
    octaveLine.ring.allocate(shiftLength);
    twelfthLine.ring.allocate(shiftLength);
    reset();
}

void ReverbTank::configure(const TankSettings& s) noexcept
{
    settings = s;
    const float ms = static_cast<float>(sampleRate) * 0.001f;
    const float rate = static_cast<float>(sampleRate);

    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 4; ++i)
        {
            auto& d = diffusers[c][i];
            d.delaySamples = (diffuserRatio[c][i] * 8.0f + 4.0f) * ms;
            d.depthSamples = s.diffuserModDepth * 0.35f * ms;
            d.coefficient = s.diffusion;
            d.phaseIncrement = static_cast<double>(diffuserRate[c][i]) * 0.3 / sampleRate;
        }

    const float dampCoef = cornerCoefficient(s.dampHz, sampleRate);
    const float lowCutCoef = cornerCoefficient(s.lineLowCutHz, sampleRate);
    const float splitCoef = cornerCoefficient(s.lowSplitHz, sampleRate);
    for (auto& channel : lines)
        for (auto& l : channel)
        {
            l.lengthSamples = s.sizeMs * l.lengthRatio * ms;
            l.modDepthSamples = s.lineModDepth * 1.2f * ms;
            l.phaseIncrement = static_cast<double>(l.rateFactor) * 0.25 / sampleRate;
            // Gain per pass that gives a 60 dB fall over the decay time. A 4800-sample line at 48
            // kHz with a 2 s decay gets 10^-0.15, about 0.708, and its 20 passes in 2 s multiply
            // to 0.001.
            l.gain = std::pow(10.0f, -3.0f * l.lengthSamples / (std::max(s.decaySeconds, 0.5f) * rate));
            l.dampCoef = dampCoef;
            l.lowCutCoef = lowCutCoef;
            l.lowCoef1 = l.lowCoef2 = splitCoef;
            // Extra loss for the lows, relative to the line gain. With a low decay of 1 s in the
            // example above, the low gain is 0.501 and the ratio 0.708. The cap at 1 means lows
            // can decay faster than the rest but not slower; zero or less turns this off.
            if (s.lowDecaySeconds <= 0.0f)
                l.lowRatio = 1.0f;
            else
                l.lowRatio =
                    std::min(1.0f, std::pow(10.0f, -3.0f * l.lengthSamples / (std::max(s.lowDecaySeconds, 0.2f) * rate))
                                       / l.gain);
            // The two-pole form applies the root twice, so its stages multiply back to the full
            // ratio.
            l.lowRatioRoot = std::sqrt(l.lowRatio);
            for (size_t k = 0; k < 4; ++k)
            {
                auto& n = l.nested[k];
                n.delaySamples = (l.nestedRatio[k] * 14.0f + 6.0f) * ms;
                n.depthSamples = s.diffuserModDepth * 0.5f * ms;
                n.coefficient = s.diffusion;
                n.phaseIncrement = static_cast<double>(l.nestedRate[k]) * 0.4 / sampleRate;
            }
        }

    const int search = static_cast<int>(s.alignSearchMs * ms);
    octaveLine.searchRange = search;
    twelfthLine.searchRange = s.twelfthGain > 0.0f ? search : 0;
    octaveLine.grainSamples = twelfthLine.grainSamples = s.shiftGrainMs * ms;
    octaveLine.ratio = 2.0f;
    twelfthLine.ratio = 2.9966f;
    // shiftMode works as steps: 0 uses neither option, 1 the sine windows, 2 the sine windows and
    // aligned grains.
    octaveLine.sineWindows = twelfthLine.sineWindows = s.shiftMode > 0.0f;
    octaveLine.alignedGrains = twelfthLine.alignedGrains = s.shiftMode > 1.5f;

    for (auto& b : boost)
        b.coef = splitCoef;
    twoPole = s.lowShelfOrder > 1.5f;
    // Stored as gain minus one because process adds this much of the low band to the dry signal; 0
    // dB gives exactly 0, which skips the shelf.
    boostMinusOne = std::pow(10.0f, s.lowBoostDb / 20.0f) - 1.0f;

    shimmerLowCut1.coef = shimmerLowCut2.coef = cornerCoefficient(s.shimmerLowCutHz, sampleRate);
    shimmerHighCut.coef = cornerCoefficient(s.shimmerHighCutHz, sampleRate);
    inputLowCut.coef = cornerCoefficient(s.inputLowCutHz, sampleRate);
    presenceLow.coef = cornerCoefficient(900.0, sampleRate);
    presenceHigh.coef = cornerCoefficient(2600.0, sampleRate);

    // Fractions are dropped and the result is held to 1..maxLines. Lines beyond the count are not
    // stepped and keep their contents until the count rises or reset clears them.
    const int whole = static_cast<int>(s.lineCount);
    lineCount = whole < 2 ? 1 : std::min(whole, maxLines);
}

// Clears the audio memory but keeps coefficients, ratios and modulation phases, so processing can
// go on without another configure.
void ReverbTank::reset() noexcept
{
    for (auto& channel : diffusers)
        for (auto& d : channel)
        {
            d.ring.clear();
            d.ring.writeIndex = 0;
        }
    for (auto& channel : lines)
        for (auto& l : channel)
        {
            l.ring.clear();
            l.ring.writeIndex = 0;
            for (auto& n : l.nested)
            {
                n.ring.clear();
                n.ring.writeIndex = 0;
            }
            l.lastOut = 0.0f;
            l.dampState = l.lowCutState = l.lowState1 = l.lowState2 = 0.0f;
        }
    octaveLine.reset();
    twelfthLine.reset();
    for (OnePole* f : { &shimmerLowCut1, &shimmerLowCut2, &shimmerHighCut, &inputLowCut, &presenceLow, &presenceHigh })
        f->state = 0.0f;
    for (auto& b : boost)
        b.state = 0.0f;
    lastMid = 0.0f;
}

// Advances one line by a sample. The ring is fed from lastOut, which process may have mixed with
// the other lines since the previous call, while the return value is this line's unmixed output.
float ReverbTank::lineStep(int channel, int index, float v) noexcept
{
    Line& l = lines[static_cast<size_t>(channel)][static_cast<size_t>(index)];
    float& injection = lineInjection[static_cast<size_t>(channel)][static_cast<size_t>(index)];
    advance(l.phase, l.phaseIncrement);
    l.ring.write(l.gain * l.lastOut + v + injection);
    injection = 0.0f;
    // One plus the sine runs from 0 to 2, so modulation only lengthens the line, by up to twice
    // the depth.
    const float d = std::max(1.0f, l.lengthSamples + l.modDepthSamples * (1.0f + modulationSine(l.phase)));
    float y = readLinear(l.ring, d);
    for (auto& n : l.nested)
        y = n.process(y);

    y = l.dampState = (1.0f - l.dampCoef) * y + l.dampCoef * l.dampState;
    const float k = l.lowCutState = (1.0f - l.lowCutCoef) * y + l.lowCutCoef * l.lowCutState;
    float h = y - k;
    if (l.lowRatio < 1.0f)
    {
        if (twoPole)
        {
            // Each stage adds (root - 1) times its own low-pass: steady lows are scaled by the
            // root, while highs, nearly absent from the state, pass unchanged.
            l.lowState1 = (1.0f - l.lowCoef1) * h + l.lowCoef1 * l.lowState1;
            const float a = h + (l.lowRatioRoot - 1.0f) * l.lowState1;
            l.lowState2 = (1.0f - l.lowCoef2) * a + l.lowCoef2 * l.lowState2;
            h = a + (l.lowRatioRoot - 1.0f) * l.lowState2;
        }
        else
        {
            l.lowState1 = (1.0f - l.lowCoef1) * h + l.lowCoef1 * l.lowState1;
            h = h + (l.lowRatio - 1.0f) * l.lowState1;
        }
    }
    // Keeps a NaN or infinity out of lastOut, which goes back into the ring on the next sample.
    if (!std::isfinite(h))
        h = 0.0f;
    l.lastOut = h;
    return h;
}

void ReverbTank::process(float in, float* outL, float* outR) noexcept
{
    // Starts from the previous sample's mid, since this one's is not known yet. Subtracting two
    // low-passes in turn leaves a second-order high-pass, keeping lows out of the shifters.
    const float b = shimmerHighCut.process(lastMid);
    const float c1 = shimmerLowCut1.process(b);
    const float d = shimmerLowCut2.process(b - c1);
    const float o = b - c1 - d;

    float s = settings.octaveGain * octaveLine.process(o) + settings.twelfthGain * twelfthLine.process(o);
    if (settings.presence > 0.0f)
    {
        // The difference of the two low-passes is the band between their corners, which presence
        // adds on top.
        const float p1 = presenceLow.process(s);
        const float p2 = presenceHigh.process(s);
        s += settings.presence * (p2 - p1);
    }
    // Soft limit at 1.5 ahead of the feedback gain: 0.15 passes almost unchanged, 3 comes out near
    // 1.45. This bounds what the loop can regenerate.
    shimmerOut = 1.5f * std::tanh(s / 1.5f) * feedbackGain;

    const float x = in - inputLowCut.process(in);
    const float z = x + shimmerOut * returnGain;

    float channelOut[2] {};
    // Scaling by the root of the count keeps the level of unrelated line outputs roughly steady as
    // lines are added.
    const float norm = 1.0f / std::sqrt(static_cast<float>(lineCount));
    for (int c = 0; c < 2; ++c)
    {
        float v = z;
        for (auto& diffuser : diffusers[static_cast<size_t>(c)])
            v = diffuser.process(v);
        float sum = 0.0f;
        for (int j = 0; j < lineCount; ++j)
            sum += lineStep(c, j, v);
        // Householder mix of the feedback, run once all lines have stepped so that each sees the
        // same total. At full strength with four lines, outputs 1, 0, 0, 0 become 0.5, -0.5, -0.5,
        // -0.5, with the energy unchanged. The channel sum was taken before this, so only the next
        // sample's feedback is affected.
        if (settings.householder > 0.0f)
        {
            auto& channelLines = lines[static_cast<size_t>(c)];
            float total = 0.0f;
            for (int j = 0; j < lineCount; ++j)
                total += channelLines[static_cast<size_t>(j)].lastOut;
            const float m = (2.0f * settings.householder / static_cast<float>(lineCount)) * total;
            for (int j = 0; j < lineCount; ++j)
                channelLines[static_cast<size_t>(j)].lastOut -= m;
        }
        channelOut[c] = sum * norm;
    }

    const float mid = (channelOut[0] + channelOut[1]) / 2.0f;
    const float side = (channelOut[0] - channelOut[1]) / 2.0f * settings.width;
    float left = mid + side;
    float right = mid - side;
    // Taken before the low shelf, so the boost does not build up in the shimmer loop.
    lastMid = mid;

    if (boostMinusOne != 0.0f)
    {
        float hL = boost[0].process(left);
        float hR = boost[1].process(right);
        if (twoPole)
        {
            hL = boost[2].process(hL);
            hR = boost[3].process(hR);
        }
        left += boostMinusOne * hL;
        right += boostMinusOne * hR;
    }

    // Written as a negated comparison so that a NaN mid, which fails every comparison, is caught
    // along with levels above 8. The reset also zeroes the lastMid stored above, and the sample
    // goes out silent.
    if (!(std::fabs(mid) <= 8.0f))
    {
        reset();
        left = right = 0.0f;
    }
    *outL = left;
    *outR = right;
}

} // namespace virn::dsp
