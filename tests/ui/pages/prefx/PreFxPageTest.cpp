// The PRE FX page: on a chain of fakes, where its controls sit, what they do to the parameters and
// how the board follows the stored pedal order; on a real processor, chain B's binding and the
// capture slots with real capture files.
#include <gtest/gtest.h>

#include "tests/support/AmpCaptureFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/FakeChain.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/pages/prefx/PedalHelpTexts.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/WidgetClock.h"

namespace
{
using namespace virn;

struct Services : ui::EditorServices
{
    void chooseFile(const juce::String&, const juce::String&, std::function<void(const juce::File&)> then) override
    {
        chosen = std::move(then);
    }
    void showStatus(const juce::String& text) override { status.add(text); }
    void askText(const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                 std::function<void(const juce::String&)>) override
    {
    }
    void confirm(const juce::String&, const juce::String&, const juce::String&, std::function<void()>) override {}
    bool loadRigForAmp(int) override { return false; }
    bool loadFactoryRigByName(const juce::String&) override { return false; }
    juce::StringArray status;
    std::function<void(const juce::File&)> chosen;
};

template <typename Chain> float value(Chain& p, const char* id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

template <typename T> T* findControl(ui::PreFxPage& page, const juce::String& pid)
{
    for (auto* c : page.getChildren())
        if (c->getProperties()["pid"].toString() == pid)
            if (auto* typed = dynamic_cast<T*>(c))
                return typed;
    return nullptr;
}

juce::Point<float> knobCentre(juce::Slider& k)
{
    return { float(k.getX() + double(k.getProperties()["cOffX"])),
             float(k.getY() + double(k.getProperties()["cOffY"])) };
}

juce::Component* withTooltip(ui::PreFxPage& page, const juce::String& tip)
{
    for (auto* c : page.getChildren())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(c); client != nullptr && client->getTooltip() == tip)
            return c;
    return nullptr;
}

juce::MouseEvent eventAt(juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             {},
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             p,
             now,
             1,
             false };
}

TEST(PreFxPage, ControlsSitOnTheirPedalsInTheFactoryOrder)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);

    const float horizonX[3] = { 44.5f, 99.1f, 153.1f };
    const char* horizonIds[3] = { "hzThresh", "hzRelease", "hzSquash" };
    for (int j = 0; j < 3; ++j)
    {
        auto* knob = findControl<juce::Slider>(page, horizonIds[j]);
        ASSERT_NE(knob, nullptr) << horizonIds[j];
        EXPECT_NEAR(knobCentre(*knob).x, horizonX[j], 0.01f);
        EXPECT_NEAR(knobCentre(*knob).y, 57.48f, 0.01f);
        EXPECT_EQ(int(knob->getProperties()["knobPov"]), j == 0 ? 1 : j == 1 ? 0 : -1);
    }
    auto* palm = findControl<ui::BatToggle>(page, "ptOn");
    ASSERT_NE(palm, nullptr);
    EXPECT_EQ(palm->baseBounds, juce::Rectangle<int>(28, 192, 24, 36));

    struct Placed
    {
        const char* tipStart;
        juce::Rectangle<int> bounds;
    };
    const Placed placed[] = {
        { "STEREO: in the FX LOOP", { 855, 185, 14, 14 } },
        { "OTA: the CLASSIC", { 212, 178, 32, 14 } },
        { "Previous DAVODO voice", { 964, 662, 40, 26 } },
        { "Next DAVODO voice", { 1048, 662, 40, 26 } },
        { "DAVODO voice: tap", { 964, 614, 124, 42 } },
        { "DAVODO footswitch", { 806, 632, 52, 52 } },
        { "GLIDE on:", { 872, 662, 90, 17 } },
        { "GTR TUNE.", { 872, 680, 92, 17 } },
    };
    for (const auto& p : placed)
    {
        juce::Component* found = nullptr;
        for (auto* c : page.getChildren())
            if (auto* client = dynamic_cast<juce::TooltipClient*>(c))
                if (client->getTooltip().startsWith(p.tipStart))
                    found = c;
        ASSERT_NE(found, nullptr) << p.tipStart;
        EXPECT_EQ(found->getBounds(), p.bounds) << p.tipStart;
    }
    EXPECT_EQ(findControl<juce::Component>(page, "auPre")->getBounds().getCentre(), juce::Point<int>(1103, 633));

    // Capture slot 0 is the add tile at the row's end; its hot areas follow the face points.
    const auto slot = page.board.elementRect(0);
    const juce::Rectangle<float> areas[5] = { { 30.5f, 32, 18, 49.4f },
                                              { 151, 32, 18, 49.4f },
                                              { 48.5f, 32, 102.5f, 28 },
                                              { 68.75f, 63, 30, 15 },
                                              { 100.75f, 63, 30, 15 } };
    for (int k = 0; k < 5; ++k)
    {
        const auto a = areas[k].translated(slot.getX(), slot.getY());
        EXPECT_EQ(page.slotButtons[0][size_t(k)]->getBounds(),
                  juce::Rectangle<int>(juce::roundToInt(a.getX()), juce::roundToInt(a.getY()),
                                       juce::roundToInt(a.getWidth()), juce::roundToInt(a.getHeight())))
            << "area " << k;
    }
    EXPECT_EQ(page.slotControls[0].size(), page.slotBaseBounds[0].size());
    EXPECT_FALSE(page.slotControls[0].front()->isVisible()) << "an empty slot shows only the add tile";
    EXPECT_TRUE(page.addCaptureButton->isVisible());
    EXPECT_EQ(page.addCaptureButton->getBounds(), page.elementBounds(0));
}

TEST(PreFxPage, ThePedalsAndTheirControlsFollowTheStoredOrder)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);
    auto* threshold = findControl<juce::Slider>(page, "hzThresh");
    auto* stereo = withTooltip(page, "STEREO: in the FX LOOP the right channel sweeps a quarter-cycle behind the left "
                                     "(wide, still mono-safe). No effect in PRE");
    auto* block = findControl<ui::BatToggle>(page, "ecBlock");
    ASSERT_TRUE(threshold != nullptr && stereo != nullptr && block != nullptr);
    const auto thresholdAt = threshold->getBounds();
    const auto blockPivot = block->pivot;

    auto order = chain.editorModel().rigs().getPedalOrder();
    std::rotate(std::find(order.begin(), order.end(), 0), std::find(order.begin(), order.end(), 4),
                std::find(order.begin(), order.end(), 4) + 1); // CRESCENT first of the built-ins
    chain.editorModel().chain().setPedalOrder(order);
    page.pollState();
    EXPECT_EQ(page.board.builtinOrder, (std::array<int, 7> { 4, 0, 1, 2, 3, 5, 6 }));
    EXPECT_EQ(threshold->getBounds(), thresholdAt.translated(143, 0)) << "HORIZON moved 142.6 px";
    EXPECT_EQ(stereo->getBounds(), juce::Rectangle<int>(102, 185, 14, 14)) << "CRESCENT moved to the front";
    EXPECT_NEAR(block->pivot.x, blockPivot.x - 753.0f, 1e-3f) << "a bat toggle carries its pivot along";
    EXPECT_EQ(page.grips[4]->getBounds(), juce::Rectangle<int>(53, 0, 44, 13));

    chain.editorModel().chain().setPedalOrder(defaultPedalOrder());
    page.pollState();
    EXPECT_EQ(threshold->getBounds(), thresholdAt);
    EXPECT_EQ(stereo->getBounds(), juce::Rectangle<int>(855, 185, 14, 14));
}

// The lower row is wider than the page at every window size and scrolls: each control on one of
// its pedals (REDSHIFT, SINGULARITY, the loop pedals, the capture tile) goes along with that
// pedal, wheel step by wheel step and back, and never stays behind over the pedal that
// scrolls in under it.
TEST(PreFxPage, LowerRowControlsScrollWithTheirPedals)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);
    using G = ui::PedalBoardGeometry;
    const int ids[] = { G::redshiftId, G::singularityId, G::magnetarId, G::miraId, G::spinarId, G::stardustId, 0 };
    const char* names[] = { "REDSHIFT", "SINGULARITY", "MAGNETAR", "MIRA", "SPINAR", "STARDUST", "capture slot 1" };

    // Each control with its centre on a pedal body of the row at its start.
    struct Owned
    {
        juce::Component* control;
        int element;
        juce::Point<float> offset; // centre less the element's origin
    };
    std::vector<Owned> owned;
    for (auto* c : page.getChildren())
    {
        const auto centre = c->getBounds().toFloat().getCentre();
        for (int e = 0; e < 7; ++e)
            if (page.board.elementBody(ids[e]).contains(centre))
            {
                owned.push_back({ c, e, centre - page.board.elementRect(ids[e]).getPosition() });
                break;
            }
    }
    int onRedshift = 0;
    for (const auto& o : owned)
        onRedshift += o.element == 0 ? 1 : 0;
    ASSERT_GE(onRedshift, 5) << "REDSHIFT's knobs, footswitch, HARM button and HOLD / TAP pad";

    const auto check = [&](const juce::String& when) {
        for (const auto& o : owned)
        {
            const auto centre = o.control->getBounds().toFloat().getCentre();
            const auto expected = page.board.elementRect(ids[o.element]).getPosition() + o.offset;
            EXPECT_NEAR(centre.x, expected.x, 1.01f)
                << when << ": " << o.control->getProperties()["pid"].toString() << " of " << names[o.element];
            EXPECT_NEAR(centre.y, expected.y, 1.01f) << when;
        }
    };
    juce::MouseWheelDetails wheel {};
    for (const float delta : { -1.0f, 1.0f })
    {
        wheel.deltaY = delta;
        for (int step = 0; step < 8; ++step)
        {
            page.mouseWheelMove(eventAt(page, { 640.0f, 590.0f }), wheel);
            check("scrolled to " + juce::String(page.board.lowerScroll));
        }
    }
    EXPECT_EQ(page.board.lowerScroll, 0.0f);
}

TEST(PreFxPage, SignatureFollowsWhatTheBoardPaints)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);
    const auto base = page.stateSignature();
    EXPECT_EQ(page.stateSignature(), base);
    for (const char* id : { "auPre", "keysOn", "ampOn", "cpOn", "fxLoop" })
    {
        const float before = value(chain, id);
        test::setPlain(chain, id, before > 0.5f ? 0.0f : 1.0f);
        EXPECT_NE(page.stateSignature(), base) << id;
        test::setPlain(chain, id, before);
        EXPECT_EQ(page.stateSignature(), base) << id;
    }
    test::setPlain(chain, "cpIntensity", 0.9f);
    EXPECT_NE(page.stateSignature(), base);
    test::setPlain(chain, "puDrive", 9.0f);
    const auto withKnob = page.stateSignature();
    test::setPlain(chain, "puDrive", 1.0f);
    EXPECT_EQ(page.stateSignature(), withKnob) << "a knob repaints itself";
}

TEST(PreFxPage, PressButtonsMenusAndArrowsWriteTheirParameters)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);

    const float classic = value(chain, "ncClassic");
    page.flipSwitch("ncClassic");
    EXPECT_NE(value(chain, "ncClassic"), classic);
    page.flipSwitch("ncClassic");
    EXPECT_EQ(value(chain, "ncClassic"), classic) << "two clicks return it";

    test::setPlain(chain, "auVoice", 13.0f);
    page.stepDavodoVoice(1);
    EXPECT_EQ(value(chain, "auVoice"), 0.0f) << "the last voice steps to the first";
    page.stepDavodoVoice(-1);
    EXPECT_EQ(value(chain, "auVoice"), 13.0f);
    EXPECT_EQ(page.davodoVoiceMenu().getNumItems(), 14);
    page.applyDavodoVoiceChoice(3);
    EXPECT_EQ(value(chain, "auVoice"), 2.0f);

    page.setFxLoop(true);
    EXPECT_EQ(value(chain, "fxLoop"), 1.0f);
    page.setFxLoop(true);
    EXPECT_EQ(value(chain, "fxLoop"), 1.0f) << "the lit half again changes nothing";
    page.setFxLoop(false);
    EXPECT_EQ(value(chain, "fxLoop"), 0.0f);

    test::setPlain(chain, "miSync", 0.0f);
    page.applyMiraChoice(2);
    EXPECT_EQ(value(chain, "miMode"), 1.0f);
    EXPECT_EQ(value(chain, "miSync"), 0.0f) << "a mode leaves sync alone";
    page.applyMiraChoice(101 + 6);
    EXPECT_EQ(value(chain, "miDiv"), 6.0f);
    EXPECT_EQ(value(chain, "miSync"), 1.0f) << "a note value turns sync on";
    page.applyRedshiftChoice(203);
    EXPECT_EQ(value(chain, "wmMode"), 2.0f);
    page.applyRedshiftChoice(5);
    EXPECT_EQ(value(chain, "wmInterval"), 4.0f);
    std::vector<int> ids;
    const auto menu = page.redshiftMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().itemID != 0)
            ids.push_back(it.getItem().itemID);
    EXPECT_EQ(ids, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 201, 202, 203 })) << "intervals, then the modes";
}

TEST(PreFxPage, HoldTapPadWritesTheTriggerOnlyForLeftPresses)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);
    ASSERT_NE(page.holdTapPad, nullptr);
    std::vector<float> written;
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        std::vector<float>& out;
        explicit Listener(std::vector<float>& o) : out(o) {}
        void parameterValueChanged(int, float v) override { out.push_back(v); }
        void parameterGestureChanged(int, bool) override {}
    } listener(written);
    auto* trig = chain.parameters.getParameter("wmTrig");
    trig->addListener(&listener);

    auto& pad = *page.holdTapPad;
    pad.setState(juce::Button::buttonOver);
    pad.setState(juce::Button::buttonNormal);
    EXPECT_TRUE(written.empty()) << "hovering writes nothing";
    pad.setState(juce::Button::buttonDown);
    pad.setState(juce::Button::buttonOver);
    EXPECT_EQ(written, (std::vector<float> { 1.0f, 0.0f }));
    written.clear();
    page.padStateChanged(true, true);
    page.padStateChanged(false, false);
    EXPECT_TRUE(written.empty()) << "a right press is MIDI learn";
    trig->removeListener(&listener);

    EXPECT_EQ(pad.getBounds().getWidth(), juce::roundToInt(page.board.elementRect(103).getX() + 268 * 0.6f)
                                              - juce::roundToInt(page.board.elementRect(103).getX() + 62 * 0.6f));
    test::setPlain(chain, "wmMode", 2.0f);
    EXPECT_EQ(pad.mode(), 2);
    EXPECT_FALSE(pad.isActive()) << "nothing latched while no audio runs";
}

// The pad glows at least 110 ms after a tap, timed on a clock the test moves.
TEST(PreFxPage, HoldTapPadGlowHoldsAfterAQuickTap)
{
    double now = 5000.0;
    ui::setWidgetClock([&now] { return now; });
    bool latched = false;
    ui::HoldTapPad pad([&latched] { return latched; }, 6.0f);
    pad.isActive = pad.isLit;
    pad.setState(juce::Button::buttonDown);
    pad.setState(juce::Button::buttonNormal);
    for (double t : { 30.0, 60.0, 100.0 })
    {
        now = 5000.0 + t;
        pad.timerCallback();
        EXPECT_GT(pad.glow, 0.0f) << t;
    }
    now = 5200.0;
    pad.timerCallback();
    now = 5400.0;
    pad.timerCallback();
    EXPECT_EQ(pad.glow, 0.0f) << "faded once the hold is over";
    latched = true;
    now = 5500.0;
    pad.timerCallback();
    EXPECT_GT(pad.glow, 0.0f) << "a latched effect keeps it lit";
    ui::setWidgetClock({});
}

TEST(PreFxPage, HoverHelpNamesThePedalUnderThePointer)
{
    test::FakeChain chain;
    Services services;
    ui::PreFxPage page(chain.editorModel(), services);
    page.setVisible(true); // as the editor shows it
    auto firstFreePoint = [&](juce::Rectangle<float> area) {
        for (float y = area.getY() + 2; y < area.getBottom(); y += 3)
            for (float x = area.getX() + 2; x < area.getRight(); x += 3)
                if (page.getComponentAt(juce::Point<float>(x, y).toInt()) == &page)
                    return juce::Point<float>(x, y);
        return juce::Point<float>(-1, -1);
    };
    struct Case
    {
        juce::Rectangle<float> area;
        juce::String help;
    };
    const Case cases[] = {
        { page.board.upperBody(0), ui::pedalHelpText(0) },
        { page.board.upperBody(4), ui::pedalHelpText(4) },
        { page.board.elementBody(103), ui::pedalHelpText(11) },
        { page.board.elementBody(104), ui::pedalHelpText(12) },
        { page.board.elementBody(100), ui::postPedalHelpText(1) },
        { page.board.elementRect(-1), ui::postPedalHelpText(0) },
        { { 0, 600, 500, 40 }, {} },
    };
    for (const auto& c : cases)
    {
        const auto p = firstFreePoint(c.area);
        ASSERT_GE(p.x, 0.0f) << c.help;
        page.setTooltip("stale");
        page.mouseMove(eventAt(page, p));
        EXPECT_EQ(page.getTooltip(), c.help) << p.toString();
    }
}

TEST(PedalHelpTexts, EveryPedalHasOneSentence)
{
    for (int code = 0; code <= 12; ++code)
    {
        const auto text = ui::pedalHelpText(code);
        EXPECT_TRUE(text.endsWithChar('.')) << code;
        EXPECT_GT(text.length(), 40) << code;
    }
    for (int code = 7; code <= 10; ++code)
        EXPECT_EQ(ui::pedalHelpText(code), ui::pedalHelpText(7)) << "every capture slot says the same";
    for (int code = 0; code <= 3; ++code)
        EXPECT_TRUE(ui::postPedalHelpText(code).endsWithChar('.')) << code;
    for (int code : { -1, 13, 100 })
        EXPECT_TRUE(ui::pedalHelpText(code).isEmpty()) << code;
    EXPECT_TRUE(ui::postPedalHelpText(4).isEmpty());
    EXPECT_NE(ui::pedalHelpText(0), ui::footswitchHelp(ui::pedalHelpText(0)));
}

TEST(PreFxPage, ChainBPageBindsChainB)
{
    VirnProcessor processor(false);
    Services services;
    auto& chainB = *processor.getChainB();
    ui::PreFxPage page(chainB.editorModel(), services);
    const float a = value(processor, "ncClassic"), b = value(chainB, "ncClassic");
    page.flipSwitch("ncClassic");
    EXPECT_NE(value(chainB, "ncClassic"), b);
    EXPECT_EQ(value(processor, "ncClassic"), a);
    auto* stomp = findControl<juce::Button>(page, "hzOn");
    ASSERT_NE(stomp, nullptr);
    const float on = value(chainB, "hzOn");
    stomp->triggerClick();
    test::pumpUntil([&] { return value(chainB, "hzOn") != on; }, 2000);
    EXPECT_NE(value(chainB, "hzOn"), on);
}

TEST(PreFxPage, CaptureSlotsLoadSwitchOnLiteAndRemove)
{
    test::CaptureFolder folder;
    const auto first = test::writeLinearCapture(folder.dir, "Boost A.nam", { 1.0f, 0.1f },
                                                "\"name\": \"Boost A\", \"gear_type\": \"pedal\"");
    const auto second = test::writeLinearCapture(folder.dir, "Boost B.nam", { 0.9f, 0.05f },
                                                 "\"name\": \"Boost B\", \"gear_type\": \"pedal\"");
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 128);
    Services services;
    ui::PreFxPage page(processor.editorModel(), services);
    test::setPlain(processor, "pcap1On", 0.0f);

    EXPECT_FALSE(page.fileDropped(folder.dir.getChildFile("x.wav"), { -1, -1 })) << "not a capture";
    ASSERT_TRUE(page.fileDropped(first, { -1, -1 }));
    ASSERT_TRUE(test::pumpUntil([&] { return services.status.size() > 0; }));
    EXPECT_EQ(services.status[0], "Pedal capture added: Boost A");
    EXPECT_TRUE(processor.pedalSlots[0].hasCapture.load());
    EXPECT_EQ(value(processor, "pcap1On"), 1.0f) << "an added capture is switched on";
    page.pollState();
    EXPECT_TRUE(page.slotControls[0].front()->isVisible());
    EXPECT_EQ(page.addCaptureButton->getBounds(), page.elementBounds(1)) << "the add tile moves to slot 1";

    // NEXT steps to the other file of the folder.
    page.slotButtonClicked(0, ui::PreFxPage::nextCapture);
    ASSERT_TRUE(test::pumpUntil([&] { return services.status.size() > 1; }));
    EXPECT_EQ(services.status[1], "Boost B");
    EXPECT_EQ(processor.captures().pedalCapturePath(0), second.getFullPathName());

    page.slotButtonClicked(0, ui::PreFxPage::liteNetwork);
    EXPECT_TRUE(processor.captures().isPedalCaptureLite(0));
    EXPECT_EQ(processor.parameters.state.getProperty("pcapLite").toString(), "0");
    const auto signatureLite = page.stateSignature();

    page.removeCapture(0);
    EXPECT_FALSE(processor.pedalSlots[0].hasCapture.load());
    EXPECT_FALSE(processor.captures().isPedalCaptureLite(0)) << "the slot's LITE mark goes with its capture";
    EXPECT_FALSE(processor.parameters.state.hasProperty("pcapLite"));
    EXPECT_EQ(value(processor, "pcap1On"), 1.0f) << "the on switch stays as it was";
    EXPECT_NE(page.stateSignature(), signatureLite);

    // The audio thread takes the removal over at its next block and parks the model for the
    // message side; nothing is freed there.
    juce::AudioBuffer<float> buffer(2, 128);
    buffer.clear();
    juce::MidiBuffer midi;
    for (int block = 0; block < 200 && processor.pedalSlots[0].active != nullptr; ++block)
        processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.pedalSlots[0].active, nullptr);
    page.pollState();
    EXPECT_FALSE(page.slotControls[0].front()->isVisible());
    EXPECT_EQ(page.addCaptureButton->getBounds(), page.elementBounds(0));
}

TEST(PreFxPage, AllSlotsFullRefusesAnotherCapture)
{
    test::CaptureFolder folder;
    VirnProcessor processor(false);
    Services services;
    ui::PreFxPage page(processor.editorModel(), services);
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto file = test::writeLinearCapture(folder.dir, "C" + juce::String(slot) + ".nam", { 1.0f });
        ASSERT_TRUE(processor.captures().loadPedalCapture(slot, file).isEmpty());
    }
    page.pollState();
    EXPECT_FALSE(page.addCaptureButton->isVisible());
    page.addCaptureClicked();
    EXPECT_EQ(services.status.joinIntoString("|"), "All 4 capture pedal slots are full");
    // A drop onto a loaded slot still replaces it.
    const auto replacement = test::writeLinearCapture(folder.dir, "R.nam", { 0.5f }, "\"name\": \"Replacement\"");
    ASSERT_TRUE(page.fileDropped(replacement, page.board.elementBody(2).getCentre().toInt()));
    ASSERT_TRUE(test::pumpUntil([&] { return services.status.size() > 1; }));
    EXPECT_EQ(services.status[1], "Pedal capture added: Replacement");
    EXPECT_EQ(processor.captures().pedalCapturePath(2), replacement.getFullPathName());
}

// A rig that arrives while a dropped capture is being built keeps its own capture pedals: the
// capture does not land in it, its slot is not switched on, and no success is reported.
TEST(PreFxPage, ARigArrivingWhileADropBuildsKeepsItsOwnPedals)
{
    test::CaptureFolder folder;
    const auto own = test::writeLinearCapture(folder.dir, "Own.nam", { 0.8f, 0.1f }, "\"name\": \"Own\"");
    const auto dropped = test::writeLinearCapture(folder.dir, "Dropped.nam", { 1.0f, 0.2f }, "\"name\": \"Dropped\"");
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 128);
    processor.parameters.state.setProperty("rigKind", "user", nullptr);
    struct Case
    {
        const char* name;
        bool rigHasPedal;
    };
    for (const auto& c : { Case { "onto an empty board", false }, Case { "onto the rig's own pedal", true } })
    {
        SCOPED_TRACE(c.name);
        processor.captures().removePedalCapture(0);
        if (c.rigHasPedal)
        {
            ASSERT_TRUE(processor.captures().loadPedalCapture(0, own).isEmpty());
        }
        test::setPlain(processor, "pcap1On", 0.0f);
        const auto rig = processor.rigs().makeRigTree("B");
        const auto expected = processor.captures().pedalCapturePath(0);

        Services services;
        ui::PreFxPage page(processor.editorModel(), services);
        page.pollState();
        const auto at = c.rigHasPedal ? page.board.elementBody(0).getCentre().toInt() : juce::Point<int>(-1, -1);
        ASSERT_TRUE(page.fileDropped(dropped, at));
        juce::String message;
        processor.rigs().applyRigTree(message, rig);
        ASSERT_TRUE(test::pumpUntil([&] { return services.status.size() > 0; }));
        EXPECT_EQ(processor.captures().pedalCapturePath(0), expected);
        EXPECT_EQ(value(processor, "pcap1On"), 0.0f);
        EXPECT_FALSE(services.status[0].startsWith("Pedal capture added")) << services.status[0];
    }
}

// REMOVE pressed while a capture dropped on that slot is still being built leaves it empty.
TEST(PreFxPage, RemoveWhileADropBuildsLeavesTheSlotEmpty)
{
    test::CaptureFolder folder;
    const auto first = test::writeLinearCapture(folder.dir, "Boost A.nam", { 1.0f, 0.1f });
    const auto dropped = test::writeLinearCapture(folder.dir, "Boost B.nam", { 0.9f, 0.05f });
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 128);
    ASSERT_TRUE(processor.captures().loadPedalCapture(0, first).isEmpty());
    Services services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.pollState();

    ASSERT_TRUE(page.fileDropped(dropped, page.board.elementBody(0).getCentre().toInt()));
    page.removeCaptureButtons[0]->onClick();
    ASSERT_TRUE(test::pumpUntil([&] { return page.loaderIdle(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(processor.pedalSlots[0].hasCapture.load()) << processor.captures().pedalCapturePath(0);
}

// The same for NEXT: a rig that arrives between the click and the step's load keeps its board.
TEST(PreFxPage, ARigArrivingWhileNextStepsKeepsItsOwnPedals)
{
    test::CaptureFolder folder;
    const auto first = test::writeLinearCapture(folder.dir, "Boost A.nam", { 1.0f, 0.1f });
    test::writeLinearCapture(folder.dir, "Boost B.nam", { 0.9f, 0.05f });
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 128);
    processor.parameters.state.setProperty("rigKind", "user", nullptr);
    const auto rig = processor.rigs().makeRigTree("B");
    ASSERT_TRUE(processor.captures().loadPedalCapture(0, first).isEmpty());
    Services services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.pollState();

    page.slotButtonClicked(0, ui::PreFxPage::nextCapture);
    juce::String message;
    processor.rigs().applyRigTree(message, rig);
    ASSERT_TRUE(test::pumpUntil([&] { return page.loaderIdle() && services.status.size() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(processor.captures().pedalCapturePath(0), juce::String()) << services.status.joinIntoString("|");
}

} // namespace

// Linked, a pedal knob turned on chain B's board carries over to chain A however it is turned,
// a wheel step (no mouse button held) as well as a drag; left on chain B alone, chain A's next
// board change would overwrite it.
TEST(PreFxPage, ChainBKnobWheelStepsReachChainAWhileLinked)
{
    VirnProcessor processor(false);
    Services services;
    auto& chainB = *processor.getChainB();
    processor.parameters.getParameter("dualLink")->setValueNotifyingHost(1.0f);
    ui::PreFxPage page(chainB.editorModel(), services);
    page.setBounds(0, 0, 1280, 900);
    const auto start = juce::Time::getCurrentTime();
    int turn = 0;
    for (const float step : { -0.25f, 0.5f })
    {
        auto* knob = findControl<juce::Slider>(page, "ncSqueeze");
        ASSERT_NE(knob, nullptr);
        const float before = value(chainB, "ncSqueeze");
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = step;
        // Each turn at its own time: the slider drops a wheel event repeated at the same time.
        const auto at = knob->getLocalBounds().getCentre().toFloat();
        const juce::Time when(start.toMilliseconds() + 10 * ++turn);
        knob->mouseWheelMove({ juce::Desktop::getInstance().getMainMouseSource(),
                               at,
                               {},
                               1.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               knob,
                               knob,
                               when,
                               at,
                               when,
                               1,
                               false },
                             wheel);
        ASSERT_NE(value(chainB, "ncSqueeze"), before) << "the wheel turned chain B's knob";
        EXPECT_FLOAT_EQ(value(processor, "ncSqueeze"), value(chainB, "ncSqueeze")) << "step " << step;
    }
}
