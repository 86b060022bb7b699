// MIDI control: controller changes move mapped parameters, a controller can be learnt, program
// changes select rigs. The audio thread only queues compact events; the message thread acts.
#include "processor/VirnProcessor.h"

#include "rig/FactoryRig.h"
#include "storage/UserDataStore.h"

namespace virn
{

// audio thread, chain A: never blocks; a full ring drops the events that do not fit
void VirnProcessor::readMidi(juce::MidiBuffer& midi)
{
    bool recognised = false;
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        if (metadata.numBytes < 2 || bytes == nullptr)
            continue;
        const int status = bytes[0] & 0xF0;
        if (status == 0xB0)
        {
            const int cc = bytes[1] & 0x7F;
            // Bank select (0 and 32) can accompany a program change. It is skipped before the
            // learn target is taken, so learning stays armed for a real controller.
            if (cc == 0 || cc == 32)
                continue;
            // Taking the target also disarms learning in one step, so of two controllers in the
            // same buffer only the first is learnt.
            const int learn = midiLearnTarget.exchange(-1);
            if (learn >= 0)
            {
                for (auto& entry : midiCcMap)
                {
                    // A parameter keeps one controller: an entry that already points to it is
                    // emptied before the new one is stored. A failed exchange overwrites expected,
                    // hence a fresh copy for each entry.
                    int expected = learn;
                    entry.compare_exchange_strong(expected, -1);
                }
                midiCcMap[cc].store(learn);
                // The event carries the controller number, not the parameter; the message thread
                // looks that up in the map, which is already written.
                controlEvents.push({ ControlEvent::learnFinished, cc, 0.0f });
                recognised = true;
            }
            else if (const int entry = midiCcMap[cc].load(); entry >= 0)
            {
                // A message without a value byte counts as 0. The full range maps to 0..1, so 127
                // gives 1.0 and 64 about 0.504.
                const int value = metadata.numBytes >= 3 ? (bytes[2] & 0x7F) : 0;
                controlEvents.push({ ControlEvent::controllerValue, entry, float(value) / 127.0f });
                recognised = true;
            }
        }
        else if (status == 0xC0)
        {
            controlEvents.push({ ControlEvent::programChange, bytes[1] & 0x7F, 0.0f });
            recognised = true;
        }
    }
    // One wake-up serves the whole buffer, however many events it queued.
    if (recognised)
        postUpdateFromAudioThread();
    // Incoming MIDI ends here, recognised or not: later users of this buffer find it empty.
    midi.clear();
}

namespace
{
juce::RangedAudioParameter* resolveEntry(VirnProcessor& processor, int entry, bool& forChainB)
{
    // Entries from 10000 up belong to chain B, so 10012 is its parameter 12. An empty entry (-1),
    // or a chain B that does not exist, resolves to null.
    forChainB = entry >= 10000;
    auto* owner = forChainB ? processor.getChainB() : &processor;
    if (owner == nullptr || entry < 0)
        return nullptr;
    return owner->parameterAtIndex(forChainB ? entry - 10000 : entry);
}

const juce::String middleDot = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String rightArrow = juce::String::fromUTF8(" \xe2\x86\x92 ");

bool isSwitchLike(const juce::RangedAudioParameter& p) { return p.isBoolean() || p.getNumSteps() == 2; }
} // namespace

// message thread
void VirnProcessor::handleControlEvent(const ControlEvent& event)
{
    switch (event.kind)
    {
    case ControlEvent::controllerValue:
    {
        bool fromChainB = false;
        auto* p = resolveEntry(*this, event.target, fromChainB);
        if (p == nullptr)
            return;
        float value = event.value;
        // A switch flips at the middle of the controller's travel: 63 (0.496) is off, 64 (0.504)
        // is on.
        if (isSwitchLike(*p))
            value = value >= 0.5f ? 1.0f : 0.0f;
        const auto id = p->getParameterID();
        // The link is called around the change: step 0 while the parameter still has its old
        // value, steps 1 and 2 once the new one is set. The gesture lets a host record the move as
        // an edit.
        applyDualLink(id, 0, fromChainB);
        p->beginChangeGesture();
        p->setValueNotifyingHost(value);
        p->endChangeGesture();
        applyDualLink(id, 1, fromChainB);
        applyDualLink(id, 2, fromChainB);
        return;
    }
    case ControlEvent::programChange:
    {
        const int program = event.target;
        const auto& rigs = factoryRigs();
        const int factoryCount = int(rigs.size());
        const auto rigFolder = userDataDir().getChildFile("Rigs");
        const auto playerRigs = listPresetNames(rigFolder, ".virnrig");
        // Programs count through the factory rigs first, then the player's: with 40 factory rigs,
        // program 42 is playerRigs[2]. A change in the factory count therefore shifts the player
        // rigs' numbers.
        const int total = factoryCount + playerRigs.size();
        juce::String status;
        const auto markRig = [this](const juce::String& name, const char* kind) {
            parameters.state.setProperty("rigName", name, nullptr);
            parameters.state.setProperty("rigKind", kind, nullptr);
            parameters.state.setProperty("rigEdited", false, nullptr);
        };
        if (program < factoryCount)
        {
            juce::String message;
            loadFactoryRig(program, message);
            const auto& name = rigs[size_t(program)].name;
            markRig(name, "factory");
            status = message.isNotEmpty() ? message : "PROGRAM " + juce::String(program) + middleDot + name;
        }
        else if (program < total)
        {
            const auto name = playerRigs[program - factoryCount];
            const auto tree = loadPresetTree(rigFolder, name, ".virnrig");
            // An unreadable file stops here, before anything is applied, so the present rig stays.
            if (!tree.isValid())
            {
                status = "Couldn't read rig \"" + name + "\"";
            }
            else
            {
                juce::String message;
                applyUserRig(message, tree);
                // The rig takes its name only when the load returned no message; otherwise that
                // message becomes the status.
                if (message.isEmpty())
                    markRig(name, "user");
                status = message.isNotEmpty() ? message : "PROGRAM " + juce::String(program) + middleDot + name;
            }
        }
        else
        {
            status = "PROGRAM " + juce::String(program) + ": no rig at that number (" + juce::String(total) + " rigs)";
        }
        if (statusCallback)
            statusCallback(status);
        return;
    }
    case ControlEvent::learnFinished:
    {
        // The audio thread changed the map, but saving it waits for this thread.
        saveMidiMap();
        const int cc = event.target;
        if (cc < 0 || cc > 127)
            return;
        bool forChainB = false;
        // The entry is read afresh, so if it has been emptied since, no status is shown.
        auto* p = resolveEntry(*this, midiCcMap[cc].load(), forChainB);
        if (p != nullptr && statusCallback)
            statusCallback("MIDI CC " + juce::String(cc) + rightArrow + (forChainB ? "B: " : "") + p->getName(40));
        return;
    }
    default:
        return;
    }
}

} // namespace virn
