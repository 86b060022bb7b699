// A share file as the share import reads it: refused with a message, or a share whose rig
// comes out with references resolved and whose carried files unpack only into the rig's folder.
#include "fuzz/FuzzHarness.h"
#include "rig/RigEmbed.h"
#include "rig/ShareTree.h"
#include "storage/BoundedXml.h"
#include "storage/UserDataStore.h"

const char* const virnFuzzName = "share-file";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    const auto file = virn::fuzz::writeInput(data, size, "rig.virnshare");
    const auto result = virn::share::validateShare(virn::readBoundedXmlFile(file));
    if (!result.tree.isValid())
    {
        require(result.error.isNotEmpty(), "refused without a message");
        virn::fuzz::note("refused: " + result.error);
        return;
    }
    require(result.tree.hasType("VIRN_SHARE"), "accepted a tree that is not a share");
    const auto factory = virn::fuzz::sandbox().getChildFile("factory");
    auto rig = virn::share::rigFromShare(result.tree, { factory.getChildFile("Captures"), factory.getChildFile("IRs"),
                                                        factory.getChildFile("builtin") });
    if (!rig.isValid())
        return;
    const auto user = virn::userDataDir();
    const auto folder = virn::rigFilesDir().getChildFile("shared");
    const auto before = virn::fuzz::snapshot(user);
    virn::fuzz::note("unpacked " + juce::String(virn::RigStore::extractEmbedded(rig, folder)) + " files");
    virn::fuzz::requireWrittenOnlyIn(before, user, { folder }, virn::fuzz::loadableExtensions());
    folder.deleteRecursively();
}
