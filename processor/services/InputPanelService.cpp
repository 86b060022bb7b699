// The top bar's panels' view of chain A's input section: the tuner ring, the five-second
// level measure and the input meter, which the audio thread publishes through atomics, and the
// interface set-up that the input trim comes from.
#include "processor/services/InputPanelService.h"

#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"
#include "storage/UserDataStore.h"

#include <cmath>

namespace virn
{

void InputPanelService::copyTunerSamples(float* dest, int count) const noexcept
{
    chain.renderer.input.copyTunerSamples(dest, count);
}

void InputPanelService::startInputMeasure() noexcept
{
    auto& capture = chain.renderer.input.levelCapture;
    capture.entries.exchange(0);
    capture.resetRequest.exchange(true);
    capture.armed.exchange(true);
}

void InputPanelService::cancelInputMeasure() noexcept { chain.renderer.input.levelCapture.armed.exchange(false); }

bool InputPanelService::isInputMeasureActive() const noexcept
{
    return chain.renderer.input.levelCapture.armed.load(std::memory_order_acquire);
}

int InputPanelService::inputMeasureCount() const noexcept
{
    return chain.renderer.input.levelCapture.entries.load(std::memory_order_acquire);
}

int InputPanelService::inputMeasureTarget() const noexcept { return chain.renderer.input.levelCapture.stopCount; }

int InputPanelService::copyInputMeasurePeaks(float* dest, int maxCount) const noexcept
{
    const auto& capture = chain.renderer.input.levelCapture;
    const int n = juce::jlimit(0, juce::jmin(maxCount, InputLevelCapture::maxEntries),
                               capture.entries.load(std::memory_order_acquire));
    std::copy(capture.peaks, capture.peaks + n, dest);
    return n;
}

float InputPanelService::appliedTrimGain() const noexcept
{
    return chain.renderer.input.inputTrimGainShown.load(std::memory_order_relaxed);
}

InputPanelService::AmpCaptureLevel InputPanelService::ampCaptureLevel() const
{
    CaptureInfo info;
    chain.ampSlot.copyCaptureInfo(info);
    AmpCaptureLevel level;
    if (info.path.isNotEmpty())
        level.identity = info.path + info.name;
    level.hasInputLevel = info.inputLevelKnown;
    level.inputLevelDbu = info.inputLevelDbu;
    return level;
}

float InputPanelService::inputPeakLevel() const noexcept
{
    return chain.blockStats.inputPeak.load(std::memory_order_relaxed);
}

// Kept in the state tree (so that a session carries it), published to the audio thread and, in
// the standalone program, remembered for the next start. Values arrive from the panel and from
// stored settings alike, so they are held in range.
void InputPanelService::setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save)
{
    const bool off = mode < 1;
    const int m = juce::jlimit(0, 2, mode);
    const auto name = off ? juce::String() : interfaceName;
    const float trim = off || !std::isfinite(trimDb) ? 0.0f : juce::jlimit(-18.0f, 18.0f, trimDb);
    auto& parameters = chain.parameters;
    auto& state = parameters.state;
    state.setProperty("ifMode", m, nullptr);
    state.setProperty("ifName", name, nullptr);
    state.setProperty("ifTrimDb", double(trim), nullptr);
    if (bool(state.getProperty("calSet", false)))
    {
        if (auto* inCal = parameters.getParameter("inCal"))
        {
            inCal->beginChangeGesture();
            inCal->setValueNotifyingHost(inCal->convertTo0to1(12.0f));
            inCal->endChangeGesture();
        }
        state.setProperty("calSet", false, nullptr);
    }
    chain.publishedRig.inputTrimDb.store(chain.isChainB ? 0.0f : trim);
    if (save && !chain.isChainB && !chain.headless
        && juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
    {
        auto* setup = new juce::DynamicObject();
        setup->setProperty("mode", m);
        setup->setProperty("name", name);
        setup->setProperty("trimDb", double(trim));
        writeUiSetting("inputSetup", juce::var(setup));
    }
}

// A restored session may hold a trim beyond what this program stores; what it shows is what the
// chain applies.
float InputPanelService::getInputTrimDb() const
{
    const double v = rigNumber(chain.parameters.state.getProperty("ifTrimDb", 0.0));
    return std::isfinite(v) ? float(juce::jlimit(-18.0, 18.0, v)) : 0.0f;
}

} // namespace virn
