// The POST FX page on a real processor: its menu table, what its module actions write, how it
// follows the processor, the harmony pad under the mouse, and what it paints.
#include "ui/pages/postfx/PostFxPage.h"
#include "params/ParameterIds.h"
#include "rig/ModulePresetFiles.h"
#include "rig/ModulePresets.h"
#include "tests/rig/RigTestSupport.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "ui/pages/postfx/PostFxPresetMenu.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/ThreeWayToggle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace virn
{
namespace
{

// The tests drive the POST FX page against a real VirnProcessor and compare what its actions leave
// in the parameters, the status line, the controls and the painted pixels. Most use the fixture,
// which gives every test its own processor, services and page; the menu table test needs none of
// them. A typical test sets parameters or calls a page action, then reads the result with raw and
// compares it with held, because a parameter's range may alter the value written. Popups stay
// closed, so menu choices are passed straight to the page's handlers as result ids.
float raw(VirnProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue(id)->load(); }
// What the parameter holds after a write of v (its range snaps and clamps).
float held(VirnProcessor& p, const juce::String& id, float v)
{
    // The round trip only computes and writes nothing, so it can be called after the page has
    // acted without disturbing the value under test.
    auto* parameter = p.parameters.getParameter(id);
    return parameter->convertFrom0to1(parameter->convertTo0to1(v));
}

// The iterator is told to descend into submenus, so the flat list holds submenu titles and their
// contents as well as the top level, in menu order. Headers are included, which lets a test check
// them by position.
std::vector<std::pair<int, juce::String>> menuItems(const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        items.emplace_back(it.getItem().itemID, it.getItem().text);
    return items;
}

// Member order matters. The user folder is set up before the processor and outlives it, and the
// page, declared last, is destroyed first, while the processor and services it was built on still
// exist.
struct PostFxPage : ::testing::Test
{
    test::TemporaryUserFolder user;
    VirnProcessor processor { false };
    test::AnsweringServices services;
    std::unique_ptr<ui::PostPage> page = [this] {
        auto p = std::make_unique<ui::PostPage>(processor.editorModel(), services);
        // With menus off, a test can inspect the menu that was built or call the result handler
        // itself, with no popup waiting for a click.
        p->showMenus = false;
        return p;
    }();
};

// Thousands of user presets: every load, delete and save result is its own entry, so no id can
// reach another item's (the id ranges overlapped once a module held a thousand presets).
TEST(ModulePresetMenuTable, IdsNeverCollideAndMapToTheirItems)
{
    juce::StringArray names;
    for (int i = 0; i < 3200; ++i)
        names.add("User " + juce::String(i));
    const juce::StringArray factory { "01  A", "02  B", "03  C" };
    // The third argument is the index of the current factory preset, so "02  B" is the row that
    // must carry the tick.
    const auto m = ui::buildModulePresetMenu(names, factory, 1, "ZADA ZAZ");

    std::set<int> ids;
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it(m.menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // Id 0 marks entries that cannot be picked, such as headers and submenu titles, and they
        // have no action to look up.
        if (item.itemID == 0)
            continue;
        EXPECT_TRUE(ids.insert(item.itemID).second) << "id " << item.itemID << " given twice";
        const auto* action = m.actionFor(item.itemID);
        // The pointer is dereferenced right after this, so a missing action has to end the test
        // here.
        ASSERT_NE(action, nullptr);
        switch (action->kind)
        {
        case ui::ModulePresetMenu::Kind::load:
        case ui::ModulePresetMenu::Kind::remove:
            EXPECT_EQ(action->name, item.text);
            EXPECT_EQ(names[action->index], item.text);
            break;
        case ui::ModulePresetMenu::Kind::factory:
            EXPECT_EQ(factory[action->index], item.text);
            ticked += item.isTicked ? 1 : 0;
            EXPECT_EQ(item.isTicked, action->index == 1);
            break;
        case ui::ModulePresetMenu::Kind::save:
            EXPECT_EQ(item.text, "Save current ZADA ZAZ as...");
            break;
        }
    }
    // A load and a delete entry for each of the 3200 names, 3 factory entries and 1 save entry:
    // 6404 ids.
    EXPECT_EQ(ids.size(), size_t(2 * 3200 + 3 + 1));
    EXPECT_EQ(ticked, 1);
    EXPECT_EQ(m.actionFor(0), nullptr) << "a dismissed menu does nothing";
    // Ids run from 1 to the number of actions, with action i behind id i + 1, so this is the first
    // id past the end.
    EXPECT_EQ(m.actionFor(int(m.actions.size()) + 1), nullptr);

    // An index of -1 means no factory preset is current. The placeholder shown when there are no
    // user presets has id -1, which keeps it apart from the ids that map to actions.
    const auto none = ui::buildModulePresetMenu({}, factory, -1, "VOICELAB");
    const auto items = menuItems(none.menu);
    // Two headers, the placeholder and three factory presets make at least six entries, and the
    // indexing below depends on the first three.
    ASSERT_GE(items.size(), 6u);
    EXPECT_EQ(items[0].second, "USER PRESETS");
    EXPECT_EQ(items[1], std::make_pair(-1, juce::String("None yet: save one below")));
    EXPECT_EQ(items[2].second, "FACTORY PRESETS");
    for (const auto& item : items)
        EXPECT_NE(item.second, "Delete a user preset") << "no delete submenu without user presets";
    // The index counts from 0 and the printed number from 1, so 10 prints as 11.
    EXPECT_EQ(ui::factoryPresetItem(10, "STEREO PING-PONG"), "11  STEREO PING-PONG");
}

// The factory presets through the page's own buttons and wrap: every parameter each preset
// names holds what the table says, and the status names it.
TEST_F(PostFxPage, FactoryPresetsWriteTheirModuleAsTheTableSays)
{
    // Stepping back from the first preset wraps to the last, index 10, and stepping to 11 wraps to
    // index 0, shown as 01.
    page->selectTimeLabPreset(-1);
    EXPECT_EQ(page->timeLabPresetIndex, 10);
    EXPECT_EQ(services.lastStatus(), "ZADA ZAZ 11: STEREO PING-PONG");
    page->selectTimeLabPreset(11);
    EXPECT_EQ(services.lastStatus(), "ZADA ZAZ 01: SLAPBACK");

    for (int i = 0; i < int(timeLabPresets().size()); ++i)
    {
        page->selectTimeLabPreset(i);
        // The same preset is applied to a recorder, which yields the list of ids and values to
        // expect without touching the processor.
        test::RecordingSetter expected;
        applyTimeLabPreset(expected.setter(), i);
        // The tolerance grows with the value: 1e-5 up to 1, but 0.005 for a value of 500, where
        // float rounding is coarser.
        for (const auto& [id, value] : expected.writes)
            EXPECT_NEAR(raw(processor, id), held(processor, id, value), 1e-5f * std::max(1.0f, std::abs(value)))
                << "ZADA ZAZ " << i << " " << id;
    }
    // This is the normalised 0 to 1 value, and the check after the loop reads the same scale with
    // getValue, so no range conversion comes into it.
    processor.parameters.getParameter("slShimmer")->setValueNotifyingHost(0.33f);
    for (int i = 0; i < int(spaceLabPresets().size()); ++i)
    {
        page->selectSpaceLabPreset(i);
        test::RecordingSetter expected;
        applySpaceLabPreset(expected.setter(), i);
        for (const auto& [id, value] : expected.writes)
            EXPECT_NEAR(raw(processor, id), held(processor, id, value), 1e-5f * std::max(1.0f, std::abs(value)))
                << "DARUV EDO " << i << " " << id;
    }
    EXPECT_FLOAT_EQ(processor.parameters.getParameter("slShimmer")->getValue(), 0.33f)
        << "reverb presets leave the shimmer alone";
}

TEST_F(PostFxPage, HarmoniesWriteTheVoicesAndKeepTheOnesTheyTurnOff)
{
    for (int i = 0; i < 9; ++i)
    {
        page->applyHarmonyPreset(i);
        const auto& h = ui::PostPage::harmonies()[size_t(i)];
        for (int v = 0; v < 3; ++v)
        {
            // The on state is checked for all three voices, but step, pan and level only for those
            // the harmony turns on, since a voice that is off keeps its earlier settings.
            EXPECT_EQ(raw(processor, voiceParamId(v, "On")) > 0.5f, h.voices[v].on) << h.name << " voice " << v;
            if (h.voices[v].on)
            {
                EXPECT_NEAR(raw(processor, voiceParamId(v, "Step")), h.voices[v].step, 1e-4f);
                EXPECT_NEAR(raw(processor, voiceParamId(v, "Pan")),
                            held(processor, voiceParamId(v, "Pan"), h.voices[v].pan), 1e-4f);
                EXPECT_NEAR(raw(processor, voiceParamId(v, "Level")),
                            held(processor, voiceParamId(v, "Level"), h.voices[v].level), 1e-4f);
            }
        }
        // A harmony describes three voices, so the fourth must be off after each one.
        EXPECT_LT(raw(processor, "v4On"), 0.5f);
    }
    // The order matters: the second harmony switches voice 3 off, and the step of 7 checked below
    // is what the voice held before that call.
    page->applyHarmonyPreset(1); // TRIAD+8VA
    page->applyHarmonyPreset(2); // 3RD ABOVE
    EXPECT_LT(raw(processor, "v3On"), 0.5f);
    EXPECT_NEAR(raw(processor, "v3Step"), 7.0f, 1e-4f) << "a voice turned off keeps its step";
    EXPECT_EQ(page->harmonyIndex, 2);
}

// A user preset through the page's own menu handler: save, move every value, load.
TEST_F(PostFxPage, UserPresetSavedAndLoadedThroughTheMenu)
{
    // The menu is rebuilt from the preset folder on every call, so it reflects the saves and
    // deletes made so far. The id passed on is i + 1, the one the popup would return for that
    // action. At most one user preset exists here, so each choice matches a single action.
    auto openAndPick = [&](const juce::String& module, const juce::String& display, auto choose) {
        const auto m = ui::buildModulePresetMenu(listModulePresets(module), {}, -1, display);
        for (size_t i = 0; i < m.actions.size(); ++i)
            if (choose(m.actions[i]))
                page->handleModulePresetResult(m, int(i) + 1, module, display, {});
    };
    test::setPlain(processor, "slDecay", 7.5f);
    test::setPlain(processor, "slAlgo", 2.0f);
    services.answerText = "Cathedral";
    openAndPick("SpaceLab", "DARUV EDO", [](const auto& a) { return a.kind == ui::ModulePresetMenu::Kind::save; });
    // The suggested name comes from the display name in lower case without spaces: "DARUV EDO"
    // becomes "daruvedo".
    EXPECT_EQ(services.asked[0], "SAVE DARUV EDO PRESET|My daruvedo preset");
    EXPECT_EQ(services.lastStatus(), "Saved DARUV EDO preset \"Cathedral\"");

    // Both values move away from the saved 7.5 and 2, so finding them again proves that the load
    // wrote them.
    test::setPlain(processor, "slDecay", 1.0f);
    test::setPlain(processor, "slAlgo", 0.0f);
    openAndPick("SpaceLab", "DARUV EDO", [](const auto& a) { return a.kind == ui::ModulePresetMenu::Kind::load; });
    EXPECT_NEAR(raw(processor, "slDecay"), 7.5f, 1e-3f);
    EXPECT_EQ(raw(processor, "slAlgo"), 2.0f);
    EXPECT_EQ(services.lastStatus(), "DARUV EDO USER: Cathedral");

    // The typed answer is still "Cathedral", so this save meets the existing file and has to ask.
    // The count of 1 below also shows that neither the first save nor the load asked.
    services.sayYes = false;
    openAndPick("SpaceLab", "DARUV EDO", [](const auto& a) { return a.kind == ui::ModulePresetMenu::Kind::save; });
    EXPECT_EQ(services.confirmed.size(), 1) << "an existing name asks before replacing";
    EXPECT_EQ(services.lastStatus(), "DARUV EDO USER: Cathedral") << "answering no writes nothing";
    services.sayYes = true;
    openAndPick("SpaceLab", "DARUV EDO", [](const auto& a) { return a.kind == ui::ModulePresetMenu::Kind::remove; });
    EXPECT_EQ(services.lastStatus(), "Deleted \"Cathedral\"");
    EXPECT_TRUE(listModulePresets("SpaceLab").isEmpty());
}

// A preset file cut off, or refused for its form, is still listed by its file name; picking it
// changes nothing and says so, instead of nothing happening at all.
TEST_F(PostFxPage, AUserPresetThatCannotBeReadSaysSoAndChangesNothing)
{
    const auto folder = modulePresetFolder("TimeLab");
    folder.createDirectory();
    // This text ends before the tag is closed, while the next file is complete XML but carries a
    // DOCTYPE. Both name a tlMix of 0.9 against the 0.25 set below, so even a partly applied
    // preset would show.
    folder.getChildFile("Broken.virnpreset").replaceWithText("<VIRN_PRESET name=\"Broken\" tlMix=\"0.9\"");
    folder.getChildFile("Doctype.virnpreset")
        .replaceWithText("<!DOCTYPE x [<!ENTITY a \"b\">]><VIRN_PRESET name=\"Doctype\" tlMix=\"0.9\"/>");
    test::setPlain(processor, "tlMix", 0.25f);
    const auto names = listModulePresets("TimeLab");
    // Both files must be listed, in this order, or the loop below would have nothing to pick for
    // the absent one and would fail on the status instead.
    ASSERT_EQ(names, juce::StringArray({ "Broken", "Doctype" }));
    const auto m = ui::buildModulePresetMenu(names, {}, -1, "ZADA ZAZ");
    for (const auto& name : names)
    {
        SCOPED_TRACE(name);
        for (size_t i = 0; i < m.actions.size(); ++i)
            if (m.actions[i].kind == ui::ModulePresetMenu::Kind::load && m.actions[i].name == name)
                page->handleModulePresetResult(m, int(i) + 1, "TimeLab", "ZADA ZAZ", {});
        EXPECT_EQ(services.lastStatus(), "Couldn't load \"" + name + "\"");
        EXPECT_NEAR(raw(processor, "tlMix"), 0.25f, 1e-6f);
    }
}

TEST_F(PostFxPage, ShimmerStyleRestoresOnlyWhatTheStyleStillHolds)
{
    test::setPlain(processor, "slShimmer", 0.3f);
    test::setPlain(processor, "slDecay", 4.0f);
    test::setPlain(processor, "slMix", 0.2f);
    page->changeShimmerStyle(0);
    EXPECT_EQ(processor.getShimStyle(), 9);
    EXPECT_NEAR(raw(processor, "slDecay"), held(processor, "slDecay", 18.0f), 1e-3f);
    test::setPlain(processor, "slDecay", 6.0f); // the player's own edit
    page->changeShimmerStyle(2);
    EXPECT_EQ(processor.getShimStyle(), 0);
    EXPECT_NEAR(raw(processor, "slShimmer"), held(processor, "slShimmer", 0.3f), 1e-3f);
    EXPECT_NEAR(raw(processor, "slMix"), held(processor, "slMix", 0.2f), 1e-3f);
    EXPECT_NEAR(raw(processor, "slDecay"), 6.0f, 1e-3f);
    EXPECT_EQ(page->shimStyleSwitch->index, 2);

    // Going from position 0 straight to 1 must first give back the 0.3 and only then remember and
    // write. Otherwise position 1 would remember the value position 0 had written, and returning
    // to position 2 would not restore the player's 0.3.
    page->changeShimmerStyle(0);
    page->changeShimmerStyle(1);
    EXPECT_EQ(processor.getShimStyle(), 6);
    EXPECT_NEAR(raw(processor, "slShimmer"), held(processor, "slShimmer", 0.45f), 1e-3f);
    EXPECT_NEAR(processor.shimmerStyleMemory.classicShimmer, held(processor, "slShimmer", 0.3f), 1e-3f)
        << "CLASSIC FB remembers the value AIR gave back";
    const float before = raw(processor, "slShimmer");
    // Choosing the active position again must not store the style's own 0.45 as the remembered
    // value; the return to 0.3 at the end depends on that.
    page->changeShimmerStyle(1);
    EXPECT_EQ(raw(processor, "slShimmer"), before) << "the active position changes nothing";
    page->changeShimmerStyle(2);
    EXPECT_NEAR(raw(processor, "slShimmer"), held(processor, "slShimmer", 0.3f), 1e-3f);
}

TEST_F(PostFxPage, RefreshFollowsTheProcessor)
{
    // At 120 BPM a beat lasts 60000 / 120 = 500 ms, and the chosen note is half a beat, hence the
    // 250 ms readout. With sync on, the note knob takes the place of the time knob.
    processor.practice().setTempoBpm(120.0);
    test::setPlain(processor, "tlSync", 1.0f);
    test::setPlain(processor, "tlNote", 4.0f);
    test::setPlain(processor, "tlOn", 1.0f);
    page->refreshFromState();
    EXPECT_FALSE(page->timeKnob->isVisible());
    EXPECT_TRUE(page->noteKnob->isVisible());
    EXPECT_EQ(page->delayReadout->getText(), "250 ms");
    EXPECT_EQ(page->tempoReadout->getText(), "120.0 BPM");
    EXPECT_EQ(page->loadIrButton->getButtonText(), "LOAD IR");

    const auto first = page->stateSignature();
    // No refresh follows this call, so the choice itself has to update which knobs are visible.
    // Parameters set directly, as with dbWide further down, are followed by refreshFromState.
    page->chooseDoublerVersion(1);
    EXPECT_EQ(processor.getDoublerVersion(), 1);
    EXPECT_TRUE(page->doubleKnob->isVisible());
    EXPECT_FALSE(page->centerKnob->isVisible());
    EXPECT_NE(page->stateSignature(), first);
    // A popup closed without a choice returns 0, so 0 must never be taken for a version.
    page->chooseDoublerVersion(0);
    EXPECT_EQ(processor.getDoublerVersion(), 1) << "a dismissed menu changes nothing";
    page->chooseDoublerVersion(2);
    test::setPlain(processor, "dbWide", 1.0f);
    page->refreshFromState();
    EXPECT_TRUE(page->wideToggle->isVisible());
    EXPECT_FLOAT_EQ(page->spread2Knob->getAlpha(), 0.4f);

    // The switch positions cover styles 9, 6 and 0 only; any other style has to fall back to a
    // valid index.
    processor.setShimStyle(3); // not a position of the switch: shown down, VIOLIN lit
    page->refreshFromState();
    EXPECT_EQ(page->shimStyleSwitch->index, 2);
    EXPECT_FLOAT_EQ(page->styleLabels[2]->getAlpha(), 1.0f);
}

// Voices picked and dragged with mouse events on the real page.
TEST_F(PostFxPage, HarmonyPadPicksTheNearestVoiceAndClampsTheDrag)
{
    page->applyHarmonyPreset(8); // UNISON WIDE: voices 1 and 2 on
    // Builds a single-click event in page coordinates, with the page as both the target and the
    // origin, so the mouse handlers can be called directly without a window.
    auto event = [&](juce::Point<float> at) {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                page.get(), page.get(), juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(),
                                1, false);
    };
    const auto pad = page->harmonyPadArea();
    const auto voice2 = page->voicePadPoint(1);
    // Voice index 1 is voice 2, whose parameters start with v2. The press lands 3 px off its
    // centre, so picking works by distance and needs no exact hit.
    page->mouseDown(event(voice2.translated(3, 0)));
    EXPECT_EQ(page->dragTarget, 1);
    // The pointer goes far beyond the top right corner of the pad. Right raises the pan and up, a
    // smaller y, raises the step, so both must stop at their upper ends, 1 and 14.
    page->mouseDrag(event({ pad.getRight() + 400, pad.getY() - 400 }));
    EXPECT_FLOAT_EQ(raw(processor, "v2Pan"), 1.0f);
    EXPECT_FLOAT_EQ(raw(processor, "v2Step"), 14.0f);
    // The release is at the origin, nowhere near the voice, and must still end the drag.
    page->mouseUp(event({}));
    EXPECT_EQ(page->dragTarget, -1);

    page->mouseDown(event(page->voicePadPoint(0).translated(30, 0)));
    EXPECT_EQ(page->dragTarget, -1) << "30 px away picks nothing";
    test::setPlain(processor, "v2Pan", -0.9f);
    test::setPlain(processor, "v2Step", 0.0f);
    EXPECT_EQ(page->pickVoice(page->voicePadPoint(0)), 0) << "on equal distances the lower voice wins";

    const auto selector = page->versionSelectorArea();
    page->mouseDown(event(selector.getCentre().toFloat()));
    // The press builds the version menu and keeps it in lastVersionMenu even though menus are not
    // shown, which is what makes it readable here.
    const auto items = menuItems(page->lastVersionMenu);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].first, 2);
    EXPECT_EQ(items[2].second, "CLASSIC (original in the centre, as in v1.24)");
}

// Painted headless, probed at scale 1 and 2: the BINARY veil darkens the strip, an active voice
// is an amber dot on the pad, and a switched-off VOICELAB draws it grey.
TEST_F(PostFxPage, PaintsVeilsAndVoiceDots)
{
    page->applyHarmonyPreset(2); // one voice, centred on the pad's x axis
    test::setPlain(processor, "v1Step", 0.0f);
    for (float scale : { 1.0f, 2.0f })
    {
        auto shoot = [&] { return page->createComponentSnapshot(page->getLocalBounds(), true, scale); };
        // Takes a point in page coordinates and scales it to image pixels, so the same probe
        // points serve both scales.
        auto at = [&](const juce::Image& img, juce::Point<float> p) {
            return img.getPixelAt(int(p.x * scale), int(p.y * scale));
        };
        // Switched on again in each pass, because the previous pass ended with both off.
        test::setPlain(processor, "vlOn", 1.0f);
        test::setPlain(processor, "dbOn", 1.0f);
        const auto lit = shoot();
        const auto dot = at(lit, page->voicePadPoint(0).translated(2, 3));
        EXPECT_GT(dot.getRed(), 200) << scale;
        // Amber has far more red than blue, whereas the grey dot checked later must have the two
        // within 20 of each other.
        EXPECT_GT(dot.getRed(), dot.getBlue() + 100) << "amber";
        const auto stripPoint = page->stripPoint(150, 120);
        // Kept as a reference for the same pixel once the module is off. Comparing the two shots
        // avoids fixing an absolute brightness for the strip art.
        const float litStrip = at(lit, stripPoint).getBrightness();

        test::setPlain(processor, "vlOn", 0.0f);
        test::setPlain(processor, "dbOn", 0.0f);
        const auto off = shoot();
        const auto grey = at(off, page->voicePadPoint(0).translated(2, 3));
        EXPECT_LT(std::abs(int(grey.getRed()) - int(grey.getBlue())), 20) << "grey when VOICELAB is off";
        EXPECT_LT(at(off, stripPoint).getBrightness(), litStrip) << "the veil darkens the strip";
    }
}

} // namespace
} // namespace virn
