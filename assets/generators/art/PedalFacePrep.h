#pragma once

// The pedal board's faces as the PRE FX page draws them, made from the photographs once, here:
// each photo goes through the JPEG it used to be embedded as, is cut out of its dark backdrop with
// a soft drop shadow, has its printed knobs painted out where the page draws live ones, and
// (CEPHEID) has its switch reflection repainted. The page only decodes the result.
#include "ArtKit.h"
#include "PedalPhotos.h"

namespace art
{

// The prepared face of one photo: <spec.file>_face.png.
juce::String preparedFaceFile(const PedalPhotoSpec& spec);
Image paintPreparedFace(const PedalPhotoSpec& spec);
// A face goes out as PNG exactly: a PNG holds straight colour, and the framework's writer divides
// by alpha in a way its reader does not always undo, a step off in one shadow pixel of ten. The
// page must draw the very pixels it used to prepare itself.
bool writeExactPng(const Image& image, const juce::File& file);

// The steps, pure image functions that read one image and return a new one.

// Removes the dark backdrop the pedal was photographed on (whatever dark area reaches the
// border) and lays a soft drop shadow under the pedal instead. A null image gives a null image.
Image cutOutPedalPhoto(const Image& photo);

// Paints the photographed knobs out of the enclosure and repairs the narrow bright streaks a
// knob's edge leaves. Knob positions are in the face's art units, scaled by photo width /
// artWidth. A radius or art width of 1 or less, or a null photo, returns the photo unchanged.
Image removePhotoKnobs(Image photo, const float* knobX, int knobCount, float knobY, float knobRadius, float artWidth);

// CEPHEID's photo carries a bright reflection under its DEEP switch; this repaints it from the
// enclosure 78 px to its left. Works on a copy; only x 272..380, y 486..630 can change.
Image retouchCepheidPhoto(const Image& photo);

} // namespace art
