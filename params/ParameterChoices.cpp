/*
 * Supplies the menus and musical tables that parameters, DSP and pages share. Most lists are
 * function-local statics returned by reference, while the microphone, IR speaker and synth voice
 * lists are built anew on each call. The speaker menus take their rows from speakerChoiceRows, and
 * a list's order matters because a choice parameter stores the position of its entry.
 */
#include "params/ParameterChoices.h"

#include "dsp/synth/DavodoPatchNames.h"
#include "engines/cab/SpeakerTable.h"

namespace virn
{

const juce::StringArray& ampModelChoices()
{
    static const juce::StringArray list { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE", "VIRIVU BX" };
    return list;
}

const juce::StringArray& delayNoteChoices()
{
    // Entry i is timed by delayNoteBeats()[i], so the two must change together: entry 6, "1/8D",
    // is 0.75 beats, or 375 ms at 120 bpm.
    static const juce::StringArray list { "1/32", "1/16T", "1/16", "1/8T", "1/8",  "1/4T",
                                          "1/8D", "1/4",   "1/4D", "1/2",  "1/2D", "1/1" };
    return list;
}

const juce::StringArray& reverbAlgoChoices()
{
    static const juce::StringArray list { "HALL", "ROOM", "PLATE", "SPRING", "IR" };
    return list;
}

const juce::StringArray& voiceLabKeyChoices()
{
    static const juce::StringArray list { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return list;
}

const juce::StringArray& voiceLabScaleChoices()
{
    static const juce::StringArray list { "MAJOR",   "MINOR",    "DORIAN",  "PHRYGIAN", "LYDIAN",
                                          "MIXOLYD", "HARM MIN", "MEL MIN", "CHROMATIC" };
    return list;
}

const juce::StringArray& bassMidFreqChoices()
{
    static const juce::StringArray list { "220", "450", "800", "1.6k", "3k" };
    return list;
}

const juce::StringArray& bassChannelChoices()
{
    static const juce::StringArray list { "CLEAN", "DRIVE" };
    return list;
}

const juce::StringArray& cabTypeChoices()
{
    static const juce::StringArray list { "4x12", "2x12", "1x12" };
    return list;
}

const juce::StringArray& cabSpeakerChoices()
{
    // STOCK takes index 0 and shifts the table rows by one: entry 1 is row 1, entry 2 is row 7 and
    // entry 5 is row 0.
    static const juce::StringArray list = [] {
        juce::StringArray entries { "STOCK" };
        const auto& table = speakerTable();
        for (const int row : speakerChoiceRows)
            entries.add(juce::String(juce::CharPointer_UTF8(table[(size_t)row].name)) + " "
                        + juce::String(juce::CharPointer_UTF8(table[(size_t)row].power)));
        return entries;
    }();
    return list;
}

const std::array<double, 12>& delayNoteBeats() noexcept
{
    // A triplet is two thirds of the plain note and a dotted note one and a half times it: "1/4T"
    // is 2/3 and "1/4D" is 1.5.
    static constexpr std::array<double, 12> beats { 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0,
                                                    0.75,  1.0,       1.5,  2.0,       3.0, 4.0 };
    return beats;
}

const std::array<ScaleIntervals, 9>& voiceLabScaleIntervals() noexcept
{
    static constexpr std::array<ScaleIntervals, 9> scales { {
        { { 0, 2, 4, 5, 7, 9, 11 }, 7 }, // MAJOR
        { { 0, 2, 3, 5, 7, 8, 10 }, 7 }, // MINOR
        { { 0, 2, 3, 5, 7, 9, 10 }, 7 }, // DORIAN
        { { 0, 1, 3, 5, 7, 8, 10 }, 7 }, // PHRYGIAN
        { { 0, 2, 4, 6, 7, 9, 11 }, 7 }, // LYDIAN
        { { 0, 2, 4, 5, 7, 9, 10 }, 7 }, // MIXOLYD
        { { 0, 2, 3, 5, 7, 8, 11 }, 7 }, // HARM MIN
        { { 0, 2, 3, 5, 7, 9, 11 }, 7 }, // MEL MIN
        { {}, 0 },                       // CHROMATIC
    } };
    return scales;
}

juce::StringArray micVoiceChoices()
{
    return { "DYNAMIC 57", "RIBBON 160", "DYN",       "CONDENSER 414", "DYNAMIC 7B",
             "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };
}

juce::StringArray irSpeakerChoices()
{
    juce::StringArray entries { "AUTO" };
    const auto& table = speakerTable();
    for (const int row : speakerChoiceRows)
    {
        const char* name = table[(size_t)row].name;
        // A row without a name still adds an empty entry, so later entries keep their index.
        entries.add(name != nullptr ? juce::String(juce::CharPointer_UTF8(name)) : juce::String());
    }
    return entries;
}

juce::StringArray davodoVoiceChoicesFrom(std::span<const char* const> patchNames)
{
    juce::StringArray entries;
    for (const char* raw : patchNames)
    {
        auto text = raw != nullptr ? juce::String(juce::CharPointer_UTF8(raw)) : juce::String();
        // The suffix goes first so that the exact comparisons below see the bare name: "CHOIR
        // ENGINE TEST" becomes "CHOIR", then "VOX". Upper-casing comes last, so a lower-case
        // "choir" is not renamed.
        text = text.replace(" ENGINE TEST", "").trim();
        if (text == "5-17")
            text = "DOVUDO LEAD";
        else if (text == "CHOIR")
            text = "VOX";
        entries.add(text.toUpperCase());
    }
    return entries;
}

juce::StringArray davodoVoiceChoices() { return davodoVoiceChoicesFrom(dsp::davodoPatchNames()); }

} // namespace virn
