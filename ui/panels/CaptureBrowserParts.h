#pragma once

// The capture browser's nested classes, shared by its two source files.
#include "ui/panels/CaptureBrowser.h"

namespace virn::ui
{

namespace browserText
{
inline juce::String ellipsis() { return juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")); }
// Two sentences of the status line; the reasons it is given do not all end in a full stop.
inline juce::String sentences(const juce::String& first, const juce::String& second)
{
    const auto head = first.trimEnd();
    const auto last = head.getLastCharacter();
    return head + (last == '.' || last == '!' || last == '?' ? " " : ". ") + second;
}
} // namespace browserText

// A prepared capture on its way from the loader to the message thread. The alive token lets it
// outlive the panel: it is then dropped unread.
struct CaptureBrowser::AuditionResult
{
    std::shared_ptr<std::atomic<bool>> alive;
    int generation = 0;
    juce::File file;
    bool restore = false;
    std::shared_ptr<PreparedAmpCapture> prepared;
};

// The list box: the panel's keys first, then the framework's own list keys.
class CaptureBrowser::List : public juce::ListBox
{
public:
    explicit List(CaptureBrowser& owner) : juce::ListBox("captures", &owner), browser(owner) {}
    bool keyPressed(const juce::KeyPress& key) override
    {
        return browser.handleKey(key) || juce::ListBox::keyPressed(key);
    }

private:
    CaptureBrowser& browser;
};

// "VIRN capture audition": takes one request at a time from its slot, reads and builds the
// capture, and posts the result to the message thread. It touches only the request slot (under
// requestLock), the panel's loaderBusy flag and the processor's prepare, which is safe here.
class CaptureBrowser::Loader : public juce::Thread
{
public:
    Loader(CaptureBrowser& owner, EditorModel& chainA, std::shared_ptr<std::atomic<bool>> token);
    ~Loader() override; // asks it to exit and waits for the build under way, without a time-out

    // Message thread: replaces a request not yet taken and wakes the loader; the generation.
    int post(const juce::File& file, bool restore);
    int newestGeneration() const;  // any thread
    std::atomic<int> builds { 0 }; // captures read and built so far (diagnostics, tests)

    void run() override;

private:
    CaptureBrowser& browser;
    EditorModel& model;
    std::shared_ptr<std::atomic<bool>> alive;

    mutable juce::CriticalSection requestLock;
    juce::File requestFile;
    bool requestIsRestore = false;
    bool requestWaiting = false;
    int requestGeneration = 0;
};

} // namespace virn::ui
