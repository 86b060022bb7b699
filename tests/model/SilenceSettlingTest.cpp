// How long exact silence takes to settle a model, as the model names it: the capture slots let a
// model rest on silence after that bound, so a bound too short would change what is played.
#include <gtest/gtest.h>

#include "ModelZooSupport.h"
#include "model/loader.h"
#include "model/registry.h"

#include <map>

namespace
{
// Each kind keeps the bound it names; those whose state silence never fixes (a recurrent state, a
// model that may swap itself, the partitioned convolution's contributions in flight on a clock
// of its own) name none.
TEST(SilenceSettling, EveryModelKindKeepsItsBoundOrNamesNone)
{
    const std::map<std::string, bool> bounded { { "Linear direct", true }, { "Linear partitioned", false },
                                                { "ConvNet", true },       { "LSTM", false },
                                                { "Sequential", true },    { "SlimmableContainer", false } };
    for (const auto& [name, json] : virn_test::model_zoo())
    {
        auto stops = nam::model_from_json(json, 0);
        auto goes_on = nam::model_from_json(json, 0);
        for (auto* m : { stops.get(), goes_on.get() })
            m->reset_and_warm_up(48000.0, 64);
        const int bound = virn_test::expect_settles_on_silence(*stops, *goes_on, name);
        ASSERT_TRUE(bounded.count(name)) << name;
        EXPECT_EQ(bound >= 0, bounded.at(name)) << name << " names " << bound;
    }
}

TEST(SilenceSettling, RealWaveNetCapture)
{
    const auto path = virn_test::real_capture_path();
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "real capture not found at " << path;
    auto stops = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
    auto goes_on = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
    for (auto* m : { stops.get(), goes_on.get() })
        m->reset_and_warm_up(48000.0, 64);
    EXPECT_GT(virn_test::expect_settles_on_silence(*stops, *goes_on, "real capture"), 1000);
}
} // namespace
