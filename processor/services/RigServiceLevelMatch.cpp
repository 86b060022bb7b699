// The loudness match of chain A: the gain in force, and measurements of rigs on a worker of
// their own. A measurement renders 16 s of audio through a headless processor, so it never runs
// on the message thread; its answer comes back there, and only while the processor lives.
#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"

namespace virn
{
namespace
{

class LevelJob : public juce::ThreadPoolJob
{
public:
    LevelJob(const juce::String& name, const juce::ValueTree& rigTree, std::shared_ptr<std::atomic<bool>> aliveFlag,
             std::function<void(const RigLevel&)> onMessageThread)
        : juce::ThreadPoolJob(name), rig(rigTree.createCopy()), alive(std::move(aliveFlag)),
          answer(std::move(onMessageThread))
    {
    }

    JobStatus runJob() override
    {
        RigLevel level;
        try
        {
            level = measureRigLevelChecked(rig, {}, this);
        }
        catch (const std::exception& e)
        {
            level = {};
            level.failure = e.what();
        }
        catch (...)
        {
            level = {};
            level.failure = "the measurement failed";
        }
        if (!alive->load())
            return jobHasFinished;
        auto flag = alive;
        auto call = std::move(answer);
        juce::MessageManager::callAsync([flag, call, level] {
            if (flag->load())
                call(level);
        });
        return jobHasFinished;
    }

private:
    const juce::ValueTree rig;
    std::shared_ptr<std::atomic<bool>> alive;
    std::function<void(const RigLevel&)> answer;
};

// The re-measures of restored sessions and of loaded rigs, told apart from the measurements
// of saved rigs that share their worker.
const char* const staleMatchJobName = "stale rig level";
const char* const loadedRigJobName = "loaded rig level";

struct JobsNamed : juce::ThreadPool::JobSelector
{
    explicit JobsNamed(const juce::String& jobName) : name(jobName) {}
    bool isJobSuitable(juce::ThreadPoolJob* job) override { return job->getJobName() == name; }
    const juce::String name;
};

} // namespace

RigService::~RigService()
{
    stopRigFileLoads();
    if (alive->load()) // the processor's destructor has waited once already
        stopMeasurements();
}

void RigService::stopMeasurements(int waitMs)
{
    alive->store(false);
    if (matchPool != nullptr)
        matchPool->removeAllJobs(true, waitMs); // the job stops at its next block
}

void RigService::setMatchDb(float gainDb)
{
    chain.parameters.state.setProperty("matchDb", double(gainDb), nullptr);
    chain.applyParamsToDsp();
}

void RigService::queueLevelJob(const juce::ValueTree& rig, std::function<void(const RigLevel&)> answer,
                               const juce::String& jobName)
{
    if (matchPool == nullptr)
        matchPool = std::make_unique<juce::ThreadPool>(1);
    matchPool->addJob(new LevelJob(jobName, rig, alive, std::move(answer)), true);
}

void RigService::dropLevelJobs(const juce::String& jobName)
{
    if (matchPool == nullptr)
        return;
    JobsNamed earlier(jobName);
    matchPool->removeAllJobs(true, 0, &earlier);
}

void RigService::measureRigLevelAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done)
{
    queueLevelJob(rig, std::move(done));
}

void RigService::remeasureLoadedRigAsync(const juce::ValueTree& rig, std::function<void(const RigLevel&)> done)
{
    // Each renders for most of a second, and its answer only serves the rig still loaded: a
    // player stepping through older rigs faster than that would otherwise queue one per step.
    dropLevelJobs(loadedRigJobName);
    queueLevelJob(rig, std::move(done), loadedRigJobName);
}

void RigService::remeasureStaleMatch()
{
    if (chain.isChainB)
        return;
    const auto& state = chain.parameters.state;
    const double stored = rigNumber(state.getProperty("matchDb", 0.0));
    const float old = std::isfinite(stored) ? float(stored) : 0.0f;
    if (!(old > 0.0f) || rigInt(state.getProperty("matchV"), 1) > 1)
        return;
    const auto rig = makeRigTree(state.getProperty("rigName").toString());
    // This restore has put a tree of its own in place, so the re-measures of the sessions before
    // it could only be dropped when they answer. Each renders for most of a second: a host that
    // restores older sessions one after another (presets browsed, an undo history walked) would
    // otherwise keep one per restore queued, its memory held, long after. The one running is
    // told to stop; the pool is not waited for.
    dropLevelJobs(staleMatchJobName);
    // A later restore puts a tree of its own in place: the answer is about a session that has
    // gone, and the gain of the one that came may equal the old gain without being stale.
    queueLevelJob(
        rig,
        [this, old, measured = state](const RigLevel& level) {
            if (chain.parameters.state != measured)
                return;
            // A failed measurement proves nothing: the stored gain and its version stay.
            if (!level.measured)
            {
                chain.logEvent("loudness re-measure failed: " + level.failure);
                return;
            }
            chain.parameters.state.setProperty("matchV", 2, nullptr);
            const float now = float(rigNumber(chain.parameters.state.getProperty("matchDb", 0.0)));
            if (level.gainDb < old && std::abs(now - old) < 0.0001f)
                setMatchDb(level.gainDb);
        },
        staleMatchJobName);
}

} // namespace virn
