// MIDI control: controller changes move mapped parameters, a controller can be learnt, program
// changes select rigs. The audio thread only queues compact events; the message thread acts.
#include "processor/VirnProcessor.h"

#include "rig/FactoryRig.h"
#include "storage/BoundedXml.h"
#include "storage/UserDataStore.h"

namespace virn
{

// Walks the block's messages in order, binding or looking up controllers straight in the atomic
// map and leaving parameters and rigs to the message thread. The channel is masked off, so a
// message acts the same on all sixteen channels.
void MidiService::readMidi(juce::MidiBuffer& midi)
{
    bool recognised = false;
    for (const auto metadata : midi)
    {
        const auto* bytes = metadata.data;
        // One-byte messages such as MIDI clock carry no data byte to read.
        if (metadata.numBytes < 2 || bytes == nullptr)
            continue;
        const int status = bytes[0] & 0xF0;
        if (status == 0xB0)
        {
            const int cc = bytes[1] & 0x7F;
            // Controllers 0 and 32 are bank select, which senders put before a program change.
            // Skipping them ahead of the learn exchange keeps them from using up an armed learn.
            if (cc == 0 || cc == 32)
                continue;
            // Taking the target and disarming are one atomic step, so a single controller message
            // gets the binding and the next one already plays through the map.
            const auto learn = midiLearnTarget.exchange({});
            if (learn.isValid())
            {
                // A parameter keeps one controller: whichever entry held this target is unbound
                // before the new one is stored.
                for (auto& entry : midiCcMap)
                {
                    // A failed compare overwrites the expected value with what it found, so it is
                    // set afresh for each entry.
                    auto expected = learn;
                    entry.compare_exchange_strong(expected, {});
                }
                midiCcMap[cc].store(learn);
                // The binding plays from now on, so it must reach the stored map even when
                // the ring has no room for the news.
                if (!controlEvents.push(ControlEvent::learnt(cc)))
                    learnNotQueued.store(cc);
                recognised = true;
            }
            else if (const auto entry = midiCcMap[cc].load(); entry.isValid())
            {
                // A message without its value byte counts as 0. The range 0 to 127 becomes 0 to 1,
                // so 127 gives exactly 1.
                const int value = metadata.numBytes >= 3 ? (bytes[2] & 0x7F) : 0;
                controlEvents.push(ControlEvent::controller(entry, float(value) / 127.0f));
                recognised = true;
            }
        }
        else if (status == 0xC0)
        {
            controlEvents.push(ControlEvent::program(bytes[1] & 0x7F));
            recognised = true;
        }
    }
    // One update request covers the block, however many events were queued.
    if (recognised)
        chain.postUpdateFromAudioThread();
    // The messages end here: whatever reads this buffer later in the block finds it empty, notes
    // included.
    midi.clear();
}

void MidiService::handleQueuedControlEvents()
{
    // A rig whose files still load sets its last parameters (chain B's among them) when the
    // files arrive: an event behind its program change waits for that, or the rig would undo
    // it. The load's end asks for the next update.
    controlEvents.consumeWhile([this] { return !chain.rigs().rigFilesPending(); },
                               [this](const ControlEvent& event) { handleControlEvent(event); });
    // The exchange back to -1 makes a learn that missed the ring be handled once. It does not wait
    // for a rig's files, since it stands outside the queue.
    if (const int cc = learnNotQueued.exchange(-1); cc >= 0)
        handleControlEvent(ControlEvent::learnt(cc));
}

namespace
{
const juce::String middleDot = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String rightArrow = juce::String::fromUTF8(" \xe2\x86\x92 ");

bool isSwitchLike(const juce::RangedAudioParameter& p) { return p.isBoolean() || p.getNumSteps() == 2; }

// Entry i belongs to controller 80 + i, so the first is on 80 and the last on 93.
constexpr const char* defaultCcTargets[14] = { "hzOn", "puOn", "quOn", "orOn", "cpOn",    "mgOn",   "ncOn",
                                               "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
} // namespace

void MidiService::handleControlEvent(const ControlEvent& event)
{
    switch (event.kind)
    {
    case ControlEvent::controllerValue:
    {
        // The chain or parameter may be absent by the time the event is handled, and the event is
        // then dropped.
        auto* p = parameterFor(event.parameter);
        if (p == nullptr)
            return;
        const bool fromChainB = event.parameter.side == ChainSide::b;
        float value = event.value;
        // Two-state parameters snap at the middle: controller value 63 gives 0.496 and switches
        // off, 64 gives 0.504 and switches on.
        if (isSwitchLike(*p))
            value = value >= 0.5f ? 1.0f : 0.0f;
        const auto id = p->getParameterID();
        // The link hears of the gesture before the value moves and again after it, so a controller
        // move runs through the same three phases in order, start, change and end, within one
        // call.
        applyDualLink(id, LinkPhase::gestureStart, fromChainB);
        p->beginChangeGesture();
        p->setValueNotifyingHost(value);
        p->endChangeGesture();
        applyDualLink(id, LinkPhase::valueChanged, fromChainB);
        applyDualLink(id, LinkPhase::gestureEnd, fromChainB);
        return;
    }
    case ControlEvent::programChange:
    {
        const int program = event.number;
        const auto& rigs = factoryRigs();
        // Factory rigs take the first numbers and the player's follow: with 10 factory rigs,
        // program 12 loads playerRigs[2]. The folder is listed anew for each program change, so
        // adding or deleting a file can shift the numbers after it.
        const int factoryCount = int(rigs.size());
        const auto rigFolder = userDataDir().getChildFile("Rigs");
        // Numbered as the rig lists show them: two files that store one name are two numbers,
        // each loading its own file.
        const auto playerRigs = listPresetFiles(rigFolder, ".virnrig");
        const int total = factoryCount + int(playerRigs.size());
        const auto markRig = [this](const juce::String& name, const char* kind, const juce::File& file) {
            auto& state = chain.parameters.state;
            state.setProperty("rigName", name, nullptr);
            state.setProperty("rigKind", kind, nullptr);
            state.setProperty("rigEdited", false, nullptr);
            if (file != juce::File())
                state.setProperty("rigFile", file.getFileName(), nullptr);
            else
                state.removeProperty("rigFile", nullptr);
        };
        const auto tell = [this](const juce::String& status) {
            if (chain.statusCallback)
                chain.statusCallback(status);
        };
        // The status line comes with the rig's files in place. A headless processor has no
        // message loop to answer on, so it loads while it waits.
        const auto answerWith = [tell, program](const juce::String& name) {
            // Everything is captured by value because the answer may be called after this function
            // has returned.
            return [tell, program, name](const juce::String& message) {
                tell(message.isNotEmpty() ? message : "PROGRAM " + juce::String(program) + middleDot + name);
            };
        };
        if (program < factoryCount)
        {
            const juce::String name = rigs[size_t(program)].name;
            if (chain.headless)
            {
                const auto message = chain.rigs().loadFactoryRig(program);
                markRig(name, "factory", {});
                answerWith(name)(message);
                return;
            }
            chain.rigs().loadFactoryRigAsync(program, answerWith(name));
            markRig(name, "factory", {});
        }
        else if (program < total)
        {
            const auto& rig = playerRigs[size_t(program - factoryCount)];
            const auto name = rig.name;
            // An unreadable file ends here, before the playing rig or its marks are touched.
            const auto tree = readBoundedValueTree(rig.file);
            if (!tree.isValid())
            {
                tell("Couldn't read rig \"" + name + "\"");
                return;
            }
            juce::String message;
            if (chain.headless)
                chain.rigs().applyUserRig(message, tree);
            else
                chain.rigs().applyUserRigAsync(tree, answerWith(name));
            // A rig with missing files is still the rig now playing.
            if (tree.hasType("VIRN_RIG"))
                markRig(name, "user", rig.file);
            if (chain.headless)
                answerWith(name)(message);
        }
        else
        {
            tell("PROGRAM " + juce::String(program) + ": no rig at that number (" + juce::String(total) + " rigs)");
        }
        return;
    }
    case ControlEvent::learnFinished:
    {
        // The learn itself changed only the live map on the audio thread. This writes it to the
        // session state, before the number is checked for the announcement.
        saveMidiMap();
        const int cc = event.number;
        if (cc < 0 || cc > 127)
            return;
        // The event carries just the controller number, so the announcement names whatever that
        // controller is bound to now.
        const auto target = midiCcMap[cc].load();
        auto* p = parameterFor(target);
        if (p != nullptr && chain.statusCallback)
            chain.statusCallback("MIDI CC " + juce::String(cc) + rightArrow + (target.side == ChainSide::b ? "B: " : "")
                                 + p->getName(40));
        return;
    }
    default:
        return;
    }
}

// Fails softly: a missing chain or an unknown ID gives an invalid target, which parameterFor turns
// into nullptr.
ParameterTarget MidiService::findParameterTarget(const juce::String& parameterID, ChainSide side) const
{
    if (const auto* owner = chain.chainOn(side))
        if (const auto index = parameterIndex(*owner, parameterID))
            return { *index, side };
    return {};
}

juce::RangedAudioParameter* MidiService::parameterFor(ParameterTarget target) const
{
    const auto* owner = target.isValid() ? chain.chainOn(target.side) : nullptr;
    return owner != nullptr ? parameterAtIndex(*owner, target.index) : nullptr;
}

int MidiService::findParameterIndex(const juce::String& id, bool onChainB) const
{
    const VirnProcessor* owner = onChainB ? chain.chainOn(ChainSide::b) : chain.chainOn(ChainSide::a);
    if (owner == nullptr)
        return -1;
    const auto& list = owner->getParameters();
    // Position 12 is returned as 12 for chain A and as 10012 for chain B, so one int tells the
    // sides apart while a chain has fewer than 10000 parameters.
    for (int i = 0; i < list.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(list[i]))
            if (withId->getParameterID() == id)
                return i + (onChainB ? 10000 : 0);
    return -1;
}

void MidiService::resetMidiMap()
{
    // Every entry is emptied first, so learnt bindings outside the default range do not survive.
    // The audio thread may read the map midway and find a controller unbound for a moment.
    for (auto& entry : midiCcMap)
        entry.store({});
    for (int i = 0; i < 14; ++i)
        midiCcMap[80 + i].store(findParameterTarget(defaultCcTargets[i], ChainSide::a));
    saveMidiMap();
}

// Writes each binding as number, side and parameter ID, such as "80=hzOn;81=B:puOn;", in
// controller order. IDs are stored rather than indices, so the text does not depend on the
// parameters' positions.
void MidiService::saveMidiMap()
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const auto target = midiCcMap[cc].load();
        auto* p = parameterFor(target);
        // Unbound controllers are left out, and so are bindings whose chain or parameter cannot be
        // found at this moment.
        if (p == nullptr)
            continue;
        text << cc << "=" << (target.side == ChainSide::b ? "B:" : "") << p->getParameterID() << ";";
    }
    // A map with no bindings is stored as a word of its own, so the property is never an empty
    // string.
    chain.parameters.state.setProperty("midiMap", text.isEmpty() ? juce::String("none") : text, nullptr);
}

} // namespace virn
