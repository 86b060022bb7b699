/*
 * Runs real model files through the loader and checks that they get the fixed-shape fast path and
 * that its output is right. One capture is loaded as a file, then rebuilt three ways from its own
 * weights: as written, in the older key form, and as the general model, which serves as the
 * reference. A second test walks the shipped content and checks only which config class is chosen.
 * Both skip when their data is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "WavenetTestSupport.h"
#include "model/model_file.h"
#include "model/wavenet/dispatch.h"
#include "model/wavenet/wavenet.h"
#include "model/wavenet/wavenet_config.h"

using namespace wavenet_test;

namespace
{
std::filesystem::path capture_path()
{
    const std::filesystem::path p = std::filesystem::path(VIRN_TESTDATA_DIR) / "captures/pantheon-od1-bal-up-a1.nam";
    return p;
}

// The same network written in the older key form that the XL fast path takes.
json legacy_form(const json& config)
{
    // The kernel size of the first layer stands for the whole array, and Tanh and ungated are
    // written without reading the source. The result is therefore the same network only for a
    // capture that is uniform in these respects. The weight order does not change.
    json out = { { "head", nullptr }, { "head_scale", config["head_scale"] }, { "layers", json::array() } };
    for (const auto& l : config["layers"])
        out["layers"].push_back({ { "input_size", l["input_size"] },
                                  { "condition_size", l["condition_size"] },
                                  { "head_size", l["head"]["out_channels"] },
                                  { "head_bias", l["head"]["bias"] },
                                  { "channels", l["channels"] },
                                  { "kernel_size", l["kernel_sizes"][0] },
                                  { "dilations", l["dilations"] },
                                  { "activation", "Tanh" },
                                  { "gated", false } });
    return out;
}
} // namespace

TEST(WaveNetRealCapture, LoadsOnTheXlPathAndAgreesWithTheGeneralModel)
{
    if (!std::filesystem::exists(capture_path()))
        GTEST_SKIP() << "real capture missing: " << capture_path();
    // The type checks look for the mangled name, where ILi16ELi8ELi10E spells the integer template
    // arguments 16, 8 and 10. This form belongs to the Itanium C++ ABI used by GCC and Clang.
    auto model = nam::load_model_file(capture_path(), 0x100);
    // The file spells its network in the newer key form; its values are the 16/8/10 XL network.
    EXPECT_NE(class_name(*model).find("XlFastModelILi16ELi8ELi10E"), std::string::npos) << class_name(*model);
    EXPECT_EQ(model->get_expected_sample_rate(), 48000.0);
    EXPECT_TRUE(model->get_warm_up_on_reset());

    model->reset_and_warm_up(48000.0, 64);
    const auto in = test_signal(48000, 5);
    const auto out = virn_test::run_mono(*model, in, 64);
    double energy = 0;
    for (float v : out)
    {
        ASSERT_TRUE(std::isfinite(v));
        energy += static_cast<double>(v) * v;
    }
    // A mean square of 1e-6 is an RMS level of 0.001, so a model that loads but stays silent fails
    // here.
    EXPECT_GT(energy / static_cast<double>(out.size()), 1e-6);

    std::ifstream file(capture_path());
    const json root = json::parse(file);
    const std::vector<float> weights = root["weights"].get<std::vector<float>>();
    ASSERT_EQ(weights.size(), 13802u);
    auto legacy = build(legacy_form(root["config"]), weights);
    EXPECT_NE(class_name(*legacy).find("XlFastModelILi16ELi8ELi10E"), std::string::npos) << class_name(*legacy);
    // Parsing straight into the general config bypasses the choice of a fast path. The cast below
    // proves that the reference really is the general class and not the kernels under test.
    auto general = nam::wavenet::parse_wavenet_config(root["config"], 48000.0).create(weights, 48000.0);
    ASSERT_NE(dynamic_cast<nam::wavenet::WaveNet*>(general.get()), nullptr) << class_name(*general);
    auto xl = build(root["config"], weights);
    // All three start with zero history, so they can be compared from the first frame. The model
    // warmed up above is not part of the comparison.
    prepare_cold(*xl, 64);
    prepare_cold(*legacy, 64);
    prepare_cold(*general, 64);
    const auto want = virn_test::run_mono(*general, in, 64);
    EXPECT_LT(relative_error(virn_test::run_mono(*xl, in, 64), want), 1e-5);
    EXPECT_LT(relative_error(virn_test::run_mono(*legacy, in, 64), want), 1e-5);
}

// Every capture the program ships picks the fixed-shape kernels: its network is one they are built for.
TEST(WaveNetRealCapture, EveryShippedCaptureChoosesTheXlKernels)
{
    const std::filesystem::path content = std::filesystem::path(VIRN_SOURCE_DIR) / "assets" / "content";
    if (!std::filesystem::exists(content))
        GTEST_SKIP() << "no shipped content at " << content;
    int captures = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
    {
        // Other content files are passed over. Only the config is built here, so no weights are
        // loaded.
        if (entry.path().extension() != ".nam")
            continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path());
        const json root = json::parse(file);
        ASSERT_EQ(root["architecture"], "WaveNet");
        const auto config = nam::wavenet::create_wavenet_config(root["config"], 48000.0);
        const nam::ModelConfig& chosen = *config;
        // Applied to a reference to the polymorphic base, typeid reports the class that was
        // actually chosen.
        EXPECT_NE(std::string(typeid(chosen).name()).find("XlFastConfig"), std::string::npos) << typeid(chosen).name();
        ++captures;
    }
    // A content directory that exists but holds no captures is a failure, while a missing
    // directory only skips.
    EXPECT_GT(captures, 0);
}
