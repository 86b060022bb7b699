/*
 * Builds the fixed EQ curve of a numbered rig voicing from a table. designRigVoicingEq rewrites
 * the 14 biquads in a set layout: low shelf in 0, four peaks in 1 to 4, high shelf in 5, and extra
 * peaks or pass-through in 6 to 13. rigVoicingSectionCount tells the caller how many to run; both
 * pick the longer form by the same name comparison, so count and design agree.
 */
#include "stages/cab/RigVoicingEq.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virn::dsp
{

namespace
{
struct Entry
{
    const char* name;
    double lowShelfHz, lowShelfDb;
    double peak[4][3]; // Hz, Q, dB
    double highShelfHz, highShelfDb;
};

// A voicing number is the row position plus one, so inserting or removing a row renumbers those
// after it; retired rows hold their slots. The row count must match rigVoicingEntries: a row too
// few still compiles and leaves a null name, which strcmp must not get.
constexpr Entry entries[rigVoicingEntries] = {
    { "METAL - BRUTAL V30",
      132.6,
      -12.6,
      { { 120, 1.52, -6 }, { 180, 0.5, -3 }, { 1575, 0.7, -6 }, { 3997.1, 0.8, -7 } },
      6747,
      6.03 },
    { "DUAL ZOZEROZOVO + DAZU",
      131.1,
      -7.2,
      { { 120, 0.5, -4.7 }, { 500, 1.27, -3 }, { 795.4, 0.7, -6 }, { 4000, 0.7, -5.42 } },
      7249,
      6.01 },
    { "MODERN LEAD",
      160,
      -14,
      { { 228.6, 1.53, 4 }, { 210.9, 0.5, 4 }, { 1099.3, 3, 1 }, { 2806.8, 1.67, 1 } },
      8504.2,
      2.61 },
    { "DJENT FULL RIG (v146voice, retired)",
      121.2,
      -14,
      { { 202.5, 0.92, 4 }, { 500, 0.5, 0 }, { 1600, 0.7, 0 }, { 4000, 0.7, 0 } },
      4500,
      0 },
    { "GRIND > ZOZEROZOVO",
      160,
      -14,
      { { 235.9, 1.61, 4 }, { 280, 1.55, 2.58 }, { 1100, 0.7, -3.43 }, { 2800, 0.7, -5.63 } },
      6500,
      6.01 },
    { "METAL - DV-77 DJENT",
      137.1,
      -12.8,
      { { 120, 0.5, -6 }, { 180, 0.51, 4 }, { 960, 0.95, -6 }, { 3556.8, 2.82, 1 } },
      9000,
      6.01 },
    { "CHUGS UP FRONT",
      90,
      -14,
      { { 105, 2, 5 }, { 280, 0.9, -4.5 }, { 2800, 0.9, 3.5 }, { 6670.5, 3, -7 } },
      8596.9,
      7.39 },
    { "CHUG - TIGHT WAD",
      156,
      -10.96,
      { { 159.6, 1.26, 9.05 }, { 473.1, 0.67, 4.42 }, { 1442.1, 3, 5.39 }, { 6585.1, 3, -7.62 } },
      3723.8,
      6.4 },
    { "CHUG - DEEP THUMP",
      127.2,
      -12.53,
      { { 299, 0.98, -4.89 }, { 849.8, 1.86, -8.91 }, { 2314.8, 0.88, -7.19 }, { 8382.3, 2.07, 10 } },
      3001,
      -10.59 },
    { "CHUG - GORILLA BITE",
      168,
      -9.66,
      { { 258, 0.67, 2.24 }, { 150, 2.2, 6.22 }, { 3090, 3, 1.41 }, { 6539, 3, -10.12 } },
      5453.1,
      3.48 },
    { "CHUG - IRON BAR",
      187.2,
      -11.84,
      { { 166.7, 1.52, 7.77 }, { 502.4, 0.7, 4.43 }, { 1433.8, 1.82, 8.57 }, { 3087.8, 2.03, 6.68 } },
      6796.7,
      11.7 },
    { "CHUG - CHUNKY",
      161.1,
      -7.99,
      { { 159.1, 1.49, 8.81 }, { 408.8, 0.5, 7.46 }, { 1461.2, 3, 6.74 }, { 3108, 2.02, 7.17 } },
      7611.5,
      8.47 },
    { "CHUG - SALTED MIDS",
      50,
      -4.13,
      { { 148.2, 3, 4.44 }, { 227.4, 0.5, 5.57 }, { 2154, 0.5, 7.7 }, { 8013.5, 1.84, 10 } },
      3000,
      1.41 },
    { "CHUG - SANDY CRUNCH",
      190,
      -7.3,
      { { 130.5, 1.72, 3.58 }, { 176, 1.1, 7.8 }, { 1476.6, 3, 5.8 }, { 3075.5, 2.77, 5.74 } },
      6094.7,
      5.35 },
    { "CHUG - GATED CHUG",
      102.8,
      4.93,
      { { 208.5, 1.32, 10 }, { 357.1, 1.68, 10 }, { 2625.8, 0.5, 10 }, { 8309.6, 1.67, 10 } },
      11999.2,
      -11.48 },
    { "CHUG - OCTAVE CHUG",
      97,
      -18,
      { { 147.1, 1.65, 5.98 }, { 440.3, 0.8, 8.74 }, { 1460, 3, 5.2 }, { 8171.8, 1.82, 10 } },
      12000,
      -1.29 },
    { "CHUG - HIGH OCTAVE",
      250,
      2.31,
      { { 124.8, 1.49, -9.64 }, { 317.9, 0.71, 10 }, { 2381.3, 0.59, 8.35 }, { 7761.6, 2.46, 10 } },
      9367.7,
      -10 },
    { "CHUG - DROWNING",
      50,
      -9.43,
      { { 108.6, 3, -7.45 }, { 451.1, 0.79, 10 }, { 1197.4, 0.5, 10 }, { 5268.1, 3, -9.69 } },
      9221.3,
      -12 },
    { "CLEAN CHUG - AMBIENT OCTAVE (retired)",
      230.3,
      -8.72,
      { { 82.8, 1.64, -12 }, { 900, 0.5, -12 }, { 949.5, 1.22, 10.12 }, { 3400.4, 3.34, 12 } },
      3580.7,
      -2.48 },
    { "CHUG - KROM'S FATSO",
      221.97,
      -14.95,
      { { 120, 1.29, 4.55 }, { 300, 0.8, 3.71 }, { 171.32, 2, 7.91 }, { 10500, 2, 10 } },
      11000,
      -6 },
};

// Must equal the name in the table letter for letter; a mismatch would drop that entry to 6
// sections and turn its extra peaks into pass-through.
constexpr const char* fatsoName = "CHUG - KROM'S FATSO";
constexpr double fatsoExtra[8][3] = { { 44.33, 1.8, 6 },       { 94.61, 3, -1.37 }, { 1562.5, 2.68, 1.14 },
                                      { 1379.4, 3, 2.12 },     { 2520, 3, -1.45 },  { 6147.16, 3, -3.63 },
                                      { 16243.17, 2, -15.45 }, { 19000, 3, -12 } };

// Makes a section that passes its input unchanged: numerator equals denominator, so from cleared
// memories the output is the input. The shared poles belong to a stable 1 kHz resonance, kept
// below half the rate by the 0.49 limit.
void identity(Biquad& s, double rate) noexcept
{
    const double w = 2.0 * 3.141592653589793 * std::min(1000.0, 0.49 * rate) / rate;
    const double alpha = std::sin(w) / 2.0, a0 = 1.0 + alpha;
    s.a1 = -2.0 * std::cos(w) / a0;
    s.a2 = (1.0 - alpha) / a0;
    s.b0 = 1.0;
    s.b1 = s.a1;
    s.b2 = s.a2;
}
} // namespace

const char* rigVoicingName(int index) noexcept
{
    return index >= 1 && index <= rigVoicingEntries ? entries[index - 1].name : "";
}

int rigVoicingSectionCount(int index) noexcept { return std::strcmp(rigVoicingName(index), fatsoName) == 0 ? 14 : 6; }

void designRigVoicingEq(RigVoicingEq& eq, double rate, unsigned index) noexcept
{
    auto& s = eq.sections;
    // An index out of range flattens all sections, so running 6 or 14 of them makes no difference.
    if (index == 0 || index > (unsigned)rigVoicingEntries)
    {
        for (auto& section : s)
            identity(section, rate);
        eq.clear();
        return;
    }
    const Entry& e = entries[index - 1];

    // Square root of the linear gain: -14 dB gives 10^-0.35 = 0.447, whose square 0.2 is the full
    // cut.
    const double aLow = std::pow(10.0, e.lowShelfDb / 40.0);
    const double fLow = e.lowShelfHz < 5.0 ? 5.0 : std::min(e.lowShelfHz, 0.49 * rate);
    designCookbookLowShelf(s[0], rate, fLow, aLow, shelfInvQ(aLow, 0.8));

    for (int k = 0; k < 4; ++k)
    {
        // The first two peaks in the table lie at 900 Hz or lower and go in unlimited; the upper
        // two reach 10.5 kHz and are capped, at 9922 Hz for a 22.05 kHz rate.
        const double f = k < 2 ? e.peak[k][0] : std::min(e.peak[k][0], 0.45 * rate);
        designPeakingBiquad(s[(size_t)(1 + k)], rate, f, e.peak[k][1], e.peak[k][2]);
    }

    const double f = std::min(e.highShelfHz, 0.45 * rate);
    const double aHigh = std::pow(10.0, e.highShelfDb / 40.0);
    const double v = f < 5.0 ? 5.0 : std::min(f, 0.49 * rate);
    // The last argument depends on the rate: rate / 24 is 2000 Hz at 48 kHz but 4000 Hz at 96 kHz,
    // so a 3001 Hz shelf passes true at the first and false at the second. A 0 dB shelf passes
    // false.
    designHighShelf(s[5], rate, v, aHigh, shelfInvQ(aHigh, 0.7), f >= rate / 24.0 && std::abs(e.highShelfDb) > 1e-6);

    const bool fatso = std::strcmp(e.name, fatsoName) == 0;
    // Sections 6 to 13 are rewritten for short voicings too, so no extra peak survives from an
    // earlier design.
    for (int k = 0; k < 8; ++k)
    {
        if (fatso)
            designPeakingBiquad(s[(size_t)(6 + k)], rate, std::min(fatsoExtra[k][0], 0.45 * rate), fatsoExtra[k][1],
                                fatsoExtra[k][2]);
        else
            identity(s[(size_t)(6 + k)], rate);
    }
    // Memories built under the old coefficients do not fit the new ones, so the EQ starts from
    // rest.
    eq.clear();
}

} // namespace virn::dsp
