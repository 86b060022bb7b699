/*
 * Checks how blendGains turns a level and a patch number into a dry and a wet gain, first against
 * angles worked out in the test and then against rounded constants.
 */
#include "stages/synth/DavodoStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(DavodoStage, BlendGainsFollowTheLevelAndThePatchTrim)
{
    struct Case
    {
        float level;
        int patch;
        float dry, wet;
    };
    // Patch 0 has no trim: t = 1, theta0 = atan(0.5 / 0.6095369) = 0.6870 rad.
    const float theta0 = std::atan(0.5f / 0.60953688621521f);
    // Half the level gives half the angle: 25 means 0.3435 rad, so dry 0.942 and wet 0.337. Levels
    // above 100 act as 100.
    const Case cases[] = {
        { 0.0f, 0, 1.0f, 0.0f },
        { 50.0f, 0, std::cos(theta0), std::sin(theta0) },
        { 25.0f, 0, std::cos(0.5f * theta0), std::sin(0.5f * theta0) },
        { 100.0f, 0, 0.0f, 1.0f },
        { 150.0f, 0, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        // No gain is expected to be -1, so an output left unwritten fails.
        float dry = -1.0f, wet = -1.0f;
        virn::DavodoStage::blendGains(c.level, c.patch, dry, wet);
        EXPECT_NEAR(dry, c.dry, 1e-5f);
        EXPECT_NEAR(wet, c.wet, 1e-5f);
    }
    float dry = 0.0f, wet = 0.0f;
    virn::DavodoStage::blendGains(50.0f, 0, dry, wet);
    EXPECT_NEAR(dry, 0.773f, 1e-3f);
    EXPECT_NEAR(wet, 0.634f, 1e-3f);
    const float untrimmedWet = wet;
    virn::DavodoStage::blendGains(100.0f, 0, dry, wet);
    EXPECT_EQ(dry, 0.0f);

    // A trimmed patch (GRANULAR ENGINE TEST, -10.46 dB) gets a louder wet share at the same level.
    float trimmedDry = 0.0f, trimmedWet = 0.0f;
    virn::DavodoStage::blendGains(50.0f, 3, trimmedDry, trimmedWet);
    EXPECT_GT(trimmedWet, untrimmedWet);
}

} // namespace
