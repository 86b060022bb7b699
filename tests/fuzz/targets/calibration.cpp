// The standalone program's input calibration ("inputSetup" in ui-settings.json), read when
// the program builds its processor: a mode of 0 to 2 and a finite trim within +-18 dB.
#include "fuzz/FuzzHarness.h"
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"

#include <cmath>

const char* const virnFuzzName = "calibration";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    virn::fuzz::writeFile(virn::userDataDir().getChildFile("ui-settings.json"), data, size);

    // Only the standalone program reads it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    const auto processor = std::make_unique<virn::VirnProcessor>();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    const auto& state = processor->parameters.state;
    const int mode = state.getProperty("ifMode", 0);
    const double trim = state.getProperty("ifTrimDb", 0.0);
    require(mode >= 0 && mode <= 2, "calibration mode " + juce::String(mode));
    require(std::isfinite(trim) && std::abs(trim) <= 18.0, "interface trim " + juce::String(trim));
    const float applied = processor->inputPanels().getInputTrimDb();
    require(std::isfinite(applied) && std::abs(applied) <= 18.0f, "applied trim " + juce::String(applied));
    virn::fuzz::requireParametersInRange(*processor, "after the calibration");
}
