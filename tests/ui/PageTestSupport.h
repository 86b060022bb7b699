#pragma once

// Services that record what a page asks of the editor, and a wait that keeps the message loop
// turning (the capture loader answers through it).
#include "ui/EditorServices.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace virn::test
{

// Records what a page asks of the editor; the dialogs' answers come later, from the test, as
// the real dialogs' would.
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

    // Answers the open text dialog, or the open question.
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
    juce::String chooserTitle, chooserPatterns;
    std::function<void(const juce::File&)> chosen;
    std::function<void(const juce::String&)> pendingText;
    std::function<void()> pendingYes;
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
