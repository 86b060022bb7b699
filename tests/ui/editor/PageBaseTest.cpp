// The page framework: the unlit rule (on a real processor, whose capture brings its cab), and on a
// chain of fakes polling by signature, the factories' sizes and dual-link hooks, and the tall
// layout's maths.
#include <gtest/gtest.h>

#include "support/AmpCaptureFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/FakeChain.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/editor/PageBase.h"
#include "ui/widgets/BatToggle.h"

namespace
{
using namespace virn;

// A page whose state signature is set by hand and whose refreshes are counted, so a test can tell
// a poll that refreshed from one that did not.
struct CountingPage : ui::PageBase
{
    using ui::PageBase::PageBase;
    uint64_t stateSignature() override { return signature; }
    void refreshFromState() override { ++refreshes; }
    uint64_t signature = 7;
    int refreshes = 0;
    using ui::PageBase::widgets;
};

// A knob that was never marked reads the same as one marked lit, because a missing property counts
// as false. A test that must tell the two apart asks for the property itself.
bool unlit(juce::Component* c) { return bool(c->getProperties().getWithDefault("unlit", false)); }

// Both lookups work from the id's text alone, so no page or processor is needed here.
TEST(PageBase, ModuleAndGroupSwitchesOfAKnob)
{
    struct Row
    {
        const char *pid, *module, *group;
    };
    // The module is mostly the id's prefix plus "On", but bxComp belongs to bassOn. mic1Pos has
    // its own mic1On under the group cabOn, while micX has micOn and no group. Gain has neither,
    // and the answer is an empty string.
    const Row rows[] = { { "ncSqueeze", "ncOn", "" },      { "mic1Pos", "mic1On", "cabOn" },
                         { "bxComp", "bassOn", "" },       { "slShimmer", "slShimOn", "slOn" },
                         { "orShim", "orShimOn", "orOn" }, { "v2Pitch", "v2On", "vlOn" },
                         { "delay", "delayOn", "" },       { "Gain", "", "" },
                         { "mic", "micOn", "" },           { "micX", "micOn", "" } };
    for (const auto& r : rows)
    {
        EXPECT_EQ(ui::moduleSwitchId(r.pid), r.module) << r.pid;
        EXPECT_EQ(ui::groupSwitchId(r.pid), r.group) << r.pid;
    }
}

// The page's signature stays 7 throughout, so refreshFromState runs at the first poll and not
// again. The later changes of the unlit mark must therefore come from pollState itself, whatever
// the signature says.
TEST(PageBase, KnobsGoUnlitWithTheirModuleAndWhenTheCaptureBringsItsCab)
{
    VirnProcessor processor(false);
    test::RecordingServices services;
    CountingPage page(processor.editorModel(), services);
    auto* squeeze = page.addKnob("ncSqueeze", { 100, 100 }, 13, ui::KnobShape::arc, juce::Colours::orange, false);
    // This knob's id is the switch itself. If it went unlit with its module, the control that
    // turns the module back on would look dead.
    auto* own = page.addPlainKnob("ncOn", { 0, 0, 30, 30 }, false);
    auto* dist = page.addKnob("mic1Pos", { 200, 100 }, 13, ui::KnobShape::arc, juce::Colours::orange, false);
    test::setPlain(processor, "ncOn", 0.0f);
    // Setting a parameter does not mark the knobs at once; the mark follows at the next poll, so
    // each change below is polled before it is checked.
    page.pollState();
    EXPECT_TRUE(unlit(squeeze));
    EXPECT_FALSE(own->getProperties().contains("unlit")) << "a knob of its own switch is never touched";
    test::setPlain(processor, "ncOn", 1.0f);
    page.pollState();
    EXPECT_FALSE(unlit(squeeze));

    // a capture whose gear type says it includes the cab, on CAPTURE with the smart bypass on
    test::CaptureFolder folder;
    const auto file = test::writeLinearCapture(folder.dir, "Full.nam", { 0.5f, 0.25f }, "\"gear_type\": \"amp_cab\"");
    juce::String error;
    processor.ampSlot.loadCapture(error, file);
    // The test stops here if the capture did not load, since the cab bypass checked below depends
    // on its gear type.
    ASSERT_TRUE(error.isEmpty()) << error;
    // cabOn and mic1On are both on, so the mic knob's own switches would leave it lit. If it is
    // unlit after the poll, the capture's cab is the reason.
    for (auto [id, v] : { std::pair { "cabOn", 1.0f }, { "mic1On", 1.0f }, { "cabAuto", 1.0f }, { "ampModel", 3.0f } })
        test::setPlain(processor, id, v);
    page.pollState();
    EXPECT_TRUE(unlit(dist)) << "the program's cab is bypassed by the capture's own";
    // The capture stays loaded and selected; with the smart bypass off, the program's cab counts
    // again and the knob lights up.
    test::setPlain(processor, "cabAuto", 0.0f);
    page.pollState();
    EXPECT_FALSE(unlit(dist));
}

// The first poll refreshes because no signature has been seen yet, and the second finds 7 again
// and does nothing. After the change to 8 the same pair of polls adds one more refresh.
TEST(PageBase, RefreshesOnlyWhenTheSignatureChanges)
{
    test::FakeChain chain;
    test::RecordingServices services;
    CountingPage page(chain.editorModel(), services);
    page.pollState();
    page.pollState();
    EXPECT_EQ(page.refreshes, 1);
    page.signature = 8;
    page.pollState();
    page.pollState();
    EXPECT_EQ(page.refreshes, 2);
}

TEST(PageBase, KnobSizesFollowStyleAndSpriteFlag)
{
    test::FakeChain chain;
    test::RecordingServices services;
    CountingPage page(chain.editorModel(), services);
    // The flag is set before the knobs are added, since their size is checked as soon as addKnob
    // returns. It changes the amp knob from 78 to 124 pixels wide and leaves the arc knob at 46.
    page.spriteKnobs = false;
    EXPECT_EQ(page.addKnob("ampGain", { 300, 300 }, 36.12f, ui::KnobShape::amp, juce::Colours::red, false)->getWidth(),
              78);
    EXPECT_EQ(page.addKnob("ncSqueeze", { 300, 300 }, 13, ui::KnobShape::arc, juce::Colours::red, false)->getWidth(),
              46);
    page.spriteKnobs = true;
    auto* amp = page.addKnob("ampGain", { 300, 300 }, 36.12f, ui::KnobShape::amp, juce::Colour(0xffb48cff), false);
    EXPECT_EQ(amp->getWidth(), 124);
    EXPECT_EQ(page.addKnob("ncSqueeze", { 300, 300 }, 13, ui::KnobShape::arc, juce::Colours::red, false)->getWidth(),
              46);
    EXPECT_EQ(amp->getProperties()["accent"].toString(), "ffb48cff");
    EXPECT_EQ(amp->getProperties()["pid"].toString(), "ampGain");
    // cOffX is the distance from the component's left edge to the requested centre, x = 300.
    EXPECT_NEAR(double(amp->getProperties()["cOffX"]), 300.0 - amp->getX(), 1e-4);
}

TEST(PageBase, SetParamWritesOnlyKnownIdsAndClickAreasIgnoreDrags)
{
    test::FakeChain chain;
    test::RecordingServices services;
    CountingPage page(chain.editorModel(), services);
    // The value is in the parameter's own units, not normalised to 0..1: 7.5 written is 7.5 read
    // back.
    page.setParam("ampGain", 7.5f);
    EXPECT_FLOAT_EQ(ui::getParamValue(chain.editorModel(), "ampGain"), 7.5f);
    page.setParam("noSuchId", 1.0f);
    // An unknown id reads as 0, so the write of 1 before it left nothing behind.
    EXPECT_EQ(ui::getParamValue(chain.editorModel(), "noSuchId"), 0.0f);

    int clicks = 0;
    auto* area = page.addClickArea(
        { 0, 0, 50, 50 }, [&](juce::Component&) { ++clicks; }, "AREA: a test");
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = juce::Point<float>(10, 10);
    // The press is fixed at (10, 10), while the release point and the dragged flag vary.
    auto event = [&](juce::Point<float> pos, bool dragged) {
        return juce::MouseEvent(source, pos, {}, 0, 0, 0, 0, 0, area, area, juce::Time::getCurrentTime(), at,
                                juce::Time::getCurrentTime(), 1, dragged);
    };
    area->mouseUp(event(at, false));
    // (40, 40) is still inside the 50 by 50 area, so this release is refused for being a drag and
    // not for leaving the area.
    area->mouseUp(event({ 40, 40 }, true));
    EXPECT_EQ(clicks, 1);
}

TEST(PageBase, LinkedControlsReportWholeGesturesToTheDualLink)
{
    test::FakeChain chain;
    test::RecordingServices services;
    CountingPage page(chain.editorModel(), services);
    auto* knob = page.addKnob("ncSqueeze", { 100, 100 }, 13, ui::KnobShape::arc, juce::Colours::orange, false);
    auto* toggle = page.addToggleButton("ncOn", "ON", { 0, 0, 40, 20 });

    // a drag: its start, each move while held, its end; a move the host makes is no drag
    knob->onDragStart();
    // The synchronous notification runs the knob's callbacks before setValue returns, which keeps
    // the log in the order of the calls.
    knob->setValue(knob->getValue() + 1.0, juce::sendNotificationSync);
    knob->onDragEnd();
    // The same move outside a drag must add no entry, or the log would hold five lines instead of
    // four.
    knob->setValue(knob->getValue() + 1.0, juce::sendNotificationSync);
    toggle->triggerClick();
    // triggerClick delivers its click through the message queue, so the messages are pumped until
    // the toggle's entry arrives. The toggle reports a lone change, with no start or end.
    ASSERT_TRUE(test::pumpUntil([&] { return chain.log.size() == 4; })) << chain.log.joinIntoString("|");
    EXPECT_EQ(chain.log.joinIntoString("|"), "applyDualLink ncSqueeze start|applyDualLink ncSqueeze change|"
                                             "applyDualLink ncSqueeze end|applyDualLink ncOn change");
    EXPECT_EQ(chain.parameters.getRawParameterValue("ncOn")->load(), 1.0f) << "the click switched the pedal on";
}

TEST(PageBase, ReadableTextGetsABackdropOnlyWhenShrunkAndShort)
{
    // Returns the brightness of one pixel. Text and canvas are both white, so only a backdrop can
    // darken it.
    auto paint = [](float scale, const juce::String& text) {
        juce::Image image(juce::Image::RGB, 200, 60, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        // The paint scale is shared by reference; it is put back so that later painting is not
        // affected.
        const float before = ui::currentPaintScale();
        ui::currentPaintScale() = scale;
        ui::drawReadableText(g, text, { 10, 10, 100, 20 }, 14.0f, juce::Colours::white, juce::Justification::centred,
                             juce::Font::bold);
        ui::currentPaintScale() = before;
        // above the label's own box, inside the 11-screen-pixel backdrop (box top 10 - 4.3)
        return image.getPixelAt(60, 7).getBrightness();
    };
    EXPECT_LT(paint(0.5f, "GAIN"), 0.6f) << "a dark backdrop behind the enlarged label";
    EXPECT_GT(paint(1.0f, "GAIN"), 0.99f);
    EXPECT_GT(paint(0.5f, juce::String::repeatedString("X", 29)), 0.99f) << "29 characters stay plain";
}

// The backdrop wraps the enlarged text, however wide its box: a short line in a page-wide box
// (the AMP page's face line) darkens only around the text, not a bar across the page and past
// its edges, for each justification.
TEST(PageBase, ReadableTextBackdropWrapsTheTextNotItsBox)
{
    const juce::String text = juce::String::fromUTF8("A1 \xc2\xb7 CAPTURE");
    // The enlarged height is 11 / 0.5 = 22 units, in place of the 12 asked for. Measuring with
    // this font gives the width the backdrop should wrap.
    const juce::Font font(22.0f, juce::Font::bold); // 11 screen pixels at scale 0.5
    const float tw = font.getStringWidthFloat(text);
    const juce::Rectangle<int> box(200, 40, 800, 16);
    // The box runs from x 200 to 1000, so centred text starts half its width left of 600 and
    // right-aligned text its full width left of 1000.
    for (const auto& [justification, textLeft] :
         { std::pair { juce::Justification::centred, 600.0f - tw / 2.0f },
           std::pair { juce::Justification::centredLeft, 200.0f },
           std::pair { juce::Justification::centredRight, 200.0f + 800.0f - tw } })
    {
        juce::Image image(juce::Image::RGB, 1200, 100, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colours::white);
            const float before = ui::currentPaintScale();
            ui::currentPaintScale() = 0.5f;
            ui::drawReadableText(g, text, box, 12.0f, juce::Colours::white, justification, juce::Font::bold);
            ui::currentPaintScale() = before;
        }
        SCOPED_TRACE(int(justification));
        // just above the glyphs, inside the backdrop
        EXPECT_LT(image.getPixelAt(int(textLeft + tw / 2.0f), 35).getBrightness(), 0.6f);
        // With no dark pixel at all these starting values would pass both edge checks, so the
        // brightness check above is what proves that a backdrop exists.
        int darkLeft = 1200, darkRight = -1;
        for (int x = 0; x < 1200; ++x)
            if (image.getPixelAt(x, 35).getBrightness() < 0.6f)
                darkLeft = std::min(darkLeft, x), darkRight = std::max(darkRight, x);
        // Each side may exceed the text by a fifth of the font height, 4.4, plus 2 pixels of
        // tolerance.
        EXPECT_GE(float(darkLeft), textLeft - 0.2f * 22.0f - 2.0f);
        EXPECT_LE(float(darkRight), textLeft + tw + 0.2f * 22.0f + 2.0f);
    }
}

TEST(TallLayout, RowsScaleToTheWidthAndTheStackFitsTheHeight)
{
    // one EQ section in a 1080 px tall window at display scale 1
    auto eq = ui::layTallSections({ { { 12, 108, 1256, 492, 1.0f } } }, 1080, 1.0f);
    ASSERT_EQ(eq.size(), 1u);
    auto p = juce::Point<float>(12, 108).transformedBy(eq[0].transform);
    // The section keeps scale 1 and is centred: (1280 - 1256) / 2 = 12 across and (1080 - 492) / 2
    // = 294 down.
    EXPECT_NEAR(p.x, 12, 1e-3);
    EXPECT_NEAR(p.y, 294, 1e-3);

    // the CABINET rows: the stack is shrunk by 1056 / 1661.55
    const std::vector<std::vector<ui::TallSection>> cab = {
        { { 8, 0, 800, 440, 1.6666666f } },
        { { 14, 442, 788, 274, 0 } },
        { { 815, 96, 452, 238, 0 }, { 815, 341, 452, 238, 0 } },
        { { 815, 2, 452, 86, 0 }, { 815, 582, 452, 118, 0 } },
    };
    auto placed = ui::layTallSections(cab, 1080, 1.0f);
    ASSERT_EQ(placed.size(), 6u);
    // The first row would fill the width at 1256 / 800 = 1.57, below its limit of 1.6666666. The
    // shrink brings that to about 0.998, so the row is about 798 wide and starts near (1280 - 798)
    // / 2 = 241.
    EXPECT_NEAR(placed[0].transform.mat00, 1.57 * 1056.0 / 1661.55, 1e-3);
    EXPECT_NEAR(placed[0].transform.mat12, 12.0, 1e-3);
    auto origin = juce::Point<float>(8, 0).transformedBy(placed[0].transform);
    EXPECT_NEAR(origin.x, 240.87, 0.05);

    // points outside every section map nowhere; the later of two overlapping sections wins
    EXPECT_EQ(ui::pagePointToDesign(placed, { 2, 2 }), juce::Point<float>(-10000, -10000));
    // The two squares share the area from 50 to 100, and (60, 60) lies in both, so the answer is
    // index 1.
    const std::vector<ui::TallPlacement> overlap = { { { 0, 0, 100, 100 }, {} }, { { 50, 50, 100, 100 }, {} } };
    EXPECT_EQ(ui::placementHolding(overlap, { 60, 60 }), 1);
}

// Turning the layout off on a page that never had it on must leave no placements and no transform
// on its knobs.
TEST(TallLayout, StaysOffAndLeavesChildrenWhereTheyAre)
{
    test::FakeChain chain;
    test::RecordingServices services;
    CountingPage page(chain.editorModel(), services);
    auto* knob = page.addKnob("ampGain", { 300, 300 }, 20, ui::KnobShape::arc, juce::Colours::red, false);
    page.applyTallLayout(false, 1080, 1.0f);
    EXPECT_TRUE(page.getPlacements().empty());
    EXPECT_TRUE(knob->getTransform().isIdentity());
}

} // namespace
