// MIDI learn as a player does it: the editor in a real window on the test's Xvfb, a control
// right-clicked through the window's peer, an item of its menu chosen with the menu's own keys,
// then controller messages sent through the processor's block at a sample offset, as a host
// hands them over, and the parameters read back on the processor.
#include <gtest/gtest.h>

#include "support/AmpCaptureFiles.h"
#include "support/ComponentSearch.h"
#include "support/HostileAudioFiles.h"
#include "support/WavFiles.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

constexpr double rate = 48000.0;
constexpr int block = 256;

struct MidiLearnWindow : test::EditorWindow
{
    MidiLearnWindow() : EditorWindow(ui::Page::amp, rate) {}

    // A right-button press and release on a component, with the display's pointer put there
    // first (the menu opens at the mouse).
    void rightClick(juce::Component& c) { rightClick(c, c.getLocalBounds().toFloat().getCentre()); }
    void rightClick(juce::Component& c, juce::Point<float> local)
    {
        auto& top = peer().getComponent();
        const auto at = top.getLocalPoint(&c, local);
        juce::Desktop::setMousePosition(top.localPointToGlobal(at).roundToInt());
        runLoopFor(30);
        const auto send = [&](juce::ModifierKeys mods) {
            juce::ModifierKeys::currentModifiers = mods;
            peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            runLoopFor(10);
        };
        send({});
        send(juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        send({});
        juce::ModifierKeys::currentModifiers = {};
    }

    // The control's menu opened and driven by its keys; whether the menu came and went.
    bool choose(juce::Component& c, std::initializer_list<int> keys)
    {
        for (int attempt = 0; attempt < 3 && test::shownMenuWindow() == nullptr; ++attempt)
        {
            rightClick(c);
            pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 1000);
        }
        auto* menu = test::shownMenuWindow();
        if (menu == nullptr)
            return false;
        for (const int key : keys)
        {
            menu->keyPressed(juce::KeyPress(key));
            runLoopFor(10);
        }
        return pumpUntil([] { return test::shownMenuWindow() == nullptr; }, 2000);
    }
    bool learn(juce::Component& c)
    {
        if (!choose(c, { juce::KeyPress::downKey, juce::KeyPress::returnKey }))
            return false;
        return pumpUntil([this] { return editor.statusText.startsWith("MIDI LEARN"); }, 2000);
    }

    // One block with a controller message at a sample offset inside it, the way a host hands
    // MIDI to the plug-in; then the message loop's turn for what the message sets off.
    void sendController(int cc, int value, int offset = 97)
    {
        juce::AudioBuffer<float> buffer(2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(3, cc, value), offset);
        processor.processBlock(buffer, midi);
        runLoopFor(60);
    }

    // A continuous knob showing on the page that names a parameter of its chain.
    static juce::Slider* knobOn(juce::Component& page, VirnProcessor& chain, const juce::String& notId = {})
    {
        return dynamic_cast<juce::Slider*>(test::findShowing(page, [&](juce::Component& c) {
            auto* slider = dynamic_cast<juce::Slider*>(&c);
            if (slider == nullptr || !c.getProperties().contains("pid"))
                return false;
            const auto pid = c.getProperties()["pid"].toString();
            auto* p = chain.parameters.getParameter(pid);
            return pid != notId && p != nullptr && !p->isBoolean() && p->getNumSteps() > 100;
        }));
    }
    static juce::String pidOf(juce::Component& c) { return c.getProperties()["pid"].toString(); }
    static float normalisedOf(VirnProcessor& chain, const juce::String& id)
    {
        return chain.parameters.getParameter(id)->getValue();
    }
    // Whether the parameter follows a controller's lowest and highest values.
    bool follows(VirnProcessor& chain, const juce::String& id, int cc)
    {
        sendController(cc, 0);
        const bool low = pumpUntil([&] { return normalisedOf(chain, id) < 0.001f; }, 500);
        sendController(cc, 127);
        const bool high = pumpUntil([&] { return normalisedOf(chain, id) > 0.999f; }, 500);
        return low && high;
    }
};

TEST(MidiLearnWindow, AKnobOfEitherChainLearnsTheNextControllerAndFollowsIt)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    MidiLearnWindow w;

    // Chain A's AMP page at full size.
    auto* knobA = MidiLearnWindow::knobOn(*w.editor.pages[0], w.processor);
    ASSERT_NE(knobA, nullptr);
    const auto idA = MidiLearnWindow::pidOf(*knobA);
    ASSERT_TRUE(w.learn(*knobA)) << w.editor.statusText;
    w.sendController(20, 127);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.statusText.startsWith("MIDI CC 20"); }, 2000)) << w.editor.statusText;
    EXPECT_TRUE(w.follows(w.processor, idA, 20)) << idA;
    EXPECT_TRUE(w.processor.parameters.state.getProperty("midiMap").toString().contains("20=" + idA + ";"));

    // Chain B's AMP page beside chain A's.
    w.setPlain("dualOn", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }, 2000));
    auto* chainB = w.processor.getChainB();
    ASSERT_NE(chainB, nullptr);
    auto* knobB = MidiLearnWindow::knobOn(*w.editor.pagesB[0], *chainB, idA);
    ASSERT_NE(knobB, nullptr);
    const auto idB = MidiLearnWindow::pidOf(*knobB);
    ASSERT_TRUE(w.learn(*knobB)) << w.editor.statusText;
    EXPECT_TRUE(w.editor.statusText.contains("B: ")) << w.editor.statusText;
    w.sendController(21, 5, 0);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.statusText.startsWith("MIDI CC 21"); }, 2000)) << w.editor.statusText;
    EXPECT_TRUE(w.editor.statusText.contains("B: ")) << w.editor.statusText;
    const float aBefore = MidiLearnWindow::normalisedOf(w.processor, idB);
    EXPECT_TRUE(w.follows(*chainB, idB, 21)) << idB;
    EXPECT_FLOAT_EQ(MidiLearnWindow::normalisedOf(w.processor, idB), aBefore) << "chain A's " << idB << " stays";
    EXPECT_TRUE(w.processor.parameters.state.getProperty("midiMap").toString().contains("21=B:" + idB + ";"));
    EXPECT_TRUE(w.follows(w.processor, idA, 20)) << "the first binding still plays";
}

TEST(MidiLearnWindow, CancelledLearnAndTakenControllers)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    MidiLearnWindow w;
    auto* knob = MidiLearnWindow::knobOn(*w.editor.pages[0], w.processor);
    ASSERT_NE(knob, nullptr);
    const auto id = MidiLearnWindow::pidOf(*knob);
    auto* map = w.processor.midiControllerMap();
    ASSERT_NE(map, nullptr);

    // The menu dismissed: nothing is armed, a controller moves nothing.
    const float before = MidiLearnWindow::normalisedOf(w.processor, id);
    ASSERT_TRUE(w.choose(*knob, { juce::KeyPress::escapeKey }));
    w.sendController(22, 0);
    w.sendController(22, 127);
    EXPECT_FLOAT_EQ(MidiLearnWindow::normalisedOf(w.processor, id), before);
    EXPECT_FALSE(map[22].load().isValid());

    // A controller already bound to another parameter (a default footswitch) moves to the knob
    // alone; the footswitch's parameter no longer follows it.
    const auto footswitch = map[80].load();
    ASSERT_TRUE(footswitch.isValid());
    auto* switchParam = w.processor.midi().parameterFor(footswitch);
    ASSERT_NE(switchParam, nullptr);
    ASSERT_TRUE(w.learn(*knob));
    w.sendController(80, 127);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.statusText.startsWith("MIDI CC 80"); }, 2000)) << w.editor.statusText;
    const float switchBefore = switchParam->getValue();
    EXPECT_TRUE(w.follows(w.processor, id, 80));
    EXPECT_FLOAT_EQ(switchParam->getValue(), switchBefore) << switchParam->getParameterID();

    // Learnt again on another controller, the knob keeps one binding only.
    ASSERT_TRUE(w.learn(*knob));
    w.sendController(23, 127);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.statusText.startsWith("MIDI CC 23"); }, 2000)) << w.editor.statusText;
    EXPECT_FALSE(map[80].load().isValid());
    EXPECT_TRUE(w.follows(w.processor, id, 23));

    // The map travels with the session state and comes back in another processor.
    juce::MemoryBlock state;
    w.processor.getStateInformation(state);
    {
        VirnProcessor restored(false);
        restored.setStateInformation(state.getData(), int(state.getSize()));
        auto* other = restored.midiControllerMap();
        for (int cc = 0; cc < 128; ++cc)
            EXPECT_TRUE(other[cc].load() == map[cc].load()) << "CC " << cc;
    }

    // The last item resets the map: the defaults are back and the knob is free again.
    ASSERT_TRUE(w.choose(*knob, { juce::KeyPress::upKey, juce::KeyPress::returnKey }));
    ASSERT_TRUE(pumpUntil([&] { return w.editor.statusText.contains("default"); }, 2000)) << w.editor.statusText;
    EXPECT_FALSE(map[23].load().isValid());
    EXPECT_EQ(map[80].load().index, footswitch.index);
    const float knobNow = MidiLearnWindow::normalisedOf(w.processor, id);
    w.sendController(23, knobNow > 0.5f ? 0 : 127);
    EXPECT_FLOAT_EQ(MidiLearnWindow::normalisedOf(w.processor, id), knobNow);
}

// Files dropped on the window as the desktop drops them: what loads goes where it belongs, and
// what cannot load says so within a second and leaves what was playing.
TEST(FileDropWindow, EachDroppedFileLoadsWhereItBelongsOrSaysWhyNot)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::CaptureFolder folder;
    MidiLearnWindow w;
    const auto drop = [&](const juce::StringArray& files) {
        // A message like the last one is still a message.
        w.editor.statusText = {};
        w.editor.filesDropped(files, 300, 400);
        return pumpUntil([&] { return w.editor.statusText.isNotEmpty(); }, 1000);
    };
    const auto ampName = [&] { return w.processor.captures().ampCaptureInfo().name; };
    const auto irOf = [&](int mic) { return w.processor.cabinets().cabIrView(0).irPath[mic]; };

    const auto good = test::writeLinearCapture(folder.dir, "good.nam", { 0.5f, 0.25f }, "\"name\": \"Good One\"");
    ASSERT_TRUE(drop({ good.getFullPathName() })) << w.editor.statusText;
    ASSERT_TRUE(pumpUntil([&] { return ampName() == "Good One"; }, 2000)) << w.editor.statusText;

    juce::AudioBuffer<float> impulse(1, 256);
    impulse.clear();
    impulse.setSample(0, 0, 0.9f);
    const auto ir = folder.dir.getChildFile("room.wav");
    test::writeWav(ir, impulse);
    w.editor.selectPage(ui::Page::cab);
    ASSERT_TRUE(drop({ ir.getFullPathName() })) << w.editor.statusText;
    ASSERT_TRUE(pumpUntil([&] { return irOf(0) == ir.getFullPathName() || irOf(1) == ir.getFullPathName(); }, 2000));
    const auto irA = irOf(0), irB = irOf(1);

    // Hostile or missing files: a message, and the capture and the IR that played still play.
    auto nan = folder.dir.getChildFile("nan.nam");
    nan.replaceWithText("{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 2, "
                        "\"bias\": false}, \"weights\": [NaN, 1e999], \"sample_rate\": 48000}");
    auto truncatedNam = folder.dir.getChildFile("cut.nam");
    truncatedNam.replaceWithText(good.loadFileAsString().substring(0, 40));
    auto truncatedWav = folder.dir.getChildFile("cut.wav");
    {
        juce::MemoryBlock bytes;
        ir.loadFileAsData(bytes);
        truncatedWav.replaceWithData(bytes.getData(), 30);
    }
    auto infinite = folder.dir.getChildFile("inf.nam");
    infinite.replaceWithText(
        "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 2, "
        "\"bias\": false}, \"weights\": [1e999, -1e999], \"sample_rate\": 48000}");
    auto nanWav = folder.dir.getChildFile("nan.wav");
    {
        const auto bytes = test::floatWav({ 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 0.1f });
        nanWav.replaceWithData(bytes.data(), bytes.size());
    }
    const juce::File missingNam = folder.dir.getChildFile("gone.nam");
    const juce::File missingWav = folder.dir.getChildFile("gone.wav");
    for (auto page : { ui::Page::amp, ui::Page::cab, ui::Page::postFx })
        for (const auto& f : { nan, infinite, truncatedNam, truncatedWav, nanWav, missingNam, missingWav })
        {
            w.editor.selectPage(page);
            runLoopFor(20);
            EXPECT_TRUE(drop({ f.getFullPathName() })) << f.getFileName() << " gave no message";
            pumpUntil([] { return false; }, 150);
            EXPECT_EQ(ampName(), "Good One") << f.getFileName() << ": " << w.editor.statusText;
            EXPECT_EQ(irOf(0), irA) << f.getFileName() << ": " << w.editor.statusText;
            EXPECT_EQ(irOf(1), irB) << f.getFileName() << ": " << w.editor.statusText;
        }

    // A pedal capture dropped on the cabinet goes onto the board, not into the amp.
    const auto pedal =
        test::writeLinearCapture(folder.dir, "drive.nam", { 0.7f }, "\"name\": \"Drive\", \"gear_type\": \" Pedal \"");
    w.editor.selectPage(ui::Page::cab);
    runLoopFor(20);
    w.editor.filesDropped({ pedal.getFullPathName() }, 300, 400);
    EXPECT_TRUE(pumpUntil(
        [&] {
            for (int slot = 0; slot < 4; ++slot)
                if (w.processor.captures().pedalCaptureInfo(slot).name == "Drive")
                    return true;
            return false;
        },
        2000))
        << w.editor.statusText;
    EXPECT_EQ(ampName(), "Good One");
    EXPECT_EQ(w.editor.currentPage, ui::Page::preFx);

    // A text file is no one's: nothing changes.
    auto text = folder.dir.getChildFile("notes.txt");
    text.replaceWithText("hello");
    w.editor.filesDropped({ text.getFullPathName() }, 300, 400);
    runLoopFor(100);
    EXPECT_EQ(ampName(), "Good One");
    EXPECT_EQ(w.editor.currentPage, ui::Page::preFx);

    // Several at once: each goes its own way.
    const auto second = test::writeLinearCapture(folder.dir, "second.nam", { 0.3f }, "\"name\": \"Second\"");
    const auto ir2 = folder.dir.getChildFile("hall.wav");
    test::writeWav(ir2, impulse);
    w.editor.selectPage(ui::Page::eq);
    runLoopFor(20);
    w.editor.filesDropped({ second.getFullPathName(), ir2.getFullPathName() }, 300, 400);
    EXPECT_TRUE(pumpUntil([&] { return ampName() == "Second"; }, 2000)) << w.editor.statusText;
    EXPECT_TRUE(pumpUntil([&] { return irOf(0) == ir2.getFullPathName() || irOf(1) == ir2.getFullPathName(); }, 2000))
        << w.editor.statusText;
}

// The right-click that opens a control's MIDI menu leaves the control where it was, on every
// page, the second cabinet's controls shown as well.
TEST(MidiLearnWindow, ARightClickOnAControlOnlyOpensItsMenu)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    MidiLearnWindow w;
    w.setPlain("cabBOn", 1.0f);
    int checked = 0;
    for (auto page :
         { ui::Page::amp, ui::Page::preFx, ui::Page::cab, ui::Page::eq, ui::Page::postFx, ui::Page::practice })
    {
        w.editor.selectPage(page);
        runLoopFor(50);
        std::vector<juce::Component*> switches;
        std::function<void(juce::Component&)> walk = [&](juce::Component& parent) {
            for (auto* child : parent.getChildren())
                if (child->isShowing())
                {
                    // The freeze pad tells a right press by the pointer's own state, which a
                    // press sent through the peer does not set.
                    if (child->getProperties().contains("pid") && MidiLearnWindow::pidOf(*child) != "slFreeze")
                        switches.push_back(child);
                    walk(*child);
                }
        };
        walk(*w.editor.root);
        for (auto* c : switches)
        {
            const auto id = MidiLearnWindow::pidOf(*c);
            auto* p = w.processor.parameters.getParameter(id);
            // Only what the pointer reaches there (the board scrolls some pedals out from under
            // the window).
            // Off the middle, where a bar or fader at its default would stay even if the click moved it.
            const auto local = juce::Point<float>(float(c->getWidth()) * 0.3f, float(c->getHeight()) * 0.6f);
            auto& top = w.peer().getComponent();
            auto* hit = top.getComponentAt(top.getLocalPoint(c, local).roundToInt());
            if (p == nullptr || hit == nullptr || !(hit == c || c->isParentOf(hit)))
                continue;
            const float before = p->getValue();
            w.rightClick(*c, local);
            EXPECT_TRUE(pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 1000)) << id;
            juce::PopupMenu::dismissAllActiveMenus();
            runLoopFor(30);
            EXPECT_EQ(p->getValue(), before) << id << " on page " << int(page);
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

} // namespace
