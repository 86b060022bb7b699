#include "engines/cab/CabSim.h"

#include "engines/cab/CabSimToneThread.h"
#include "engines/cab/IrRateChange.h"
#include "engines/cab/ToneBaker.h"

#include <algorithm>
#include <cmath>

namespace virn
{

// Once, whichever thread asks first: two threads that each made a worker would destroy one of
// them while it started, and it would run a half-destroyed object.
void CabSim::startToneThread()
{
    std::call_once(toneThreadStarted, [this] {
        toneThread = std::make_unique<ToneThread>(*this);
        toneThread->startThread();
    });
}

namespace
{
// Two requests bake the same IRs: the mic's IR file the same tone, and its built-in IR, which
// counts as a V30, too. A speaker the file was recorded with needs no swap, but the built-in IR
// still takes one to that speaker.
bool bakesAlike(const MicTone& a, const MicTone& b) noexcept
{
    if (!a.sameTone(b))
        return false;
    MicTone builtInA = a, builtInB = b;
    builtInA.speakerSource = builtInB.speakerSource = 1;
    return builtInA.sameTone(builtInB);
}
} // namespace

void CabSim::setMicTone(int mic, const MicTone& tone)
{
    MicTone t = tone;
    if (tone.isNeutral())
    {
        t = MicTone::defaultTone();
        t.speakerTarget = tone.speakerTarget;
        t.speakerSource = tone.speakerSource;
    }
    {
        const juce::SpinLock::ScopedLockType lock(toneLock);
        if (bakesAlike(t, requestedTone[mic]))
            return;
        requestedTone[mic] = t;
    }
    startToneThread();
    toneDirty.store(true);
    toneThread->notify();
}

void CabSim::setMicVoice(int mic, int model)
{
    int v = std::min(model, 8);
    if (v < 0 || v == mic)
        v = -1;
    if (v == micVoice[mic].load())
        return;
    micVoice[mic].store(v);
    startToneThread();
    toneDirty.store(true);
    toneThread->notify();
}

void CabSim::tonePass()
{
    const juce::ScopedLock lock(cabLock);
    MicTone request[2];
    {
        const juce::SpinLock::ScopedLockType toneGuard(toneLock);
        request[0] = requestedTone[0];
        request[1] = requestedTone[1];
    }
    for (int m = 0; m < 2; ++m)
    {
        const MicTone& r = request[m];
        const bool modelChanged = cabType[m] >= 0 && builtVoice[m] != micVoice[m].load();
        bool toneChanged = !bakesAlike(r, bakedTone[m]);
        if (!toneChanged)
            toneChanged = slots[m]->takeFailed();
        const bool userIrStale =
            hasUserIr[m].load() && userIrProximity[m] != static_cast<float>(micProximityFactor(modelOf(m)));
        if (!modelChanged && !toneChanged && !userIrStale)
            continue;

        bakedTone[m] = r;
        toneRebuilds.fetch_add(1);
        if (modelChanged)
        {
            rebuildingVoice = true;
            buildCabIr(m, cabType[m]);
            rebuildingVoice = false;
        }
        else if (builtInIr[m].getNumSamples() > 0)
        {
            juce::AudioBuffer<float> ir = bakeTone(builtInIr[m], builtIrRate, toneForBuiltIn(m));
            if (!slots[m]->stageIr(ir, builtIrRate))
            {
                // A hand-over is still running: forget this bake and retry on the next pass.
                bakedTone[m] = MicTone::sentinelTone();
                toneDirty.store(true);
                continue;
            }
        }
        if ((toneChanged || userIrStale) && hasUserIr[m].load())
            refreshUserIr(m, true);
    }
}

void CabSim::ToneThread::run()
{
    while (!threadShouldExit())
    {
        int waitMs = 200;
        // Engines the audio thread has replaced are released here when nothing else gets to.
        for (const auto& s : cab.slots)
            s->collectRetired();
        // A user IR whose hand-over timed out is retried like the built-in ones.
        const bool retryUser = cab.slots[2]->hasFailed() || cab.slots[3]->hasFailed();
        cab.tonePhase.store(1);
        if (cab.toneDirty.exchange(false) || cab.slots[0]->hasFailed() || cab.slots[1]->hasFailed() || retryUser)
        {
            for (int attempt = 0; attempt < 1500 && !threadShouldExit(); ++attempt)
            {
                bool allIdle = true;
                for (const auto& s : cab.slots)
                    allIdle = allIdle && !s->isInHandOver();
                if (allIdle)
                    break;
                wait(2);
            }
            if (threadShouldExit())
                break;
            cab.tonePhase.store(2);
            if (retryUser)
            {
                const juce::ScopedLock lock(cab.cabLock);
                for (int m = 0; m < 2; ++m)
                    if (cab.slots[2 + m]->takeFailed() && cab.hasUserIr[m].load())
                        cab.refreshUserIr(m, true);
            }
            cab.tonePass();
            waitMs = 45;
        }
        cab.tonePhase.store(0);
        wait(waitMs);
    }
    cab.tonePhase.store(0);
}

// Read in the order the tone thread writes: a request taken off toneDirty has already set the
// phase, so one of the two always shows it until its pass has ended.
bool CabSim::hasToneWorkAtHand() const noexcept
{
    const bool requested = toneDirty.load();
    const int phase = tonePhase.load();
    if (phase == 2)
        return true;
    if (!requested && phase == 0)
        return false;
    for (const auto& s : slots)
        if (s->isInHandOver())
            return false; // the thread waits for the audio to end it
    return true;
}

bool applyMicSettings(CabSim& cab, int mic, bool preferUserIr, juce::AudioBuffer<float>& out)
{
    MicTone tone;
    juce::AudioBuffer<float> ir;
    double rate = 0.0;
    float gain = 1.0f;
    {
        const juce::ScopedLock lock(cab.cabLock);
        {
            const juce::SpinLock::ScopedLockType toneGuard(cab.toneLock);
            tone = cab.requestedTone[mic];
        }
        tone.proximity = static_cast<float>(micProximityFactor(cab.modelOf(mic)));
        if (preferUserIr && cab.hasUserIr[mic].load() && cab.userIr[mic].getNumSamples() > 0)
        {
            ir = cab.userIr[mic];
            rate = cab.userIrRate[mic];
            gain = cab.userIrTrueGain[mic];
        }
        else if (cab.builtInIr[mic].getNumSamples() > 0)
        {
            ir = cab.builtInIr[mic];
            rate = cab.builtIrRate;
            gain = cab.builtInIrGain[mic].load();
        }
        else
            return false;
    }
    if (rate <= 0.0)
        return false;

    juce::AudioBuffer<float> baked = tone.isNeutral() ? ir : bakeTone(ir, rate, tone);
    if (gain != 1.0f && !baked.hasBeenCleared())
        baked.applyGain(gain);

    const double target = cab.getSampleRate();
    if (std::abs(rate - target) < 1.0)
    {
        out = std::move(baked);
        return true;
    }
    const double ratio = rate / target;
    const int length = std::max(8, static_cast<int>(std::floor(baked.getNumSamples() / ratio)));
    out.setSize(1, length);
    out.clear();
    // In time with the IR as the engines play it, so that the cab A/B lag lines up what is heard.
    resampleIrInTime(baked.getReadPointer(0), baked.getNumSamples(), ratio, out.getWritePointer(0), length);
    // The engines keep an IR's response when they take it to their rate; taken by sample
    // values alone it would lose (or gain) the ratio, and the cab match would weigh a 96 kHz
    // IR 6 dB below what the player hears of it.
    out.applyGain(static_cast<float>(ratio));
    return true;
}

} // namespace virn
