/*
 * Lets tests run the session save and restore code against a chain that loads no audio. The two
 * state calls hand this object to the session functions, which work on it through the SessionChain
 * overrides. Those overrides log calls or update the stored paths, so a test can check both the
 * order of steps and the resulting state. An instance may own a second one as chain B, with its
 * own parameters, paths and logs. Chain B is marked as such only after it is built, and the sync
 * of the global stages has to come after that.
 */
#pragma once

// A small real processor that carries the session state through the same services as the
// rig processor: a parameter tree of type "VIRN" with the parameters the restore touches,
// path members, and file "loads" that accept any existing file of the right kind.
#include "session/SessionChain.h"
#include "session/SessionMigration.h"
#include "session/SessionState.h"
#include "tests/support/StubAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn::test
{

class SessionTestChain final : public StubAudioProcessor, public SessionChain
{
public:
    explicit SessionTestChain(bool withChainB, juce::File recovered = {})
        : StubAudioProcessor(BusesProperties()
                                 .withInput("In", juce::AudioChannelSet::stereo())
                                 .withOutput("Out", juce::AudioChannelSet::stereo())),
          parameters(*this, nullptr, "VIRN", layout()), recoveredFolder(std::move(recovered))
    {
        session::stampCurrentVersions(parameters.state);
        if (withChainB)
        {
            // Passing false ends the recursion after one level. The folder comes from the member
            // because the constructor argument has already been moved from.
            chainB = std::make_unique<SessionTestChain>(false, recoveredFolder);
            chainB->isB = true;
            // Needs chainB to be assigned first, since sessionChainB() returns null until then.
            syncChainBGlobals(); // chain B always follows chain A's global stages
        }
    }

    // Static because it runs in the constructor's initialiser list, before the parameter tree
    // exists.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout l;
        // The ID doubles as the display name. The range has no step size, so restored values are
        // not snapped.
        auto flt = [&](const char* id, float lo, float hi, float def) {
            l.add(std::make_unique<AudioParameterFloat>(ParameterID { id, 1 }, id, NormalisableRange<float>(lo, hi),
                                                        def));
        };
        auto sw = [&](const char* id, bool def) {
            l.add(std::make_unique<AudioParameterBool>(ParameterID { id, 1 }, id, def));
        };
        l.add(std::make_unique<AudioParameterChoice>(
            ParameterID { "ampModel", 1 }, "ampModel",
            StringArray { "DOVUDO", "DAZU", "ZOZEROZOVO", "CAPTURE", "VIRIVU BX" }, 0));
        l.add(std::make_unique<AudioParameterChoice>(ParameterID { "cabSpk2", 1 }, "cabSpk2",
                                                     StringArray { "STOCK", "V30", "EVM12L", "ALNICO BLUE", "G12T-75",
                                                                   "GREENBACK", "HERITAGE GREENBACK", "LEGEND V12" },
                                                     0));
        flt("ampGain", 0.0f, 10.0f, 5.0f);
        flt("auLevel", 0.0f, 100.0f, 50.0f);
        flt("transpose", -12.0f, 12.0f, 3.0f);
        flt("inCal", -12.0f, 12.0f, 0.0f);
        flt("inGain", -24.0f, 24.0f, 0.0f);
        flt("outGain", -24.0f, 24.0f, 0.0f);
        sw("ampBright", true);
        sw("anOn", false);
        sw("ptOn", false);
        sw("dbOn", false);
        sw("hzOn", false);
        sw("puOn", false);
        sw("ncOn", false);
        sw("eqOn", true);
        sw("stereo", false);
        // Adds pcap1On to pcap4On. The raw text pointer belongs to a temporary string that lives
        // until the call ends, and sw copies it into the parameter before then.
        for (int i = 1; i <= 4; ++i)
            sw(("pcap" + juce::String(i) + "On").toRawUTF8(), false);
        return l;
    }

    // AudioProcessor
    const juce::String getName() const override { return "session test chain"; }
    bool acceptsMidi() const override { return true; }
    const juce::String getProgramName(int) override { return "Default"; }
    void getStateInformation(juce::MemoryBlock& dest) override { writeSessionState(*this, dest); }
    void setStateInformation(const void* data, int size) override { restoreSessionState(*this, data, size); }

    // SessionChain
    juce::AudioProcessorValueTreeState& sessionParameters() override { return parameters; }
    SessionChain* sessionChainB() override { return chainB.get(); }
    bool isSessionChainB() const override { return isB; }
    void logEvent(const juce::String& text) override { events.add(text); }
    void raiseChainFade() override { fadeRequests++; }
    SessionPaths sessionPaths() const override { return paths; }
    // Chain B reports no map, so controller bindings live on chain A alone; its entries can still
    // point at chain B through the side in ParameterTarget.
    std::atomic<ParameterTarget>* midiControllerMap() override { return isB ? nullptr : midiMap; }
    void resetMidiMap() override
    {
        for (auto& e : midiMap)
            e.store({});
        // Must follow the loop, which would otherwise wipe this one default binding.
        midiMap[80].store(target("hzOn"));
        resets++;
    }

    // Resets the folder count but leaves the folder text and index as they were, so a later
    // setCaptureFolder() is what brings the three back in step.
    void clearAmpCapture() override
    {
        calls.add("clearAmpCapture");
        paths.ampCapture = {};
        paths.captureFolderCount = 0;
    }
    // Changes no path; the log entry shows that the restore took the fallback branch and for which
    // stored text.
    juce::String missingCaptureNotice(const juce::String& stored) override
    {
        calls.add("fallBack " + stored);
        return "Capture not found: " + stored;
    }
    void restoreAmpCapture(const juce::File& f) override
    {
        // Logged before the extension check, so a refused file still shows up as an attempt. With
        // "amp.wav" the log gains "loadAmp amp.wav" while ampCapture keeps its earlier value.
        calls.add("loadAmp " + f.getFileName());
        if (f.hasFileExtension("nam"))
            paths.ampCapture = f.getFullPathName();
    }
    // Models a folder as holding exactly one capture: any text gives count 1 and index 0, empty
    // text gives count 0 and index -1. The disk is not looked at and nothing is logged.
    void setCaptureFolder(const juce::String& folder) override
    {
        paths.captureFolder = folder;
        paths.captureFolderCount = folder.isNotEmpty() ? 1 : 0;
        paths.captureFolderIndex = folder.isNotEmpty() ? 0 : -1;
    }
    void clearPedalCapture(int slot) override
    {
        calls.add("clearPedal " + juce::String(slot));
        paths.pedalCaptures[size_t(slot)] = {};
    }
    void restorePedalCapture(int slot, const juce::File& f) override
    {
        // Follows the same rule as the amp capture: log first, then store the path only for a
        // "nam" file. The slot must be a valid index into pedalCaptures.
        calls.add("loadPedal " + juce::String(slot) + " " + f.getFileName());
        if (f.hasFileExtension("nam"))
            paths.pedalCaptures[size_t(slot)] = f.getFullPathName();
    }
    // Unlike the captures, impulse responses are stored whatever their extension.
    void restoreCabIr(int mic, const juce::File& f) override
    {
        calls.add("loadCabIr " + juce::String(mic));
        paths.cabAIr[size_t(mic)] = f.getFullPathName();
    }
    void clearCabIr(int mic) override
    {
        calls.add("clearCabIr " + juce::String(mic));
        paths.cabAIr[size_t(mic)] = {};
    }
    void restoreCabBIr(int mic, const juce::File& f) override
    {
        calls.add("loadCabBIr " + juce::String(mic));
        paths.cabBIr[size_t(mic)] = f.getFullPathName();
    }
    void dropCabBIr(int mic) override
    {
        calls.add("dropCabBIr " + juce::String(mic));
        paths.cabBIr[size_t(mic)] = {};
    }
    void restoreSpaceIr(const juce::File& f) override
    {
        calls.add("loadSpaceIr");
        paths.spaceIr = f.getFullPathName();
    }
    void clearSpaceIr() override
    {
        calls.add("clearSpaceIr");
        paths.spaceIr = {};
    }
    void setSavedGuitarCab(const std::array<juce::String, 2>& p, const std::array<float, 5>& v) override
    {
        paths.savedGuitarCab = p;
        paths.savedGuitarCabValues = v;
    }
    // Keeps only the latest text; an earlier notice is overwritten.
    void setPendingStatusNotice(const juce::String& text) override { notice = text; }
    std::vector<SessionFactoryRig> sessionFactoryRigs() override { return factoryRigs; }
    // Records the request only; no parameter or path of either chain changes.
    void loadFactoryRigChainB(int index) override { calls.add("factoryChainB " + juce::String(index)); }
    void startMatchRemeasure(float db) override { remeasures.add(db); }
    juce::File recoveredFilesFolder() const override
    {
        // A default-constructed File means no folder was given, and the base class then decides.
        // Tests that pass a folder keep recovered files inside it.
        return recoveredFolder == juce::File() ? SessionChain::recoveredFilesFolder() : recoveredFolder;
    }

    // Turns the stored 0 to 1 value back into the parameter's own units: transpose at its default
    // is held as (3 + 12) / 24 = 0.625 and comes back as 3. An unknown ID gives -999, which lies
    // outside every range in layout().
    float plain(const juce::String& id)
    {
        auto* p = parameters.getParameter(id);
        return p == nullptr ? -999.0f : p->convertFrom0to1(p->getValue());
    }

    juce::AudioProcessorValueTreeState parameters;
    juce::File recoveredFolder;
    std::unique_ptr<SessionTestChain> chainB;
    // Set by the owning chain after construction, so code running inside chain B's own constructor
    // still sees false.
    bool isB = false;
    SessionPaths paths;
    std::atomic<ParameterTarget> midiMap[128]; // unbound at construction

    // The binding of a parameter of this chain, marked as chain B's when asked.
    ParameterTarget target(const juce::String& id, ChainSide side = ChainSide::a)
    {
        // The index is looked up in this chain's parameters even when side names chain B. An
        // unknown ID gives -1.
        return { parameterIndex(*this, id).value_or(-1), side };
    }
    // Hook calls made on chain B land in chain B's own lists, not in those of the chain that owns
    // it.
    juce::StringArray events, calls;
    juce::String notice;
    juce::Array<float> remeasures;
    std::vector<SessionFactoryRig> factoryRigs;
    int fadeRequests = 0, resets = 0;
};

} // namespace virn::test
