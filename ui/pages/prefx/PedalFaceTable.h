#pragma once

namespace virn::ui
{

// The printed layout of one pedal photograph in its own design units: 330 x 471 for an upright
// face, 660 x 346 for a wide one (the photographs are stored at twice that size). The page lays
// its live controls over these points, the photo preparation erases the printed knobs at them.
struct PedalFace
{
    float width, height;
    int knobCount;
    float knobX[6];
    float knobY, knobRadius;
    float footX, footY, footRadius;
    float ledX, ledY;
    int ledPatchX, ledPatchY;
    float titleY;
};

// Rows 0..6: HORIZON, PULSAR, VIRIVU, ORBIT, CEPHEID, CAPTURE, MAGNETAR. NEUTRON uses the ORBIT
// row; MIRA, SPINAR, STARDUST and REDSHIFT the PULSAR row.
enum PedalFaceRow
{
    horizonFace = 0,
    pulsarFace = 1,
    virivuFace = 2,
    orbitFace = 3,
    cepheidFace = 4,
    captureFace = 5,
    magnetarFace = 6
};

extern const PedalFace pedalFaceTable[7];
extern const PedalFace crescentFace;

} // namespace virn::ui
