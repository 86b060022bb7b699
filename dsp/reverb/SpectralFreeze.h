#pragma once

#include "dsp/reverb/FreezeChannel.h"

#include <array>
#include <complex>
#include <vector>

namespace virn::dsp
{

// Resynthesises a held reverb spectrum: every 1024 samples one 4096-point frame per channel with
// the frozen magnitudes, the measured partial frequencies, a small random phase walk per partial
// and a slow amplitude shimmer, overlap-added into each channel's output ring. The render path
// owns the analysis, the trigger, the fades and the reading of the rings.
// prepare: the preparing thread; renderFrame and the captures: audio thread, no allocation.
class SpectralFreeze
{
public:
    static constexpr int frameSize = 4096;
    static constexpr int hop = 1024;

    void prepare(double sampleRate);
    void renderFrame() noexcept;

    float freezeRate = 48000.0f;
    std::vector<float> freezeWindow;
    std::vector<std::complex<float>> freezeTwiddles;
    std::vector<std::complex<float>> freezeWork;
    std::vector<int> bitReverse;
    std::array<FreezeChannel, 2> channels;

private:
    void renderChannel(FreezeChannel& c) noexcept;
};

} // namespace virn::dsp
