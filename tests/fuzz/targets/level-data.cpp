// A ROVAVURAD level file (level-meta.json) as the loader reads it: every trim finite and
// within the trim range, whatever the file says.
#include "engines/capture/RovavuradNames.h"
#include "fuzz/FuzzHarness.h"
#include "storage/BoundedJson.h"

#include <cmath>

const char* const virnFuzzName = "level-data";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    // The loader reads files of at most 1 MiB.
    if (size > (1u << 20))
        return;
    const auto file = virn::fuzz::writeInput(data, size, "level-meta.json");
    const auto meta = virn::parseBoundedJson(file.loadFileAsString());
    for (int channel = 0; channel < 5; ++channel)
    {
        float trims[5][6] {};
        juce::StringArray refused;
        virn::applyRovavuradLevelMeta(trims, meta, channel, &refused);
        for (const auto& row : trims)
            for (float trim : row)
                require(std::isfinite(trim) && std::abs(trim) <= virn::rovavuradMaxLevelTrimDb,
                        "a trim of " + juce::String(trim) + " dB");
    }
}
