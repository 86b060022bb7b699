/*
 * Turns the host rate into a lower analysis rate near 12 kHz and prepares what the guitar tracker
 * needs at both. Filters and follower coefficients are set for the host rate, while lag range, bin
 * width and last bin come from the decimated rate, so decimation is settled first. clearRunning
 * zeroes signal buffers and filter memory but keeps tables and coefficients.
 */
#include "dsp/synth/NoteTrackerSetup.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
float onePoleCoef(double seconds, double rate) { return float(1.0 - std::exp(-1.0 / (seconds * rate))); }
} // namespace

void NoteTrackerSetup::prepare(double r)
{
    constexpr double pi = 3.14159265358979323846;
    decimation = int(std::round(r / 12000.0)); // halves away from zero
    // Rates below 6 kHz round to 0, so this also prevents a division by zero below; 44100 gives
    // 3.675, hence 4 and 11025 Hz.
    if (decimation < 2)
        decimation = 1;
    decimatedRate = r / decimation;

    const double top = std::min(0.48 * r, std::max(5.0, 0.38 * decimatedRate));
    antiAlias[0].set(top, 1.8518518, r);
    antiAlias[1].set(top, 0.76335883, r);
    rumbleCut.set(std::min(0.48 * r, 50.0), 1.4142271, r);
    pickCut.set(std::min(0.48 * r, 700.0), 1.4142271, r);

    noiseFloorFall = onePoleCoef(0.010, r);
    // A per-sample factor that compounds to 10^0.15 over one second, about 1.41 or 3 dB of
    // amplitude.
    noiseFloorRise = float(std::pow(10.0, 0.15 / r));
    gateOpenFactor = float(std::pow(10.0, 0.05 * gateOpenDb));
    gateHoldFactor = float(std::pow(10.0, 0.05 * gateHoldDb));
    fastAttack = onePoleCoef(0.001, r);
    fastRelease = onePoleCoef(0.070, r);
    peakDecay = float(std::pow(10.0, -0.45 / r));
    hfAttack = onePoleCoef(0.0004, r);
    hfRelease = onePoleCoef(0.010, r);
    hfAverage = onePoleCoef(0.140, r);

    cosTable.resize(fftSize / 2);
    negSinTable.resize(fftSize / 2);
    for (int i = 0; i < fftSize / 2; ++i)
    {
        cosTable[(size_t)i] = float(std::cos(2.0 * pi * i / fftSize));
        negSinTable[(size_t)i] = float(-std::sin(2.0 * pi * i / fftSize));
    }
    bitReverse.resize(fftSize);
    for (int i = 0; i < fftSize; ++i)
    {
        int rev = 0;
        for (int b = 0; b < fftOrder; ++b)
            rev |= ((i >> b) & 1) << (fftOrder - 1 - b);
        bitReverse[(size_t)i] = rev;
    }
    ring.assign(analysisLength, 0.0f);
    analysisWindow.resize(analysisLength);
    for (int i = 0; i < analysisLength; ++i)
    {
        // A squared sine that rises over 1474 samples and falls over the other 574, so its peak of
        // 1 sits at index 1474, well past the middle.
        const double s = i < 1474 ? std::sin(pi / 2.0 * i / 1474.0) : std::sin(pi / 2.0 * (1.0 - (i - 1474) / 574.0));
        analysisWindow[(size_t)i] = float(s * s);
    }
    re.assign(fftSize, 0.0f);
    im.assign(fftSize, 0.0f);
    magnitude.assign(analysisLength, 0.0f);
    peaks.assign(analysisLength, 0.0f);
    peakCopy.assign(analysisLength, 0.0f);
    quickWork.assign(500, 0.0f);
    quickLags.assign(242, 0.0f);

    minLag = int(std::floor(decimatedRate / 1500.0));
    if (minLag < 5)
        minLag = 4;
    // At 12 kHz the lags span 8 to 231; the cap of 240 matches the last index of the quick
    // detector's diff array.
    maxLag = std::min(240, int(std::ceil(decimatedRate / 52.0)));
    binHz = decimatedRate * (1.0 / fftSize);
    lastBin = std::min(2046, int(2700.0 / binHz));
    for (int i = 0; i < candidateNotes; ++i)
        noteHz[i] = float(440.0 * std::pow(2.0, (38 + i - 69) / 12.0));
}

void NoteTrackerSetup::clearRunning() noexcept
{
    for (auto* v : { &ring, &re, &im, &magnitude, &peaks, &peakCopy, &quickWork, &quickLags })
        std::fill(v->begin(), v->end(), 0.0f);
    for (auto* f : { &antiAlias[0], &antiAlias[1], &rumbleCut, &pickCut })
        f->clear();
}

} // namespace virn::dsp
