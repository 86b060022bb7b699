/*
 * Works out second-order filter coefficients. designPeakingBiquad, designLowPass and
 * designHighPass limit the frequency, try designMatchedBiquad from a 24th of the rate upwards, and
 * write a bilinear section when it is skipped or refuses. The matched path places the poles first,
 * then fits the numerator's squared magnitude over a frequency grid: a 3x3 solve, or for high-pass
 * one averaged gain. The only state shared between calls is the table of grids, handed between
 * threads by one atomic per slot.
 */
#include "dsp/filters/Biquad.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace virn::dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double clampDesignFrequency(double frequency, double sampleRate) noexcept
{
    return frequency < 5.0 ? 5.0 : std::fmin(frequency, 0.49 * sampleRate);
}

// Solves the 3x3 system m x = r in place by Gaussian elimination with partial pivoting.
bool solve3(double m[3][3], double r[3], double x[3]) noexcept
{
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
                pivot = row;
        // Written as a negated >= so that a NaN pivot is refused along with a tiny one; both this
        // elimination and the back substitution divide by it.
        if (!(std::fabs(m[pivot][col]) >= 1e-300))
            return false;
        if (pivot != col)
        {
            for (int k = 0; k < 3; ++k)
                std::swap(m[col][k], m[pivot][k]);
            std::swap(r[col], r[pivot]);
        }
        for (int row = col + 1; row < 3; ++row)
        {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 3; ++k)
                m[row][k] -= f * m[col][k];
            r[row] -= f * r[col];
        }
    }
    // Last row first: each unknown needs the ones after it already solved.
    for (int row = 2; row >= 0; --row)
    {
        double s = r[row];
        for (int k = row + 1; k < 3; ++k)
            s -= m[row][k] * x[k];
        x[row] = s / m[row][row];
    }
    return true;
}

// The 24 fit points of a rate: their frequencies and the sin^2 terms of the digital magnitude.
// They depend on the rate alone, and filters that glide re-design on every sample (a graphic EQ
// band while its gain moves), where the 48 pow and sin calls were most of a design.
struct FitGrid
{
    double f[24];
    double phi0[24], phi1[24], phi2[24];
};

void fillFitGrid(FitGrid& g, double sampleRate) noexcept
{
    const double fmax = std::fmin(0.46 * sampleRate, 20000.0);
    for (int k = 0; k < 24; ++k)
    {
        // Equal ratios between points: at 48 kHz fmax is 20000, so k = 0 gives 20 Hz, k = 23 gives
        // 20 kHz and neighbours are a factor of about 1.35 apart.
        const double f = 20.0 * std::pow(fmax / 20.0, k / 23.0);
        const double s = std::sin(pi * f / sampleRate);
        g.f[k] = f;
        g.phi1[k] = s * s;
        g.phi0[k] = 1.0 - g.phi1[k];
        g.phi2[k] = 4.0 * g.phi0[k] * g.phi1[k];
    }
}

// Grids of the rates designs have asked for, each filled once and then only read: a slot is
// claimed (1), filled, and published (2) with its rate. Any thread, no lock and no allocation;
// past the last slot a design fills a grid of its own.
struct GridSlot
{
    std::atomic<int> state { 0 };
    double rate = 0.0;
    FitGrid grid {};
};
constinit GridSlot gridSlots[8];

const FitGrid& fitGridFor(double sampleRate, FitGrid& scratch) noexcept
{
    // The acquire load pairs with the release store below, so rate and grid are read only once
    // complete. The state must be tested before the rate, which another thread may still be
    // writing while the state is 1.
    for (const auto& slot : gridSlots)
        if (slot.state.load(std::memory_order_acquire) == 2 && slot.rate == sampleRate)
            return slot.grid;
    fillFitGrid(scratch, sampleRate);
    for (auto& slot : gridSlots)
    {
        // A failed exchange overwrites this with the state it found, so it has to start at 0 again
        // for each slot.
        int free = 0;
        if (slot.state.compare_exchange_strong(free, 1, std::memory_order_acq_rel))
        {
            slot.rate = sampleRate;
            slot.grid = scratch;
            // Must stay the last write to the slot. Two threads that miss the same rate together
            // may both publish it, which costs a slot but gives equal grids.
            slot.state.store(2, std::memory_order_release);
            break;
        }
    }
    // Lives only as long as the caller's scratch, even when a slot has just been filled from it.
    return scratch;
}
} // namespace

bool designMatchedBiquad(Biquad& out, double sampleRate, MatchedKind kind, const AnalogueNumerator& numerator,
                         double poleFrequency, double poleQ) noexcept
{
    // Negated comparisons, so a NaN frequency or Q is refused too.
    if (!(poleFrequency < 0.45 * sampleRate) || !(poleQ > 0.05))
        return false;

    const double w0 = 2.0 * pi * poleFrequency / sampleRate;
    const double zeta = 1.0 / (2.0 * poleQ);
    const double a2 = std::exp(-2.0 * zeta * w0);
    // A Q of at least 0.5 (zeta up to 1) gives a complex pole pair or a double pole; below that
    // the poles are real and the cosine turns into cosh.
    const double a1 = zeta <= 1.0 ? -2.0 * std::exp(-zeta * w0) * std::cos(w0 * std::sqrt(1.0 - zeta * zeta))
                                  : -2.0 * std::exp(-zeta * w0) * std::cosh(w0 * std::sqrt(zeta * zeta - 1.0));

    // The denominator's squared magnitude is A0 phi0 + A1 phi1 + A2 phi2: A0 is its value at 0 Hz
    // and A1 at half the rate, where the other two terms vanish.
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;

    const double N2 = numerator[0], N1 = numerator[1], N0 = numerator[2];
    const double fp = poleFrequency, qp = poleQ;
    FitGrid scratch;
    const FitGrid& grid = fitGridFor(sampleRate, scratch);

    double normal[3][3] = {};
    double rhs[3] = {};
    double logSum = 0.0;
    int kept = 0;

    for (int k = 0; k < 24; ++k)
    {
        const double f = grid.f[k];
        const double phi1 = grid.phi1[k];
        const double phi0 = grid.phi0[k];
        const double phi2 = grid.phi2[k];

        const double numRe = N0 - N2 * f * f, numIm = N1 * f;
        const double denRe = fp * fp - f * f, denIm = f * fp / qp;
        const double target = (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
        // The analogue squared magnitude times the digital denominator's: what the squared
        // numerator should be at this point. Points where it is practically zero or NaN are
        // dropped, since it is divided by or goes into a logarithm.
        const double m = target * (A0 * phi0 + A1 * phi1 + A2 * phi2);
        if (!(m > 1e-30))
            continue;
        ++kept;

        if (kind == MatchedKind::highPass)
        {
            // |g (1 - z^-1)^2|^2 is 16 g^2 phi1^2, so each point yields its own g^2; the mean of
            // the logs makes the result their geometric mean.
            logSum += std::log(m / (16.0 * phi1 * phi1));
            continue;
        }
        // Dividing by m turns each equation into u . B = 1, so the fit weighs relative error and a
        // deep stopband point counts as much as a passband one.
        const double u[3] = { phi0 / m, phi1 / m, kind == MatchedKind::lowPass ? 0.0 : phi2 / m };
        for (int i = 0; i < 3; ++i)
        {
            rhs[i] += u[i];
            for (int j = 0; j < 3; ++j)
                normal[i][j] += u[i] * u[j];
        }
    }

    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    if (kind == MatchedKind::highPass)
    {
        if (kept == 0)
            return false;
        const double g = std::sqrt(std::exp(logSum / kept));
        b0 = g;
        b1 = -2.0 * g;
        b2 = g;
    }
    else
    {
        if (kind == MatchedKind::lowPass)
        {
            // The third row is all zero for a low-pass, which would be singular; an identity row
            // solves to B2 = 0 and hence b2 = 0.
            normal[2][0] = normal[2][1] = 0.0;
            normal[2][2] = 1.0;
            rhs[2] = 0.0;
        }
        double B[3] = {};
        if (!solve3(normal, rhs, B))
            return false;
        // B0 and B1 stand for (b0 + b1 + b2)^2 and (b0 - b1 + b2)^2, but the fit can make them
        // negative, so they are floored before the roots.
        const double B0 = std::fmax(B[0], 0.0);
        const double B1 = std::fmax(B[1], 0.0);
        const double B2 = B[2];
        // W is b0 + b2, and B2 is -4 b0 b2, so b0 is the larger root of a quadratic. With B0 = 9,
        // B1 = 1, B2 = -3: W = 2, b0 = 1.5, b1 = 1, b2 = 0.5.
        const double W = 0.5 * (std::sqrt(B0) + std::sqrt(B1));
        b0 = 0.5 * (W + std::sqrt(std::fmax(W * W + B2, 0.0)));
        if (!(b0 > 1e-300))
            return false;
        b1 = 0.5 * (std::sqrt(B0) - std::sqrt(B1));
        b2 = -B2 / (4.0 * b0);
    }

    // One infinite or NaN term makes the sum non-finite. Nothing has been written to the output
    // before this point.
    if (!std::isfinite(b0 + b1 + b2 + a1 + a2))
        return false;
    out.b0 = b0;
    out.b1 = b1;
    out.b2 = b2;
    out.a1 = a1;
    out.a2 = a2;
    return true;
}

void designBilinearLowPass(Biquad& out, double sampleRate, double frequency, double q) noexcept
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 + alpha;
    out.b0 = out.b2 = (1.0 - c) / 2.0 / norm;
    out.b1 = (1.0 - c) / norm;
    out.a1 = -2.0 * c / norm;
    out.a2 = (1.0 - alpha) / norm;
}

void designBilinearHighPass(Biquad& out, double sampleRate, double frequency, double q) noexcept
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 + alpha;
    out.b0 = out.b2 = (1.0 + c) / 2.0 / norm;
    out.b1 = -(1.0 + c) / norm;
    out.a1 = -2.0 * c / norm;
    out.a2 = (1.0 - alpha) / norm;
}

// A is the square root of the linear gain: the response is A^2 at the centre and 1 at 0 Hz and at
// half the rate. At 0 dB numerator and denominator are equal.
void designBilinearPeaking(Biquad& out, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double norm = 1.0 + alpha / A;
    out.b0 = (1.0 + alpha * A) / norm;
    out.b1 = out.a1 = -2.0 * c / norm;
    out.b2 = (1.0 - alpha * A) / norm;
    out.a2 = (1.0 - alpha / A) / norm;
}

void designPeakingBiquad(Biquad& out, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const double A = std::pow(10.0, gainDb / 40.0);
    const double f = clampDesignFrequency(frequency, sampleRate);
    if (frequency >= sampleRate / 24.0 && std::fabs(gainDb) > 1e-6
        && designMatchedBiquad(out, sampleRate, MatchedKind::general, { 1.0, f * A / q, f * f }, f, A * q))
        return;
    designBilinearPeaking(out, sampleRate, f, q, gainDb);
}

void designLowPass(Biquad& out, double sampleRate, double frequency, double q) noexcept
{
    const double f = clampDesignFrequency(frequency, sampleRate);
    // Tests the requested frequency, not the limited one. At 48 kHz the matched design is tried
    // from 2 kHz, and from 21.6 kHz (0.45 of the rate) it refuses and the bilinear form takes
    // over.
    if (frequency >= sampleRate / 24.0
        && designMatchedBiquad(out, sampleRate, MatchedKind::lowPass, { 0.0, 0.0, f * f }, f, q))
        return;
    designBilinearLowPass(out, sampleRate, f, q);
}

void designHighPass(Biquad& out, double sampleRate, double frequency, double q) noexcept
{
    const double f = clampDesignFrequency(frequency, sampleRate);
    if (frequency >= sampleRate / 24.0
        && designMatchedBiquad(out, sampleRate, MatchedKind::highPass, { 1.0, 0.0, 0.0 }, f, q))
        return;
    designBilinearHighPass(out, sampleRate, f, q);
}

} // namespace virn::dsp
