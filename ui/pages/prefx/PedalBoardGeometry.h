#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace virn::ui
{

// Where the PRE FX board puts its pedals on the 1280 x 720 page canvas. The upper row holds the
// seven built-in pedals (codes 0..6 of the pedal order) in play order; the lower row, wider than
// the page and scrolled sideways, holds REDSHIFT, SINGULARITY, the four FX-loop pedals in loop
// order and the capture slots that are shown. Plain values and pure functions, so the painter,
// the drags, the control layout and the tests share one set of rules. Any thread.
struct PedalBoardGeometry
{
    // Lower-row element ids.
    static constexpr int magnetarId = -1, miraId = 100, spinarId = 101, stardustId = 102, redshiftId = 103,
                         singularityId = 104;
    static constexpr float upperTop = 12.0f, upperBottom = 294.6f;
    static constexpr float faceWidth = 198.0f, faceHeight = 282.6f;
    static constexpr float lowerTop = 310.6f;
    static constexpr float magnetarWidth = 539.0636f;
    static constexpr float offscreenX = -2000.0f;

    std::array<int, 7> builtinOrder { 0, 1, 2, 3, 4, 5, 6 }; // pedal codes, left to right
    std::array<int, 4> postOrderCache { 0, 1, 2, 3 };        // loop codes 0 MAGNETAR .. 3 STARDUST
    float lowerScroll = 0.0f;                                // px, never below 0
    std::array<float, 7> slideOffset {};                     // by pedal code, while pedals glide
    std::array<bool, 4> slotLoaded {};                       // capture slots that hold a capture

    static float bodyWidth(int code) { return code == 4 ? 135.6f : 181.2f; }
    static float faceMargin(int code) { return code == 4 ? 31.2f : 8.4f; }
    // The slot of a code in the factory order: the reference the controls were laid out for.
    static float defaultSlotX(int code);
    // The id of a loop pedal from its loop code, and back.
    static int loopElementId(int postCode);
    static int loopCodeOfElement(int id);

    float pedalSlotX(int code) const;
    int roundedSlide(int code) const; // halves away from zero
    juce::Rectangle<float> upperBody(int code) const;
    juce::Rectangle<float> upperFace(int code) const;
    juce::Rectangle<int> gripBounds(int code) const;

    // Slot 0 always; a further slot while it holds a capture or is the first empty one.
    bool slotShown(int slot) const;
    int firstEmptySlot() const; // -1 when all four hold a capture
    float lowerRowWidth() const;
    float lowerRowStart() const;
    juce::Rectangle<float> elementRect(int id) const;
    // The part of an element that answers the pointer: the pedal's body inside its face art,
    // which casts a shadow past the body. Neighbours' faces overlap by 13.8 px, their bodies
    // never do, so a point belongs to at most one element. MAGNETAR answers over its whole face.
    juce::Rectangle<float> elementBody(int id) const;
    // lowerScroll clamped to the row's ends.
    float clampedScroll() const;

    // The built-in pedal whose body holds a page point, or -1 (the caller decides first whether
    // a child control is under the point).
    int upperPedalAt(juce::Point<float> p) const;
    // 4 REDSHIFT, 5 SINGULARITY, 0..3 a capture slot that holds a capture, or -1.
    int lowerItemAt(juce::Point<float> p) const;
    // The capture slot (shown or not) whose body holds the point, or -1.
    int captureSlotAt(juce::Point<float> p) const;
    int postPedalAt(juce::Point<float> p) const;
    // The boundary between upper-row bodies nearest to x, 0..7 (ties to the lower index).
    int upperInsertionIndex(float x) const;
    // The boundary between loop pedals nearest to x, 0..4, or -1 when y is off the lower row.
    int lowerInsertionIndex(float x, float y) const;

    // SINGULARITY's art mapping: its photo is 1728 x 2304 px with the body centre at (864, 1113).
    struct SingularityPlace
    {
        juce::Rectangle<int> bounds;
        juce::Point<float> centre;
        float scale = 0.0f;
    };
    // Knob 0..6 (LEVEL, FUZZ, TONE, CIRCUIT, BIAS, TEMP, GATE), or 7 for the footswitch.
    SingularityPlace singularityPlace(int index) const;
};

} // namespace virn::ui
