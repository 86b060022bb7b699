/*
 * Holds the fixed data of the fifteen speakers and answers questions about it by speaker code. The
 * names, the sparse response readings and the electrical figures sit in three separate tables that
 * share one row order. The first request for a response expands the ten readings of each speaker
 * into a 100-point curve, and later requests read that stored result. A frequency lookup turns
 * hertz into a fractional point index and interpolates there, and a pair code is split and
 * averaged before any table is touched.
 */
#include "engines/cab/SpeakerTable.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
// The row number is the code, and the knots and electrical tables follow the same order, so a new
// speaker needs a row at the end of all three. A row left out compiles and reads as zeros or null
// names.
constexpr std::array<SpeakerInfo, numSpeakers> speakers { {
    { "GREENBACK", "25 W" },
    { "V30", "60 W" },
    { "CREAMBACK", "65 W" },
    { "G12T-75", "75 W" },
    { "G12H", "30 W" },
    { "ALNICO BLUE", "15 W" },
    { "AMERICAN C12", "50 W" },
    { "EVM12L", "200 W" },
    { "G12K-100", "100 W" },
    { "DV-77", "80 W" },
    { "ROCKDRIVER JR", "30 W" },
    { "HERITAGE GREENBACK", "20 W" },
    { "BLACKJACK", "30 W" },
    { "LEGEND V12", "120 W" },
    { "MAN O WAR", "120 W" },
} };
} // namespace

const std::array<SpeakerInfo, numSpeakers>& speakerTable() noexcept { return speakers; }

namespace
{

constexpr int knotCount = 10; // every eleventh point: 0, 11, ..., 99

// Published response of each speaker at points 0, 11, 22, ..., 99, in dB.
constexpr double knots[numSpeakers][knotCount] = {
    { -16.80, -7.06, -2.34, -2.10, -1.27, -0.35, 0.57, 5.90, -12.76, -23.74 },
    { -15.31, -8.79, -4.14, -1.86, -0.63, -0.15, 1.10, 3.67, -16.38, -25.93 },
    { -13.48, -5.91, -2.05, -1.09, -0.21, -0.73, 0.93, 3.98, -10.13, -24.61 },
    { -14.41, -7.46, -2.77, -1.50, -0.82, -0.15, 1.22, 2.05, -18.87, -24.86 },
    { -14.96, -8.99, -3.95, -1.68, -0.84, -1.38, -1.05, 6.10, -10.07, -22.88 },
    { -16.51, -8.14, -3.15, -1.86, -0.80, 0.22, 0.76, 3.99, -10.73, -25.19 },
    { -26.17, -10.54, 0.30, -2.92, -4.22, -0.15, 3.95, 4.24, -5.43, -34.42 },
    { -24.30, -7.05, -3.40, -2.97, -0.15, 1.00, -0.44, 4.86, -12.72, -29.79 },
    { -13.69, -8.29, -3.91, -0.18, -0.48, -2.37, -1.04, 4.96, -18.92, -21.93 },
    { -14.00, -7.24, -3.26, -0.67, -1.13, 0.15, 2.58, -0.12, -18.84, -20.34 },
    { -15.55, -6.15, -2.32, -0.58, -0.55, -2.87, 1.31, 3.97, -22.57, -27.56 },
    { -15.08, -8.99, -1.99, -1.86, -1.02, -1.57, 1.31, 6.37, -14.78, -23.63 },
    { -17.43, -14.16, -4.31, -1.55, -0.53, -0.92, -2.00, 7.54, -6.52, -24.41 },
    { -17.00, -7.63, -2.26, -2.86, -2.00, 0.49, 2.95, 3.80, -10.84, -24.54 },
    { -16.66, -6.61, -1.90, -2.46, -2.11, 0.01, 2.09, 4.35, -11.10, -25.03 },
};

// Three speakers to a line in code order: code 7 is the middle entry of the third line, with a 55
// Hz resonance.
constexpr SpeakerElectrical electrical[numSpeakers] = {
    { 75, 6.7, 10.2, 0.56, 0.00038 },  { 75, 7.3, 10.2, 0.56, 0.00038 },   { 75, 6.7, 10.2, 0.56, 0.00038 },
    { 85, 6.77, 10.2, 0.56, 0.00038 }, { 85, 6.7, 10.2, 0.56, 0.00038 },   { 75, 6.4, 10.2, 0.56, 0.00038 },
    { 113, 6.05, 7.52, 1.18, 0.0009 }, { 55, 5.6, 4.37, 0.245, 0.001 },    { 75, 7.3, 10.2, 0.56, 0.00038 },
    { 75, 7.3, 10.2, 0.56, 0.00038 },  { 75, 7.3, 10.2, 0.56, 0.00038 },   { 75, 6.57, 10.2, 0.56, 0.00038 },
    { 75, 6.53, 10.2, 0.56, 0.00038 }, { 89, 6.37, 11.98, 0.83, 0.00064 }, { 91, 6.2, 11.66, 0.72, 0.00043 },
};

using Curves = std::array<std::array<float, speakerResponsePoints>, numSpeakers>;

// Only every eleventh point of each curve is known. The points between are filled by
// monotone cubic (Fritsch-Carlson) interpolation over the point index (log frequency):
// the curve passes exactly through the known points, has a continuous slope, and never
// overshoots between two of them, so no peak or dip is invented that the charts lack.
Curves buildCurves()
{
    Curves curves {};
    constexpr double h = 11.0;
    for (int code = 0; code < numSpeakers; ++code)
    {
        const double* y = knots[code];
        double delta[knotCount - 1];
        for (int k = 0; k < knotCount - 1; ++k)
            delta[k] = (y[k + 1] - y[k]) / h;

        double slope[knotCount];
        // An end knot has a segment on one side only, so it takes that segment's gradient.
        slope[0] = delta[0];
        slope[knotCount - 1] = delta[knotCount - 2];
        // Where the gradient changes sign the knot is a peak or dip and gets slope 0. GREENBACK
        // rises to 5.90 dB at point 77 and then falls, so its curve tops out exactly there.
        for (int k = 1; k < knotCount - 1; ++k)
            slope[k] = (delta[k - 1] * delta[k] <= 0.0) ? 0.0 : (delta[k - 1] + delta[k]) / 2.0;
        for (int k = 0; k < knotCount - 1; ++k)
        {
            // Two equal knots must be joined by a flat line, and the divisions below need a
            // gradient other than zero.
            if (delta[k] == 0.0)
            {
                slope[k] = slope[k + 1] = 0.0;
                continue;
            }
            const double a = slope[k] / delta[k];
            const double b = slope[k + 1] / delta[k];
            const double r = a * a + b * b;
            // Slopes too steep for their segment are scaled back to a radius of 3. For GREENBACK
            // at k = 2, a = 10.33 and b = 2.23 give r = 111.7, so t = 0.284 and a becomes 2.93.
            if (r > 9.0)
            {
                const double t = 3.0 / std::sqrt(r);
                slope[k] = t * a * delta[k];
                slope[k + 1] = t * b * delta[k];
            }
        }

        for (int i = 0; i < speakerResponsePoints; ++i)
        {
            // Point 99 would give segment 9, which does not exist, so it is taken as the end of
            // segment 8 with t = 1.
            const int k = std::min(i / 11, knotCount - 2);
            const double t = (i - 11.0 * k) / h;
            const double t2 = t * t, t3 = t2 * t;
            const double v = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * slope[k]
                             + (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * slope[k + 1];
            curves[(size_t)code][(size_t)i] = static_cast<float>(v);
        }
        // Exactly the published values at the known points.
        for (int k = 0; k < knotCount; ++k)
            curves[(size_t)code][(size_t)(11 * k)] = static_cast<float>(y[k]);
    }
    return curves;
}

const Curves& curves()
{
    // Built once by the first caller, with the language guarding against two threads starting
    // together; the pointers handed out stay valid until the program ends.
    static const Curves table = buildCurves();
    return table;
}

} // namespace

// The divisor is floating point because a whole-number division would give 0 for each point below
// 99.
double speakerResponseFrequency(int point) noexcept { return 40.0 * std::pow(300.0, point / 99.0); }

const float* speakerResponseCurve(int code) noexcept
{
    // Pair codes get nullptr here too; only speakerResponseDb resolves them.
    if (code < 0 || code >= numSpeakers)
        return nullptr;
    return curves()[(size_t)code].data();
}

double speakerResponseDb(int code, double frequency) noexcept
{
    // Code 1037 is the mean of speakers 1 and 5. A half that names no speaker counts as 0 dB,
    // which halves the other one.
    if (isSpeakerPair(code))
        return 0.5
               * (speakerResponseDb(speakerPairFirst(code), frequency)
                  + speakerResponseDb(speakerPairSecond(code), frequency));
    const float* r = speakerResponseCurve(code);
    if (r == nullptr)
        return 0.0;
    // The inverse of speakerResponseFrequency: the divisor is log2(300) / 99, the octaves between
    // two points. 80 Hz gives x = 12.03, just past point 12. The floor of 1 Hz keeps the logarithm
    // defined at zero.
    const double x = std::log2(std::max(frequency, 1.0) / 40.0) / 0.083119380712;
    if (x <= 0.0)
        return r[0];
    // Returning here also keeps r[i + 1] below within the 100 points.
    if (x >= 99.0)
        return r[99];
    const int i = static_cast<int>(std::floor(x));
    return r[i] + (x - i) * (static_cast<double>(r[i + 1]) - r[i]);
}

const SpeakerElectrical& speakerElectrical(int code) noexcept
{
    // A negative code reads row 0 and a pair code reads row 14, so a pair has to be split before
    // the call.
    return electrical[std::clamp(code, 0, numSpeakers - 1)];
}

} // namespace virn
