/*
 * Runs one channel through a swept phaser in place. Per sample, the LFO phase gives a control
 * voltage, which together with the voltage the last sample left across each stage sets four
 * all-pass gains; the stages then run with the feedback solved in closed form, and the dry signal
 * is mixed in before the output filters. prepare has to set the rate before process. clear leaves
 * negative marks in speed and scoop, which make the next process call take its targets without a
 * glide.
 */
#include "stages/mod/Phaser.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Leaves values up to 2.5 untouched and bends larger ones towards 3.5: an input of 3.5 gives 2.5 +
// tanh(1), about 3.26. The slope is 1 on both sides of the knee, so there is no corner there.
double softLimit(double x) noexcept
{
    const double a = std::abs(x);
    return a >= 2.5 ? std::copysign(2.5 + std::tanh(a - 2.5), x) : x;
}

// One cookbook section in direct form II transposed with its two state words.
double sectionDf2t(double x, double b0, double b1, double b2, double a1, double a2, double* st) noexcept
{
    const double y = b0 * x + st[0];
    // st[0] takes the old st[1], so it must be updated before st[1] is overwritten.
    st[0] = b1 * x - a1 * y + st[1];
    st[1] = b2 * x - a2 * y;
    return y;
}
} // namespace

void Phaser::prepare(double rate) noexcept
{
    sampleRate = rate;
    clear();
}

void Phaser::clear() noexcept
{
    phase = 0.0;
    // Feedback needs no mark of its own, because process loads it together with speed when speed
    // is negative.
    speed = -1.0;
    for (int k = 0; k < 4; ++k)
        s[k] = vds[k] = 0.0;
    dcIn = dcOut = 0.0;
    scoop = -1.0;
    eqMid[0] = eqMid[1] = eqLow[0] = eqLow[1] = 0.0;
}

void Phaser::process(float* samples, int n, float speedTarget, bool block) noexcept
{
    const double fs = sampleRate;
    const double kSpeed = 1.0 - std::exp(-1.0 / (0.06 * fs));
    const double kFb = 1.0 - std::exp(-1.0 / (0.025 * fs));
    const double fbT = block ? 0.4166666666666667 : 0.0;
    // Trapezoidal one-pole gains with corners near 33.9 Hz at the input and 22.6 Hz at the output.
    const double gIn = std::tan(106.38297872340425 / fs), GIn = gIn / (1.0 + gIn);
    const double gOut = std::tan(70.92198581560284 / fs), GOut = gOut / (1.0 + gOut);
    if (speed < 0.0)
    {
        speed = speedTarget;
        feedback = fbT;
    }
    const double scT = std::clamp(static_cast<double>(scoopTarget), 0.0, 1.0);
    if (scoop < 0.0)
        scoop = scT;
    static const double Vp[4] = { 2.021, 2.015, 2.025, 2.018 };
    double e = 0.0;

    for (int i = 0; i < n; ++i)
    {
        speed += (speedTarget - speed) * kSpeed;
        feedback += (fbT - feedback) * kFb;
        scoop += (scT - scoop) * kFb;
        // The rate is exponential in speed: 0 gives 0.1 Hz, 0.5 gives 1 Hz and 1 gives 10 Hz. The
        // step stays far below one cycle, so a single subtraction is enough to wrap.
        phase += 0.1 * std::pow(100.0, speed) / fs;
        if (phase >= 1.0)
            phase -= 1.0;
        // Rises from 0 to 1 over 65 % of the cycle and falls over the remaining 35 %, moving V
        // between -2.0 and -1.7.
        e = phase < 0.65 ? phase / 0.65 : 1.0 - (phase - 0.65) / 0.35;
        const double V = 0.3 * e - 2.0;

        double x = samples[i];
        {
            const double v = (x - dcIn) * GIn;
            const double lp = dcIn + v;
            dcIn = lp + v;
            x = softLimit(x - lp);
        }
        const double Rf = scoop > 0.0 ? 24000.0 * (1.0 + 0.6 * scoop) : 24000.0;
        double G[4];
        for (int k = 0; k < 4; ++k)
        {
            // The voltage is one sample old, which lets the resistance be known before the stage
            // runs.
            const double d = vds[k];
            const double Vov = V + Vp[k];
            double R;
            if (Vov <= 0.0)
                R = 1e12;
            else if (Vov >= d)
                R = 1.0 / (0.0026280218027387348 * std::max(Vov - 0.5 * d, 1e-6));
            else
            {
                // Saturation region: the current hardly grows with d, so the resistance is d over
                // that current and rises with signal level. At d equal to Vov it nearly meets the
                // branch above.
                const double r = 1.0 + V / Vp[k];
                const double I = 0.005367 * r * r * (1.0 + 0.004 * d);
                R = d / std::max(I, 1e-12);
                R = R < 1.0 ? 1.0 : std::min(R, 1e12);
            }
            const double Rp = Rf * R / (Rf + R);
            // For stage 2 with no signal the corner moves from about 364 Hz at V = -2.0 to about
            // 3.03 kHz at V = -1.7. The cap below half the sample rate keeps the tangent finite
            // and positive.
            const double fc = std::min(1.0 / (2.0 * pi * Rp * 4.7e-8), 0.49 * fs);
            const double g = std::tan(pi * fc / fs);
            G[k] = g / (1.0 + g);
        }
        // The output is the high-pass part minus the low-pass part, an all-pass. The high-pass
        // part is kept in vds, for the next sample's resistance and for the feedback.
        const auto stage = [&](int k, double u) {
            const double hp = (u - s[k]) * (1.0 - G[k]);
            const double y = 2.0 * hp - u;
            double ns = 2.0 * (u - hp) - s[k];
            if (std::abs(ns) < 1e-18)
                ns = 0.0;
            s[k] = ns;
            vds[k] = hp;
            return y;
        };
        const double y1 = stage(0, x);
        const double hp2Input = y1;
        const double y2 = stage(1, hp2Input);
        const double hp2 = vds[1];
        const double fb = feedback;
        // A stage yields u(1 - 2G) - 2(1 - G)s, so stages 2 and 3 together yield A * u3 + B.
        // Putting that into u3 = y2 + fb * (hp2 - y4) gives the division below. A lies within -1
        // and 1 and fb peaks near 0.417, so the divisor stays above 0.58.
        const double A = (1.0 - 2.0 * G[2]) * (1.0 - 2.0 * G[3]);
        const double B = (1.0 - 2.0 * G[3]) * (-2.0 * (1.0 - G[2]) * s[2]) - 2.0 * (1.0 - G[3]) * s[3];
        const double u3 = softLimit((y2 + fb * hp2 - fb * B) / (1.0 + fb * A));
        const double y3 = stage(2, u3);
        const double y4 = stage(3, y3);
        double out = 0.65 * (y4 + x);
        {
            const double v = (out - dcOut) * GOut;
            const double lp = dcOut + v;
            dcOut = lp + v;
            out -= lp;
        }
        if (scoop > 0.0)
        {
            {
                // Peaking cut at 900 Hz with a Q of 0.6, reaching -2.5 dB at full scoop.
                const double w0 = 2.0 * pi * 900.0 / fs;
                const double A2 = std::pow(10.0, -2.5 * scoop / 40.0);
                const double alpha = std::sin(w0) / 1.2;
                const double c = std::cos(w0);
                const double a0 = 1.0 + alpha / A2;
                out = sectionDf2t(out, (1.0 + alpha * A2) / a0, -2.0 * c / a0, (1.0 - alpha * A2) / a0, -2.0 * c / a0,
                                  (1.0 - alpha / A2) / a0, eqMid);
            }
            {
                // Low shelf at 180 Hz whose gain swings with the LFO, from -3.5 dB at e = 0 to
                // +3.5 dB at e = 1 with full scoop.
                const double w0 = 2.0 * pi * 180.0 / fs;
                const double A2 = std::pow(10.0, 3.5 * scoop * (2.0 * e - 1.0) / 40.0);
                const double c = std::cos(w0);
                const double alpha = std::sin(w0) / 2.0 * std::sqrt((A2 + 1.0 / A2) * (1.0 / 0.7 - 1.0) + 2.0);
                const double sq = 2.0 * std::sqrt(A2) * alpha;
                const double a0 = (A2 + 1.0) + (A2 - 1.0) * c + sq;
                const double b0 = A2 * ((A2 + 1.0) - (A2 - 1.0) * c + sq) / a0;
                const double b1 = 2.0 * A2 * ((A2 - 1.0) - (A2 + 1.0) * c) / a0;
                const double b2 = A2 * ((A2 + 1.0) - (A2 - 1.0) * c - sq) / a0;
                const double a1 = -2.0 * ((A2 - 1.0) + (A2 + 1.0) * c) / a0;
                const double a2 = ((A2 + 1.0) + (A2 - 1.0) * c - sq) / a0;
                out = sectionDf2t(out, b0, b1, b2, a1, a2, eqLow);
            }
            out *= std::pow(10.0, (1.4 + 0.72 * feedback) * scoop / 20.0);
        }
        if (std::abs(dcIn) < 1e-18)
            dcIn = 0.0;
        if (std::abs(dcOut) < 1e-18)
            dcOut = 0.0;
        // A NaN would otherwise stay in the filter states and spoil all later samples. clear also
        // sends the LFO back to phase zero.
        if (!std::isfinite(out))
        {
            // Restart the record but keep the LFO rate and voicing of this block, so the
            // samples after the fault do not crawl up from a rate of zero.
            clear();
            speed = speedTarget;
            feedback = fbT;
            scoop = scT;
            out = 0.0;
        }
        samples[i] = static_cast<float>(out);
    }
    display.store(static_cast<float>(e), std::memory_order_relaxed);
}

} // namespace virn::dsp
