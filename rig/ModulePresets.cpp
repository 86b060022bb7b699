/*
 * Keeps the built-in delay and reverb presets as constant tables and plays a chosen row out as a
 * series of parameter writes. The two apply functions pick a row, turn its 0..1 positions into
 * plain units where the parameter needs them, and hand each value to the caller's setter.
 * applyPresetSetter makes the setter for a live tree, which converts each plain value to the
 * parameter's normalised range.
 */
#include "rig/ModulePresets.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace virn
{

namespace
{
// clang-format off
constexpr std::array<TimeLabPreset, 11> timeLabTable { {
    // name                sync   ms     note  fb     mix    mod    hiCut  loCut  pingPong width
    { "SLAPBACK",          false, 110.f, 7,    0.08f, 0.30f, 0.f,   0.60f, 0.25f, false,   1.f },
    { "QUARTER AMBIENT",   true,  500.f, 7,    0.50f, 0.30f, 0.25f, 0.50f, 0.20f, false,   1.f },
    { "DOTTED EIGHTH",     true,  375.f, 6,    0.32f, 0.25f, 0.10f, 0.70f, 0.20f, false,   1.f },
    { "TAPE ECHO WARM",    false, 340.f, 7,    0.42f, 0.28f, 0.45f, 0.35f, 0.30f, false,   1.f },
    { "ANALOG DARK",       false, 300.f, 7,    0.45f, 0.25f, 0.20f, 0.15f, 0.25f, false,   1.f },
    { "PING-PONG WIDE",    true,  250.f, 4,    0.50f, 0.30f, 0.15f, 0.60f, 0.20f, true,    1.f },
    { "LEAD DELAY",        false, 420.f, 7,    0.30f, 0.20f, 0.10f, 0.55f, 0.30f, false,   1.f },
    { "MODULATED SWELL",   true,  750.f, 8,    0.55f, 0.40f, 0.70f, 0.45f, 0.25f, false,   1.f },
    { "DUB FEEDBACK",      true,  500.f, 7,    0.82f, 0.38f, 0.30f, 0.30f, 0.35f, false,   1.f },
    { "AMBIENT LONG",      false, 900.f, 7,    0.70f, 0.40f, 0.40f, 0.40f, 0.20f, false,   1.f },
    { "STEREO PING-PONG",  true,  375.f, 6,    0.45f, 0.30f, 0.10f, 0.60f, 0.20f, true,    1.f },
} };

// Rows are picked by position, so a new one belongs at the end: inserting or reordering would
// change the sound behind an index already in use.
constexpr std::array<SpaceLabPreset, 10> spaceLabTable { {
    // name            algo decay  size   pre    mix    damp   mod    freeze
    { "ROOM",          1,   0.7f,  0.35f, 0.02f, 0.18f, 0.45f, 0.05f, false },
    { "PLATE BRIGHT",  2,   1.6f,  0.55f, 0.05f, 0.25f, 0.15f, 0.10f, false },
    { "HALL",          0,   2.6f,  0.70f, 0.08f, 0.25f, 0.35f, 0.15f, false },
    { "BIG HALL",      0,   4.5f,  0.90f, 0.12f, 0.30f, 0.35f, 0.20f, false },
    { "CATHEDRAL",     0,   9.f,   1.00f, 0.18f, 0.35f, 0.40f, 0.25f, false },
    { "SPRING-ISH",    3,   2.2f,  0.40f, 0.f,   0.28f, 0.25f, 0.30f, false },
    { "LUSH HALL",     0,   6.f,   0.90f, 0.12f, 0.35f, 0.30f, 0.40f, false },
    { "AMBIENT WASH",  0,   12.f,  0.95f, 0.20f, 0.45f, 0.45f, 0.50f, false },
    { "SMALL STUDIO",  1,   0.45f, 0.25f, 0.01f, 0.15f, 0.55f, 0.f,   false },
    { "FROZEN PAD",    0,   15.f,  1.00f, 0.10f, 0.50f, 0.40f, 0.60f, true  },
} };
// clang-format on

template <typename Table> const auto& clampedRow(const Table& table, int index)
{
    // Clamped as an int before the cast, since a negative index cast first would become a huge
    // size_t: in the 11-row table -1 gives row 0 and 50 gives row 10.
    return table[size_t(std::clamp(index, 0, int(table.size()) - 1))];
}
} // namespace

std::span<const TimeLabPreset> timeLabPresets() noexcept { return timeLabTable; }
std::span<const SpaceLabPreset> spaceLabPresets() noexcept { return spaceLabTable; }

// The filter positions are exponents: QUARTER AMBIENT's hiCut 0.50 gives 1000 * 20^0.5, about 4472
// Hz, and its loCut 0.20 gives 20 * 50^0.2, about 44 Hz. Time and note are both written whatever
// sync is, so neither is left over from an earlier preset.
void applyTimeLabPreset(const ParameterSetter& set, int index)
{
    const auto& p = clampedRow(timeLabTable, index);
    set("tlSync", p.sync ? 1.0f : 0.0f);
    set("tlTime", p.timeMs);
    set("tlNote", float(p.note));
    set("tlFb", p.feedback);
    set("tlMix", p.mix);
    set("tlMod", p.mod);
    set("tlHiCut", 1000.0f * std::pow(20.0f, p.hiCut));
    set("tlLoCut", 20.0f * std::pow(50.0f, p.loCut));
    set("tlPingPong", p.pingPong ? 1.0f : 0.0f);
    set("tlWidth", p.width * 100.0f);
    set("tlOn", 1.0f);
}

// slFreeze is written for unfrozen rows too, so choosing HALL after FROZEN PAD releases the
// freeze. HALL's preDelay 0.08 becomes 20 ms.
void applySpaceLabPreset(const ParameterSetter& set, int index)
{
    const auto& p = clampedRow(spaceLabTable, index);
    set("slAlgo", float(p.algorithm));
    set("slDecay", p.decay);
    set("slSize", p.size);
    set("slPre", p.preDelay * 250.0f);
    set("slMix", p.mix);
    set("slDamp", p.damping);
    set("slMod", p.modulation);
    set("slFreeze", p.freeze ? 1.0f : 0.0f);
    set("slOn", 1.0f);
}

ParameterSetter applyPresetSetter(juce::AudioProcessorValueTreeState& tree)
{
    // Captures the tree by reference, so the tree must outlive the setter and its copies.
    return [&tree](const juce::String& id, float plainValue) {
        auto* p = tree.getParameter(id);
        if (p == nullptr)
            return;
        p->beginChangeGesture();
        // Sent even when the parameter already holds the value, unlike applyParameterTargets.
        p->setValueNotifyingHost(p->convertTo0to1(plainValue));
        p->endChangeGesture();
    };
}

} // namespace virn
