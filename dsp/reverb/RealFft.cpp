/*
 * Turns real frames into half-bin spectra and back by packing sample pairs into n/2 complex points
 * and running a planned complex transform on them. setSize builds the tables, buffers and step
 * list; forward and inverse then walk that same list through runSteps, with a template flag that
 * conjugates the twiddles for the way back. The two work arrays swap roles with the direction,
 * time to frequency or the reverse. A transform depends on the sizes of the last setSize, so the
 * two must not overlap in time.
 */
#include "dsp/reverb/RealFft.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Angles are formed in double and the table entry is taken in single precision on the float angle.
std::complex<float> unitAt(double angle) noexcept
{
    const float a = static_cast<float>(angle);
    return { std::cos(a), std::sin(a) };
}

// The regroup kinds share one body in runSteps, as do rowZero and rowR. The column kinds reach its
// default case, so a new kind without a case of its own would be run as a column butterfly.
enum StepKind : std::int32_t
{
    singleTransform = 0,
    regroup3 = 2,
    regroup5 = 4,
    regroupN = 5,
    rowZero = 6,
    rowR = 7,
    rowTwiddle = 8,
    radix3 = 10,
    radix5 = 12,
    directDft = 13,
};
} // namespace

void RealFft::setSize(std::size_t n)
{
    frameSize = n;
    const std::size_t b = n / 2;
    bins = b;
    std::size_t n1 = 1, n2 = b;
    oddScratch.clear();
    oddTwiddles.clear();
    steps.clear();
    // No bins: the step list stays empty and both transforms return at once. Returning here also
    // keeps the halving loop below from n2 = 0, on which it would never end.
    if (n < 2)
    {
        powerFactor = 1;
        oddFactor = 0;
        twiddles.clear();
        kernelScratch.clear();
        rows.clear();
        rowTwiddles.clear();
        rowTwiddlesRe.clear();
        rowTwiddlesIm.clear();
        freqWork.clear();
        timeWork.clear();
        halfBinTwiddles.clear();
        preTwiddles.clear();
        return;
    }
    // For n = 96, b = 48 halves four times to n1 = 16 and n2 = 3. An odd b keeps n1 = 1.
    if (b % 2 == 0)
        while (n2 % 2 == 0)
        {
            n1 *= 2;
            n2 /= 2;
        }
    powerFactor = n1;
    oddFactor = n2;

    rows.assign(2 * b, 0.0f);
    // radix4Pass reads up to index 3 s i with i < m / 4, which stays below 3 n1 / 4, so the last
    // quarter of the circle is not stored.
    twiddles.resize(3 * n1 / 4);
    for (std::size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = unitAt(static_cast<double>(k) * -twoPi / static_cast<double>(n1));
    kernelScratch.assign(2 * n1, 0.0f);

    // Row r, column k1 needs the factor e^(-2 pi i r k1 / b). Row 0 would be all ones, so the
    // table starts at r = 1.
    const std::size_t rowEntries = (n2 - 1) * n1;
    rowTwiddles.resize(rowEntries);
    rowTwiddlesRe.resize(rowEntries);
    rowTwiddlesIm.resize(rowEntries);
    for (std::size_t k1 = 0; k1 < n1; ++k1)
        for (std::size_t r = 1; r < n2; ++r)
        {
            const std::size_t e = (r - 1) * n1 + k1;
            rowTwiddles[e] =
                unitAt(static_cast<double>(r) * (static_cast<double>(k1) * -twoPi / static_cast<double>(n1))
                       / static_cast<double>(n2));
            rowTwiddlesRe[e] = rowTwiddles[e].real();
            rowTwiddlesIm[e] = rowTwiddles[e].imag();
        }

    // With n1 = 16 and n2 = 3 the plan is regroup3, rowZero at 0, rowR at 16 and 32, rowTwiddle,
    // radix3. The twiddles must come between the row transforms and the column butterflies.
    if (n2 >= 2)
    {
        steps.push_back({ n2 == 3 ? regroup3 : n2 == 5 ? regroup5 : regroupN, 0 });
        steps.push_back({ rowZero, 0 });
        for (std::size_t r = 1; r < n2; ++r)
            steps.push_back({ rowR, r * n1 });
        steps.push_back({ rowTwiddle, 0 });
        steps.push_back({ n2 == 3 ? radix3 : n2 == 5 ? radix5 : directDft, 0 });
    }
    else
        steps.push_back({ singleTransform, 0 });

    // Odd factors of 7 and up use the direct sum, which needs room for one column and the n2 roots
    // of unity.
    if (steps.back().kind == directDft)
    {
        oddScratch.assign(2 * n2, 0.0f);
        oddTwiddles.resize(n2);
        for (std::size_t k = 0; k < n2; ++k)
            oddTwiddles[k] = unitAt(static_cast<double>(k) * -twoPi / static_cast<double>(n2));
    }

    freqWork.assign(2 * b, 0.0f);
    timeWork.assign(2 * b, 0.0f);
    // Entry k is -i e^(-2 pi i (k + 1/2) / n). The extra quarter turn cancels the i that the odd
    // samples carry from being packed as imaginary parts. Bins are handled in pairs, so half of
    // them are enough.
    halfBinTwiddles.resize(n / 4 + 1);
    for (std::size_t k = 0; k < halfBinTwiddles.size(); ++k)
        halfBinTwiddles[k] = unitAt((static_cast<double>(k) + 0.5) * (-twoPi / static_cast<double>(n)) - twoPi / 4.0);
    // Turning point m by e^(-2 pi i m / n) shifts the complex transform from whole bins to half
    // bins.
    preTwiddles.resize(b);
    for (std::size_t m = 0; m < b; ++m)
        preTwiddles[m] = unitAt(static_cast<double>(m) * -twoPi / static_cast<double>(n));
}

// Joins four interleaved transforms of m / 4 points into one of m points, for B transforms side by
// side. Input block 4i + j holds point i of sub-transform j, and the results go to blocks i, i +
// q, i + 2q and i + 3q, so the output is in natural order without bit reversal. Above m = 4 input
// and output must not overlap.
template <bool Inverse>
void RealFft::radix4Pass(std::size_t m, std::size_t B, const float* inRe, const float* inIm, float* outRe,
                         float* outIm) const noexcept
{
    const std::size_t q = m / 4;
    const std::size_t s = powerFactor / m;
    for (std::size_t i = 0; i < q; ++i)
    {
        // Unity is given literally at i = 0, so a pass with m = 4 reads no table entry; the table
        // is empty when powerFactor is 1.
        Complex w1 = i == 0 ? Complex(1.0f, 0.0f) : twiddles[s * i];
        Complex w2 = i == 0 ? Complex(1.0f, 0.0f) : twiddles[2 * s * i];
        Complex w3 = i == 0 ? Complex(1.0f, 0.0f) : twiddles[3 * s * i];
        if (Inverse)
        {
            w1 = std::conj(w1);
            w2 = std::conj(w2);
            w3 = std::conj(w3);
        }
        const float* x0r = inRe + (4 * i) * B;
        const float* x0i = inIm + (4 * i) * B;
        const float* x1r = x0r + B;
        const float* x1i = x0i + B;
        const float* x2r = x1r + B;
        const float* x2i = x1i + B;
        const float* x3r = x2r + B;
        const float* x3i = x2i + B;
        float* y0r = outRe + i * B;
        float* y0i = outIm + i * B;
        float* y1r = y0r + q * B;
        float* y1i = y0i + q * B;
        float* y2r = y1r + q * B;
        float* y2i = y1i + q * B;
        float* y3r = y2r + q * B;
        float* y3i = y2i + q * B;
        for (std::size_t t = 0; t < B; ++t)
        {
            const float t1r = x1r[t] * w1.real() - x1i[t] * w1.imag();
            const float t1i = x1r[t] * w1.imag() + x1i[t] * w1.real();
            const float t2r = x2r[t] * w2.real() - x2i[t] * w2.imag();
            const float t2i = x2r[t] * w2.imag() + x2i[t] * w2.real();
            const float t3r = x3r[t] * w3.real() - x3i[t] * w3.imag();
            const float t3i = x3r[t] * w3.imag() + x3i[t] * w3.real();
            const float a0r = x0r[t] + t2r, a0i = x0i[t] + t2i;
            const float a1r = x0r[t] - t2r, a1i = x0i[t] - t2i;
            const float a2r = t1r + t3r, a2i = t1i + t3i;
            const float a3r = t1r - t3r, a3i = t1i - t3i;
            y0r[t] = a0r + a2r;
            y0i[t] = a0i + a2i;
            y2r[t] = a0r - a2r;
            y2i[t] = a0i - a2i;
            // -i a3 = (a3i, -a3r); +i a3 = (-a3i, a3r)
            if (Inverse)
            {
                y1r[t] = a1r - a3i;
                y1i[t] = a1i + a3r;
                y3r[t] = a1r + a3i;
                y3i[t] = a1i - a3r;
            }
            else
            {
                y1r[t] = a1r + a3i;
                y1i[t] = a1i - a3r;
                y3r[t] = a1r - a3i;
                y3i[t] = a1i + a3r;
            }
        }
    }
}

// Recursive Stockham transform, unscaled in both directions. An m of 8 or more is divided by four
// until 4 or 2 remains, so an odd power of two ends in one radix-2 stage: 32, 8, 2.
template <bool Inverse>
void RealFft::kernel(std::size_t m, std::size_t B, const float* inRe, const float* inIm, float* outRe, float* outIm,
                     float* scratchRe, float* scratchIm) const noexcept
{
    if (m >= 8)
    {
        // Output and scratch swap roles at each level so that the last pass lands in out. For m =
        // 64: in to out with m = 4, out to scratch with 16, scratch to out with 64.
        kernel<Inverse>(m / 4, 4 * B, inRe, inIm, scratchRe, scratchIm, outRe, outIm);
        radix4Pass<Inverse>(m, B, scratchRe, scratchIm, outRe, outIm);
    }
    else if (m == 4)
        radix4Pass<Inverse>(4, B, inRe, inIm, outRe, outIm);
    else if (m == 2)
        for (std::size_t t = 0; t < B; ++t)
        {
            const float ar = inRe[t], ai = inIm[t], br = inRe[B + t], bi = inIm[B + t];
            outRe[t] = ar + br;
            outIm[t] = ai + bi;
            outRe[B + t] = ar - br;
            outIm[B + t] = ai - bi;
        }
    else
        std::copy(inRe, inRe + B, outRe), std::copy(inIm, inIm + B, outIm);
}

// For m of 8 or more the twiddles come from the table of the last setSize, so m must be a power of
// two not above powerOfTwoFactor().
void RealFft::complexForward(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe,
                             float* outIm, float* scratchRe, float* scratchIm) const noexcept
{
    kernel<false>(m, batch, inRe, inIm, outRe, outIm, scratchRe, scratchIm);
}

void RealFft::complexInverse(std::size_t m, std::size_t batch, const float* inRe, const float* inIm, float* outRe,
                             float* outIm, float* scratchRe, float* scratchIm) const noexcept
{
    kernel<true>(m, batch, inRe, inIm, outRe, outIm, scratchRe, scratchIm);
}

template <bool Inverse>
void RealFft::rowTransform(const float* inRe, const float* inIm, float* outRe, float* outIm) noexcept
{
    kernel<Inverse>(powerFactor, 1, inRe, inIm, outRe, outIm, kernelScratch.data(), kernelScratch.data() + powerFactor);
}

// Transforms across the rows in place: column k has its n2 points at k, k + n1, k + 2 n1 and so
// on, and result q goes to k + q n1, which is its final bin number.
template <bool Inverse> void RealFft::columns(std::vector<float>& work, std::int32_t kind) noexcept
{
    const std::size_t n1 = powerFactor, n2 = oddFactor, b = bins;
    float* re = work.data();
    float* im = work.data() + b;
    const float sign = Inverse ? -1.0f : 1.0f; // the inverse replaces i by -i
    if (kind == radix3)
    {
        for (std::size_t k = 0; k < n1; ++k)
        {
            const float x0r = re[k], x0i = im[k], x1r = re[k + n1], x1i = im[k + n1];
            const float x2r = re[k + 2 * n1], x2i = im[k + 2 * n1];
            // Outputs 1 and 2 share the cosine part, with cos 120 = -1/2, and take the sine part,
            // 0.8660254, with opposite signs.
            const float sr = x1r + x2r, si = x1i + x2i;
            const float dr = x1r - x2r, di = x1i - x2i;
            const float mr = x0r - 0.5f * sr, mi = x0i - 0.5f * si;
            // -i c d = (c di, -c dr)
            const float cr = sign * 0.8660254f * di, ci = -sign * 0.8660254f * dr;
            re[k] = x0r + sr;
            im[k] = x0i + si;
            re[k + n1] = mr + cr;
            im[k + n1] = mi + ci;
            re[k + 2 * n1] = mr - cr;
            im[k + 2 * n1] = mi - ci;
        }
        return;
    }
    if (kind == radix5)
    {
        // Cosines and sines of 72 and 144 degrees. Outputs 1 and 4 share one cosine part, 2 and 3
        // the other.
        constexpr float c1 = 0.309017f, c2 = -0.809017f, s1 = 0.95105654f, s2 = 0.58778524f;
        for (std::size_t k = 0; k < n1; ++k)
        {
            const float x0r = re[k], x0i = im[k];
            const float x1r = re[k + n1], x1i = im[k + n1], x2r = re[k + 2 * n1], x2i = im[k + 2 * n1];
            const float x3r = re[k + 3 * n1], x3i = im[k + 3 * n1], x4r = re[k + 4 * n1], x4i = im[k + 4 * n1];
            const float p14r = x1r + x4r, p14i = x1i + x4i, m14r = x1r - x4r, m14i = x1i - x4i;
            const float p23r = x2r + x3r, p23i = x2i + x3i, m23r = x2r - x3r, m23i = x2i - x3i;
            const float a1r = x0r + c1 * p14r + c2 * p23r, a1i = x0i + c1 * p14i + c2 * p23i;
            const float a2r = x0r + c2 * p14r + c1 * p23r, a2i = x0i + c2 * p14i + c1 * p23i;
            const float b1r = s1 * m14r + s2 * m23r, b1i = s1 * m14i + s2 * m23i;
            const float b2r = s2 * m14r - s1 * m23r, b2i = s2 * m14i - s1 * m23i;
            // -i b = (b_i, -b_r), scaled by sign for the inverse
            re[k] = x0r + p14r + p23r;
            im[k] = x0i + p14i + p23i;
            re[k + n1] = a1r + sign * b1i;
            im[k + n1] = a1i - sign * b1r;
            re[k + 4 * n1] = a1r - sign * b1i;
            im[k + 4 * n1] = a1i + sign * b1r;
            re[k + 2 * n1] = a2r + sign * b2i;
            im[k + 2 * n1] = a2i - sign * b2r;
            re[k + 3 * n1] = a2r - sign * b2i;
            im[k + 3 * n1] = a2i + sign * b2r;
        }
        return;
    }
    float* sr = oddScratch.data();
    float* si = oddScratch.data() + n2;
    for (std::size_t k = 0; k < n1; ++k)
    {
        // The column is copied out first because the results overwrite points that later outputs
        // still need.
        for (std::size_t r = 0; r < n2; ++r)
        {
            sr[r] = re[k + r * n1];
            si[r] = im[k + r * n1];
        }
        float sumR = 0.0f, sumI = 0.0f;
        for (std::size_t r = 0; r < n2; ++r)
        {
            sumR += sr[r];
            sumI += si[r];
        }
        re[k] = sumR;
        im[k] = sumI;
        for (std::size_t q = 1; q < n2; ++q)
        {
            float yr = sr[0], yi = si[0];
            for (std::size_t s = 1; s < n2; ++s)
            {
                // The roots repeat after n2, so the exponent is reduced: with n2 = 7, q = 3 and s
                // = 5 give 15, which is entry 1.
                Complex w = oddTwiddles[(q * s) % n2];
                if (Inverse)
                    w = std::conj(w);
                yr += sr[s] * w.real() - si[s] * w.imag();
                yi += sr[s] * w.imag() + si[s] * w.real();
            }
            re[k + q * n1] = yr;
            im[k + q * n1] = yi;
        }
    }
}

// Carries out the plan from one split work array into the other. The source is left unchanged;
// from the row transforms on, the steps work inside the destination.
template <bool Inverse> void RealFft::runSteps(std::vector<float>& from, std::vector<float>& to) noexcept
{
    const std::size_t n1 = powerFactor, n2 = oddFactor, b = bins;
    for (const PlanStep& step : steps)
    {
        switch (step.kind)
        {
        case singleTransform:
            rowTransform<Inverse>(from.data(), from.data() + b, to.data(), to.data() + b);
            break;
        case regroup3:
        case regroup5:
        case regroupN:
            // Row r gathers points r, r + n2, r + 2 n2 and so on: with n2 = 3, row 1 gets 1, 4, 7,
            // 10.
            for (std::size_t r = 0; r < n2; ++r)
                for (std::size_t p = 0; p < n1; ++p)
                {
                    rows[r * n1 + p] = from[p * n2 + r];
                    rows[b + r * n1 + p] = from[b + p * n2 + r];
                }
            break;
        case rowZero:
        case rowR:
            rowTransform<Inverse>(rows.data() + step.offset, rows.data() + b + step.offset, to.data() + step.offset,
                                  to.data() + b + step.offset);
            break;
        case rowTwiddle:
        {
            float* re = to.data() + n1;
            float* im = to.data() + b + n1;
            const std::size_t count = (n2 - 1) * n1;
            const float imSign = Inverse ? -1.0f : 1.0f;
            for (std::size_t e = 0; e < count; ++e)
            {
                const float wr = rowTwiddlesRe[e], wi = imSign * rowTwiddlesIm[e];
                const float xr = re[e], xi = im[e];
                re[e] = xr * wr - xi * wi;
                im[e] = xr * wi + xi * wr;
            }
            break;
        }
        default:
            columns<Inverse>(to, step.kind);
            break;
        }
    }
}

// Bins j and b - 1 - j of the complex result together hold the spectra of the even and odd
// samples. A is the even part and H the odd part turned into place, so X[j] = A + H and its
// partner is conj(A - H).
void RealFft::forward(const float* frame, Complex* out) noexcept
{
    const std::size_t b = bins;
    if (b == 0)
        return;
    for (std::size_t m = 0; m < b; ++m)
    {
        const Complex z = Complex(frame[2 * m], frame[2 * m + 1]) * preTwiddles[m];
        timeWork[m] = z.real();
        timeWork[b + m] = z.imag();
    }
    runSteps<false>(timeWork, freqWork);
    for (std::size_t j = 0; j <= b / 2; ++j)
    {
        // Pairs run from the ends inwards: with b = 4 they are 0 and 3, then 1 and 2, and j = 2
        // stops the loop.
        const std::size_t jj = b - 1 - j;
        if (jj < j)
            break;
        const Complex zj(freqWork[j], freqWork[b + j]);
        const Complex zc = std::conj(Complex(freqWork[jj], freqWork[b + jj]));
        const Complex A = 0.5f * (zj + zc);
        const Complex B = 0.5f * (zj - zc);
        const Complex H = halfBinTwiddles[j] * B;
        out[j] = A + H;
        out[jj] = std::conj(A - H);
        // An odd b has a middle bin that is its own partner. The line above has just written the
        // mirrored form there, so A + H is put back.
        if (jj == j)
            out[j] = A + H;
    }
}

// Undoes forward's steps in reverse order. P and Q leave out the halves, a factor of 2, and the
// unscaled complex inverse adds a factor of b, which together make the n of the round trip.
void RealFft::inverse(const Complex* in, float* frame) noexcept
{
    const std::size_t b = bins;
    if (b == 0)
        return;
    for (std::size_t j = 0; j <= b / 2; ++j)
    {
        const std::size_t jj = b - 1 - j;
        if (jj < j)
            break;
        const Complex P = in[j] + std::conj(in[jj]);
        const Complex Q = in[j] - std::conj(in[jj]);
        const Complex R = Q * std::conj(halfBinTwiddles[j]);
        const Complex lo = P + R;
        const Complex hi = std::conj(P - R);
        freqWork[jj] = hi.real();
        freqWork[b + jj] = hi.imag();
        freqWork[j] = lo.real();
        freqWork[b + j] = lo.imag();
    }
    runSteps<true>(freqWork, timeWork);
    for (std::size_t m = 0; m < b; ++m)
    {
        const Complex w = Complex(timeWork[m], timeWork[b + m]) * std::conj(preTwiddles[m]);
        frame[2 * m] = w.real();
        frame[2 * m + 1] = w.imag();
    }
}

} // namespace virn::dsp
