#include "processor/AmpCaptureLoader.h"

#include "engines/capture/CaptureFiles.h"

namespace virn
{

AmpCaptureLoader::AmpCaptureLoader(Prepare p) : juce::Thread("VIRN amp capture loader"), prepare(std::move(p))
{
    startThread(juce::Thread::Priority::low);
}

AmpCaptureLoader::~AmpCaptureLoader()
{
    alive->store(false);
    signalThreadShouldExit();
    wake.signal();
    stopThread(-1);
}

void AmpCaptureLoader::submit(juce::Array<juce::File> candidates, int firstPosition, bool skipMissing, Done done)
{
    auto job = std::make_unique<Job>();
    job->candidates = std::move(candidates);
    job->firstPosition = firstPosition;
    job->skipMissing = skipMissing;
    job->done = std::move(done);
    queue(std::move(job));
}

void AmpCaptureLoader::submitFolder(const juce::File& folder, Done done)
{
    auto job = std::make_unique<Job>();
    job->folder = folder;
    job->done = std::move(done);
    queue(std::move(job));
}

void AmpCaptureLoader::queue(std::unique_ptr<Job> job)
{
    job->generation = ++generation;
    {
        const juce::ScopedLock sl(lock);
        waiting = std::move(job);
    }
    wake.signal();
}

std::vector<int> captureStepOrder(int currentIndex, int count, int direction)
{
    std::vector<int> order;
    for (int i = 1; i <= count; ++i)
        order.push_back(((currentIndex + i * direction) % count + count) % count);
    return order;
}

AmpCaptureLoader::Result AmpCaptureLoader::work(Job& job)
{
    Result result;
    if (job.folder != juce::File())
    {
        result.listed = listNamFiles(job.folder);
        for (const auto& path : result.listed)
            job.candidates.add(juce::File(path));
    }
    for (int i = job.firstPosition; i < job.candidates.size(); ++i)
    {
        if (threadShouldExit() || generation.load() != job.generation)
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

void AmpCaptureLoader::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<Job> job;
        {
            const juce::ScopedLock sl(lock);
            job = std::move(waiting);
        }
        if (job == nullptr)
        {
            wake.wait(500);
            continue;
        }
        auto result = work(*job);
        if (threadShouldExit() || generation.load() != job->generation)
            continue;
        auto token = alive;
        auto done = std::make_shared<Done>(std::move(job->done));
        auto shared = std::make_shared<Result>(std::move(result));
        const auto jobGeneration = job->generation;
        juce::MessageManager::callAsync([this, token, done, shared, jobGeneration] {
            // the token is cleared on the message thread, so a live token means a live loader
            if (token->load() && generation.load() == jobGeneration && *done)
                (*done)(std::move(*shared));
        });
    }
}

} // namespace virn
