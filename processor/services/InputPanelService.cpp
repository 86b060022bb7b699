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
bool InputPanelService::setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save)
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
    if (save && remembersInputSetup())
    {
        auto* setup = new juce::DynamicObject();
        setup->setProperty("mode", m);
        setup->setProperty("name", name);
        setup->setProperty("trimDb", double(trim));
        return writeUiSetting("inputSetup", juce::var(setup));
    }
    return true;
}

namespace
{
struct RememberedSetup
{
    bool present = false; // the user data store holds a set-up
    int mode = 0;
    juce::String name;
    float trimDb = 0.0f;
};

// Settings files are edited by hand too: the mode and trim are read without trusting their type
// or size.
RememberedSetup readRememberedSetup()
{
    const auto setup = readUiSetting("inputSetup");
    RememberedSetup r;
    if (setup.getDynamicObject() == nullptr)
        return r;
    r.present = true;
    r.mode = rigInt(setup.getProperty("mode", 0), 0);
    r.name = setup.getProperty("name", {}).toString();
    const double trim = double(setup.getProperty("trimDb", 0.0));
    r.trimDb = std::isfinite(trim) ? float(juce::jlimit(-18.0, 18.0, trim)) : 0.0f;
    return r;
}
} // namespace

// Only the standalone program's chain A: the plug-in's calibration travels with its host's session.
bool InputPanelService::remembersInputSetup() const
{
    return !chain.isChainB && !chain.headless
           && juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}

void InputPanelService::restoreRememberedInputSetup()
{
    if (!remembersInputSetup())
        return;
    const auto r = readRememberedSetup();
    if (r.mode != 0)
        setInputSetup(r.mode, r.name, r.trimDb, false);
}

// The standalone program brings back the state it saved when it last quit. A start after a crash
// finds a state older than the set-up the player made since, which the user data store kept: that
// one stands, as it does on every other start.
void InputPanelService::keepRememberedInputSetupOverSession()
{
    if (!remembersInputSetup())
        return;
    const auto r = readRememberedSetup();
    if (!r.present)
        return;
    const bool off = r.mode < 1;
    const int m = juce::jlimit(0, 2, r.mode);
    const auto name = off ? juce::String() : r.name;
    const float trim = off ? 0.0f : r.trimDb;
    const auto& state = chain.parameters.state;
    const bool same = rigInt(state.getProperty("ifMode", 0), 0) == m && state.getProperty("ifName").toString() == name
                      && float(rigNumber(state.getProperty("ifTrimDb", 0.0))) == trim;
    if (!same)
        setInputSetup(m, name, trim, false);
}

// A restored session may hold a trim beyond what this program stores; what it shows is what the
// chain applies.
float InputPanelService::getInputTrimDb() const
{
    const double v = rigNumber(chain.parameters.state.getProperty("ifTrimDb", 0.0));
    return std::isfinite(v) ? float(juce::jlimit(-18.0, 18.0, v)) : 0.0f;
}

} // namespace virn
