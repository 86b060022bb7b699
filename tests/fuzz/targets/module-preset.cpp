// A module preset file (.virnpreset) as each module's preset menu loads it: refused, or
// applied with every parameter in range.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"
#include "rig/ModulePresetFiles.h"

const char* const virnFuzzName = "module-preset";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    auto& processor = virn::fuzz::sharedProcessor();
    for (const char* module : { "TimeLab", "SpaceLab", "VoiceLab", "VirnTen" })
    {
        const auto file = virn::fuzz::writeFile(
            virn::modulePresetFolder(module).getChildFile(juce::String("fuzz") + virn::modulePresetExtension), data,
            size);
        juce::ignoreUnused(virn::loadModulePreset(processor, module, "fuzz"));
        virn::fuzz::requireParametersInRange(processor, juce::String("after a ") + module + " preset");
        file.deleteFile();
    }
}
