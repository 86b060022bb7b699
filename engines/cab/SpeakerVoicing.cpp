/*
 * Turns the difference between two speakers' responses into a correction curve and applies it to
 * an impulse response.
 */
#include "engines/cab/SpeakerVoicing.h"

#include "engines/cab/ResponseCurve.h"
#include "engines/cab/SpeakerTable.h"

#include <algorithm>
#include <cmath>

namespace virn
{

bool speakerSwapIsFlat(int from, int to) noexcept
{
    // A pair code may be the source but not the target.
    return from < 0 || to < 0 || from == to || to > 14 || (from >= 15 && from <= 999);
}

double speakerSwapCurveDb(int from, int to, double frequency) noexcept
{
    if (speakerSwapIsFlat(from, to))
        return 0.0;
    double d = std::clamp(speakerResponseDb(to, frequency) - speakerResponseDb(from, frequency), -12.0, 12.0);
    // The divisor is ln(40 / 25), so the correction fades to nothing at 25 Hz; the upper fade
    // likewise ends at 18 kHz.
    if (frequency < 40.0)
        d *= std::clamp(std::log(frequency / 25.0) / 0.47000362924573563, 0.0, 1.0);
    if (frequency > 12000.0)
        d *= std::clamp(std::log(18000.0 / frequency) / 0.4054651081081644, 0.0, 1.0);
    return d;
}

void applySpeakerSwap(std::vector<double>& ir, double sampleRate, int from, int to)
{
    if (speakerSwapIsFlat(from, to))
        return;
    applyResponseCurve(ir, sampleRate, [from, to](double f) { return speakerSwapCurveDb(from, to, f); });
}

} // namespace virn
