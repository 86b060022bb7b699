// The top bar's panels' view of chain A's input section: the tuner ring, the five-second
// level measure and the input meter. The audio thread publishes each through atomics.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::copyTunerSamples(float* dest, int count) const noexcept
{
    renderer.input.copyTunerSamples(dest, count);
}

void VirnProcessor::startInputMeasure() noexcept
{
    auto& capture = renderer.input.levelCapture;
    capture.entries.exchange(0);
    capture.resetRequest.exchange(true);
    capture.armed.exchange(true);
}

void VirnProcessor::cancelInputMeasure() noexcept { renderer.input.levelCapture.armed.exchange(false); }

bool VirnProcessor::isInputMeasureActive() const noexcept
{
    return renderer.input.levelCapture.armed.load(std::memory_order_acquire);
}

int VirnProcessor::inputMeasureCount() const noexcept
{
    return renderer.input.levelCapture.entries.load(std::memory_order_acquire);
}

int VirnProcessor::inputMeasureTarget() const noexcept { return renderer.input.levelCapture.stopCount; }

int VirnProcessor::copyInputMeasurePeaks(float* dest, int maxCount) const noexcept
{
    const auto& capture = renderer.input.levelCapture;
    const int n = juce::jlimit(0, juce::jmin(maxCount, InputLevelCapture::maxEntries),
                               capture.entries.load(std::memory_order_acquire));
    std::copy(capture.peaks, capture.peaks + n, dest);
    return n;
}

float VirnProcessor::appliedTrimGain() const noexcept
{
    return renderer.input.inputTrimGainShown.load(std::memory_order_relaxed);
}

VirnProcessor::AmpCaptureLevel VirnProcessor::ampCaptureLevel() const
{
    CaptureInfo info;
    ampSlot.copyCaptureInfo(info);
    AmpCaptureLevel level;
    if (info.path.isNotEmpty())
        level.identity = info.path + info.name;
    level.hasInputLevel = info.inputLevelKnown;
    level.inputLevelDbu = info.inputLevelDbu;
    return level;
}

float VirnProcessor::inputPeakLevel() const noexcept { return blockStats.inputPeak.load(std::memory_order_relaxed); }

} // namespace virn
