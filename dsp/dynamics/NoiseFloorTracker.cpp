/*
 * Learns a noise floor and a steadier reference level, both in dB, from the mean power of
 * successive blocks of about 50 ms. Reset sizes the blocks; closeThird then records how level each
 * block is within itself, and endBlock files the block in a ring and decides from the recent ones
 * whether the floor may move.
 */
#include "dsp/dynamics/NoiseFloorTracker.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
// The 1e-20 bias keeps the logarithm finite: digital silence reads -200 dB, which is also the
// unlearned value.
float levelDb(double meanSquare) noexcept { return static_cast<float>(10.0 * std::log10(meanSquare + 1e-20)); }
} // namespace

void NoiseFloorTracker::reset(double rate) noexcept
{
    sampleRate = rate;
    blockLength = static_cast<int>(0.05 * rate);
    // Keeps thirdLength at 1 or more, since closeThird divides by it.
    if (blockLength < 4)
        blockLength = 3;
    writePos = filled = count = 0;
    sumBlock = sumThird = 0.0;
    allQuiet = allHissy = true;
    thirdMin = 1e9f;
    thirdMax = -1e9f;
    floor = reference = -200.0f;
    thirdLength = blockLength / 3;
    nextThird = thirdLength;
}

void NoiseFloorTracker::closeThird() noexcept
{
    const float level = levelDb(sumThird / thirdLength);
    thirdMin = std::min(thirdMin, level);
    thirdMax = std::max(thirdMax, level);
    sumThird = 0.0;
    // At 48 kHz the thirds end at 800, 1600 and 2400 samples; -1 then means no further third in
    // this block.
    nextThird = count + thirdLength <= 3 * thirdLength ? count + thirdLength : -1;
}

void NoiseFloorTracker::approach(float value, float k) noexcept
{
    // Below -150 dB counts as unlearned, so the first value is taken whole; later the floor drops
    // at once but rises only by the fraction k.
    if (floor < -150.0f || value < floor)
        floor = value;
    else
        floor += (value - floor) * k;
}

void NoiseFloorTracker::endBlock() noexcept
{
    const float lvl = levelDb(sumBlock / count);
    levels[writePos] = lvl;
    spreads[writePos] = thirdMax - thirdMin;
    hissFlags[writePos] = allHissy;
    writePos = (writePos + 1) % ringSize;
    const int prev = filled;
    filled = std::min(prev, ringSize - 1) + 1;
    sumThird = 0.0;
    thirdMin = 1e9f;
    thirdMax = -1e9f;

    if (prev >= 19)
    {
        const int n = filled;
        const int h = n / 2;
        float newest[ringSize];
        float newestSpreads[ringSize];
        bool allHiss = true;
        for (int i = 0; i < n; ++i)
        {
            // writePos has already advanced, so i = 0 is the newest block; the added 2 * ringSize
            // keeps the remainder from going negative.
            const int slot = (writePos - 1 - i + 2 * ringSize) % ringSize;
            newest[i] = levels[slot];
            newestSpreads[i] = spreads[slot];
            allHiss = allHiss && hissFlags[slot];
        }
        double sumNew = 0.0, sumOld = 0.0;
        for (int i = 0; i < h; ++i)
        {
            sumNew += newest[i];
            sumOld += newest[n - 1 - i];
        }
        const double trend = std::fabs(sumNew - sumOld) / h;

        float sorted[ringSize];
        std::copy(newest, newest + n, sorted);
        std::sort(sorted, sorted + n);
        const float p10 = sorted[n / 10];
        const float p90 = sorted[9 * n / 10];
        const float med = sorted[n / 2];

        const bool steady = p90 - p10 < 3.0f && trend < 1.0 && (allHiss || med < threshold);
        if (steady)
        {
            std::sort(newestSpreads, newestSpreads + n);
            if (newestSpreads[3 * n / 4] < 3.0f)
                reference = med;
            approach(med, 0.1f);
        }
        else if (prev >= 3 && allQuiet)
        {
            approach(lvl, 0.03f);
        }
    }
    else if (prev >= 3 && allQuiet)
    {
        approach(lvl, 0.03f);
    }

    if (threshold > -150.0f)
    {
        // A floor stuck too low creeps up to the quietest remembered block: from -80 with a
        // minimum of -70 it moves to -79.
        const float mn = *std::min_element(levels, levels + filled);
        if (floor > -150.0f && filled >= 20 && threshold > mn && mn > floor + 3.0f)
            floor += (mn - floor) * 0.1f;
        else if (filled >= 20 && floor <= -150.0f && threshold > mn && mn > -140.0f)
            floor = mn;
    }

    if (reference > -150.0f && floor < reference - 6.0f)
        reference = -200.0f;

    sumBlock = 0.0;
    count = 0;
    nextThird = thirdLength;
    allQuiet = allHissy = true;
}

} // namespace virn::dsp
