// Typed TEN values: the parser table (non-finite and number-less texts refused), the number
// formats the panel and the editor show, and a commit through the page.
#include <gtest/gtest.h>

#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/TenValueParser.h"

#include <cmath>

namespace
{
using namespace virn;
using namespace virn::ui;
using test::rawValue;
using test::setPlain;

// These tests pin down how typed TEN values turn into numbers, how numbers turn back into text,
// and what a commit through the page does to the parameters. The first two call the parser and the
// format functions directly and need no page. The last one builds an EqPage on a fake chain, opens
// its value editor, sets the text and commits or cancels, then reads the parameters back through
// rawValue. Its steps share one page and one chain, so their order matters: later checks rely on
// values and selections left by earlier ones.
TEST(TenValueParser, TypedTextsTable)
{
    struct Case
    {
        int kind;
        const char* text;
        std::optional<float> value;
    };
    // Finite numbers outside the range are clamped, so "30k" gives 20000 and "-20" dB gives -15,
    // while "1e999" is refused because it has no finite value to clamp. Reading stops where the
    // number stops: "3,5" gives 3 and "2e" gives 2. "2k5" is not shorthand for 2500; it ends at
    // the upper limit.
    const Case cases[] = {
        { tenValueFrequency, "1.5k", 1500.0f },
        { tenValueFrequency, "1.5 kHz", 1500.0f },
        { tenValueFrequency, "2500 Hz", 2500.0f },
        { tenValueFrequency, "30k", 20000.0f },
        { tenValueFrequency, "5", 20.0f },
        { tenValueFrequency, "2k5", 20000.0f },
        { tenValueFrequency, "  800HZ ", 800.0f },
        { tenValueFrequency, "1e3", 1000.0f },
        { tenValueGain, "+3.5 dB", 3.5f },
        { tenValueGain, "-20", -15.0f },
        { tenValueGain, "3,5", 3.0f },
        { tenValueGain, "-.5DB", -0.5f },
        { tenValueQ, "0.1", 0.3f },
        { tenValueQ, "Q 2", 2.0f },
        { tenValueQ, "2e", 2.0f },
        // Refused: the field keeps the value it had.
        { tenValueGain, "nan", std::nullopt },
        { tenValueGain, "NaN dB", std::nullopt },
        { tenValueGain, "inf", std::nullopt },
        { tenValueFrequency, "-inf", std::nullopt },
        { tenValueQ, "1e999", std::nullopt },
        { tenValueGain, "loud", std::nullopt },
        { tenValueFrequency, "k", std::nullopt },
        { tenValueQ, "+.", std::nullopt },
        { tenValueGain, "- 3", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = parseTenValue(c.kind, c.text);
        // Both optionals must agree before either is dereferenced below. A mismatch ends the whole
        // test, so rows after it are not run.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got)
        {
            // Around 1500 neighbouring floats are about 1.2e-4 apart, so for the kHz rows this
            // tolerance amounts to exact equality.
            EXPECT_NEAR(*got, *c.value, 1e-4f) << c.text;
        }
    }
}

TEST(TenValueParser, FrequencyGainAndQFormats)
{
    // The unit follows the unrounded value: 999.6 stays in Hz and prints "1000", not "1k".
    // Rounding comes after that, so 9980 becomes 10.0 and loses its ".0", and 12500 is "13k" on
    // the panel but "12.5 kHz" in the help.
    struct F
    {
        float hz;
        const char* panel;
        const char* help;
    };
    // The panel text (also the editor's, with " Hz") and the hover help text differ from 10 kHz up.
    const F freqs[] = { { 80, "80", "80 Hz" },       { 999.6f, "1000", "1000 Hz" }, { 1000, "1k", "1 kHz" },
                        { 1600, "1.6k", "1.6 kHz" }, { 2000, "2k", "2 kHz" },       { 9980, "10k", "10 kHz" },
                        { 12000, "12k", "12 kHz" },  { 12500, "13k", "12.5 kHz" },  { 65, "65", "65 Hz" } };
    for (const auto& f : freqs)
    {
        EXPECT_EQ(tenFrequencyText(f.hz), f.panel) << f.hz;
        EXPECT_EQ(tenEditorText(tenValueFrequency, f.hz), juce::String(f.panel) + " Hz") << f.hz;
        EXPECT_EQ(helpFrequencyText(f.hz), f.help) << f.hz;
    }
    EXPECT_EQ(tenGainText(3.5f), "+3.5");
    EXPECT_EQ(tenGainText(-12.0f), "-12.0");
    // A gain that rounds to zero carries no sign, so neither "+0.0" nor "-0.0" is shown.
    EXPECT_EQ(tenGainText(0.02f), "0.0");
    EXPECT_EQ(tenGainText(-0.04f), "0.0");
    EXPECT_EQ(tenEditorText(tenValueGain, -2.0f), "-2.0 dB");
    // Small Q values print two decimals and large ones a single decimal. The editor text leaves
    // out the "Q " prefix.
    EXPECT_EQ(tenQText(0.7071f), "Q 0.71");
    EXPECT_EQ(tenQText(12.0f), "Q 12.0");
    EXPECT_EQ(tenEditorText(tenValueQ, 0.7f), "0.70");
}

TEST(TenValueEntry, CommitWritesOneGestureAndRefusesNonFiniteText)
{
    test::FakeChain chain;
    test::RecordingServices services;
    setPlain(chain, "teqOn", 1.0f);
    setPlain(chain, "teqMode", 1.0f);
    ui::EqPage page(chain.editorModel(), services);
    // Created after the setup writes, so the count of begins starts with the first commit.
    test::GestureHost host(chain.host);

    // Bands count from 0 here, while the parameter ids count from 1: band 3 writes teqF4 and band
    // 5 would write teqQ6.
    auto type = [&](int kind, int band, const char* text) {
        page.openValueEditor(kind, band);
        page.valueEditor->setText(text, juce::dontSendNotification);
        page.commitValueEditor();
    };
    type(tenValueFrequency, 3, "1.5k");
    EXPECT_NEAR(rawValue(chain, "teqF4"), 1500.0f, 1.0f);
    EXPECT_EQ(page.tenSelectedBand, 3);
    EXPECT_FALSE(page.valueEditor->isVisible());
    EXPECT_EQ(host.begins, 1);

    // A value other than zero, so a refused text that was wrongly written as 0 would show.
    setPlain(chain, "teqG4", 2.0f);
    for (const char* bad : { "nan", "inf", "-INF dB", "abc" })
    {
        type(tenValueGain, 3, bad);
        EXPECT_EQ(rawValue(chain, "teqG4"), 2.0f) << bad;
    }
    EXPECT_TRUE(std::isfinite(rawValue(chain, "teqG4")));

    // Band 7 differs from the band being edited, so a blank commit that still selected band 3
    // would be caught.
    page.tenSelectedBand = 7;
    type(tenValueGain, 3, "   ");
    EXPECT_EQ(page.tenSelectedBand, 7) << "an empty field changes nothing";

    page.openValueEditor(tenValueQ, 5);
    page.valueEditor->setText("4", juce::dontSendNotification);
    page.cancelValueEditor();
    EXPECT_NEAR(rawValue(chain, "teqQ6"), 1.0f, 1e-4f) << "Escape applies nothing";
    page.commitValueEditor();
    EXPECT_NEAR(rawValue(chain, "teqQ6"), 1.0f, 1e-4f) << "a closed editor commits nothing";

    // The Q text is still pending when the editor opens for another kind and band; it must neither
    // be committed to teqQ6 nor carried over to the gain.
    page.openValueEditor(tenValueQ, 5);
    page.valueEditor->setText("4", juce::dontSendNotification);
    page.openValueEditor(tenValueGain, 1);
    EXPECT_EQ(page.valueEditBand, 1) << "reopening drops the earlier text";
    page.cancelValueEditor();
    EXPECT_NEAR(rawValue(chain, "teqQ6"), 1.0f, 1e-4f);
    EXPECT_TRUE(host.balanced());
}

} // namespace
