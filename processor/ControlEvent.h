#pragma once

#include "params/ParameterLookup.h"

#include <atomic>

namespace virn
{

// One MIDI control event handed from the audio thread to the message thread.
struct ControlEvent
{
    enum Kind : int
    {
        controllerValue = 0, // parameter: the controller's binding; value: controller value / 127
        programChange = 1,   // number: the program 0..127
        learnFinished = 2    // number: the controller just bound
    };

    int kind = 0;
    int number = 0;
    ParameterTarget parameter;
    float value = 0.0f;

    static ControlEvent controller(ParameterTarget binding, float value) noexcept
    {
        return { controllerValue, 0, binding, value };
    }
    static ControlEvent program(int number) noexcept { return { programChange, number, {}, 0.0f }; }
    static ControlEvent learnt(int controller) noexcept { return { learnFinished, controller, {}, 0.0f }; }
};

// Single-producer (audio thread) single-consumer (message thread) ring of 256 events; one slot
// always stays free, so at most 255 events wait. Neither side ever blocks or allocates.
class ControlEventRing
{
public:
    static constexpr int capacity = 256;

    // audio thread: false when the ring is full and the event was dropped
    bool push(const ControlEvent& event) noexcept
    {
        const int write = writeIndex.load(std::memory_order_relaxed);
        const int next = (write + 1) % capacity;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        events[write] = event;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    // message thread: hands every event present now to fn in queue order, then frees them with
    // one store; events pushed meanwhile wait for the next call
    template <typename Fn> int consumeAll(Fn&& fn)
    {
        const int read = readIndex.load(std::memory_order_relaxed);
        const int write = writeIndex.load(std::memory_order_acquire);
        int count = 0;
        for (int i = read; i != write; i = (i + 1) % capacity, ++count)
            fn(events[i]);
        readIndex.store(write, std::memory_order_release);
        return count;
    }

    // message thread: as consumeAll, but stops at the first event for which ready() is false;
    // that event and the ones behind it stay queued, in order, for a later call
    template <typename Ready, typename Fn> int consumeWhile(Ready&& ready, Fn&& fn)
    {
        const int write = writeIndex.load(std::memory_order_acquire);
        int read = readIndex.load(std::memory_order_relaxed);
        int count = 0;
        for (; read != write && ready(); read = (read + 1) % capacity, ++count)
            fn(events[read]);
        readIndex.store(read, std::memory_order_release);
        return count;
    }

    int size() const noexcept
    {
        const int n = writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
        return n < 0 ? n + capacity : n;
    }

private:
    ControlEvent events[capacity];
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
};

} // namespace virn
