#include "engines/capture/NamSlot.h"

#include "model/slimmable_model.h"

#include <utility>

namespace virn
{
namespace
{
nam::SlimmableModel* slimmable(nam::DSP* model) { return dynamic_cast<nam::SlimmableModel*>(model); }

void setSlim(CaptureModel& m, bool toLite)
{
    const double value = toLite ? 0.0 : 1.0;
    if (auto* s = slimmable(m.dsp.get()))
        s->set_slim_value(value);
    for (auto& extra : m.extraInstances)
        if (auto* s = slimmable(extra.get()))
            s->set_slim_value(value);
}

// Off the audio thread, while the model may play: readies the size the audio thread will switch
// to, fresh, so that the switch there only flips an index. False when a size cannot be built.
bool prepareSlim(CaptureModel& m, bool toLite) noexcept
{
    const double value = toLite ? 0.0 : 1.0;
    try
    {
        if (auto* s = slimmable(m.dsp.get()))
            s->prepare_slim_value(value);
        for (auto& extra : m.extraInstances)
            if (auto* s = slimmable(extra.get()))
                s->prepare_slim_value(value);
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

NamSlot::NamSlot()
{
    // Switches read once per run: read them here, so the audio thread never meets a first use.
    (void)WhistleTracker::guardSwitch();
    (void)WhistleTracker::whistleSwitch();
    (void)HissLimiterSettings::get();
}

NamSlot::~NamSlot()
{
    for (auto*& r : retired)
    {
        delete r;
        r = nullptr;
    }
    info = CaptureInfo {};
    delete pending;
    pending = nullptr;
    delete active;
    active = nullptr;
}

std::unique_ptr<WhistleTracker> NamSlot::whistleWantedAt(double rate) const
{
    if (!noiseGuardsEnabled)
        return nullptr;
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        if (whistle != nullptr && whistle->isSetUp() && whistle->setUpRate() == rate)
            return nullptr;
    }
    auto tracker = std::make_unique<WhistleTracker>();
    tracker->setUp(rate);
    return tracker;
}

std::unique_ptr<CaptureModel> NamSlot::installModel(std::unique_ptr<CaptureModel> model, bool fullRigFlag,
                                                    bool cabInNameFlag, double rate, int block)
{
    CaptureModel* old = nullptr;
    // The slot's first capture brings the tracker along; it is built here, outside the lock.
    auto tracker = whistleWantedAt(rate);
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        if (sampleRate.load() != rate || maxBlock.load() != block)
            return model; // the host re-prepared meanwhile
        if (tracker != nullptr)
            std::swap(whistle, tracker);
        old = std::exchange(pending, model.release());
        swapPending.exchange(true);
        ++installCount;
        fullRig.exchange(fullRigFlag);
        cabInName.exchange(cabInNameFlag);
        hasCapture.exchange(true);
    }
    freeRetired();
    delete old; // never ran on the audio thread
    return nullptr;
}

void NamSlot::clear()
{
    CaptureInfo released;
    {
        const juce::SpinLock::ScopedLockType hold(infoLock);
        std::swap(released, info); // the old strings are released after the lock
    }
    CaptureModel* old = nullptr;
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        old = std::exchange(pending, nullptr);
        swapPending.exchange(true);
        ++installCount;
        hasCapture.exchange(false);
        fullRig.exchange(false);
        cabInName.exchange(false);
    }
    freeRetired();
    delete old;
}

void NamSlot::freeRetired()
{
    CaptureModel* taken[kRetireSlots] {};
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        if (sizingActive > 0)
            return; // setLite readies a size of a model the audio thread may retire meanwhile
        for (int i = 0; i < kRetireSlots; ++i)
            taken[i] = std::exchange(retired[i], nullptr);
    }
    for (auto* m : taken)
        delete m;
}

// audio thread, busyLock held
void NamSlot::swapLocked() noexcept
{
    if (swapPending.load())
    {
        int free = -1;
        for (int i = 0; i < kRetireSlots && free < 0; ++i)
            if (retired[i] == nullptr)
                free = i;
        if (free >= 0)
        {
            retired[free] = active;
            active = std::exchange(pending, nullptr);
            ++generation;
            if (active != nullptr)
                active->fresh = true;
            swapPending.exchange(false);
            publishState();
        }
    }
    if (liteApplyPending.load())
        applyLiteToActive();
}

// audio thread
bool NamSlot::tryTakeOver() noexcept
{
    if (!swapPending.load() && !liteApplyPending.load())
        return true;
    if (!busyLock.tryEnter())
        return false;
    swapLocked();
    busyLock.exit();
    return true;
}

int NamSlot::upcomingLatency() const
{
    const juce::SpinLock::ScopedLockType hold(busyLock);
    const CaptureModel* m = pending != nullptr ? pending : active;
    return m != nullptr ? m->latency : 0;
}

// audio thread, busyLock held
void NamSlot::publishState() noexcept
{
    const CaptureModel* m = active;
    modelLoaded.exchange(m != nullptr);
    loudnessGain.exchange(m ? m->loudnessGain : 1.0f);
    inputLevelKnown.exchange(m ? m->inputLevelKnown : false);
    inputLevelDbu.exchange(m ? m->inputLevelDbu : 0.0f);
    activeFullRig.exchange(m ? m->fullRig : false);
    activeCabInName.exchange(m ? m->cabInName : false);
    activeRozireVoice.exchange(m ? m->rozireVoice : false);
    latencySamples.exchange(m ? m->latency : 0);
    for (int i = 0; i < kMakeupPoints; ++i)
        makeupDb[i].exchange(m ? m->makeupDb[i] : 0.0f);
    for (int i = 0; i < kSaturationPoints; ++i)
        saturationDb[i].exchange(m ? m->saturationDb[i] : 0.0f);
    hasSaturation.exchange(m ? m->hasSaturation : false);
}

// audio thread, busyLock held
void NamSlot::applyLiteToActive() noexcept
{
    if (active != nullptr)
    {
        // setLite readied the size off the audio thread, so this only switches; the mute of a
        // fresh model covers the new size's start.
        setSlim(*active, lite.load());
        active->fresh = true;
        active->untouchedSinceFit = false;
    }
    liteApplyPending.exchange(false);
}

std::unique_ptr<CaptureModel> NamSlot::buildResized(const CaptureInfo& source, bool toLite) const
{
    Prepared p;
    prepareCaptureAt(p, juce::File(source.path), toLite, false);
    if (p.model == nullptr || !p.info.slimmable)
        return nullptr;
    // The probes measured the capture as it plays now; the new size keeps their results.
    auto& m = *p.model;
    for (int i = 0; i < kMakeupPoints; ++i)
        m.makeupDb[i] = makeupDb[i].load();
    for (int i = 0; i < kSaturationPoints; ++i)
        m.saturationDb[i] = saturationDb[i].load();
    m.hasSaturation = hasSaturation.load();
    return std::move(p.model);
}

void NamSlot::setLite(bool value)
{
    if (lite.exchange(value) == value)
        return;

    // A waiting model is not playing: change its size in place, outside the lock.
    CaptureModel* waiting = nullptr;
    int32_t count = 0;
    bool activeSlimmable = false;
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        if (pending != nullptr && swapPending.load())
        {
            waiting = std::exchange(pending, nullptr);
            swapPending.exchange(false);
        }
        count = installCount;
        activeSlimmable = active != nullptr && slimmable(active->dsp.get()) != nullptr;
    }
    if (waiting != nullptr)
    {
        // A model of one size only stays as it was prepared (warming it up again is all a
        // re-preparation would do, for each of its copies, at every rig load).
        if (slimmable(waiting->dsp.get()) != nullptr)
        {
            setSlim(*waiting, value);
            prepareModel(*waiting);
        }
        offerPending(std::unique_ptr<CaptureModel>(waiting), count, false);
        return;
    }
    if (!activeSlimmable)
        return;

    // The playing model: build the new size from its file here and let the audio thread swap
    // it in. Should the file be gone, fall back to switching the playing model's size there.
    CaptureInfo current;
    copyCaptureInfo(current);
    auto resized = buildResized(current, value);
    if (resized == nullptr)
    {
        // The size is readied outside the lock, so that the audio thread plays on meanwhile; the
        // model stays alive (freeRetired waits) and the switch is asked for only if it still plays.
        CaptureModel* playing = nullptr;
        {
            const juce::SpinLock::ScopedLockType hold(busyLock);
            if (active != nullptr && slimmable(active->dsp.get()) != nullptr)
            {
                playing = active;
                ++sizingActive;
            }
        }
        if (playing == nullptr)
            return;
        const bool ready = prepareSlim(*playing, value);
        const juce::SpinLock::ScopedLockType hold(busyLock);
        --sizingActive;
        if (ready && active == playing)
            liteApplyPending.exchange(true);
        return;
    }
    offerPending(std::move(resized), count, true);
    freeRetired();
}

void NamSlot::offerPending(std::unique_ptr<CaptureModel> model, int32_t count, bool countsAsInstall)
{
    for (;;)
    {
        {
            const juce::SpinLock::ScopedLockType hold(busyLock);
            if (installCount != count || pending != nullptr || swapPending.load())
                break; // another install or a clear came first: theirs stands
            if (sampleRate.load() == model->preparedHostRate && maxBlock.load() == model->preparedHostBlock)
            {
                pending = model.release();
                swapPending.exchange(true);
                if (countsAsInstall)
                    ++installCount;
                return;
            }
        }
        prepareModel(*model); // the host re-prepared the slot meanwhile
    }
    model.reset(); // lost the race; freed here, off the audio thread
}

void NamSlot::copyCaptureInfo(CaptureInfo& out) const
{
    const juce::SpinLock::ScopedLockType hold(infoLock);
    out = info;
}

// any thread
bool NamSlot::tryCopyCaptureFlags(CaptureFlags& out) const noexcept
{
    if (!infoLock.tryEnter())
        return false;
    out.slimmable = info.slimmable;
    out.fullRig = info.fullRig;
    out.cabInName = info.cabInName;
    out.inputLevelKnown = info.inputLevelKnown;
    out.inputLevelDbu = info.inputLevelDbu;
    out.loudnessKnown = info.loudnessKnown;
    out.loudness = info.loudness;
    out.sampleRate = info.sampleRate;
    infoLock.exit();
    return true;
}

// audio thread
float NamSlot::makeupGainDb(float drive) const noexcept
{
    float m[kMakeupPoints];
    for (int i = 0; i < kMakeupPoints; ++i)
        m[i] = makeupDb[i].load();
    return interpolateMakeupDb(m, drive);
}

} // namespace virn
