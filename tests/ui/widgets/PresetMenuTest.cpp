/*
 * Checks the preset menu against a small host that answers from plain fields and logs the actions
 * asked of it. The tree tests call rebuild() and read the items made from the host's state; the
 * panel tests call open() with an anchor and a height, then hover, click and press keys as a user
 * would. Host fields have to be set before rebuild() or open(), which turn them into items.
 * Pointers to items or panels are fetched again after a step that may rebuild them.
 */
#include "ui/widgets/PresetMenu.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "tests/ui/PanelShots.h"

#include <gtest/gtest.h>

using namespace virn;
using namespace virn::ui;

namespace
{
// The host starts with nothing loaded, no user rigs and an empty setlist. Its actions only add a
// line to the log and never change the fields, so a test sees exactly the state it has set.
struct FakeRigBar : PresetMenuHost
{
    RigKind kind = RigKind::none;
    int factoryIndex = -1;
    juce::String name;
    juce::StringArray userRigs;
    std::vector<PresetSetlistEntry> setlist;
    // Only picks a path that isn't taken; nothing is created on disk.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("rigs", "");
    // The actions in the order they came, with their argument where there is one, such as "factory
    // 3".
    juce::StringArray calls;

    RigKind loadedKind() const override { return kind; }
    int loadedFactoryIndex() const override { return factoryIndex; }
    juce::String loadedName() const override { return name; }
    juce::StringArray userRigNames() override { return userRigs; }
    juce::File userRigsFolder() override { return folder; }
    std::vector<PresetSetlistEntry> readSetlist() override { return setlist; }
    void loadFactory(int index) override { calls.add("factory " + juce::String(index)); }
    void loadUser(const juce::String& n) override { calls.add("user " + n); }
    void saveAs() override { calls.add("saveAs"); }
    bool addCurrentToSetlist() override
    {
        calls.add("add");
        return true;
    }
    void showSetlistEditor() override { calls.add("editSetlist"); }
    void showManageMenu() override { calls.add("manage"); }
    void clearSetlist() override { calls.add("clear"); }
    void repaintRigBar() override { calls.add("repaint"); }
};

// Looks among direct children only, by exact label, and gives null when there is none. The pointer
// leads into the item's own list, so it must not be kept across a rebuild.
const PresetMenu::Item* child(const PresetMenu::Item& item, const juce::String& label)
{
    for (const auto& c : item.children)
        if (c.label == label)
            return &c;
    return nullptr;
}

// The rig bar at its standard place (732, 0, 396, 64): the anchor of the root panel.
const juce::Rectangle<int> rigBarAnchor { 740, 25, 380, 30 };
} // namespace

TEST(PresetMenuTree, FactoryCategoriesAndTheLoadedRig)
{
    FakeRigBar bar;
    PresetMenu menu(bar);
    const int loaded = defaultFactoryRigIndex();
    bar.kind = RigKind::factory;
    bar.factoryIndex = loaded;
    menu.rebuild();

    EXPECT_EQ(menu.root.title, "PRESETS");
    const auto* factory = child(menu.root, "FACTORY");
    ASSERT_NE(factory, nullptr);
    const int n = int(factoryRigs().size());
    EXPECT_EQ(factory->detail, juce::String(n));
    EXPECT_EQ(factory->subtitle, juce::String(n) + " rigs");
    EXPECT_TRUE(factory->containsCurrent);

    // Starting at -1 with a strict comparison lets one check catch three faults: an unknown label
    // keeps index -1, a repeated category equals the last one, and a wrong order falls below it.
    // CLEAN followed by CHUG (0, then 2) passes.
    int listed = 0, lastCategory = -1, currentRows = 0;
    for (const auto& category : factory->children)
    {
        int index = -1;
        for (int c = 0; c < 4; ++c)
            if (category.label == presetMenuCategories[c])
                index = c;
        EXPECT_GT(index, lastCategory) << "CLEAN, CRUNCH, CHUG, BASS in order, empty ones left out";
        lastCategory = index;
        EXPECT_FALSE(category.children.empty());
        EXPECT_EQ(category.detail, juce::String(int(category.children.size())));
        EXPECT_EQ(category.title, "FACTORY  /  " + category.label);
        // Counted over all categories, so a rig marked in two places fails as surely as one marked
        // nowhere.
        for (const auto& rig : category.children)
            currentRows += rig.current ? 1 : 0;
        EXPECT_EQ(category.containsCurrent, index == factoryRigCategory(loaded));
        listed += int(category.children.size());
    }
    EXPECT_EQ(listed, n) << "every factory rig once";
    EXPECT_EQ(currentRows, 1);
    EXPECT_FALSE(child(menu.root, "USER")->containsCurrent);

    // In BASS the guitar-group rigs come before the bass group.
    if (const auto* bass = child(*factory, "BASS"))
    {
        bool seenBass = false;
        for (const auto& rig : bass->children)
        {
            // Once a bass rig has been seen, any later row that isn't one fails.
            const bool isBass = isBassFactoryRig(findFactoryRigIndex(rig.label));
            EXPECT_FALSE(seenBass && !isBass) << rig.label;
            seenBass = seenBass || isBass;
        }
    }
}

TEST(PresetMenuTree, UserRigsAndSetlistEntries)
{
    FakeRigBar bar;
    PresetMenu menu(bar);
    menu.rebuild();
    auto* user = child(menu.root, "USER");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->detail, "0");
    // An empty list still shows one row, a disabled hint, while the count beside USER stays 0.
    ASSERT_EQ(user->children.size(), 1u);
    EXPECT_EQ(user->children[0].label, "No saved rigs yet: use SAVE AS");
    EXPECT_FALSE(user->children[0].enabled);
    EXPECT_FALSE(child(menu.root, "Add to setlist")->enabled) << "nothing loaded";
    EXPECT_EQ(child(menu.root, "Add to setlist")->detail, "0 of 6");
    EXPECT_FALSE(child(menu.root, "Clear setlist")->enabled);

    bar.userRigs = { "Alpha", "Beta", "Gamma" };
    bar.kind = RigKind::user;
    bar.name = "beta";
    menu.rebuild();
    // The earlier pointer belongs to the tree before the rebuild.
    user = child(menu.root, "USER");
    EXPECT_EQ(user->detail, "3");
    // Three rigs, a separator and the row for renaming.
    ASSERT_EQ(user->children.size(), 5u);
    EXPECT_TRUE(user->children[3].separator);
    EXPECT_EQ(user->children[4].label, "Rename / delete...");
    EXPECT_FALSE(user->containsCurrent) << "names compare case-sensitively";

    bar.name = "Beta";
    // Adding needs both room and a rig not yet listed. The third case has room, 5 of 6, but
    // already holds the loaded rig; the fourth lacks it but is full.
    const struct
    {
        int entries;
        bool listsLoaded;
        bool enabled;
    } cases[] = { { 0, false, true }, { 5, false, true }, { 5, true, false }, { 6, false, false } };
    for (const auto& c : cases)
    {
        bar.setlist.clear();
        for (int i = 0; i < c.entries; ++i)
            bar.setlist.push_back({ RigKind::factory, i, "rig" });
        // Replaces the last of the factory entries, so the count stays at 5 and only the match
        // with the loaded rig changes.
        if (c.listsLoaded)
            bar.setlist.back() = { RigKind::user, -1, "Beta" };
        menu.rebuild();
        const auto* add = child(menu.root, "Add to setlist");
        EXPECT_EQ(add->enabled, c.enabled) << c.entries << " " << c.listsLoaded;
        EXPECT_EQ(add->detail, juce::String(c.entries) + " of 6");
        EXPECT_EQ(child(menu.root, "Clear setlist")->enabled, c.entries > 0);
    }
    EXPECT_TRUE(child(menu.root, "USER")->containsCurrent);
}

TEST(PresetMenuPanels, CascadeGeometryAndChoosing)
{
    FakeRigBar bar;
    bar.kind = RigKind::factory;
    bar.factoryIndex = defaultFactoryRigIndex();
    PresetMenu menu(bar);
    menu.open(rigBarAnchor, 840);
    ASSERT_EQ(menu.panels.size(), 1u);
    // The anchor ends at 25 + 30 = 55 and the panel starts 4 below it, with the anchor's left edge
    // and width.
    EXPECT_EQ(menu.panels[0].bounds.getPosition(), juce::Point<float>(740.0f, 59.0f));
    EXPECT_EQ(menu.panels[0].bounds.getWidth(), 380.0f);
    EXPECT_EQ(menu.panels[0].headerHeight, 32.0f);

    menu.setHover(0, 0); // FACTORY opens at once, to the left
    ASSERT_EQ(menu.panels.size(), 2u);
    const auto factory = menu.panels[1]; // a copy: the next hover rebuilds the panels
    EXPECT_EQ(factory.headerHeight, 46.0f);
    EXPECT_GE(factory.bounds.getWidth(), 210.0f);
    EXPECT_LE(factory.bounds.getWidth(), 380.0f);
    EXPECT_EQ(factory.bounds.getRight(), 740.0f - 6.0f);
    EXPECT_EQ(factory.rows[0].getY(), menu.panels[0].rows[0].getY()) << "its first row lines up with FACTORY";

    menu.setHover(1, 0); // a category
    ASSERT_EQ(menu.panels.size(), 3u);
    const auto category = menu.panels[2];
    // Example: with the factory panel at x = 354, a category 345 wide would start at 3, too near
    // the edge, so it goes to the right instead, at 734 + 6 = 740, over the root panel.
    const float leftX = factory.bounds.getX() - 6.0f - category.bounds.getWidth();
    EXPECT_EQ(category.bounds.getX(), leftX < 6.0f ? factory.bounds.getRight() + 6.0f : leftX)
        << "to the left, or 6 to the right when the left has no room";
    EXPECT_GE(category.bounds.getY(), 6.0f);
    EXPECT_LE(category.bounds.getBottom(), 840.0f - 22.0f);

    // The open row stays marked; resting on a root leaf closes both submenus.
    EXPECT_EQ(menu.openPath, (std::vector<int> { 0, 0 }));
    menu.setHover(0, 3);
    EXPECT_EQ(menu.panels.size(), 1u);

    // A click on a leaf closes the menu first, then runs the action.
    menu.setHover(0, 1);
    // The hover rests on row 1 while the click lands on row 3, so "saveAs" in the log shows that a
    // click goes by its own position.
    const auto row = menu.panels[0].rows[3].getCentre();
    menu.activateAt(row);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(bar.calls, juce::StringArray { "saveAs" });

    // Outside every panel: closed, nothing chosen; the anchor itself lies outside (4 above).
    menu.open(rigBarAnchor, 840);
    menu.activateAt(rigBarAnchor.getCentre().toFloat());
    EXPECT_FALSE(menu.isVisible());
    // The one call is still the "saveAs" from before.
    EXPECT_EQ(bar.calls.size(), 1);

    // Escape closes; with Shift it does not.
    menu.open(rigBarAnchor, 840);
    EXPECT_FALSE(menu.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(menu.isVisible());
}

TEST(PresetMenuPanels, ALongCategoryScrollsAndCentresTheLoadedRig)
{
    FakeRigBar bar;
    PresetMenu menu(bar);
    menu.open(rigBarAnchor, 300); // short enough that every category scrolls
    menu.setHover(0, 0);
    menu.setHover(1, 0);
    ASSERT_EQ(menu.panels.size(), 3u);
    auto* p = &menu.panels[2];
    ASSERT_TRUE(p->scrollable);
    // The tallest panel allowed: 300 less 6 at the top and 22 at the bottom, which makes 272.
    EXPECT_EQ(p->bounds.getHeight(), std::floor(300.0f - 28.0f));
    EXPECT_EQ(p->bounds.getY(), 6.0f);
    // Between header and list lies a strip 18 high, so with a header of 46 the list would start at
    // 6 + 6 + 46 + 18 = 76.
    EXPECT_EQ(p->listArea.getY(), p->bounds.getY() + 6.0f + p->headerHeight + 18.0f);
    EXPECT_EQ(p->scroll, 0.0f);

    // A click on the lower strip scrolls by 90 and chooses nothing; the wheel by deltaY x 224.
    const float below = p->listArea.getBottom() + 9.0f;
    menu.activateAt({ p->listArea.getCentreX(), below });
    p = &menu.panels[2];
    // A list with less than 90 left to scroll stops at its end.
    EXPECT_EQ(p->scroll, juce::jmin(90.0f, p->maxScroll));
    EXPECT_TRUE(bar.calls.isEmpty());
    EXPECT_TRUE(menu.isVisible());

    // Reopening with a rig of that category loaded centres its row as far as clamping allows.
    const auto& category = menu.panels[1].item->children[0];
    const int last = int(category.children.size()) - 1;
    bar.kind = RigKind::factory;
    // The index is read before the menu opens again, since the category refers to an item of the
    // tree in use until then.
    bar.factoryIndex = findFactoryRigIndex(category.children[size_t(last)].label);
    menu.open(rigBarAnchor, 300);
    menu.setHover(0, 0);
    menu.setHover(1, 0);
    // Centring the last row would need more scroll than there is, so clamping leaves exactly the
    // maximum.
    EXPECT_EQ(menu.panels[2].scroll, menu.panels[2].maxScroll);
}

TEST(PresetMenuPanels, PaintsTheCascadeHeadless)
{
    FakeRigBar bar;
    bar.kind = RigKind::factory;
    bar.factoryIndex = defaultFactoryRigIndex();
    PresetMenu menu(bar);
    menu.open(rigBarAnchor, 840);
    menu.setHover(0, 0);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(menu, scale);
        // The sample point is given in menu coordinates together with the scale, so both passes
        // test the same spot, 3 above the panel's lower edge.
        const auto bodyPixel = test::pixelAt(image, scale, 1000.0f, menu.panels[0].bounds.getBottom() - 3.0f);
        EXPECT_LT(bodyPixel.getBrightness(), 0.12f) << "the dark panel body";
        // The open FACTORY row carries the stronger amber highlight.
        const auto rowPixel = test::pixelAt(image, scale, 1100.0f, menu.panels[0].rows[0].getCentreY());
        // In a neutral grey red and blue are equal, so a lead of more than 10 shows a warm tint
        // and not just a lighter row.
        EXPECT_GT(rowPixel.getRed(), rowPixel.getBlue() + 10) << "amber tint";
        if (scale == 1.0f)
            test::writeShot(image, "preset-menu.png");
    }
}
