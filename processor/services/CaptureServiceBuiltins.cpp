// The built-in amps' captures, loaded from the embedded content into the chain's built-in slots.
#include "processor/services/CaptureService.h"

#include "processor/VirnProcessor.h"
#include "storage/EmbeddedAssets.h"

#include <cerrno>
#include <cstdio>

namespace virn
{
namespace
{

// A name in the folder that nobody else holds, from prefix + suffix, then prefix + 2 + suffix and
// so on. The file is created only when it does not exist yet, in one step: two constructions at
// once (a second processor of this process, another instance of the program) could otherwise
// pick the same free name, and one would delete the file the other is about to load.
juce::File claimFreshFile(const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    for (int n = 1; n <= 1000; ++n)
    {
        const auto file = folder.getChildFile(n == 1 ? prefix + suffix : prefix + juce::String(n) + suffix);
        if (std::FILE* claimed = std::fopen(file.getFullPathName().toRawUTF8(), "wbx"))
        {
            std::fclose(claimed);
            return file;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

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
// temporary folder, loaded from there and deleted again. A missing, short or unloadable capture
// leaves its slot empty and says nothing.
void CaptureService::loadBuiltinAmpCaptures()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("VIRN-builtin");
    folder.createDirectory();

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
        const auto file = claimFreshFile(folder, "virn-" + juce::String(builtins[i].tableName) + "-", ".nam");
        if (file == juce::File())
            continue;
        bool written = false;
        {
            juce::TemporaryFile temp(file);
            if (auto out = temp.getFile().createOutputStream())
            {
                written = out->write(data, size);
                out.reset();
                written = written && temp.overwriteTargetFileWithTemporary();
            }
        }
        if (written && file.getSize() == juce::int64(size))
        {
            juce::String error;
            chain.builtinAmpSlots[i].loadCapture(error, file);
        }
        file.deleteFile();
    }
}

} // namespace virn
