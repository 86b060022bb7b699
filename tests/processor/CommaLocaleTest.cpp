// The player's files under a C library locale whose decimal mark is a comma, as a host that takes
// the player's language settings runs its plug-ins: a rig and a share code written under one
// locale read back the same under the other, in both directions, and a restored session plays
// at its trims.
#include "tests/support/CommaLocale.h"
#include "RigRoadSupport.h"
#include "rig/ShareTree.h"

#include <gtest/gtest.h>

#include <optional>

using namespace virn;
using namespace virn::test;
using namespace virn::share;

namespace
{

// The rig-level numbers a rig and a session carry as text, each with a fraction.
struct Fraction
{
    const char* key;
    double value;
};
constexpr Fraction fractions[] {
    { "rigTrimDb", -3.5 }, { "lrTrim", -1.25 }, { "matchDb", -2.5 }, { "capTrim", 1.75 }, { "slWetLoDb", -0.5 },
};

void setFractions(VirnProcessor& p)
{
    for (const auto& f : fractions)
        p.parameters.state.setProperty(f.key, f.value, nullptr);
    p.parameters.state.setProperty("matchV", 2, nullptr);
    setPlain(p, "ampGain", 7.3f);
}

void expectFractions(VirnProcessor& p, const juce::String& where)
{
    for (const auto& f : fractions)
        EXPECT_DOUBLE_EQ(double(p.parameters.state[f.key]), f.value) << where << ": " << f.key;
    EXPECT_NEAR(plain(p, "ampGain"), 7.3f, 1.0e-4f) << where;
}

// Runs `body` with the comma locale in force when `comma` is set, in the C locale otherwise.
template <typename Body> void under(bool comma, Body&& body)
{
    std::optional<CommaLocale> locale;
    if (comma)
    {
        locale.emplace();
        ASSERT_TRUE(locale->inForce());
    }
    body();
}

struct Road
{
    const char* what;
    bool writeComma;
    bool readComma;
};
constexpr Road roads[] {
    { "written and read under the comma locale", true, true },
    { "written under C, read under the comma locale", false, true },
    { "written under the comma locale, read under C", true, false },
};

} // namespace

TEST(CommaLocale, RigFileReadsItsFractions)
{
    ScratchUser user;
    for (const auto& road : roads)
    {
        VirnProcessor a(false);
        setFractions(a);
        juce::String text;
        under(road.writeComma, [&] { text = rigText(a.rigs().makeRigTree("Komma")); });
        VirnProcessor b(false);
        under(road.readComma, [&] {
            juce::String message;
            b.rigs().applyRigTree(message, fromText(text));
            EXPECT_EQ(message, "") << road.what;
        });
        expectFractions(b, road.what);
    }
}

TEST(CommaLocale, ShareCodeReadsItsFractions)
{
    ScratchUser user;
    for (const auto& road : roads)
    {
        VirnProcessor a(false);
        setFractions(a);
        juce::String code;
        under(road.writeComma, [&] {
            int packed = 0, leftOut = 0;
            code = encodeShareCode(
                makeRigShare(a.rigs().makeRigTree("Komma"), "VIRN", "J\xc3\xbcrgen", {}, packed, leftOut));
        });
        VirnProcessor b(false);
        under(road.readComma, [&] {
            const auto read = readPastedShare(code);
            ASSERT_EQ(read.error, "") << road.what;
            juce::String message;
            b.rigs().applyRigTree(message, read.tree.getChildWithName("VIRN_RIG"));
        });
        expectFractions(b, road.what);
    }
}

// What the audio plays, not only what the state tree holds: the rig and left/right trims of a
// session the host hands back reach the chain as written.
TEST(CommaLocale, RestoredSessionPlaysAtItsTrims)
{
    ScratchUser user;
    juce::MemoryBlock block;
    {
        VirnProcessor writer(false);
        writer.parameters.state.setProperty("rigTrimDb", -6.5, nullptr);
        writer.parameters.state.setProperty("lrTrim", 1.5, nullptr);
        writer.getStateInformation(block);
    }
    std::vector<float> sine(48000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.1f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * float(i) / 48000.0f);
    auto levels = [&](bool comma) {
        std::vector<double> db(2, 0.0);
        under(comma, [&] {
            auto p = makePrepared(48000.0, 256);
            p->setStateInformation(block.getData(), int(block.getSize()));
            p->applyParamsToDsp();
            const auto out = playMonoInput(*p, sine, 256);
            for (size_t c = 0; c < 2; ++c)
            {
                double sum = 0.0;
                for (size_t i = out[c].size() / 2; i < out[c].size(); ++i)
                    sum += double(out[c][i]) * double(out[c][i]);
                db[c] = 10.0 * std::log10(sum / double(out[c].size() / 2) + 1.0e-30);
            }
        });
        return db;
    };
    const auto c = levels(false);
    const auto comma = levels(true);
    EXPECT_NEAR(comma[0], c[0], 0.01) << "left, dB";
    EXPECT_NEAR(comma[1], c[1], 0.01) << "right, dB";
}
