#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// Registration of one view of the layered knob art, in image pixels.
struct KnobLayerGeometry
{
    float pivotX, pivotY, capRadius, skirtRadius, width, height;
};

// Views m16, m8, 0, p8, p16 (index 0 to 4).
extern const KnobLayerGeometry knobLayerGeometry[5];

// Shadow, body and rotated pointer; the art holds a knob of radius 240 image pixels.
void drawBlackKnob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle);
void drawCycKnob(juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

// The black knob at radius 23, body and shadow resampled to the exact device-pixel size.
void drawBlackKnobPixelExact(juce::Graphics& g, juce::Point<float> centre, float angle);

// The layered knob (finish from VIRN_BIGKNOB, mount from VIRN_DAVODO); returns where the pointer
// pivot landed after pixel snapping, or the centre when nothing was drawn.
juce::Point<float> drawLayeredKnob(juce::Graphics& g, juce::Slider& slider, juce::Point<float> centre, float angle,
                                   int view, bool davodoMount);

// Image pixels to logical pixels from the component's "skirt" or "capR"; 0 when unknown.
float getKnobCapScale(juce::Component& component, const KnobLayerGeometry& record);

// The source resampled (Lanczos, a = 2) to exactly width x height; cached per source and size.
juce::Image resampleKnobLayer(const juce::Image& source, int width, int height);

int knobFinishVariant();
int knobDavodoVariant();

} // namespace virn::ui
