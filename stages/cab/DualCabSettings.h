#pragma once

#include "params/ParamRef.h"

namespace virn
{

// One consistent snapshot of the dual-cab (cab B) settings, with the pan that combines
// cab B's own pan and its two mics' pans.
struct DualCabSettings
{
    bool cabBOn = false;
    bool cabAInvert = false;
    bool cabBInvert = false;
    bool autoAlign = true;
    bool autoLevel = true;
    bool loudnessMatch = true;
    bool stereo = true;
    float cabALevelDb = 0.0f;
    float cabBLevelDb = 0.0f;
    float cabBPan = 0.0f;
    float cabAPan = 0.0f;
    float alignMs = 0.0f;
    float blend = 0.5f;
    float mic1LevelDb = 0.0f;
    float mic1Position = 0.35f;
    bool mic1IrOn = true;
    bool mic1On = true;
    bool mic2On = false;
    bool mic2IrOn = true;
    bool mic1Invert = false;
    bool mic2Invert = false;
    float mic2LevelDb = -2.0f;
    float mic2Position = 0.55f;
    float micBlend = 0.5f;
    float mic1AlignMs = 0.0f;
    float mic2AlignMs = 0.0f;
};

// The parameters the snapshot reads, resolved once; a parameter the layout lacks takes the
// snapshot's default.
class DualCabParams
{
public:
    explicit DualCabParams(const ParamResolver& resolver);

    // Any thread: single float loads, no locks. mirrorA is the rig flag "cabMirrorA".
    void read(DualCabSettings& out, bool mirrorA) const noexcept;

private:
    ParamRef cabBOn, cabAInv, cabBInv, cabBAutoAlign, cabBAutoLevel, cabBMatch, cabStereo, cabALevel, cabBLevel,
        cabBPan, cabBAlign, cabBBlend, m1Level, cabBPos, cabBIrOn, m1On, m2On, m2IrOn, m1Inv, m2Inv, m2Level, m2Pos,
        micBlend, m1Align, m2Align, m1Pan, m2Pan;
};

} // namespace virn
