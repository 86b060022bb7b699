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

} // namespace art
