#pragma once
// One small model of every kind the library builds, as model descriptions, for the tests that
// check properties shared by all models (block-size independence, no allocation while
// processing, robustness against damaged files).

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ModelTestSupport.h"

namespace virn_test
{
inline nlohmann::json zoo_linear(int taps, const std::string& implementation, uint32_t seed)
{
    auto j = model_json("Linear",
                        { { "receptive_field", taps }, { "bias", true }, { "implementation", implementation } }, [&] {
                            auto w = random_signal(static_cast<size_t>(taps), seed, 0.3f);
                            w.push_back(0.01f);
                            return w;
                        }());
    j["sample_rate"] = 48000;
    return j;
}

inline nlohmann::json zoo_convnet(uint32_t seed)
{
    // in 1, channels 4, dilations {1, 2, 8}, batch normalisation, groups 2 after the first block.
    const int C = 4;
    std::vector<float> w;
    auto append = [&](size_t n, float amplitude) {
        auto r = random_signal(n, seed++, amplitude);
        w.insert(w.end(), r.begin(), r.end());
    };
    for (int b = 0; b < 3; ++b)
    {
        append(static_cast<size_t>(2 * C * (b == 0 ? 1 : C)), 0.5f);
        append(static_cast<size_t>(C), 0.1f); // mean
        for (int c = 0; c < C; ++c)
            w.push_back(1.0f + 0.1f * static_cast<float>(c)); // variance
        append(static_cast<size_t>(2 * C), 0.5f);             // weight, bias
        w.push_back(1e-5f);
    }
    append(static_cast<size_t>(C + 1), 0.5f);
    return model_json(
        "ConvNet", { { "channels", C }, { "dilations", { 1, 2, 8 } }, { "batchnorm", true }, { "activation", "Tanh" } },
        w);
}

inline nlohmann::json zoo_lstm(int hidden, uint32_t seed)
{
    const size_t n = static_cast<size_t>(4 * hidden * (1 + hidden) + 6 * hidden + hidden + 1);
    auto j = model_json("LSTM", { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", hidden } },
                        random_signal(n, seed, 0.4f));
    j["sample_rate"] = 8000; // the lowest training rate accepted: a short warm-up keeps the tests quick
    return j;
}

inline nlohmann::json zoo_sequential(uint32_t seed)
{
    return model_json("Sequential", { { "models", { zoo_convnet(seed), zoo_linear(200, "direct", seed + 1) } } }, {});
}

inline nlohmann::json zoo_container(uint32_t seed)
{
    return model_json("SlimmableContainer",
                      { { "submodels",
                          { { { "max_value", 0.5 }, { "model", zoo_linear(64, "direct", seed) } },
                            { { "max_value", 1.0 }, { "model", zoo_convnet(seed + 1) } } } } },
                      {});
}

// Every kind, with the name shown in failures.
inline std::vector<std::pair<std::string, nlohmann::json>> model_zoo()
{
    return {
        { "Linear direct", zoo_linear(300, "direct", 1) },
        { "Linear partitioned", zoo_linear(3000, "fft", 2) },
        { "ConvNet", zoo_convnet(3) },
        { "LSTM", zoo_lstm(8, 4) },
        { "Sequential", zoo_sequential(5) },
        { "SlimmableContainer", zoo_container(6) },
    };
}

// The real WaveNet capture, when the file is present.
inline std::filesystem::path real_capture_path()
{
    return std::filesystem::path(VIRN_TESTDATA_DIR) / "captures" / "pantheon-od1-bal-up-a1.nam";
}
} // namespace virn_test
