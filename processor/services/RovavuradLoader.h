#pragma once

#include "processor/interfaces/AmpFamilyControls.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// The ROVAVURAD amp family's models, loaded once per chain A on a thread of their own. The
// models and their count stay on the processor: the amp stage holds them from construction and
// plays them on the audio thread. Starting and waiting are message-thread calls (or the thread
// of an offline render, never the audio thread); the status and the counts answer on any thread.
// Chain B never loads: its calls do nothing.
class RovavuradLoader final : public AmpFamilyControls
{
public:
    explicit RovavuradLoader(VirnProcessor& chainToServe) : chain(chainToServe) {}

    void startRovavuradLoad() override;
    // The preload opening the editor asks for: begun by the processor's guard timer half a second
    // later, so that on a machine with a core or two the editor is built and drawn first; at once
    // where no timer runs. Message thread.
    void startRovavuradLoadSoon(bool timerRuns);
    void startPreloadIfDue(); // the guard timer's tick
    // Starts the ROVAVURAD load (chain A) and waits up to timeoutMs for it to finish; true when
    // it finished. For offline renders, which must not depend on the machine's speed. Never on
    // the audio thread.
    bool waitForRovavuradModels(int timeoutMs);
    juce::String getRovavuradStatus() const;
    // Where the one load of a chain A stands; the cab log prints it as its number.
    enum class LoadState
    {
        idle,
        loading,
        done
    };
    LoadState loadState() const noexcept { return rovavuradLoadState.load(); }
    // The processor's destructor: the loader thread fills the processor's models and logs
    // through it, so it ends before any of that goes.
    void joinLoaderThread();

    int rovavuradLoadedCount() const override;
    int rovavuradPlayingSet(int channel, int voicing) const override; // -1 none loaded

private:
    friend struct test::ProcessorProbe;

    void loadRovavuradModels(); // the loader thread's body
    int loadEmbeddedAndFolderModels();
    void loadRovavuradFolder(const juce::File& folder);

    VirnProcessor& chain;

    // Held while the loader thread fills the models.
    juce::CriticalSection rovavuradLoadLock;
    std::thread rovavuradLoader;
    std::atomic<LoadState> rovavuradLoadState { LoadState::idle };
    std::atomic<bool> stopping { false }; // the processor is going: no further load begins
    static constexpr double preloadDelayMs = 500.0;
    double preloadDueMs = 0.0;    // message thread
    juce::String rovavuradStatus; // under the processor's pathLock
};

} // namespace virn
