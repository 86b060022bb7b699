/*
 * Tests how tuning records are built: a table of base values, changed by a text list of key=value
 * pairs, then used to derive further records. Most checks work on local copies, so they need no
 * environment variables and leave the shared records alone. The last test reads those shared
 * records and therefore runs only when no override variable is set.
 */
#include "dsp/reverb/ReverbTunings.h"
#include "dsp/reverb/TuningOverrides.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace tunings = virn::dsp::ReverbTunings;
using virn::dsp::AirTuning;
using virn::dsp::FdnTuning;
} // namespace

TEST(TuningRecords, OverrideListsApplyKnownKeysAndSkipEverythingElse)
{
    struct Case
    {
        const char* text;
        // The values expected after parsing. A key that the text does not set validly must keep
        // its base value: 14, 80 or 0.2.
        float t60, sizeMs, hallG;
    };
    // Keys must match exactly, including case and leading spaces, while a number may have spaces
    // before it and other text after it: "10ms" reads as 10 and "1=2" as 1. A repeated key takes
    // its last value, and a bad entry does not stop the ones after it.
    const Case cases[] = {
        { "t60=10,sizeMs=120,hallG=0.5", 10, 120, 0.5f },
        { "t60=10,,sizeMs=120,", 10, 120, 0.2f },
        { "", 14, 80, 0.2f },
        { "t60", 14, 80, 0.2f },
        { "=5", 14, 80, 0.2f },
        { "T60=10", 14, 80, 0.2f },
        { " t60=10", 14, 80, 0.2f },
        { "t60= 10", 10, 80, 0.2f },
        { "t60=10,t60=12", 12, 80, 0.2f },
        { "t60=10ms", 10, 80, 0.2f },
        { "t60=1=2", 1, 80, 0.2f },
        { "t60=+3", 3, 80, 0.2f },
        // values that are no number, out of the float range or not finite are skipped
        { "t60=abc,sizeMs=90", 14, 90, 0.2f },
        { "t60=1e99", 14, 80, 0.2f },
        { "t60=nan,hallG=inf", 14, 80, 0.2f },
        { "t60=", 14, 80, 0.2f },
        { "loHz=10", 14, 80, 0.2f }, // not an ether key
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh record for each case, so no override carries over to the next.
        FdnTuning t = tunings::etherBeforeOverrides();
        tunings::applyEtherOverrides(c.text, t);
        EXPECT_FLOAT_EQ(t.t60, c.t60);
        EXPECT_FLOAT_EQ(t.sizeMs, c.sizeMs);
        EXPECT_FLOAT_EQ(t.hallG, c.hallG);
        EXPECT_FLOAT_EQ(t.loHz, 250.0f);
    }
}

TEST(TuningRecords, OrchAndBowedRecordsDeriveFromTheirParentsAfterOverrides)
{
    FdnTuning ether = tunings::etherBeforeOverrides();
    tunings::applyEtherOverrides("t60=10", ether);
    // The order matters: the copy is taken after ether's overrides, so it inherits t60 = 10, and
    // orch's own list comes last, so that secN = 25 replaces the derived value.
    FdnTuning orch = ether;
    tunings::orchFromEther(orch);
    tunings::applyOrchOverrides("t60=11,secN=25", orch); // t60 is no orch key
    EXPECT_FLOAT_EQ(orch.t60, 10.0f);
    EXPECT_FLOAT_EQ(orch.secN, 25.0f);

    AirTuning air;
    tunings::applyAirOverrides("bowMs=200,size=1.5", air);
    // Deriving the bowed record sets bowMs to 350 even though the list set 200, whereas the
    // overridden size of 1.5 carries over. The source record keeps its 200.
    const AirTuning bowed = tunings::bowedFromAir(air);
    EXPECT_FLOAT_EQ(air.bowMs, 200.0f);
    EXPECT_FLOAT_EQ(bowed.bowMs, 350.0f);
    EXPECT_FLOAT_EQ(bowed.size, 1.5f);
    EXPECT_FLOAT_EQ(bowed.vib2Hz, 5.5f);
}

TEST(TuningRecords, BuiltRecordsHoldTheTableValuesWithoutOverrides)
{
    // A variable that is set but empty also skips the test, because getenv returns null only for
    // one that is not set.
    if (std::getenv("VIRN_ETHER") != nullptr || std::getenv("VIRN_ORCH") != nullptr
        || std::getenv("VIRN_AIR") != nullptr)
        GTEST_SKIP() << "developer overrides are set in this environment";
    const FdnTuning& e = tunings::ether();
    EXPECT_FLOAT_EQ(e.t60, 14.0f);
    EXPECT_FLOAT_EQ(e.t60S, 9.0f);
    EXPECT_FLOAT_EQ(e.uOut, 0.5f);
    EXPECT_FLOAT_EQ(e.secN, 0.0f);
    const FdnTuning& o = tunings::orch();
    EXPECT_FLOAT_EQ(o.secN, 10.0f);
    EXPECT_FLOAT_EQ(o.capR, 1.0f);
    EXPECT_FLOAT_EQ(tunings::defaultFdn.t60, 22.0f);
    EXPECT_FLOAT_EQ(tunings::defaultFdn.reK, 0.15f);
    EXPECT_FLOAT_EQ(tunings::air().bowMs, 0.0f);
    EXPECT_FLOAT_EQ(tunings::bowedAir().bowMs, 350.0f);
    EXPECT_FLOAT_EQ(tunings::bowedAir().body, 1.0f);
    EXPECT_EQ(&tunings::ether(), &e); // built once
}
