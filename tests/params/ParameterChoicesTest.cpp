#include "params/ParameterChoices.h"

#include "dsp/synth/DavodoPatchNames.h"
#include "engines/cab/SpeakerTable.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{

TEST(ParameterChoices, DavodoVoicesAreThePatchNamesMadeReadable)
{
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
    for (int k = 1; k < 8; ++k)
    {
        const auto& row = table[(size_t)virn::speakerChoiceRows[(size_t)k - 1]];
        EXPECT_EQ(nameOnly[k], row.name);
        EXPECT_EQ(withPower[k], juce::String(row.name) + " " + row.power);
    }
}

TEST(ParameterChoices, SharedListsAreBuiltOnceAcrossThreads)
{
    std::array<const juce::StringArray*, 8> seen {};
    std::vector<std::thread> threads;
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
    EXPECT_DOUBLE_EQ(beats[6] * 60000.0 / 120.0, 375.0);
    EXPECT_DOUBLE_EQ(beats[11] * 60000.0 / 120.0, 2000.0);
    EXPECT_DOUBLE_EQ(beats[1] * 3.0, 0.5); // a sixteenth triplet: three fill an eighth
}

} // namespace
