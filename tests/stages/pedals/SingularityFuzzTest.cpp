#include "stages/pedals/SingularityFuzz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

std::vector<float> sine(double hz, float amplitude, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float)std::sin(2.0 * M_PI * hz * (double)i / rate);
    return v;
}

double rmsDb(const std::vector<float>& x, size_t from)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double)x[i] * x[i];
    return 10.0 * std::log10(e / (double)(x.size() - from) + 1e-30);
}

std::vector<float> play(SingularityFuzz::Knobs k, std::vector<float> x)
{
    SingularityFuzz fuzz;
    fuzz.prepare(rate);
    fuzz.process(x.data(), (int)x.size(), k);
    return x;
}

// |H| of the resampling filter at f, a fraction of the oversampled rate.
double magnitudeDb(double f)
{
    std::complex<double> sum = 0.0;
    const auto& h = SingularityFuzz::resamplingFilter();
    for (int l = 0; l < SingularityFuzz::taps; ++l)
        sum += (double)h[(size_t)l] * std::polar(1.0, -2.0 * M_PI * f * l);
    return 20.0 * std::log10(std::abs(sum) + 1e-300);
}
} // namespace

// The filter has the form the pedal relies on: unity DC gain, every polyphase branch 0.25,
// front-loaded with its peak near tap 10, and the published first taps within a small error;
// flat across the guitar band and deep below the images of the 4x interpolation.
TEST(SingularityFuzz, ResamplingFilterHasItsStatedForm)
{
    const auto& h = SingularityFuzz::resamplingFilter();
    double total = 0.0;
    for (int p = 0; p < 4; ++p)
    {
        double branch = 0.0;
        for (int k = 0; k < SingularityFuzz::branchTaps; ++k)
            branch += h[(size_t)(p + 4 * k)];
        EXPECT_NEAR(branch, 0.25, 1e-6) << p;
        total += branch;
    }
    EXPECT_NEAR(total, 1.0, 1e-6);
    const auto peak = std::max_element(h.begin(), h.end()) - h.begin();
    EXPECT_NEAR((double)peak, 10.0, 1.0);
    const float published[] = { 0.00014944044f, 0.00090965966f, 0.0033091339f, 0.0090980995f,
                                0.020607235f,   0.040123649f,   0.068765149f,  0.10512729f,
                                0.14428134f,    0.1778312f,     0.19553055f,   0.1883855f };
    for (size_t i = 0; i < std::size(published); ++i)
        EXPECT_NEAR(h[i], published[i], 0.01f) << i;
    for (size_t i = 64; i < h.size(); ++i)
        EXPECT_LT(std::abs(h[i]), 0.01f) << i;
    for (double f : { 0.0, 0.02, 0.05, 0.08 }) // up to 0.32 x the host rate
        EXPECT_NEAR(magnitudeDb(f), 0.0, 0.05) << f;
    for (double f = 0.16; f <= 0.5; f += 0.01) // from 0.64 x the host rate on
        EXPECT_LT(magnitudeDb(f), -70.0) << f;
}

// Silence in, silence out, exactly, on every circuit: each stage subtracts its rest output and
// starts its anti-aliasing memory at the bias point; also right after a change of circuit, and
// while the bias and the temperature move the rest point between blocks.
TEST(SingularityFuzz, SilenceStaysSilentOnEveryCircuit)
{
    for (int circuit = 0; circuit < 6; ++circuit)
    {
        SingularityFuzz fuzz;
        fuzz.prepare(rate);
        const float settings[][2] = { { 0.38f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.7f, 0.3f }, { 0.2f, 0.9f } };
        for (const auto& s : settings)
        {
            std::vector<float> x(512, 0.0f);
            fuzz.process(x.data(), (int)x.size(), { circuit, 0.7f, 0.5f, 1.0f, s[0], s[1], 0.0f });
            for (float v : x)
                ASSERT_EQ(v, 0.0f) << circuit << " bias " << s[0] << " temp " << s[1];
        }
    }

    for (float bias : { 0.0f, 0.38f, 1.0f })
    {
        SingularityFuzz fuzz;
        fuzz.prepare(rate);
        for (int circuit : { 0, 1, 2, 3, 4, 5, 2, 0 })
        {
            std::vector<float> x(4096, 0.0f);
            fuzz.process(x.data(), (int)x.size(), { circuit, 1.0f, 0.5f, 1.0f, bias, 1.0f, 0.0f });
            for (float v : x)
                ASSERT_EQ(v, 0.0f) << circuit << " " << bias;
        }
    }
}

// Transfer curves: once saturated, 20 dB more input gives little more output, on every circuit
// at a few fuzz settings; the output stays bounded.
TEST(SingularityFuzz, TransferCurvesSaturate)
{
    for (int circuit = 0; circuit < 6; ++circuit)
        for (float f : { 0.5f, 1.0f })
        {
            const SingularityFuzz::Knobs k { circuit, f, 0.5f, 0.7f, 0.38f, 0.0f, 0.0f };
            const auto quiet = play(k, sine(196.0, 0.1f, 24000));
            const auto loud = play(k, sine(196.0, 1.0f, 24000));
            const double grow = rmsDb(loud, 12000) - rmsDb(quiet, 12000);
            EXPECT_LT(grow, 6.0) << circuit << " " << f;
            EXPECT_GT(rmsDb(loud, 12000), -40.0) << circuit << " " << f;
            for (float v : loud)
                ASSERT_LT(std::abs(v), 4.0f) << circuit;
        }
}

// The fuzz knob matters on every circuit: more fuzz saturates a quiet note harder.
TEST(SingularityFuzz, FuzzKnobDrivesHarder)
{
    for (int circuit = 0; circuit < 6; ++circuit)
    {
        const auto gentle = play({ circuit, 0.0f, 0.5f, 0.7f, 0.38f, 0.0f, 0.0f }, sine(196.0, 0.01f, 24000));
        const auto hard = play({ circuit, 1.0f, 0.5f, 0.7f, 0.38f, 0.0f, 0.0f }, sine(196.0, 0.01f, 24000));
        EXPECT_GT(rmsDb(hard, 12000), rmsDb(gentle, 12000) + 3.0) << circuit;
    }
}

// Temperature drifts only the germanium circuits (GE FACE and BENDER); a gate at or below
// 0.001 is no gate at all; a gate above a quiet signal closes on it.
TEST(SingularityFuzz, TemperatureAndGate)
{
    const auto x = sine(196.0, 0.3f, 12000);
    for (int circuit = 0; circuit < 6; ++circuit)
    {
        const auto cold = play({ circuit, 0.7f, 0.5f, 0.7f, 0.38f, 0.0f, 0.0f }, x);
        const auto warm = play({ circuit, 0.7f, 0.5f, 0.7f, 0.38f, 1.0f, 0.0f }, x);
        const bool germanium = circuit == 0 || circuit == 3;
        EXPECT_EQ(cold != warm, germanium) << circuit;
        EXPECT_EQ(play({ circuit, 0.7f, 0.5f, 0.7f, 0.38f, 0.0f, 0.001f }, x), cold) << circuit;
    }
    const auto hiss = sine(3000.0, 1e-4f, 24000); // -80 dBFS, below the gate's -58 dB threshold
    const auto open = play({ 1, 1.0f, 0.5f, 0.7f, 0.38f, 0.0f, 0.0f }, hiss);
    const auto gated = play({ 1, 1.0f, 0.5f, 0.7f, 0.38f, 0.0f, 0.5f }, hiss);
    EXPECT_LT(rmsDb(gated, 12000), rmsDb(open, 12000) - 20.0);
}

// The level knob spans 42 dB of output (with the circuit's own offset) and glides there.
TEST(SingularityFuzz, LevelKnobSpan)
{
    const auto x = sine(196.0, 0.5f, 48000);
    const auto low = play({ 1, 0.7f, 0.5f, 0.0f, 0.38f, 0.0f, 0.0f }, x);
    const auto high = play({ 1, 0.7f, 0.5f, 1.0f, 0.38f, 0.0f, 0.0f }, x);
    EXPECT_NEAR(rmsDb(high, 24000) - rmsDb(low, 24000), 42.0, 0.1);
}

namespace
{
// A stage's curve c(x) = x / sqrt(1 + x^2) (type 1) or x / (1 + |x|) (type 0), with c(a x) / a
// below zero, written apart from the pedal.
double stageCurve(int type, double asym, double x)
{
    const auto c = [type](double v) { return type == 1 ? v / std::sqrt(1.0 + v * v) : v / (1.0 + std::abs(v)); };
    return x >= 0.0 ? c(x) : c(asym * x) / asym;
}
} // namespace

// Driven hard, a stage's input sits far up its curve and moves little from one oversampled
// sample to the next. Its anti-aliased output is then the curve's mean over the step, which
// lies between the curve's values at the step's ends; an antiderivative held in float (near 80
// there, its last place 8e-6) over a step of 2e-4 put errors of several hundredths into it.
TEST(SingularityFuzz, HardDrivenStageStaysOnItsCurve)
{
    for (const int type : { 0, 1 })
        for (const float asym : { 1.0f, 0.6f })
            for (const double side : { 1.0, -1.0 })
            {
                SingularityFuzz::Stage stage;
                stage.type = type;
                stage.asym = asym;
                stage.lowPass.g = 1.0f; // both coupling filters pass the clipper's output as it is
                const double start = 80.0 * side;
                stage.prevIn = start;
                stage.prevAntiderivative = SingularityFuzz::antiderivative(type, asym, start);
                double worst = 0.0, previous = start;
                for (int i = 1; i <= 400; ++i)
                {
                    const float in = static_cast<float>(start + side * 2.0e-4 * i);
                    const double y = stage.run(in);
                    const double lo = std::min(stageCurve(type, asym, previous), stageCurve(type, asym, in));
                    const double hi = std::max(stageCurve(type, asym, previous), stageCurve(type, asym, in));
                    worst = std::max(worst, std::max(lo - y, y - hi));
                    previous = in;
                }
                EXPECT_LT(worst, 1.0e-6) << "type " << type << ", asymmetry " << asym << ", side " << side;
            }
}

// Turning the bias, or the temperature that moves the germanium circuits' bias and asymmetry,
// while a quiet note rings, by a host step or a fast turn, stays a change of tone: no sample
// stands out far above what the pedal plays steadily at either setting, at any note phase or
// rate. What is left of a move is the coupling filters settling to the new operating point.
TEST(SingularityFuzz, BiasAndTemperatureMovesDoNotSpike)
{
    enum Knob
    {
        temp,
        bias
    };
    struct Move
    {
        int circuit;
        Knob knob;
        float from, to;
        double rampSeconds; // 0: a step
    };
    const Move moves[] = {
        { 0, temp, 0.0f, 1.0f, 0.0 },  { 0, temp, 1.0f, 0.0f, 0.0 },  { 3, temp, 0.0f, 1.0f, 0.0 },
        { 0, bias, 0.38f, 1.0f, 0.0 }, { 0, bias, 0.0f, 1.0f, 0.02 }, { 1, bias, 0.38f, 0.0f, 0.0 },
        { 5, bias, 1.0f, 0.38f, 0.0 }, { 5, bias, 0.38f, 0.0f, 0.0 },
    };
    constexpr int blockSize = 64;
    for (const auto& move : moves)
        for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
            for (const float amplitude : { 0.001f, 0.0316f }) // -60 and -30 dBFS
            {
                const int length = (int)(0.6 * sampleRate), moveAt = ((int)(0.35 * sampleRate) / blockSize) * blockSize;
                float steady = 0.0f, moving = 0.0f;
                for (const double phase : { 0.0, 1.3, 2.6 })
                {
                    std::vector<float> note((size_t)length);
                    for (int i = 0; i < length; ++i)
                        note[(size_t)i] = amplitude * (float)std::sin(2.0 * M_PI * 196.0 * i / sampleRate + phase);
                    // The peak after the move point, with the knob at `at(block start)` each block.
                    auto peakAfterMove = [&](auto at) {
                        SingularityFuzz fuzz;
                        fuzz.prepare(sampleRate);
                        auto x = note;
                        for (int start = 0; start < length; start += blockSize)
                        {
                            SingularityFuzz::Knobs k { move.circuit, 0.7f, 0.5f, 0.5f, 0.38f, 0.3f, 0.0f };
                            (move.knob == temp ? k.temp : k.bias) = at(start);
                            fuzz.process(x.data() + start, std::min(blockSize, length - start), k);
                        }
                        float p = 0.0f;
                        for (int i = moveAt; i < length; ++i)
                            p = std::max(p, std::abs(x[(size_t)i]));
                        return p;
                    };
                    steady = std::max({ steady, peakAfterMove([&](int) { return move.from; }),
                                        peakAfterMove([&](int) { return move.to; }) });
                    moving =
                        std::max(moving, peakAfterMove([&](int start) {
                                     const double t =
                                         move.rampSeconds > 0.0
                                             ? std::clamp((start - moveAt) / (move.rampSeconds * sampleRate), 0.0, 1.0)
                                             : (start < moveAt ? 0.0 : 1.0);
                                     return move.from + (move.to - move.from) * (float)t;
                                 }));
                }
                EXPECT_LT(moving, 1.6f * steady)
                    << "circuit " << move.circuit << (move.knob == temp ? " temp " : " bias ") << move.from << " to "
                    << move.to << (move.rampSeconds > 0.0 ? " turned" : " stepped") << ", " << sampleRate
                    << " Hz, amplitude " << amplitude << ": moving peak " << moving << ", steady " << steady;
            }
}
