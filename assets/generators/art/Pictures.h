#pragma once

#include "ArtKit.h"

namespace art
{

Image paintStrip(int w, int h);
Image paintWell(int w, int h);
Image paintButtonFace(int w, int h, bool down);
Image paintFaderSlot(int w, int h);
Image paintFaderCap(int w, int h);
Image paintBxFaderCap(int w, int h);
Image paintLed(int size, Colour colour, bool on);
Image paintPlate(int w, int h);

Image paintBlackKnobBase();
Image paintBlackKnobPointer();
Image paintBlackKnobShadow();
Image paintCycKnobBase();
Image paintCycKnobPointer();
Image paintCycKnobShadow();
Image paintLayeredBase(int size, int view, int finish, std::uint32_t seed);
Image paintLayeredPointer(int size, int finish);
Image paintDavodoBase(int variant);
Image paintFilmStrip(int frame, bool white, float centreX, float centreY);

Image paintBatSide(bool up, bool tight);
Image paintBatFront(int which);
Image paintLeverMid();

// Capsule tips of each voice's side views (first and second microphone) and the sprite size.
struct MicSpriteSpec
{
    int tipX1, tipX2, width, height;
};
extern const MicSpriteSpec micSprites[9];
Image paintMicThumb(int voice);
Image paintMicSprite(int voice, int side);
// The MIC DISTANCE view's side views, three device pixels per design pixel: a mic facing left
// (design 96 x 34, capsule front at x 2, axis at y 17) and the cabinet cut through its speaker
// (design 96 x 168, baffle front at x 92, speaker axis at y 69).
Image paintMicSide(int voice);
Image paintCabSide();

// The amp faces of the AMP page (1280 x 720 design pixels), at k = 1 or 2 device pixels each.
enum class AmpFace
{
    nebula,
    vega,
    betelgeuse,
    capture,
    virivu,
    rovavurad
};
Image paintAmpFace(AmpFace face, int k);

// Pilot jewels: 55 px at 1x, with the optical centre at (27.4, 27.9) (54.9, 55.7 at 2x).
enum class JewelKind
{
    nebula,
    vega,
    betelgeuse,
    capture
};
Image paintJewel(JewelKind kind, bool lit, int k);
// The BRIGHT bat switch of a face in its nut, on a transparent ground (100 x 100).
Image paintBrightSwitch(JewelKind face);

// The EQ page: the 9-band face and the TEN plate (1280 x 720), the band caps (31 x 71).
Image paintEqFace();
Image paintEqCap(bool on);
Image paintTenPlate();

// The tuner panel's face, 760 x 300 at 1x.
Image paintTunerPlate(int k);

// The pedal board's slate backdrop (1280 x 720).
Image paintBoardSlate();

// Cabinet photos in their 800 x 720 image space (k = 2 doubles it).
enum class CabPhoto
{
    cab4x12,
    cab2x12,
    cab1x12,
    virivu810,
    bass410
};
Image paintCabPhoto(CabPhoto cab, int k);

} // namespace art
