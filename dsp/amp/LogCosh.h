#pragma once

#include <cmath>

namespace virn::dsp
{

// ln cosh(v): the antiderivative of tanh, whose differences the anti-aliased clippers divide by
// steps as small as 1e-5. It is |v| - ln 2 + g(|v|) with g(a) = log1p(exp(-2a)), and g comes from
// a table of polynomials instead of the library's exp and log1p in a row: the clippers call it
// on their critical path several times an oversampled sample, where those two took about 120
// cycles one after the other and the table takes under half of that. Within 2e-15 of the library's
// form everywhere (a last-place step of values near 20), so their quotients stay within 1e-10.
// From 20 on g is below 1e-17 and is left out. Any thread; no state but the table, filled before
// main.
struct LogCoshTable
{
    static constexpr int perUnit = 4; // pieces a unit of |v|
    static constexpr int pieces = 20 * perUnit;
    static constexpr int terms = 12; // degree 11 in the piece's own coordinate, -1 to 1
    double c[pieces][terms];
};

extern const LogCoshTable logCoshTable;

// The piece of the table an |v| = a below 20 falls in, and a's coordinate u in it.
inline const double* logCoshPiece(double a, double& u) noexcept
{
    const int i = static_cast<int>(a * LogCoshTable::perUnit);
    u = a * (2 * LogCoshTable::perUnit) - static_cast<double>(2 * i + 1);
    return logCoshTable.c[i];
}

inline double logCosh(double v) noexcept
{
    constexpr double ln2 = 0.6931471805599453;
    const double a = std::abs(v);
    if (!(a < 20.0))
        return a - ln2;
    double u;
    const double* c = logCoshPiece(a, u);
    // Estrin's scheme: the pairs, then the quads, then the whole, so the chain is four steps deep.
    const double u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
    const double p01 = c[0] + c[1] * u, p23 = c[2] + c[3] * u, p45 = c[4] + c[5] * u;
    const double p67 = c[6] + c[7] * u, p89 = c[8] + c[9] * u, p1011 = c[10] + c[11] * u;
    const double g = (p01 + p23 * u2) + (p45 + p67 * u2) * u4 + (p89 + p1011 * u2) * u8;
    return a - ln2 + g;
}

// tanh(v), the slope of the same table: tanh(a) = 1 + g'(a) for a >= 0. Within 1e-12 of the
// library's tanh (its error is that of the table's derivative), which is all the clippers ask of
// the tanh of their bias: it reaches their output one to one. Any thread.
inline double logCoshSlope(double v) noexcept
{
    const double a = std::abs(v);
    if (!(a < 20.0))
        return std::isnan(v) ? v : std::copysign(1.0, v);
    double u;
    const double* c = logCoshPiece(a, u);
    const double u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
    const double d01 = c[1] + 2.0 * c[2] * u, d23 = 3.0 * c[3] + 4.0 * c[4] * u, d45 = 5.0 * c[5] + 6.0 * c[6] * u;
    const double d67 = 7.0 * c[7] + 8.0 * c[8] * u, d89 = 9.0 * c[9] + 10.0 * c[10] * u, d10 = 11.0 * c[11];
    const double slope = (d01 + d23 * u2) + (d45 + d67 * u2) * u4 + (d89 + d10 * u2) * u8;
    return std::copysign(1.0 + slope * (2 * LogCoshTable::perUnit), v);
}

} // namespace virn::dsp
