/*
 * Checks the cab filter designs by computing their frequency response from the coefficients, so no
 * audio is rendered. The designers fill a bank of biquad sections, sectionDb turns one section
 * into decibels at one frequency, and the sum over a bank is compared with analogue prototypes
 * written out here. The settings tests take another path: FakeParams stands in for the parameter
 * store, its resolver feeds DualCabParams, and read() fills a DualCabSettings whose fields are
 * checked.
 */
#include "stages/cab/CabVoiceFilters.h"
#include "stages/cab/DualCabSettings.h"
#include "stages/cab/RigVoicingEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <string>

using namespace virn;

namespace
{
using C = std::complex<double>;

double sectionDb(const dsp::Biquad& s, double rate, double hz)
{
    // z1 is one sample of delay at this frequency: 12000 Hz at a rate of 48000 is a quarter turn,
    // giving z1 = -j and z2 = -1. The denominator's leading 1.0 means the coefficients must
    // already be divided by a0.
    const C z1 = std::polar(1.0, -2.0 * M_PI * hz / rate), z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

// Analogue prototypes of the cookbook family, s normalised to the section frequency.
double lowShelfDb(double hz, double f0, double db, double slope)
{
    // Dividing by 40 makes a the square root of the linear gain. At s = 0 the shelf below reduces
    // to a * a, so -9 dB gives a = 0.596 and a gain of 0.355; far above f0 it tends to 1.
    const double a = std::pow(10.0, db / 40.0), k = std::sqrt((a + 1 / a) * (1 / slope - 1) + 2);
    const C s(0.0, hz / f0);
    return 20 * std::log10(std::abs(a * (s * s + std::sqrt(a) * k * s + a) / (a * s * s + std::sqrt(a) * k * s + 1.0)));
}
double peakDb(double hz, double f0, double q, double db)
{
    const double a = std::pow(10.0, db / 40.0);
    const C s(0.0, hz / f0);
    // At hz = f0, s * s + 1 vanishes and the ratio is a * a, exactly db whatever q is.
    return 20 * std::log10(std::abs((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}
double lowPassDb(double hz, double f0, double q)
{
    const C s(0.0, hz / f0);
    return 20 * std::log10(std::abs(1.0 / (s * s + s / q + 1.0)));
}
} // namespace

TEST(CabVoiceFilters, ResponseFollowsTheSevenPrototypes)
{
    dsp::CabVoiceFilters f;
    dsp::designCabVoiceFilters(f, 48000.0);
    for (double hz : { 50.0, 160.0, 510.0, 1000.0, 4200.0, 7800.0, 10000.0 })
    {
        double db = 0.0;
        // The sections run in series, so their gains multiply and their decibels add.
        for (const auto& s : f.sections)
            db += sectionDb(s, 48000.0, hz);
        // One shelf, four peaks and two equal low-passes make the seven. The tolerance leaves room
        // for the digital response bending away from the analogue one towards half the rate.
        const double reference = lowShelfDb(hz, 120, -9, 0.8) + peakDb(hz, 160, 1.4, 5.5) + peakDb(hz, 510, 2, -4.5)
                                 + peakDb(hz, 4200, 2.2, 3.5) + peakDb(hz, 7800, 2.7, -11)
                                 + 2 * lowPassDb(hz, 10900, 0.86);
        EXPECT_NEAR(db, reference, 0.35) << hz;
    }
    for (const auto& s : f.sections)
        EXPECT_EQ(s.s1, 0.0);
}

TEST(CabVoiceFilters, SixteenKilohertzMovesTheTopSections)
{
    dsp::CabVoiceFilters f;
    dsp::designCabVoiceFilters(f, 16000.0);
    // Section 5 sits at 6400 Hz (0.4 x rate), sections 6 and 7 at 7200 Hz (0.45 x rate):
    // the dip's deepest point and the low-pass corners land there.
    double deepest = 0.0, deepestDb = 1e9;
    // The scan stops short of 8000 Hz, half the rate, beyond which the response only mirrors
    // itself. sections[4] is section 5, counting from zero.
    for (double hz = 4000.0; hz < 7900.0; hz += 10.0)
        if (const double db = sectionDb(f.sections[4], 16000.0, hz); db < deepestDb)
        {
            deepestDb = db;
            deepest = hz;
        }
    EXPECT_NEAR(deepest, 6400.0, 150.0);
    EXPECT_LT(deepestDb, -8.0);
    // A second-order low-pass has a gain of q at its corner, here 0.86 or about -1.3 dB.
    EXPECT_NEAR(sectionDb(f.sections[5], 16000.0, 7200.0), 20 * std::log10(0.86), 1.0);
    // 4200 Hz lies below the 6400 Hz limit, so this peak keeps its place and its full 3.5 dB.
    EXPECT_NEAR(sectionDb(f.sections[3], 16000.0, 4200.0), 3.5, 0.3);
}

TEST(CabRigVoicingEq, IdentityEntriesAndCounts)
{
    // Equal numerator and denominator cancel at every frequency, so a section passes the signal
    // unchanged even when its coefficients are not zero. A 0 dB peak is such a case.
    const auto isIdentity = [](const dsp::Biquad& s) {
        return std::abs(s.b0 - 1.0) < 1e-12 && std::abs(s.b1 - s.a1) < 1e-12 && std::abs(s.b2 - s.a2) < 1e-12;
    };
    for (unsigned index : { 0u, 21u })
    {
        dsp::RigVoicingEq eq;
        dsp::designRigVoicingEq(eq, 48000.0, index);
        for (const auto& s : eq.sections)
            EXPECT_TRUE(isIdentity(s)) << index;
    }
    dsp::RigVoicingEq four;
    dsp::designRigVoicingEq(four, 48000.0, 4);
    EXPECT_FALSE(isIdentity(four.sections[0]));
    EXPECT_FALSE(isIdentity(four.sections[1]));
    for (int i = 2; i < 14; ++i)
        EXPECT_TRUE(isIdentity(four.sections[(size_t)i])) << i;

    dsp::RigVoicingEq fatso, other;
    dsp::designRigVoicingEq(fatso, 48000.0, 20);
    dsp::designRigVoicingEq(other, 48000.0, 19);
    // Sections 6 to 13 are used by entry 20 but stay transparent for entry 19, which matches the
    // counts of 14 and 6 below.
    for (int i = 6; i < 14; ++i)
    {
        EXPECT_FALSE(isIdentity(fatso.sections[(size_t)i])) << i;
        EXPECT_TRUE(isIdentity(other.sections[(size_t)i])) << i;
    }
    EXPECT_EQ(dsp::rigVoicingSectionCount(20), 14);
    EXPECT_EQ(dsp::rigVoicingSectionCount(3), 6);
    EXPECT_EQ(dsp::rigVoicingSectionCount(0), 6);
    EXPECT_STREQ(dsp::rigVoicingName(7), "CHUGS UP FRONT");
}

TEST(CabRigVoicingEq, EntryResponseAndHighRatesLimits)
{
    dsp::RigVoicingEq eq;
    dsp::designRigVoicingEq(eq, 48000.0, 1);
    for (double hz : { 300.0, 1575.0, 4000.0 })
    {
        double db = 0.0;
        for (int i = 0; i < 6; ++i)
            db += sectionDb(eq.sections[(size_t)i], 48000.0, hz);
        // Peaks of entry 1 and its shelves as analogue prototypes (the high shelf slope 0.7).
        const double a = std::pow(10.0, 6.03 / 40.0), k = std::sqrt((a + 1 / a) * (1 / 0.7 - 1) + 2);
        const C s(0.0, hz / 6747.0);
        // The low shelf mirrored: the gain is 1 at s = 0 and tends to a * a far above 6747 Hz.
        const double high =
            20
            * std::log10(std::abs(a * (a * s * s + std::sqrt(a) * k * s + 1.0) / (s * s + std::sqrt(a) * k * s + a)));
        const double reference = lowShelfDb(hz, 132.6, -12.6, 0.8) + peakDb(hz, 120, 1.52, -6)
                                 + peakDb(hz, 180, 0.5, -3) + peakDb(hz, 1575, 0.7, -6) + peakDb(hz, 3997.1, 0.8, -7)
                                 + high;
        EXPECT_NEAR(db, reference, 0.3) << hz;
    }

    // At 24 kHz the 11,999.2 Hz shelf of entry 15 is designed at 10,800 Hz: a shelf is at
    // half its gain (in dB) at its corner.
    dsp::RigVoicingEq at24;
    dsp::designRigVoicingEq(at24, 24000.0, 15);
    // 10800 Hz is 0.45 x 24000, and half of -11.48 dB is -5.74 dB.
    EXPECT_NEAR(sectionDb(at24.sections[5], 24000.0, 10800.0), -11.48 / 2, 0.5);
}

namespace
{
// values owns the atomics and slots holds plain pointers to them. The resolver hands out the
// address of a slot, which stays valid as more ids are added because map nodes do not move. It
// captures this, so the object must outlive its resolver and stay in place.
struct FakeParams
{
    std::map<std::string, std::unique_ptr<std::atomic<float>>> values;
    std::map<std::string, const std::atomic<float>*> slots;
    void set(const std::string& id, float v)
    {
        // The atomic is created once per id and later calls only store into it, so pointers
        // already handed out see the new value.
        if (!values.count(id))
        {
            values[id] = std::make_unique<std::atomic<float>>(v);
            slots[id] = values[id].get();
        }
        values[id]->store(v);
    }
    ParamResolver resolver()
    {
        return [this](const char* id) -> const std::atomic<float>* const* {
            auto it = slots.find(id);
            return it == slots.end() ? nullptr : &it->second;
        };
    }
};
} // namespace

TEST(CabDualSettings, PanCombinationTable)
{
    struct Case
    {
        float m1Pan, m2Pan, cabBPan, micBlend;
        bool m1On, m2On, mirror;
        float pan, panA;
    };
    // The mic pans are averaged by blend weight, then cabBPan is added. A blend of 0.5 weighs both
    // mics equally; 0.75 weighs them 0.5 to 1, giving 0.5 / 1.5 = 0.333. With one mic off the
    // other's pan counts alone: 0.5 + 0.8 = 1.3, held at 1. Mirror gives cab A the negated pan.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.3f, 0.9f, true, true, false, 0.3f, 0.0f },
        { -1.0f, 1.0f, 0.0f, 0.5f, true, true, false, 0.0f, 0.0f },
        { -1.0f, 1.0f, 0.0f, 0.0f, true, true, false, -1.0f, 0.0f },
        { -1.0f, 1.0f, 0.0f, 0.75f, true, true, false, (0.5f * -1 + 1.0f * 1) / 1.5f, 0.0f },
        { 0.5f, 0.0f, 0.8f, 0.5f, true, false, false, 1.0f, 0.0f },
        { 0.0f, 0.0f, 0.3f, 0.5f, true, false, true, 0.3f, -0.3f },
        { 0.0f, 0.6f, 0.0f, 0.5f, false, true, false, 0.6f, 0.0f },
    };
    for (const auto& c : cases)
    {
        FakeParams p;
        p.set("cabBm1Pan", c.m1Pan);
        p.set("cabBm2Pan", c.m2Pan);
        p.set("cabBPan", c.cabBPan);
        p.set("cabBMicBlend", c.micBlend);
        p.set("cabBm1On", c.m1On ? 1.0f : 0.0f);
        p.set("cabBm2On", c.m2On ? 1.0f : 0.0f);
        DualCabParams params(p.resolver());
        DualCabSettings s;
        params.read(s, c.mirror);
        EXPECT_NEAR(s.cabBPan, c.pan, 1e-6f) << c.m1Pan << "/" << c.m2Pan << "/" << c.micBlend;
        EXPECT_NEAR(s.cabAPan, c.panA, 1e-6f);
    }
}

TEST(CabDualSettings, MissingParametersTakeTheirDefaults)
{
    FakeParams none;
    DualCabParams params(none.resolver());
    DualCabSettings s;
    // Both fields start away from their defaults, so the checks prove that read() overwrites them
    // when the ids are not found.
    s.cabBOn = true;
    s.blend = 0.1f;
    params.read(s, false);
    EXPECT_FALSE(s.cabBOn);
    EXPECT_TRUE(s.autoAlign && s.autoLevel && s.loudnessMatch && s.stereo && s.mic1On && s.mic1IrOn && s.mic2IrOn);
    EXPECT_FALSE(s.mic2On);
    EXPECT_EQ(s.blend, 0.5f);
    EXPECT_EQ(s.mic1Position, 0.35f);
    EXPECT_EQ(s.mic2LevelDb, -2.0f);
    EXPECT_EQ(s.mic2Position, 0.55f);

    FakeParams tiny;
    // Values this close to zero must come out as exactly 0, on either side of it, hence the exact
    // comparisons.
    tiny.set("cabBm1Level", 5e-5f);
    tiny.set("cabBm1Align", -5e-5f);
    DualCabParams small(tiny.resolver());
    small.read(s, false);
    EXPECT_EQ(s.mic1LevelDb, 0.0f);
    EXPECT_EQ(s.mic1AlignMs, 0.0f);
}
