/*
 * Builds the text that names the amp in use and hands out a waiting status notice. The amp text
 * comes from raw parameter values, atomics and a copied capture description; the notice is a
 * string guarded by pathLock and emptied as it is read.
 */
#include "processor/VirnProcessor.h"

#include "params/ParameterChoices.h"

namespace virn
{

namespace
{
float rawValue(const juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    if (auto* v = tree.getRawParameterValue(id))
        return v->load(std::memory_order_relaxed);
    return fallback;
}
} // namespace

juce::String VirnProcessor::describeAmp() const
{
    static const char* const channelNames[] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    // Chain B never plays a ROVAVURAD channel: its amp is the one ampModel names.
    if (rawValue(parameters, "anOn", 0.0f) > 0.5f && !isChainB)
    {
        const int channel = juce::roundToInt(rawValue(parameters, "anChannel", 2.0f));
        const int voicing = juce::roundToInt(rawValue(parameters, "anVoicing", 0.0f));
        const int index =
            rovavuradModelCount.load() > 0 ? rovavuradChannelIndex(rovavuradModels, channel, voicing) : -1;
        // An index of -1, as before a model has loaded, reads "loading"; one above 4 is held on
        // the last name.
        return "ROVAVURAD" + dot
               + (index < 0 ? juce::String("loading") : juce::String(channelNames[juce::jmin(index, 4)]));
    }
    const int m = int(rawValue(parameters, "ampModel", 0.0f));
    const auto& names = ampModelChoices();
    juce::String text = names[juce::jlimit(0, names.size() - 1, m)];
    // For choice 3 the capture in the slot completes the name, or "empty" when it holds none.
    if (m == 3)
    {
        text << dot;
        if (ampSlot.hasCapture.load())
        {
            CaptureInfo info;
            ampSlot.copyCaptureInfo(info);
            text << info.name << " (" << info.modelClass << ")";
        }
        else
        {
            text << "empty";
        }
    }
    return text;
}

juce::String VirnProcessor::takePendingStatusNotice()
{
    // Copy and clear share one lock, so a notice set between the two cannot be lost.
    const juce::ScopedLock lock(pathLock);
    auto text = pendingStatusNotice;
    pendingStatusNotice.clear();
    return text;
}

} // namespace virn
