#pragma once

// Services that record what a page asks of the editor, and a wait that keeps the message loop
// turning (the capture loader answers through it).
#include "ui/EditorServices.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace virn::test
{

struct RecordingServices : ui::EditorServices
{
    void chooseFile(const juce::String& title, const juce::String& patterns,
                    std::function<void(const juce::File&)> onChosen) override
    {
        chooserTitle = title;
        chooserPatterns = patterns;
        chosen = std::move(onChosen);
    }
    void showStatus(const juce::String& text) override { statuses.add(text); }
    void askText(const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                 std::function<void(const juce::String&)>) override
    {
    }
    void confirm(const juce::String&, const juce::String&, const juce::String&, std::function<void()>) override {}
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }

    juce::String lastStatus() const { return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1]; }

    juce::StringArray statuses;
    juce::String chooserTitle, chooserPatterns;
    std::function<void(const juce::File&)> chosen;
};

// Runs the message loop until the condition holds; false after the time-out.
template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

} // namespace virn::test
