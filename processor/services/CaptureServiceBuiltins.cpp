// The built-in amps' captures, loaded from the embedded content into the chain's built-in slots.
#include "processor/services/CaptureService.h"

#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"
#include "storage/FreshFiles.h"
#include "storage/UserFolders.h"

#include <system_error>
#include <thread>
#include <vector>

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
    const auto load = [this, &folder](int i) {
        size_t size = 0;
        const void* data = findEmbeddedResource(builtins[i].resource, size);
        if (data == nullptr || size == 0)
            return;
        const auto file =
            writeFreshFile(folder, "virn-" + juce::String(builtins[i].tableName) + "-", ".nam", data, size);
        if (file == juce::File())
            return;
        juce::String error;
        chain.builtinAmpSlots[i].loadCapture(error, file);
        file.deleteFile();
    };
    // Each capture goes to a slot of its own and the loads share nothing else (the probes'
    // memory and the catalogue hold their own locks): the four load side by side, which is
    // most of what the first preparation of a process waits for. A load that cannot finish
    // leaves its slot empty, as a failed load does.
    const auto loadQuietly = [&load](int i) noexcept {
        try
        {
            load(i);
        }
        catch (...)
        {
        }
    };
    std::vector<std::thread> loads;
    loads.reserve(4);
    for (int i = 0; i < 4; ++i)
    {
        try
        {
            loads.emplace_back(loadQuietly, i);
        }
        catch (const std::system_error&)
        {
            loadQuietly(i); // no thread to spare: this one loads here
        }
    }
    for (auto& t : loads)
        t.join();
}

} // namespace virn
