// A catalog.json beside captures, as a capture's load and the capture browser read it: a
// finding or none, within the time bound.
#include "fuzz/FuzzHarness.h"
#include "storage/CaptureCatalog.h"

const char* const virnFuzzName = "catalog";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    // The catalogue is cached per path and time: every input gets a folder of its own.
    static int count = 0;
    const auto folder = virn::fuzz::scratch().getChildFile("catalog" + juce::String(++count));
    folder.getChildFile("Captures").createDirectory();
    virn::fuzz::writeFile(folder.getChildFile("catalog.json"), data, size);
    for (const char* name : { "Captures/Bassman Style Bright Crunch Gain 8.nam", "Captures/a.nam", "x.nam" })
    {
        virn::CatalogEntry entry;
        juce::ignoreUnused(virn::findCatalogEntry(folder.getChildFile(name), entry));
    }
    juce::var parsed;
    virn::readCatalogFile(parsed, folder.getChildFile("catalog.json"));
}
