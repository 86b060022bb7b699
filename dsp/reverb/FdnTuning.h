#pragma once

namespace virn::dsp
{

// Voicing constants of a delay-network reverb section. The initial values are the default
// section's; counts are read through their whole part and clamped where they are used.
struct FdnTuning
{
    float t60 = 22.0f;   // input core middle band T60 (s), at least 0.1
    float t60Lo = 8.0f;  // low band T60 (s)
    float loHz = 250.0f; // low/middle crossover
    float t60Hi = 6.0f;  // high band T60 (s)
    float hiHz = 3000.0f;
    float sizeMs = 70.0f;
    float diff = 0.7f; // diffuser coefficient
    float mod = 0.0f;  // line modulation depth, tenths of a millisecond
    float modHz = 0.35f;
    float reg = 0.5f;  // regeneration gain
    float reK = 0.15f; // feedback core's share of the shimmer feed
    float shHp = 250.0f;
    float shLp = 6000.0f;
    float preLp = 3000.0f;
    float preHp = 120.0f;
    float regLp = 6000.0f;
    float inHp = 150.0f;
    float inLp = 12000.0f;
    float out = 1.0f;
    float sOut = 1.0f;
    float outLp = 0.0f; // 0 or less: 16000
    float preLpStages = 2.0f;
    float softenAtkMs = 0.0f;
    float softenRelMs = 300.0f;
    float width = 1.0f;
    float lim = 0.5f;
    float feedExpMs = 0.0f;
    float spare = 400.0f;
    float t60S = 0.0f; // above 0: feedback core middle band T60, its other bands scaled alike
    float decayFloorS = 0.0f;
    float feedExpPow = 0.5f;
    float preDlyMs = 0.0f;
    float preDlyBMs = -1.0f;
    float inSh = 0.0f;
    float hallG = 1.0f;
    float capR = 0.0f;
    float capMs = 250.0f;
    float holdMs = 0.0f;
    float onsetRatio = 4.0f;
    float holdLevel = 0.0f;
    float duckLevel = 1.0f;
    float duckRelMs = 2000.0f;
    float specMode = 0.0f;
    float specTonalHz = 0.0f;
    float bloomMs = 0.0f;
    float bloomFloor = 0.0f;
    float bloomCurve = 1.0f;
    float bloomDropDb = 0.0f;
    float specWinMs = 0.0f;
    float uSh = 1.0f;
    float swellS = 0.0f;
    float hiHzB = 0.0f;
    float t60HiB = 0.0f;
    float uOut = 1.0f;
    float smearMs = 0.0f;
    float smearP = 0.5f;
    float smearN = 3.0f;
    float secN = 0.0f;
    float vibHz = 5.5f;
    float vibC = 22.0f;
    float secDrift = 6.0f;
    float body = 1.0f;
    float secW = 1.0f;
    float grain = 0.0f;
    float grainMs = 90.0f;
    float grainJit = 0.35f;
    float grainN = 4.0f;
};

} // namespace virn::dsp
