// Small services the pages call on the processor: pedal-order edits, tap tempo, a parameter's
// index for MIDI learn, and cab questions of the CABINET page. Message thread.
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "rig/PedalOrderEdit.h"
#include "rig/RigTreeKeys.h"

namespace virn
{
namespace
{
constexpr int firstCaptureCode = 7, lastCaptureCode = 10;
constexpr double tapSeriesGapMs = 2000.0;
constexpr size_t tapsAveraged = 5;
} // namespace

void VirnProcessor::movePedalCaptureToFront(int slot)
{
    if (slot < 0 || slot > 3)
        return;
    const auto order = getPedalOrder();
    const int code = firstCaptureCode + slot;
    const auto it = std::find(order.begin(), order.end(), code);
    if (it == order.end())
        return;
    // Only from the trailing run of capture pedals, where a slot that was never used stands.
    for (auto after = it + 1; after != order.end(); ++after)
        if (*after < firstCaptureCode || *after > lastCaptureCode)
            return;
    setPedalOrder(insertIntoPedalOrder(order, code, 0));
}

void VirnProcessor::setPedalOrder(const PedalOrder& order)
{
    const auto text = formatPedalOrder(parsePedalOrder(formatPedalOrder(order)));
    auto& state = parameters.state;
    if (state.getProperty("pedalOrder", juce::String()).toString() == text)
        return;
    state.setProperty("pedalOrder", text, nullptr);
    state.setProperty("rigEdited", true, nullptr);
    applyParamsToDsp();
}

void VirnProcessor::tapTempo() { tapTempoAt(juce::Time::getMillisecondCounterHiRes()); }

void VirnProcessor::tapTempoAt(double now)
{
    if (!tapTimes.empty() && now - tapTimes.back() > tapSeriesGapMs)
        tapTimes.clear();
    tapTimes.push_back(now);
    while (tapTimes.size() > tapsAveraged)
        tapTimes.erase(tapTimes.begin());
    if (tapTimes.size() < 2)
        return;
    const double interval = (tapTimes.back() - tapTimes.front()) / double(tapTimes.size() - 1);
    if (auto* sync = parameters.getParameter("tlSync"))
        sync->setValueNotifyingHost(0.0f);
    if (auto* time = parameters.getParameter("tlTime"))
        time->setValueNotifyingHost(time->convertTo0to1(float(juce::jlimit(20.0, 2000.0, interval))));
}

int VirnProcessor::getShimStyle() const { return rigInt(parameters.state.getProperty("shimStyle"), 0); }

void VirnProcessor::clearCabBIr(int mic)
{
    mic = mic > 0 ? 1 : 0;
    cabSimB.clearIr(mic);
    {
        const juce::ScopedLock lock(pathLock);
        cabBIrPath[mic].clear();
    }
    refreshMicIrs(true);
    sendChangeMessage();
}

bool VirnProcessor::hasBassCabIr() const
{
    juce::String names[2];
    {
        const juce::ScopedLock lock(pathLock);
        for (int mic = 0; mic < 2; ++mic)
            if (cabSimA.hasUserIr[mic].load())
                names[mic] = fileNameOfPath(cabAIrPath[mic]);
    }
    bool fourByTen = false;
    for (const auto& name : names)
    {
        if (name.containsIgnoreCase("8x10"))
            return false;
        fourByTen = fourByTen || name.containsIgnoreCase("4x10");
    }
    return fourByTen;
}

} // namespace virn
