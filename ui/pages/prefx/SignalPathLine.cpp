/*
 * Turns the stored pedal order, the post order and the rig switches into the one-line chain text.
 * signalPathText walks pedalOrder once to find the later dynamics pedal and again to sort each
 * pedal into the front or the loop list, then joins those lists with the amp, cab and post names.
 */
#include "ui/pages/prefx/SignalPathLine.h"

namespace virn::ui
{

namespace
{
constexpr int virivuCode = 3, firstLoopCode = 3, lastLoopCode = 6, firstSlotCode = 7, lastSlotCode = 10;

juce::String postName(int code)
{
    const char* names[4] = { "MAGNETAR", "MIRA", "SPINAR", "STARDUST" };
    return code >= 0 && code < 4 ? juce::String(names[code]) : juce::String();
}
} // namespace

juce::String pedalDisplayName(int code)
{
    const char* names[13] = { "HORIZON",   "NEUTRON",   "PULSAR",    "VIRIVU",    "CRESCENT", "ORBIT",      "CEPHEID",
                              "CAPTURE 1", "CAPTURE 2", "CAPTURE 3", "CAPTURE 4", "REDSHIFT", "SINGULARITY" };
    return code >= 0 && code < 13 ? juce::String(names[code]) : juce::String();
}

juce::String signalPathText(const SignalPathInputs& in)
{
    juce::StringArray front, loop;
    if (in.bass)
        front.add("VIRIVU (clean DI)");

    // A pre-amp synth joins right after the later of the two dynamics pedals.
    int lastDynamics = -1;
    for (int i = 0; i < numPedalStages; ++i)
        if (in.pedalOrder[size_t(i)] == 0 || in.pedalOrder[size_t(i)] == 1)
            lastDynamics = i;

    for (int i = 0; i < numPedalStages; ++i)
    {
        const int c = in.pedalOrder[size_t(i)];
        if (c >= firstSlotCode && c <= lastSlotCode)
        {
            // Codes 7..10 are slots 0..3 but read CAPTURE 1..4: code 8 checks slotLoaded[1] and
            // adds "CAPTURE 2". An empty slot adds nothing.
            if (in.slotLoaded[size_t(c - firstSlotCode)])
                front.add("CAPTURE " + juce::String(c - 6));
        }
        else if (c == virivuCode && in.bass)
        {
            // already first: in bass mode it tracks the clean DI
        }
        else if (in.fxLoop && c >= firstLoopCode && c <= lastLoopCode)
        {
            // With bass on, code 3 was caught by the branch above, so only codes 4..6 get here;
            // with bass off VIRIVU joins the loop as well.
            loop.add(pedalDisplayName(c));
        }
        else
        {
            front.add(pedalDisplayName(c));
        }
        // Tested after the pedal at i is handled, so DAVODO lands behind it: an order starting 1,
        // 0 gives lastDynamics 1 and reads NEUTRON > HORIZON > DAVODO.
        if (i == lastDynamics && in.davodoPre && in.davodoOn)
            front.add("DAVODO");
    }

    juce::String text = "SIGNAL: " + front.joinIntoString(" > ");
    if (in.keys)
        text << " (KEYS: no amp / cab)";
    else
        text << (in.ampOn ? " > AMP > CAB" : " > CAB");
    if (in.bass)
        text << " (+ BASS LOWS / DI)";
    if (in.davodoOn && !in.davodoPre)
        text << " > DAVODO";
    if (in.fxLoop)
        text << " > LOOP: " << loop.joinIntoString(" > ");
    juce::StringArray post;
    for (int c : in.postOrder)
        post.add(postName(c));
    text << " > " << post.joinIntoString(" > ");
    return text;
}

} // namespace virn::ui
