#include "stages/pedals/Overdrive.h"

#include "dsp/amp/LogCosh.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// The 2x interpolation and decimation low-pass: five sections, unity at DC.
constexpr double sections[5][5] = {
    { 0.0019567055228617487, 0.0036885216672854415, 0.0019567055228617495, -1.067547108432855, 0.3237895185693621 },
    { 1.0, 1.2476044007922746, 1.0000000000000002, -0.8722731891095545, 0.47336207375510486 },
    { 1.0, 0.6621750109852143, 1.0000000000000002, -0.6337565340384033, 0.6641176788097712 },
    { 1.0, 0.3281898295178928, 1.0000000000000002, -0.462304682127758, 0.8226466102443539 },
    { 1.0, 0.18682892380056368, 1.0, -0.3854756475195053, 0.9444166421582163 },
};

double cascade(double (&state)[5][2], double x) noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        const auto& c = sections[k];
        const double y = c[0] * x + state[k][0];
        state[k][0] = c[1] * x - c[3] * y + state[k][1];
        state[k][1] = c[2] * x - c[4] * y;
        x = y;
    }
    return x;
}

constexpr float compA[11] = { 0.0f, 0.92f, 2.8f, 5.35f, 8.37f, 11.61f, 14.74f, 17.49f, 19.75f, 21.57f, 22.96f };
constexpr float compB[11] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.7f, 1.4f, 2.3f, 3.3f, 4.2f, 5.0f };

// ln cosh(s + E) - s tanh(E) without overflow: the antiderivative of tanh(s + E) - tanh(E).
double antiderivative(double s, double bias, double tanhBias) noexcept { return dsp::logCosh(s + bias) - s * tanhBias; }
} // namespace

void Overdrive::prepare(double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    dsp::designHighPass(tight, rate, std::min(180.0, 0.49 * rate), 0.7071);
    dsp::designHighPass(dcBlock, rate, std::min(15.0, 0.49 * rate), 0.7071);
    resetState();
    lastTightHz = -1.0f;
}

void Overdrive::resetState() noexcept
{
    tight.reset();
    hump.reset();
    tone.reset();
    dcBlock.reset();
    prevIn = 0.0;
    prevAntiderivative = 0.0;
    for (int k = 0; k < 5; ++k)
        upState[k][0] = upState[k][1] = downState[k][0] = downState[k][1] = 0.0;
    lastTone = lastDrive = compGain = tightSmoothed = drive = -1.0f;
    // The clipper's curve is taken again at the next sample, and with it the antiderivative at
    // rest: a zero left there against a biased curve is a difference divided by the first quiet
    // step, which came out of a pedal switched on in a quiet passage as a spike of full scale.
    curves = Curves {};
}

float Overdrive::compensationFor(float d) const noexcept
{
    if (!levelComp || d <= 0.0f)
        return 1.0f;
    const float x = std::clamp(10.0f * d, 0.0f, 10.0f);
    const int i = std::min(static_cast<int>(x), 9);
    const float t = x - static_cast<float>(i);
    const float a = compA[i] + (compA[i + 1] - compA[i]) * t;
    const float b = compB[i] + (compB[i + 1] - compB[i]) * t;
    return std::pow(10.0f, (-0.85f * a - b) / 20.0f);
}

void Overdrive::designTight(float hz) noexcept
{
    dsp::designHighPass(tight, rate, hz, 0.6);
    lastTightHz = hz;
}

void Overdrive::designHumpAndTone() noexcept
{
    if (std::abs(drive - lastDrive) > 1e-5f)
    {
        const double z = std::pow(static_cast<double>(drive), 1.6);
        dsp::designPeakingBiquad(hump, rate, std::min(720.0, 0.49 * rate), 0.8, 3.0 + 7.0 * z);
        lastDrive = drive;
    }
    if (std::abs(toneKnob - lastTone) > 1e-5f)
    {
        dsp::designLowPass(tone, rate, 900.0 * std::pow(10.0, 0.95 * toneKnob), 0.6);
        lastTone = toneKnob;
    }
}

void Overdrive::followKnobCurves() noexcept
{
    if (drive != curves.drive)
    {
        curves.drive = drive;
        const float z = std::pow(drive, 1.6f);
        curves.pre = std::pow(10.0f, (36.0f * z + 6.0f) / 20.0f);
        const double bias = 0.12 + std::max(drive - 0.7f, 0.0f) * 0.33 / 0.3;
        if (bias != curves.bias)
        {
            curves.bias = bias;
            curves.tanhBias = std::tanh(bias);
            // The clipper's last antiderivative belongs to the curve it was taken on; a drive
            // above 0.7 moves the bias, and a difference across two curves divided by the tiny
            // steps near a wave's crest is a spike of many times full scale.
            prevAntiderivative = antiderivative(prevIn, curves.bias, curves.tanhBias);
        }
    }
    if (level != curves.level)
    {
        curves.level = level;
        curves.out = std::pow(10.0f, (30.0f * level - 24.0f) / 20.0f);
    }
}

double Overdrive::clip(double s) noexcept
{
    const double bias = curves.bias, tanhBias = curves.tanhBias;
    const double g = antiderivative(s, bias, tanhBias);
    const double v = std::abs(s - prevIn) > 1e-6 ? (g - prevAntiderivative) / (s - prevIn)
                                                 : std::tanh((prevIn + s) / 2.0 + bias) - tanhBias;
    prevIn = s;
    prevAntiderivative = g;
    return v;
}

void Overdrive::process(float* x, int n, float driveKnob, float toneArg, float levelKnob, float tightKnob) noexcept
{
    if (n <= 0)
        return;
    tightSmoothed =
        tightSmoothed < 0.0f
            ? tightKnob
            : tightSmoothed + (tightKnob - tightSmoothed) * static_cast<float>(1.0 - std::exp(-n / (0.03 * rate)));
    const float ft = 80.0f * std::pow(3.125f, tightSmoothed);
    if (std::abs(ft - lastTightHz) > 0.5f)
        designTight(ft);
    if (drive < 0.0f)
    {
        drive = driveKnob;
        toneKnob = toneArg;
        level = levelKnob;
    }
    if (compGain < 0.0f)
    {
        compGain = compFrom = compTo = compensationFor(drive);
        compCounter = 16;
    }
    const float k = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * rate)));

    for (int i = 0; i < n; ++i)
    {
        drive += (driveKnob - drive) * k;
        toneKnob += (toneArg - toneKnob) * k;
        level += (levelKnob - level) * k;
        if (compCounter >= 16)
        {
            compFrom = compTo;
            compTo = compensationFor(drive);
            compCounter = 0;
        }
        ++compCounter;
        compGain = compFrom + (compTo - compFrom) * static_cast<float>(compCounter) / 16.0f;

        if (designCounter <= 0 || lastDrive < 0.0f)
        {
            designHumpAndTone();
            designCounter = 16;
        }
        --designCounter;

        followKnobCurves();

        const float y = hump.processFloat(tight.processFloat(x[i]));
        const double u = 2.0 * curves.pre * y;
        const float w = static_cast<float>(cascade(downState, clip(cascade(upState, u))));
        cascade(downState, clip(cascade(upState, 0.0)));
        x[i] = curves.out * dcBlock.processFloat(tone.processFloat(w)) * compGain;
    }
}

} // namespace virn
