#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace virn::ui
{

// How the look draws a knob or a fader.
enum class KnobShape
{
    plain,   // the flat knob with its value ring
    arc,     // a skirted knob with an arc
    amp,     // an amp face's chicken-head knob
    bxKnob,  // the VIRIVU BX face's knob
    bxFader, // the VIRIVU BX face's EQ fader
};

// The looks a page gives a knob or a fader beyond the slider's own settings. Every field may be
// left empty; the look then draws its default (named beside the field).
struct KnobStyle
{
    std::optional<KnobShape> shape;                  // plain
    std::optional<juce::Colour> accent;              // ffffae42
    std::optional<bool> unlit;                       // lit; unlit draws the dimmed accent
    std::optional<bool> bipolar;                     // the value arc starts at the left end
    std::optional<bool> sprite;                      // no knob body: a pointer line inside the ring
    std::optional<bool> knurl;                       // a flat body under sprite; knurl draws the layered knob pictures
    std::optional<juce::Point<double>> centre;       // the middle of the slider's bounds
    std::optional<double> skirt;                     // from the slider's size
    std::optional<double> capRadius;                 // from the sprite's layers
    std::optional<double> capScale;                  // 1: a fader's full-size cap
    std::optional<double> ringPad;                   // 6 pixels between skirt and ring
    std::optional<double> ringThickness;             // a tenth of the skirt, 2 to 3.2 pixels
    std::optional<double> ringRadius;                // skirt plus pad, around the knob's centre
    std::optional<juce::Point<double>> ringCentre;   // with ringRadius: from the slider's top left
    std::optional<double> glowScale;                 // 1
    std::optional<int> view;                         // 0: a sprite knob seen from the front
    std::optional<bool> davodoMount;                 // no mount under the knob
    std::optional<int> hardware;                     // 0: no amp hardware knob
    std::optional<bool> whiteStrip, vegaStrip;       // no film-strip knob
    std::optional<bool> betel46, cycKnob, blackKnob; // the amp face's own knob art
    std::optional<int> thumbRadius;                  // from the slider's width
    std::optional<int> singularityKnob;              // 0: the SINGULARITY pedal's first knob
    std::optional<double> singularityScale;          // 1
};

// The style a knob carries; empty fields where it carries none.
KnobStyle knobStyle(const juce::Component& knob);
// Gives a knob its style, whole: fields left empty are taken off it.
void setKnobStyle(juce::Component& knob, const KnobStyle& style);

// Changes some fields of a knob's style and keeps the others.
template <typename Change> void editKnobStyle(juce::Component& knob, Change&& change)
{
    auto style = knobStyle(knob);
    change(style);
    setKnobStyle(knob, style);
}

} // namespace virn::ui
