/*
 * Runs one input through freshly built models at several block sizes and requires bit-identical
 * output. The same check is applied to each kind in the model zoo and to a real WaveNet capture,
 * which is skipped if its file or the WaveNet parser is absent.
 */
#include <gtest/gtest.h>

#include "ModelZooSupport.h"
#include "model/loader.h"
#include "model/registry.h"

namespace
{
// The same input gives bit-identical output at any block size, and a second Reset starts over.
void check_model(const std::string& name, const std::function<std::unique_ptr<nam::DSP>()>& build, bool reset_restarts)
{
    const auto x = virn_test::random_signal(9000, 77, 0.8f);
    std::vector<float> first;
    // The first size, 4096, supplies the output the others must match. Neither 7 nor 64 divides
    // 9000, so blocks do not line up with the end of the signal.
    for (int block : { 4096, 1, 7, 64 })
    {
        auto model = build();
        // Prepared for 4096 frames whatever the block size, so that only the block size differs
        // between runs.
        model->reset_and_warm_up(48000.0, 4096);
        const auto y = virn_test::run_mono(*model, x, block);
        if (first.empty())
        {
            first = y;
            if (reset_restarts)
            {
                model->reset_and_warm_up(48000.0, 4096);
                EXPECT_EQ(virn_test::run_mono(*model, x, 4096), first) << name << ": a second Reset did not start over";
            }
        }
        else
            EXPECT_EQ(y, first) << name << ": block size " << block << " changed the output";
    }
    // Identical constant outputs would match at any block size.
    bool silent = true;
    for (float v : first)
        silent = silent && v == first[0];
    EXPECT_FALSE(silent) << name << " produced a constant output; the comparison would prove nothing";
}

TEST(BlockSizeInvariance, EveryModelKind)
{
    for (const auto& [name, json] : virn_test::model_zoo())
    {
        const nlohmann::json j = json;
        // An LSTM's state moves on through Reset by design (its warm-up settles it), so only a
        // rebuilt model starts over.
        check_model(
            name, [&] { return nam::model_from_json(j, 0); }, name != "LSTM");
    }
}

TEST(BlockSizeInvariance, RealWaveNetCapture)
{
    const auto path = virn_test::real_capture_path();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "real capture not found at " << path;
    if (!nam::ConfigParserRegistry::instance().has("WaveNet"))
        GTEST_SKIP() << "the WaveNet family is not linked into this build";
    check_model(
        "WaveNet capture", [&] { return nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault); }, true);
}
} // namespace
