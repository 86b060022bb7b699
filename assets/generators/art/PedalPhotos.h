#pragma once

// The PRE FX board's pedal photographs and what each is drawn from: the places of its knobs,
// footswitch, lamp and buttons in its face's design units (the page's face table), its paint and
// its name. A photo is drawn at twice the design size on a near-black ground.
#include "ArtKit.h"

#include <array>
#include <vector>

namespace art
{

struct PedalPhotoSpec
{
    juce::String file;      // without extension: <file>.jpg
    juce::String patchFile; // without extension; empty: <file>_ledoff.png
    float artWidth = 330.0f, artHeight = 471.0f;
    Rectangle<float> body { 16.0f, 4.0f, 298.0f, 463.0f };
    float corner = 16.0f;
    Colour paint;
    std::uint32_t seed = 0;
    std::array<Point<float>, 6> knobs {};
    int knobCount = 0;
    float knobRadius = 0.0f;
    Point<float> foot;
    float footRadius = 0.0f;
    Point<float> lamp;
    Point<int> lampPatch; // top-left of the 32-unit square the page patches with the lamp dark
    Colour lampColour { 0xffff3b2f };
    std::array<Point<float>, 4> buttons {};
    std::array<float, 4> buttonRadius {};
    int buttonCount = 0;
    Rectangle<float> window; // a display window, when the face has one
    int lampRowCount = 0;
    Point<float> lampRowStart;
    float lampRowStep = 0.0f;
    juce::String name;
    float nameY = 0.0f, nameHeight = 17.0f;
    Colour nameInk { 0xfff2efe8 };
};

std::vector<PedalPhotoSpec> pedalPhotoSpecs();
// The photo with the lamp lit, 2 device pixels per unit on the near-black ground.
Image paintPedalPhoto(const PedalPhotoSpec& spec);
// The 32 x 32 square of the photo at the lamp patch, the lamp dark, one pixel per unit.
Image paintPedalLampPatch(const PedalPhotoSpec& spec);

// SINGULARITY: the whole pedal in its 1728 x 2304 picture space (drawn at half that resolution)
// with the lamp lit or dark, and its seven knobs cut out at full resolution, each in its box of
// that space with the pointer at twelve o'clock (LEVEL, FUZZ, TONE, CIRCUIT, BIAS, TEMP, GATE).
Image paintSingularityPhoto(bool lit);
Image paintSingularityKnob(int index);
extern const char* const singularityKnobFiles[7];

} // namespace art
