/*
 * Checks the choice lists against the tables and enums they must agree with, so that an index
 * means the same thing in a menu, in a table and in code. A choice parameter carries only an
 * index, so a reordered list still compiles and shows up here as a text that no longer fits its
 * number. The voice and speaker tests start from the source tables, while the named choices are
 * looked up in the parameter tree of a LayoutHost. The remaining tests cover a list shared between
 * threads and the beat counts behind delay times.
 */
#include "params/ParameterChoices.h"
#include "LayoutTestSupport.h"

#include "dsp/synth/DavodoPatchNames.h"
#include "engines/cab/SpeakerTable.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{

TEST(ParameterChoices, DavodoVoicesAreThePatchNamesMadeReadable)
{
    // The list is as long as the patch table, so a voice index can serve directly as a patch
    // index; dropping an unwanted name instead of rewriting it would shift the later ones.
    const auto voices = virn::davodoVoiceChoices();
    ASSERT_EQ(voices.size(), (int)virn::dsp::davodoPatchNames().size());
    EXPECT_EQ(voices.size(), 14);
    EXPECT_EQ(voices[0], "DOVUDO LEAD");
    EXPECT_EQ(voices[2], "VOX");
    for (const auto& v : voices)
    {
        EXPECT_NE(v, "INIT");
        EXPECT_NE(v, "5-17");
        EXPECT_NE(v, "CHOIR");
        EXPECT_FALSE(v.contains("ENGINE TEST")) << v;
    }
}

TEST(ParameterChoices, DavodoVoiceRulesKeepEveryEntryAtItsPatchIndex)
{
    // Null and empty names keep a blank entry so that later indices hold. Renaming depends on the
    // full name: "CHOIR ENGINE TEST" becomes VOX, but "  choir  " is only trimmed and raised to
    // CHOIR. A repeated suffix goes completely, and "5-17x" stays a name of its own.
    const std::array<const char*, 9> names {
        "5-17 ENGINE TEST", "",     nullptr, "  choir  ", "CHOIR ENGINE TEST", "lead ENGINE TEST ENGINE TEST", "5-17x",
        "Warm Pad",         "choir"
    };
    const auto voices = virn::davodoVoiceChoicesFrom(names);
    const juce::StringArray expected { "DOVUDO LEAD", "", "", "CHOIR", "VOX", "LEAD", "5-17X", "WARM PAD", "CHOIR" };
    EXPECT_EQ(voices, expected);
}

TEST(ParameterChoices, SpeakerMenusNameTheSameSpeakerAtTheSameIndex)
{
    const auto& table = virn::speakerTable();
    const auto& withPower = virn::cabSpeakerChoices();
    const auto nameOnly = virn::irSpeakerChoices();
    ASSERT_EQ(withPower.size(), 8);
    ASSERT_EQ(nameOnly.size(), 8);
    EXPECT_EQ(withPower[0], "STOCK");
    EXPECT_EQ(nameOnly[0], "AUTO");
    // Entry 0 (STOCK or AUTO) has no speaker row, so menu entry k takes its row number from
    // speakerChoiceRows[k - 1].
    for (int k = 1; k < 8; ++k)
    {
        const auto& row = table[(size_t)virn::speakerChoiceRows[(size_t)k - 1]];
        EXPECT_EQ(nameOnly[k], row.name);
        EXPECT_EQ(withPower[k], juce::String(row.name) + " " + row.power);
    }
}

// Code compares parameter values with these names: each must sit at the index of its entry in
// the parameter's list.
TEST(ParameterChoices, NamedChoicesSitAtTheirEntries)
{
    using virn::choiceIndex;
    struct Case
    {
        juce::String id;
        int index;
        const char* entry;
    };
    const Case cases[] = {
        { "ampModel", choiceIndex(virn::AmpModel::dovudo), "DOVUDO" },
        { "ampModel", choiceIndex(virn::AmpModel::dazu), "DAZU" },
        { "ampModel", choiceIndex(virn::AmpModel::zozerozovo), "ZOZEROZOVO" },
        { "ampModel", choiceIndex(virn::AmpModel::capture), "CAPTURE" },
        { "ampModel", choiceIndex(virn::AmpModel::virivuBx), "VIRIVU BX" },
        { "slAlgo", choiceIndex(virn::ReverbAlgo::hall), "HALL" },
        { "slAlgo", choiceIndex(virn::ReverbAlgo::room), "ROOM" },
        { "slAlgo", choiceIndex(virn::ReverbAlgo::plate), "PLATE" },
        { "slAlgo", choiceIndex(virn::ReverbAlgo::spring), "SPRING" },
        { "slAlgo", choiceIndex(virn::ReverbAlgo::ir), "IR" },
        { "capQuality", choiceIndex(virn::CaptureQuality::full), "FULL" },
        { "capQuality", choiceIndex(virn::CaptureQuality::lite), "LITE" },
    };
    virn::test::LayoutHost host;
    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(host.tree.getParameter(c.id));
        ASSERT_NE(choice, nullptr) << c.id;
        EXPECT_EQ(choice->choices[c.index], c.entry) << c.id << " " << c.index;
    }
    // The cases above name five amp models and five reverb algorithms, so a sixth list entry
    // without a named value fails here.
    EXPECT_EQ(virn::ampModelChoices().size(), 5);
    EXPECT_EQ(virn::reverbAlgoChoices().size(), 5);
}

TEST(ParameterChoices, SharedListsAreBuiltOnceAcrossThreads)
{
    std::array<const juce::StringArray*, 8> seen {};
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed, and the joins make those writes
    // visible before the pointers are compared.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &virn::cabSpeakerChoices(); });
    for (auto& t : threads)
        t.join();
    for (const auto* list : seen)
        EXPECT_EQ(list, &virn::cabSpeakerChoices());
}

TEST(ParameterChoices, DelayNotesTurnIntoMilliseconds)
{
    // ms = beats * 60000 / bpm: at 120 bpm a dotted eighth is 375 ms, a whole note 2 s.
    const auto& beats = virn::delayNoteBeats();
    EXPECT_EQ(virn::delayNoteChoices()[6], "1/8D");
    // A beat lasts 500 ms at 120 bpm: entry 6 holds 0.75 beat and entry 11 holds 4.
    EXPECT_DOUBLE_EQ(beats[6] * 60000.0 / 120.0, 375.0);
    EXPECT_DOUBLE_EQ(beats[11] * 60000.0 / 120.0, 2000.0);
    EXPECT_DOUBLE_EQ(beats[1] * 3.0, 0.5); // a sixteenth triplet: three fill an eighth
}

} // namespace
