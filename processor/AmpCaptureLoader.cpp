/*
 * Packs each request into a shared job, runs it on the loader thread and returns an answer that
 * calls the job's callback. Both kinds of request meet in the same loop, which stops at the first
 * candidate that prepares. If none does, the callback still gets a result, with the last error and
 * any folder listing.
 */
#include "processor/AmpCaptureLoader.h"

#include "engines/capture/CaptureFiles.h"

namespace virn
{

AmpCaptureLoader::AmpCaptureLoader(Prepare p) : prepare(std::move(p)) {}

void AmpCaptureLoader::submit(juce::Array<juce::File> candidates, int firstPosition, bool skipMissing, Done done)
{
    auto job = std::make_shared<Job>();
    job->candidates = std::move(candidates);
    job->firstPosition = firstPosition;
    job->skipMissing = skipMissing;
    job->done = std::move(done);
    queue(std::move(job));
}

void AmpCaptureLoader::submitFolder(const juce::File& folder, Done done)
{
    auto job = std::make_shared<Job>();
    job->folder = folder;
    job->done = std::move(done);
    queue(std::move(job));
}

void AmpCaptureLoader::queue(std::shared_ptr<Job> job)
{
    // The job is shared because both this work and the answer it returns use it, and the answer
    // runs later.
    thread.submit([this, job](const std::function<bool()>& superseded) -> LatestJobThread::Answer {
        auto result = std::make_shared<Result>(work(*job, superseded));
        return [job, result] {
            if (job->done)
                job->done(std::move(*result));
        };
    });
}

std::vector<int> captureStepOrder(int currentIndex, int count, int direction)
{
    std::vector<int> order;
    // The second modulo lifts negative remainders: from index 0 of 3 in direction -1 the order is
    // 2, 1, 0. A count of 0 gives an empty order.
    for (int i = 1; i <= count; ++i)
        order.push_back(((currentIndex + i * direction) % count + count) % count);
    return order;
}

AmpCaptureLoader::Result AmpCaptureLoader::work(Job& job, const std::function<bool()>& superseded) const
{
    Result result;
    if (job.folder != juce::File())
    {
        // A folder job starts with no candidates, so a position in the result is also an index
        // into the listing.
        result.listed = listNamFiles(job.folder);
        for (const auto& path : result.listed)
            job.candidates.add(juce::File(path));
    }
    for (int i = job.firstPosition; i < job.candidates.size(); ++i)
    {
        // Checked between candidates, so a preparation already running is finished first.
        if (superseded())
            return result;
        const auto& file = job.candidates.getReference(i);
        if (job.skipMissing && !file.existsAsFile())
            continue;
        auto prepared = std::make_shared<NamSlot::Prepared>();
        try
        {
            prepare(*prepared, file);
        }
        catch (...) // a hostile file that exhausts memory is a failed load, not a crash
        {
            // A fresh object replaces the one the exception may have left half filled.
            prepared = std::make_shared<NamSlot::Prepared>();
            prepared->error = "Couldn't load this capture.";
        }
        if (prepared->error.isEmpty() && prepared->model != nullptr)
        {
            result.prepared = true;
            result.position = i;
            result.file = file;
            result.capture = std::move(prepared);
            return result;
        }
        result.lastError = prepared->error.isNotEmpty() ? prepared->error : juce::String("Couldn't load this capture.");
    }
    return result;
}

} // namespace virn
