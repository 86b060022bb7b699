// The input calibration of the rig state.
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"

namespace virn
{

// The interface set-up panel's calibration: kept in the state tree (so that a session carries
// it), published to the audio thread and, in the standalone program, remembered for the next
// start. Values arrive from the panel and from stored settings alike, so they are held in range.
void VirnProcessor::setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save)
{
    const bool off = mode < 1;
    const int m = juce::jlimit(0, 2, mode);
    const auto name = off ? juce::String() : interfaceName;
    const float trim = off || !std::isfinite(trimDb) ? 0.0f : juce::jlimit(-18.0f, 18.0f, trimDb);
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
    publishedRig.inputTrimDb.store(isChainB ? 0.0f : trim);
    if (save && !isChainB && !headless
        && juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone)
    {
        auto* setup = new juce::DynamicObject();
        setup->setProperty("mode", m);
        setup->setProperty("name", name);
        setup->setProperty("trimDb", double(trim));
        writeUiSetting("inputSetup", juce::var(setup));
    }
}

} // namespace virn
