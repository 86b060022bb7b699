/*
 * Builds the message from the three lists in a fixed order; chain B's findings appear in it only
 * if they were merged before the text is asked for.
 */
#include "rig/RigLoadReport.h"

namespace virn
{

juce::String RigLoadReport::message() const
{
    juce::StringArray lines;
    if (!missing.isEmpty())
        lines.add("Rig loaded, but these files were not found: " + missing.joinIntoString(", "));
    if (!failed.isEmpty())
        lines.add((lines.isEmpty() ? "Rig loaded, but these files failed to load: " : "These files failed to load: ")
                  + failed.joinIntoString("; "));
    lines.addArray(notes);
    return lines.joinIntoString("\n");
}

void RigLoadReport::addChainB(const RigLoadReport& b)
{
    // Names are joined here so one prefix covers them: x.wav and y.nam become "(B) x.wav, y.nam".
    if (!b.missing.isEmpty())
        missing.add("(B) " + b.missing.joinIntoString(", "));
    for (const auto& f : b.failed)
        failed.add("(B) " + f);
    for (const auto& n : b.notes)
        notes.add("(B) " + n);
}

} // namespace virn
