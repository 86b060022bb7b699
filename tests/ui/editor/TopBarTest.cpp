// The top bar's own widgets (update pill, what's-new card, about panel, undo arrows) and their
// wiring in a real editor on a real processor.
#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "storage/UserDataStore.h"
#include "support/TempUserFolder.h"
#include "support/WavFiles.h"
#include "tests/ui/PanelShots.h"
#include "tests/ui/RigLoadWait.h"
#include "ui/editor/DesktopOpen.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/WhatsNewCard.h"
#include "ui/widgets/UndoArrow.h"
#include "ui/widgets/UpdatePill.h"

#include <gtest/gtest.h>

namespace
{
using namespace virn;

// A text of a million and a half characters, the size of a share code with an IR inside: what
// a player might paste into a field by mistake.
juce::String hugePaste()
{
    juce::String text("-3");
    std::string body(1500000, ' ');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[(i * 37) % 64];
    text += juce::String(body);
    return text;
}

// The undo history on a clock the test moves, long after any touch, with no button held; each
// tenth of a second of the clock is one of the history's ticks.
struct HistoryClock
{
    explicit HistoryClock(ui::UndoHistory& h) : history(h)
    {
        history.nowMs = [this] { return now; };
        history.anyMouseButtonDown = [] { return false; };
    }
    void ticksFor(double ms)
    {
        for (double t = 0.0; t < ms; t += 100.0)
        {
            now += 100.0;
            history.tick();
        }
    }
    ui::UndoHistory& history;
    double now = 100000.0;
};

float plainValue(VirnProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter(id);
    return parameter->convertFrom0to1(parameter->getValue());
}

TEST(UpdatePill, LabelWidthAndMenu)
{
    ui::UpdatePill pill;
    juce::StringArray opened;
    pill.openUrl = [&](const juce::String& url) { opened.add(url); };

    pill.refreshFrom({ true, "1.80", "https://example.org/get", "Faster" });
    EXPECT_EQ(pill.label(), "UPDATE 1.80");
    EXPECT_EQ(pill.getRight(), ui::UpdatePill::rightEdge) << "the pill grows to the left";
    EXPECT_GE(pill.getWidth(), ui::UpdatePill::minWidth);
    EXPECT_LE(pill.getWidth(), ui::UpdatePill::maxWidth);
    EXPECT_TRUE(pill.getTooltip().contains("Faster"));

    // A long version string never pushes the pill past its widest.
    EXPECT_EQ(ui::UpdatePill::widthForLabel("UPDATE 1234567890.1234567890.1234567890"), ui::UpdatePill::maxWidth);
    EXPECT_EQ(ui::UpdatePill::widthForLabel(""), ui::UpdatePill::minWidth);

    pill.handleMenuResult(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], "https://example.org/get");
    pill.setVisible(true);
    pill.handleMenuResult(0);
    EXPECT_TRUE(pill.isVisible()) << "a dismissed menu changes nothing";
    pill.handleMenuResult(3);
    EXPECT_TRUE(pill.dismissed);
    EXPECT_FALSE(pill.isVisible());

    // Painted headless: amber in the body at 1x and under 2x, clear in the corner.
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(pill, scale);
        EXPECT_TRUE(test::isOrangeish(test::pixelAt(image, scale, 6.0f, 14.0f))) << scale;
        EXPECT_LT(test::pixelAt(image, scale, 0.0f, 0.0f).getAlpha(), 40) << scale;
    }
}

TEST(DesktopOpen, OnlyPlainHttpsAddressesAreOpened)
{
    struct Case
    {
        const char* url;
        bool safe;
    };
    for (const auto& c : { Case { "https://www.virnrigplayer.com/get", true }, Case { "HTTPS://host/x", true },
                           Case { "http://host/x", false }, Case { "file:///etc/passwd", false },
                           Case { "https://host/$(touch x) y", false }, Case { "https://host/\nx", false },
                           Case { "-https://host", false }, Case { "", false } })
        EXPECT_EQ(ui::isSafeHttpsAddress(c.url), c.safe) << c.url;
    EXPECT_FALSE(ui::isSafeHttpsAddress("https://host/" + juce::String::repeatedString("a", 3000)));
    EXPECT_FALSE(ui::openFileWithDefaultApp(juce::File("/nonexistent/manual.pdf")));
}

TEST(WhatsNewCard, NotesByVersionAndClosing)
{
    struct Case
    {
        const char* version;
        int lines;
    };
    for (const auto& c : { Case { "1.50", 0 }, Case { "1.56", 5 }, Case { "1.60", 5 }, Case { "1.76", 10 },
                           Case { "1.76.51", 10 }, Case { "2.0", 10 } })
        EXPECT_EQ(ui::builtInWhatsNew(c.version).size(), c.lines) << c.version;

    ui::WhatsNewCard card;
    card.showForVersion("1.76");
    EXPECT_TRUE(card.isVisible());
    ASSERT_EQ(card.lines.size(), 10);
    const auto inner = card.cardBounds();
    EXPECT_TRUE(card.getLocalBounds().contains(inner));
    EXPECT_TRUE(inner.contains(card.gotIt.getBounds())) << "GOT IT sits inside the card";

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(card, scale);
        const auto outside = test::pixelAt(image, scale, 10.0f, 10.0f);
        const auto body = test::pixelAt(image, scale, float(inner.getRight() - 12), float(inner.getCentreY()));
        EXPECT_LT(outside.getBrightness(), 0.05f) << "the pages are dimmed";
        EXPECT_GT(outside.getAlpha(), 100);
        EXPECT_EQ(body.getAlpha(), 255) << "the card is opaque";
        EXPECT_TRUE(
            test::isOrangeish(test::pixelAt(image, scale, float(inner.getX() + 29), float(inner.getY() + 54 + 13))))
            << "the first line's amber bullet";
    }

    EXPECT_FALSE(card.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(card.isVisible());

    card.showForVersion("1.76");
    const auto press = [&](juce::Point<int> at) {
        card.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 1.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, &card, &card, juce::Time::getCurrentTime(), at.toFloat(),
                                        juce::Time::getCurrentTime(), 1, false));
    };
    press(inner.getCentre());
    EXPECT_TRUE(card.isVisible()) << "a press on the card keeps it";
    press({ 5, 5 });
    EXPECT_FALSE(card.isVisible());
}

TEST(WhatsNewCard, DecisionAtStart)
{
    using ui::WhatsNewAtStart;
    struct Case
    {
        bool validator;
        const char* seen;
        bool settings, rigs, notes;
        WhatsNewAtStart expected;
        const char* why;
    };
    for (const auto& c : {
             Case { true, "1.70", true, true, true, WhatsNewAtStart::nothing, "a validator sees nothing" },
             Case { false, "1.80", true, true, true, WhatsNewAtStart::nothing, "this version was seen" },
             Case { false, "", false, false, true, WhatsNewAtStart::recordOnly, "a first start" },
             Case { false, "", true, false, true, WhatsNewAtStart::show, "settings from before the key existed" },
             Case { false, "", false, true, true, WhatsNewAtStart::show, "rigs from before the key existed" },
             Case { false, "1.70", false, false, true, WhatsNewAtStart::show, "an update, even with nothing else" },
             Case { false, "1.70", true, true, false, WhatsNewAtStart::recordOnly, "no notes for this version" },
         })
        EXPECT_EQ(ui::decideWhatsNewAtStart(c.validator, c.seen, "1.80", c.settings, c.rigs, c.notes), c.expected)
            << c.why;
}

// An editor opened over a settings file cut short (edited by hand): the player is told why the
// setlist, default rig and set-up are gone, and the file is left as it is until the player
// changes a setting, which keeps it as ui-settings.json.bak. A file that reads says nothing.
TEST(EditorPanels, ASettingsFileThatCannotBeReadIsSaidAndLeftAsItIs)
{
    test::TempUserFolder user;
    ASSERT_TRUE(user.dir.getChildFile("Rigs").createDirectory().wasOk());
    const juce::String damaged = "{\r\n  \"setlist\": \"u:Alpha\",\r\n  \"showTips\": false,\r\n  \"inputSetup\": {";
    const auto settings = user.writeText("ui-settings.json", damaged);
    VirnProcessor processor(false);
    {
        VirnEditor editor(processor);
        EXPECT_EQ(editor.statusText, "Couldn't read the settings file in " + userDataDir().getFullPathName()
                                         + ", so VIRN starts with its default settings.");
        EXPECT_NE(editor.tooltipWindow, nullptr) << "hover help at its default";
        EXPECT_EQ(settings.loadFileAsString(), damaged);
        editor.aboutPanel->showTipsToggle.setToggleState(false, juce::dontSendNotification);
        editor.aboutPanel->showTipsToggle.onClick();
    }
    EXPECT_EQ(user.dir.getChildFile("ui-settings.json.bak").loadFileAsString(), damaged);
    EXPECT_FALSE(bool(readUiSetting("showTips")));
    VirnEditor next(processor);
    EXPECT_TRUE(next.statusText.isEmpty()) << next.statusText;
}

// "Skip this version" from the pill of a real editor while the settings file cannot be written:
// the version is hidden for now, and the player is told it will be offered at the next start,
// as it then is.
TEST(UpdatePill, ASkipTheSettingsFileCannotKeepIsSaid)
{
    test::TempUserFolder user;
    update::reloadUpdateState();
    update::CheckResult found;
    found.ok = true;
    found.latest = "99.1";
    found.url = "https://example.org/get";
    update::storeCheckResult(found);
    ASSERT_TRUE(update::getUpdateInfo().available);
    {
        VirnProcessor processor(false);
        VirnEditor editor(processor);
        auto& pill = *editor.updatePill;
        ASSERT_EQ(pill.version, "99.1");
        // A folder where the settings file belongs: no write can replace it.
        ASSERT_TRUE(user.dir.getChildFile("ui-settings.json").deleteFile());
        user.writeText("ui-settings.json/kept.txt", "x");
        pill.handleMenuResult(2);
        EXPECT_FALSE(update::getUpdateInfo().available) << "hidden for now all the same";
        EXPECT_EQ(editor.statusText, "Couldn't write the settings file in " + userDataDir().getFullPathName()
                                         + ", so VIRN 99.1 is offered again at the next start.");
    }
    ASSERT_TRUE(user.dir.getChildFile("ui-settings.json").deleteRecursively());
    update::storeCheckResult(found);
    update::reloadUpdateState();
    EXPECT_TRUE(update::getUpdateInfo().available) << "the next start offers it";

    // Kept: nothing said, and the next start hides it too.
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.statusText = {};
    editor.updatePill->handleMenuResult(2);
    EXPECT_TRUE(editor.statusText.isEmpty()) << editor.statusText;
    update::reloadUpdateState();
    EXPECT_FALSE(update::getUpdateInfo().available);
    update::reloadUpdateState();
}

// The version is noted as seen whenever something was decided. When the settings file refuses
// it, a card shown now would come back at every start with no word why: that is said, and only
// then.
TEST(WhatsNewCard, AVersionSeenThatCannotBeNotedIsSaid)
{
    using ui::WhatsNewAtStart;
    test::TempUserFolder user;
    // A folder where the settings file belongs: no write can replace it.
    user.writeText("ui-settings.json/kept.txt", "x");
    const juce::String notKept = "Couldn't write the settings file in " + userDataDir().getFullPathName()
                                 + ", so this version's notes show again at the next start.";
    EXPECT_EQ(ui::recordWhatsNewSeen(WhatsNewAtStart::show, "1.80"), notKept);
    EXPECT_EQ(ui::recordWhatsNewSeen(WhatsNewAtStart::recordOnly, "1.80"), "") << "no card that would come back";
    EXPECT_TRUE(readUiSetting("whatsNewSeen").isVoid());

    // A file cut short is left for the player; the editor's opening says why its settings are gone.
    ASSERT_TRUE(user.dir.getChildFile("ui-settings.json").deleteRecursively());
    const auto damaged = user.writeText("ui-settings.json", "{\"setlist\": \"u:Alpha\", ");
    for (const auto decision : { WhatsNewAtStart::show, WhatsNewAtStart::recordOnly })
        EXPECT_EQ(ui::recordWhatsNewSeen(decision, "1.80"), "");
    EXPECT_EQ(damaged.loadFileAsString(), "{\"setlist\": \"u:Alpha\", ");

    ASSERT_TRUE(damaged.deleteFile());
    EXPECT_EQ(ui::recordWhatsNewSeen(WhatsNewAtStart::nothing, "1.80"), "");
    EXPECT_TRUE(readUiSetting("whatsNewSeen").isVoid()) << "nothing decided, nothing noted";
    for (const auto decision : { WhatsNewAtStart::show, WhatsNewAtStart::recordOnly })
    {
        const auto version = decision == WhatsNewAtStart::show ? "1.80" : "1.81";
        EXPECT_EQ(ui::recordWhatsNewSeen(decision, version), "");
        EXPECT_EQ(readUiSetting("whatsNewSeen").toString(), version);
    }
}

TEST(AboutPanel, ShowsTheUpdateStateAndIsPaintedHeadless)
{
    update::reloadUpdateState();
    ui::AboutPanel panel;
    EXPECT_EQ(panel.statusLineText(), "Not checked yet");
    EXPECT_FALSE(panel.download.isVisible()) << "DOWNLOAD waits for a newer version";
    EXPECT_TRUE(panel.credits.getText().contains("CAB IR CREDITS"));
    // The licences of what the program is built with, each with its required text.
    const auto credits = panel.credits.getText();
    for (const char* required :
         { "Open-source software in VIRN Rig Player", "Raw Material Software Ltd", "GNU GENERAL PUBLIC LICENSE",
           "Steinberg Media Technologies", "Mozilla Public License", "Niels Lohmann", "Xiph.Org Foundation",
           "Independent JPEG Group", "The FreeType Project", "Daniel Stenberg", "Jean-loup Gailly",
           "GNU LESSER GENERAL PUBLIC LICENSE" })
        EXPECT_TRUE(credits.contains(required)) << required;
    for (auto* c : { static_cast<juce::Component*>(&panel.credits), static_cast<juce::Component*>(&panel.autoCheck),
                     static_cast<juce::Component*>(&panel.checkNow), static_cast<juce::Component*>(&panel.closeButton),
                     static_cast<juce::Component*>(&panel.whatsNew), static_cast<juce::Component*>(&panel.manual),
                     static_cast<juce::Component*>(&panel.showTipsToggle) })
        EXPECT_TRUE(panel.getLocalBounds().contains(c->getBounds())) << c->getName();

    bool whatsNewAsked = false;
    panel.onWhatsNew = [&] { whatsNewAsked = true; };
    panel.whatsNew.onClick();
    EXPECT_TRUE(whatsNewAsked);

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(panel, scale);
        const auto face = test::pixelAt(image, scale, 8.0f, 30.0f);
        EXPECT_GE(face.getAlpha(), 0xf0) << "the pages barely show through";
        EXPECT_LT(face.getBrightness(), 0.15f) << "the panel's dark face";
        const auto rim = test::pixelAt(image, scale, float(panel.getWidth()) / 2.0f, 1.0f);
        EXPECT_GT(rim.getAlpha(), 200) << "the amber rim";
        EXPECT_GT(int(rim.getRed()), 2 * int(rim.getBlue())) << "the amber rim";
        EXPECT_GT(rim.getRed(), rim.getGreen()) << "the amber rim";
        EXPECT_GT(int(rim.getRed()), int(face.getRed()) + 40) << "the amber rim";
        if (scale == 1.0f)
            test::writeShot(image, "about-panel.png");
    }
    // Scrolled to the licences, for people to look at.
    panel.credits.setCaretPosition(credits.indexOf("Copyright:"));
    test::writeShot(test::paintAt(panel, 1.0f), "about-panel-licences.png");
    test::writeShot(test::paintAt(panel, 2.0f), "about-panel-licences-2x.png");
}

TEST(TopBar, ControlsReachTheProcessor)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    ASSERT_NE(editor.qualityButton, nullptr);

    // The quality pop-over opens from its button, its buttons set the parameters, and a press
    // outside closes it.
    EXPECT_FALSE(editor.qualityPopover->isVisible());
    editor.qualityButton->onClick();
    EXPECT_TRUE(editor.qualityPopover->isVisible());
    editor.liteButton->onClick();
    EXPECT_EQ(plainValue(processor, "capQuality"), 1.0f);
    editor.fullButton->onClick();
    EXPECT_EQ(plainValue(processor, "capQuality"), 0.0f);
    editor.monoButton->onClick();
    EXPECT_EQ(plainValue(processor, "stereo"), 0.0f);
    editor.refreshTopBarStatus();
    EXPECT_TRUE(editor.qualityButton->getButtonText().startsWith("FULL"));
    EXPECT_TRUE(editor.qualityButton->getButtonText().endsWith("MONO"));
    EXPECT_LT(editor.doublerToggle->getAlpha(), 1.0f) << "the doubler is dimmed without a stereo output";
    editor.stereoButton->onClick();
    editor.refreshTopBarStatus();
    EXPECT_EQ(editor.doublerToggle->getAlpha(), 1.0f);

    auto* page = editor.pages[0];
    editor.popCloser.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
                                                0.0f, 0.0f, 0.0f, page, page, juce::Time::getCurrentTime(), {},
                                                juce::Time::getCurrentTime(), 1, false));
    EXPECT_FALSE(editor.qualityPopover->isVisible());
    EXPECT_FALSE(editor.qualityButton->getToggleState());

    // Loudness match flips the rig's own setting and the tooltip follows.
    const bool matchBefore = bool(processor.parameters.state.getProperty("matchOn", true));
    editor.matchButton->onClick();
    EXPECT_NE(bool(processor.parameters.state.getProperty("matchOn", true)), matchBefore);
    EXPECT_TRUE(editor.matchButton->getTooltip().contains(matchBefore ? "OFF" : "ON"));

    // A and B: a plain click on B flips to B, a click on A flips back.
    EXPECT_EQ(ui::editorSession(processor.editorModel()).abSlot, 0);
    editor.abButtonClicked(1, false);
    EXPECT_EQ(ui::editorSession(processor.editorModel()).abSlot, 1);
    EXPECT_TRUE(editor.abButtons[1]->getToggleState());
    editor.abButtonClicked(0, false);
    EXPECT_EQ(ui::editorSession(processor.editorModel()).abSlot, 0);

    // Nothing to undo in a fresh history: the arrows are dimmed and Ctrl+Z is taken but
    // changes nothing.
    ASSERT_NE(ui::editorSession(processor.editorModel()).undoHistory, nullptr);
    EXPECT_FALSE(ui::editorSession(processor.editorModel()).undoHistory->canUndo());
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(editor.keyPressed(juce::KeyPress('z')));

    // The interface chip opens and closes its panel.
    editor.interfaceChip->onClick();
    EXPECT_TRUE(editor.interfaceSetupPanel->isVisible());
    editor.interfaceChip->onClick();
    EXPECT_FALSE(editor.interfaceSetupPanel->isVisible());

    // WHAT'S NEW on the about panel brings up the card of this version.
    editor.aboutPanel->onWhatsNew();
    EXPECT_TRUE(editor.whatsNewCard->isVisible());
    EXPECT_EQ(editor.whatsNewCard->version, update::currentVersion());
}

// Every top-bar knob's value box takes a typed number. A huge paste into it keeps a number's
// length, so the box paints (the framework's drawing of a one-line field crashes on a line of a
// million characters), and taking it in leaves the knob inside its range.
TEST(TopBar, AHugePasteIntoAKnobsValueBoxIsCutToANumbersLength)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    const auto paste = hugePaste();
    int boxes = 0;
    for (auto* widget : editor.topBarWidgets)
    {
        auto* knob = dynamic_cast<juce::Slider*>(widget);
        if (knob == nullptr || !knob->isTextBoxEditable())
            continue;
        ++boxes;
        knob->showTextBox();
        juce::Label* box = nullptr;
        for (auto* child : knob->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                box = label;
        ASSERT_NE(box, nullptr);
        auto* field = box->getCurrentTextEditor();
        ASSERT_NE(field, nullptr);
        field->insertTextAtCaret(paste);
        EXPECT_LE(field->getText().length(), 16) << knob->getTooltip();
        EXPECT_TRUE(test::paintsWithoutCrashing(*knob, 1.0f)) << knob->getTooltip();
        knob->hideTextBox(false);
        EXPECT_GE(knob->getValue(), knob->getMinimum());
        EXPECT_LE(knob->getValue(), knob->getMaximum());
        EXPECT_LE(box->getText().length(), 32) << "the box shows the knob's value again";
    }
    EXPECT_EQ(boxes, 5);
}

// The rig bar names the rig that plays after a flip between A and B and after an undo of a rig
// load, and a save after either goes under that rig's own name.
TEST(TopBar, AbAndUndoKeepTheRigBarsName)
{
    test::TempUserFolder folder;
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    auto& bar = *editor.rigBar;
    bar.stopTimer();
    const juce::String first = factoryRigs()[0].name, second = factoryRigs()[1].name;
    const auto stateName = [&] { return processor.parameters.state.getProperty("rigName").toString(); };
    auto& history = *ui::editorSession(processor.editorModel()).undoHistory;

    bar.loadFactory(0);
    ASSERT_TRUE(test::waitForRigFiles(processor));
    history.commitPending();
    editor.abButtonClicked(1, false);
    bar.loadFactory(1);
    ASSERT_TRUE(test::waitForRigFiles(processor));
    ASSERT_EQ(bar.name, second);

    editor.abButtonClicked(0, false);
    EXPECT_EQ(bar.name, first) << "A plays the first rig";
    EXPECT_EQ(bar.factoryIndex, 0);
    EXPECT_EQ(stateName(), first);
    EXPECT_FALSE(bar.dirty);
    editor.abButtonClicked(1, false);
    EXPECT_EQ(bar.name, second) << "B plays the second rig";
    EXPECT_EQ(stateName(), second);

    // Back on A, a rig load the player made is one undo step, and its undo names the rig again.
    editor.abButtonClicked(0, false);
    history.commitPending();
    history.wheelOrKey();
    bar.loadFactory(1);
    ASSERT_TRUE(test::waitForRigFiles(processor));
    history.commitPending();
    ASSERT_EQ(bar.name, second);
    ASSERT_TRUE(history.canUndo());
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(bar.name, first);
    EXPECT_EQ(stateName(), first);
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(bar.name, second);
}

TEST(UndoArrow, DimmedWhileDisabled)
{
    ui::UndoArrow arrow(false);
    arrow.setBounds(0, 0, 26, 28);
    const auto strokeAlpha = [&] {
        const auto image = test::paintAt(arrow, 2.0f);
        int most = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                most = juce::jmax(most, int(c.getBrightness() * 255.0f));
            }
        return most;
    };
    const int lit = strokeAlpha();
    arrow.setEnabled(false);
    EXPECT_LT(strokeAlpha(), lit) << "nothing to undo dims the arrow";
}

} // namespace

// In a DAW the host's tempo reaches the processor every block. A tempo that moves while the
// player works (tempo automation, a project tempo change) is no edit of the player's: one knob
// drag stays one step, and its undo gives the knob back at once instead of first undoing the
// tempo.
TEST(TopBar, AHostTempoChangeIsNoUndoStep)
{
    struct HostTempo final : juce::AudioPlayHead
    {
        double bpm = 100.0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(bpm);
            info.setPpqPosition(0.0);
            info.setTimeInSamples(0);
            info.setIsPlaying(false);
            return info;
        }
    } host;

    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 256);
    processor.setPlayHead(&host);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    const auto block = [&] {
        buffer.clear();
        processor.processBlock(buffer, midi);
    };
    block();
    {
        VirnEditor editor(processor);
        auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
        HistoryClock clock(history);
        const auto ticksFor = [&](double ms) { clock.ticksFor(ms); };
        history.commitPending();
        ASSERT_FALSE(history.canUndo());

        auto* knob = processor.parameters.getParameter("outGain");
        const float before = knob->getValue();
        history.mouseDown();
        for (float v = before; v < before + 0.2f; v += 0.01f)
        {
            knob->beginChangeGesture();
            knob->setValueNotifyingHost(v);
            knob->endChangeGesture();
            ticksFor(100.0);
        }
        const float dragged = knob->getValue();
        history.mouseUp();
        ticksFor(400.0);
        ASSERT_EQ(history.undoableSteps(), 1);

        // The host moves its tempo in the second after the release.
        for (double bpm : { 104.0, 108.0, 112.0 })
        {
            host.bpm = bpm;
            block();
            ticksFor(400.0);
        }
        EXPECT_EQ(history.undoableSteps(), 1) << "the host's tempo made a step";

        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(knob->getValue(), before) << "one undo gives the knob back";
        block();
        ASSERT_TRUE(editor.redo());
        EXPECT_EQ(knob->getValue(), dragged);

        // Without a host the tempo is the rig's own: the undo of a rig that brought another
        // tempo gives the old tempo back, though no file changed.
        processor.setPlayHead(nullptr);
        const double tempoBefore = processor.transport.tempoBpm.load();
        auto rig = processor.rigs().makeRigTree({});
        rig.setProperty("bpm", tempoBefore + 30.0, nullptr);
        rig.getChildWithName("PARAMS").setProperty("outGain", double(before), nullptr);
        history.mouseDown();
        history.mouseUp();
        juce::String message;
        processor.rigs().applyRigTree(message, rig);
        ticksFor(400.0);
        ASSERT_EQ(processor.transport.tempoBpm.load(), tempoBefore + 30.0);
        ASSERT_EQ(history.undoableSteps(), 2);
        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(processor.transport.tempoBpm.load(), tempoBefore);
        EXPECT_EQ(knob->getValue(), dragged);
    }
    processor.releaseResources();
}

// A step taken within one refresh of the rig bar after an edit (an arrow key or the wheel on a
// knob, then straight away Ctrl+Z, or a flip to B) still records the rig as edited: redoing the
// edit, or flipping back to it, shows EDITED again and keeps the rig's own baseline.
TEST(TopBar, AnEditRightBeforeAStepKeepsItsEditedMark)
{
    test::TempUserFolder folder;
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    auto& bar = *editor.rigBar;
    bar.stopTimer();
    const auto barTicks = [&] {
        for (int i = 0; i < 8; ++i)
            bar.timerCallback();
    };
    auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
    bar.loadFactory(0);
    ASSERT_TRUE(test::waitForRigFiles(processor));
    history.commitPending();
    barTicks();
    ASSERT_FALSE(bar.dirty);
    auto* knob = processor.parameters.getParameter("outGain");
    const auto turn = [&](float by) {
        history.wheelOrKey();
        knob->beginChangeGesture();
        knob->setValueNotifyingHost(knob->getValue() + by);
        knob->endChangeGesture();
    };

    turn(0.1f);
    ASSERT_TRUE(editor.undo());
    barTicks();
    EXPECT_FALSE(bar.dirty);
    ASSERT_TRUE(editor.redo());
    barTicks();
    EXPECT_TRUE(bar.dirty) << "the redone edit shows EDITED";

    turn(0.05f);
    editor.abButtonClicked(1, false);
    barTicks();
    editor.abButtonClicked(0, false);
    barTicks();
    EXPECT_TRUE(bar.dirty) << "A comes back edited";
    EXPECT_EQ(bar.name, juce::String(factoryRigs()[0].name));
}

// Undoing a flip between A and B goes back to the slot that was playing, so the next flip
// stores the live sound in its own slot and neither version is overwritten by the other.
TEST(TopBar, UndoingAFlipKeepsBothVersions)
{
    test::TempUserFolder folder;
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.rigBar->stopTimer();
    auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
    const auto& slot = ui::editorSession(processor.editorModel()).abSlot;
    const auto text = [&] { return processor.rigs().makeRigTree({}).toXmlString(); };
    auto* knob = processor.parameters.getParameter("outGain");
    const auto click = [&](std::function<void()> action) {
        history.mouseDown();
        history.mouseUp();
        action();
        history.commitPending();
    };

    click([&] { editor.abButtonClicked(1, false); });
    click([&] { knob->setValueNotifyingHost(0.8f); });
    const auto soundB = text();
    click([&] { editor.abButtonClicked(0, false); });
    const auto soundA = text();
    ASSERT_NE(soundA, soundB);

    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(text(), soundB);
    EXPECT_EQ(slot, 1) << "B plays again, and its button is lit";
    editor.refreshTopBarStatus();
    EXPECT_TRUE(editor.abButtons[1]->getToggleState());

    click([&] { editor.abButtonClicked(0, false); });
    EXPECT_EQ(text(), soundA);
    click([&] { editor.abButtonClicked(1, false); });
    EXPECT_EQ(text(), soundB) << "B was not overwritten by A";

    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(text(), soundB);
}

// A file dropped on the editor is the player's own edit, however long ago the last click in the
// editor was: it becomes a step, its undo takes the IR out again and its redo brings it back,
// where it used to be adopted silently and lost to the next undo.
TEST(TopBar, ADroppedIrIsOneUndoStep)
{
    test::TempUserFolder folder;
    const auto ir = folder.dir.getChildFile("Drop Cab.wav");
    juce::AudioBuffer<float> impulse(1, 2048);
    impulse.clear();
    impulse.setSample(0, 0, 0.9f);
    impulse.setSample(0, 40, -0.3f);
    test::writeWav(ir, impulse);

    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.setSize(1280, 840);
    auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
    HistoryClock clock(history);
    const auto ticksFor = [&](double ms) { clock.ticksFor(ms); };
    const auto irPath = [&] { return processor.rigs().makeRigTree({}).getChildWithName("FILES")["ir0"].toString(); };
    history.commitPending();
    ASSERT_TRUE(irPath().isEmpty());

    editor.filesDropped({ ir.getFullPathName() }, 10, 200);
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (irPath().isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_EQ(irPath(), ir.getFullPathName());
    ticksFor(1200);
    ASSERT_EQ(history.undoableSteps(), 1) << "the drop is a step";
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(irPath().isEmpty());
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(irPath(), ir.getFullPathName());
}

// A rig chosen from the bar plays its settings at once and its captures and IRs once the
// loader has prepared them. On a slow disk or with large captures that takes longer than the
// commit delay after the click: the rig load must still be one step whose undo gives the old rig
// back and whose redo gives the whole new rig, files and all, not its settings over the old
// rig's captures. An undo pressed while the files are still on their way takes the whole load back.
TEST(TopBar, ARigLoadWhoseFilesComeLateIsOneStep)
{
    struct Case
    {
        const char* what;
        double filesAfterMs; // history time from the click to the files' arrival
        bool undoBeforeFiles;
    };
    for (const auto& c : { Case { "within the touch's reach", 700.0, false }, Case { "after it", 2500.0, false },
                           Case { "undone before they come", 700.0, true } })
    {
        SCOPED_TRACE(c.what);
        test::TempUserFolder folder;
        VirnProcessor processor(false);
        VirnEditor editor(processor);
        auto& bar = *editor.rigBar;
        bar.stopTimer();
        auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
        HistoryClock clock(history);
        const auto rigText = [&] { return processor.rigs().makeRigTree({}).toXmlString(); };
        const int rig = 12;
        bar.loadFactory(rig);
        ASSERT_TRUE(test::waitForRigFiles(processor));
        const auto loaded = rigText();
        bar.loadFactory(0);
        ASSERT_TRUE(test::waitForRigFiles(processor));
        clock.ticksFor(2000);
        history.commitPending();
        const auto before = rigText();
        ASSERT_TRUE(loaded != before);

        history.mouseDown();
        history.mouseUp();
        bar.loadFactory(rig);
        // The history's clock runs on while the message loop stands still: the loader's files
        // are installed only when the loop runs again.
        clock.ticksFor(c.filesAfterMs);
        if (!c.undoBeforeFiles)
        {
            ASSERT_TRUE(test::waitForRigFiles(processor));
            clock.ticksFor(3000);
            ASSERT_TRUE(rigText() == loaded);
        }

        ASSERT_TRUE(editor.undo());
        EXPECT_FALSE(history.canUndo()) << "the rig load is one step";
        EXPECT_TRUE(rigText() == before) << "the undone rig is the one before";
        ASSERT_TRUE(editor.redo());
        ASSERT_TRUE(test::waitForRigFiles(processor));
        EXPECT_TRUE(rigText() == loaded) << "the redone rig plays its own files";
    }
}

// The window closed while a rig's files are still on their way keeps no half-loaded rig in the
// history: whatever the reopened window can undo and redo, the redo plays the rig with its files.
TEST(TopBar, AWindowClosedDuringARigLoadKeepsNoHalfRig)
{
    test::TempUserFolder folder;
    VirnProcessor processor(false);
    const auto rigText = [&] { return processor.rigs().makeRigTree({}).toXmlString(); };
    const int rig = 12;
    juce::String loaded;
    {
        VirnEditor editor(processor);
        auto& bar = *editor.rigBar;
        bar.stopTimer();
        bar.loadFactory(rig);
        ASSERT_TRUE(test::waitForRigFiles(processor));
        loaded = rigText();
        bar.loadFactory(0);
        ASSERT_TRUE(test::waitForRigFiles(processor));
        auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
        HistoryClock clock(history);
        clock.ticksFor(2000);
        history.commitPending();
        history.mouseDown();
        history.mouseUp();
        bar.loadFactory(rig);
    }
    ASSERT_TRUE(test::waitForRigFiles(processor));
    ASSERT_TRUE(rigText() == loaded);
    VirnEditor editor(processor);
    editor.rigBar->stopTimer();
    if (editor.undo())
    {
        ASSERT_TRUE(editor.redo());
        ASSERT_TRUE(test::waitForRigFiles(processor));
        EXPECT_TRUE(rigText() == loaded) << "the redone rig plays its own files";
    }
}
