#include "dsp/synth/GrainCloud.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void GrainCloud::prepare(double sampleRate)
{
    rate = sampleRate;
    const double wanted = std::max(1.0, std::trunc(8.0 * sampleRate));
    size_t size = 1;
    while (double(size) < wanted && size < (size_t(1) << 30))
        size <<= 1;
    ring.assign(size, 0.0f);
    mask = uint32_t(size - 1);
    marks.assign(std::max<size_t>(1, size / blockSize), 0);

    constexpr double pi = 3.14159265358979323846;
    window.resize(windowLength);
    for (int k = 0; k <= 2048; ++k)
        window[(size_t)k] = float(0.5 - 0.5 * std::cos(2.0 * pi * k / 2048.0));
    window[2049] = window[2048];

    lowCutMemory = -1.0f;
    if (lowCutHz != -1.0f)
    {
        lowCutMemory = lowCutHz;
        lowCut.set(lowCutHz, 1.4142271, sampleRate);
    }
    const double top = std::min(0.48 * sampleRate, 6000.0);
    antiAlias[0].set(top, 1.8518518, sampleRate);
    antiAlias[1].set(top, 0.76335883, sampleRate);
    smoothingPole = float(std::exp(-1.0 / (0.008 * sampleRate)));
}

void GrainCloud::reset() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(marks.begin(), marks.end(), uint8_t(0));
    writePos = oldestUsable = noUseUntil = blockedSince = marksBlocked = 0;
    playhead = 0.0;
    spawnCountdown = 0.0;
    for (auto& a : grainActive)
        a = false;
    lowCut.clear();
    antiAlias[0].clear();
    antiAlias[1].clear();
    chordMask = 0;
    note = -1;
    rng = 0x3C6EF372u;
}

} // namespace virn::dsp
