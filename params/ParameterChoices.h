#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <span>

namespace virn
{

// Choice lists and small tables shared by the parameters, the DSP and the pages.
// Each shared list is one object for the whole program, built on first use under the
// language's thread-safe static initialisation and never written afterwards, so any
// thread may read it without a lock once it exists. The first call allocates: call
// them from the message thread (or any non-audio thread) before the audio thread needs
// them; createParameterLayout() touches every list it uses.

const juce::StringArray& ampModelChoices();      // DOVUDO, DAZU, ZOZEROZOVO, CAPTURE, VIRIVU BX
const juce::StringArray& delayNoteChoices();     // 1/32 .. 1/1, in the order of delayNoteBeats()
const juce::StringArray& reverbAlgoChoices();    // HALL, ROOM, PLATE, SPRING, IR
const juce::StringArray& voiceLabKeyChoices();   // C .. B with sharps
const juce::StringArray& voiceLabScaleChoices(); // MAJOR .. CHROMATIC, in the order of voiceLabScaleIntervals()
const juce::StringArray& bassMidFreqChoices();   // 220, 450, 800, 1.6k, 3k
const juce::StringArray& bassChannelChoices();   // CLEAN, DRIVE
const juce::StringArray& cabTypeChoices();       // 4x12, 2x12, 1x12 (cabType and cabBType)
const juce::StringArray& cabSpeakerChoices();    // STOCK, then "<name> <power>" of speakerChoiceRows

// The choices code acts on, by name. Each enumerator is the index of its entry in the list
// it names; a choice parameter stores that index, so the numbers are part of every stored
// rig and session and never change.
enum class AmpModel : int // "ampModel", ampModelChoices()
{
    dovudo = 0,
    dazu = 1,
    zozerozovo = 2,
    capture = 3,
    virivuBx = 4
};

enum class ReverbAlgo : int // "slAlgo", reverbAlgoChoices()
{
    hall = 0,
    room = 1,
    plate = 2,
    spring = 3,
    ir = 4
};

enum class CaptureQuality : int // "capQuality": FULL, LITE
{
    full = 0,
    lite = 1
};

// The stored index of a named choice, for comparing with or writing a parameter value.
template <typename Choice> constexpr int choiceIndex(Choice choice) noexcept { return static_cast<int>(choice); }

// Speaker-table rows offered by the speaker menus: entry k (1..7) of cabSpeakerChoices()
// and of irSpeakerChoices() is row speakerChoiceRows[k - 1]. Stored indices depend on it.
inline constexpr std::array<int, 7> speakerChoiceRows { 1, 7, 5, 3, 0, 11, 13 };

// Note lengths of delayNoteChoices() in quarter-note beats: ms = beats * 60000 / bpm.
// Constant data, any thread.
const std::array<double, 12>& delayNoteBeats() noexcept;

// Semitone offsets within the octave for each entry of voiceLabScaleChoices().
// CHROMATIC has no offsets (every semitone is a step). Constant data, any thread.
struct ScaleIntervals
{
    std::array<int, 7> offsets;
    int count;

    std::span<const int> steps() const noexcept { return { offsets.data(), static_cast<size_t>(count) }; }
};
const std::array<ScaleIntervals, 9>& voiceLabScaleIntervals() noexcept;

// Band tables, constant data, any thread.
inline constexpr std::array<float, 9> bassEqBandFreqs { 33.0f,   63.0f,   125.0f,  250.0f, 500.0f,
                                                        1000.0f, 2000.0f, 4000.0f, 8000.0f };
inline constexpr std::array<float, 9> graphicEqBandFreqs { 65.0f,   125.0f,  250.0f,  500.0f,  1000.0f,
                                                           2000.0f, 4000.0f, 8000.0f, 16000.0f };
inline constexpr std::array<float, 10> tenBandFreqs { 80.0f,   120.0f,  250.0f,  400.0f,  800.0f,
                                                      1600.0f, 2500.0f, 3600.0f, 6000.0f, 10000.0f };
inline constexpr std::array<const char*, 10> tenBandNames { "Thump", "Boom", "Mud",   "Box",  "Honk",
                                                            "Cut",   "Bite", "Harsh", "Fizz", "Air" };

// Lists built afresh for each parameter that uses them (each parameter keeps a copy).
juce::StringArray micVoiceChoices();  // the nine built-in microphone models
juce::StringArray irSpeakerChoices(); // AUTO, then the names of speakerChoiceRows

// The DAVODO voice menu: one entry per synth patch, in patch order, made readable
// (" ENGINE TEST" dropped, "5-17" shown as "DOVUDO LEAD", "CHOIR" as "VOX", upper case).
// A patch without a name keeps an empty entry so that entry i stays patch i.
juce::StringArray davodoVoiceChoices();
juce::StringArray davodoVoiceChoicesFrom(std::span<const char* const> patchNames);

} // namespace virn
