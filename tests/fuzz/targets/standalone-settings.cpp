// The standalone program's settings file, read at start as app/StandaloneApp.cpp reads it: the
// file checked first, and one the framework could not read safely moved aside as it was (the
// program then starts with its defaults); otherwise read as the program's settings, and the
// stored audio set-up and plug-in state read from it as the standalone holder reads them.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"
#include "storage/SettingsFile.h"
#include "storage/SettingsFileCheck.h"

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

    if (const auto why = virn::checkSettingsFile(file); why.isNotEmpty())
    {
        const auto kept = virn::setAsideRefusedFile(file);
        require(kept.existsAsFile() && !file.exists(), "a refused settings file was not moved aside");
        juce::MemoryBlock keptBytes;
        require(kept.loadFileAsData(keptBytes) && keptBytes.matches(data, size),
                "a refused settings file was not kept as it was");
        virn::fuzz::note("refused: the settings file " + why);
        kept.deleteFile();
        return;
    }

    virn::SettingsFile settings(file, false);
    juce::ignoreUnused(settings.getXmlValue("audioSetup"));
    juce::MemoryBlock state;
    if (state.fromBase64Encoding(settings.getValue("filterState")) && state.getSize() > 0)
    {
        auto& processor = virn::fuzz::sharedProcessor();
        processor.setStateInformation(state.getData(), int(state.getSize()));
        virn::fuzz::requireParametersInRange(processor, "after the stored state");
    }
    file.deleteFile();
}
