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
