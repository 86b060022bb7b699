/*
 * Sizes the buffers and computes the tables that a grain pitch shifter works from. prepare
 * allocates, builds the windows and the anti-alias bank, then calls clear, which zeroes the
 * running buffers but leaves sizes and tables alone. The compensation lines are filled with ones
 * by prepare and are not touched by clear.
 */
#include "stages/pitch/TransposerState.h"

#include "dsp/KaiserWindow.h"
#include "dsp/PowerOfTwoLine.h"

#include <algorithm>
#include <cmath>

namespace virn
{

namespace
{
constexpr double pi = 3.14159265358979323846;

void zero(std::vector<float>& v) { std::fill(v.begin(), v.end(), 0.0f); }
} // namespace

void TransposerState::prepare(double rate, int blockSize)
{
    const int ringLength = PowerOfTwoLine::lengthFor(int(std::ceil(0.12 * rate)));
    ring.assign(size_t(ringLength), 0.0f);
    ringMask = ringLength - 1;
    windowRing.assign(size_t(ringLength / 4), 0.0f);

    // At 48 kHz a grain is 1022 samples and the hop 128, so about eight grains overlap.
    grainLength = std::max(64, int(std::lround(0.0213 * rate)));
    hop = std::max(16, int(std::lround(0.002667 * rate)));
    numGrains = ringLength / hop + 4;
    grainTable.assign(size_t(ringLength / hop * 16 + 64), 0.0f);
    grainWindow.resize(size_t(grainLength));
    for (int i = 0; i < grainLength; ++i)
    {
        const double s = std::sin(pi * double(i) / double(grainLength));
        grainWindow[size_t(i)] = float(s * s);
    }

    for (int k = 0; k <= 16; ++k)
    {
        const double x = 2.0 * pi * 180.0 * double(k) / rate;
        gaussian[k] = std::exp(-x * x / 2.0);
    }

    if (antiAlias.empty())
    {
        antiAlias.resize(size_t(numCutoffSteps) * numPhases * numTaps);
        const double i0Beta = KaiserWindow::besselI0(9.0);
        for (int step = 0; step < numCutoffSteps; ++step)
        {
            // The cutoff falls a semitone per step, less a fixed margin: 0.455 cycles per sample
            // at step 0, 0.205 at step 12, an octave up.
            const double cutoff = std::min(0.5 / std::pow(2.0, double(step) / 12.0), 0.5) - 0.045;
            for (int p = 0; p < numPhases; ++p)
            {
                double row[numTaps];
                double sum = 0.0;
                for (int j = 0; j < numTaps; ++j)
                {
                    // Phase 0 centres the kernel on tap 31 and phase 128 on tap 32. That extra
                    // phase lets a reader interpolate between phase p and p + 1 without wrapping.
                    const double x = double(j) - 31.0 - double(p) / 128.0;
                    const double arg = 2.0 * pi * cutoff * x;
                    const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(arg) / arg;
                    row[j] = sinc * KaiserWindow::at(x, 32.5, 9.0, i0Beta);
                    sum += row[j];
                }
                // Dividing by the sum gives each phase unity gain at DC, so the level does not
                // ripple as the phase moves.
                float* out = antiAlias.data() + (size_t(step) * numPhases + size_t(p)) * numTaps;
                for (int j = 0; j < numTaps; ++j)
                    out[j] = float(row[j] / sum);
            }
        }
    }

    latency = std::max(1, int(std::lround(0.006 * rate)));

    const int delayLength = int(0.09 * rate) + 64;
    for (int i = 0; i < 4; ++i)
        delays[i].assign(size_t(delayLength + (i == 3 ? 1 : 0)), 0.0f);
    window1024.resize(1024);
    for (int i = 0; i < 1024; ++i)
    {
        const double s = std::sin(pi * double(i) / 1024.0);
        window1024[size_t(i)] = float(s * s);
    }
    trackerHistory.assign(size_t(std::max(1, int(std::lround(0.002 * rate)))), 0.0f);

    clear();

    compensationDelay = std::max(0, latency);
    const int compensationLength = PowerOfTwoLine::lengthFor(blockSize + compensationDelay + 8);
    for (auto& v : compensation)
        v.assign(size_t(compensationLength), 1.0f);
}

void TransposerState::clear()
{
    zero(ring);
    zero(windowRing);
    zero(grainTable);
    for (auto& d : delays)
        zero(d);
    zero(trackerHistory);
}

} // namespace virn
