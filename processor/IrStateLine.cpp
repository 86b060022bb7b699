/*
 * Turns the state of a chain's cabinet A into one line of log text, reading parameters for the
 * switches and convolution slots for what is loaded. For each of the two mics, slot i holds the
 * built-in IR and slot 2 + i the user's; both are printed, then the one being heard is picked and
 * its length checked.
 */
#include "processor/IrStateLine.h"

#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{
bool isOn(const VirnProcessor& chain, int mic, const char* field)
{
    const auto* raw = chain.parameters.getRawParameterValue(micParamId(mic, field));
    // A parameter that isn't found reads as off, so its mic prints 0 and skips the empty check.
    return raw != nullptr && raw->load() > 0.5f;
}

juce::String slotText(const char* name, const ConvolutionSlot::Status& s)
{
    return juce::String(" ") + name + "[st" + juce::String(s.swapState) + " act" + juce::String(s.activeEngine) + " "
           + juce::String(s.engineIrLength[0]) + "/" + juce::String(s.engineIrLength[1]) + (s.swapLost ? " LOST" : "")
           + "]";
}
} // namespace

juce::String formatIrStateLine(const VirnProcessor& chain, bool& heardEmpty)
{
    const CabSim& cab = chain.cabSimA;
    juce::String text;
    for (int i = 0; i < 2; ++i)
    {
        // Each status is copied once, so the printed text and the length check below judge the
        // same reading.
        const auto builtIn = cab.slot(i).status();
        const auto user = cab.slot(2 + i).status();
        const bool micOn = isOn(chain, i, "On");
        const bool irOn = isOn(chain, i, "IrOn");
        const bool userIr = cab.hasUserIr[i].load();

        text << " | mic" << (i + 1) << " on=" << (micOn ? "1" : "0") << " useIr=" << (irOn ? "1" : "0")
             << " userIr=" << (userIr ? "1" : "0");
        if (userIr)
        {
            const IrInfo info = cab.getIrInfo(i);
            text << " \"" << juce::File(info.path).getFileName() << "\" len=" << info.length << "@"
                 << static_cast<int>(info.sampleRate);
        }
        text << slotText("builtin", builtIn) << slotText("user", user);

        if (micOn)
        {
            const auto& heard = irOn && userIr ? user : builtIn;
            // Any nonzero engine number maps to 1, which keeps the index inside the pair: lengths
            // 0/4800 with engine 1 active give 4800, while engine 0 would give 0 and raise the
            // flag.
            const int length = heard.engineIrLength[heard.activeEngine != 0 ? 1 : 0];
            if (length <= 1)
            {
                text << " !!HEARD-IR-EMPTY(" << length << ")";
                heardEmpty = true;
            }
        }
    }
    return text;
}

} // namespace virn
