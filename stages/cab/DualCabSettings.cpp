/*
 * Turns the host-side parameters for cab B into one plain settings struct per call. The parameter
 * references are resolved once in the constructor, so read() only loads values and substitutes a
 * fallback where a parameter does not exist. Most fields are copied straight over; the two cab
 * pans are derived at the end, cab A's from the finished cab B pan.
 */
#include "stages/cab/DualCabSettings.h"

#include <algorithm>
#include <cmath>

namespace virn
{

DualCabParams::DualCabParams(const ParamResolver& r)
    : cabBOn(resolveParam(r, "cabBOn")), cabAInv(resolveParam(r, "cabAInv")), cabBInv(resolveParam(r, "cabBInv")),
      cabBAutoAlign(resolveParam(r, "cabBAutoAlign")), cabBAutoLevel(resolveParam(r, "cabBAutoLevel")),
      cabBMatch(resolveParam(r, "cabBMatch")), cabStereo(resolveParam(r, "cabStereo")),
      cabALevel(resolveParam(r, "cabALevel")), cabBLevel(resolveParam(r, "cabBLevel")),
      cabBPan(resolveParam(r, "cabBPan")), cabBAlign(resolveParam(r, "cabBAlign")),
      cabBBlend(resolveParam(r, "cabBBlend")), m1Level(resolveParam(r, "cabBm1Level")),
      cabBPos(resolveParam(r, "cabBPos")), cabBIrOn(resolveParam(r, "cabBIrOn")), m1On(resolveParam(r, "cabBm1On")),
      m2On(resolveParam(r, "cabBm2On")), m2IrOn(resolveParam(r, "cabBm2IrOn")), m1Inv(resolveParam(r, "cabBm1Inv")),
      m2Inv(resolveParam(r, "cabBm2Inv")), m2Level(resolveParam(r, "cabBm2Level")), m2Pos(resolveParam(r, "cabBm2Pos")),
      micBlend(resolveParam(r, "cabBMicBlend")), m1Align(resolveParam(r, "cabBm1Align")),
      m2Align(resolveParam(r, "cabBm2Align")), m1Pan(resolveParam(r, "cabBm1Pan")), m2Pan(resolveParam(r, "cabBm2Pan"))
{
}

namespace
{
bool flag(const ParamRef& p, bool fallback) noexcept { return p.exists ? p.on() : fallback; }
float value(const ParamRef& p, float fallback) noexcept { return p.exists ? p.get() : fallback; }
// Snaps tiny values to exactly zero, because DualCabStage::process() compares mic 1's alignment
// with 0.0f to choose its single-mic path.
float small(float v) noexcept { return std::abs(v) < 1e-4f ? 0.0f : v; }
} // namespace

void DualCabParams::read(DualCabSettings& out, bool mirrorA) const noexcept
{
    // These fallbacks repeat the member defaults of DualCabSettings, so a default has to be
    // changed in both places.
    out.cabBOn = flag(cabBOn, false);
    out.cabAInvert = flag(cabAInv, false);
    out.cabBInvert = flag(cabBInv, false);
    out.autoAlign = flag(cabBAutoAlign, true);
    out.autoLevel = flag(cabBAutoLevel, true);
    out.loudnessMatch = flag(cabBMatch, true);
    out.stereo = flag(cabStereo, true);
    out.cabALevelDb = value(cabALevel, 0.0f);
    out.cabBLevelDb = value(cabBLevel, 0.0f);
    out.cabBPan = value(cabBPan, 0.0f);
    out.alignMs = value(cabBAlign, 0.0f);
    out.blend = value(cabBBlend, 0.5f);
    out.mic1LevelDb = small(value(m1Level, 0.0f));
    out.mic1Position = value(cabBPos, 0.35f);
    out.mic1IrOn = flag(cabBIrOn, true);
    out.mic1On = flag(m1On, true);
    out.mic2On = flag(m2On, false);
    out.mic2IrOn = flag(m2IrOn, true);
    out.mic1Invert = flag(m1Inv, false);
    out.mic2Invert = flag(m2Inv, false);
    out.mic2LevelDb = value(m2Level, -2.0f);
    out.mic2Position = value(m2Pos, 0.55f);
    out.micBlend = value(micBlend, 0.5f);
    out.mic1AlignMs = small(value(m1Align, 0.0f));
    out.mic2AlignMs = small(value(m2Align, 0.0f));

    const float p1 = value(m1Pan, 0.0f), p2 = value(m2Pan, 0.0f);
    if (std::abs(p1) > 1e-4f || std::abs(p2) > 1e-4f)
    {
        float w1 = 0.0f, w2 = 0.0f;
        if (out.mic1On && out.mic2On)
        {
            // Both mics weigh 1 at a blend of 0.5, and moving away from the middle lowers only the
            // other mic. At 0.75 the weights are 0.5 and 1, so mic pans of -0.6 and 0.9 average to
            // (-0.3 + 0.9) / 1.5 = 0.4; a cab pan of 0.2 then gives 0.6.
            w1 = std::max(0.0f, std::min(2.0f * (1.0f - out.micBlend), 1.0f));
            w2 = std::max(0.0f, std::min(2.0f * out.micBlend, 1.0f));
        }
        else if (out.mic1On)
            w1 = 1.0f;
        else if (out.mic2On)
            w2 = 1.0f;
        // With both mics off the weights are zero, so the division is skipped and cab B's own pan
        // stands.
        if (w1 + w2 > 1e-6f)
            out.cabBPan = std::clamp((w1 * p1 + w2 * p2) / (w1 + w2) + out.cabBPan, -1.0f, 1.0f);
    }
    // Must come after the mic pans are folded in, so that cab A mirrors the combined position: 0.6
    // for cab B gives -0.6 here.
    out.cabAPan = mirrorA ? -out.cabBPan : 0.0f;
}

} // namespace virn
