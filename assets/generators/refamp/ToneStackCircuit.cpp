#include "ToneStackCircuit.h"

#include <algorithm>
#include <cmath>

namespace virn::refamp
{
namespace
{

// A pot turned fully down still has its track's end resistance.
constexpr double minR = 10.0;

bool invert5(std::array<std::array<double, 5>, 5> m, std::array<std::array<double, 5>, 5>& out)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            out[i][j] = i == j ? 1.0 : 0.0;
    for (int c = 0; c < 5; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::abs(m[r][c]) > std::abs(m[p][c]))
                p = r;
        if (std::abs(m[p][c]) < 1e-300)
            return false;
        std::swap(m[p], m[c]);
        std::swap(out[p], out[c]);
        const double d = m[c][c];
        for (int j = 0; j < 5; ++j)
        {
            m[c][j] /= d;
            out[c][j] /= d;
        }
        for (int r = 0; r < 5; ++r)
            if (r != c)
            {
                const double f = m[r][c];
                for (int j = 0; j < 5; ++j)
                {
                    m[r][j] -= f * m[c][j];
                    out[r][j] -= f * out[c][j];
                }
            }
    }
    return true;
}

} // namespace

ToneStackElements toneStackElements(const ToneStackSpec& spec, const ToneStackKnobs& knobs) noexcept
{
    const double t = std::clamp(knobs.treble, 0.0, 1.0);
    const double m = std::clamp(knobs.middle, 0.0, 1.0);
    // Audio taper: 10 % of the track at half rotation.
    const double bRaw = std::clamp(knobs.bass, 0.0, 1.0);
    const double b = (std::pow(10.0, bRaw) - 1.0) / 9.0;
    ToneStackElements e;
    e.c1 = spec.c1;
    e.c2 = spec.c2;
    e.c3 = spec.c3;
    e.trebleTop = std::max(minR, (1.0 - t) * spec.r1);
    e.trebleBottom = std::max(minR, t * spec.r1);
    e.bassR = std::max(minR, b * spec.r2);
    e.middleR = std::max(minR, m * spec.r3);
    e.slopeR = spec.r4;
    e.loadR = spec.load;
    return e;
}

void ToneStackCircuit::prepare(const ToneStackSpec& spec, const ToneStackKnobs& knobs, double sampleRate)
{
    e = toneStackElements(spec, knobs);
    g1 = 2.0 * e.c1 * sampleRate;
    g2 = 2.0 * e.c2 * sampleRate;
    g3 = 2.0 * e.c3 * sampleRate;
    const double gt = 1.0 / e.trebleTop, gb = 1.0 / e.trebleBottom, gbass = 1.0 / e.bassR, gm = 1.0 / e.middleR,
                 gs = 1.0 / e.slopeR, gl = 1.0 / e.loadR;
    std::array<std::array<double, 5>, 5> y {};
    auto stamp = [&y](int a, int b, double g) {
        if (a >= 0)
            y[a][a] += g;
        if (b >= 0)
            y[b][b] += g;
        if (a >= 0 && b >= 0)
        {
            y[a][b] -= g;
            y[b][a] -= g;
        }
    };
    // -1 is ground; the input node is known and moves to the right-hand side.
    stamp(0, -1, g1); // C1 from the input: its input side is on the right-hand side
    stamp(0, 1, gt);
    stamp(1, 2, gb);
    stamp(1, -1, gl);
    stamp(3, -1, gs); // R4 from the input
    stamp(3, 2, g2);
    stamp(3, 4, g3);
    stamp(2, 4, gbass);
    stamp(4, -1, gm);
    invert5(y, inverse);
    reset();
}

void ToneStackCircuit::reset() noexcept
{
    h1 = h2 = h3 = 0.0;
    v.fill(0.0);
}

double ToneStackCircuit::process(double vin) noexcept
{
    // Trapezoidal companion of a capacitor between a and b: i = g (va - vb) - h, with
    // h = g (va - vb)[n-1] + i[n-1].
    std::array<double, 5> rhs {};
    // Each capacitor's history enters the equations of its two nodes with opposite signs.
    rhs[0] += g1 * vin - h1;
    rhs[3] += vin / e.slopeR + h2 + h3;
    rhs[2] -= h2;
    rhs[4] -= h3;
    std::array<double, 5> out {};
    for (int i = 0; i < 5; ++i)
    {
        double acc = 0.0;
        for (int j = 0; j < 5; ++j)
            acc += inverse[i][j] * rhs[j];
        out[i] = acc;
    }
    // New capacitor currents and histories.
    const double u1 = vin - out[0];
    const double i1 = g1 * u1 - h1;
    h1 = g1 * u1 + i1;
    const double u2 = out[3] - out[2];
    const double i2 = g2 * u2 - h2;
    h2 = g2 * u2 + i2;
    const double u3 = out[3] - out[4];
    const double i3 = g3 * u3 - h3;
    h3 = g3 * u3 + i3;
    v = out;
    return out[1];
}

} // namespace virn::refamp
