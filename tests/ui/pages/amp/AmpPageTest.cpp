// The AMP page on a real processor: amp choice and modes, the ROVAVURAD family under each
// delivered-model mask, the state signature, the refresh's face rules, and captures loaded
// from files, folders and steps written by the test.
#include <gtest/gtest.h>

#include "processor/CabLogger.h"
#include "processor/ProcessorProbe.h"
#include "support/AmpCaptureFiles.h"
#include "support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/panels/CaptureBrowserParts.h"
#include "ui/widgets/BatToggle.h"

namespace
{
using namespace virn;

// Returns the parameter in its own units, not normalised: amp 4 reads as 4.0f. Chain B is a
// VirnProcessor too, so the same helper reads it when given *chainB.
float value(VirnProcessor& p, const char* id) { return ui::getParamValue(p.editorModel(), id); }

// Shares one page on chain A between the tests. They act through the page's own methods or its
// buttons' onClick, then read the result back from the parameters, the services' statuses or the
// controls.
struct AmpPageFixture : ::testing::Test
{
    VirnProcessor processor { false };
    test::RecordingServices services;
    // Declared last because it is built from the processor's editor model and the services.
    // Members are destroyed in reverse order, so the page goes before both.
    std::unique_ptr<ui::AmpPage> page = std::make_unique<ui::AmpPage>(processor.editorModel(), services);

    // The tests read the event log, which the cab logger's timer empties whenever it fires.
    AmpPageFixture() { test::probe(processor).cabLogger().reset(); }
    // The mask is set through a free function and outlives any one page, so -1 goes back after
    // every test. Otherwise the mask of one test would decide which models the next one finds.
    ~AmpPageFixture() override { ui::overrideRovavuradMask(-1); }

    void set(const char* id, float v) { test::setPlain(processor, id, v); }
    // Hands the page a mouse-down directly, in the page's own coordinates. No child component can
    // take the click first, and no mouse-up follows, so what the tests check happens on the press
    // alone.
    void click(juce::Point<int> at)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto pos = at.toFloat();
        page->mouseDown(juce::MouseEvent(source, pos, {}, 0, 0, 0, 0, 0, page.get(), page.get(),
                                         juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false));
    }
    // Matches a part of any line still in the log, however old, so a hit shows that the event was
    // logged at some point in the test, not that the last call logged it.
    bool loggedEvent(const juce::String& text)
    {
        for (const auto& line : processor.getEvents())
            if (line.contains(text))
                return true;
        return false;
    }
};

TEST_F(AmpPageFixture, PickingTheBassAmpEntersBassModeAndLeavingItHandsTheGuitarCabBack)
{
    page->pickAmp(1);
    page->pickAmp(4);
    EXPECT_TRUE(loggedEvent("USER picked amp VIRIVU BX (AMP page)"));
    // In the order of the ids below: gain, bass, mid, treble, master, presence. DAZU was picked
    // first, so these values show that picking VIRIVU BX sets its knobs itself.
    const float bx[6] = { 4.5f, 5.5f, 5.0f, 5.0f, 5.0f, 5.0f };
    const char* knobs[6] = { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence" };
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(value(processor, knobs[i]), bx[i]) << knobs[i];
    EXPECT_FLOAT_EQ(value(processor, "ampOutput"), 5.0f);
    EXPECT_EQ(value(processor, "ampModel"), 4.0f);
    EXPECT_EQ(value(processor, "bassOn"), 1.0f);
    EXPECT_EQ(value(processor, "bxLink"), 1.0f);
    EXPECT_EQ(value(processor, "qbEq5"), 0.0f);
    EXPECT_EQ(services.lastStatus(), "VIRIVU 810 bass cab loaded (VIRN 8x10: dynamic L / ribbon R)");

    set("keysOn", 0.0f);
    page->pickAmp(3);
    EXPECT_EQ(value(processor, "bassOn"), 1.0f) << "CAPTURE leaves the mode alone";
    EXPECT_EQ(value(processor, "ampModel"), 3.0f);

    // Here ampModel is 3 while bassOn is still 1. What makes this pick leave bass mode is
    // therefore the mode itself, not VIRIVU BX being the current amp.
    page->pickAmp(4);
    EXPECT_EQ(value(processor, "bassOn"), 0.0f) << "VIRIVU BX again in bass mode leaves bass mode";
    // The pick before this one switched bass mode off. VIRIVU BX is picked again so that
    // pickAmp(0) has a mode to leave; without it the next check would hold with nothing done.
    page->pickAmp(4);
    page->pickAmp(0);
    EXPECT_EQ(value(processor, "bassOn"), 0.0f);
    EXPECT_FLOAT_EQ(value(processor, "ampGain"), 4.0f);
    EXPECT_FLOAT_EQ(value(processor, "ampTreble"), 6.0f);
}

// switchMode takes 1 for bass, 2 for KEYS and 0 for neither, and modeButtons uses the same
// indices. The walk is guitar amp, bass, KEYS, then back to 0, and each step starts from the amp
// the one before it left.
TEST_F(AmpPageFixture, ModesSwitchAmpsAndCabsInTheirOrder)
{
    page->pickAmp(2);
    page->switchMode(1);
    EXPECT_EQ(value(processor, "bassOn"), 1.0f);
    EXPECT_EQ(value(processor, "bxLink"), 1.0f);
    EXPECT_EQ(value(processor, "ampModel"), 4.0f) << "bass mode on a guitar amp picks the bass head";
    EXPECT_TRUE(loggedEvent("VIRIVU BX"));
    EXPECT_FALSE(page->ampChangeGuard) << "the guard is restored";
    // The checks above read parameters, the ones below read controls. A refresh comes between them
    // so that the controls follow what the mode change wrote.
    page->refreshFromState();
    EXPECT_TRUE(page->modeButtons[1]->getToggleState());
    EXPECT_TRUE(page->bassKnobs[0]->isVisible());

    page->switchMode(2);
    EXPECT_EQ(value(processor, "bassOn"), 0.0f);
    EXPECT_EQ(value(processor, "keysOn"), 1.0f);
    EXPECT_EQ(value(processor, "ampModel"), 2.0f) << "KEYS from the bass head goes to ZOZEROZOVO";
    page->refreshFromState();
    EXPECT_TRUE(page->modeButtons[2]->getToggleState());
    EXPECT_TRUE(page->spinarButton->isVisible());
    EXPECT_FALSE(page->bassCabButton->isVisible());
    // In KEYS the amp's knobs are dimmed, not hidden.
    EXPECT_NEAR(page->ampKnobs[0]->getAlpha(), 0.35f, 0.01f);

    // ZOZEROZOVO is a guitar amp already, so leaving KEYS changes no amp. Amp 2 here is the one
    // KEYS chose, which is also the one the test began with.
    page->switchMode(0);
    EXPECT_EQ(value(processor, "keysOn"), 0.0f);
    EXPECT_EQ(value(processor, "ampModel"), 2.0f);
}

// anChannel 0, 1 and 2 are CLEAN, CRUNCH and BLAST, and anVoicing 0 or 1 is the first or second
// voicing. In the mask, bit 1 is CLEAN 2, bit 3 is BLAST 1 and bit 4 is BLAST 2.
TEST_F(AmpPageFixture, RovavuradFollowsTheDeliveredModels)
{
    // only BLAST 2 delivered: the family button selects it
    ui::overrideRovavuradMask(1 << 4);
    set("anChannel", 0.0f);
    // The channel stands on CLEAN, which has no model under this mask, so the pick has to move
    // both parameters: channel to 2 and voicing to 1, the one pair delivered.
    page->pickFamily(3);
    EXPECT_EQ(value(processor, "anOn"), 1.0f);
    EXPECT_EQ(value(processor, "anChannel"), 2.0f);
    EXPECT_EQ(value(processor, "anVoicing"), 1.0f);
    // ROVAVURAD is face 4 but family button 3, and neither number is an ampModel value: ampModel 4
    // is VIRIVU BX. Keep the three numberings apart.
    EXPECT_EQ(page->ampFaceIndex(), 4);
    EXPECT_TRUE(loggedEvent("USER picked amp ROVAVURAD (AMP page), models"));

    // the channel rows: CLEAN is not delivered, the knob has nowhere to go
    click({ 300, 409 });
    EXPECT_EQ(page->noticeText, "CLEAN models not delivered yet");
    click({ 260, 416 });
    EXPECT_EQ(page->noticeText, "CLEAN and CRUNCH models not delivered yet");
    // This point is the voicing knob. From BLAST 2 it would flip to BLAST 1, which the mask lacks,
    // so a notice appears and anVoicing keeps its 1.
    click({ 400, 415 });
    EXPECT_EQ(page->noticeText, "BLAST 1 models not delivered yet");
    EXPECT_EQ(value(processor, "anVoicing"), 1.0f);

    // CLEAN 2 and BLAST 1: from CRUNCH the knob tries BLAST first, then CLEAN
    ui::overrideRovavuradMask((1 << 1) | (1 << 3));
    set("anChannel", 1.0f);
    set("anVoicing", 0.0f);
    // CRUNCH was set directly, although the mask has no model for it. The voicing knob answers
    // with the single-voicing notice, not with the one about undelivered models.
    click({ 400, 416 });
    EXPECT_EQ(page->noticeText, "CRUNCH has one voicing");
    // The channel knob skips channels without a model. From CRUNCH it reaches BLAST, and voicing 0
    // can stay because BLAST 1 is delivered. The second click goes on to CLEAN, where just CLEAN 2
    // exists, so voicing 0 becomes 1.
    click({ 260, 416 });
    EXPECT_EQ(value(processor, "anChannel"), 2.0f);
    EXPECT_EQ(value(processor, "anVoicing"), 0.0f);
    click({ 260, 416 });
    EXPECT_EQ(value(processor, "anChannel"), 0.0f);
    EXPECT_EQ(value(processor, "anVoicing"), 1.0f) << "CLEAN 1 is missing, so the voicing flips";
    // One pixel below the earlier click at y 409, which hit CLEAN. The border between the CLEAN
    // and CRUNCH rows lies between 409 and 410, so moving the rows breaks one of the two checks.
    click({ 300, 410 });
    EXPECT_EQ(page->noticeText, "CRUNCH models not delivered yet");
    // Cleared by hand, since the CRUNCH notice would still be there and the next check could not
    // tell an ignored click from a repeated notice.
    page->noticeText.clear();
    click({ 300, 442 });
    EXPECT_TRUE(page->noticeText.isEmpty()) << "below the rows and far from the knobs nothing happens";
}

TEST_F(AmpPageFixture, PickingRovavuradFromTheBassHeadLeavesBassMode)
{
    ui::overrideRovavuradMask(0);
    page->pickAmp(4);
    ASSERT_EQ(value(processor, "bassOn"), 1.0f);
    set("anChannel", 1.0f);
    page->pickFamily(3);
    // The bass head cannot stay under the ROVAVURAD face, so the pick moves ampModel from 4 to 2
    // even though no ROVAVURAD model is delivered.
    EXPECT_EQ(value(processor, "ampModel"), 2.0f);
    EXPECT_EQ(value(processor, "bassOn"), 0.0f);
    EXPECT_EQ(value(processor, "anChannel"), 1.0f) << "no models: the channel is left alone";
    page->refreshFromState();
    EXPECT_EQ(page->ampIndex(), 2) << "ZOZEROZOVO's controls under the ROVAVURAD face";
    EXPECT_FALSE(page->ampKnobs[6]->isVisible()) << "the face has no OUTPUT knob";
    // The ampKnobs order is fixed, with MASTER at 4 and PRESENCE at 5. A face changes where the
    // knobs sit, not their index, so code must not take the index for the position from left to
    // right.
    EXPECT_LT(page->ampKnobs[5]->getX(), page->ampKnobs[4]->getX()) << "PRESENCE before MASTER";
}

// The signature must stay equal while nothing changes and differ as soon as an input does. An
// input the page shows but the signature leaves out would fail here once its id is in the list.
TEST_F(AmpPageFixture, SignatureHoldsStillAndMovesWithEachInput)
{
    const auto base = page->stateSignature();
    EXPECT_EQ(page->stateSignature(), base);
    for (const char* id : { "ampOn", "ampModel", "ampBright", "qbEqOn", "capQuality", "cabAuto", "cabOn", "bassOn",
                            "bxXover", "rtOn", "rtFast", "anOn", "anChannel", "anVoicing" })
    {
        auto* p = processor.parameters.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        const float before = p->getValue();
        // Works on the normalised value and jumps to the far end, so the change is large whatever
        // the range: a switch at 1 goes to 0, a choice at 0.25 goes to 1. The old value is put
        // back before the next id, so each is tested alone.
        p->setValueNotifyingHost(before > 0.5f ? 0.0f : 1.0f);
        EXPECT_NE(page->stateSignature(), base) << id;
        p->setValueNotifyingHost(before);
        EXPECT_EQ(page->stateSignature(), base) << id;
    }
    page->showNotice("CRUNCH has one voicing");
    EXPECT_NE(page->stateSignature(), base);
    // Ends the notice by its time and leaves its text in place. The signature returns to base all
    // the same, so an expired notice no longer counts even while noticeText still holds words.
    page->noticeUntilMs = 0;
    EXPECT_EQ(page->stateSignature(), base);

    // KEYS: the banner's fade moves the signature; switching KEYS off resets it
    set("keysOn", 1.0f);
    // Taken before the banner's start is moved: the lines below wind keysBannerStartMs back from
    // the moment KEYS was noticed, so that start has to be set by now.
    const auto keys = page->stateSignature();
    EXPECT_NE(keys, base);
    page->keysBannerStartMs -= 2300.0; // at 2.3 s the banner is half faded
    EXPECT_NEAR(page->keysBannerLevel(juce::Time::getMillisecondCounterHiRes()), 0.5, 0.02);
    EXPECT_NE(page->stateSignature(), keys);
    // Now 3.3 s after the start, past the fade. Two signatures in a row must agree, or the page
    // would look changed for as long as KEYS is on.
    page->keysBannerStartMs -= 1000.0;
    const auto settled = page->stateSignature();
    EXPECT_EQ(page->stateSignature(), settled);
    set("keysOn", 0.0f);
    EXPECT_EQ(page->stateSignature(), base);
    EXPECT_FALSE(page->keysOnSeen);
}

TEST_F(AmpPageFixture, FacesShowTheirOwnControls)
{
    page->pickAmp(4);
    page->refreshFromState();
    EXPECT_FALSE(page->ampKnobs[0]->isVisible());
    EXPECT_TRUE(page->bxKnobs[0]->isVisible());
    EXPECT_TRUE(page->ampSelectButtons[4]->getToggleState());
    set("qbEqOn", 0.0f);
    page->pollState();
    page->pollState();
    // Faders show a switched-off EQ through their "unlit" property, which the poll updates; no
    // refresh is called by hand here.
    EXPECT_TRUE(bool(page->bxEqSliders[3]->getProperties()["unlit"])) << "the faders follow the EQ switch";
    page->pickAmp(2);
    page->refreshFromState();
    EXPECT_EQ(page->ampKnobs[0]->getBounds(), juce::Rectangle<int>(230, 346, 100, 100));
    EXPECT_FALSE(page->ampOnBatToggle->isVisible());
    page->pickAmp(3);
    page->refreshFromState();
    EXPECT_EQ(page->ampKnobs[1]->getWidth(), 64) << "a CAPTURE knob made in sprite mode";
    EXPECT_TRUE(page->importButton->isVisible());
    EXPECT_EQ(page->importButton->getButtonText(), "LOAD CAPTURE");
    EXPECT_FALSE(page->removeButton->isVisible()) << "nothing to remove on chain A";
    // The area ends at y 350, 185 plus 165, and so keeps its full height on this face.
    EXPECT_EQ(page->nameplateArea->getBounds(), juce::Rectangle<int>(150, 185, 980, 165))
        << "trimming above the knobs would leave under 80 px";
    page->pickAmp(0);
    page->refreshFromState();
    EXPECT_TRUE(page->ampOnBatToggle->isVisible());
    EXPECT_EQ(page->brightToggle->getBounds(), juce::Rectangle<int>(221, 362, 74, 74));
    EXPECT_EQ(page->ampSelectButtons[4]->getComponentID(), "");
    // familyButtons has empty slots: 3 holds a button and 0 holds null. Code that walks the array
    // has to test each entry before using it.
    ASSERT_NE(page->familyButtons[3], nullptr);
    EXPECT_EQ(page->familyButtons[3]->getComponentID(), "ampBtn.ROVAVURAD");
    EXPECT_EQ(page->familyButtons[3]->getBounds(), juce::Rectangle<int>(805, 668, 102, 30));
    EXPECT_EQ(page->familyButtons[0], nullptr);
}

// Captures load in the background: a drop or a step returns while captureLoading is still true.
// Each test waits for it to fall before reading statuses, the folder index or the loaded capture.
struct CaptureLoads : AmpPageFixture
{
    // The full-rig choices made here are remembered in the user data folder: a folder of their
    // own starts every test with none.
    test::TempUserFolder user;
    test::CaptureFolder folder;
    juce::File good(const char* name) { return test::writeLinearCapture(folder.dir, name, { 0.5f, 0.25f }); }
    juce::File broken(const char* name)
    {
        auto f = folder.dir.getChildFile(name);
        // The name still ends in .nam, so the folder listing counts the file and a step will try
        // it. It fails when it is read, which is the case the stepping tests need.
        f.replaceWithText("{ not json");
        return f;
    }
    bool waitIdle()
    {
        return test::pumpUntil([this] { return !page->captureLoading; });
    }
    int index() { return processor.captures().ampCaptureView().folderIndex; }
    // Tests store false here before a step and read it after waitIdle, so a true value belongs to
    // that step.
    std::atomic<bool>& fade() { return test::ProcessorProbe { processor }.chainFadeRequest(); }
};

TEST_F(CaptureLoads, StepsSkipBrokenCapturesAndOnlyALoadAsksForAFade)
{
    good("a.nam");
    broken("b.nam");
    good("c.nam");
    broken("d.nam");
    page->stepCapture(1);
    EXPECT_EQ(services.lastStatus(), "No capture folder");

    ASSERT_TRUE(page->fileDropped(folder.dir, { 600, 300 }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(services.lastStatus(), "Capture folder " + folder.dir.getFileName() + ": 4 captures");
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(value(processor, "ampModel"), 3.0f);
    EXPECT_TRUE(bool(processor.parameters.state.getProperty("rigEdited")));

    const int statuses = services.statuses.size();
    // The folder lists a, b, c, d as 0 to 3, and b and d are broken. From 0, a step of 1 skips b
    // to 2; the next skips d and wraps to 0; a step of -1 wraps past d to 2; the last skips b to
    // 0.
    for (auto [direction, expected] : { std::pair { 1, 2 }, { 1, 0 }, { -1, 2 }, { -1, 0 } })
    {
        fade().store(false);
        page->stepCapture(direction);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(index(), expected) << "step " << direction;
        EXPECT_TRUE(fade().load());
    }
    EXPECT_EQ(services.statuses.size(), statuses) << "a step that plays says nothing";

    // every other capture broken or gone: the failures ask for no fade, the current one reloads
    folder.dir.getChildFile("c.nam").deleteFile();
    fade().store(false);
    // With c deleted, the step fails on 1, 2 and 3 and comes round to 0, where a.nam still loads.
    page->stepCapture(1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(index(), 0);
    EXPECT_TRUE(fade().load()) << "only the capture that loaded faded the chain";
    // Breaks the file of the capture that is playing. The next step then finds nothing to load all
    // the way round, yet the index and the loaded capture must stay as they were.
    folder.dir.getChildFile("a.nam").replaceWithText("{ broken now");
    fade().store(false);
    page->stepCapture(-1);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(fade().load()) << "no capture prepared, so the sound never dipped";
    EXPECT_EQ(index(), 0);
    EXPECT_FALSE(services.lastStatus().isEmpty());
    EXPECT_TRUE(processor.captures().ampCaptureView().loaded) << "the previous capture keeps playing";
}

TEST_F(CaptureLoads, DropsSayWhatTheyDid)
{
    auto empty = folder.dir.getChildFile("empty");
    empty.createDirectory();
    // A drop of an empty folder still returns true: the return value says whether the page took
    // the drop, and the status says how it went.
    ASSERT_TRUE(page->fileDropped(empty, {}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(services.lastStatus(), "No .nam captures in empty");

    // Covers two rules at once: the extension matches in capitals, and the status uses the name
    // stored inside the capture, "Loud One", not the file name.
    auto upper = test::writeLinearCapture(folder.dir, "Loud.NAM", { 1.0f }, "\"name\": \"Loud One\"");
    ASSERT_TRUE(page->fileDropped(upper, {}));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(services.lastStatus(), "Loaded Loud One on the CAPTURE amp");

    auto text = folder.dir.getChildFile("notes.txt");
    text.replaceWithText("hello");
    EXPECT_FALSE(page->fileDropped(text, {})) << "the editor may offer it elsewhere";

    auto bad = folder.dir.getChildFile("bad");
    bad.createDirectory();
    bad.getChildFile("x.nam").replaceWithText("{ not json");
    ASSERT_TRUE(page->fileDropped(bad, {}));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(services.lastStatus().startsWith("Capture folder"));
    EXPECT_EQ(processor.captures().ampCaptureInfo().name, "Loud One") << "the playing capture stays";
}

TEST_F(CaptureLoads, ImportedCapturesAndTheCabChoice)
{
    page->loadImportedCapture(folder.dir.getChildFile("missing.nam"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(services.lastStatus().startsWith("File not found")) << services.lastStatus();
    EXPECT_NE(value(processor, "ampModel"), 3.0f);

    // With no capture loaded there is nothing for the choice to belong to, so the button must
    // leave the stored choice at 0.
    page->keepCabButton->onClick();
    EXPECT_FALSE(services.lastStatus().contains("(remembered)")) << "nothing was stored";
    EXPECT_EQ(processor.captures().getFullRigChoice(), 0);

    auto withCab = test::writeLinearCapture(folder.dir, "Plexi amp+cab.nam", { 0.5f });
    page->loadImportedCapture(withCab);
    ASSERT_TRUE(waitIdle());
    // Shorter than the status after a drop, which adds "on the CAPTURE amp". The two ways in word
    // their success differently.
    EXPECT_EQ(services.lastStatus(), "Loaded Plexi amp+cab");
    set("cabAuto", 1.0f);
    set("cabOn", 1.0f);
    page->refreshFromState();
    ASSERT_TRUE(processor.captures().ampCaptureView().mayIncludeCab) << "the name says it holds a cab";
    {
        // The two buttons take turns: storing a choice hides the bypass button and shows the
        // change button, and pressing that one sets the choice back to 0.
        EXPECT_TRUE(page->bypassCabButton->isVisible());
        page->bypassCabButton->onClick();
        EXPECT_TRUE(services.lastStatus().endsWith("(remembered)"));
        page->refreshFromState();
        EXPECT_FALSE(page->bypassCabButton->isVisible());
        EXPECT_TRUE(page->changeCabButton->isVisible());
        page->changeCabButton->onClick();
        EXPECT_EQ(processor.captures().getFullRigChoice(), 0);
    }
}

TEST_F(CaptureLoads, AChainBPageSwitchesItsOwnAmpAndKeepsItsCaptureButtons)
{
    auto* chainB = processor.getChainB();
    ASSERT_NE(chainB, nullptr);
    // A second page over chain B's model that shares the test's services, so a status from either
    // page lands in the same list.
    ui::AmpPage pageB(chainB->editorModel(), services);
    test::setPlain(*chainB, "ampModel", 0.0f);
    pageB.refreshFromState();
    EXPECT_TRUE(pageB.importButton->isVisible()) << "chain B shows its capture buttons on every amp";
    EXPECT_FALSE(pageB.auditionButton->isVisible());
    EXPECT_TRUE(pageB.removeButton->isVisible());
    EXPECT_FALSE(pageB.removeButton->isEnabled());

    ASSERT_TRUE(pageB.fileDropped(good("b-side.nam"), {}));
    // waitIdle watches the fixture's own page, so the wait is written out here for pageB.
    ASSERT_TRUE(test::pumpUntil([&] { return !pageB.captureLoading; }));
    EXPECT_EQ(value(*chainB, "ampModel"), 3.0f);
    EXPECT_TRUE(chainB->captures().ampCaptureView().loaded);
    EXPECT_FALSE(processor.captures().ampCaptureView().loaded) << "chain A's capture is its own";
    pageB.removeCapture();
    EXPECT_EQ(value(*chainB, "ampModel"), 1.0f) << "chain B falls back to DAZU";

    page->pickAmp(3);
    page->removeCapture();
    EXPECT_EQ(value(processor, "ampModel"), 3.0f) << "chain A keeps the CAPTURE amp";
}

// Chain B never plays a ROVAVURAD channel (its amp stage has no ROVAVURAD models): with `anOn`
// set on chain B it plays the amp `ampModel` names, so its page shows that amp's face and
// controls, and offers no ROVAVURAD button that would only switch the face.
TEST_F(AmpPageFixture, AChainBPageShowsTheAmpChainBPlaysWhateverTheRovavuradSwitchSays)
{
    set("dualOn", 1.0f);
    auto* chainB = processor.getChainB();
    ASSERT_NE(chainB, nullptr);
    ui::AmpPage pageB(chainB->editorModel(), services);
    ASSERT_NE(pageB.familyButtons[3], nullptr);
    struct Case
    {
        const char* what;
        float ampModel;
        int amp;
    };
    // Two guitar amps and the bass head, so both sets of knobs are seen shown and hidden. anOn is
    // 1 in each case and must make no difference.
    for (const Case& c : { Case { "ZOZEROZOVO", 2.0f, 2 }, Case { "DAZU", 1.0f, 1 }, Case { "VIRIVU BX", 4.0f, 4 } })
    {
        test::setPlain(*chainB, "ampModel", c.ampModel);
        test::setPlain(*chainB, "anOn", 1.0f);
        pageB.refreshFromState();
        // The face index is 0 for all three amps, so it does not tell them apart; ampIndex does.
        EXPECT_EQ(pageB.ampFaceIndex(), 0) << c.what;
        EXPECT_EQ(pageB.ampIndex(), c.amp) << c.what;
        const bool guitar = c.amp != 4;
        for (auto* k : pageB.ampKnobs)
            EXPECT_EQ(k->isVisible(), guitar) << c.what << " " << k->getProperties()["pid"].toString();
        EXPECT_EQ(pageB.brightToggle->isVisible(), guitar) << c.what;
        for (auto* k : pageB.bxKnobs)
            EXPECT_EQ(k->isVisible(), !guitar) << c.what;
        EXPECT_TRUE(pageB.ampSelectButtons[size_t(c.amp)]->getToggleState()) << c.what;
        EXPECT_FALSE(pageB.familyButtons[3]->getToggleState()) << c.what;
        EXPECT_FALSE(pageB.familyButtons[3]->isVisible()) << c.what;
    }

    // Chain A's page still takes the switch.
    set("ampModel", 2.0f);
    set("anOn", 1.0f);
    page->refreshFromState();
    EXPECT_EQ(page->ampFaceIndex(), 4);
    EXPECT_TRUE(page->familyButtons[3]->isVisible());
}

// A rig that arrives while the open panel auditions a capture: the panel stops naming the
// capture it was playing, and closing it leaves the arrived rig's capture where it is.
// Leaving the CAPTURE amp while an audition runs hides the panel; the auditioned capture must
// not stay in the rig unseen and unkept: the rig's own capture goes back, under the amp picked.
TEST_F(CaptureLoads, LeavingTheCaptureAmpDuringAnAuditionPutsTheRigsCaptureBack)
{
    const auto rigCapture = good("a.nam");
    good("b.nam");
    ASSERT_TRUE(page->fileDropped(rigCapture, { 600, 300 }));
    ASSERT_TRUE(waitIdle());
    page->showCaptureBrowser(true);
    auto& browser = *page->captureBrowser;
    browser.setFolder(folder.dir);
    // The folder is read in the background, and the key press below needs the finished list to
    // move from a.nam to b.nam.
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.isReadingFolder(); }));
    EXPECT_TRUE(browser.list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    // The audition must really be running before the amp changes, or there would be no capture to
    // put back and the test would pass for nothing.
    ASSERT_TRUE(test::pumpUntil([&] { return browser.getHearingFile() == folder.dir.getChildFile("b.nam"); }));

    page->pickAmp(1);
    page->refreshFromState();
    // Putting the rig's capture back is a load as well. The path is read once the browser is no
    // longer busy.
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.isBusy(); }));
    EXPECT_FALSE(browser.isVisible());
    EXPECT_FALSE(browser.isAuditioning());
    EXPECT_EQ(processor.captures().ampCaptureView().path, rigCapture.getFullPathName());
    EXPECT_EQ(value(processor, "ampModel"), 1.0f) << "the amp the player picked stays";
}

// REMOVE pressed while a dropped capture is still being built: the slot stays empty.
TEST_F(CaptureLoads, RemoveWhileACaptureBuildsLeavesTheSlotEmpty)
{
    ASSERT_TRUE(page->fileDropped(good("first.nam"), { 600, 300 }));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(page->fileDropped(good("second.nam"), { 600, 300 }));
    // Makes sure REMOVE comes while the second capture is still building; if it had already
    // loaded, this would be an ordinary removal.
    ASSERT_TRUE(page->captureLoading);
    page->removeButton->onClick();
    ASSERT_TRUE(test::pumpUntil([&] { return !page->captureLoading; }));
    EXPECT_FALSE(processor.captures().ampCaptureView().loaded) << processor.captures().ampCaptureView().path;
    EXPECT_FALSE(services.lastStatus().startsWith("Loaded second")) << services.lastStatus();
}

TEST_F(CaptureLoads, ARigArrivingEndsTheAuditionThePanelShows)
{
    // A folder apart from the browsed one, so z.nam does not show in the browser's list, whose
    // rows are then a.nam and b.nam.
    test::CaptureFolder other;
    const auto rigCapture = test::writeLinearCapture(other.dir, "z.nam", { 0.5f, 0.25f });
    ASSERT_TRUE(page->fileDropped(rigCapture, { 600, 300 }));
    ASSERT_TRUE(waitIdle());
    processor.parameters.state.setProperty("rigKind", "user", nullptr);
    // Rig B is made while z.nam is loaded. The drop of a.nam afterwards gives the chain a
    // different capture, so the end of the test can tell the arrived rig's capture from the one
    // before the audition.
    const auto rigB = processor.rigs().makeRigTree("B");
    const auto first = good("a.nam");
    good("b.nam");
    ASSERT_TRUE(page->fileDropped(first, { 600, 300 }));
    ASSERT_TRUE(waitIdle());

    page->showCaptureBrowser(true);
    auto& browser = *page->captureBrowser;
    browser.setFolder(folder.dir);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.isReadingFolder(); }));
    ASSERT_EQ(browser.getSelectedRow(), 0);
    EXPECT_TRUE(browser.list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    ASSERT_TRUE(test::pumpUntil([&] { return browser.getHearingFile() == folder.dir.getChildFile("b.nam"); }));

    juce::String message;
    processor.rigs().applyRigTree(message, rigB);
    // The page learns of the new rig in its poll, and that is where the audition has to end.
    page->pollState();
    EXPECT_FALSE(browser.isAuditioning());
    EXPECT_EQ(browser.getHearingFile(), juce::File());
    EXPECT_FALSE(browser.getStatusText().startsWith("Hearing")) << browser.getStatusText();

    // triggerClick posts the click as a message and returns at once, so the result shows after the
    // loop below has run.
    browser.closeButton.triggerClick();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.isVisible() && !browser.isBusy(); }));
    // The audition began over a.nam. Had the panel still held on to that, closing it would load
    // a.nam over the rig that had just arrived.
    EXPECT_EQ(processor.captures().ampCaptureView().path, rigCapture.getFullPathName());
}
} // namespace

namespace
{
// AUDITION opens the capture browser in its place on the page and closes it again; closing
// during an audition puts the rig's own capture back.
TEST_F(AmpPageFixture, AuditionOpensAndClosesTheCaptureBrowser)
{
    page->showCaptureBrowser(true);
    ASSERT_NE(page->captureBrowser, nullptr);
    EXPECT_TRUE(page->captureBrowser->isVisible());
    EXPECT_EQ(page->captureBrowser->getBounds(), juce::Rectangle<int>(836, 70, 420, 520));
    EXPECT_TRUE(page->auditionButton->getToggleState());
    // Kept just to compare addresses; the page still owns the browser.
    auto* first = page->captureBrowser.get();

    page->showCaptureBrowser(false);
    EXPECT_FALSE(page->captureBrowser->isVisible());
    EXPECT_FALSE(page->auditionButton->getToggleState());
    page->showCaptureBrowser(true);
    EXPECT_EQ(page->captureBrowser.get(), first) << "made once, then only shown and hidden";
}
} // namespace
