#pragma once
// Small helpers shared by the model library tests: scratch files, random signals and running a
// model over a signal in blocks.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"

namespace virn_test
{
// A fresh directory per test, removed afterwards.
class ScratchDir
{
public:
    ScratchDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
        for (auto& c : name)
            if (c == '/' || c == '\\')
                c = '_';
        dir = std::filesystem::temp_directory_path() / ("virn-model-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path file(const std::string& name, const std::string& contents) const
    {
        const auto p = dir / name;
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    std::filesystem::path path(const std::string& name) const { return dir / name; }

    std::filesystem::path dir;
};

inline std::vector<float> random_signal(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Runs a model over per-channel signals in blocks of `block` frames (the last one shorter).
inline std::vector<std::vector<float>> run_blocks(nam::DSP& model, const std::vector<std::vector<float>>& input,
                                                  int block)
{
    const size_t frames = input.empty() ? 0 : input[0].size();
    std::vector<std::vector<float>> output(static_cast<size_t>(model.get_out_channels()),
                                           std::vector<float>(frames, 0.0f));
    std::vector<float*> in_ptrs(input.size()), out_ptrs(output.size());
    for (size_t start = 0; start < frames; start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), frames - start));
        for (size_t c = 0; c < input.size(); ++c)
            in_ptrs[c] = const_cast<float*>(input[c].data()) + start;
        for (size_t c = 0; c < output.size(); ++c)
            out_ptrs[c] = output[c].data() + start;
        model.process(in_ptrs.data(), out_ptrs.data(), n);
    }
    return output;
}

inline std::vector<float> run_mono(nam::DSP& model, const std::vector<float>& input, int block)
{
    return run_blocks(model, { input }, block)[0];
}

// What silence_settles_after promises, on two copies of one model prepared alike: after a sound
// and that many frames of exact silence the output holds one value, and the copy that goes on
// through a much longer silence plays the next sound to the bit as the one that stops there (its
// state no longer moved). Returns the bound, -1 for a model that gives none.
inline int expect_settles_on_silence(nam::DSP& stops, nam::DSP& goes_on, const std::string& name)
{
    const int bound = stops.silence_settles_after();
    EXPECT_EQ(goes_on.silence_settles_after(), bound) << name;
    if (bound < 0)
        return bound;
    const auto sound = random_signal(3000, 91, 0.6f);
    std::vector<float> held = sound;
    held.resize(sound.size() + static_cast<size_t>(bound) + 256, 0.0f);
    std::vector<float> longer = held;
    longer.resize(held.size() + 20000, 0.0f);
    const auto a = run_mono(stops, held, 64);
    const auto b = run_mono(goes_on, longer, 64);
    for (size_t i = sound.size() + static_cast<size_t>(bound); i < held.size(); ++i)
        EXPECT_EQ(a[i], a.back()) << name << ": the output still moves " << i - sound.size() << " frames into silence";
    EXPECT_EQ(b.back(), a.back()) << name;
    const auto again = random_signal(2000, 92, 0.6f);
    EXPECT_EQ(run_mono(stops, again, 64), run_mono(goes_on, again, 64)) << name << ": the state moved on in silence";
    return bound;
}

// A model description object with the shape of a .nam file's root.
inline nlohmann::json model_json(const std::string& architecture, nlohmann::json config,
                                 const std::vector<float>& weights, const std::string& version = "0.5.4")
{
    nlohmann::json j;
    j["version"] = version;
    j["architecture"] = architecture;
    j["config"] = std::move(config);
    j["weights"] = weights;
    return j;
}
} // namespace virn_test
