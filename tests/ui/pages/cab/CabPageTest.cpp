// The CABINET page on a real processor, with IR files and factory folders the test writes:
// construction, which cab and view it shows, IR stepping and drops, the drags, the view
// formats, and headless paints probed at scale 1 and 2 (screenshots into the build folder).
#include <gtest/gtest.h>

#include "storage/ContentFolders.h"
#include "storage/FactoryContentStore.h"
#include "support/WavFiles.h"
#include "tests/support/CommaLocale.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/editor/TallLayout.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/cab/CabPageText.h"

#include <optional>

namespace
{
using namespace virn;
using namespace virn::ui;
using test::setPlain;

using test::RecordingServices;

// Writes a mono burst of 64 decaying samples with alternating sign, followed by silence up to 2400
// samples. It creates the folder on the way, so callers can name nested folders that do not exist
// yet.
juce::File writeIr(const juce::File& file)
{
    juce::AudioBuffer<float> ir(1, 2400);
    ir.clear();
    for (int i = 0; i < 64; ++i)
        ir.setSample(0, i, std::exp(-0.1f * float(i)) * (i % 2 == 0 ? 1.0f : -0.5f));
    file.getParentDirectory().createDirectory();
    test::writeWav(file, ir);
    return file;
}

// A factory content folder for the test's life, through VIRN_CONTENT_DIR.
struct FactoryIrs
{
    // The random name keeps test runs in parallel out of each other's folders. The constructor
    // does not create the folder; it appears with the first file written, and one test relies on
    // it being absent.
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-cabpage-" + juce::String::toHexString(juce::Random().nextInt64()));
    // The variable must be set before anything looks up factory files, so tests declare this
    // object ahead of the page. It is then also destroyed after the page.
    FactoryIrs() { setenv("VIRN_CONTENT_DIR", root.getFullPathName().toRawUTF8(), 1); }
    ~FactoryIrs()
    {
        unsetenv("VIRN_CONTENT_DIR");
        root.deleteRecursively();
    }
    // Factory IRs live in the "irs" subfolder; files that a test writes elsewhere under the root
    // count as the player's own.
    juce::File add(const juce::String& name) { return writeIr(root.getChildFile("irs").getChildFile(name)); }
};

struct CabPageTest : ::testing::Test
{
    VirnProcessor p { false };
    RecordingServices services;
    void SetUp() override
    {
        // The processor gets its rate and block size before a page is built on it, so IRs load
        // against a prepared 48 kHz engine.
        p.setPlayConfigDetails(2, 2, 48000, 256);
        p.prepareToPlay(48000, 256);
    }
    // Cab and mic count from 0 here, while statuses and log lines say "mic 1" and "mic 2". The
    // file name is enough to compare, as the folder is random.
    juce::String irName(int cab, int mic) const
    {
        return juce::File(p.cabinets().cabIrView(cab).irPath[mic]).getFileName();
    }
    // Reads the parameter in its own units (inches, Hz, dB), not as the 0 to 1 value a host sees,
    // so it pairs with setPlain.
    float plain(const char* id) const { return p.parameters.getRawParameterValue(id)->load(); }
};

TEST_F(CabPageTest, OpensOnCabAInTheDistanceView)
{
    // CAB B is on before the page exists, so it is construction itself that has to choose CAB A.
    setPlain(p, "cabBOn", 1.0f);
    CabPage page(p.editorModel(), services);
    EXPECT_EQ(page.leftView, 0);
    EXPECT_EQ(page.editCab, 0);
    EXPECT_EQ(page.shownCab, 0);
    EXPECT_TRUE(page.micDistanceTab->getToggleState());
    EXPECT_FALSE(page.irEqTab->getToggleState());
    // Code that walks the type buttons must expect this null. The current-cab list fills the slot
    // with CAB A's button instead, so its entry 3 stays usable.
    EXPECT_EQ(page.cabTypeButtons[1][3], nullptr) << "CAB B has no 8x10";
    EXPECT_EQ(page.curCabTypeButtons[3], page.cabTypeButtons[0][3]);
    // The combo keeps two texts per item: the short one names the AMP tap, the one in menuTexts
    // spells out the ohms.
    EXPECT_EQ(page.ampTapCombo->getItemText(1), "AMP 8" + cabtext::ohmSuffix());
    EXPECT_EQ(page.ampTapCombo->menuTexts[1], "8 ohms");
    EXPECT_EQ(page.irEqKnobs[1][1][5]->getX(), 713 - 0) << "column x from the rounded centres";
    EXPECT_EQ(page.irEqKnobs[0][0][2]->getX(), 165);
    EXPECT_TRUE(page.distSliders[0][1]->isVisible());
    EXPECT_FALSE(page.distSliders[1][1]->isVisible());
    EXPECT_TRUE(page.dualCabToggle->isVisible());
}

TEST_F(CabPageTest, TheShownCabAndViewDecideWhatIsVisible)
{
    CabPage page(p.editorModel(), services);
    // Writing editCab alone changes nothing on screen; applyCabView works out shownCab from it and
    // from the DUAL CAB state.
    page.editCab = 1;
    page.applyCabView();
    EXPECT_EQ(page.shownCab, 0) << "without DUAL CAB the page shows CAB A whatever editCab says";
    EXPECT_FALSE(page.dualCabToggle->isVisible());
    setPlain(p, "cabBOn", 1.0f);
    // The poll picks up the parameter change, and the editCab of 1 set earlier now takes effect
    // without being set again.
    page.pollState();
    EXPECT_EQ(page.shownCab, 1);
    EXPECT_TRUE(page.loadIrButtons[1][0]->isVisible());
    EXPECT_FALSE(page.loadIrButtons[0][0]->isVisible());
    EXPECT_EQ(page.curCabTypeButtons[3], page.cabTypeButtons[0][3]) << "the 8x10 alias keeps CAB A's";

    // Views are 0 for mic distance, 1 for IR EQ and 2 for dual cab. Each switch has to hide the
    // previous view's controls as well as show its own, for the shown cab only.
    page.selectLeftView(1);
    EXPECT_FALSE(page.distSliders[1][0]->isVisible());
    EXPECT_FALSE(page.timeAlignToggle->isVisible());
    EXPECT_TRUE(page.irEqKnobs[1][0][3]->isVisible());
    page.selectLeftView(2);
    EXPECT_FALSE(page.irEqKnobs[1][0][3]->isVisible());
    EXPECT_TRUE(page.dualLoadIrButton->isVisible());
    EXPECT_FALSE(page.dualClearIrButton->isVisible()) << "no CAB B IR yet";
    EXPECT_TRUE(page.dualCabTab->getToggleState());
}

TEST_F(CabPageTest, ClearButtonsShowOnlyWithAUserIr)
{
    FactoryIrs factory;
    const auto ir = factory.add("Own.wav");
    CabPage page(p.editorModel(), services);
    EXPECT_FALSE(page.clearIrButtons[0][1]->isVisible());
    EXPECT_TRUE(page.fileDropped(ir, { 900, 400 }));
    EXPECT_EQ(irName(0, 1), "Own.wav") << "the mic panel's lower half is Mic 2";
    // The test polls by hand instead of waiting for a timer, so the buttons have caught up with
    // the loaded IR when they are checked.
    page.pollState();
    EXPECT_TRUE(page.clearIrButtons[0][1]->isVisible());
    EXPECT_FALSE(page.clearIrButtons[0][0]->isVisible());
    EXPECT_EQ(services.statuses.strings.getLast(), "IR loaded on mic 2: Own.wav");
}

TEST_F(CabPageTest, DropsPickTheMicByPlace)
{
    FactoryIrs factory;
    const auto ir = factory.add("Drop.flac.wav");
    const auto flac = factory.root.getChildFile("x.txt");
    CabPage page(p.editorModel(), services);
    EXPECT_FALSE(page.fileDropped(flac, { 900, 400 })) << "not an IR";
    struct Case
    {
        juce::Point<int> at;
        bool dual;
        int expectedMic;
    };
    // At x = 900, in the mic panel, the split lies between y = 344 and 345. Over the single cab it
    // lies between x = 400 and 401. A drop without a place (-1, -1) goes to mic 1, and so does
    // (401, 100) in the dual view, which falls in the space between the two cabs.
    for (auto c : { Case { { 900, 344 }, false, 0 }, Case { { 900, 345 }, false, 1 }, Case { { 401, 100 }, false, 1 },
                    Case { { 400, 100 }, false, 0 }, Case { { -1, -1 }, false, 0 }, Case { { 401, 100 }, true, 0 } })
    {
        // An IR left over from the case before would fail the check that the other mic has none,
        // so both mics start empty.
        p.cabinets().clearCabIr(0);
        p.cabinets().clearCabIr(1);
        setPlain(p, "cabBOn", c.dual ? 1.0f : 0.0f);
        page.editCab = 0;
        ASSERT_TRUE(page.fileDropped(ir, c.at));
        EXPECT_TRUE(p.cabinets().cabIrView(0).userIr[c.expectedMic]) << c.at.toString() << (c.dual ? " dual" : "");
        EXPECT_FALSE(p.cabinets().cabIrView(0).userIr[1 - c.expectedMic]) << c.at.toString();
    }
    // With CAB B's drawing under the drop, editing moves to CAB B first.
    setPlain(p, "cabBOn", 1.0f);
    page.editCab = 0;
    // (600, 300) lies inside CAB B's dual rectangle, which spans x 432.8 to 771.2 and y 186.84 to
    // 388.
    ASSERT_TRUE(page.fileDropped(ir, { 600, 300 }));
    EXPECT_EQ(page.editCab, 1);
    EXPECT_TRUE(p.cabinets().cabIrView(1).userIr[0]);
}

TEST_F(CabPageTest, ArrowsStepTheFactoryListInMenuOrder)
{
    FactoryIrs factory;
    for (const char* name : { "Cabs - X.wav", "Cabs.wav", "AB - Y.wav", "cabs - Z.wav" })
        factory.add(name);
    juce::StringArray order;
    for (const auto& f : factoryIrStepList())
        order.add(f.getFileName());
    // The order fits a comparison by character with case counting: a space sorts before a full
    // stop, and "C" before "c". Ignoring case would put "cabs - Z.wav" ahead of "Cabs.wav".
    EXPECT_EQ(order.joinIntoString("|"), "AB - Y.wav|Cabs - X.wav|Cabs.wav|cabs - Z.wav");

    CabPage page(p.editorModel(), services);
    // The arguments are the mic, counted from 0, and the direction, 1 for NEXT and -1 for PREV.
    // Each mic keeps its own place in the list, so mic 2 below still starts without an IR.
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "AB - Y.wav") << "NEXT without an IR takes the first";
    page.stepIr(0, -1);
    EXPECT_EQ(irName(0, 0), "cabs - Z.wav") << "PREV on the first wraps to the last";
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "AB - Y.wav") << "NEXT on the last wraps to the first";
    page.stepIr(1, -1);
    EXPECT_EQ(irName(0, 1), "cabs - Z.wav") << "PREV without an IR takes the last";
    EXPECT_TRUE(p.getEvents().joinIntoString("\n").contains("USER pressed IR PREV arrow (mic 2): cabs - Z.wav"));
}

TEST_F(CabPageTest, ArrowsStepAnOwnFolderBeforeTheFactoryList)
{
    FactoryIrs factory;
    factory.add("F - One.wav");
    // The folder sits beside "irs", not in it, so its files are the player's and the arrows stay
    // among them.
    const auto own = factory.root.getChildFile("mine");
    const auto ir9 = writeIr(own.getChildFile("IR 9.wav"));
    writeIr(own.getChildFile("IR 10.wav"));
    CabPage page(p.editorModel(), services);
    juce::String error;
    // Failure is reported through the error string, which stays empty when the IR has loaded.
    p.cabinets().loadCabIr(error, 0, ir9);
    ASSERT_TRUE(error.isEmpty());
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "IR 10.wav") << "natural order: 9 before 10";
    // With two files in the folder, NEXT on the last wraps to the first and does not run on into
    // the factory list.
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "IR 9.wav");
    // The list is read afresh from disk on each press, so a file deleted between two presses no
    // longer counts.
    own.getChildFile("IR 10.wav").deleteFile();
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "F - One.wav") << "alone in its folder: the factory list";
}

// A downloaded IR pack holds files that are not IRs under IR names: the AppleDouble twins a
// Mac's zip leaves beside each file ("._Name.wav", in "__MACOSX" too), notes saved as .wav. An
// arrow that lands on one goes on to the next file that loads, instead of failing there on every
// press and never getting past it; the player is told when nothing else in the folder loads.
TEST_F(CabPageTest, ArrowsStepPastFilesThatDoNotLoad)
{
    FactoryIrs factory;
    factory.add("F - One.wav");
    const auto own = factory.root.getChildFile("pack");
    const auto first = writeIr(own.getChildFile("IR 1.wav"));
    writeIr(own.getChildFile("IR 3.wav"));
    for (const char* name : { "IR 2 notes.wav", "__MACOSX/._IR 1.wav", "__MACOSX/._IR 3.wav" })
    {
        const auto file = own.getChildFile(name);
        file.getParentDirectory().createDirectory();
        // The length has to be given, because the data starts with a zero byte and would pass for
        // an empty string.
        ASSERT_TRUE(file.replaceWithData("\0\5\26\7\0\2\0\0Mac OS X        ", 24)) << name;
    }
    CabPage page(p.editorModel(), services);
    juce::String error;
    p.cabinets().loadCabIr(error, 0, first);
    ASSERT_TRUE(error.isEmpty());

    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "IR 3.wav") << "past IR 2 notes.wav";
    EXPECT_EQ(services.statuses.strings.getLast(), "IR loaded on mic 1: IR 3.wav");
    // The first press goes past the twins and wraps to IR 1, the second goes past the notes to IR
    // 3, so two presses end where they began.
    for (int press = 0; press < 2; ++press)
        page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "IR 3.wav") << "round the folder, past the twins, and on again";
    page.stepIr(0, -1);
    EXPECT_EQ(irName(0, 0), "IR 1.wav");
    page.stepIr(0, -1);
    EXPECT_EQ(irName(0, 0), "IR 3.wav") << "PREV wraps past the twins";

    // Nothing else in the folder loads: the IR stays and the player is told why.
    own.getChildFile("IR 1.wav").replaceWithText("not audio");
    // IR 1 now holds text, which leaves IR 3 as the one file that loads. The step tries the
    // others, comes round, and must leave the loaded IR in place.
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), "IR 3.wav");
    EXPECT_EQ(services.statuses.strings.getLast(), cabIrMessages::unreadable);
    const auto events = p.getEvents().joinIntoString("\n");
    // Each file that was tried and failed is logged under its own name, although the player sees a
    // single message.
    EXPECT_TRUE(events.contains("IR load mic 1: ._IR 1.wav ERROR ")) << events;
}

// Without installed content the arrows step through the IRs the program carries, in menu order.
TEST_F(CabPageTest, ArrowsStepTheCarriedIrsWithoutInstalledContent)
{
    FactoryIrs factory; // names a folder that does not exist
    const auto carried = embeddedFactoryContentRoot();
    if (!carried.isDirectory())
        GTEST_SKIP() << "this build carries no factory content";
    const auto list = factoryIrStepList();
    // The steps below read the first and second entries, so a shorter list has to stop the test
    // here.
    ASSERT_GE(list.size(), 2);
    for (const auto& file : list)
        EXPECT_TRUE(file.isAChildOf(carried) && isFactoryContentFile(Library::Kind::irs, file))
            << file.getFullPathName();
    CabPage page(p.editorModel(), services);
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), list[0].getFileName()) << services.statuses.strings.getLast();
    page.stepIr(0, 1);
    EXPECT_EQ(irName(0, 0), list[1].getFileName());
    // Two presses back from the second entry: the first reaches the first entry, the next one
    // wraps.
    page.stepIr(0, -1);
    page.stepIr(0, -1);
    EXPECT_EQ(irName(0, 0), list.getLast().getFileName()) << "PREV on the first wraps to the last";
    EXPECT_FALSE(services.statuses.strings.contains("No factory IRs installed"));
}

// DEFAULT CAB, pressed as a player presses it: the first press puts the built-in cab on CAB A
// and keeps the player's IR, the second brings that IR back; each press says what it did.
TEST_F(CabPageTest, DefaultCabPressesSwapTheBuiltInCabAndTheOwnIr)
{
    FactoryIrs factory;
    const auto own = factory.add("Own.wav");
    CabPage page(p.editorModel(), services);
    juce::TextButton* button = nullptr;
    // The button is found by its caption, so renaming it breaks this test at the assertion below
    // rather than at a press.
    for (auto* child : page.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == "DEFAULT CAB")
            button = b;
    ASSERT_NE(button, nullptr);
    // Returns the status that this press produced, or an empty string if it produced none.
    // Comparing the counts keeps an older message from passing as the answer.
    const auto press = [&] {
        const int before = services.statuses.size();
        // triggerClick only posts a message, so the handler has not run until the dispatch loop
        // has had its turn.
        button->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return services.statuses.size() > before ? services.statuses.strings.getLast() : juce::String();
    };
    // This call asks whether the build has default IRs, but when it succeeds it also puts them on
    // CAB A. The own IR is therefore loaded after it, so that the first press starts from the
    // player's sound.
    if (!p.cabinets().loadDefaultCab(false))
    {
        EXPECT_EQ(press(), "No default cab IRs in this build");
        return;
    }

    juce::String error;
    p.cabinets().loadCabIr(error, 0, own);
    ASSERT_TRUE(error.isEmpty()) << error;
    // One own IR on mic 1 is enough for CAB A to count as no longer built-in; that is the state
    // from which a press swaps.
    ASSERT_FALSE(p.cabinets().cabAPlaysBuiltinIrs());

    EXPECT_EQ(press(), "Built-in cab loaded. Press DEFAULT CAB again to get your IR back");
    EXPECT_TRUE(p.cabinets().cabAPlaysBuiltinIrs());
    EXPECT_NE(irName(0, 0), "Own.wav");

    EXPECT_EQ(press(), "Your IR is back");
    EXPECT_FALSE(p.cabinets().cabAPlaysBuiltinIrs());
    EXPECT_EQ(irName(0, 0), "Own.wav");
}

TEST_F(CabPageTest, Virivu810ReportsAMissingCab)
{
    FactoryIrs factory;
    CabPage page(p.editorModel(), services);
    // The factory folder is still empty here, so the result depends on whether this build carries
    // content, and both outcomes are checked.
    page.loadVirivu810();
    if (embeddedFactoryContentRoot().isDirectory())
        EXPECT_EQ(services.statuses.strings.getLast(), "VIRIVU 810 bass cab loaded (VIRN 8x10: dynamic L / ribbon R)")
            << "not installed, the carried bass cab plays";
    else
        EXPECT_TRUE(services.statuses.strings.getLast().startsWith("VIRIVU 810 bass cab not loaded: "))
            << services.statuses.strings.getLast();
    // The loader finds the pair by file name: the dynamic IR goes left, the ribbon right. The
    // content does not matter, so short test bursts will do.
    factory.add("VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav");
    factory.add("VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav");
    page.loadVirivu810();
    EXPECT_EQ(services.statuses.strings.getLast(), "VIRIVU 810 bass cab loaded (VIRN 8x10: dynamic L / ribbon R)");
    EXPECT_TRUE(page.isBassCab());
    page.pollState();
    EXPECT_TRUE(page.cabTypeButtons[0][3]->getToggleState()) << "8x10 lights for the VIRIVU 810";
    EXPECT_FALSE(page.ohmsCombos[0]->isVisible()) << "bass rigs have no cab impedance";
    // Choosing 2x12 on CAB A must clear both mics. With one bass IR left, half of the old cab
    // would go on playing behind the new drawing.
    page.selectCabType(0, 1);
    EXPECT_FALSE(p.cabinets().cabIrView(0).userIr[0]) << "a guitar cab drops the bass cab";
    EXPECT_FALSE(p.cabinets().cabIrView(0).userIr[1]);
    EXPECT_EQ(plain("cabType"), 1.0f);
}

TEST_F(CabPageTest, MicDragsSnapAndFollowThePointer)
{
    CabPage page(p.editorModel(), services);
    setPlain(p, "mic1Dist", 1.0f);
    // The drawn marker glides towards its target over several polls. Setting it to the target
    // skips the glide, so the scene has the mic at its resting place.
    page.distMarkerShown[0] = page.targetMicDist(0);
    const auto scene = page.micScene();
    const auto start = cabgeo::micPoint(scene, 0);
    // Takes the current point and the point of the press, because a drag is measured from where it
    // began. The final true marks the mouse as having moved, so JUCE does not treat it as a click.
    auto event = [&](juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &page, &page, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1,
                                true);
    };
    struct Case
    {
        float dy;
        bool alt;
        float inches;
    };
    // From 1 inch at 7 px per inch: 21 px gives 4, 14 px gives 3 and ties down to 2, and 20 px
    // with Alt gives 3.857, kept as 3.9.
    for (auto c : { Case { 21.0f, false, 4.0f }, Case { 14.0f, false, 2.0f }, Case { 20.0f, true, 3.9f } })
    {
        // Each case starts again from 1 inch; otherwise the result of one drag would be the start
        // of the next.
        setPlain(p, "mic1Dist", 1.0f);
        page.distMarkerShown[0] = page.targetMicDist(0);
        const juce::ModifierKeys mods(c.alt ? juce::ModifierKeys::altModifier : 0);
        page.mouseDown(event(start, start, mods));
        ASSERT_EQ(page.dragMic, 0);
        page.mouseDrag(event(start + juce::Point<float>(0, c.dy), start, mods));
        page.mouseUp(event(start + juce::Point<float>(0, c.dy), start, mods));
        EXPECT_NEAR(plain("mic1Dist"), c.inches, 1e-4f) << c.dy;
        EXPECT_EQ(page.dragMic, -1);
    }
}

// In a tall window the page shows its parts as separate sections; a drag whose pointer strays
// into the space between them keeps what it set instead of flinging the mic, the marker or the
// handle to the far end of its range.
TEST_F(CabPageTest, ADragAcrossTheGapsOfATallWindowKeepsItsValues)
{
    CabPage page(p.editorModel(), services);
    page.applyTallLayout(true, 1080.0f, 1.0f);
    const auto& placements = page.getPlacements();
    ASSERT_GE(placements.size(), 2u);
    // Turns a point of the normal layout into one in the tall window, through the section that
    // holds it. The jmax keeps the index valid when no section does, because EXPECT_GE records the
    // failure and carries on.
    auto onPage = [&](juce::Point<float> design) {
        const int i = placementHolding(placements, design);
        EXPECT_GE(i, 0);
        return design.transformedBy(placements[size_t(juce::jmax(0, i))].transform);
    };
    // Between the cab row and the lower-left panel's row.
    const float cabBottom = placements[0].source.transformedBy(placements[0].transform).getBottom();
    const juce::Point<float> gap(400.0f, cabBottom + 2.0f);
    // Makes sure the pointer really is in a gap. Taken as a position, this far-off point would
    // drag a value to the end of its range, which is what the test guards against.
    ASSERT_EQ(pagePointToDesign(placements, gap), juce::Point<float>(-10000.0f, -10000.0f));
    auto event = [&](juce::Point<float> at, juce::Point<float> down) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &page, &page, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1,
                                true);
    };
    struct Case
    {
        const char* what;
        int view;
        // A function and not a point, because the place depends on parameters and view that the
        // loop sets just before the grab.
        std::function<juce::Point<float>()> grab; // design point
        std::vector<const char*> kept;
    };
    const std::vector<Case> cases {
        { "a mic on the cab", 0, [&] { return cabgeo::micPoint(page.micScene(), 0); }, { "mic1Pos", "mic1Dist" } },
        { "a distance marker", 0, [&] { return cabgeo::distMarkerPoint(1, page.targetMicDist(1)); }, { "mic2Dist" } },
        { "the MID handle", 1, [&] { return *page.eqHandlePoint(0, 2); }, { "mic1EqFreq", "mic1EqMid" } },
    };
    // eqHandlePoint is empty while the EQ is off, and the MID case dereferences it.
    setPlain(p, "mic1EqOn", 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        setPlain(p, "mic1Pos", 0.4f);
        setPlain(p, "mic1Dist", 4.0f);
        setPlain(p, "mic2Dist", 4.0f);
        setPlain(p, "mic1EqFreq", 1200.0f);
        setPlain(p, "mic1EqMid", 3.0f);
        // Without this the markers would still be gliding from the last case, and the grab could
        // miss them.
        page.distMarkerShown[0] = page.targetMicDist(0);
        page.distMarkerShown[1] = page.targetMicDist(1);
        page.selectLeftView(c.view);
        // The values are read back instead of taken from the literals above, so rounding in a
        // parameter's range cannot count as movement.
        std::vector<float> before;
        for (const char* id : c.kept)
            before.push_back(plain(id));
        const auto start = onPage(c.grab());
        page.mouseDown(event(start, start));
        page.mouseDrag(event(gap, start));
        // Checked before the button is released, so the drag itself has to keep the values; the
        // release cannot put them back unnoticed.
        for (size_t k = 0; k < c.kept.size(); ++k)
            EXPECT_NEAR(plain(c.kept[k]), before[k], 1e-3f) << c.kept[k];
        page.mouseUp(event(gap, start));
    }
}

TEST_F(CabPageTest, DistanceMarkersGlideWithTheSignature)
{
    CabPage page(p.editorModel(), services);
    page.pollState();
    const float before = page.distMarkerShown[0];
    setPlain(p, "mic1Dist", 12.0f);
    // Asking for the signature also moves the glide one step, so each call here stands for one
    // poll and the order of the calls matters.
    const auto first = page.stateSignature();
    const float moved = page.distMarkerShown[0];
    EXPECT_NEAR(moved, before + (1.0f - before) * 0.38f, 1e-5f) << "38 % of the gap per poll";
    EXPECT_NE(page.stateSignature(), first);
    // Each poll leaves 62 % of the gap, so even a gap of 1 is under 0.002 within 14 polls; 40
    // leave ample room.
    for (int i = 0; i < 40; ++i)
        page.stateSignature();
    EXPECT_EQ(page.distMarkerShown[0], 1.0f) << "snaps once the gap is under 0.002";
    const auto settled = page.stateSignature();
    // Once the marker rests, the signature must stop changing, or the page would repaint for ever.
    EXPECT_EQ(page.stateSignature(), settled);
}

void expectReadoutFormats(const char* where);

// Every readout the same under a C library locale whose decimal mark is a comma, as a host in
// the player's language may run the plug-in.
TEST(CabPageText, ReadoutFormats)
{
    for (const bool comma : { false, true })
    {
        // The optional lets the first pass run without touching the locale, and the locale object
        // ends with its own pass.
        std::optional<test::CommaLocale> locale;
        if (comma)
        {
            locale.emplace();
            // Without this check a machine lacking such a locale would run the plain pass twice
            // and prove nothing about commas.
            ASSERT_TRUE(locale->inForce());
        }
        expectReadoutFormats(comma ? "under a comma locale" : "under C");
    }
}

void expectReadoutFormats(const char* where)
{
    using namespace cabtext;
    // The table is built anew on each call, so its texts are formatted under the locale in force.
    // A static table would keep the strings of the first pass.
    struct Case
    {
        juce::String got, expected;
    };
    // Small values lose their sign: -0.004 reads "0", not "-0.00". Lengths convert at 2.54 cm per
    // inch and change to metres for long ones, so 40 inches is 1.02 m. An empty stream gives an
    // empty line. An offset of 6.5 ms is shown as 6.000, the limit. 999.5 Hz rounds to "1000"
    // without the k, because the unit is chosen before rounding.
    for (const auto& c :
         { Case { panText(0.004f), "C" },
           Case { panText(-0.25f), "L25" },
           Case { panText(0.125f), "R12" },
           Case { alignText(-0.004f), "0" },
           Case { alignText(0.3f), "+0.30" },
           Case { alignText(-0.3f), "-0.30" },
           Case { inches(2.0), "2.0 in" },
           Case { metric(2.0), "5.1 cm" },
           Case { metric(12.0), "30.5 cm" },
           Case { metric(40.0), "1.02 m" },
           Case { fixed(airMs(12.0), 2), "0.89" },
           Case { gainText(0.0f), "0.0 dB" },
           Case { gainText(3.0f), "+3.0 dB" },
           Case { gainText(-3.0f), "-3.0 dB" },
           Case { freqText(1200.0f), "1.20 kHz" },
           Case { freqText(800.0f), "800 Hz" },
           Case { freqText(12000.0f), "12.0 kHz" },
           Case { khz1Text(1200.0f), "1.2 kHz" },
           Case { khz1Text(3000.0f), "3.0 kHz" },
           Case { streamLine(1, 12000, 48000.0), "MONO " + middleDot() + " 48.0 kHz " + middleDot() + " 250 ms" },
           Case { streamLine(2, 10000, 48000.0), "STEREO " + middleDot() + " 48.0 kHz " + middleDot() + " 208.333 ms" },
           Case { streamLine(1, 0, 48000.0), "" },
           Case { alignOffsetText(0.25f), "+0.250 ms" },
           Case { alignOffsetText(-0.1f), "-0.100 ms" },
           Case { alignOffsetText(0.0005f), "already in phase (0 ms)" },
           Case { loadText(4, 4, false), "2" },
           Case { loadText(8, 16, true), "24" },
           Case { loadText(4, 8, false), "2.7" },
           Case { loadText(8, 16, false), "5.3" },
           Case { alignmentText(6.5f), "CAB B delayed 6.000 ms" },
           Case { alignmentText(-1.25f), "CAB A delayed 1.250 ms" },
           Case { alignmentText(0.0004f), "both cabs in time" },
           Case { dualStatusLine(true, 1.0f, 0.0f), "AUTO LEVEL 0.0 dB " + middleDot() + " both cabs in time" },
           Case { dualStatusLine(true, 8.0f, 0.0f).upToFirstOccurrenceOf(" dB", false, false), "AUTO LEVEL +18.1" },
           Case { blendSplit(0.3f), "70 / 30" },
           Case { blendSplit(1.0f), "0 / 100" },
           Case { combFrequencyText(1000.0f), "1.0k" },
           Case { combFrequencyText(999.5f), "1000" },
           Case { cabBAngleText(0.04f), "on-axis" },
           Case { cabBPositionText(0.35f), "cap-edge" },
           Case { cabBAlignText(0.0f), "0.00 ms" },
           Case { cabBLevelText(2.0f), "+2.0 dB" } })
        EXPECT_EQ(c.got, c.expected) << where;
    EXPECT_FALSE(isComb(-6.0f)) << "exactly -6 dB is in phase";
    EXPECT_TRUE(combLine(0.5f, -9.0f, 2500.0f).startsWith("COMB "));
}

TEST(CabPageText, IrCreditsFromFileNames)
{
    using namespace cabtext;
    struct Case
    {
        const char* file;
        const char* name;
        juce::String credit;
    };
    const auto dot = "  " + middleDot() + "  ";
    // Only the last bracket is the credit, so "Cab (A) (B)" keeps "(A)" in its name, and a comma
    // inside it becomes a dot. A bracket that is not closed stays part of the name.
    for (const auto& c : { Case { "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav", "VIRN Bass 8x10 - Ribbon",
                                  "by VIRN original" + dot + "CC0" },
                           Case { "Cab (A) (B).wav", "Cab (A)", "by B" }, Case { "Cab ().wav", "Cab", "by " },
                           Case { "Cab (note.wav", "Cab (note", "" }, Case { "Plain.wav", "Plain", "" } })
    {
        // The files do not exist; name and credit come from the path alone.
        const auto credit = makeIrCredit(juce::File("/tmp").getChildFile(c.file));
        EXPECT_EQ(credit.displayName, c.name) << c.file;
        EXPECT_EQ(credit.credit, c.credit) << c.file;
    }
    EXPECT_EQ(shortIrName(juce::File("/tmp/My Cab (credit).wav")), "My Cab");
    // With nothing but a space before the bracket the whole name is kept, since cutting it would
    // leave a blank label.
    EXPECT_EQ(shortIrName(juce::File("/tmp/ (only).wav")), " (only)");
}

// Headless paints of each view at scale 1 and 2, probed at places the layout fixes, and written
// into the build folder for anyone to look at.
struct Shot
{
    juce::Image one, two;
};

// Polls first, so visibility and cached values match the parameters the test has just set. Both
// images then show the same state and differ in scale only.
Shot paintPage(CabPage& page)
{
    page.pollState();
    return { page.createComponentSnapshot(page.getLocalBounds(), true, 1.0f),
             page.createComponentSnapshot(page.getLocalBounds(), true, 2.0f) };
}

void save(const Shot& shot, const juce::String& name)
{
    // Three page widths by 1440: the first column holds the scale 1 image, the other two hold the
    // scale 2 image beside it.
    juce::Image sheet(juce::Image::ARGB, 1280 * 3, 1440, true);
    {
        // The Graphics ends with its block, before the sheet is written, so that its drawing is
        // complete by then.
        juce::Graphics g(sheet);
        g.drawImageAt(shot.one, 0, 0);
        g.drawImageAt(shot.two, 1280, 0);
    }
    // An assertion in a helper returns from the helper only: the failure is recorded, and the
    // calling test goes on.
    ASSERT_TRUE(test::writeBuildPicture(sheet, name));
}

// Takes page coordinates and multiplies them by the scale, so one probe point serves both images.
juce::Colour at(const Shot& s, int scale, int x, int y)
{
    return (scale == 1 ? s.one : s.two).getPixelAt(x * scale, y * scale);
}

// Compares red, green and blue one by one, the tolerance included; alpha plays no part.
bool near(juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F(CabPageTest, PaintsEachViewAndWritesScreenshots)
{
    // Declared before the page and so destroyed after it, which holds even if an assertion leaves
    // the test early. The reset to nullptr at the end detaches it on the normal way out.
    VirnLookAndFeel lnf;
    CabPage page(p.editorModel(), services);
    page.setLookAndFeel(&lnf);

    auto single = paintPage(page);
    save(single, "cab-page-distance.png");
    for (int scale : { 1, 2 })
    {
        // Two conditions, because a dark pixel alone could be the bare page ground, from which the
        // cabinet has to differ by more than 4 in some channel.
        const auto cabinet = at(single, scale, 60, 520);
        EXPECT_TRUE(!near(cabinet, juce::Colour(0xff09090b), 4) && cabinet.getBrightness() < 0.35f)
            << "side-view cabinet's dark tolex, scale " << scale;
        // The second point lies 6 px above the frame, so the check is that green rises there and
        // does not pin an exact colour.
        EXPECT_GT(at(single, scale, 1100, 156).getGreen(), at(single, scale, 1100, 150).getGreen() + 20)
            << "Mic 1's green strip frame";
        EXPECT_GT(at(single, scale, 400, 200).getBrightness(), 0.05f) << "the cab photo";
    }

    setPlain(p, "cabOn", 0.0f);
    auto off = paintPage(page);
    EXPECT_LT(at(off, 1, 400, 300).getBrightness(), at(single, 1, 400, 300).getBrightness()) << "CAB OFF veil";
    // Switched back on so that the veil does not dim the shots that follow.
    setPlain(p, "cabOn", 1.0f);

    page.selectLeftView(1);
    setPlain(p, "mic1EqOn", 1.0f);
    setPlain(p, "mic1EqMid", 9.0f);
    auto eq = paintPage(page);
    save(eq, "cab-page-ir-eq.png");
    for (int scale : { 1, 2 })
    {
        EXPECT_TRUE(near(at(eq, scale, 50, 600), juce::Colour(0xff0d0e10), 20)) << "graph ground, scale " << scale;
        const auto mid = page.eqHandlePoint(0, 2);
        ASSERT_TRUE(mid.has_value());
        // 9 dB at 3 px each puts the handle near y = 534, well clear of the 541 asked for.
        EXPECT_LT(mid->y, 561.0f - 20.0f) << "a 9 dB boost lifts the MID handle";
        EXPECT_TRUE(near(at(eq, scale, int(mid->x), int(mid->y)), juce::Colour(0xffe8e8ea), 40)) << "handle dot";
    }

    page.selectLeftView(2);
    auto dualView = paintPage(page);
    save(dualView, "cab-page-dual-cab-view.png");
    setPlain(p, "cabBOn", 1.0f);
    page.editCab = 1;
    auto pair = paintPage(page);
    save(pair, "cab-page-dual.png");
    for (int scale : { 1, 2 })
    {
        EXPECT_TRUE(near(at(pair, scale, 700, 20), juce::Colour(0xffffb000), 255)) << "PHASE pill";
        EXPECT_TRUE(near(at(pair, scale, 1018, 4), juce::Colour(0xff141416), 40))
            << "edited-cab badge, scale " << scale;
        EXPECT_GT(at(pair, scale, 200, 300).getBrightness(), 0.08f) << "the cab not being edited still shows its photo";
    }
    page.setLookAndFeel(nullptr);
}

} // namespace

namespace
{
// Both components are the page, so the points are in page coordinates. Passing the same point
// twice stands for a press, wheel turn or double-click on the spot.
juce::MouseEvent pageEvent(CabPage& page, juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods = {})
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &page, &page, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, true);
}

TEST_F(CabPageTest, EqHandlesDragWheelAndReset)
{
    CabPage page(p.editorModel(), services);
    page.selectLeftView(1);
    setPlain(p, "mic1EqOn", 1.0f);
    setPlain(p, "mic1EqLc", 80.0f);

    // LOW CUT dragged far left switches the low cut off.
    auto handle = *page.eqHandlePoint(0, 0);
    page.mouseDown(pageEvent(page, handle, handle));
    ASSERT_EQ(page.eqDragMic, 0);
    ASSERT_EQ(page.eqDragHandle, 0);
    // 80 Hz lies about 69 px from the graph's left edge, so 300 px runs far past it and the value
    // stops at 20 Hz, the off position.
    page.mouseDrag(pageEvent(page, handle - juce::Point<float>(300, 0), handle));
    page.mouseUp(pageEvent(page, handle - juce::Point<float>(300, 0), handle));
    EXPECT_EQ(plain("mic1EqLc"), 20.0f);
    EXPECT_EQ(page.eqDragMic, -1);

    // LOW dragged so its gain passes near 0 lands on exactly 0 dB.
    setPlain(p, "mic1EqLow", 3.0f);
    // Handles move with their parameters, so the point has to be asked for again after each change
    // of gain or frequency.
    handle = *page.eqHandlePoint(0, 1);
    page.mouseDown(pageEvent(page, handle, handle));
    ASSERT_EQ(page.eqDragHandle, 1);
    // 8.7 px down at 3 px per dB takes off 2.9 dB, which leaves 0.1 dB, near enough to snap to 0.
    page.mouseDrag(pageEvent(page, handle + juce::Point<float>(0, 8.7f), handle));
    page.mouseUp(pageEvent(page, handle + juce::Point<float>(0, 8.7f), handle));
    EXPECT_EQ(plain("mic1EqLow"), 0.0f) << "3 - 2.9 dB is within 0.25 of 0";

    // The wheel over MID multiplies Q by e^(1.2 x delta).
    setPlain(p, "mic1EqMid", 6.0f);
    setPlain(p, "mic1EqQ", 1.0f);
    handle = *page.eqHandlePoint(0, 2);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    page.mouseWheelMove(pageEvent(page, handle, handle), wheel);
    EXPECT_NEAR(plain("mic1EqQ"), std::exp(0.6f), 0.01f);
    // The reversed flag turns the direction round, so the same delta divides by e^0.6 and brings Q
    // back to 1.
    wheel.isReversed = true;
    page.mouseWheelMove(pageEvent(page, handle, handle), wheel);
    EXPECT_NEAR(plain("mic1EqQ"), 1.0f, 0.01f);

    // Ctrl at the grab: vertical movement changes only Q, 50 px up multiplies it by e.
    page.mouseDown(pageEvent(page, handle, handle, juce::ModifierKeys::ctrlModifier));
    page.mouseDrag(pageEvent(page, handle - juce::Point<float>(0, 50), handle, juce::ModifierKeys::ctrlModifier));
    // The release comes without Ctrl and Q still keeps its value: what the drag changes was
    // settled at the grab.
    page.mouseUp(pageEvent(page, handle - juce::Point<float>(0, 50), handle));
    EXPECT_NEAR(plain("mic1EqQ"), std::exp(1.0f), 0.02f);
    EXPECT_NEAR(plain("mic1EqMid"), 6.0f, 1e-4f);

    // A double-click on MID puts the whole band back.
    handle = *page.eqHandlePoint(0, 2);
    page.mouseDoubleClick(pageEvent(page, handle, handle));
    EXPECT_NEAR(plain("mic1EqFreq"), 1200.0f, 0.5f);
    EXPECT_NEAR(plain("mic1EqMid"), 0.0f, 1e-4f);
    EXPECT_NEAR(plain("mic1EqQ"), 0.9f, 1e-3f);

    setPlain(p, "mic1EqOn", 0.0f);
    EXPECT_FALSE(page.eqHandlePoint(0, 2).has_value()) << "no handles with the EQ off";
}

TEST_F(CabPageTest, ANewDualCabAnalysisRepaintsTheDualView)
{
    setPlain(p, "cabBOn", 1.0f);
    setPlain(p, "cabBVoice", 5.0f);
    CabPage page(p.editorModel(), services);
    page.selectLeftView(2);
    p.cabinets().refreshMicIrs(true);
    // This first call lets the page take in the new state. The next two must agree, or a glide
    // still under way could explain the later difference.
    page.stateSignature();
    const auto before = p.cabinets().dualCabAnalysis();
    const auto first = page.stateSignature();
    ASSERT_EQ(page.stateSignature(), first);
    setPlain(p, "micBlend", 0.0f); // not drawn by the page itself, but it changes CAB A's sound
    p.cabinets().refreshMicIrs(true);
    const auto after = p.cabinets().dualCabAnalysis();
    ASSERT_TRUE(after.valid);
    // A precondition: unless some figure really changed, a differing signature would say nothing
    // about the analysis.
    ASSERT_TRUE(after.levelRatio != before.levelRatio || after.correlation != before.correlation
                || after.worstCombDb != before.worstCombDb || after.valid != before.valid);
    EXPECT_NE(page.stateSignature(), first) << "the level, correlation and comb figures are in the signature";
}
} // namespace

namespace
{
TEST_F(CabPageTest, OhmsItemsNameTheCabWhenTheyFit)
{
    CabPage page(p.editorModel(), services);
    setPlain(p, "cabType", 1.0f);
    auto& combo = *page.ohmsCombos[0];
    const auto ohm = cabtext::ohmSuffix();
    // Refreshing chooses the longest wording that fits the box, so the width has to be set before
    // it. Items 0, 1 and 2 stand for 4, 8 and 16 ohms.
    combo.setSize(400, 22);
    page.refreshFromState();
    EXPECT_EQ(combo.getItemText(0), "2x12 4" + ohm);
    EXPECT_EQ(combo.getItemText(2), "2x12 16" + ohm);
    combo.setSize(40, 22);
    page.refreshFromState();
    EXPECT_EQ(combo.getItemText(1), "CAB 8" + ohm) << "too narrow: the last candidate";
    // With two cabs on, the full wording also says which cab it belongs to, so the width is set
    // wide again for CAB B's own box.
    setPlain(p, "cabBOn", 1.0f);
    setPlain(p, "cabBType", 2.0f);
    page.ohmsCombos[1]->setSize(400, 22);
    page.refreshFromState();
    EXPECT_EQ(page.ohmsCombos[1]->getItemText(0), "CAB B 1x12 4" + ohm);
}

TEST(CabPageWidgets, ComboTextsDistanceSnapsAndPhaseLight)
{
    juce::ComboBox combo;
    combo.addItemList({ "a", "b", "c" }, 1);
    // Selected silently, so that what follows shows the renaming alone: the selected id must
    // survive while the text under it changes.
    combo.setSelectedId(2, juce::dontSendNotification);
    setComboItemTexts(combo, { "x", "y", "z" });
    EXPECT_EQ(combo.getSelectedId(), 2);
    EXPECT_EQ(combo.getText(), "y") << "the closed box shows the new text";
    EXPECT_EQ(combo.getItemText(2), "z");

    eqmic::SnapDistSlider slider;
    slider.setRange(0.0, 12.0);
    // The slider snaps as the mic drag does, ties going down, and holds 14 at its maximum of 12.
    EXPECT_EQ(slider.snapValue(3.0, juce::Slider::absoluteDrag), 2.0);
    EXPECT_EQ(slider.snapValue(14.0, juce::Slider::absoluteDrag), 12.0);
    slider.fineDrag = true;
    EXPECT_NEAR(slider.snapValue(3.04, juce::Slider::absoluteDrag), 3.0, 1e-6);
    EXPECT_NEAR(slider.snapValue(3.05, juce::Slider::absoluteDrag), 3.1, 1e-6) << "halves away from zero";

    PhaseBtn phase;
    phase.setSize(104, 26);
    for (bool on : { false, true })
    {
        phase.setToggleState(on, juce::dontSendNotification);
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = phase.createComponentSnapshot(phase.getLocalBounds(), true, scale);
            // The probe sits at the light's centre, scaled with the image, because the exact
            // colour match would fail on a blended edge pixel.
            const auto light = image.getPixelAt(int(11.5f * scale), int(13.0f * scale));
            EXPECT_EQ(light, juce::Colour(on ? 0xffffb000 : 0xff4cd964)) << (on ? "out of phase" : "in phase");
        }
    }
}
} // namespace
