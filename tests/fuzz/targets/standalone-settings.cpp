// The standalone program's settings file, read at start through the framework's properties
// file with the program's options, and the stored audio set-up and plug-in state read from it
// as the standalone holder reads them.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"

const char* const virnFuzzName = "standalone-settings";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    // As app/StandaloneApp.cpp sets them.
    juce::PropertiesFile::Options options;
    options.applicationName = "VIRN Rig Player";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    const auto file = virn::fuzz::writeFile(options.getDefaultFile(), data, size);

    juce::ApplicationProperties properties;
    properties.setStorageParameters(options);
    auto* settings = properties.getUserSettings();
    require(settings != nullptr, "no settings object");
    juce::ignoreUnused(settings->getXmlValue("audioSetup"));
    juce::MemoryBlock state;
    if (state.fromBase64Encoding(settings->getValue("filterState")) && state.getSize() > 0)
    {
        auto& processor = virn::fuzz::sharedProcessor();
        processor.setStateInformation(state.getData(), int(state.getSize()));
        virn::fuzz::requireParametersInRange(processor, "after the stored state");
    }
    properties.closeFiles();
    file.deleteFile();
}
