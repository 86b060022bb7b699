#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn
{
class EditorModel;
}

namespace virn::ui
{

// A status light: green when on, amber when off.
void drawStatusLed(juce::Graphics& g, juce::Point<float> centre, float radius, bool on);

// The input set-up overlay over the whole editor: pick the interface from the table, or play
// for five seconds and let the program measure the level. The result is an interface mode,
// name and trim the processor stores (setInputSetup). Its 33 ms timer runs for its whole life:
// it finishes a measure (which keeps running while the panel is closed) and drives the meter.
// Message thread.
class InterfaceSetupPanel : public juce::Component, private juce::Timer, private juce::ListBoxModel
{
public:
    static constexpr int statusDone = 0, statusAttention = 1, statusNeutral = 2;
    static constexpr int maxSearchChars = 256;
    static constexpr const char* modelerTip =
        "Send the dry (DI) guitar over USB, then use Let VIRN listen to set the level.";

    explicit InterfaceSetupPanel(EditorModel& chainA);
    ~InterfaceSetupPanel() override;

    // Before every showing: the standalone program's current device (none in the plug-in).
    void syncWithState();
    void syncWithDevice(const juce::String& currentDeviceName);
    void filterRows();
    void selectInterface(int row);
    void startOrCancelMeasure();
    void useDefault();
    void done();
    // One tick: the analysis of a finished measure, then the meter (the tests call it).
    void tick();

    void paint(juce::Graphics& g) override;
    // The search field's lens, over the field that would hide it.
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    bool hitTest(int, int) override { return true; }

    // The two option cards, and the "OR" between them, its letters stacked in the gap so they
    // touch neither card nor the list's scrollbar.
    static juce::Rectangle<float> optionCardArea(int index)
    {
        return { index == 0 ? 40.0f : 352.0f, 152.0f, 298.0f, 310.0f };
    }
    static juce::Rectangle<float> orLabelArea() { return { 340.0f, 296.0f, 10.0f, 22.0f }; }

    class PlayButton : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit PlayButton(InterfaceSetupPanel& p) : panel(p) {}
        void paint(juce::Graphics& g) override;
        void mouseUp(const juce::MouseEvent& e) override;
        InterfaceSetupPanel& panel;
    };

    std::function<void()> onClose;
    EditorModel& model;
    juce::TextEditor searchField;
    juce::ListBox interfaceList;
    juce::StringArray rowNames;
    PlayButton playButton { *this };
    juce::TextButton useDefaultButton { "USE DEFAULT" }, doneButton { "DONE" },
        closeButton { juce::String::fromUTF8("\xe2\x9c\x95") };
    int suggestedRow = -1;
    juce::String deviceName;
    bool awaitingResult = false;
    bool statusShown = false;
    int statusKind = 0;
    juce::String statusText, statusDetail;
    float meterDb = -100.0f, peakHoldDb = -100.0f;
    int peakHoldTicks = 0;

private:
    void timerCallback() override { tick(); }
    int getNumRows() override { return rowNames.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void paintOptionCard(juce::Graphics& g, int index, const juce::String& caption, const juce::String& headline,
                         const juce::String& description);
    void cancelMeasure();
    void analyseFinishedMeasure();
    void updateMeter();
    void showStatus(int kind, const juce::String& text, const juce::String& detail);
    void showNotRemembered();
    bool modelerChosenOrDetected();
};

// The top bar's INTERFACE chip: the chosen interface or level and whether the level is matched.
class InterfaceChip : public juce::Button
{
public:
    explicit InterfaceChip(EditorModel& chainA);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    juce::String labelText();
    EditorModel& model;
};

// The chip's label for a picked interface name: the short model, with its brand where that is
// how players name it.
juce::String chipLabelForInterface(const juce::String& interfaceName);

// The one-time card that asks for the input set-up when a capture names its input level.
class CalPrompt : public juce::Component
{
public:
    CalPrompt();
    void paint(juce::Graphics& g) override;
    void resized() override;
    juce::String messageText() const;

    std::function<void()> onSetUp, onNotNow;
    double captureDbu = 0.0;
    juce::TextButton setUpButton { "SET UP" }, notNowButton { "NOT NOW" };
};

} // namespace virn::ui
