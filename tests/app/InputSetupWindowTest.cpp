// The input set-up panel in a real window on the test's Xvfb, driven through the window's own
// pointer and key path as a player drives it: opened from the INTERFACE chip at several window
// sizes, a row picked, the search typed into, the five-second measure started and cancelled,
// the default level, DONE, the cross, a press beside the card, and the calibration prompt's
// two buttons. Each size's picture goes into the build folder.
#include <gtest/gtest.h>

#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct SetupWindow : test::EditorWindow
{
    SetupWindow() : EditorWindow(ui::Page::amp) {}

    ui::InterfaceSetupPanel& panel() { return *editor.interfaceSetupPanel; }
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    juce::Point<float> centreOf(juce::Component& c) { return inWindow(c, c.getLocalBounds().toFloat().getCentre()); }
    bool click(juce::Point<float> at, const std::function<bool()>& done) { return test::clickUntil(peer(), at, done); }
    bool openByChip()
    {
        return click(centreOf(*editor.interfaceChip), [&] { return panel().isVisible(); });
    }
    // The centre of a listed row, scrolled into view first.
    juce::Point<float> rowCentre(int listed)
    {
        panel().interfaceList.scrollToEnsureRowIsOnscreen(listed);
        runLoopFor(50);
        const auto r = panel().interfaceList.getRowPosition(listed, true).toFloat();
        return inWindow(panel().interfaceList, r.getCentre().withX(r.getX() + 60.0f));
    }
    void type(const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        {
            peer().handleKeyPress(juce::KeyPress(int(*p), {}, *p));
            runLoopFor(10);
        }
        runLoopFor(60);
    }
    int mode() { return ui::getInterfaceMode(processor.editorModel()); }
};

// Everything the card holds lies inside it, apart from the others, and whole on the screen.
void expectTidyCard(ui::InterfaceSetupPanel& panel)
{
    const juce::Rectangle<int> card { 20, 63, 650, 452 };
    juce::Array<juce::Component*> children { &panel.searchField,      &panel.interfaceList, &panel.playButton,
                                             &panel.useDefaultButton, &panel.doneButton,    &panel.closeButton };
    for (int i = 0; i < children.size(); ++i)
    {
        const auto b = children[i]->getBounds();
        EXPECT_TRUE(card.contains(b)) << children[i]->getName() << " " << b.toString();
        EXPECT_TRUE(children[i]->isShowing());
        for (int j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE(b.intersects(children[j]->getBounds()))
                << b.toString() << " and " << children[j]->getBounds().toString();
    }
    for (int index : { 0, 1 })
    {
        EXPECT_TRUE(card.toFloat().contains(ui::InterfaceSetupPanel::optionCardArea(index)));
        EXPECT_FALSE(ui::InterfaceSetupPanel::optionCardArea(index).intersects(ui::InterfaceSetupPanel::orLabelArea()));
    }
}
} // namespace

TEST(InputSetupWindow, ThePanelIsDrivenByThePointerAtEveryWindowSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetupWindow w;
    for (const int width : { 640, 1280, 1920 })
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.processor.inputPanels().setInputSetup(0, {}, 0.0f, false);
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        ASSERT_TRUE(w.openByChip());
        EXPECT_TRUE(w.editor.interfaceChip->getToggleState());
        expectTidyCard(w.panel());
        w.screenshot("input-setup-window-" + juce::String(width));

        // A row: MOTU M2 is applied and marked.
        const int listed = w.panel().rowNames.indexOf("MOTU M2");
        ASSERT_GE(listed, 0);
        ASSERT_TRUE(w.click(w.rowCentre(listed), [&] { return w.mode() == 1; }));
        EXPECT_EQ(w.processor.parameters.state.getProperty("ifName").toString(), "MOTU M2");
        EXPECT_EQ(w.processor.inputPanels().getInputTrimDb(), 4.0f);
        EXPECT_EQ(w.panel().statusDetail, "+4.0 dB APPLIED");
        EXPECT_EQ(w.editor.interfaceChip->labelText(), "MOTU M2");

        // The search, typed after a click into it; the last row is always there.
        ASSERT_TRUE(
            w.click(w.centreOf(w.panel().searchField), [&] { return w.panel().searchField.hasKeyboardFocus(true); }));
        w.type("zen");
        EXPECT_EQ(w.panel().rowNames, juce::StringArray({ "Antelope Zen Go Synergy Core", "Antelope Zen Q Synergy Core",
                                                          "Other / not listed" }));
        ASSERT_TRUE(w.click(w.rowCentre(2), [&] { return w.panel().statusDetail == "OPTION 2"; }));
        EXPECT_EQ(w.mode(), 1) << "Other / not listed applies nothing";
        ASSERT_TRUE(w.click(w.rowCentre(0), [&] { return w.processor.inputPanels().getInputTrimDb() == 8.0f; }));
        w.panel().searchField.setText({}, true);
        runLoopFor(60);
        EXPECT_EQ(w.panel().rowNames.size(), 54);

        // The measure: one press listens, the next cancels and nothing is applied.
        ASSERT_TRUE(w.click(w.centreOf(w.panel().playButton),
                            [&] { return w.processor.inputPanels().isInputMeasureActive(); }));
        EXPECT_FALSE(w.panel().statusShown) << "the status waits for the result";
        w.screenshot("input-setup-window-listening-" + juce::String(width));
        ASSERT_TRUE(w.click(w.centreOf(w.panel().playButton),
                            [&] { return !w.processor.inputPanels().isInputMeasureActive(); }));
        runLoopFor(100);
        EXPECT_FALSE(w.panel().awaitingResult);
        EXPECT_EQ(w.processor.inputPanels().getInputTrimDb(), 8.0f);

        // USE DEFAULT, then a press inside the card on no control does nothing.
        EXPECT_EQ(test::clickButton(w.peer(), w.panel().useDefaultButton, { 49.0f, 13.0f }), 1);
        EXPECT_EQ(w.mode(), 0);
        EXPECT_EQ(w.panel().statusText, "Back to the default level.");
        test::sendClick(w.peer(), w.inWindow(w.panel(), { 500.0f, 180.0f }));
        runLoopFor(100);
        EXPECT_TRUE(w.panel().isVisible()) << "a press in the card keeps it";

        // Every way out: beside the card, the cross, the chip, DONE.
        ASSERT_TRUE(w.click(w.inWindow(w.panel(), { 900.0f, 600.0f }), [&] { return !w.panel().isVisible(); }));
        EXPECT_FALSE(w.editor.interfaceChip->getToggleState());
        ASSERT_TRUE(w.openByChip());
        EXPECT_EQ(test::clickButton(w.peer(), w.panel().closeButton, { 11.0f, 11.0f }), 1);
        EXPECT_FALSE(w.panel().isVisible());
        ASSERT_TRUE(w.openByChip());
        ASSERT_TRUE(w.click(w.centreOf(*w.editor.interfaceChip), [&] { return !w.panel().isVisible(); }));
        ASSERT_TRUE(w.openByChip());
        EXPECT_EQ(test::clickButton(w.peer(), w.panel().doneButton, { 32.0f, 13.0f }), 1);
        EXPECT_FALSE(w.panel().isVisible());
        EXPECT_FALSE(w.editor.interfaceChip->getToggleState());
    }
}

TEST(InputSetupWindow, TheCalibrationPromptsButtonsWorkAtEveryWindowSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SetupWindow w;
    auto& prompt = *w.editor.calPrompt;
    for (const int width : { 640, 1280, 1920 })
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        prompt.captureDbu = 14.0;
        prompt.setVisible(true);
        prompt.toFront(false);
        runLoopFor(60);
        EXPECT_TRUE(prompt.getParentComponent()->getLocalBounds().contains(prompt.getBounds()));
        EXPECT_FALSE(prompt.setUpButton.getBounds().intersects(prompt.notNowButton.getBounds()));
        EXPECT_TRUE(prompt.getLocalBounds().contains(prompt.notNowButton.getBounds()));
        w.screenshot("cal-prompt-window-" + juce::String(width));
        EXPECT_EQ(test::clickButton(w.peer(), prompt.notNowButton, { 42.0f, 12.0f }), 1);
        EXPECT_FALSE(prompt.isVisible());

        prompt.setVisible(true);
        prompt.toFront(false);
        runLoopFor(60);
        EXPECT_EQ(test::clickButton(w.peer(), prompt.setUpButton, { 40.0f, 12.0f }), 1);
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_TRUE(w.panel().isVisible()) << "SET UP opens the panel";
        EXPECT_TRUE(w.editor.interfaceChip->getToggleState());
        ASSERT_TRUE(w.click(w.centreOf(*w.editor.interfaceChip), [&] { return !w.panel().isVisible(); }));
    }
}

namespace
{
// A one-tap capture that names the input level it was made at.
juce::File writeLevelledCapture(const juce::File& folder, const juce::String& name, double dbu)
{
    folder.createDirectory();
    auto file = folder.getChildFile(name);
    file.replaceWithText(
        R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1, "bias": false},)"
        R"( "weights": [1.0], "sample_rate": 48000, "metadata": {"input_level_dbu": )"
        + juce::String(dbu, 1) + "}}");
    return file;
}
} // namespace

// The prompt comes up once, for the first capture that names its level while nothing is set up;
// with the panel open it is noted as shown but stays hidden.
TEST(InputSetupWindow, ACaptureThatNamesItsLevelBringsThePromptUpOnce)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const auto folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("virn-cal-prompt", {});
    SetupWindow w;
    auto& prompt = *w.editor.calPrompt;
    const auto load = [&](const juce::File& file) {
        bool done = false, loaded = false;
        w.processor.captures().loadAmpCaptureAsync(file, [&](const CaptureControls::AmpCaptureOutcome& o) {
            done = true;
            loaded = o.loaded;
        });
        EXPECT_TRUE(pumpUntil([&] { return done; }, 10000));
        return loaded;
    };
    ASSERT_TRUE(load(writeLevelledCapture(folder, "first.nam", 14.0)));
    ASSERT_TRUE(pumpUntil([&] { return prompt.isVisible(); }, 5000));
    EXPECT_TRUE(ui::isCalibrationPrompted(w.processor.editorModel()));
    EXPECT_EQ(prompt.messageText(),
              "It was captured at 14.0 dBu. Pick your interface once and it will feel like the real amp.");
    w.screenshot("cal-prompt-from-capture");
    EXPECT_EQ(test::clickButton(w.peer(), prompt.notNowButton, { 42.0f, 12.0f }), 1);
    EXPECT_FALSE(prompt.isVisible());
    ASSERT_TRUE(load(writeLevelledCapture(folder, "second.nam", 9.0)));
    runLoopFor(300);
    EXPECT_FALSE(prompt.isVisible()) << "once per stored state";

    // A fresh state, the panel open: noted, not shown.
    w.processor.parameters.state.setProperty("calPrompted", false, nullptr);
    ASSERT_TRUE(w.openByChip());
    ASSERT_TRUE(load(writeLevelledCapture(folder, "third.nam", 11.0)));
    EXPECT_TRUE(pumpUntil([&] { return ui::isCalibrationPrompted(w.processor.editorModel()); }, 5000));
    runLoopFor(100);
    EXPECT_FALSE(prompt.isVisible());
    folder.deleteRecursively();
}
