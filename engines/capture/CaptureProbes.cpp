#include "engines/capture/CaptureProbes.h"

#include "dsp/DeveloperSwitches.h"
#include "model/dsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iostream>
#include <mutex>

namespace virn
{
namespace
{
float probePeak()
{
    static const float peak = [] {
        const float db = static_cast<float>(switchNumber(SwitchId::gainProbePeakDb));
        return db <= -100.0f ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
    }();
    return peak;
}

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
    for (int start = 0; start < n; start += maxBlock)
    {
        const int len = std::min(maxBlock, n - start);
        std::copy(input + start, input + start + len, in.begin());
        std::fill(out.begin(), out.begin() + len, 0.0f);
        float* inPtr = in.data();
        float* outPtr = out.data();
        model.process(&inPtr, &outPtr, len);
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

std::deque<RememberedProbe>& probeMemory()
{
    static std::deque<RememberedProbe> memory;
    return memory;
}

bool sameKey(const ProbeKey& a, const ProbeKey& b)
{
    return a.network == b.network && a.rate == b.rate && a.block == b.block && a.lite == b.lite;
}

std::atomic<int> probesRun { 0 };

template <typename Measure>
void measureOnce(ProbeKind kind, const ProbeKey& key, float* out, int count, Measure&& measure)
{
    if (key.network != 0)
    {
        const std::lock_guard<std::mutex> hold(probeMemoryLock());
        for (const auto& r : probeMemory())
            if (r.kind == kind && sameKey(r.key, key) && static_cast<int>(r.values.size()) == count)
            {
                std::copy(r.values.begin(), r.values.end(), out);
                return;
            }
    }
    measure();
    probesRun.fetch_add(1, std::memory_order_relaxed);
    if (key.network == 0)
        return;
    RememberedProbe r { kind, key, std::vector<float>(out, out + count) };
    const std::lock_guard<std::mutex> hold(probeMemoryLock());
    auto& memory = probeMemory();
    if (memory.size() >= kRememberedProbes)
        memory.pop_front();
    memory.push_back(std::move(r));
}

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
    return h == 0 ? 1 : h;
}

int probesMeasuredSoFar() noexcept { return probesRun.load(std::memory_order_relaxed); }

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
            if (h * fundamentals[s] > 0.45 * fs)
                break;
            for (int j = 0; j < numSamples; ++j)
            {
                const double t = j / fs;
                const double term = std::sin(2.0 * M_PI * h * fundamentals[s] * t + 0.7 * h + phases[s])
                                    * std::exp(-(0.5 * h + 3.0) * t) / h;
                chord[static_cast<size_t>(j)] += static_cast<float>(term);
            }
        }
    return chord;
}

void measureGainMakeup(nam::DSP& model, double fs, int maxBlock, float makeupDbOut[kMakeupPoints])
{
    static constexpr float drives[kMakeupPoints] = { -18, -12, -6, 0, 6, 12 };
    maxBlock = std::max(1, maxBlock);
    const int n = static_cast<int>(0.45 * fs);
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
        const double c = count < 2 ? 1.0 : count;
        level[d] = static_cast<float>(10.0 * std::log10(std::max(1e-20, sum / c)));
    }
    const bool debug = switchOn(SwitchId::gainProbeDebug);
    for (int d = 0; d < kMakeupPoints; ++d)
    {
        makeupDbOut[d] = std::clamp(level[3] - level[d], -18.0f, 18.0f);
        if (debug)
            std::cerr << "capture GAIN make-up at " << drives[d] << " dB drive: " << makeupDbOut[d] << " dB\n";
    }
}

void measureSaturationDepth(nam::DSP& model, double fs, int maxBlock, float saturationDbOut[kSaturationPoints])
{
    static constexpr float drives[kSaturationPoints] = { -24, -18, -12, -6, 0, 6, 12, 18, 24 };
    maxBlock = std::max(1, maxBlock);
    const int n = static_cast<int>(0.25 * fs);
    const int skip = static_cast<int>(0.05 * fs);
    auto chord = probeChord(n, fs);
    const float scale = 0.5f / std::max(peakOf(chord), 1e-9f);
    double squares = 0.0;
    for (auto& v : chord)
    {
        v *= scale;
        squares += static_cast<double>(v) * v;
    }
    const double rms = std::sqrt(squares / std::max(1, n));

    std::vector<float> in(static_cast<size_t>(maxBlock)), out(static_cast<size_t>(maxBlock));
    std::vector<float> silence(static_cast<size_t>(n), 0.0f), q(static_cast<size_t>(n), 0.0f);
    model.reset_and_warm_up(fs, maxBlock);
    runBlocks(model, silence.data(), n, maxBlock, in, out,
              [&](int start, const float* y, int len) { std::copy(y, y + len, q.begin() + start); });

    std::vector<float> pass(static_cast<size_t>(n));
    const auto gainDb = [&](float s) {
        for (int j = 0; j < n; ++j)
            pass[static_cast<size_t>(j)] = chord[static_cast<size_t>(j)] * s;
        model.reset_and_warm_up(fs, maxBlock);
        double inE = 0.0, outE = 0.0;
        runBlocks(model, pass.data(), n, maxBlock, in, out, [&](int start, const float* y, int len) {
            for (int i = 0; i < len; ++i)
            {
                const int k = start + i;
                if (k < skip)
                    continue;
                const double e = static_cast<double>(y[i]) - q[static_cast<size_t>(k)];
                if (!std::isfinite(e))
                    continue;
                inE += static_cast<double>(pass[static_cast<size_t>(k)]) * pass[static_cast<size_t>(k)];
                outE += e * e;
            }
        });
        return 10.0 * std::log10(std::max(outE, 1e-30) / std::max(inE, 1e-30));
    };

    const float quietScale = static_cast<float>(std::pow(10.0, -4.5) / rms);
    const bool debug = switchOn(SwitchId::saturationProbeDebug);
    for (int d = 0; d < kSaturationPoints; ++d)
    {
        const float g = dbToGain(drives[d]);
        const double quiet = gainDb(g * quietScale);
        const double loud = gainDb(g);
        saturationDbOut[d] = std::clamp(static_cast<float>(quiet - loud), -20.0f, 80.0f);
        if (debug)
            std::cerr << "saturation depth at " << drives[d] << " dB drive: " << saturationDbOut[d] << " dB\n";
    }
}

float interpolateMakeupDb(const float m[kMakeupPoints], float x) noexcept
{
    static constexpr float points[kMakeupPoints] = { -18, -12, -6, 0, 6, 12 };
    if (x <= points[0])
        return m[0];
    if (!(x <= points[kMakeupPoints - 1]))
        return m[kMakeupPoints - 1];
    int i = 1;
    while (x > points[i])
        ++i;
    const float t = (x - points[i - 1]) / (points[i] - points[i - 1]);
    return (1.0f - t) * m[i - 1] + t * m[i];
}

} // namespace virn
