/*
 * Sets a slot's capture models up for a new sample rate and runs the active one over audio blocks
 * in place. prepare takes both models out of the slot under busyLock, prepares them with the lock
 * released, then locks again to put them back or discard them. process only tries the lock, so a
 * busy slot leaves the block as it came. Once it has the lock, it filters the input, limits hiss
 * and feeds the tracker, then hands runModel pieces that the model's buffers can hold.
 */
#include "dsp/DeveloperSwitches.h"
#include "engines/capture/NamSlot.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace virn
{

// Not for the audio thread: it allocates, deletes and prepares models. A rate that is zero,
// negative or not finite keeps the stored rate, yet the models are still prepared again.
void NamSlot::prepare(double newRate, int maxBlockSize)
{
    CaptureModel* formerActive = nullptr;
    CaptureModel* formerPending = nullptr;
    int32_t count = 0;
    // Optional input low-pass for experiments; off unless a usable cutoff is given. Read outside
    // the lock: the audio thread leaves its blocks unprocessed while preparation holds it.
    const double preLowPassHz = switchNumber(SwitchId::captureInputLowPassHz);
    // A slot with a capture keeps a tracker set up for the new rate (made here, before the
    // lock); an empty slot gets one with its first capture (installModel).
    std::unique_ptr<WhistleTracker> tracker;
    bool holdsCapture = false;
    {
        // This short hold only reads the pointers, so that the tracker can be allocated with the
        // lock free.
        const juce::SpinLock::ScopedLockType hold(busyLock);
        holdsCapture = active != nullptr || pending != nullptr;
    }
    if (noiseGuardsEnabled && holdsCapture)
    {
        tracker = std::make_unique<WhistleTracker>();
        tracker->setUp(newRate > 0.0 && std::isfinite(newRate) ? newRate : sampleRate.load());
    }
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        if (newRate > 0.0 && std::isfinite(newRate))
            sampleRate = newRate;
        maxBlock = std::max(32, maxBlockSize);
        hiss.reset();
        swapLocked();
        formerActive = std::exchange(active, nullptr);
        formerPending = std::exchange(pending, nullptr);
        // Kept so that the last locked section can tell whether an install came in while the lock
        // was free.
        count = installCount;
        publishState();

        const double rate = sampleRate.load();
        // At 48000 Hz the cutoff must lie below 21600 Hz; zero, a negative value or NaN fails the
        // comparisons and leaves the filter off.
        preLowPassOn = preLowPassHz > 0.0 && preLowPassHz < 0.45 * rate;
        if (preLowPassOn)
        {
            // Dividing by 1 + alpha normalises the coefficients. The three feed-forward terms add
            // up to 1 + a1 + a2, so a constant input passes at gain 1.
            const double w0 = 2.0 * M_PI * preLowPassHz / rate;
            const double alpha = std::sin(w0) / 1.0824;
            const double cw = std::cos(w0);
            preLowPass[0] = preLowPass[2] = static_cast<float>((1.0 - cw) / 2.0 / (1.0 + alpha));
            preLowPass[1] = static_cast<float>((1.0 - cw) / (1.0 + alpha));
            preLowPass[3] = static_cast<float>(-2.0 * cw / (1.0 + alpha));
            preLowPass[4] = static_cast<float>((1.0 - alpha) / (1.0 + alpha));
            preLowPassState[0] = preLowPassState[1] = 0.0f;
        }
        // Whatever tracker the slot had is for another rate or no capture: it goes.
        std::swap(whistle, tracker);
    }
    // After the swap this holds the slot's former tracker, freed here so that the audio thread
    // never finds the lock held for it.
    tracker.reset();

    // Allocation and warm-up happen outside the lock; the audio thread meanwhile finds no
    // active model and leaves its blocks as they come.
    for (CaptureModel* m : { formerActive, formerPending })
        if (m != nullptr)
        {
            try
            {
                prepareModel(*m);
            }
            catch (...)
            {
                // A model that cannot be prepared for the new rate is dropped below.
                delete m;
                (m == formerActive ? formerActive : formerPending) = nullptr;
            }
        }

    CaptureModel* discard[2] {};
    {
        const juce::SpinLock::ScopedLockType hold(busyLock);
        const bool untouched = installCount == count && pending == nullptr;
        // With no newer active model the former one returns. The former pending model follows only
        // if nothing was installed meanwhile; otherwise it would displace the newer choice, so it
        // is discarded.
        if (active == nullptr)
        {
            active = formerActive;
            if (untouched && formerPending != nullptr)
            {
                pending = formerPending;
                swapPending.exchange(true);
            }
            else
                discard[1] = formerPending;
        }
        else if (untouched && formerPending != nullptr)
        {
            pending = formerPending;
            swapPending.exchange(true);
            discard[0] = formerActive;
        }
        else
        {
            discard[0] = formerActive;
            discard[1] = formerPending;
        }
        publishState();
    }
    // Deleting waits until the lock is released; entries that stayed null are harmless here.
    delete discard[0];
    delete discard[1];
    freeRetired();
}

// audio thread, busyLock held
void NamSlot::runModel(CaptureModel& m, float* x, int n) noexcept
{
    m.untouchedSinceFit = false;
    if (m.resampling)
    {
        // The resampler may make more or fewer samples than n, so the count it returns, not n,
        // sizes the model run.
        const int made = m.resampleIn.process(x, n, m.resampledIn.data(), static_cast<int>(m.resampledIn.size()));
        if (made >= 1)
        {
            m.run(m.resampledIn.data(), m.output.get(), made);
            m.noteOutput(m.output.get(), made);
            m.dcBlock(m.output.get(), m.output.get(), made);
        }
        const int back = m.resampleOut.process(m.output.get(), std::max(made, 0), m.resampledOut.data(),
                                               static_cast<int>(m.resampledOut.size()));
        // The ring evens out the varying counts: converted samples go in as they come, and exactly
        // n are taken out. In a ring of 8, index 7 is followed by (7 + 1) % 8 = 0. When it is
        // full, the rest of the converted samples are dropped.
        const int size = static_cast<int>(m.fifo.size());
        for (int i = 0; i < back && m.fifoFill < size; ++i)
        {
            m.fifo[static_cast<size_t>(m.fifoWrite)] = m.resampledOut[static_cast<size_t>(i)];
            m.fifoWrite = (m.fifoWrite + 1) % size;
            ++m.fifoFill;
        }
        for (int i = 0; i < n; ++i)
        {
            if (m.fifoFill == 0)
            {
                // An empty ring gives silence for this sample, so the dry input never leaks
                // through.
                x[i] = 0.0f;
                continue;
            }
            x[i] = m.fifo[static_cast<size_t>(m.fifoRead)];
            m.fifoRead = (m.fifoRead + 1) % size;
            --m.fifoFill;
        }
    }
    else
    {
        m.run(x, m.output.get(), n);
        m.noteOutput(m.output.get(), n);
        // Here the DC blocker writes straight into x, which puts the result back in the caller's
        // buffer.
        m.dcBlock(m.output.get(), x, n);
    }
}

// audio thread
void NamSlot::process(float* x, int n, bool swapAllowed) noexcept
{
    if (n <= 0 || !busyLock.tryEnter())
        return;
    if (swapAllowed)
        swapLocked();
    CaptureModel* m = active;
    if (m == nullptr || m->dsp == nullptr)
    {
        busyLock.exit();
        return;
    }

    // swapAllowed is tested first, so a block that may not swap leaves the request flag set for a
    // later one.
    if (swapAllowed && modelOversamplingChanged.exchange(false))
    {
        m->applyOversampling(modelOversampling.load());
        latencySamples.exchange(m->latency);
    }
    modelOversamplingActive.exchange(m->oversamplingActive);

    if (preLowPassOn)
    {
        const float b0 = preLowPass[0], b1 = preLowPass[1], b2 = preLowPass[2], a1 = preLowPass[3], a2 = preLowPass[4];
        float s1 = preLowPassState[0], s2 = preLowPassState[1];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            // The two state values carry over from block to block, so the filter runs on without a
            // break at block edges.
            const float y = b0 * in + s1;
            s1 = b1 * in - a1 * y + s2;
            s2 = b2 * in - a2 * y;
            x[i] = y;
        }
        preLowPassState[0] = s1;
        preLowPassState[1] = s2;
    }

    if (noiseGuardsEnabled)
    {
        const double rate = sampleRate.load();
        float autoHz = 0.0f;
        if (hissLimiterEnabled() && hasSaturation.load())
        {
            float sat[kSaturationPoints];
            for (int i = 0; i < kSaturationPoints; ++i)
                sat[i] = saturationDb[i].load();
            autoHz =
                HissLimiter::autoCutoffHz(HissLimiter::depthAtDrive(sat, driveDb), rate, HissLimiterSettings::get());
        }
        hissAutoCutoffHz = autoHz;
        hiss.process(x, n, HissLimiter::wantedCutoffHz(autoHz, hissCutoffOverrideHz, rate), rate);
    }
    else
        hissAutoCutoffHz = 0.0f;

    if (whistle != nullptr && whistle->isSetUp())
    {
        // The input energy has to be summed before the model overwrites x.
        double squares = 0.0;
        for (int i = 0; i < n; ++i)
            squares += static_cast<double>(x[i]) * x[i];
        whistle->addInputBlock(squares, n);
    }

    // Blocks longer than the model was prepared for run in pieces that fit, so nothing past
    // the prepared buffers is ever touched.
    const int limit = m->resampling ? m->pieceHostBlock : std::min(m->outputCapacity, m->runBlock());
    // With n = 100 and a limit of 32 the pieces are 32, 32, 32 and 4 samples. A limit of zero
    // would never advance the loop, so the model is then skipped.
    if (limit > 0)
        for (int start = 0; start < n; start += limit)
            runModel(*m, x + start, std::min(limit, n - start));

    if (whistle != nullptr)
        whistle->process(x, n, hiss.engaged());
    busyLock.exit();
}

} // namespace virn
