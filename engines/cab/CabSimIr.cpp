#include "engines/cab/CabSim.h"

#include "engines/cab/BuiltinCabIr.h"
#include "engines/cab/MicAutoAlign.h"
#include "engines/cab/SpeakerRecognition.h"
#include "engines/cab/ToneBaker.h"

#include <algorithm>
#include <climits>

namespace virn
{

int CabSim::modelOf(int mic) const noexcept
{
    const int v = micVoice[mic].load();
    return v < 0 ? mic : v;
}

MicTone CabSim::toneForBuiltIn(int mic) const
{
    MicTone tone = bakedTone[mic];
    tone.proximity = static_cast<float>(micProximityFactor(modelOf(mic)));
    tone.speakerSource = 1; // the built-in cabinet counts as a V30
    return tone;
}

void CabSim::buildCabIr(int mic, int type)
{
    const double fs = sampleRate;
    cabType[mic] = type;
    builtIrRate = fs;
    builtVoice[mic] = micVoice[mic].load();

    juce::AudioBuffer<float> ir = synthesiseBuiltinCabIr(fs, type, modelOf(mic));
    const float gain = conditionIr(ir, fs);
    // Whether the built-in IR takes a tone is asked of the tone it is baked with, as the tone
    // thread asks it: the mic's record holds the speaker of the IR file on the mic, and with the
    // built-in IR counted as a V30 a swap that file had no need of still applies to it.
    const MicTone tone = toneForBuiltIn(mic);
    const bool neutral = tone.isNeutral();
    auto& slotRef = *slots[mic];

    // The gain the audio thread applies stays, and the new level is folded into the IR: both
    // roads fade the new IR in over the old one, and a gain changed at once would step the
    // level of the old one at the first sample of the fade.
    const float applied = builtInIrGain[mic].load();
    if (applied > 0.0f)
        ir.applyGain(gain / applied);
    else
        builtInIrGain[mic].store(gain);
    if (rebuildingVoice && !slotRef.isInHandOver())
    {
        builtInIr[mic] = ir;
        juce::AudioBuffer<float> install = neutral ? ir : bakeTone(builtInIr[mic], fs, tone);
        if (slotRef.stageIr(install, fs))
            return;
    }

    builtInIr[mic] = ir;
    juce::AudioBuffer<float> install = neutral ? ir : bakeTone(builtInIr[mic], fs, tone);
    slotRef.installDirect(install, fs);
}

void CabSim::setCabType(int type)
{
    type = std::clamp(type, 0, 2);
    if (cabType[0].load() == type && cabType[1].load() == type)
        return; // nothing to do: no need to wait for a bake that holds the lock
    const juce::ScopedLock lock(cabLock);
    for (int m = 0; m < 2; ++m)
        if (cabType[m] != type)
            buildCabIr(m, type);
}

void CabSim::refreshUserIr(int mic, bool viaHandOver)
{
    if (userIr[mic].getNumSamples() == 0)
        return;
    const float p = static_cast<float>(micProximityFactor(modelOf(mic)));
    userIrProximity[mic] = p;

    juce::AudioBuffer<float> baked;
    if (!bakedTone[mic].isNeutral())
    {
        MicTone tone = bakedTone[mic];
        tone.proximity = p;
        baked = bakeTone(userIr[mic], userIrRate[mic], tone);
    }
    // A replacing IR carries its change of gain in its samples, so that the level changes
    // together with the sound when the engine crossfades, not ahead of it.
    const float applied = userIrGain[mic].load();
    const float scale = applied > 0.0f ? userIrTrueGain[mic] / applied : 1.0f;
    if (std::abs(scale - 1.0f) > 1e-6f)
    {
        if (baked.getNumSamples() == 0)
            baked = userIr[mic];
        baked.applyGain(scale);
    }
    const juce::AudioBuffer<float>& source = baked.getNumSamples() > 0 ? baked : userIr[mic];

    juce::AudioBuffer<float> copy;
    if (mic == 1 && alignLag != 0)
    {
        const int length = source.getNumSamples();
        copy.setSize(1, std::max(8, length + std::max(alignLag, 0)));
        copy.clear();
        if (alignLag > 0)
            copy.copyFrom(0, alignLag, source, 0, 0, length);
        else if (length > -alignLag)
            copy.copyFrom(0, 0, source, 0, -alignLag, length + alignLag);
    }
    else
    {
        copy.setSize(1, source.getNumSamples());
        copy.copyFrom(0, 0, source, 0, 0, source.getNumSamples());
    }

    if (viaHandOver)
    {
        if (copy.getNumSamples() == 0 || slots[2 + mic]->stageIr(copy, userIrRate[mic]))
            return;
    }
    if (copy.getNumSamples() > 0)
        slots[2 + mic]->installDirect(copy, userIrRate[mic]);
}

void CabSim::autoAlign()
{
    int lag = 0;
    if (autoAlignOn.load() && hasUserIr[0].load() && hasUserIr[1].load() && userIr[0].getNumSamples() > 0
        && userIr[1].getNumSamples() > 0 && userIrRate[1] > 0.0)
        lag = findMicAlignLag(userIr[0], userIrRate[0], userIr[1], userIrRate[1]);
    if (lag == alignLag)
        return;
    alignLag = lag;
    alignMs.store(userIrRate[1] > 0.0 ? static_cast<float>(lag * 1000.0 / userIrRate[1]) : 0.0f);
    if (hasUserIr[1].load())
        refreshUserIr(1, !mic2InstallsAtOnce); // a heard IR moved in time is handed over too
}

void CabSim::loadIrFile(juce::String& error, int mic, const juce::File& file)
{
    auto read = readAndConditionCabIr(file);
    installIr(error, mic, read);
}

void CabSim::installIr(juce::String& error, int mic, ReadCabIr& read)
{
    if (read.error.isNotEmpty())
    {
        error = read.error;
        return;
    }
    const auto& file = read.file;
    auto& buffer = read.ir;
    const auto& info = read.info;
    const float gain = read.gain;

    {
        const juce::ScopedLock lock(cabLock);
        const int speaker = stockSpeakerForName(file.getFileName());
        {
            const juce::SpinLock::ScopedLockType toneGuard(toneLock);
            requestedTone[mic].speakerSource = speaker;
        }
        bakedTone[mic].speakerSource = speaker;

        userIr[mic] = std::move(buffer);
        userIrRate[mic] = info.sampleRate;
        userIrTrueGain[mic] = gain;
        // The first user IR crossfades in from the built-in one with its own gain; a
        // replacement keeps the applied gain and carries the difference in its samples.
        const bool replacing = hasUserIr[mic].load();
        if (!replacing)
            userIrGain[mic].store(gain);
        hasUserIr[mic].store(true);
        // A replacement goes through the slot's two-engine hand-over: installed straight into
        // the heard engine, the new IR would start without input history and be heard while
        // its convolution builds up, a burst of broadband noise on a held note. The first IR
        // goes in at once, as the mix towards it starts now.
        if (mic == 0)
        {
            refreshUserIr(0, replacing);
            autoAlign();
        }
        else
        {
            alignLag = INT_MAX; // the next auto-align always installs mic 2's new IR
            mic2InstallsAtOnce = !replacing;
            autoAlign();
            mic2InstallsAtOnce = false;
        }
        {
            const juce::SpinLock::ScopedLockType infoGuard(irInfoLock);
            irInfo[mic] = info;
        }
    }
    irChanged.store(true);
    error.clear();
}

void CabSim::clearIr(int mic)
{
    hasUserIr[mic].store(false);
    {
        const juce::SpinLock::ScopedLockType toneGuard(toneLock);
        requestedTone[mic].speakerSource = 1;
    }
    if (mic == 0)
    {
        const juce::ScopedLock lock(cabLock);
        autoAlign();
    }
    {
        const juce::SpinLock::ScopedLockType infoGuard(irInfoLock);
        irInfo[mic] = {};
    }
    irChanged.store(true);
}

} // namespace virn
