// How soon work the audio thread asks for reaches the message thread: a thread paced like a sound
// card (a block of 256 at 48 kHz, 5.3 ms apart) wakes the message thread once a block, as host
// automation of a setting the message thread acts on does, while this thread runs the real
// message loop (once: a stopped loop does not start again, so the benchmark runs one iteration). Each delivery's
// latency is the time from the wake to the delivery's start.
//
// Counters:
//   median_us, p99_us, max_us  the deliveries' latencies
//   p99_blocks                 p99_us over a block's duration
//   missed                     wakes that found the previous one still undelivered (they fold)
// The figure follows the scheduler: run it on a quiet machine, and again beside other work to
// see what a busy one does.
#include "bench/BlockBenchSupport.h"
#include "processor/MessageThreadWake.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int kWakes = 1000;
constexpr double kBlockSeconds = 256.0 / 48000.0;

using Clock = std::chrono::steady_clock;

using virn::bench::quantile;

void wakeToDelivery(benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto started = Clock::now();
        const auto sinceStart = [started] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count();
        };
        // The newest wake not yet delivered: its time since the start in the upper bits, its
        // number plus one in the lower ten (0: none). The delivery that takes the last wake
        // stops the loop, whether or not earlier wakes folded into it.
        constexpr int numberBits = 10;
        static_assert(kWakes < (1 << numberBits));
        std::atomic<long long> asked { 0 };
        std::vector<double> latencies;
        latencies.reserve(kWakes);
        virn::MessageThreadWake wake([&] {
            const auto taken = asked.exchange(0);
            if (taken == 0)
                return;
            latencies.push_back(double(sinceStart() - (taken >> numberBits)) * 1e-3);
            if ((taken & ((1 << numberBits) - 1)) == kWakes)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        });
        std::atomic<int> missed { 0 };
        std::thread audio([&] {
            auto next = Clock::now();
            for (int n = 0; n < kWakes; ++n)
            {
                next += std::chrono::nanoseconds(static_cast<long long>(kBlockSeconds * 1e9));
                std::this_thread::sleep_until(next);
                if (asked.exchange((sinceStart() << numberBits) | (n + 1)) != 0)
                    missed.fetch_add(1);
                wake.wake();
            }
        });
        // The message loop as the standalone runs it, asleep until a message comes (a loop that
        // polls in steps, as the tests' does, would add its own step to every delivery).
        juce::MessageManager::getInstance()->runDispatchLoop();
        audio.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());

        state.counters["median_us"] = quantile(latencies, 0.5);
        state.counters["p99_us"] = quantile(latencies, 0.99);
        state.counters["max_us"] = quantile(latencies, 1.0);
        state.counters["p99_blocks"] = quantile(latencies, 0.99) * 1e-6 / kBlockSeconds;
        state.counters["missed"] = missed.load();
    }
}
} // namespace

BENCHMARK(wakeToDelivery)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return virn::bench::runBenchmarksWithJuce(argc, argv); }
