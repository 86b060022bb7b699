/*
 * Carries cabinet settings from the parameter tree to the two cabinet simulators, the cab stage
 * and the voicing. push() first copies flags kept as state properties, then sets type, alignment,
 * voice and tone for each cabinet, and last decides whether the dual-cab statistics are out of
 * date. micTone() gathers one microphone's full settings, both for handing over and for that
 * comparison. The simulators, stage and voicing are held by reference and must outlive this
 * object.
 */
#include "processor/CabControl.h"

#include "engines/SpeakerRecognition.h"
#include "processor/CabStage.h"
#include "processor/ParameterIds.h"
#include "processor/PostCabVoicing.h"

#include <cmath>

namespace virn
{

namespace
{
// Speaker choices 1..7 of the cabinet pages, as speaker codes.
constexpr int speakerChoiceCodes[] = { 1, 7, 5, 3, 0, 11, 13 };

// Choices 0, 1 and 2 mean 4, 8 and 16 ohms; values outside are taken to the nearest end.
int ohmsOfChoice(float choice) noexcept
{
    const int index = static_cast<int>(choice);
    return index <= 0 ? 4 : (index == 1 ? 8 : 16);
}
} // namespace

CabControl::CabControl(juce::AudioProcessorValueTreeState& p, CabSim& a, CabSim& b, CabStage& s, PostCabVoicing& v)
    : params(p), cabA(a), cabB(b), stage(s), voicing(v)
{
}

float CabControl::plain(const juce::String& id, float fallback) const
{
    // The tree returns null for an ID it does not hold, and the fallback then stands in.
    if (auto* raw = params.getRawParameterValue(id))
        return raw->load();
    return fallback;
}

int CabControl::speakerCodeOfChoice(int choice) const noexcept
{
    // Choice 0 gives -1, meaning no speaker chosen. Code 0 is a real speaker (choice 5), so
    // callers must test for >= 0 and not for nonzero.
    return choice >= 1 && choice <= 7 ? speakerChoiceCodes[choice - 1] : -1;
}

MicTone CabControl::micTone(int cabinet, int mic) const
{
    const auto id = [&](const char* field) { return cabMicParamId(cabinet, mic, field); };
    MicTone t;
    t.distance = plain(id("Dist"), 1.0f);
    t.eqOn = plain(id("EqOn"), 1.0f) > 0.5f;
    t.lowCut = plain(id("EqLc"), 20.0f);
    t.lowGain = plain(id("EqLow"), 0.0f);
    t.midGain = plain(id("EqMid"), 0.0f);
    t.midFreq = plain(id("EqFreq"), 1200.0f);
    t.highGain = plain(id("EqHigh"), 0.0f);
    t.highCut = plain(id("EqHc"), 20000.0f);
    t.lowFreq = plain(id("EqLowHz"), 120.0f);
    t.highFreq = plain(id("EqHighHz"), 4500.0f);
    t.midQ = plain(id("EqQ"), 0.9f);
    t.angle = plain(id("Angle"), 0.0f);

    const int speakerChoice = static_cast<int>(plain(cabinet == 1 ? "cabBSpeaker" : "cabSpk2", 0.0f));
    const int target = speakerCodeOfChoice(speakerChoice);
    // Shifted by one so that 0 can mean no target: choice 5 has code 0 and is stored as 1.
    t.speakerTarget = target >= 0 ? target + 1 : 0;

    CabSim& cab = cabinet == 1 ? cabB : cabA;
    // Without a user IR the source is speaker 1; with one, the IR's file name decides.
    int source = 1;
    if (cab.hasUserIr[mic].load())
        source = stockSpeakerForName(juce::File(cab.getIrInfo(mic).path).getFileName());
    const juce::String sourceId = cabinet == 1 ? cabBMicParamId(mic, "SpkSrc") : juce::String(mic == 0 ? "cabSpkSrc" : "cabSpkSrc2");
    const int sourceChoice = speakerCodeOfChoice(static_cast<int>(plain(sourceId, 0.0f)));
    // A source picked by hand overrides the one found from the name, except when that lookup
    // answered -2.
    if (sourceChoice >= 0 && source != -2)
        source = sourceChoice;
    t.speakerSource = source;

    t.ampTapOhms = ohmsOfChoice(plain("ampTap", 1.0f));
    t.cabOhms = ohmsOfChoice(plain(cabinet == 1 ? "cabBOhms" : "cabOhms", 1.0f));
    const auto* model = params.getRawParameterValue("ampModel");
    const int ampModel = model != nullptr ? static_cast<int>(model->load()) : -1;
    // Model 0 gives 25, models 1 and 2 give 200 and higher ones 100. A tree without the parameter
    // also gives 200, which is why the null pointer is tested again here.
    t.sourcePercent = ampModel == 0 ? 25 : ((model == nullptr || ampModel == 1 || ampModel == 2) ? 200 : 100);

    // The other cabinet counts only while cab B is on and the bass switch is off; otherwise these
    // fields keep their defaults.
    if (plain("cabBOn", 0.0f) > 0.5f && plain("bassOn", 0.0f) <= 0.5f)
    {
        const int other = 1 - cabinet;
        t.otherCabOhms = ohmsOfChoice(plain(other == 1 ? "cabBOhms" : "cabOhms", 1.0f));
        const int otherTarget = speakerCodeOfChoice(static_cast<int>(plain(other == 1 ? "cabBSpeaker" : "cabSpk2", 0.0f)));
        CabSim& otherCab = other == 1 ? cabB : cabA;
        // The other cabinet's first microphone alone stands for its source.
        int otherSource = otherCab.hasUserIr[0].load()
                              ? stockSpeakerForName(juce::File(otherCab.getIrInfo(0).path).getFileName())
                              : 1;
        // A chosen target needs a source that is not negative; with a negative one the speaker
        // falls back to 1. Without a target, a source from 1000 up packs the speaker in steps of
        // 32: 1070 gives 70 / 32 = 2.
        if (otherTarget >= 0 && otherSource >= 0)
            t.otherCabSpeaker = otherTarget;
        else if (otherSource >= 1000)
            t.otherCabSpeaker = (otherSource - 1000) / 32;
        else
            t.otherCabSpeaker = otherSource >= 0 ? otherSource : 1;
        t.seriesWiring = plain("cabWiring", 0.0f) > 0.5f;
    }
    return t;
}

void CabControl::push()
{
    const auto& state = params.state;
    stage.cabSumLows.store(bool(state.getProperty("cabSumLows", false)));
    stage.cabCleanLows.store(bool(state.getProperty("cabCleanLows", false)));
    stage.cabMatchV.store(int(state.getProperty("cabMatchV", 2)));
    stage.cabMirrorA.store(bool(state.getProperty("cabMirrorA", false)));
    voicing.cabVoiceWanted.store(bool(state.getProperty("cabVoice", false)));
    voicing.rigVoicingWanted.store(juce::jlimit(0, 20, int(state.getProperty("hgVoice", 0))));

    cabA.setCabType(static_cast<int>(plain("cabType", 0.0f)));
    const bool alignA = plain("cabAutoAlign", 1.0f) > 0.5f;
    // Alignment runs when the switch changes, not on each push. The flag is stored before
    // autoAlign() runs, and both happen under the cabinet's lock.
    if (alignA != autoAlignA)
    {
        autoAlignA = alignA;
        const juce::ScopedLock lock(cabA.cabLock);
        cabA.autoAlignOn.store(alignA);
        cabA.autoAlign();
    }
    for (int mic = 0; mic < 2; ++mic)
    {
        // If the voice parameter is absent, the microphone keeps the voice it has.
        if (auto* voice = params.getRawParameterValue(micParamId(mic, "Voice")))
            cabA.setMicVoice(mic, juce::roundToInt(voice->load()));
        cabA.setMicTone(mic, micTone(0, mic));
    }

    const bool alignB = plain("cabBMicAutoAlign", 1.0f) > 0.5f;
    if (alignB != autoAlignB)
    {
        autoAlignB = alignB;
        const juce::ScopedLock lock(cabB.cabLock);
        cabB.autoAlignOn.store(alignB);
        cabB.autoAlign();
    }
    cabB.setCabType(juce::jlimit(0, 2, static_cast<int>(plain("cabBType", 1.0f))));
    cabB.setMicVoice(0, juce::roundToInt(plain("cabBVoice", 1.0f)));
    cabB.setMicTone(0, micTone(1, 0));
    // The second microphone's settings are handed over only while it is on, so edits made while it
    // is off arrive with the first push after it is switched on.
    if (plain("cabBm2On", 0.0f) > 0.5f)
    {
        cabB.setMicVoice(1, juce::roundToInt(plain(cabBMicParamId(1, "Voice"), 0.0f)));
        cabB.setMicTone(1, micTone(1, 1));
    }

    // The dual-cab statistics follow the cabinets' responses; recomputing them bakes both
    // cabinets, so only when cab B plays and a tone or an IR changed.
    if (plain("cabBOn", 0.0f) > 0.5f)
    {
        const MicTone tones[4] { micTone(0, 0), micTone(0, 1), micTone(1, 0), micTone(1, 1) };
        // The first pass with cab B on always refreshes; later the loop stops at the first tone
        // that differs.
        bool changed = !haveLastTones;
        for (int i = 0; i < 4 && !changed; ++i)
            changed = !tones[i].sameTone(lastTones[i]);
        // Combines the rebuild counts with the user IR flags of each first microphone: 5 and 3
        // rebuilds with an IR in cab B only give 8 + 2000 = 2008.
        const int revision = cabA.toneRebuilds.load() + cabB.toneRebuilds.load()
                             + 1000 * (int(cabA.hasUserIr[0].load()) + 2 * int(cabB.hasUserIr[0].load()));
        if (changed || revision != lastIrRevision)
        {
            // The snapshot stays while cab B is off, so switching it back on with nothing changed
            // skips the refresh.
            for (int i = 0; i < 4; ++i)
                lastTones[i] = tones[i];
            haveLastTones = true;
            lastIrRevision = revision;
            stage.refreshIrStatistics();
        }
    }
}

} // namespace virn
