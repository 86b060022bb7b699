#pragma once

#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/CabIrFile.h"
#include "engines/cab/MicTone.h"
#include "processor/PageViews.h"
#include "processor/interfaces/CabinetControls.h"
#include "session/SessionChain.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace virn
{
class VirnProcessor;
namespace test
{
struct ProcessorProbe;
}

// The chain's cabinets: the mic IRs of cab A and cab B, their tone and A/B match, and the space IR of the reverb.
// Loads, clears and the match refresh run on the message thread (or the thread that restores a session or renders a
// private processor); the views are read there too. The mic tones, readSpaceIr and the path getters only read, on any
// thread but the audio thread. The audio thread reads nothing here: it plays the processor's cabinets, cab match and
// reverb engines, which these calls fill. The file paths are guarded by the chain's pathLock, which the session
// writer holds while it reads every path of the chain.
class CabinetService final : public CabinetControls
{
public:
    explicit CabinetService(VirnProcessor& chainToServe) : chain(chainToServe) {}

    // Cabinet IR service.
    void loadCabIr(juce::String& error, int mic, const juce::File& ir) override;
    // The same with the IR read off the message thread (readAndConditionCabIr of the same file);
    // null reads it here.
    void loadCabIr(juce::String& error, int mic, const juce::File& ir, ReadCabIr* read);
    void clearCabIr(int mic) override;
    void loadCabBIr(juce::String& error, const juce::File& ir, int mic) override;
    void loadCabBIr(juce::String& error, const juce::File& ir, int mic, ReadCabIr* read);
    void clearCabBIr(int mic) override;
    bool loadDefaultCab(bool rememberFirst) override;
    void rememberGuitarCab() override;
    bool restoreGuitarCab() override;
    bool hasBassCabIr() const override;

    // What the CABINET page reads of the engines.
    CabIrView cabIrView(int cab) const override; // cab 0 CAB A, 1 CAB B
    DualCabAnalysis dualCabAnalysis() const override;
    bool cabAPlaysBuiltinIrs() const override;    // both CAB A mics on built-in (or VIRIVU 810) IRs
    bool hasRememberedGuitarCab() const override; // DEFAULT CAB holds the player's own IRs to give back

    // Reverb IR loading.
    void loadSpaceIr(juce::String& error, const juce::File& ir);
    // The same in two halves, so that a page can read the file on a worker: the read (any
    // thread but the audio thread; the message for the player, empty when it is fine), then the
    // hand-over on the message thread, which does nothing but report when error is not empty.
    juce::String readSpaceIr(const juce::File& ir, ReverbIr& read) const override;
    void installSpaceIr(juce::String& error, const juce::File& ir, const ReverbIr& read) override;
    // The POST FX page's reverb IR path and its removal.
    juce::String getSpaceIrPath() const override;
    void removeSpaceIr() override;

    // Cab A/B match analysis.
    void refreshMicIrs(bool force);
    // The next refresh renders and compares the mic IRs whatever changed (a new sample rate).
    void forgetCabMatch() noexcept { cabMatchHash = 0; }

    // Microphone tone records built from the parameters; mic 0 or 1.
    MicTone baseMicToneCabA(int mic) const;
    MicTone baseMicToneCabB(int mic) const;
    MicTone micToneCabA(int mic) const override;
    MicTone micToneCabB(int mic) const override;

    // The IR file of a mic (cab 0 CAB A, 1 CAB B; empty for the built-in IR), for the rig's
    // files and its edited mark; a caller that holds pathLock reads it with the chain's others.
    juce::String cabIrPath(int cab, int mic) const;
    // The cab and space paths and the remembered guitar cab, for the session writer, which
    // holds pathLock while it reads them with the chain's other paths.
    void copyPaths(SessionPaths& into) const;
    // The remembered guitar cab as a restored session brings it.
    void setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values);
    // Cab B's second microphone, once switched on or given an IR, keeps being set up for the
    // processor's life: whether it is set up from now on.
    bool holdCabBSecondMic(bool switchedOn);

private:
    friend struct test::ProcessorProbe;

    VirnProcessor& chain;

    // The cabinets' and the reverb's files (under chain.pathLock) and the guitar cab that DEFAULT
    // CAB remembers to give back.
    juce::String spaceIrPath;
    juce::String cabAIrPath[2], cabBIrPath[2];
    juce::String savedGuitarCabPath[2];
    float savedGuitarCabValues[5] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    bool cabBSecondMic = false;
    // Tells the match refresh whether any setting that shapes the mic IRs changed.
    uint64_t cabMatchHash = 0;
};

} // namespace virn
