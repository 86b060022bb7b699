/*
 * Plays a synthetic chord through a capture's model to measure two curves over drive: the gain
 * that evens out its level, and the gain it loses between a very quiet and a loud input. The Once
 * functions look first in a process-wide memory and store what they had to measure. One mutex
 * guards that memory and is not held while a probe plays. measureProbesOnce can run both probes
 * side by side, gain on the model and saturation on its copies, and goes back to the model when
 * the copies disagree.
 */
#include "engines/capture/CaptureProbes.h"

#include "dsp/DeveloperSwitches.h"
#include "model/dsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace virn
{
namespace
{
float probePeak()
{
    // The switch is read on the first call and the result kept for the process. -20 dB gives 0.1;
    // -100 dB or less gives exactly 0, which turns the gain probe's chord into silence.
    static const float peak = [] {
        const float db = static_cast<float>(switchNumber(SwitchId::gainProbePeakDb));
        return db <= -100.0f ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
    }();
    return peak;
}

// A NaN fails the comparison in std::max and is passed over. An empty vector gives 0, so callers
// put a floor under the result before dividing by it.
float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

float dbToGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Runs input[0..n) through the model in blocks of maxBlock, calling sink(blockStart, out, len).
template <typename Sink>
void runBlocks(nam::DSP& model, const float* input, int n, int maxBlock, std::vector<float>& in,
               std::vector<float>& out, Sink&& sink)
{
    // maxBlock must be at least 1, or the loop would not advance, and both buffers must hold that
    // many samples. With n = 1000 and maxBlock = 256 the lengths are 256, 256, 256 and 232. The
    // model's state carries on from block to block.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int len = std::min(maxBlock, n - start);
        std::copy(input + start, input + start + len, in.begin());
        std::fill(out.begin(), out.begin() + len, 0.0f);
        float* inPtr = in.data();
        float* outPtr = out.data();
        model.process(&inPtr, &outPtr, len);
        // The sink must take what it needs now: the next block overwrites the buffer.
        sink(start, outPtr, len);
    }
}

enum class ProbeKind
{
    gainMakeup,
    saturationDepth
};

struct RememberedProbe
{
    ProbeKind kind;
    ProbeKey key;
    std::vector<float> values;
};

// Enough for every capture a session plays at a few rates; the oldest goes first.
constexpr size_t kRememberedProbes = 64;

std::mutex& probeMemoryLock()
{
    static std::mutex lock;
    return lock;
}

// Hold probeMemoryLock for as long as the returned reference is in use.
std::deque<RememberedProbe>& probeMemory()
{
    static std::deque<RememberedProbe> memory;
    return memory;
}

// The rate is compared exactly, so 44100.0 and 44100.1 are two different keys.
bool sameKey(const ProbeKey& a, const ProbeKey& b)
{
    return a.network == b.network && a.rate == b.rate && a.block == b.block && a.lite == b.lite;
}

std::atomic<int> probesRun { 0 };

// On false, out is left untouched and the caller has to measure. The values are copied out under
// the lock, since another thread may drop the entry right after.
bool recall(ProbeKind kind, const ProbeKey& key, float* out, int count)
{
    if (key.network == 0)
        return false;
    const std::lock_guard<std::mutex> hold(probeMemoryLock());
    for (const auto& r : probeMemory())
        if (r.kind == kind && sameKey(r.key, key) && static_cast<int>(r.values.size()) == count)
        {
            std::copy(r.values.begin(), r.values.end(), out);
            return true;
        }
    return false;
}

// Counts a probe that ran and remembers its result.
void remember(ProbeKind kind, const ProbeKey& key, const float* values, int count)
{
    // Counted before the key is looked at, so a probe of an unknown network shows in the count
    // although its result is not kept.
    probesRun.fetch_add(1, std::memory_order_relaxed);
    if (key.network == 0)
        return;
    // Built before the lock is taken, which keeps this allocation out of the locked section.
    RememberedProbe r { kind, key, std::vector<float>(values, values + count) };
    const std::lock_guard<std::mutex> hold(probeMemoryLock());
    auto& memory = probeMemory();
    // Order is by time of storing; a recall does not move an entry back. Two threads that miss
    // together both measure and both store, which costs a slot but leaves recall correct, as it
    // takes the first match.
    if (memory.size() >= kRememberedProbes)
        memory.pop_front();
    memory.push_back(std::move(r));
}

// If measure throws, nothing is remembered and the next call with this key measures again.
template <typename Measure>
void measureOnce(ProbeKind kind, const ProbeKey& key, float* out, int count, Measure&& measure)
{
    if (recall(kind, key, out, count))
        return;
    measure();
    remember(kind, key, out, count);
}

// Takes the running hash as h, so calls chain over several pieces of data. The multiplication is
// meant to wrap modulo 2^64.
uint64_t fnv1a(uint64_t h, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}
} // namespace

uint64_t networkFingerprint(const std::string& architecture, const std::string& config,
                            const std::vector<float>& weights)
{
    uint64_t h = 14695981039346656037ull;
    // The lengths go in too, so that no two different splits of the same bytes hash alike.
    const uint64_t sizes[3] = { architecture.size(), config.size(), weights.size() };
    h = fnv1a(h, sizes, sizeof(sizes));
    h = fnv1a(h, architecture.data(), architecture.size());
    h = fnv1a(h, config.data(), config.size());
    h = fnv1a(h, weights.data(), weights.size() * sizeof(float));
    // 0 means an unknown network in ProbeKey, so a hash that lands on it becomes 1 and can still
    // be remembered.
    return h == 0 ? 1 : h;
}

int probesMeasuredSoFar() noexcept { return probesRun.load(std::memory_order_relaxed); }

void measureProbesOnce(const ProbeKey& key, nam::DSP& model, const std::vector<nam::DSP*>& copies, bool gainProbe,
                       bool saturationProbe, float makeupDbOut[kMakeupPoints], float saturationDbOut[kSaturationPoints])
{
    // A successful recall has already filled its output array, so only the missing curves are
    // measured below.
    const bool gainWanted = gainProbe && !recall(ProbeKind::gainMakeup, key, makeupDbOut, kMakeupPoints);
    const bool saturationWanted =
        saturationProbe && !recall(ProbeKind::saturationDepth, key, saturationDbOut, kSaturationPoints);
    bool onCopies = false;
    if (saturationWanted && !copies.empty())
    {
        // The copies play the saturation passes while the model plays the gain probe.
        std::exception_ptr failure;
        // The model must not be among the copies, as both are played at once. The two threads
        // write separate arrays, and onCopies and failure are read only after the join.
        std::thread saturation([&] {
            try
            {
                onCopies = measureSaturationDepthOnCopies(copies, key.rate, key.block, saturationDbOut);
            }
            catch (...)
            {
                // An exception leaving the thread's function would end the process, so it is
                // carried over and thrown again after the join.
                failure = std::current_exception();
            }
        });
        try
        {
            if (gainWanted)
                measureGainMakeup(model, key.rate, key.block, makeupDbOut);
        }
        catch (...)
        {
            // Joined before the exception leaves: destroying a thread that is still joinable ends
            // the process.
            saturation.join();
            throw;
        }
        saturation.join();
        if (failure != nullptr)
            std::rethrow_exception(failure);
    }
    else if (gainWanted)
        measureGainMakeup(model, key.rate, key.block, makeupDbOut);
    if (gainWanted)
        remember(ProbeKind::gainMakeup, key, makeupDbOut, kMakeupPoints);
    if (saturationWanted)
    {
        // Comes after the gain probe, which plays in whatever state the model was handed; the
        // resets made here would change that state if the order were turned round.
        if (!onCopies)
            measureSaturationDepth(model, key.rate, key.block, saturationDbOut);
        remember(ProbeKind::saturationDepth, key, saturationDbOut, kSaturationPoints);
    }
}

void measureGainMakeupOnce(const ProbeKey& key, nam::DSP& model, float makeupDbOut[kMakeupPoints])
{
    measureOnce(ProbeKind::gainMakeup, key, makeupDbOut, kMakeupPoints,
                [&] { measureGainMakeup(model, key.rate, key.block, makeupDbOut); });
}

void measureSaturationDepthOnce(const ProbeKey& key, nam::DSP& model, float saturationDbOut[kSaturationPoints])
{
    measureOnce(ProbeKind::saturationDepth, key, saturationDbOut, kSaturationPoints,
                [&] { measureSaturationDepth(model, key.rate, key.block, saturationDbOut); });
}

std::vector<float> probeChord(int numSamples, double fs)
{
    static constexpr double fundamentals[3] = { 82.41, 123.47, 164.81 };
    static constexpr double phases[3] = { 0.0, 1.3, 2.6 };
    std::vector<float> chord(static_cast<size_t>(std::max(0, numSamples)), 0.0f);
    for (int s = 0; s < 3; ++s)
        for (int h = 1; h <= 24; ++h)
        {
            // Partials stay below 0.45 of the rate, clear of Nyquist. At 8000 Hz the limit is 3600
            // Hz, so the 164.81 Hz string stops after its 21st.
            if (h * fundamentals[s] > 0.45 * fs)
                break;
            for (int j = 0; j < numSamples; ++j)
            {
                const double t = j / fs;
                // Higher partials start weaker, by 1/h, and die faster: the first decays at 3.5
                // per second, the 24th at 15.
                const double term = std::sin(2.0 * M_PI * h * fundamentals[s] * t + 0.7 * h + phases[s])
                                    * std::exp(-(0.5 * h + 3.0) * t) / h;
                chord[static_cast<size_t>(j)] += static_cast<float>(term);
            }
        }
    return chord;
}

void measureGainMakeup(nam::DSP& model, double fs, int maxBlock, float makeupDbOut[kMakeupPoints])
{
    // Index 3 is the 0 dB reference used below, and interpolateMakeupDb holds the same list;
    // change them together.
    static constexpr float drives[kMakeupPoints] = { -18, -12, -6, 0, 6, 12 };
    maxBlock = std::max(1, maxBlock);
    const int n = static_cast<int>(0.45 * fs);
    // At 48 kHz this is 21600 samples of chord and 2400 of silence. There is no reset between
    // drives, so the silent tail lets one pass fade before the next begins; it is not measured.
    const int total = n + static_cast<int>(0.05 * fs);
    auto chord = probeChord(n, fs);
    const float scale = probePeak() / std::max(peakOf(chord), 1e-9f);
    for (auto& v : chord)
        v *= scale;

    std::vector<float> pass(static_cast<size_t>(total), 0.0f), in(static_cast<size_t>(maxBlock)),
        out(static_cast<size_t>(maxBlock));
    float level[kMakeupPoints] {};
    for (int d = 0; d < kMakeupPoints; ++d)
    {
        const float g = dbToGain(drives[d]);
        for (int j = 0; j < n; ++j)
            pass[static_cast<size_t>(j)] = chord[static_cast<size_t>(j)] * g;
        double sum = 0.0;
        int count = 0;
        runBlocks(model, pass.data(), total, maxBlock, in, out, [&](int start, const float* y, int len) {
            for (int i = 0; i < len && start + i < n; ++i)
                if (std::isfinite(y[i]))
                {
                    sum += static_cast<double>(y[i]) * y[i];
                    ++count;
                }
        });
        // With no finite sample the sum is 0 and this avoids dividing by zero; the level then
        // lands on the -200 dB floor.
        const double c = count < 2 ? 1.0 : count;
        level[d] = static_cast<float>(10.0 * std::log10(std::max(1e-20, sum / c)));
    }
    const bool debug = switchOn(SwitchId::gainProbeDebug);
    for (int d = 0; d < kMakeupPoints; ++d)
    {
        // A level of -20 dB at 0 dB drive and -14 dB at 12 dB drive gives -6 dB. The entry for 0
        // dB drive comes out as 0.
        makeupDbOut[d] = std::clamp(level[3] - level[d], -18.0f, 18.0f);
        if (debug)
            std::cerr << "capture GAIN make-up at " << drives[d] << " dB drive: " << makeupDbOut[d] << " dB\n";
    }
}

namespace
{
constexpr float saturationDrives[kSaturationPoints] = { -24, -18, -12, -6, 0, 6, 12, 18, 24 };
constexpr int kSaturationPasses = 2 * kSaturationPoints;

// The saturation probe's fixed parts: the chord, its lengths, and the 18 measuring passes'
// levels (pass 2d quiet, 2d + 1 loud, at drive d).
struct SaturationProbe
{
    double fs;
    int maxBlock;
    int n, skip;
    std::vector<float> chord;
    float scales[kSaturationPasses] {};

    SaturationProbe(double rate, int block) : fs(rate), maxBlock(std::max(1, block))
    {
        // At 48 kHz each pass plays 12000 samples and leaves the first 2400 out of the
        // measurement.
        n = static_cast<int>(0.25 * fs);
        skip = static_cast<int>(0.05 * fs);
        chord = probeChord(n, fs);
        const float scale = 0.5f / std::max(peakOf(chord), 1e-9f);
        double squares = 0.0;
        for (auto& v : chord)
        {
            v *= scale;
            squares += static_cast<double>(v) * v;
        }
        const double rms = std::sqrt(squares / std::max(1, n));
        // Brings the chord's RMS to -90 dB at 0 dB drive, the quiet level the loud pass is
        // compared with.
        const float quietScale = static_cast<float>(std::pow(10.0, -4.5) / rms);
        for (int d = 0; d < kSaturationPoints; ++d)
        {
            const float g = dbToGain(saturationDrives[d]);
            scales[2 * d] = g * quietScale;
            scales[2 * d + 1] = g;
        }
    }

    // One model's working buffers and its silence response.
    struct Runner
    {
        // Both are references, so the probe and the model must outlive the runner.
        const SaturationProbe& probe;
        nam::DSP& model;
        std::vector<float> in, out, pass, q;

        Runner(const SaturationProbe& p, nam::DSP& m)
            : probe(p), model(m), in(static_cast<size_t>(p.maxBlock)), out(static_cast<size_t>(p.maxBlock)),
              pass(static_cast<size_t>(p.n)), q(static_cast<size_t>(p.n), 0.0f)
        {
        }

        void silenceResponse(std::vector<float>& into)
        {
            std::fill(pass.begin(), pass.end(), 0.0f);
            model.reset_and_warm_up(probe.fs, probe.maxBlock);
            runBlocks(model, pass.data(), probe.n, probe.maxBlock, in, out,
                      [&](int start, const float* y, int len) { std::copy(y, y + len, into.begin() + start); });
        }

        // silenceResponse must have filled q first. The result is output energy over input energy
        // in dB, from a freshly reset model.
        double gainDb(int passIndex)
        {
            const float s = probe.scales[passIndex];
            for (int j = 0; j < probe.n; ++j)
                pass[static_cast<size_t>(j)] = probe.chord[static_cast<size_t>(j)] * s;
            model.reset_and_warm_up(probe.fs, probe.maxBlock);
            double inE = 0.0, outE = 0.0;
            runBlocks(model, pass.data(), probe.n, probe.maxBlock, in, out, [&](int start, const float* y, int len) {
                for (int i = 0; i < len; ++i)
                {
                    const int k = start + i;
                    if (k < probe.skip)
                        continue;
                    // Takes off what the model puts out with no input. An offset of 0.01 would
                    // otherwise bury a quiet pass whose RMS is about 0.00003.
                    const double e = static_cast<double>(y[i]) - q[static_cast<size_t>(k)];
                    // Skips the input energy as well, so both sums cover the same samples.
                    if (!std::isfinite(e))
                        continue;
                    inE += static_cast<double>(pass[static_cast<size_t>(k)]) * pass[static_cast<size_t>(k)];
                    outE += e * e;
                }
            });
            return 10.0 * std::log10(std::max(outE, 1e-30) / std::max(inE, 1e-30));
        }
    };

    void finish(const double gains[kSaturationPasses], float saturationDbOut[kSaturationPoints]) const
    {
        const bool debug = switchOn(SwitchId::saturationProbeDebug);
        for (int d = 0; d < kSaturationPoints; ++d)
        {
            // A gain of 40 dB quiet and 15 dB loud gives a depth of 25 dB; a linear model gives
            // about 0.
            saturationDbOut[d] = std::clamp(static_cast<float>(gains[2 * d] - gains[2 * d + 1]), -20.0f, 80.0f);
            if (debug)
                std::cerr << "saturation depth at " << saturationDrives[d] << " dB drive: " << saturationDbOut[d]
                          << " dB\n";
        }
    }
};

// Compares bits, not values: 0.0 and -0.0 differ, while NaNs with the same bits match.
bool sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

void measureSaturationDepth(nam::DSP& model, double fs, int maxBlock, float saturationDbOut[kSaturationPoints])
{
    const SaturationProbe probe(fs, maxBlock);
    SaturationProbe::Runner runner(probe, model);
    runner.silenceResponse(runner.q);
    double gains[kSaturationPasses] {};
    for (int p = 0; p < kSaturationPasses; ++p)
        gains[p] = runner.gainDb(p);
    probe.finish(gains, saturationDbOut);
}

bool measureSaturationDepthOnCopies(const std::vector<nam::DSP*>& copies, double fs, int maxBlock,
                                    float saturationDbOut[kSaturationPoints])
{
    const int k = static_cast<int>(copies.size());
    if (k < 1)
        return false;
    const SaturationProbe probe(fs, maxBlock);
    std::vector<std::unique_ptr<SaturationProbe::Runner>> runners;
    for (auto* copy : copies)
        runners.push_back(std::make_unique<SaturationProbe::Runner>(probe, *copy));
    double gains[kSaturationPasses] {};
    // Copy c plays the passes c, c + k, ...; the first copy plays the loudest one first and
    // then shows whether a reset brings it back to the state it had before any pass.
    const auto play = [&](int c) {
        auto& r = *runners[static_cast<size_t>(c)];
        r.silenceResponse(r.q);
        // With three copies, copy 0 plays 17, 14 down to 2, copy 1 plays 16 down to 1 and copy 2
        // plays 15 down to 0. Each slot of gains has one writer and needs no lock.
        for (int p = kSaturationPasses - 1 - c; p >= 0; p -= k)
            gains[p] = r.gainDb(p);
    };
    std::vector<float> again(static_cast<size_t>(probe.n), 0.0f);
    std::vector<std::thread> others;
    std::exception_ptr failure;
    std::mutex failureLock;
    try
    {
        for (int c = 1; c < k; ++c)
            others.emplace_back([&, c] {
                try
                {
                    play(c);
                }
                catch (...)
                {
                    const std::lock_guard<std::mutex> hold(failureLock);
                    failure = std::current_exception();
                }
            });
        play(0);
        runners[0]->silenceResponse(again);
    }
    catch (...)
    {
        // Also reached when a thread cannot be started; those already running are still joined
        // below before anything is thrown.
        const std::lock_guard<std::mutex> hold(failureLock);
        failure = std::current_exception();
    }
    for (auto& t : others)
        t.join();
    if (failure != nullptr)
        std::rethrow_exception(failure);
    // Every pass must have started from one and the same state, as on the model itself.
    if (!sameSamples(again, runners[0]->q))
        return false;
    // Each copy must answer silence exactly as copy 0 does, or their gains could not be mixed in
    // one curve. The output array is written only after this check.
    for (const auto& r : runners)
        if (!sameSamples(r->q, runners[0]->q))
            return false;
    probe.finish(gains, saturationDbOut);
    return true;
}

float interpolateMakeupDb(const float m[kMakeupPoints], float x) noexcept
{
    static constexpr float points[kMakeupPoints] = { -18, -12, -6, 0, 6, 12 };
    if (x <= points[0])
        return m[0];
    // Written as a negation so that a NaN drive also ends here and takes the last point.
    if (!(x <= points[kMakeupPoints - 1]))
        return m[kMakeupPoints - 1];
    int i = 1;
    while (x > points[i])
        ++i;
    // A drive of 3 dB stops at i = 4, between 0 and 6 dB, where t = 0.5 gives the mean of m[3] and
    // m[4].
    const float t = (x - points[i - 1]) / (points[i] - points[i - 1]);
    return (1.0f - t) * m[i - 1] + t * m[i];
}

} // namespace virn
