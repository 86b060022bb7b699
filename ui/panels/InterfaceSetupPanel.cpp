// The input set-up panel's behaviour: the list and its search, choosing an interface, the
// five-second measure and the meter. Its drawing is InterfaceSetupPanelPaint.cpp.
#include "ui/panels/InterfaceSetupPanel.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/editor/StandaloneHolder.h"
#include "ui/look/Palette.h"
#include "ui/panels/InputLevelAnalysis.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceTable.h"

#include <cmath>

namespace virn::ui
{

namespace
{
constexpr int peakHoldLength = 30; // ticks: about one second
// mouseDown tests these same edges as plain numbers (x 20 to 669, y 63 to 514), so a change here
// has to be made there too.
const juce::Rectangle<int> cardArea { 20, 63, 650, 452 };

juce::String appliedText(float trimDb, const char* suffix) { return signedTrimText(trimDb) + " " + suffix; }
} // namespace

InterfaceSetupPanel::InterfaceSetupPanel(EditorModel& chainA) : model(chainA)
{
    searchField.setTextToShowWhenEmpty(juce::String::fromUTF8("Search interfaces\xe2\x80\xa6"),
                                       juce::Colour(0xff5f6266));
    searchField.setFont(juce::Font(9.5f));
    // A search is a few words of an interface's name. A paste of megabytes would crash the
    // framework's drawing of the one-line field and take minutes to match against every row.
    searchField.setInputRestrictions(maxSearchChars);
    searchField.setIndents(24, 6);
    searchField.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff060707));
    searchField.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff34363a));
    searchField.setColour(juce::TextEditor::focusedOutlineColourId, Palette::amber.withAlpha(juce::uint8(0x99)));
    searchField.setColour(juce::TextEditor::textColourId, juce::Colour(0xffcfd1d4));
    searchField.onTextChange = [this] { filterRows(); };
    addAndMakeVisible(searchField);

    interfaceList.setModel(this);
    interfaceList.setRowHeight(26);
    interfaceList.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    interfaceList.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(interfaceList);
    addAndMakeVisible(playButton);

    for (auto* b : { &useDefaultButton, &doneButton, &closeButton })
        addAndMakeVisible(b);
    doneButton.getProperties().set("accent", "ffffae42");
    useDefaultButton.onClick = [this] { useDefault(); };
    doneButton.onClick = [this] { done(); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    setSize(1280, 840);
    // Fills the list at once, so it is usable even before the first sync; the timer that drives
    // tick starts last, when the children are set up.
    filterRows();
    startTimer(33);
}

InterfaceSetupPanel::~InterfaceSetupPanel()
{
    stopTimer();
    // The list keeps a pointer to this panel as its model, so it is cleared while the panel is
    // still whole.
    interfaceList.setModel(nullptr);
}

void InterfaceSetupPanel::resized()
{
    searchField.setBounds(53, 236, 272, 24);
    interfaceList.setBounds(46, 265, 286, 190);
    playButton.setBounds(442, 234, 118, 118);
    closeButton.setBounds(628, 78, 22, 22);
    doneButton.setBounds(586, 473, 64, 26);
    useDefaultButton.setBounds(586 - 108, 473, 98, 26);
}

// Outside the standalone program, or with no device open, the name stays empty and syncWithDevice
// runs all the same.
void InterfaceSetupPanel::syncWithState()
{
    juce::String name;
    if (model.chain().isStandaloneProgram())
        if (auto* manager = findStandaloneHolder().deviceManager)
            if (auto* device = manager->getCurrentAudioDevice())
                name = device->getName();
    syncWithDevice(name);
}

void InterfaceSetupPanel::syncWithDevice(const juce::String& currentDeviceName)
{
    deviceName = currentDeviceName;
    const int mode = getInterfaceMode(model);
    // A suggestion is made only while nothing has been picked or measured and no calibration is
    // set; -1 means there is none.
    suggestedRow = mode != 0 || isCalibrationSet(model) ? -1 : matchInterfaceName(deviceName);
    filterRows();

    const auto& table = interfaceTable();
    const auto chosenName = model.parameters.state.getProperty("ifName").toString();
    const auto target = mode == 1           ? chosenName
                        : suggestedRow >= 0 ? interfaceDisplayName(table[size_t(suggestedRow)])
                                            : juce::String();
    // The index is one into the filtered names, not the table. A target hidden by the search is
    // not found, and the list then stays where it is.
    if (const int row = rowNames.indexOf(target); target.isNotEmpty() && row >= 0)
        interfaceList.scrollToEnsureRowIsOnscreen(row);

    // Fills in a status for a set-up made earlier, but leaves a message from this panel's own
    // actions alone.
    if (!statusShown && mode != 0)
    {
        const float trim = model.inputPanels().getInputTrimDb();
        showStatus(statusDone, mode == 1 ? "Interface set. You're good." : "Level set. You're good.",
                   appliedText(trim, "APPLIED"));
        // Replaces the message just shown, because for a modeler the listed trim is a starting
        // point to be refined by playing.
        if (mode == 1 && chosenName == interfaceDisplayName(table[modelerRow]))
            showStatus(statusAttention, "Modeler picked. Now play for 5 seconds to set it exactly.",
                       appliedText(trim, "START"));
    }
    repaint();
}

// rowNames holds the visible rows in table order. It must be filled before updateContent, which
// makes the list ask for its rows again.
void InterfaceSetupPanel::filterRows()
{
    rowNames.clear();
    const auto search = searchField.getText();
    for (const auto& row : interfaceTable())
        if (interfaceMatchesSearch(row, search))
            rowNames.add(interfaceDisplayName(row));
    interfaceList.updateContent();
    repaint();
}

// Does not repaint; that is left to the caller or to the next meter update.
void InterfaceSetupPanel::showStatus(int kind, const juce::String& text, const juce::String& detail)
{
    statusShown = true;
    statusKind = kind;
    statusText = text;
    statusDetail = detail;
}

// "You're good" would promise the level for the next start too, which the settings file lost.
void InterfaceSetupPanel::showNotRemembered()
{
    // Keeps the detail of the message shown just before, such as "+3.5 dB APPLIED", so this has to
    // be called after showStatus.
    const auto detail = statusDetail;
    showStatus(statusAttention, "Set now, but not remembered: couldn't write the settings file.", detail);
}

void InterfaceSetupPanel::cancelMeasure()
{
    model.inputPanels().cancelInputMeasure();
    // Without this the next tick would find the measure stopped with a result still expected, and
    // would analyse and apply the cancelled take.
    awaitingResult = false;
}

// row is an index into interfaceTable, not a row of the filtered list. Indices outside the table,
// -1 included, are ignored.
void InterfaceSetupPanel::selectInterface(int row)
{
    const auto& table = interfaceTable();
    if (row < 0 || size_t(row) >= table.size())
        return;
    const auto& entry = table[size_t(row)];
    float trim = 0.0f;
    // An entry that implies no trim only points the player to the play test; the stored set-up and
    // a running measure are left as they are.
    if (!impliedInterfaceTrim(entry, trim))
    {
        showStatus(statusAttention, "Not listed? Use PLAY FOR 5 SECONDS.", "OPTION 2");
        repaint();
        return;
    }
    // A measure still running would otherwise finish later and replace this pick with its own
    // trim.
    cancelMeasure();
    const bool remembered = model.inputPanels().setInputSetup(1, interfaceDisplayName(entry), trim, true);
    suggestedRow = -1;
    // Shows the trim read back from the model, not the one passed in.
    showStatus(statusDone, "Interface set. You're good.", appliedText(model.inputPanels().getInputTrimDb(), "APPLIED"));
    if (isModelerEntry(entry.model))
    {
        showStatus(statusAttention, "Modeler picked. Now play for 5 seconds to set it exactly.",
                   appliedText(model.inputPanels().getInputTrimDb(), "START"));
        playButton.setTooltip(modelerTip);
    }
    else if (playButton.getTooltip() == modelerTip)
        playButton.setTooltip({});
    // Comes after the other messages because it replaces their text while keeping their detail.
    if (!remembered)
        showNotRemembered();
    interfaceList.repaint();
    repaint();
}

void InterfaceSetupPanel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    // The clicked row counts within the filtered list, so it is turned into a table index through
    // its name.
    if (row >= 0 && row < rowNames.size())
        selectInterface(findInterfaceIndex(rowNames[row]));
}

void InterfaceSetupPanel::done()
{
    // A finished measure sets mode 2 but leaves suggestedRow alone. Without the mode test, closing
    // the panel would replace the measured trim with the suggested interface's.
    if (suggestedRow >= 0 && getInterfaceMode(model) == 0)
        selectInterface(suggestedRow);
    if (onClose)
        onClose();
}

void InterfaceSetupPanel::useDefault()
{
    // Cancelled first, so that a measure in progress cannot put a trim back after the reset.
    cancelMeasure();
    const bool remembered = model.inputPanels().setInputSetup(0, {}, 0.0f, true);
    showStatus(statusNeutral, "Back to the default level.", "0 dB");
    if (!remembered)
        showNotRemembered();
    interfaceList.repaint();
    repaint();
}

void InterfaceSetupPanel::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    const auto p = e.getPosition();
    // A click outside the card closes the panel. The edges belong to the card: x 669 is still
    // inside, 670 is not.
    if ((p.x < 20 || p.x > 669 || p.y < 63 || p.y > 514) && onClose)
        onClose();
}

// One button does both: a press during a measure cancels it. Starting clears the old status and
// sets awaitingResult, which makes tick analyse the take once it ends.
void InterfaceSetupPanel::startOrCancelMeasure()
{
    if (model.inputPanels().isInputMeasureActive())
        cancelMeasure();
    else
    {
        model.inputPanels().startInputMeasure();
        awaitingResult = true;
        statusShown = false;
    }
    repaint();
}

void InterfaceSetupPanel::PlayButton::mouseUp(const juce::MouseEvent& e)
{
    // Counts only if released over the button, so a press can be taken back by dragging off it.
    if (getLocalBounds().contains(e.getPosition()))
        panel.startOrCancelMeasure();
}

void InterfaceSetupPanel::analyseFinishedMeasure()
{
    float peaks[InputPanelControls::inputMeasureCapacity];
    const int n = model.inputPanels().copyInputMeasurePeaks(peaks, InputPanelControls::inputMeasureCapacity);
    const auto result = analyseInputLevel(peaks, n);
    // With no signal or with clipping the stored set-up stays untouched and only the status
    // changes. A limited trim is applied too, but shown as needing attention.
    if (result.applies())
    {
        const bool remembered = model.inputPanels().setInputSetup(2, "PLAY TEST", result.trimDb, true);
        showStatus(result.outcome == InputLevelResult::Outcome::levelSet ? statusDone : statusAttention,
                   result.statusText(), appliedText(result.trimDb, "APPLIED"));
        if (!remembered)
            showNotRemembered();
    }
    else
        showStatus(statusAttention, result.title, "NOTHING CHANGED");
    playButton.setTooltip(result.body);
    interfaceList.repaint();
}

void InterfaceSetupPanel::updateMeter()
{
    // The input peak times the trim gain, so the meter shows the level after the trim: a peak of
    // 0.25 with a gain of 2 reads about -6 dB.
    const float level = model.inputPanels().inputPeakLevel() * model.inputPanels().appliedTrimGain();
    meterDb = level > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(level)) : -100.0f;
    if (meterDb >= peakHoldDb)
    {
        peakHoldDb = meterDb;
        peakHoldTicks = peakHoldLength;
    }
    else if (peakHoldTicks-- <= 1)
    {
        // The hold has run out: after 30 ticks in a row below the held peak, about a second, the
        // mark drops to the present level.
        peakHoldDb = meterDb;
        peakHoldTicks = peakHoldLength;
    }
    // The hold above is kept up to date even while the panel is hidden; only the drawing is
    // skipped.
    if (isVisible())
        repaint(cardArea.getIntersection(getLocalBounds()));
}

void InterfaceSetupPanel::tick()
{
    const bool active = model.inputPanels().isInputMeasureActive();
    // A measure that has stopped since the last tick is analysed once, as the assignment below
    // then clears the flag. The same assignment picks up a measure that is already running
    // although this panel did not start it.
    if (!active && awaitingResult)
        analyseFinishedMeasure();
    awaitingResult = active;
    updateMeter();
}

bool InterfaceSetupPanel::modelerChosenOrDetected()
{
    const auto modelerName = interfaceDisplayName(interfaceTable()[modelerRow]);
    if (getInterfaceMode(model) == 1 && model.parameters.state.getProperty("ifName").toString() == modelerName)
        return true;
    // Covers the detected case: a device matched to the modeler row but not yet chosen.
    return suggestedRow == modelerRow;
}

} // namespace virn::ui
