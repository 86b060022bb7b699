// A rig file (.virnrig) as the rig bar imports it and virn-render plays it: its carried
// captures and IRs unpacked into the rig's own folder, then the rig applied to a running
// processor. Refused, or applied with every parameter in range and nothing written elsewhere.
#include "fuzz/FuzzHarness.h"
#include "fuzz/FuzzProcessor.h"
#include "rig/RigEmbed.h"
#include "storage/BoundedXml.h"
#include "storage/UserDataStore.h"

const char* const virnFuzzName = "rig-file";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    auto& processor = virn::fuzz::sharedProcessor();
    const auto file = virn::fuzz::writeInput(data, size, "rig.virnrig");
    auto rig = virn::readBoundedValueTree(file);
    if (!rig.isValid() || !rig.hasType("VIRN_RIG"))
    {
        virn::fuzz::note("not a rig");
        return;
    }

    const auto user = virn::userDataDir();
    const auto folder = virn::rigFilesDir().getChildFile("fuzz");
    const auto before = virn::fuzz::snapshot(user);
    virn::fuzz::note("unpacked " + juce::String(virn::RigStore::extractEmbedded(rig, folder)) + " files");
    virn::fuzz::requireWrittenOnlyIn(before, user, { folder }, virn::fuzz::loadableExtensions());
    folder.deleteRecursively();

    juce::String message;
    processor.rigs().applyUserRig(message, rig);
    virn::fuzz::requireParametersInRange(processor, "after the rig");
    virn::fuzz::note("applied: " + message);
}
