// Compares the layout field by field with a fixture written from the parameter tables
// (tests/params/parameter-layout.tsv), not from the code.
#include "LayoutTestSupport.h"

#include "params/ParameterChoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

namespace
{

using virn::test::LayoutHost;

// One parameter line of the fixture, with position counted from 1. The cells stay text because
// their meaning depends on kind: defaultValue is a number for float and int, "on" or another word
// for bool, and an entry index for choice.
struct GoldenRow
{
    int position = 0;
    juce::String id, kind, name, start, end, interval, skew, defaultValue, unit, defaultText;
    juce::StringArray choices;
};

// The parsed fixture: rows in file order, which the golden test compares with the processor's
// order, and the named lists by their name.
struct Golden
{
    std::vector<GoldenRow> rows;
    std::map<juce::String, juce::StringArray> lists;
};

// Empty text gives no entries, not one empty entry, so a scale with no intervals compares equal to
// an empty vector. Blank entries between separators are kept, as they hold an index.
juce::StringArray splitEntries(const juce::String& text, const char* separator)
{
    juce::StringArray entries;
    entries.addTokens(text, separator, "");
    if (text.isEmpty())
        entries.clear();
    return entries;
}

// A file that can't be read loads as empty text and gives no rows and no lists. The row count
// check then fails, and looking up a list with at() throws, so a lost fixture can't pass as a
// match.
Golden readGolden()
{
    const auto path = juce::File(VIRN_SOURCE_DIR).getChildFile("tests/params/parameter-layout.tsv");
    Golden golden;
    juce::StringArray lines;
    lines.addLines(path.loadFileAsString());
    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith("#"))
            continue;
        // Empty cells between tabs are kept, so a blank column doesn't shift those after it.
        // Reading past the last cell gives an empty string.
        juce::StringArray cells;
        cells.addTokens(line, "\t", "");
        if (cells[0] == "list")
        {
            // A trailing empty entry (CHROMATIC's empty interval list) must survive.
            juce::StringArray entries;
            entries.addTokens(cells[2], "|", "");
            golden.lists[cells[1]] = entries;
            continue;
        }
        GoldenRow row;
        row.position = cells[0].getIntValue();
        row.id = cells[1];
        row.kind = cells[2];
        row.name = cells[3];
        row.start = cells[4];
        row.end = cells[5];
        row.interval = cells[6];
        row.skew = cells[7];
        row.defaultValue = cells[8];
        // A dash in the file stands for no unit, which the parameter reports as an empty label.
        row.unit = cells[9] == "-" ? juce::String() : cells[9];
        row.defaultText = cells[10];
        row.choices = splitEntries(cells[11], "|");
        golden.rows.push_back(row);
    }
    return golden;
}

// The file is read on the first call, and the tests then share the one constant result.
const Golden& golden()
{
    static const Golden g = readGolden();
    return g;
}

// Rounds the decimal text straight to float, as the compiler does for a float literal. That is
// what lets the checks below use exact equality; going through double could round twice.
float parseFloat(const juce::String& text) { return std::strtof(text.toRawUTF8(), nullptr); }

// The skew that puts the centre at the middle of the travel, from the equation in double.
double referenceSkew(double start, double end, double centre)
{
    // For a range of 0 to 100 with centre 25 this is log(0.5) / log(0.25) = 0.5, and 0.25 to the
    // power 0.5 is indeed 0.5. The centre must lie strictly between start and end, or a logarithm
    // of zero or a division by zero follows.
    return std::log(0.5) / std::log((centre - start) / (end - start));
}

void expectFloatRow(const GoldenRow& row, juce::AudioParameterFloat& p)
{
    const auto& range = p.range;
    EXPECT_EQ(range.start, parseFloat(row.start));
    EXPECT_EQ(range.end, parseFloat(row.end));
    EXPECT_EQ(range.interval, parseFloat(row.interval));
    EXPECT_FALSE(range.symmetricSkew);

    double expectedSkew = 1.0;
    // The skew cell has two forms. "c=25:0.5" would give the centre and, after the colon, the
    // printed skew; a plain number is the skew itself.
    if (row.skew.startsWith("c="))
    {
        const auto centre = (double)parseFloat(
            row.skew.fromFirstOccurrenceOf("c=", false, false).upToFirstOccurrenceOf(":", false, false));
        // With six significant digits the rounding error is at most half a unit of the last one.
        // That is relatively largest for a value like 1.00000, where it is 5e-6, hence the
        // tolerance below.
        const auto printed = row.skew.fromFirstOccurrenceOf(":", false, false).getDoubleValue();
        expectedSkew = referenceSkew(range.start, range.end, centre);
        // The tables print six significant digits of the same value.
        EXPECT_NEAR(expectedSkew, printed, 5e-6 * printed);
        EXPECT_NEAR(range.skew, expectedSkew, 1e-6 * expectedSkew);
        // The centre sits at the middle of the normalised travel (before snapping).
        EXPECT_NEAR(range.convertFrom0to1(0.5f), centre, 1e-4 * std::max(1.0, std::abs(centre)));
    }
    else
    {
        expectedSkew = row.skew.getDoubleValue();
        // A skew given directly must match to the bit once rounded to float, as no logarithm is
        // involved.
        EXPECT_EQ(range.skew, (float)expectedSkew);
    }

    // No mapping functions of its own: the plain power law holds across the range.
    for (const double t : { 0.0, 0.1, 0.37, 0.5, 0.83, 1.0 })
    {
        // t is the linear share of the range and the normalised value must be t to the power of
        // the skew: with skew 0.5, t = 0.1 maps to about 0.316. The tolerance covers float
        // rounding.
        const double v = range.start + t * (range.end - range.start);
        const double expectedNorm = std::pow(t, expectedSkew);
        EXPECT_NEAR(range.convertTo0to1((float)v), expectedNorm, 2e-6);
    }

    EXPECT_EQ(p.get(), parseFloat(row.defaultValue));
    EXPECT_EQ(p.getLabel(), row.unit);
}

// A failed ASSERT returns from this function only, so the caller's loop goes on and one run
// reports the faults of several rows.
void expectRowMatches(const GoldenRow& row, juce::RangedAudioParameter& p)
{
    // Adds the position and ID to each failure below, including those raised inside
    // expectFloatRow.
    SCOPED_TRACE(("position " + juce::String(row.position) + " " + row.id).toStdString());
    EXPECT_EQ(p.getParameterID(), row.id);
    // The argument is the maximum length; 1024 keeps long names from being cut before the
    // comparison.
    EXPECT_EQ(p.getName(1024), row.name);
    EXPECT_EQ(p.getVersionHint(), 1);
    EXPECT_EQ(p.getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_FALSE(p.isMetaParameter());
    EXPECT_TRUE(p.isAutomatable());
    EXPECT_FALSE(p.isOrientationInverted());

    if (row.kind == "float")
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*>(&p);
        ASSERT_NE(f, nullptr) << "not a float";
        expectFloatRow(row, *f);
    }
    else if (row.kind == "bool")
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*>(&p);
        ASSERT_NE(b, nullptr) << "not a bool";
        // Any cell other than "on" counts as off.
        EXPECT_EQ(b->get(), row.defaultValue == "on");
        EXPECT_EQ(p.getLabel(), "");
    }
    else if (row.kind == "choice")
    {
        auto* c = dynamic_cast<juce::AudioParameterChoice*>(&p);
        ASSERT_NE(c, nullptr) << "not a choice";
        EXPECT_EQ(c->choices, row.choices);
        EXPECT_EQ(c->getIndex(), row.defaultValue.getIntValue());
        EXPECT_EQ(p.getNumSteps(), row.choices.size());
        EXPECT_EQ(c->getNormalisableRange().interval, 1.0f);
        EXPECT_EQ(p.getLabel(), "");
    }
    else if (row.kind == "int")
    {
        auto* i = dynamic_cast<juce::AudioParameterInt*>(&p);
        ASSERT_NE(i, nullptr) << "not an int";
        // Both limits are values the parameter can take; the end is not one past the last.
        EXPECT_EQ(i->getRange().getStart(), row.start.getIntValue());
        EXPECT_EQ(i->getRange().getEnd(), row.end.getIntValue());
        EXPECT_EQ(i->get(), row.defaultValue.getIntValue());
        EXPECT_EQ(p.getLabel(), row.unit);
    }
    else
    {
        FAIL() << "unknown kind " << row.kind;
    }

    // The parameter starts at its default, shows it as the tables say, and reads its own
    // text back: a float to a value that shows the same text (the text is rounded, the value
    // is not), any other to the same value.
    EXPECT_EQ(p.getValue(), p.getDefaultValue());
    // The text comes from the normalised value, and getValueForText also returns a normalised one,
    // so the round trip stays in the 0 to 1 scale.
    const auto text = p.getText(p.getValue(), 1024);
    EXPECT_EQ(text, row.defaultText);
    if (row.kind == "float")
        EXPECT_EQ(p.getText(p.getValueForText(text), 1024), text);
    else
        EXPECT_NEAR(p.getValueForText(text), p.getValue(), 1e-6f);
}

// Row i, the processor's parameter i and the tree's result for the row's ID must all be the same
// object. Position matters as much as content here: two swapped parameters fail even if each is
// correct in itself.
TEST(ParameterLayoutGolden, EveryParameterMatchesTheFixtureInHostOrder)
{
    const auto& rows = golden().rows;
    // Both sizes are asserted first because the loop indexes the two sequences with one counter.
    ASSERT_EQ(rows.size(), 420u) << "fixture incomplete";

    LayoutHost host;
    const auto& params = host.getParameters();
    ASSERT_EQ(params.size(), 420);
    EXPECT_EQ(host.tree.state.getType().toString(), "VIRN");

    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Catches a skipped, repeated or misnumbered line of the fixture before its contents are
        // blamed on the layout.
        ASSERT_EQ(rows[i].position, (int)i + 1);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(params[(int)i]);
        ASSERT_NE(p, nullptr);
        // The processor index is the position minus 1, and the tree finds it by ID.
        EXPECT_EQ(p->getParameterIndex(), (int)i);
        EXPECT_EQ(host.tree.getParameter(rows[i].id), p) << rows[i].id;
        expectRowMatches(rows[i], *p);
    }
}

TEST(ParameterLayoutGolden, SharedListsAndTablesMatchTheFixture)
{
    // Lists are fetched with at(), so a name the fixture lacks throws and fails the test instead
    // of comparing against an empty list.
    const auto& lists = golden().lists;
    const std::map<juce::String, const juce::StringArray*> shared {
        { "ampModelChoices", &virn::ampModelChoices() },
        { "delayNoteChoices", &virn::delayNoteChoices() },
        { "reverbAlgoChoices", &virn::reverbAlgoChoices() },
        { "voiceLabKeyChoices", &virn::voiceLabKeyChoices() },
        { "voiceLabScaleChoices", &virn::voiceLabScaleChoices() },
        { "bassMidFreqChoices", &virn::bassMidFreqChoices() },
        { "bassChannelChoices", &virn::bassChannelChoices() },
        { "cabTypeChoices", &virn::cabTypeChoices() },
        { "cabSpeakerChoices", &virn::cabSpeakerChoices() },
    };
    for (const auto& [name, list] : shared)
        EXPECT_EQ(*list, lists.at(name)) << name;
    EXPECT_EQ(virn::micVoiceChoices(), lists.at("micVoiceChoices"));
    EXPECT_EQ(virn::irSpeakerChoices(), lists.at("irSpeakerChoices"));

    // One object per shared list for the whole program.
    EXPECT_EQ(&virn::cabTypeChoices(), &virn::cabTypeChoices());
    EXPECT_EQ(&virn::cabSpeakerChoices(), &virn::cabSpeakerChoices());

    // The sizes are asserted before the loop, since the table could otherwise be read past its
    // end.
    const auto& rows = lists.at("speakerChoiceRows");
    ASSERT_EQ(rows.size(), (int)virn::speakerChoiceRows.size());
    for (int k = 0; k < rows.size(); ++k)
        EXPECT_EQ(virn::speakerChoiceRows[(size_t)k], rows[k].getIntValue());

    const auto& beats = lists.at("delayNoteBeats");
    ASSERT_EQ(beats.size(), (int)virn::delayNoteBeats().size());
    for (int k = 0; k < beats.size(); ++k)
    {
        // Beats are written as whole numbers or fractions, because a sixth has no exact decimal
        // form. "3/4" gives 3 / 4 = 0.75; "4" has no slash, so the numerator is the whole text and
        // the denominator is 1.
        const auto numerator = beats[k].upToFirstOccurrenceOf("/", false, false).getDoubleValue();
        const auto denominator =
            beats[k].contains("/") ? beats[k].fromFirstOccurrenceOf("/", false, false).getDoubleValue() : 1.0;
        EXPECT_DOUBLE_EQ(virn::delayNoteBeats()[(size_t)k], numerator / denominator) << k;
    }

    const auto& scales = lists.at("voiceLabScaleIntervals");
    ASSERT_EQ(scales.size(), (int)virn::voiceLabScaleIntervals().size());
    for (int k = 0; k < scales.size(); ++k)
    {
        // Each entry of this list is itself a comma-separated list: "0,3,7" would become the steps
        // 0, 3 and 7.
        std::vector<int> expected;
        for (const auto& s : splitEntries(scales[k], ","))
            expected.push_back(s.getIntValue());
        const auto steps = virn::voiceLabScaleIntervals()[(size_t)k].steps();
        EXPECT_EQ(std::vector<int>(steps.begin(), steps.end()), expected) << k;
    }

    // Generic, so it takes tables of different lengths. An ASSERT inside returns from the lambda
    // alone, and the tables after a mismatched one are still checked.
    const auto expectFloats = [&](const char* name, auto table) {
        const auto& entries = lists.at(name);
        ASSERT_EQ(entries.size(), (int)table.size()) << name;
        for (int k = 0; k < entries.size(); ++k)
            EXPECT_EQ(table[(size_t)k], parseFloat(entries[k])) << name << " " << k;
    };
    expectFloats("bassEqBandFreqs", virn::bassEqBandFreqs);
    expectFloats("graphicEqBandFreqs", virn::graphicEqBandFreqs);
    expectFloats("tenBandFreqs", virn::tenBandFreqs);

    const auto& names = lists.at("tenBandNames");
    ASSERT_EQ(names.size(), (int)virn::tenBandNames.size());
    for (int k = 0; k < names.size(); ++k)
        EXPECT_EQ(juce::String(virn::tenBandNames[(size_t)k]), names[k]);
}

// Two processors built from the layout must agree in everything a parameter index relies on, yet
// own separate objects, or a move on one chain would also move the other.
TEST(ParameterLayoutGolden, TwoLayoutsAreEqualAndShareNoParameter)
{
    LayoutHost chainA;
    LayoutHost chainB;
    const auto& a = chainA.getParameters();
    const auto& b = chainB.getParameters();
    ASSERT_EQ(a.size(), b.size());

    // Holds the addresses of all of A's parameters, so sharing is found even if the object sits at
    // a different index in B.
    std::set<const void*> objectsOfA(a.begin(), a.end());
    for (int i = 0; i < a.size(); ++i)
    {
        auto* pa = dynamic_cast<juce::RangedAudioParameter*>(a[i]);
        auto* pb = dynamic_cast<juce::RangedAudioParameter*>(b[i]);
        ASSERT_TRUE(pa != nullptr && pb != nullptr);
        SCOPED_TRACE(pa->getParameterID().toStdString());
        EXPECT_EQ(objectsOfA.count(pb), 0u);
        EXPECT_EQ(pa->getParameterID(), pb->getParameterID());
        EXPECT_EQ(pa->getName(1024), pb->getName(1024));
        EXPECT_EQ(pa->getLabel(), pb->getLabel());
        EXPECT_EQ(pa->getDefaultValue(), pb->getDefaultValue());
        EXPECT_EQ(pa->getNumSteps(), pb->getNumSteps());
        const auto& ra = pa->getNormalisableRange();
        const auto& rb = pb->getNormalisableRange();
        EXPECT_EQ(ra.start, rb.start);
        EXPECT_EQ(ra.end, rb.end);
        EXPECT_EQ(ra.interval, rb.interval);
        EXPECT_EQ(ra.skew, rb.skew);
    }

    // A change on one chain stays on that chain.
    chainA.tree.getParameter("ampGain")->setValueNotifyingHost(1.0f);
    // The setter takes a normalised value, the raw pointer gives the real one: 1.0 on chain A
    // reads as 10, the top of the range, while chain B keeps its default of 4.
    EXPECT_FLOAT_EQ(chainB.tree.getRawParameterValue("ampGain")->load(), 4.0f);
    EXPECT_FLOAT_EQ(chainA.tree.getRawParameterValue("ampGain")->load(), 10.0f);
}

} // namespace
