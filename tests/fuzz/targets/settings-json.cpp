// The player's own settings file (ui-settings.json, edited by hand too) as every settings read
// and write meets it: reads give a value or none, and a write afterwards lands and reads back.
#include "fuzz/FuzzHarness.h"
#include "rig/Setlist.h"
#include "storage/ContentFolders.h"
#include "storage/UserDataStore.h"

const char* const virnFuzzName = "settings-json";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto folder = virn::userDataDir();
    virn::fuzz::writeFile(folder.getChildFile("ui-settings.json"), data, size);
    folder.getChildFile("ui-settings.json.bak").deleteFile();

    for (const char* key : { "setlist", "defaultRig", "showTips", "inputSetup", "userIrFolder", "updLatest" })
        juce::ignoreUnused(virn::readUiSetting(key));
    juce::ignoreUnused(virn::countUiSettings(), virn::getDefaultRigName(), virn::readSetlist(),
                       virn::getUserIrFolder());

    require(virn::writeUiSetting("fuzzMark", 7), "a setting could not be written over the file");
    require(int(virn::readUiSetting("fuzzMark")) == 7, "a written setting does not read back");
}
