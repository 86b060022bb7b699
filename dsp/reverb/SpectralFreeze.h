#pragma once

#include "dsp/reverb/FreezeChannel.h"

#include <array>
#include <complex>
#include <vector>

namespace virn::dsp
{

// Resynthesises a held reverb spectrum: every hop (a quarter frame) one frame per channel with
// the frozen magnitudes, the measured partial frequencies, a small random phase walk per partial
// and a slow amplitude shimmer, overlap-added into each channel's output ring. The render path
// owns the analysis, the trigger, the fades and the reading of the rings.
// prepare: the preparing thread; renderFrame and the captures: audio thread, no allocation.
class SpectralFreeze
{
public:
    static constexpr int baseFrameSize = 4096;

    // The frame at a rate: 4096 samples below 72 kHz, doubled for each doubling of the
    // rate above that. A frame of fixed length grows shorter in time as the rate rises, and
    // at 192 kHz its bins (47 Hz apart) no longer part the notes of a chord in the guitar's
    // range: the frozen chord would come out as one smeared tone between them.
    static int frameSizeFor(double sampleRate) noexcept;

    void prepare(double sampleRate);
    void renderFrame() noexcept;

    int frameSize = baseFrameSize;
    int hop = baseFrameSize / 4;
    int ringSize = 2 * baseFrameSize; // each channel's output ring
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
