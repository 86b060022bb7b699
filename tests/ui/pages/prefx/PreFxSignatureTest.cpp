// The PRE FX signature: every input the board paints from changes it, what it quantises away
// does not.
#include <gtest/gtest.h>

#include "ui/pages/prefx/PreFxSignature.h"

#include <map>
#include <string>

namespace
{
using namespace virn::ui;

// The lambda stored in in.param captures this, so an Inputs has to stay where it was built. A
// copy's param would still read the map of the object it was copied from, which is why each test
// declares its own instance.
struct Inputs
{
    std::map<std::string, float> values;
    PreFxSignatureInputs in;
    Inputs()
    {
        // An id that was never set reads as 0, so a test only writes the parameters it is about.
        in.param = [this](const char* id) {
            const auto it = values.find(id);
            return it == values.end() ? 0.0f : it->second;
        };
        // k = 0 gives 11, k = 1 gives 12 and k = 2 wraps to 0, so the order is 11, 12, 0, 1 and so
        // on up to 10.
        for (int k = 0; k < 13; ++k)
            in.pedalOrder[size_t(k)] = (k + 11) % 13; // the default: REDSHIFT and the fuzz first
        in.postOrder = { 0, 1, 2, 3 };
    }
    uint64_t signature() const { return preFxSignature(in); }
};

// The fold written out on its own: all parameters 0, orders and readings 0, no captures.
TEST(PreFxSignature, FoldOfANeutralBoard)
{
    // Folding in a 0 still multiplies h once, so the result depends on how many values a group
    // holds. The multiplier keeps groups apart: two groups with equal folds would otherwise cancel
    // in the XOR.
    auto group = [](int count, uint64_t multiplier) {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < count; ++i)
            h = (h ^ 0u) * 1099511628211ull;
        return multiplier * h;
    };
    Inputs zero;
    // The constructor fills in the default orders, so both are cleared to get a fold of zeros
    // only.
    zero.in.pedalOrder = {};
    zero.in.postOrder = {};
    EXPECT_EQ(zero.signature(), group(36, 1) ^ group(9, 31) ^ group(2, 131) ^ group(4, 257));
}

TEST(PreFxSignature, EveryPaintedInputChangesIt)
{
    const Inputs base;
    const auto reference = base.signature();
    std::vector<std::string> ids;
    for (const char* id : preFxSwitchGroup)
        ids.push_back(id);
    for (const char* id : preFxSelectorGroup)
        ids.push_back(id);
    for (const char* id : preFxDavodoGroup)
        ids.push_back(id);
    for (const char* id : preFxPaintGroup)
        ids.push_back(id);
    // The loop below covers only ids that are in a group, so one dropped from its group would go
    // untested. These four are therefore required by name.
    for (const char* id : { "auPre", "keysOn", "ampOn", "cpIntensity" })
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id << " is painted from";
    for (const auto& id : ids)
    {
        // A fresh board for each id means one change cannot hide or cancel another.
        Inputs changed;
        changed.values[id] = 1.0f;
        EXPECT_NE(changed.signature(), reference) << id;
    }

    using Change = std::function<void(PreFxSignatureInputs&)>;
    // Each entry changes one thing. The first pedal swap exchanges the values 0 and 1, the second
    // 7 and 8.
    const std::pair<const char*, Change> changes[] = {
        { "lamp", [](auto& in) { in.cepheidLamp = 0.5f; } },
        { "gain reduction", [](auto& in) { in.neutronGainReductionDb = 6.0f; } },
        { "phaser sweep", [](auto& in) { in.crescentSweep = 0.5f; } },
        { "flanger sweep", [](auto& in) { in.magnetarSweep = 0.5f; } },
        { "pedal order", [](auto& in) { std::swap(in.pedalOrder[2], in.pedalOrder[3]); } },
        { "capture order", [](auto& in) { std::swap(in.pedalOrder[9], in.pedalOrder[10]); } },
        { "loop order", [](auto& in) { std::swap(in.postOrder[0], in.postOrder[1]); } },
        { "scroll", [](auto& in) { in.lowerScroll = 12.0f; } },
        { "slot 3 loaded", [](auto& in) { in.slotLoaded[3] = true; } },
        { "slot 0 lite", [](auto& in) { in.slotLite[0] = true; } },
        { "slot 2 name", [](auto& in) { in.slotName[2] = "Tube Screamer"; } },
    };
    for (const auto& [what, change] : changes)
    {
        Inputs changed;
        change(changed.in);
        EXPECT_NE(changed.signature(), reference) << what;
    }
}

TEST(PreFxSignature, WhatItQuantisesAwayLeavesItAlone)
{
    const Inputs base;
    const auto reference = base.signature();

    Inputs knob;
    knob.values["puDrive"] = 7.0f; // a knob repaints itself
    knob.values["noSuchId"] = 3.0f;
    EXPECT_EQ(knob.signature(), reference);

    // a and b keep every change made so far, so each later comparison also covers the earlier
    // pairs.
    Inputs a, b;
    a.in.lowerScroll = 10.2f;
    b.in.lowerScroll = 10.4f;
    EXPECT_EQ(a.signature(), b.signature());
    a.in.neutronGainReductionDb = 24.0f;
    b.in.neutronGainReductionDb = 40.0f;
    EXPECT_EQ(a.signature(), b.signature()) << "gain reduction is shown up to 24 dB";
    a.in.cepheidLamp = 0.5f;
    b.in.cepheidLamp = 0.505f; // 30.0 and 30.3 lamp steps
    EXPECT_EQ(a.signature(), b.signature());
    a.in.slotName[1] = b.in.slotName[1] = "Same";
    a.in.slotLoaded[1] = b.in.slotLoaded[1] = true;
    EXPECT_EQ(a.signature(), b.signature()) << "two captures of one name in one slot";
    // NaN has no defined conversion to an integer, so it has to be replaced before the cast.
    b.in.cepheidLamp = std::numeric_limits<float>::quiet_NaN();
    a.in.cepheidLamp = 0.0f;
    EXPECT_EQ(a.signature(), b.signature()) << "a reading that is not a number counts as 0";
}

TEST(PreFxSignature, Quantising)
{
    // Parameters count in thousandths: 0.0005 is half a step and rounds to 1, 0.4 becomes 400.
    EXPECT_EQ(quantiseParameter(0.0005f), 1) << "halves away from zero";
    EXPECT_EQ(quantiseParameter(-0.0005f), -1);
    EXPECT_EQ(quantiseParameter(0.4f), 400);
    EXPECT_EQ(quantiseParameter(std::numeric_limits<float>::infinity()), 0);
    // What does not fit the integer becomes 0 and is not clamped to its limit.
    EXPECT_EQ(quantiseParameter(1.0e30f), 0);
    EXPECT_EQ(quantiseReading(-2.5f), -3);
    EXPECT_EQ(quantiseReading(3.0e9f), 0);
}

} // namespace
