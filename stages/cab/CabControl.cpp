/*
 * Each push copies the current parameters and rig properties into both cabinets, the cab stage and
 * the voicing. Most values are simply set again every time, while auto-align is acted on only when
 * it differs from the value remembered from the last push. Flags for the stage and the voicing go
 * through atomics, and an auto-align change is made under the cabinet's own lock.
 */
#include "stages/cab/CabControl.h"

#include "params/ParameterIds.h"
#include "stages/cab/CabStage.h"
#include "stages/cab/PostCabVoicing.h"

namespace virn
{

CabControl::CabControl(juce::AudioProcessorValueTreeState& p, CabSim& a, CabSim& b, CabStage& s, PostCabVoicing& v)
    : params(p), cabA(a), cabB(b), stage(s), voicing(v)
{
}

float CabControl::plain(const juce::String& id, float fallback) const
{
    // The lookup gives null for an id the parameter tree doesn't hold; the caller's fallback then
    // applies.
    if (auto* raw = params.getRawParameterValue(id))
        return raw->load();
    return fallback;
}

void CabControl::push(const CabMicTones& tones)
{
    const auto& state = params.state;
    stage.cabSumLows.store(bool(state.getProperty("cabSumLows", false)));
    stage.cabCleanLows.store(bool(state.getProperty("cabCleanLows", false)));
    // A rig without this property gets 2; the stage takes values below 2 as the legacy level
    // match.
    stage.cabMatchV.store(int(state.getProperty("cabMatchV", 2)));
    stage.cabMirrorA.store(bool(state.getProperty("cabMirrorA", false)));
    voicing.cabVoiceWanted.store(bool(state.getProperty("cabVoice", false)));
    voicing.rigVoicingWanted.store(juce::jlimit(0, 20, int(state.getProperty("hgVoice", 0))));

    cabA.setCabType(static_cast<int>(plain("cabType", 0.0f)));
    const bool alignA = plain("cabAutoAlign", 1.0f) > 0.5f;
    if (alignA != autoAlignA)
    {
        // The flag and the realignment share one hold of the lock, so other holders of it never
        // see one without the other.
        autoAlignA = alignA;
        const juce::ScopedLock lock(cabA.cabLock);
        cabA.autoAlignOn.store(alignA);
        cabA.autoAlign();
    }
    for (int mic = 0; mic < 2; ++mic)
    {
        // Without a voice parameter the mic keeps its present model; no fallback is pushed.
        if (auto* voice = params.getRawParameterValue(micParamId(mic, "Voice")))
            cabA.setMicVoice(mic, juce::roundToInt(voice->load()));
        cabA.setMicTone(mic, tones.cabA[mic]);
    }

    // Off while the second mic is unused. Since autoAlignB starts true, a first push in that state
    // still switches the alignment off.
    const bool alignB = tones.cabBSecondMic && plain("cabBMicAutoAlign", 1.0f) > 0.5f;
    if (alignB != autoAlignB)
    {
        autoAlignB = alignB;
        const juce::ScopedLock lock(cabB.cabLock);
        cabB.autoAlignOn.store(alignB);
        cabB.autoAlign();
    }
    cabB.setCabType(juce::jlimit(0, 2, static_cast<int>(plain("cabBType", 1.0f))));
    cabB.setMicVoice(0, juce::roundToInt(plain("cabBVoice", 1.0f)));
    cabB.setMicTone(0, tones.cabB[0]);
    if (tones.cabBSecondMic)
    {
        cabB.setMicVoice(1, juce::roundToInt(plain(cabBMicParamId(1, "Voice"), 0.0f)));
        cabB.setMicTone(1, tones.cabB[1]);
    }
}

} // namespace virn
