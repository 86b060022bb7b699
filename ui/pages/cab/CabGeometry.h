#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <optional>

// Where the CABINET page draws its cabinets, microphones, distance markers and IR-EQ handles,
// and what lies under a point. The painters and the mouse handlers both call these, so what is
// drawn and what is hit agree. Page coordinates of the 1280 x 720 canvas. Pure functions.
namespace virn::ui::cabgeo
{

// Maps the 800 x 720 cab-image space onto the page: page = image x scale + offset.
struct CabTransform
{
    float scale = 0.6f, offsetX = 168.0f, offsetY = 2.0f;
    juce::Point<float> apply(juce::Point<float> p) const { return { p.x * scale + offsetX, p.y * scale + offsetY }; }
};

// The drawing a cab is shown with: its type, or one of the two bass cabinets.
enum class Drawing
{
    cab4x12,
    cab2x12,
    cab1x12,
    bass8x10,
    bass4x10
};

int clampType(float typeValue); // a choice value as a cab type 0..2
Drawing drawingFor(int cabType, bool bassCab, bool bass4x10);
bool isBass(Drawing d);

// The cabinet body inside the cab image, by type.
juce::Rectangle<float> cabImageRect(int cabType);
// Single view {0.6, 168, 2}; dual view: each body on y 388, centred on x 214 (CAB A) or 602.
CabTransform cabTransform(bool dual, int cab, int cabType);
juce::Rectangle<float> cabRect(bool dual, int cab, int cabType);
juce::Rectangle<float> cabHitArea(bool dual, int cab, int cabType); // grown by 6 px
juce::Rectangle<float> cabLabelArea(int cab);                       // the plate under a dual-view cab
float cabZoom(const CabTransform& t);                               // scale / 0.6

// The speaker centre a mic aims at, in cab-image coordinates.
juce::Point<float> micAnchor(Drawing d, int mic);
// The capsule tip inside each mic sprite (y 682 in every sprite), by voice 0..8 and side.
float spriteTipX(int voice, int mic);
constexpr float spriteTipY = 682.0f;

// One cab's mics as a painter or hit test sees them.
struct MicScene
{
    CabTransform transform;
    Drawing drawing = Drawing::cab4x12;
    std::array<float, 2> pos { 0.0f, 0.0f };       // "Pos", 0..1
    std::array<float, 2> shownDist { 0.0f, 0.0f }; // drawn distance fraction 0..1
    std::array<int, 2> voice { 0, 0 };
    bool mic2Grabbable = true;
};

float posPixelsPerUnit(Drawing d); // 52 for a bass drawing, 100 otherwise (image px)
juce::Point<float> micPoint(const MicScene& s, int mic);
juce::Point<float> micBodyPoint(const MicScene& s, int mic);
float micSpriteScale(const MicScene& s, int mic);

// The sprite's alpha (0..255) at an image pixel, -1 outside the image; for the sprite test.
using SpriteAlpha = std::function<int(int voice, int mic, int column, int row)>;
// The mic under p (mic 2 wins where they overlap), or -1.
int hitMic(const MicScene& s, juce::Point<float> p, float bodyRadius, float capsuleRadius, const SpriteAlpha* sprite);
// The dual-view cab under p (its hit area or label plate), CAB A first; -1 when none.
int hitCab(bool dual, const std::array<int, 2>& cabTypes, juce::Point<float> p);

// The MIC DISTANCE view's markers, the capsule's front on the scale: x 126 (grille) .. 488
// (12 in), y 560 / 586.
juce::Point<float> distMarkerPoint(int mic, float fraction);
float distFractionAt(float x);
int hitDistMarker(int leftView, const std::array<float, 2>& fractions, juce::Point<float> p);

// The IR EQ view's axes: 20 Hz .. 20 kHz over 342 px from x 44 (+376 for mic 2); 3 px per dB.
float eqGraphX(int mic, float hz);
float eqGraphY(float db);
float eqFrequencyAt(int mic, float startHz, float dx); // a handle grabbed at startHz moved by dx

// Handle positions of the two mics (none where the EQ is off); the nearest inside the radius.
using EqHandlePoints = std::array<std::array<std::optional<juce::Point<float>>, 5>, 2>;
struct EqHandleRef
{
    int mic = -1, band = -1;
    bool operator==(const EqHandleRef&) const = default;
};
EqHandleRef hitEqHandle(int leftView, const EqHandlePoints& handles, juce::Point<float> p, bool touch);
juce::Rectangle<int> eqPanelArea(int mic);

// The distances a dragged mic snaps to; of two equally near the smaller wins.
float snapToDistancePoint(float inches);
// The next snap point below (direction < 0) or above the distance; the end points stay.
float nextSnapPoint(float inches, int direction);
// A drag's distance: clamped to 0..12, then 0.1 in steps when fine, else a snap point.
float dragDistance(float inches, bool fine);
// Pos after a sideways drag of dx page px (outward raises it), clamped to 0..1.
float draggedPos(float startPos, float dx, int mic, Drawing d, float scale);
// Dist after a vertical drag of dy page px (down moves away): 7 px per inch at zoom 1.
float draggedDistInches(float startInches, float dy, float zoom, bool fine);

} // namespace virn::ui::cabgeo
