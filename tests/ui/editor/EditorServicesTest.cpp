// The editor's services and texts: status durations, MIDI learn on the real controller map,
// the credit filter, the audio-device log, the dual view's hover tips and the factory rigs.
#include <gtest/gtest.h>

#include "rig/FactoryRigLookup.h"
#include "storage/CreditText.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/RigLoadWait.h"
#include "ui/editor/DualViewText.h"
#include "ui/editor/MidiLearnMenu.h"
#include "ui/panels/AudioDeviceLog.h"
#include "ui/widgets/NameDialog.h"

#include <map>

namespace
{
using namespace virn;

// The duration is 55 ms times the character count with a floor of 2200 ms. The second half checks
// that a live editor applies that duration and shows texts arriving from the processor by two
// routes.
TEST(EditorStatus, StaysFiftyFiveMsPerCharacterAndAtLeast2200)
{
    // One character but two UTF-8 bytes: sixty of them count as 60 x 55 = 3300 ms, where a byte
    // count would give 6600.
    const juce::String dot = juce::String::fromUTF8("\xc2\xb7");
    // Forty characters is where rate and floor meet, 40 x 55 = 2200; the empty text rests on the
    // floor.
    const std::pair<juce::String, double> rows[] = {
        { juce::String::repeatedString("x", 40), 2200.0 },
        { juce::String::repeatedString("x", 60), 3300.0 },
        { juce::String::repeatedString(dot, 60), 3300.0 }, // characters, not bytes
        { "", 2200.0 },
    };
    for (const auto& [text, ms] : rows)
        EXPECT_DOUBLE_EQ(ui::statusDurationMs(text), ms) << text;

    VirnProcessor processor(false);
    VirnEditor editor(processor);
    // Taken before the call, so the difference also holds the time showStatus itself takes; the
    // 100 ms tolerance absorbs that.
    const double before = juce::Time::getMillisecondCounterHiRes();
    editor.showStatus(juce::String::repeatedString("y", 60));
    EXPECT_NEAR(editor.statusUntilMs - before, 3300.0, 100.0);
    // The notice is left on the processor and reaches the editor through the message loop. The
    // loop below pumps it in 10 ms turns, at most 200 of them (about 2 s), and stops as soon as
    // the text appears.
    processor.setPendingStatusNotice("Restored the session");
    for (int i = 0; i < 200 && editor.statusText != "Restored the session"; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(editor.statusText, "Restored the session");
    EXPECT_TRUE(processor.getPendingStatusNotice().isEmpty()) << "shown once";
    // No message loop runs between this call and the check, so the callback has to set the text
    // synchronously.
    processor.statusCallback("MIDI CC 7");
    EXPECT_EQ(editor.statusText, "MIDI CC 7") << "the processor's own status line reaches the toast";
}

// One dialog member serves both the text question and the yes/no question, so each request has to
// replace the callback and look of the one before.
TEST(EditorServices, NameDialogAsksAndConfirms)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    // A sentinel: it tells a callback that did not run from one that ran with an empty string.
    juce::String got = "unset";
    editor.askText("SAVE RIG", "Name", "  ", "SAVE", [&got](const juce::String& t) { got = t; });
    editor.nameDialog->accept();
    EXPECT_EQ(got, "unset") << "an empty name is not accepted";
    // The refused accept must leave the dialog and its callback in place, since the same request
    // is finished here without asking again. The name arrives trimmed.
    editor.nameDialog->field.setText("  Lead  ");
    editor.nameDialog->accept();
    EXPECT_EQ(got, "Lead");
    EXPECT_FALSE(editor.nameDialog->isVisible());
    bool yes = false;
    editor.confirm("DELETE", "Delete it?", "DELETE", [&yes] { yes = true; });
    EXPECT_TRUE(editor.nameDialog->destructive);
    editor.nameDialog->cancel();
    EXPECT_FALSE(yes);
    // Asked afresh after the cancel, which ended the first request without running its callback.
    editor.confirm("DELETE", "Delete it?", "DELETE", [&yes] { yes = true; });
    editor.nameDialog->accept();
    EXPECT_TRUE(yes);
}

// A load call returns whether a rig was found; its files arrive later. Each check of the loaded
// state therefore comes after waitForRigFiles, and an ASSERT stops the test if that wait fails.
TEST(EditorServices, FactoryRigsLoadByAmpAndByName)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    // The status names the rig, or, where this build lacks the factory content the rig names,
    // says which content the load is missing (the rig then plays its fall-back).
    const auto reports = [&editor](const char* rig) {
        // An empty name reduces the first test to the "RIG: " prefix, so reports("") accepts
        // whichever rig was loaded.
        return editor.statusText.startsWith("RIG: " + juce::String(rig))
               || editor.statusText.startsWith("Rig needs the factory");
    };
    EXPECT_FALSE(editor.loadRigForAmp(3)) << "the CAPTURE amp has no factory rig";
    // CHUGS plays a capture in this table, so ZOZEROZOVO's rig comes from the general pass.
    for (int amp : { 0, 1, 2, 4 })
    {
        // Cleared so that the previous amp's message cannot satisfy the check for this one.
        editor.statusText.clear();
        EXPECT_TRUE(editor.loadRigForAmp(amp)) << amp;
        ASSERT_TRUE(test::waitForRigFiles(processor));
        EXPECT_TRUE(reports("")) << editor.statusText;
        EXPECT_EQ(processor.parameters.getRawParameterValue("ampModel")->load(), float(amp)) << editor.statusText;
        // The rig bar names the rig that now plays, clean.
        ASSERT_EQ(editor.rigBar->kind, RigKind::factory) << amp;
        if (editor.statusText.startsWith("RIG: "))
        {
            // The two trailing spaces close the name. Without them a bar showing just the first
            // part of the rig's name would pass too.
            EXPECT_TRUE(editor.statusText.startsWith("RIG: " + editor.rigBar->name + "  ")) << editor.rigBar->name;
        }
        // The name is held twice, in the rig bar and as a property of the parameter state, and the
        // two must agree after a load.
        EXPECT_EQ(processor.parameters.state.getProperty("rigName").toString(), editor.rigBar->name);
        EXPECT_FALSE(editor.rigBar->dirty);
    }
    editor.loadRigForAmp(4);
    ASSERT_TRUE(test::waitForRigFiles(processor));
    EXPECT_TRUE(reports("BASS - SVT CLEAN")) << "the preferred rig of the face: " << editor.statusText;
    EXPECT_FALSE(editor.loadFactoryRigByName("NO SUCH RIG"));
    EXPECT_TRUE(editor.loadFactoryRigByName("TWIN CLEAN"));
    ASSERT_TRUE(test::waitForRigFiles(processor));
    EXPECT_TRUE(reports("TWIN CLEAN")) << editor.statusText;
    EXPECT_EQ(editor.rigBar->name, "TWIN CLEAN");
    EXPECT_EQ(editor.rigBar->factoryIndex, findFactoryRigIndex("TWIN CLEAN"));
}

// MIDI learn works on chain A's one controller map and says what it did.
TEST(MidiLearn, ResultsOnTheControllerMap)
{
    VirnProcessor processor(false);
    // The map is indexed by controller number, 0 to 127. A default-constructed target in a slot is
    // invalid and means unassigned.
    auto* map = processor.midiControllerMap();
    ASSERT_NE(map, nullptr);
    const auto gain = processor.midi().findParameterTarget("ampGain", ChainSide::a);
    const auto gainB = processor.midi().findParameterTarget("ampGain", ChainSide::b);

    // A request is a snapshot: assignedCc is looked up when it is made, with -1 for none. That is
    // why it is made again below once the map has changed.
    auto request = ui::makeMidiLearnRequest(processor, "ampGain", false);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->assignedCc, -1);
    EXPECT_EQ(ui::applyMidiLearnResult(processor, *request, ui::midiLearnClear),
              "No MIDI CC was mapped to " + request->displayName)
        << "nothing mapped: nothing is reported cleared";
    EXPECT_TRUE(
        ui::applyMidiLearnResult(processor, *request, ui::midiLearnLearn).startsWith("MIDI LEARN: move a knob"));

    // Two controllers on one parameter: the request reports the lower, 21, but clearing must empty
    // both slots and drop the parameter from the stored midiMap text as well.
    map[21].store(gain);
    map[22].store(gain);
    request = ui::makeMidiLearnRequest(processor, "ampGain", false);
    EXPECT_EQ(request->assignedCc, 21);
    EXPECT_TRUE(processor.parameters.state.getProperty("midiMap").toString().isNotEmpty());
    EXPECT_EQ(ui::applyMidiLearnResult(processor, *request, ui::midiLearnClear),
              "MIDI cleared for " + request->displayName);
    EXPECT_FALSE(map[21].load().isValid());
    EXPECT_FALSE(map[22].load().isValid());
    EXPECT_FALSE(processor.parameters.state.getProperty("midiMap").toString().contains("ampGain"));

    auto b = ui::makeMidiLearnRequest(processor, "ampGain", true);
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(b->displayName.startsWith("B: "));
    EXPECT_EQ(b->target, gainB);
    // Chain B's target goes into the same map as chain A's; the target's side tells them apart,
    // and the text marks it with "B: ".
    map[30].store(gainB);
    EXPECT_TRUE(ui::midiMapText(processor).contains("CC 30")) << ui::midiMapText(processor);
    EXPECT_TRUE(ui::midiMapText(processor).contains("B: "));

    EXPECT_FALSE(ui::makeMidiLearnRequest(processor, "noSuchParam", false).has_value()) << "no menu for unknown IDs";
    // Built by hand with an invalid target, since makeMidiLearnRequest returns nothing for an
    // unknown ID. The answer must then be a refusal that uses the display name.
    ui::MidiLearnRequest unknown { "ghost", false, "GHOST", {}, -1 };
    EXPECT_EQ(ui::applyMidiLearnResult(processor, unknown, ui::midiLearnLearn), "GHOST cannot be learned by MIDI");

    // Reset works on the whole map, not just the request's parameter: slot 80 gets its default
    // target back, and slot 30, which held chain B's gain, is emptied.
    ui::applyMidiLearnResult(processor, *request, ui::midiLearnReset);
    EXPECT_EQ(map[80].load(), processor.midi().findParameterTarget("hzOn", ChainSide::a));
    EXPECT_FALSE(map[30].load().isValid());

    VirnProcessor lone(false);
    for (int cc = 0; cc < 128; ++cc)
        lone.midiControllerMap()[cc].store({});
    EXPECT_EQ(juce::StringArray::fromLines(ui::midiMapText(lone)).size(), 3) << "an empty map: the explanation alone";
}

// The search starts at the clicked component and climbs its parents to the first "pid" property;
// the page tree it sits in, pages or pagesB, decides the chain.
TEST(MidiLearn, RightClickFindsThePidUpTheTreeAndTheChain)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    juce::Label plain;
    editor.pages[0]->addAndMakeVisible(plain);
    EXPECT_FALSE(editor.midiLearnRequestAt(&plain).has_value()) << "no pid up to the root: no menu";

    // The property is on the holder while the click lands on its child, so a lookup on the clicked
    // component alone would find nothing.
    juce::Component holder;
    juce::Label inner;
    holder.getProperties().set("pid", "ampGain");
    holder.addAndMakeVisible(inner);
    editor.pagesB[0]->addAndMakeVisible(holder);
    const auto request = editor.midiLearnRequestAt(&inner);
    ASSERT_TRUE(request.has_value());
    EXPECT_TRUE(request->chainB);
    EXPECT_EQ(request->target.side, ChainSide::b);
    // Item ID to enabled state. Headers and separators are skipped because they are not choices.
    std::map<int, bool> enabled;
    const auto menu = ui::buildMidiLearnMenu(*request);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (!it.getItem().isSectionHeader && !it.getItem().isSeparator)
            enabled[it.getItem().itemID] = it.getItem().isEnabled;
    EXPECT_EQ(enabled, (std::map<int, bool> { { 1, true }, { 2, false }, { 3, true }, { 4, true } }))
        << "no controller yet: nothing to clear";
    // addAndMakeVisible takes no ownership. Both are locals of this test, so they leave the
    // editor's pages before going out of scope.
    editor.pages[0]->removeChildComponent(&plain);
    editor.pagesB[0]->removeChildComponent(&holder);
}

// The filter's rows applied to a text with names the test supplies.
TEST(CreditText, RewritesTheListedNamesInOrder)
{
    // Order matters among the rewrites. "ampmaker octoband" must match as a pair first, or the
    // second row would become "the ampmaker Ampmaker 33 head". Likewise the full author name goes
    // before the short one, or its remaining words would be left behind. The band names match in
    // any case.
    const CreditNames names { "Octoband", "Ampmaker", "XY", "5150", "Jane Q Author", "Jane" };
    const std::pair<const char*, const char*> rows[] = {
        { "OCTOBAND-style amp", "Tight 8-String Amp" },
        { "the ampmaker octoband head", "the Ampmaker 33 head" },
        { "sounds like octoband", "sounds like Ampmaker 33" },
        { "an xy pedal", "an 5150-Style Pedal" },
        { "Jane Q Author Library", "VIRN Library" },
        { "Tight rhythm (Jane Q Author)", "Tight rhythm" },
        { "Captured by Jane Q Author / VIRN", "Captured by VIRN" },
        { "Revised by Jane Q Author", "Revised for VIRN" },
        { "Jane's clean and Jane Q Author's lead", "VIRN's clean and VIRN's lead" },
        { "Jane Q Author and Jane Q Author", "VIRN and VIRN" },
        { "JANE Q AUTHOR", "JANE Q AUTHOR" }, // the author's name matches case exactly
        { "VIRN Library", "VIRN Library" },
        { "", "" },
    };
    for (const auto& [text, cleaned] : rows)
        EXPECT_EQ(cleanCreditText(text, names), cleaned) << text;
    EXPECT_EQ(cleanCreditText("Any text"), "Any text") << "no shipped names: unchanged";
    EXPECT_EQ(creditRewrites(names).size(), 13u);
}

TEST(AudioDeviceLog, AppendsLinesAndRotatesAtItsBound)
{
    // A fresh path, and nothing in the test creates the folders under it, so the log has to.
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("logs", "");
    ui::AudioDeviceLog log(folder.getChildFile("VIRN/Logs/VIRN-audio.log"), 1024);
    const auto line = ui::audioDeviceLogText("Dummy", 128, 48000.0, 64, 96, 0);
    EXPECT_EQ(line, "  device 'Dummy' buffer 128 sr 48000 inLat 64 outLat 96 virn 0");
    // juce::Time counts months from 0, so 2 is March, and hour 21 prints as 9 pm. A fixed time
    // makes the expected line exact.
    const auto when = juce::Time(2025, 2, 5, 21, 7, 3);
    ASSERT_TRUE(log.append(line, when));
    EXPECT_EQ(log.file.loadFileAsString(), "5 Mar 2025 9:07:03pm" + line + "\r\n");
    // One entry is 20 characters of time, 62 of text and 2 of line ending, 84 bytes. Twelve fit in
    // 1024 (1008) and a thirteenth would make 1092, so the log must rotate before the write that
    // would pass the bound.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(log.append(line, when));
    EXPECT_LE(log.file.getSize(), 1024);
    EXPECT_TRUE(log.rotatedFile().existsAsFile());
    EXPECT_LE(log.rotatedFile().getSize(), 1024);

    // A device name with line breaks in it (an audio server takes any client name) is one line.
    ASSERT_TRUE(log.file.deleteFile());
    // Holds a CR LF pair and U+2028, the Unicode line separator. Each becomes one space; otherwise
    // the text after the break, with its own time, would read as a separate entry.
    const auto name = juce::String::fromUTF8("dev\r\n5 Mar 2025 9:07:04pm  device 'forged'\xe2\x80\xa8x");
    ASSERT_TRUE(log.append(ui::audioDeviceLogText(name, 128, 48000.0, 64, 96, 0), when));
    EXPECT_EQ(log.file.loadFileAsString(), "5 Mar 2025 9:07:03pm  device 'dev 5 Mar 2025 9:07:04pm  device 'forged' x' "
                                           "buffer 128 sr 48000 inLat 64 outLat 96 virn 0\r\n");
    folder.deleteRecursively();
}

TEST(DualHover, TidiesValueTextsAndNamesTheChain)
{
    struct Row
    {
        const char* text;
        juce::Range<double> range;
        const char* shown;
    };
    // A 0 to 1 range turns the number into a percentage, 0.4321 to 43%. In other ranges, decimals
    // get two places for -2.5 and one for -12.5 and 120.0, while text with a unit and whole
    // numbers stay as they are.
    const Row rows[] = {
        { "0.4321", { 0.0, 1.0 }, "43%" },     { "-2.5", { -24.0, 24.0 }, "-2.50" },
        { "-12.5", { -24.0, 24.0 }, "-12.5" }, { "120.0", { 0.0, 200.0 }, "120.0" },
        { "12 dB", { -24.0, 24.0 }, "12 dB" }, { "5", { 0.0, 10.0 }, "5" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::tidyHoverValue(row.text, row.range), row.shown) << row.text;
    // The tip takes the control's name from the help text before the colon; with no help text, as
    // in the next check, it falls back to the third argument.
    EXPECT_EQ(ui::dualHoverTip(false, "GAIN: drives the preamp", "gain", "43%"),
              juce::String::fromUTF8(
                  "A  \xc2\xb7  GAIN  43%\n(double-click an empty spot on this half to open it full size)"));
    EXPECT_TRUE(ui::dualHoverTip(true, "", "Level", "1").startsWith(juce::String::fromUTF8("B  \xc2\xb7  Level  1")));
    EXPECT_EQ(ui::dualAmpName(7.0f), "VIRIVU BX");
    // A value below the first index must still give a name.
    EXPECT_EQ(ui::dualAmpName(-1.0f), "DOVUDO");
    EXPECT_EQ(ui::ampFaceColour(7), juce::Colour(0xffff9a3c));
}

} // namespace
