// The built-in amps' captures, loaded from the embedded content into the chain's built-in slots.
#include "processor/services/CaptureService.h"

#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"
#include "storage/FreshFiles.h"
#include "storage/UserFolders.h"

namespace virn
{
// Only playing needs the built-in amps' captures, and loading them would be most of what building
// a chain costs: editors, pages, a host's plug-in scan and most tests build processors that never
// play. Each chain loads them once, whichever call comes first. prepareToPlay calls this before
// the slots take the host's rate and block: every chain of every process then builds and probes
// them at the slots' starting rate and block, so that the probes' remembered results serve them
// all, whatever rate each is prepared at.
void CaptureService::loadBuiltinAmpCapturesOnce()
{
    const juce::ScopedLock hold(builtinCaptureLock);
    if (builtinCapturesLoaded.load())
        return;
    loadBuiltinAmpCaptures();
    builtinCapturesLoaded.store(true);
}

// The four built-in amps come from the embedded content: each is written to a fresh file in the
// user's own builtin content folder, which nobody else can write to, loaded from there and
// deleted again. A missing, short or unloadable capture
// leaves its slot empty and says nothing.
void CaptureService::loadBuiltinAmpCaptures()
{
    const auto folder = builtinContentFolder();
    if (folder == juce::File())
        return;

    struct Builtin
    {
        const char* resource;
        const char* tableName;
    };
    static constexpr Builtin builtins[4] = { { "ampcap_nebula_nam", "nebula" },
                                             { "ampcap_vega_nam", "vega" },
                                             { "ampcap_betelgeuse_nam", "betelgeuse" },
                                             { "ampcap_virivu_nam", "virivu" } };
    for (int i = 0; i < 4; ++i)
    {
        size_t size = 0;
        const void* data = findEmbeddedResource(builtins[i].resource, size);
        if (data == nullptr || size == 0)
            continue;
        const auto file =
            writeFreshFile(folder, "virn-" + juce::String(builtins[i].tableName) + "-", ".nam", data, size);
        if (file == juce::File())
            continue;
        juce::String error;
        chain.builtinAmpSlots[i].loadCapture(error, file);
        file.deleteFile();
    }
}

} // namespace virn
