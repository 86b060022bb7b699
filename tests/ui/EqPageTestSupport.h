#pragma once

// An EQ page on a chain of fakes (or a real processor), with services that record what the page asks of the window,
// a host that counts gesture begins and ends per parameter, and pointer helpers.
#include "EditorTestSupport.h"
#include "FakeChain.h"
#include "PageTestSupport.h"
#include "support/SpawnedProcess.h"
#include "ui/pages/eq/EqPage.h"

#include <functional>
#include <map>

namespace virn::test
{

// The host's view of the gestures: begins minus ends per parameter index.
struct GestureHost : juce::AudioProcessorListener
{
    explicit GestureHost(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~GestureHost() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++open[index];
        ++begins;
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        --open[index];
        ++ends;
    }
    // True when every gesture begun has ended and none ended that was not begun.
    bool balanced() const
    {
        for (const auto& [index, count] : open)
            if (count != 0)
                return false;
        return true;
    }
    juce::AudioProcessor& processor;
    std::map<int, int> open;
    int begins = 0, ends = 0;
};

inline ui::EqPointer at(float x, float y, juce::Point<float> down = { -1, -1 }, int source = 0,
                        juce::ModifierKeys mods = {})
{
    return { { x, y }, down.x < 0 ? juce::Point<float>(x, y) : down, mods, source };
}

inline bool settle(ui::EqPage& page)
{
    return pumpUntil([&] { return page.jobs.inFlight() == 0; });
}

// The plain value of a chain's parameter: a processor or a FakeChain.
template <typename Chain> float rawValue(Chain& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

} // namespace virn::test
