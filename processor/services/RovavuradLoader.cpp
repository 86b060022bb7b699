// Background loading of the built-in ROVAVURAD amp models: once per chain-A processor, the
// embedded models are written to the temporary folder and loaded into their slots, with the
// developer's extra folder filling what the embedded set leaves empty.
#include "engines/capture/RovavuradNames.h"
#include "processor/VirnProcessor.h"
#include "storage/BoundedJson.h"
#include "storage/EmbeddedAssets.h"
#include "storage/FolderWalk.h"
#include "storage/FreshFiles.h"
#include "storage/UserFolders.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <thread>
#include <vector>

namespace virn
{
namespace
{

const char* const channelTokens[] = { "clean1", "clean2", "crunch", "blast1", "blast2" };
const char* const channelNames[] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
const char* const levelTags[] = { "010", "025", "050", "075", "100" };

// The embedded store names a resource after its file name with "." made "_".
const void* embeddedData(const juce::String& fileName, size_t& size)
{
    size = 0;
    const auto* data = findEmbeddedResource(fileName.replaceCharacter('.', '_').toRawUTF8(), size);
    return data != nullptr && size > 0 ? data : nullptr;
}

juce::MemoryBlock embedded(const juce::String& fileName)
{
    size_t size = 0;
    if (const auto* data = embeddedData(fileName, size))
        return juce::MemoryBlock(data, size);
    return {};
}

} // namespace

void RovavuradLoader::loadRovavuradModels()
{
    juce::Thread::setCurrentThreadName("VIRN ROVAVURAD loader");
    int missing = 0;
    try
    {
        missing = loadEmbeddedAndFolderModels();
    }
    catch (const std::bad_alloc&) // what loaded before plays
    {
        const juce::ScopedLock statusLock(chain.pathLock);
        rovavuradStatus = "ROVAVURAD: loading stopped early, not enough memory";
    }
    catch (const std::exception& e)
    {
        const juce::ScopedLock statusLock(chain.pathLock);
        rovavuradStatus = "ROVAVURAD: loading stopped early (" + juce::String(e.what()) + ")";
    }
    // The report is written before the load is published as done, so whoever waits for the
    // load also finds its report in the log.
    chain.logEvent("ROVAVURAD models loaded: " + getRovavuradStatus());
    if (missing > 0)
        chain.logEvent("ROVAVURAD: " + juce::String(missing) + " embedded models missing from this build");
    rovavuradLoadState.store(LoadState::done);
}

// Each embedded model is written to a fresh file of the temporary folder, loaded and deleted
// again, so that no file left there by another run, of another build or of anyone else, is ever
// taken for a model of this one. The embedded models missing from this build, counted.
int RovavuradLoader::loadEmbeddedAndFolderModels()
{
    auto& store = chain.rovavuradModels;
    int missing = 0;
    {
        const juce::ScopedLock lock(rovavuradLoadLock);

        for (const auto* token : channelTokens)
        {
            const auto meta = embedded("rovavurad_" + juce::String(token) + "_levelmeta.json");
            int channel = -1, slot = -1;
            if (meta.getSize() > 0
                && parseRovavuradModelName("rovavurad_" + juce::String(token) + "_g010", channel, slot))
                readRovavuradLevelMeta(store, parseBoundedJson(meta.toString()), channel);
        }

        const auto extraText = juce::SystemStats::getEnvironmentVariable("VIRN_ROVAVURAD_MODELS", {});
        const bool useExtra =
            extraText.isNotEmpty() && juce::File::isAbsolutePath(extraText) && juce::File(extraText).isDirectory();

        // The user's own folder, which nobody else can write to: a model written there is the
        // one that loads.
        const auto temp = builtinContentFolder().getChildFile("rovavurad");
        const bool haveFolder = builtinContentFolder() != juce::File() && makePrivateFolder(temp);

        struct Load
        {
            int channel, slot;
            juce::String name;
            const void* data;
            size_t size;
        };
        std::vector<Load> loads;
        for (const auto* token : channelTokens)
            for (const auto* tag : levelTags)
            {
                const auto name = "rovavurad_" + juce::String(token) + "_g" + tag + ".nam";
                int channel = -1, slot = -1;
                if (!parseRovavuradModelName(name, channel, slot) || slot == 1)
                    continue;
                size_t size = 0;
                const void* data = embeddedData(name, size);
                if (data == nullptr)
                {
                    ++missing;
                    continue;
                }
                if (!store.loaded[channel][slot].load())
                    loads.push_back({ channel, slot, name, data, size });
            }

        // Each load plays its probe signals through the model, most of a second of work per
        // model, so the slots are filled side by side: with every channel embedded, one after
        // another would keep the last channel waiting for all the others. Each load touches
        // only its own slot.
        std::atomic<size_t> next { 0 };
        const auto work = [&] {
            for (size_t i; !stopping.load() && (i = next.fetch_add(1)) < loads.size();)
            {
                const auto& l = loads[i];
                juce::File file;
                try
                {
                    if (haveFolder)
                        file = writeFreshFile(temp, l.name.upToLastOccurrenceOf(".", false, false) + "-", ".nam",
                                              l.data, l.size);
                    juce::String error;
                    if (file != juce::File())
                        store.slots[l.channel][l.slot].loadCapture(error, file);
                    if (file != juce::File() && error.isEmpty())
                        store.loaded[l.channel][l.slot].store(true);
                }
                catch (...) // a model that cannot load leaves its slot empty, as a failed load does
                {
                }
                file.deleteFile();
            }
        };
        const int helpers = std::clamp(
            std::min(static_cast<int>(loads.size()), static_cast<int>(std::thread::hardware_concurrency())) - 1, 0, 3);
        std::vector<std::thread> pool;
        try
        {
            pool.reserve(static_cast<size_t>(helpers));
            for (int i = 0; i < helpers; ++i)
                pool.emplace_back(work);
        }
        catch (...) // no thread to spare: the loads still run, on this one
        {
        }
        work();
        for (auto& t : pool)
            t.join();

        if (useExtra && !stopping.load())
            loadRovavuradFolder(juce::File(extraText));

        int count = 0;
        juce::StringArray complete;
        for (int c = 0; c < RovavuradModels::numChannels; ++c)
        {
            bool all = true;
            for (int g = 0; g < RovavuradModels::numGainSlots; ++g)
            {
                const bool loaded = store.loaded[c][g].load();
                count += loaded ? 1 : 0;
                if (g != 1 && !loaded)
                    all = false;
            }
            if (all)
                complete.add(channelNames[c]);
        }
        chain.rovavuradModelCount.store(count);
        const juce::String summary =
            count > 0 ? "ROVAVURAD: " + juce::String(count) + " models (" + complete.joinIntoString(", ") + ") loaded"
                      : juce::String("ROVAVURAD: no model files in this build");
        const juce::ScopedLock statusLock(chain.pathLock);
        rovavuradStatus = summary;
    }
    return missing;
}

// The developer's model folder fills the levels the embedded set left empty; its one
// "level-meta.json" trims the levels it filled. A level's trim is written before its loaded
// flag, which publishes both to the audio thread. Loader thread, rovavuradLoadLock held.
void RovavuradLoader::loadRovavuradFolder(const juce::File& folder)
{
    auto& store = chain.rovavuradModels;
    bool filled[RovavuradModels::numChannels][RovavuradModels::numGainSlots] {};
    bool channelFilled[RovavuradModels::numChannels] {};
    FolderListing listing(folder, juce::File::findFiles, "*.nam");
    for (juce::File file; listing.next(file);)
    {
        int channel = -1, slot = -1;
        if (!parseRovavuradModelName(file.getFileName(), channel, slot) || slot == 1
            || store.loaded[channel][slot].load() || filled[channel][slot])
            continue;
        juce::String error;
        store.slots[channel][slot].loadCapture(error, file);
        filled[channel][slot] = channelFilled[channel] = error.isEmpty();
        // The developer learns which of the folder's files did not play, and why.
        if (error.isNotEmpty())
            chain.logEvent("ROVAVURAD: " + file.getFileName() + " not loaded: " + error);
    }

    // A level file is a few lines; anything much larger is not one.
    const auto metaFile = folder.getChildFile("level-meta.json");
    if (metaFile.existsAsFile())
    {
        juce::var meta;
        if (const auto read = readBoundedJsonFile(metaFile, 1 << 20, meta); read.failed())
            chain.logEvent("ROVAVURAD: " + read.getErrorMessage() + "; the levels stay untrimmed");
        juce::StringArray refused;
        for (int c = 0; c < RovavuradModels::numChannels; ++c)
        {
            if (!channelFilled[c])
                continue;
            RovavuradModels::TrimTable trims {};
            applyRovavuradLevelMeta(trims, meta, c, &refused);
            for (int g = 0; g < RovavuradModels::numGainSlots; ++g)
                if (filled[c][g])
                    store.levelTrimDb[c][g] = trims[c][g];
        }
        if (!refused.isEmpty())
            chain.logEvent("ROVAVURAD: level-meta.json entries out of range, left untrimmed: "
                           + refused.joinIntoString(", "));
    }
    for (int c = 0; c < RovavuradModels::numChannels; ++c)
        for (int g = 0; g < RovavuradModels::numGainSlots; ++g)
            if (filled[c][g])
                store.loaded[c][g].store(true, std::memory_order_release);
}

bool RovavuradLoader::waitForRovavuradModels(int timeoutMs)
{
    if (chain.isChainB)
        return false;
    startRovavuradLoad();
    const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(std::max(0, timeoutMs));
    while (rovavuradLoadState.load() != LoadState::done && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(2);
    return rovavuradLoadState.load() == LoadState::done;
}

juce::String RovavuradLoader::getRovavuradStatus() const
{
    const juce::ScopedLock lock(chain.pathLock);
    return rovavuradStatus;
}

void RovavuradLoader::startRovavuradLoad()
{
    if (chain.isChainB)
        return;
    auto idle = LoadState::idle;
    if (!rovavuradLoadState.compare_exchange_strong(idle, LoadState::loading))
        return;
    chain.logEvent("ROVAVURAD model load started");
    if (rovavuradLoader.joinable())
        rovavuradLoader.join();
    rovavuradLoader = std::thread([this] { loadRovavuradModels(); });
}

void RovavuradLoader::startRovavuradLoadSoon(bool timerRuns)
{
    if (!timerRuns)
        startRovavuradLoad();
    else if (preloadDueMs <= 0.0)
        preloadDueMs = juce::Time::getMillisecondCounterHiRes() + preloadDelayMs;
}

void RovavuradLoader::startPreloadIfDue()
{
    if (preloadDueMs > 0.0 && juce::Time::getMillisecondCounterHiRes() >= preloadDueMs)
    {
        preloadDueMs = 0.0;
        startRovavuradLoad();
    }
}

void RovavuradLoader::joinLoaderThread()
{
    // The loads not yet begun are dropped; those under way finish first.
    stopping.store(true);
    if (rovavuradLoader.joinable())
        rovavuradLoader.join();
}

unsigned embeddedRovavuradMask()
{
    static const unsigned mask = scanEmbeddedRovavuradModels();
    return mask;
}

int RovavuradLoader::rovavuradLoadedCount() const { return chain.rovavuradModelCount.load(); }

int RovavuradLoader::rovavuradPlayingSet(int channel, int voicing) const
{
    return chain.rovavuradModelCount.load() > 0 ? rovavuradChannelIndex(chain.rovavuradModels, channel, voicing) : -1;
}

} // namespace virn
