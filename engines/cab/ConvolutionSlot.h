#pragma once

#include "engines/cab/ConvolutionEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace virn
{

// One mic's convolution with click-free IR replacement. Two engines: a new IR goes into the
// one not heard; once its size shows that the loader installed it, both run until its tail
// has built up (settling), then a linear 40 ms crossfade hands over and the engines swap.
//
// Threads: process() on the audio thread; stageIr(), installDirect() and prepare() under the
// owning cabinet's lock on another thread. The IR buffers themselves are handed to the audio
// thread, which passes them to its engines (a move, no allocation), so every load reaches the
// shared convolution loader from the one audio thread.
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
    explicit BasicConvolutionSlot(const Args&... engineArgs) : engineA(engineArgs...), engineB(engineArgs...)
    {
    }

    BasicConvolutionSlot(const BasicConvolutionSlot&) = delete;
    BasicConvolutionSlot& operator=(const BasicConvolutionSlot&) = delete;

    // Not concurrent with process(). A hand-over that was running ends on its new engine.
    void prepare(const juce::dsp::ProcessSpec& spec)
    {
        if (stagedReady.load(std::memory_order_acquire))
        {
            engine(1 - active).load(std::move(stagedIr), stagedRate);
            stagedReady.store(false, std::memory_order_relaxed);
        }
        if (state.load() != idle && !cancel.load())
            active = 1 - active;
        if (directFlag.load(std::memory_order_acquire) == 1)
        {
            engine(active).load(std::move(directIr), directRate);
            directFlag.store(0, std::memory_order_release);
        }
        engineA.prepare(spec);
        engineB.prepare(spec);
        engineRate = spec.sampleRate;
        directSettleLeft = 0;
        scratch.setSize(1, static_cast<int>(spec.maximumBlockSize), false, false, true);
        state.store(idle);
        cancel.store(false);
        failed.store(false);
        irSize[0].store(engineA.irSize());
        irSize[1].store(engineB.irSize());
    }

    // Starts a hand-over to `ir` (consumed). False, with nothing changed, while one runs.
    bool stageIr(juce::AudioBuffer<float>& ir, double irRate)
    {
        if (state.load(std::memory_order_acquire) != idle)
            return false;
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
        stagedIr = std::move(ir);
        stagedRate = irRate;
        stagedReady.store(true, std::memory_order_relaxed);
        timeoutLeft = static_cast<int>(2.0 * engineRate);
        cancel.store(false);
        state.store(loading, std::memory_order_release);
        return true;
    }

    // Replaces the heard IR at once (the engine's own short crossfade), abandoning any
    // running hand-over.
    void installDirect(juce::AudioBuffer<float>& ir, double irRate)
    {
        if (state.load() != idle)
            cancel.store(true);
        for (;;)
        {
            int flag = directFlag.load(std::memory_order_acquire);
            if (flag == 0 || (flag == 1 && directFlag.compare_exchange_weak(flag, 0)))
                break;
            std::this_thread::yield(); // the audio thread is taking the previous one
        }
        directIr = std::move(ir);
        directRate = irRate;
        directFlag.store(1, std::memory_order_release);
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
            stagedReady.store(false, std::memory_order_relaxed);
            state.store(idle, std::memory_order_release);
            s = idle;
        }
        int expected = 1;
        if (directFlag.load(std::memory_order_acquire) == 1 && directFlag.compare_exchange_strong(expected, 2))
        {
            engine(active).load(std::move(directIr), directRate);
            directFlag.store(0, std::memory_order_release);
            directSettleLeft = static_cast<int>(0.25 * engineRate);
        }
        directSettleLeft = std::max(0, directSettleLeft - n);

        if (s == idle || n > scratch.getNumSamples())
        {
            engine(active).process(context);
            irSize[active].store(engine(active).irSize());
            return;
        }

        const int idleEngine = 1 - active;
        if (stagedReady.load(std::memory_order_relaxed))
        {
            engine(idleEngine).load(std::move(stagedIr), stagedRate);
            stagedReady.store(false, std::memory_order_relaxed);
        }

        float* out = block.getChannelPointer(0);
        float* fresh = scratch.getWritePointer(0);
        std::copy(out, out + n, fresh);
        float* freshChannels[] = { fresh };
        juce::dsp::AudioBlock<float> freshBlock(freshChannels, 1, (size_t)n);
        engine(idleEngine).process(juce::dsp::ProcessContextReplacing<float>(freshBlock));
        engine(active).process(context);
        irSize[active].store(engine(active).irSize());
        irSize[idleEngine].store(engine(idleEngine).irSize());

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
                state.store(idle, std::memory_order_release);
            }
        }
    }

    // Audio thread: clears both engines' signal history (after non-finite audio), keeping
    // their IRs and any running hand-over.
    void resetSignal() noexcept
    {
        engineA.reset();
        engineB.reset();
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
        return isInHandOver() || directFlag.load(std::memory_order_acquire) == 1 || directSettleLeft > 0;
    }

    int getState() const noexcept { return state.load(std::memory_order_acquire); }
    bool isInHandOver() const noexcept { return getState() != idle; }
    bool hasFailed() const noexcept { return failed.load(); }
    // Reads and clears the time-out flag (the tone thread retries the bake).
    bool takeFailed() noexcept { return failed.exchange(false); }

    int activeEngine() const noexcept { return active; }
    int currentIrSize(int which) const noexcept { return irSize[which].load(); }
    int getSettleLength() const noexcept { return settleLength; }
    int getFadeLength() const noexcept { return fadeLen; }
    int getTimeoutLeft() const noexcept { return timeoutLeft; }
    Engine& engine(int which) noexcept { return which == 0 ? engineA : engineB; }

private:
    Engine engineA, engineB;
    int active = 0;
    std::atomic<int> state { idle };
    std::atomic<int> irSize[2] { 0, 0 };
    std::atomic<bool> cancel { false };
    std::atomic<bool> failed { false };
    int expectedSize = 0;
    int settleLength = 0, settleLeft = 0;
    int fadePos = 0, fadeLen = 1;
    int timeoutLeft = 0;
    double engineRate = 48000.0;
    juce::AudioBuffer<float> scratch;

    juce::AudioBuffer<float> stagedIr;
    double stagedRate = 48000.0;
    std::atomic<bool> stagedReady { false };

    juce::AudioBuffer<float> directIr;
    double directRate = 48000.0;
    std::atomic<int> directFlag { 0 }; // 0 empty, 1 waiting, 2 being taken by the audio thread
    int directSettleLeft = 0;          // audio thread: samples the engine may still need to install it
};

using ConvolutionSlot = BasicConvolutionSlot<ConvolutionEngine>;

} // namespace virn
