#pragma once

#include "engines/capture/NamSlot.h"
#include "processor/LatestJobThread.h"

#include <functional>
#include <memory>
#include <vector>

namespace virn
{

// The order a step tries a folder's captures: away from the current one in the direction, round
// the ends, the current one last (a current index of -1 counts from before the first). Pure.
std::vector<int> captureStepOrder(int currentIndex, int count, int direction);

// Prepares amp captures for the AMP page on its own thread, so the message thread never reads,
// checks or builds a model. A job is a list of candidate files tried in order; the first that
// prepares is handed back on the message thread (never after the loader is gone). A newer job
// replaces a waiting or running one: the older answer is dropped.
class AmpCaptureLoader
{
public:
    struct Result
    {
        bool prepared = false;
        int position = -1; // the candidate that prepared, -1 none
        juce::File file;
        std::shared_ptr<NamSlot::Prepared> capture;
        juce::String lastError;   // of the last candidate that failed
        juce::StringArray listed; // a folder job's captures, in stepping order
    };
    using Done = std::function<void(Result)>;

    // Runs on the loader thread; must leave the slot untouched.
    using Prepare = std::function<void(NamSlot::Prepared&, const juce::File&)>;

    explicit AmpCaptureLoader(Prepare prepare);

    // Message thread. skipMissing passes over candidates that are no file without an error.
    void submit(juce::Array<juce::File> candidates, int firstPosition, bool skipMissing, Done done);
    // Message thread: lists the folder's captures on the loader thread, then tries them in order.
    void submitFolder(const juce::File& folder, Done done);
    // Message thread: the job under way answers now, waiting up to timeoutMs for it (see
    // LatestJobThread::finishNow).
    bool finishNow(int timeoutMs) { return thread.finishNow(timeoutMs); }

private:
    struct Job
    {
        juce::Array<juce::File> candidates;
        int firstPosition = 0;
        bool skipMissing = false;
        juce::File folder; // set: list it first
        Done done;
    };

    void queue(std::shared_ptr<Job> job);
    Result work(Job& job, const std::function<bool()>& superseded) const;

    const Prepare prepare;
    // Declared last: its thread is joined before the prepare it calls goes.
    LatestJobThread thread { "VIRN amp capture loader" };
};

} // namespace virn
