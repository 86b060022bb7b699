#pragma once

#include "engines/cab/ConvolutionEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>

namespace virn
{

// One mic's convolution with click-free IR replacement. Two engines: a new IR goes into the
// one not heard; once its size shows that it is installed, both run until its tail has built
// up (settling), then a linear 40 ms crossfade hands over and the engines swap.
//
// Threads: process() on the audio thread; stageIr(), installDirect() and prepare() under the
// owning cabinet's lock on another thread. Every engine is made, loaded and released off the
// audio thread: stageIr() and installDirect() build a complete engine and post it (pending);
// the audio thread only swaps it in for the one it replaces and posts that one back
// (retired), and a later call off the audio thread releases it. The audio thread thus never
// hands the framework's loader a command, which could free an IR buffer there.
template <typename Engine> class BasicConvolutionSlot
{
public:
    enum State : int
    {
        idle = 0,
        loading = 1,
        settling = 2,
        crossfading = 3,
    };

    template <typename... Args>
    explicit BasicConvolutionSlot(const Args&... engineArgs)
        : makeEngine([engineArgs...] { return std::make_unique<Engine>(engineArgs...); })
    {
        engines[0] = makeEngine().release();
        engines[1] = makeEngine().release();
    }

    ~BasicConvolutionSlot()
    {
        collectRetired();
        delete pendingStage.exchange(nullptr);
        delete pendingDirect.exchange(nullptr);
        delete outgoing;
        delete engines[0];
        delete engines[1];
    }

    BasicConvolutionSlot(const BasicConvolutionSlot&) = delete;
    BasicConvolutionSlot& operator=(const BasicConvolutionSlot&) = delete;

    // Not concurrent with process(). What waits for the audio thread is settled in the order
    // the audio thread would take it: a direct install before the hand-over it did not abandon
    // (that hand-over was started after it), so a hand-over that was running ends on its new
    // engine, and an IR staged while no audio ran is not lost under an older direct install.
    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        collectRetired();
        const bool handingOver = state.load() != idle && !cancel.load();
        if (Engine* direct = pendingDirect.exchange(nullptr))
            replace(active, direct);
        if (Engine* staged = pendingStage.exchange(nullptr))
            replace(1 - active, staged);
        if (handingOver)
            active = 1 - active;
        delete outgoing;
        outgoing = nullptr;
        engineSpec = spec;
        engines[0]->prepare(spec);
        engines[1]->prepare(spec);
        engineRate = spec.sampleRate;
        directSettleLeft = 0;
        replaceFadeLen = static_cast<int>(Engine::replacementFadeSeconds * engineRate);
        scratch.setSize(1, static_cast<int>(spec.maximumBlockSize), false, false, true);
        outgoingScratch.setSize(1, static_cast<int>(spec.maximumBlockSize), false, false, true);
        state.store(idle);
        cancel.store(false);
        failed.store(false);
        heard.store(active, std::memory_order_relaxed);
        irSize[0].store(engines[0]->irSize());
        irSize[1].store(engines[1]->irSize());
    }

    // Starts a hand-over to `ir` (consumed). False, with nothing changed, while one runs.
    bool stageIr(juce::AudioBuffer<float>& ir, double irRate)
    {
        if (state.load(std::memory_order_acquire) != idle)
            return false;
        collectRetired();
        const int idleEngine = 1 - active;
        expectedSize = irSize[idleEngine].load();
        const double rate = std::max(irRate, 1.0);
        const double ratio = engineRate / rate;
        if (std::abs(std::lround(ir.getNumSamples() * ratio) - expectedSize) <= 7)
        {
            // The installed size must differ from the old one, or the arrival goes unseen.
            const int oldLength = ir.getNumSamples();
            ir.setSize(std::max(1, ir.getNumChannels()), oldLength + static_cast<int>(std::ceil(16.0 / ratio)) + 1,
                       true, true, false);
        }
        settleLength = static_cast<int>((std::min(ir.getNumSamples() / rate, 0.15) + 0.06) * engineRate);
        auto built = makeEngine();
        built->build(std::move(ir), irRate, engineSpec);
        ir = {};
        // One the audio thread never took (its hand-over was abandoned) goes here.
        delete pendingStage.exchange(built.release(), std::memory_order_acq_rel);
        timeoutLeft = static_cast<int>(2.0 * engineRate);
        cancel.store(false);
        state.store(loading, std::memory_order_release);
        return true;
    }

    // Replaces the heard IR soon (a short crossfade from the old engine), abandoning any
    // running hand-over.
    void installDirect(juce::AudioBuffer<float>& ir, double irRate)
    {
        if (state.load() != idle)
            cancel.store(true);
        collectRetired();
        auto built = makeEngine();
        built->build(std::move(ir), irRate, engineSpec);
        ir = {};
        delete pendingDirect.exchange(built.release(), std::memory_order_acq_rel);
    }

    // Any thread but the audio thread: releases the engines the audio thread has replaced.
    void collectRetired() noexcept
    {
        for (auto& r : retired)
            delete r.exchange(nullptr, std::memory_order_acq_rel);
    }

    // Audio thread, once per block; one channel.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        const int n = static_cast<int>(block.getNumSamples());
        int s = state.load(std::memory_order_acquire);
        if (s != idle && cancel.load())
        {
            cancel.store(false);
            state.store(idle, std::memory_order_release);
            s = idle;
        }
        if (pendingDirect.load(std::memory_order_acquire) != nullptr)
            takeDirect();
        directSettleLeft = std::max(0, directSettleLeft - n);

        if (s == idle || n > scratch.getNumSamples())
        {
            processHeard(context);
            irSize[active].store(engines[active]->irSize());
            return;
        }

        const int idleEngine = 1 - active;
        if (pendingStage.load(std::memory_order_acquire) != nullptr)
            if (auto* slotForOld = freeRetiredSlot())
                if (Engine* staged = pendingStage.exchange(nullptr, std::memory_order_acq_rel))
                {
                    slotForOld->store(engines[idleEngine], std::memory_order_release);
                    engines[idleEngine] = staged;
                }

        float* out = block.getChannelPointer(0);
        float* fresh = scratch.getWritePointer(0);
        std::copy(out, out + n, fresh);
        float* freshChannels[] = { fresh };
        juce::dsp::AudioBlock<float> freshBlock(freshChannels, 1, (size_t)n);
        engines[idleEngine]->process(juce::dsp::ProcessContextReplacing<float>(freshBlock));
        processHeard(context);
        irSize[active].store(engines[active]->irSize());
        irSize[idleEngine].store(engines[idleEngine]->irSize());

        if (s == loading)
        {
            if (irSize[idleEngine].load() == expectedSize)
            {
                timeoutLeft -= n;
                if (timeoutLeft <= 0)
                {
                    failed.store(true);
                    state.store(idle, std::memory_order_release);
                }
            }
            else
            {
                settleLeft = settleLength;
                state.store(settling, std::memory_order_release);
            }
        }
        else if (s == settling)
        {
            settleLeft -= n;
            if (settleLeft <= 0)
            {
                fadePos = 0;
                fadeLen = static_cast<int>(0.04 * engineRate);
                if (fadeLen < 2)
                    fadeLen = 1;
                state.store(crossfading, std::memory_order_release);
            }
        }
        else if (s == crossfading)
        {
            for (int i = 0; i < n; ++i)
            {
                const float t = std::min(static_cast<float>(fadePos + i) / static_cast<float>(fadeLen), 1.0f);
                out[i] += (fresh[i] - out[i]) * t;
            }
            fadePos += n;
            if (fadePos >= fadeLen)
            {
                active = idleEngine;
                heard.store(active, std::memory_order_relaxed);
                state.store(idle, std::memory_order_release);
            }
        }
    }

    // Audio thread: clears both engines' signal history (after non-finite audio), keeping
    // their IRs and any running hand-over.
    void resetSignal() noexcept
    {
        engines[0]->reset();
        engines[1]->reset();
        if (outgoing != nullptr)
            outgoing->reset();
    }

    // Convenience for one mono buffer.
    void process(float* samples, int numSamples) noexcept
    {
        float* channels[] = { samples };
        juce::dsp::AudioBlock<float> block(channels, 1, (size_t)numSamples);
        process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    // A hand-over or a direct load is waiting for audio to advance it.
    bool hasPendingWork() const noexcept
    {
        return isInHandOver() || pendingDirect.load(std::memory_order_acquire) != nullptr || directSettleLeft > 0
               || outgoing != nullptr;
    }

    int getState() const noexcept { return state.load(std::memory_order_acquire); }
    bool isInHandOver() const noexcept { return getState() != idle; }
    bool hasFailed() const noexcept { return failed.load(); }
    // Reads and clears the time-out flag (the tone thread retries the bake).
    bool takeFailed() noexcept { return failed.exchange(false); }

    // Which engine is heard, as last published by its owner; any thread.
    int activeEngine() const noexcept { return heard.load(std::memory_order_relaxed); }
    int currentIrSize(int which) const noexcept { return irSize[which].load(); }
    int getSettleLength() const noexcept { return settleLength; }
    int getFadeLength() const noexcept { return fadeLen; }
    int getTimeoutLeft() const noexcept { return timeoutLeft; }
    Engine& engine(int which) noexcept { return *engines[which]; }

    // What the slot is doing, for diagnostics on another thread. Each value is read on its
    // own, so one taken during a hand-over may mix neighbouring blocks.
    struct Status
    {
        int swapState = idle;
        int activeEngine = 0;
        int engineIrLength[2] { 0, 0 };
        bool swapLost = false; // the last hand-over timed out
    };
    Status status() const noexcept
    {
        Status s;
        s.swapState = getState();
        s.activeEngine = activeEngine();
        s.engineIrLength[0] = currentIrSize(0);
        s.engineIrLength[1] = currentIrSize(1);
        s.swapLost = hasFailed();
        return s;
    }

private:
    // Not concurrent with process().
    void replace(int which, Engine* with)
    {
        delete engines[which];
        engines[which] = with;
    }

    std::atomic<Engine*>* freeRetiredSlot() noexcept
    {
        for (auto& r : retired)
            if (r.load(std::memory_order_acquire) == nullptr)
                return &r;
        return nullptr;
    }

    // Audio thread. Waits a block while no retired place is free (nothing has collected yet).
    void takeDirect() noexcept
    {
        auto* slotForOld = freeRetiredSlot();
        if (slotForOld == nullptr)
            return;
        Engine* direct = pendingDirect.exchange(nullptr, std::memory_order_acq_rel);
        if (direct == nullptr)
            return;
        Engine* old = engines[active];
        engines[active] = direct;
        directSettleLeft = static_cast<int>(0.25 * engineRate);
        if (replaceFadeLen > 0 && outgoing == nullptr)
        {
            // The old engine fades out under the new one: the new one starts without input
            // history, the fade hides its first samples.
            outgoing = old;
            replaceFadePos = 0;
            return;
        }
        slotForOld->store(old, std::memory_order_release);
    }

    // Audio thread: the heard engine, under a fade from the one it replaced while one runs.
    void processHeard(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        const int n = static_cast<int>(block.getNumSamples());
        if (outgoing == nullptr || n > outgoingScratch.getNumSamples())
        {
            engines[active]->process(context);
            return;
        }
        float* out = block.getChannelPointer(0);
        float* old = outgoingScratch.getWritePointer(0);
        std::copy(out, out + n, old);
        float* oldChannels[] = { old };
        juce::dsp::AudioBlock<float> oldBlock(oldChannels, 1, (size_t)n);
        outgoing->process(juce::dsp::ProcessContextReplacing<float>(oldBlock));
        engines[active]->process(context);
        for (int i = 0; i < n; ++i)
        {
            const float t = std::min(static_cast<float>(replaceFadePos + i) / static_cast<float>(replaceFadeLen), 1.0f);
            out[i] = old[i] + (out[i] - old[i]) * t;
        }
        replaceFadePos += n;
        if (replaceFadePos >= replaceFadeLen)
            if (auto* slotForOld = freeRetiredSlot())
            {
                slotForOld->store(outgoing, std::memory_order_release);
                outgoing = nullptr;
            }
    }

    std::function<std::unique_ptr<Engine>()> makeEngine;
    Engine* engines[2] { nullptr, nullptr }; // owned; swapped by the audio thread only
    int active = 0;
    std::atomic<int> heard { 0 }; // active, published for other threads
    std::atomic<int> state { idle };
    std::atomic<int> irSize[2] { 0, 0 };
    std::atomic<bool> cancel { false };
    std::atomic<bool> failed { false };
    int expectedSize = 0;
    int settleLength = 0, settleLeft = 0;
    int fadePos = 0, fadeLen = 1;
    int timeoutLeft = 0;
    double engineRate = 48000.0;
    juce::dsp::ProcessSpec engineSpec { 48000.0, 512, 1 };
    juce::AudioBuffer<float> scratch, outgoingScratch;

    // Built engines on their way to the audio thread, and the ones it has replaced on their
    // way back. Four retired places: each post collects them first, and at most two posts
    // and a fading engine are in flight.
    std::atomic<Engine*> pendingStage { nullptr };
    std::atomic<Engine*> pendingDirect { nullptr };
    std::atomic<Engine*> retired[4] { nullptr, nullptr, nullptr, nullptr };

    Engine* outgoing = nullptr; // audio thread: the engine a direct install replaced, fading out
    int replaceFadeLen = 0, replaceFadePos = 0;
    int directSettleLeft = 0; // audio thread: samples the engine may still need to install it
};

using ConvolutionSlot = BasicConvolutionSlot<ConvolutionEngine>;

} // namespace virn
