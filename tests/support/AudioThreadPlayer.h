#pragma once

// A processor played on a thread of its own, as a sound card's callback plays it while the test's
// thread runs the message loop: block after block as fast as the thread is given the core (it
// yields between blocks), the input from `fill`, every heap call inside processBlock counted, and
// `played` shown each block after it ran, on the audio thread. Stops and joins when it goes.
#include "tests/support/CountingAllocator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace virn::test
{

class AudioThreadPlayer
{
public:
    using Fill = std::function<void(long block, juce::AudioBuffer<float>& input)>;
    using Played = std::function<void(const juce::AudioBuffer<float>& output)>;

    AudioThreadPlayer(juce::AudioProcessor& processor, int blockSize, Fill fill, Played played = {})
        : thread([this, &processor, blockSize, fill = std::move(fill), played = std::move(played)] {
              juce::AudioBuffer<float> buffer(2, blockSize);
              juce::MidiBuffer midi;
              for (long n = 0; !stop.load(); ++n)
              {
                  fill(n, buffer);
                  const long before = countedAllocations.load() + countedReleases.load();
                  {
                      const CountAllocations counting;
                      processor.processBlock(buffer, midi);
                  }
                  heap.fetch_add(countedAllocations.load() + countedReleases.load() - before);
                  if (played)
                      played(buffer);
                  played_.store(n + 1);
                  std::this_thread::yield();
              }
          })
    {
    }

    ~AudioThreadPlayer()
    {
        stop.store(true);
        thread.join();
    }

    AudioThreadPlayer(const AudioThreadPlayer&) = delete;
    AudioThreadPlayer& operator=(const AudioThreadPlayer&) = delete;

    long blocks() const { return played_.load(); }
    // Heap allocations and releases made by the blocks so far.
    long heapCalls() const { return heap.load(); }

private:
    std::atomic<bool> stop { false };
    std::atomic<long> played_ { 0 }, heap { 0 };
    std::thread thread; // last: it starts once the counters above are in place
};

// Input for a player: an A (110 Hz) plucked every half second at 48 kHz, so meters move, gates
// open and the tuner has a pitch; block `n` of the buffer's length.
inline void pluckEveryHalfSecond(long n, juce::AudioBuffer<float>& buffer)
{
    const int block = buffer.getNumSamples();
    for (int i = 0; i < block; ++i)
    {
        const double t = double((n * block + i) % 24000) / 48000.0;
        const float x = float(0.25 * std::exp(-4.0 * t) * std::sin(6.283185307179586 * 110.0 * t));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample(ch, i, x);
    }
}

} // namespace virn::test
