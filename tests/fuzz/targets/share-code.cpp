// A pasted code, link or share text as the share panel reads it: refused with a message, or a
// share tree.
#include "fuzz/FuzzHarness.h"
#include "rig/ShareTree.h"

const char* const virnFuzzName = "share-code";

void virnFuzzOne(const uint8_t* data, size_t size)
{
    using virn::fuzz::require;
    // The clipboard hands over text; bytes that are not UTF-8 arrive replaced.
    const auto pasted = virn::fuzz::textOf(data, size);
    const auto result = virn::share::readPastedShare(pasted);
    if (!result.tree.isValid())
        require(result.error.isNotEmpty(), "refused without a message");
    else
        require(result.tree.hasType("VIRN_SHARE"), "accepted a tree that is not a share");
    virn::fuzz::note(result.tree.isValid() ? juce::String("a share") : "refused: " + result.error);
}
