/*
 * Builds the coefficients of a seven-section cabinet voice for one sample rate. Each frequency is
 * capped to a fraction of the rate, so a low rate still yields designs below Nyquist. The peak and
 * low-pass helpers try a matched design for high frequencies and fall back to a bilinear one.
 */
#include "stages/cab/CabVoiceFilters.h"

#include "dsp/filters/ShelfDesign.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
// Peak with the prototype numerator {1, A f / Q, f^2} and pole Q A Q when the nominal
// frequency is at least rate/24, else (or on refusal) the cookbook peak.
void peak(Biquad& s, double rate, double nominal, double designFrequency, double q, double amplitude, double gainDb)
{
    const double f = designFrequency;
    // At 48 kHz the limit is 2000 Hz, so the 160 and 510 Hz peaks take the cookbook path and the
    // 7800 Hz cut tries the matched design first.
    if (rate / 24.0 <= nominal
        && designMatchedBiquad(s, rate, MatchedKind::general, { 1.0, amplitude * f / q, f * f }, f, amplitude * q))
        return;
    designBilinearPeaking(s, rate, std::max(f, 5.0), q, gainDb);
}

void lowPass(Biquad& s, double rate, double nominal, double f)
{
    if (rate / 24.0 <= nominal && designMatchedBiquad(s, rate, MatchedKind::lowPass, { 0.0, 0.0, f * f }, f, 0.86))
        return;
    designBilinearLowPass(s, rate, f, 0.86);
}
} // namespace

void designCabVoiceFilters(CabVoiceFilters& filters, double rate) noexcept
{
    auto& s = filters.sections;
    const double a1 = 0.5956621435290105;
    designCookbookLowShelf(s[0], rate, std::min(120.0, 0.49 * rate), a1, shelfInvQ(a1, 0.8));

    const double f2 = std::min(160.0, 0.49 * rate), f3 = std::min(510.0, 0.49 * rate);
    // The amplitude must stay 10^(gainDb / 40), here 10^(5.5 / 40) = 1.372, or the two paths of
    // peak() would differ in gain.
    peak(s[1], rate, 160.0, f2, 1.4, 1.372460961007562, 5.5);
    peak(s[2], rate, 510.0, f3, 2.0, 0.7717915155850124, -4.5);
    designPeakingBiquad(s[3], rate, std::min(0.4 * rate, 4200.0), 2.2, 3.5);
    const double f5 = std::max(5.0, std::min({ 7800.0, 0.4 * rate, 0.49 * rate }));
    peak(s[4], rate, f5, f5, 2.7, 0.5308844442309884, -11.0);

    const double f6 = std::max(5.0, std::min({ 10900.0, 0.45 * rate, 0.49 * rate }));
    lowPass(s[5], rate, std::min(10900.0, 0.45 * rate), f6);
    lowPass(s[6], rate, std::min(10900.0, 0.45 * rate), f6);
    filters.clear();
}

} // namespace virn::dsp
