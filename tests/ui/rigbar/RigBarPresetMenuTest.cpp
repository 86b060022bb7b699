// The preset menu in the real editor: opened from the rig bar's name field, closed the ways a
// user closes it, and an entry picked with the mouse loads that rig into the processor.
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/Setlist.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PanelShots.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/PresetMenu.h"

#include <gtest/gtest.h>

namespace virn::test
{
namespace
{

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> p)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 1, false);
}

struct MenuFixture
{
    TempUserFolder folder;
    VirnProcessor processor { false };
    RecordingEditor r { processor };
    ui::RigBar& bar = *r.editor.rigBar;
    ui::PresetMenu& menu = *r.editor.presetMenu;
    std::vector<juce::File> revealed;

    MenuFixture()
    {
        bar.stopTimer();
        bar.revealFolder = [this](const juce::File& f) { revealed.push_back(f); };
    }
    // A click on the rig bar's name field, as the bar receives it.
    void clickNameField()
    {
        const auto well = ui::RigBar::nameWell(bar.getWidth()).toFloat();
        bar.mouseUp(mouseAt(bar, well.getCentre()));
    }
    // The pointer rests on the row labelled `label` of the deepest open panel, then presses.
    bool point(const juce::String& label, bool press)
    {
        const int p = int(menu.panels.size()) - 1;
        if (p < 0)
            return false;
        const auto& children = menu.panels[size_t(p)].item->children;
        for (size_t row = 0; row < children.size(); ++row)
            if (children[row].label == label)
            {
                const auto at = menu.panels[size_t(p)].rows[row].getCentre();
                menu.mouseMove(mouseAt(menu, at));
                if (press)
                    menu.mouseDown(mouseAt(menu, at));
                return true;
            }
        return false;
    }
    juce::String state(const char* key) const { return processor.parameters.state.getProperty(key).toString(); }
};

} // namespace

TEST(RigBarPresetMenu, TheNameFieldOpensItOverTheEditorAndAPickedFactoryRigLoads)
{
    MenuFixture f;
    ASSERT_EQ(f.bar.getBounds(), juce::Rectangle<int>(732, 0, 396, 64));
    ASSERT_FALSE(f.menu.isVisible());
    f.clickNameField();
    ASSERT_TRUE(f.menu.isVisible());
    EXPECT_EQ(f.menu.getParentComponent(), f.r.editor.root.get());
    EXPECT_EQ(f.menu.getBounds(), juce::Rectangle<int>(0, 0, 1280, f.r.editor.logicalHeight));
    EXPECT_EQ(f.r.editor.root->getChildren().getLast(), &f.menu) << "in front of everything";
    ASSERT_EQ(f.menu.panels.size(), 1u);
    EXPECT_EQ(f.menu.panels[0].bounds,
              juce::Rectangle<float>(740.0f, 59.0f, 380.0f, f.menu.panels[0].bounds.getHeight()));
    // While open it takes every click: the TUNER button under it is not reached.
    EXPECT_EQ(f.r.editor.root->getComponentAt(1170, 80), &f.menu);

    // Painted with the editor: the panel's dark body under the rig bar, the editor dimmed around
    // it, the same under a 2x transform.
    auto& root = *f.r.editor.root;
    f.menu.setVisible(false);
    const auto plain = paintAt(root, 1.0f);
    f.menu.setVisible(true);
    const auto panel = f.menu.panels[0].bounds;
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto shot = paintAt(root, scale);
        const auto body = pixelAt(shot, scale, panel.getX() + 3.0f, panel.getCentreY());
        EXPECT_LT(body.getBrightness(), 0.12f) << scale;
        EXPECT_NEAR(body.getRed(), 0x12, 6) << scale;
        const auto before = pixelAt(plain, 1.0f, 300.0f, 400.0f), after = pixelAt(shot, scale, 300.0f, 400.0f);
        EXPECT_NEAR(after.getBrightness(), before.getBrightness() * (1.0f - 0x2e / 255.0f), 0.03f) << scale;
        if (scale == 1.0f)
            writeShot(shot, "editor-preset-menu.png");
    }

    // FACTORY, its first category, then a rig of it other than the loaded one.
    ASSERT_TRUE(f.point("FACTORY", false));
    ASSERT_EQ(f.menu.panels.size(), 2u);
    const auto category = f.menu.panels[1].item->children.front().label;
    ASSERT_TRUE(f.point(category, false));
    ASSERT_EQ(f.menu.panels.size(), 3u);
    juce::String chosen;
    for (const auto& rig : f.menu.panels[2].item->children)
        if (!rig.current && rig.label != f.state("rigName"))
            chosen = rig.label;
    ASSERT_TRUE(chosen.isNotEmpty());
    const int chosenIndex = findFactoryRigIndex(chosen);
    const auto before = f.processor.rigs().rigSnapshotKey();

    ASSERT_TRUE(f.point(chosen, true));
    EXPECT_FALSE(f.menu.isVisible()) << "a chosen entry closes the menu";
    EXPECT_EQ(f.state("rigName"), chosen);
    EXPECT_EQ(f.state("rigKind"), "factory");
    EXPECT_EQ(f.bar.kind, RigKind::factory);
    EXPECT_EQ(f.bar.factoryIndex, chosenIndex);
    EXPECT_NE(f.processor.rigs().rigSnapshotKey(), before) << "the sound is the chosen rig's";

    // The next opening marks it as the loaded rig.
    f.clickNameField();
    ASSERT_TRUE(f.menu.isVisible());
    EXPECT_TRUE(f.menu.root.children.front().containsCurrent);
}

TEST(RigBarPresetMenu, ClosesOnTheNameFieldAgainOutsideAndEscape)
{
    MenuFixture f;
    const auto rig = f.state("rigName");

    // The second click on the name field lands on the menu outside every panel.
    f.clickNameField();
    ASSERT_TRUE(f.menu.isVisible());
    const auto well = ui::RigBar::nameWell(f.bar.getWidth()).translated(f.bar.getX(), f.bar.getY());
    ASSERT_EQ(f.r.editor.root->getComponentAt(well.getCentre()), &f.menu);
    f.menu.mouseDown(mouseAt(f.menu, well.getCentre().toFloat()));
    EXPECT_FALSE(f.menu.isVisible());

    // Elsewhere outside the panels, with a submenu open.
    f.clickNameField();
    ASSERT_TRUE(f.point("FACTORY", false));
    f.menu.mouseDown(mouseAt(f.menu, { 200.0f, 600.0f }));
    EXPECT_FALSE(f.menu.isVisible());

    // Escape, and the host's toggle while open.
    f.clickNameField();
    EXPECT_TRUE(f.menu.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(f.menu.isVisible());
    EXPECT_TRUE(f.r.editor.togglePresetMenu());
    EXPECT_TRUE(f.menu.isVisible());
    EXPECT_TRUE(f.r.editor.togglePresetMenu());
    EXPECT_FALSE(f.menu.isVisible());
    EXPECT_TRUE(f.menu.openPath.empty());

    EXPECT_EQ(f.state("rigName"), rig) << "closing chose nothing";
}

TEST(RigBarPresetMenu, UserRigsAndTheRigsFolderComeFromTheUserFolder)
{
    MenuFixture f;
    ASSERT_EQ(savePresetTree(rigsDir(), "My Tone", ".virnrig", f.processor.rigs().makeRigTree("My Tone"), false), "");

    f.clickNameField();
    ASSERT_TRUE(f.point("USER", false));
    ASSERT_EQ(f.menu.panels.size(), 2u);
    EXPECT_EQ(f.menu.panels[1].item->detail, "1");
    ASSERT_TRUE(f.point("My Tone", true));
    EXPECT_FALSE(f.menu.isVisible());
    EXPECT_EQ(f.state("rigName"), "My Tone");
    EXPECT_EQ(f.state("rigKind"), "user");
    EXPECT_EQ(f.bar.kind, RigKind::user);

    // The loaded user rig can go on the setlist from the menu, once.
    f.clickNameField();
    ASSERT_TRUE(f.point("Add to setlist", true));
    ASSERT_EQ(readSetlist().size(), 1u);
    EXPECT_EQ(readSetlist()[0].name, "My Tone");
    f.clickNameField();
    for (const auto& item : f.menu.root.children)
        if (item.label == "Add to setlist")
        {
            EXPECT_FALSE(item.enabled);
            EXPECT_EQ(item.detail, "1 of 6");
        }

    // The folder is shown through the rig bar, which tests replace.
    ASSERT_TRUE(f.point("Show rigs folder", true));
    ASSERT_EQ(f.revealed.size(), 1u);
    EXPECT_EQ(f.revealed[0], rigsDir());
    EXPECT_TRUE(rigsDir().isDirectory());
}

} // namespace virn::test
