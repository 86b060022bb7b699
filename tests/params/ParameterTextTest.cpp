/*
 * Pins the text and number conversions of the plugin's parameters in both directions. A test
 * builds its own host, so changed values do not carry over to the next, then drives parameters by
 * ID from a table. Parameters exchange normalised values from 0 to 1 with the host, so plain
 * values pass through convertTo0to1 on the way in and convertFrom0to1 on the way out. Beyond the
 * text itself, the tests cover snapping, limiting at the range ends, skewed ranges and the spacing
 * of choices.
 */
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using virn::test::LayoutHost;
using virn::test::param;

// Serves tables that run in opposite directions: for formatting and snapping, plain is the input
// and text the expected result; for typed text, text is the input and plain the expected result.
struct TextCase
{
    const char* id;
    float plain;
    // Read by the formatting table alone; the other tables fill in 0.
    int maxLength;
    const char* text;
};

// Each float reads with its unit and a precision that fits its range: the step's decimals, fewer
// as a continuous value grows, 0..1 amounts in percent, 0..10 knobs to one decimal.
TEST(ParameterText, FloatTextsCarryTheirUnitAndASensiblePrecision)
{
    LayoutHost host;
    // The bytes must be marked as UTF-8, since juce::String expects ASCII from a bare char
    // pointer.
    const juce::String degree = juce::CharPointer_UTF8("\xc2\xb0");
    const TextCase cases[] {
        { "inGain", 12.0f, 1024, "+12.0 dB" },      // interval 0.1, signed around 0 dB
        { "inGain", -0.04f, 1024, "0.0 dB" },       // no "-0.0"
        { "gateThresh", -70.5f, 1024, "-70.5 dB" }, // interval 0.5
        { "inCal", 12.0f, 1024, "12.0 dBu" },       // its own unit
        { "aPan", -1.0f, 1024, "-1.00" },           // interval 0.01, no unit
        { "v1Pan", -0.45f, 1024, "-0.45" },         // continuous, no unit
        { "cabBPos", 0.35f, 1024, "35 %" },         // a 0..1 amount
        { "hzThresh", 0.5f, 1024, "50 %" },         // continuous 0..1
        { "hzThresh", 0.138f, 1024, "14 %" },       //
        { "ampGain", 7.7272725f, 1024, "7.7" },     // a 0..10 knob
        { "ampGain", 5.0f, 1024, "5.0" },           //
        { "tunerRef", 440.0f, 1024, "440 Hz" },     // interval 1
        { "bxXover", 120.0f, 1024, "120 Hz" },      // continuous
        { "eqHpf", 20.0f, 1024, "20.0 Hz" },        //
        { "mic1EqHc", 8000.0f, 1024, "8.00 kHz" },  // interval 10, in kHz
        { "eqLpf", 20000.0f, 1024, "20.0 kHz" },    //
        { "tlTime", 260.0000305f, 1024, "260 ms" }, // continuous
        { "tlTime", 37.25f, 1024, "37.3 ms" },      //
        { "bDelay", 1.5f, 1024, "1.50 ms" },        // interval 0.01
        { "slDecay", 2.4000001f, 1024, "2.40 s" },  // continuous seconds
        { "dbWidth", 100.0f, 1024, "100 %" },       // a percent range
        { "auLevel", 50.0f, 1024, "50.0 %" },       // interval 0.1
        { "mic1Dist", 1.5f, 1024, "1.5 in" },       //
        { "teqQ3", 1.0f, 1024, "1.00" },            // a Q
        { "hzThresh", 0.5f, 2, "50" },              // cut to the host's length
    };
    for (const auto& c : cases)
    {
        auto& p = param(host, c.id);
        // The conversion also snaps to the interval, which is how -0.04 at a step of 0.1 becomes 0
        // before it is formatted.
        EXPECT_EQ(p.getText(p.convertTo0to1(c.plain), c.maxLength), c.text) << c.id;
    }
    auto& angle = param(host, "mic1Angle");
    EXPECT_EQ(angle.getText(angle.convertTo0to1(45.0f), 1024), "45.0" + degree);
}

// What a player or a host types reads back the way the text is written, unit or none.
TEST(ParameterText, TypedTextsReadBackWithOrWithoutTheirUnit)
{
    LayoutHost host;
    // A percent parameter takes a bare 25 as 25 %, hence 0.25, and does not limit it to 1. Text
    // without a number gives -24 for inGain, although 0 lies within its range, and 430 for
    // tunerRef.
    const TextCase cases[] {
        { "inGain", 3.0f, 0, "+3 dB" },   { "inGain", -6.5f, 0, "-6.5" },          { "inGain", 24.0f, 0, "40 dB" },
        { "hzThresh", 0.25f, 0, "25 %" }, { "hzThresh", 0.25f, 0, "25" },          { "hzThresh", 1.0f, 0, "250%" },
        { "eqLpf", 9500.0f, 0, "9.5k" },  { "eqLpf", 9500.0f, 0, "9.5 kHz" },      { "eqLpf", 9500.0f, 0, "9500 Hz" },
        { "tunerRef", 442.0f, 0, "442" }, { "tlTime", 375.0f, 0, "375 ms" },       { "slDecay", 2.5f, 0, "2.5 s" },
        { "ampGain", 7.5f, 0, "7.5" },    { "mic1Dist", 2.0f, 0, "2 in" },         { "inGain", -24.0f, 0, "loud" },
        { "tunerRef", 430.0f, 0, "" },    { "gateThresh", -70.5f, 0, "-70.3 dB" },
    };
    for (const auto& c : cases)
    {
        auto& p = param(host, c.id);
        // The tolerance grows with the value: 0.001 up to a magnitude of 1, but 9.5 at 9500 Hz,
        // where float rounding through the normalised range is larger.
        EXPECT_NEAR(p.convertFrom0to1(p.getValueForText(c.text)), c.plain, 1e-3f * std::max(1.0f, std::abs(c.plain)))
            << c.id << " \"" << c.text << '"';
    }
}

// Every float's text reads back to a value that shows the same text, and carries no more than
// three decimals: the seven-decimal texts are gone everywhere.
TEST(ParameterText, EveryFloatsTextReadsBackToItself)
{
    LayoutHost host;
    for (auto* base : host.getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*>(base);
        // Int, bool and choice parameters are skipped here; their texts have tests of their own.
        if (p == nullptr)
            continue;
        // AudioParameterFloat makes its text overrides private, so they are called through the
        // base class, where they are public.
        const juce::AudioProcessorParameter& any = *p;
        for (const float at : { 0.0f, 0.137f, 0.5f, 0.83f, 1.0f })
        {
            const auto text = any.getText(at, 1024);
            // Counts the digits directly after the point: "37.3 ms" leaves "3 ms", then "3", so 1.
            // A text without a point leaves nothing and counts 0.
            EXPECT_LE(text.fromFirstOccurrenceOf(".", false, false).initialSectionContainingOnly("0123456789").length(),
                      3)
                << p->getParameterID() << " " << text;
            // Texts are compared, not values, because formatting rounds: 37.25 shows as "37.3 ms"
            // and reads back as 37.3, which shows the same again.
            EXPECT_EQ(any.getText(any.getValueForText(text), 1024), text) << p->getParameterID() << " " << text;
        }
    }
}

TEST(ParameterText, FloatsSnapToTheirInterval)
{
    LayoutHost host;
    // Snapping goes to the nearest step: with a step of 0.5, -70.3 is 0.2 from -70.5 and 0.3 from
    // -70.0, while for -70.2 it is the reverse.
    const TextCase cases[] {
        { "gateThresh", -70.3f, 0, "-70.5 dB" }, { "gateThresh", -70.2f, 0, "-70.0 dB" },
        { "tunerRef", 440.4f, 0, "440 Hz" },     { "auLevel", 50.04f, 0, "50.0 %" },
        { "auLevel", 50.06f, 0, "50.1 %" },      { "wmRise", 299.6f, 0, "300 ms" },
    };
    for (const auto& c : cases)
    {
        auto& p = param(host, c.id);
        p.setValueNotifyingHost(p.convertTo0to1(c.plain));
        EXPECT_EQ(p.getCurrentValueAsText(), c.text) << c.id << " " << c.plain;
    }
}

TEST(ParameterText, TransposeShowsSignedSemitones)
{
    LayoutHost host;
    auto& p = param(host, "transpose");
    const std::pair<int, const char*> shown[] { { 7, "+7 st" },  { 1, "+1 st" },    { 0, "0 st" },
                                                { -1, "-1 st" }, { -12, "-12 st" }, { 12, "+12 st" } };
    for (const auto& [value, text] : shown)
    {
        EXPECT_EQ(p.getText(p.convertTo0to1((float)value), 1024), text);
        // Cutting to two characters would turn "-12 st" into "-1", a different transposition.
        EXPECT_EQ(p.getText(p.convertTo0to1((float)value), 2), text) << "the host's length is ignored";
    }

    // Leading spaces are skipped and reading ends at the first character that does not fit, so
    // "7.9" gives 7 and "--3" gives 0. Numbers beyond an octave stop at 12 or -12.
    const std::pair<const char*, int> read[] {
        { "+7 st", 7 },
        { "-3", -3 },
        { "  +5 st", 5 },
        { "abc", 0 },
        { "", 0 },
        { "+", 0 },
        { "20 st", 12 },
        { "-40", -12 },
        { "99999999999999999999 st", 12 },
        { "-99999999999999999999", -12 },
        { "7.9", 7 },
        { "--3", 0 },
    };
    for (const auto& [text, value] : read)
        EXPECT_EQ((int)p.convertFrom0to1(p.getValueForText(text)), value) << '"' << text << '"';

    // The parser itself saturates rather than overflowing; the parameter limits the range.
    EXPECT_EQ(virn::transposeFromText("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(virn::transposeFromText("-99999999999999999999"), std::numeric_limits<int>::min());
    // The lowest int is a valid input in its own right; its magnitude is one more than the highest
    // int can hold, so negating a positive result would overflow.
    EXPECT_EQ(virn::transposeFromText("-2147483648"), std::numeric_limits<int>::min());
}

TEST(ParameterText, IntBoolAndChoiceTextsUseTheFrameworkForms)
{
    LayoutHost host;
    auto& step = param(host, "v4Step");
    EXPECT_EQ(step.getCurrentValueAsText(), "-7");
    EXPECT_EQ((int)step.convertFrom0to1(step.getValueForText("14")), 14);
    EXPECT_EQ((int)step.convertFrom0to1(step.getValueForText("15")), 14);
    EXPECT_EQ((int)step.convertFrom0to1(step.getValueForText("-20")), -14);

    auto& gate = param(host, "gateOn");
    EXPECT_EQ(gate.getText(1.0f, 1024), "On");
    EXPECT_EQ(gate.getText(0.0f, 1024), "Off");
    EXPECT_EQ(gate.getValueForText("Off"), 0.0f);
    // Case does not matter: the parameter writes "On" but also takes "on".
    EXPECT_EQ(gate.getValueForText("on"), 1.0f);

    // The whole entry has to match: "1/4" is also the start of "1/4.", yet they are different
    // choices. The text "2" for anVoicing names the entry at index 1 and is not taken as an index.
    const std::tuple<const char*, const char*, int> choices[] {
        { "mgMode", "THROUGH-ZERO", 2 }, { "miDiv", "1/4.", 2 },        { "miDiv", "1/4", 3 },
        { "wmInterval", "-5TH", 6 },     { "syCircuit", "GE FACE", 0 }, { "anVoicing", "2", 1 },
    };
    for (const auto& [id, text, index] : choices)
    {
        auto& p = param(host, id);
        EXPECT_EQ(p.convertFrom0to1(p.getValueForText(text)), (float)index) << id << " " << text;
    }
}

TEST(ParameterText, TheDegreeLabelIsUtf8)
{
    LayoutHost host;
    for (const char* id : { "mic1Angle", "mic2Angle", "cabBAngle", "cabBm2Angle" })
    {
        const auto label = param(host, id).getLabel();
        // One character proves the two bytes were decoded together; read byte by byte they would
        // give two.
        EXPECT_EQ(label.length(), 1) << id;
        EXPECT_EQ(label[0], (juce::juce_wchar)0x00B0) << id;
        EXPECT_STREQ(label.toRawUTF8(), "\xc2\xb0") << id;
    }
}

struct SkewCase
{
    const char* id;
    float normalised;
    float plain;
    // Zero asks for the exact value, as at both ends of outGain.
    float tolerance;
};

TEST(ParameterText, SkewedRangesPlaceTheirCentreAtTheMiddle)
{
    LayoutHost host;
    // For outGain, 0 dB lies 36 of 48 dB up, a fraction of 0.75 at the middle. The skew is a power
    // curve, so a quarter of the travel gives 0.75 squared, 0.5625, and 0.5625 * 48 - 36 = -9 dB.
    const SkewCase cases[] {
        { "outGain", 0.25f, -9.0f, 1e-4f }, { "outGain", 0.5f, 0.0f, 1e-4f },
        { "outGain", 0.75f, 6.6f, 1e-4f },  { "outGain", 0.0f, -36.0f, 0.0f },
        { "outGain", 1.0f, 12.0f, 0.0f },   { "bxXover", 0.5f, 120.0f, 1e-3f },
        { "wmRise", 0.5f, 300.0f, 0.0f },   { "pk1Freq", 0.5f, 1600.0f, 0.05f },
        { "teqF3", 0.5f, 1000.0f, 0.05f },  { "teqQ3", 0.5f, 1.5f, 1e-4f },
        { "tlTime", 0.5f, 200.0f, 0.01f },  { "slDecay", 0.5f, 2.0f, 1e-4f },
        { "tlHiCut", 0.5f, 4500.0f, 0.1f }, { "tlLoCut", 0.5f, 140.0f, 0.01f },
        { "eqHpf", 0.5f, 80.0f, 0.01f },    { "eqLpf", 0.5f, 6300.0f, 0.1f },
        { "mic2EqQ", 0.5f, 1.2f, 1e-4f },   { "cabBm1EqHighHz", 0.5f, 4500.0f, 0.0f },
        { "auLevel", 0.5f, 50.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = param(host, c.id);
        EXPECT_NEAR(p.convertFrom0to1(c.normalised), c.plain, c.tolerance) << c.id << " at " << c.normalised;
    }
    // The other way: the default of bxXover sits at the middle of the travel.
    EXPECT_NEAR(param(host, "bxXover").getDefaultValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(param(host, "tlTime").convertTo0to1(200.0f), 0.5f, 1e-6f);
}

} // namespace

namespace
{

TEST(ParameterText, ChoiceIndicesSpreadEvenlyOverTheNormalisedRange)
{
    LayoutHost host;
    // The divisor is the number of entries less one, so the last entry lands on 1: 4/11 is index 4
    // of 12, and 1/8 is index 1 of 9.
    EXPECT_FLOAT_EQ(param(host, "vlKey").getDefaultValue(), 4.0f / 11.0f);
    EXPECT_FLOAT_EQ(param(host, "vlScale").getDefaultValue(), 1.0f / 8.0f);
    auto& voice = param(host, "auVoice");
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(voice.convertTo0to1((float)i), (float)i / 13.0f) << i;
    // An index beyond the list is limited to the last entry.
    EXPECT_FLOAT_EQ(param(host, "orVoice").convertTo0to1(3.0f), 1.0f);
}

} // namespace
