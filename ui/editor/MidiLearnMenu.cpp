/*
 * Turns a right-clicked control into a MIDI-learn request, a popup menu and finally the effect of
 * the chosen item. makeMidiLearnRequest takes a snapshot of the control, buildMidiLearnMenu
 * formats that snapshot, and applyMidiLearnResult acts on the live controller map. The 128-slot
 * table of atomic targets is taken from the processor passed in, even for a chain B control; the
 * side is part of the target.
 */
#include "ui/editor/MidiLearnMenu.h"

#include "processor/VirnProcessor.h"

namespace virn::ui
{

namespace
{
// Casts const away so the read-only helpers below can reach the table; both of them only load from
// it.
std::atomic<ParameterTarget>* controllerMap(const VirnProcessor& a)
{
    return const_cast<VirnProcessor&>(a).midiControllerMap();
}

// The validity test has to precede the scan: a freed slot holds a default target, which an invalid
// target could match, so an unmapped slot would be reported as assigned.
int firstControllerOf(const VirnProcessor& a, ParameterTarget target)
{
    auto* map = controllerMap(a);
    if (map == nullptr || !target.isValid())
        return -1;
    for (int cc = 0; cc < 128; ++cc)
        if (map[cc].load() == target)
            return cc;
    return -1;
}

const juce::String arrow = juce::String::fromUTF8("  \xe2\x86\x92  ");
} // namespace

std::optional<MidiLearnRequest> makeMidiLearnRequest(VirnProcessor& a, const juce::String& pid, bool chainB)
{
    VirnProcessor* chain = chainB ? a.getChainB() : &a;
    if (chain == nullptr || pid.isEmpty())
        return std::nullopt;
    auto* parameter = chain->parameters.getParameter(pid);
    if (parameter == nullptr)
        return std::nullopt;
    MidiLearnRequest r;
    r.pid = pid;
    r.chainB = chainB;
    r.displayName = juce::String(chainB ? "B: " : "") + parameter->getName(40);
    r.target = a.midi().findParameterTarget(pid, chainB ? ChainSide::b : ChainSide::a);
    // With CC 7 and CC 20 both mapped to this target, the snapshot holds 7, the lowest.
    r.assignedCc = firstControllerOf(a, r.target);
    return r;
}

juce::PopupMenu buildMidiLearnMenu(const MidiLearnRequest& r)
{
    juce::PopupMenu menu;
    menu.addSectionHeader(r.displayName + (r.assignedCc >= 0 ? "  (CC " + juce::String(r.assignedCc) + ")" : ""));
    menu.addItem(midiLearnLearn, "MIDI Learn: move a controller...", true);
    menu.addItem(midiLearnClear, "Clear MIDI CC", r.assignedCc >= 0);
    menu.addSeparator();
    menu.addItem(midiLearnShowMap, "Show MIDI map", true);
    menu.addItem(midiLearnReset, "Reset MIDI map to defaults", true);
    return menu;
}

juce::String applyMidiLearnResult(VirnProcessor& a, const MidiLearnRequest& r, int result)
{
    // Looked up again from the ID, so the action does not depend on the target stored when the
    // menu was built.
    const auto target = a.midi().findParameterTarget(r.pid, r.chainB ? ChainSide::b : ChainSide::a);
    switch (result)
    {
    case midiLearnLearn:
        // An ID the controller map cannot hold is refused rather than armed for nothing.
        if (!target.isValid())
        {
            a.midi().armMidiLearn({});
            return r.displayName + " cannot be learned by MIDI";
        }
        a.midi().armMidiLearn(target);
        return "MIDI LEARN: move a knob or press a footswitch on your controller for " + r.displayName;
    case midiLearnClear:
    {
        bool cleared = false;
        // The scan goes on after a match, so each controller mapped to this target is freed, not
        // just the one the menu header named.
        if (auto* map = a.midiControllerMap(); map != nullptr && target.isValid())
            for (int cc = 0; cc < 128; ++cc)
                if (map[cc].load() == target)
                {
                    map[cc].store({});
                    cleared = true;
                }
        // With nothing freed the map is unchanged, so saving is skipped.
        if (!cleared)
            return "No MIDI CC was mapped to " + r.displayName;
        a.midi().saveMidiMap();
        return "MIDI cleared for " + r.displayName;
    }
    case midiLearnShowMap:
        juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                         .withIconType(juce::MessageBoxIconType::InfoIcon)
                                         .withTitle("VIRN MIDI MAP")
                                         .withMessage(midiMapText(a))
                                         .withButton("OK"),
                                     nullptr);
        return {};
    case midiLearnReset:
        a.midi().resetMidiMap();
        return "MIDI map reset to the defaults";
    default:
        return {};
    }
}

juce::String midiMapText(const VirnProcessor& a)
{
    juce::StringArray lines { "Program Change N loads rig N+1 of the list (factory rigs in menu order, then your "
                              "rigs A-Z).",
                              "Switch CCs: 0-63 = off, 64-127 = on.  Right-click any control to learn.", "" };
    if (auto* map = controllerMap(a))
        for (int cc = 0; cc < 128; ++cc)
        {
            // One load per slot, so the parameter and the side prefix come from the same value
            // even if the slot changes meanwhile.
            const auto target = map[cc].load();
            if (auto* p = a.midi().parameterFor(target))
                lines.add("CC " + juce::String(cc) + arrow + (target.side == ChainSide::b ? "B: " : "")
                          + p->getName(40));
        }
    return lines.joinIntoString("\n");
}

} // namespace virn::ui
