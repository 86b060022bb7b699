#pragma once

// An EQ page on a real processor, with services that record what the page asks of the window,
// a host that counts gesture begins and ends per parameter, and pointer helpers.
#include "EditorTestSupport.h"
#include "support/SpawnedProcess.h"
#include "ui/EqPage.h"

#include <functional>
#include <map>

namespace virn::test
{

struct RecordingServices : ui::EditorServices
{
    void chooseFile(const juce::String&, const juce::String&, std::function<void(const juce::File&)>) override {}
    void showStatus(const juce::String& text) override { statuses.add(text); }
    void askText(const juce::String& title, const juce::String& prompt, const juce::String& initial,
                 const juce::String& button, std::function<void(const juce::String&)> onOk) override
    {
        asked.add(title + "|" + prompt + "|" + initial + "|" + button);
        pendingText = std::move(onOk);
    }
    void confirm(const juce::String& title, const juce::String& message, const juce::String& button,
                 std::function<void()> onYes) override
    {
        confirmed.add(title + "|" + message + "|" + button);
        pendingYes = std::move(onYes);
    }
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }

    // Answers the open text dialog (the callback runs later, as the real dialog's would).
    void answer(const juce::String& text)
    {
        auto ok = std::move(pendingText);
        pendingText = nullptr;
        if (ok)
            ok(text);
    }
    void yes()
    {
        auto y = std::move(pendingYes);
        pendingYes = nullptr;
        if (y)
            y();
    }
    juce::String lastStatus() const { return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1]; }

    juce::StringArray statuses, asked, confirmed;
    std::function<void(const juce::String&)> pendingText;
    std::function<void()> pendingYes;
};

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

// Runs the message loop until the condition holds (the page's worker answers through it).
template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

inline bool settle(ui::EqPage& page) { return pumpUntil([&] { return page.jobs.inFlight() == 0; }); }

inline float rawValue(VirnProcessor& p, const char* id) { return p.parameters.getRawParameterValue(id)->load(); }

} // namespace virn::test
