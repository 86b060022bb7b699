// The MIDI map and the input calibration of the rig state.
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"

namespace virn
{

namespace
{
constexpr const char* defaultCcTargets[14] = { "hzOn", "puOn", "quOn", "orOn", "cpOn",    "mgOn",   "ncOn",
                                               "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
} // namespace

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

void VirnProcessor::resetMidiMap()
{
    for (auto& entry : midiCcMap)
        entry.store({});
    for (int i = 0; i < 14; ++i)
        midiCcMap[80 + i].store(findParameterTarget(defaultCcTargets[i], ChainSide::a));
    saveMidiMap();
}

void VirnProcessor::saveMidiMap()
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const auto target = midiCcMap[cc].load();
        auto* p = parameterFor(target);
        if (p == nullptr)
            continue;
        text << cc << "=" << (target.side == ChainSide::b ? "B:" : "") << p->getParameterID() << ";";
    }
    parameters.state.setProperty("midiMap", text.isEmpty() ? juce::String("none") : text, nullptr);
}

} // namespace virn
