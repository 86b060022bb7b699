// The preset menu's item tree, its panel layout and its pointer, touch, wheel and key input.
#include "ui/widgets/PresetMenu.h"

#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"

namespace virn::ui
{

// The place in this array is the category number: rebuild() files a rig under the entry that
// factoryRigCategory() points to, so reordering the names relabels the rigs.
const char* const presetMenuCategories[4] = { "CLEAN", "CRUNCH", "CHUG", "BASS" };

namespace
{
juce::Font titleFont() { return juce::Font(10.5f, juce::Font::bold).withExtraKerningFactor(0.22f); }
juce::Font subtitleFont() { return juce::Font(11.0f); }
juce::Font rowFont(bool submenu) { return juce::Font(13.0f, submenu ? juce::Font::bold : juce::Font::plain); }
juce::Font detailFont() { return juce::Font(9.5f, juce::Font::bold).withExtraKerningFactor(0.08f); }

// The one source of row heights: the panel size, the starting scroll and the row rectangles have
// to agree on it.
float heightOf(const PresetMenu::Item& item)
{
    return item.separator ? PresetMenu::separatorHeight : PresetMenu::rowHeight;
}

PresetMenu::Item separatorItem()
{
    PresetMenu::Item s;
    s.separator = true;
    return s;
}

PresetMenu::Item actionItem(const juce::String& label, std::function<void()> action)
{
    PresetMenu::Item item;
    item.label = label;
    item.action = std::move(action);
    return item;
}
} // namespace

// Fallback for a host that knows names only. The empty file makes rebuild() match the loaded rig
// by name alone and is what loadUserFile() then receives.
std::vector<PresetFileEntry> PresetMenuHost::userRigFiles()
{
    std::vector<PresetFileEntry> rigs;
    for (const auto& name : userRigNames())
        rigs.push_back({ name, {} });
    return rigs;
}

PresetMenu::PresetMenu(PresetMenuHost& h) : host(h)
{
    setInterceptsMouseClicks(true, true);
    setWantsKeyboardFocus(true);
    setVisible(false);
}

PresetMenu::~PresetMenu() { stopTimer(); }

// Builds the tree from the host's answers at this moment; later changes show at the next open().
// Panels and scrollOffsets hold pointers into the tree, so after a rebuild the offsets must be
// cleared and the panels laid out again.
void PresetMenu::rebuild()
{
    root = Item();
    root.title = "PRESETS";
    const auto kind = host.loadedKind();
    const int factoryIndex = host.loadedFactoryIndex();
    const auto loadedName = host.loadedName();

    const auto& table = factoryRigs();
    Item factory;
    factory.label = factory.title = "FACTORY";
    factory.hasSubmenu = true;
    factory.subtitle = juce::String(int(table.size())) + " rigs";
    factory.detail = juce::String(int(table.size()));

    Item categories[4];
    for (int c = 0; c < 4; ++c)
    {
        categories[c].label = presetMenuCategories[c];
        categories[c].hasSubmenu = true;
        categories[c].title = juce::String("FACTORY  /  ") + presetMenuCategories[c];
    }
    // Two passes feed the same four lists, so within a category the rigs of the false pass come
    // before those of the true pass.
    for (const bool bass : { false, true })
    {
        std::vector<int> order;
        factoryRigMenuOrder(order, bass);
        for (const int n : order)
        {
            // Indices outside the table are skipped, since the name is read from it next.
            if (n < 0 || size_t(n) >= table.size())
                continue;
            Item rig;
            rig.label = table[size_t(n)].name;
            rig.current = kind == RigKind::factory && factoryIndex == n;
            rig.action = [this, n] { host.loadFactory(n); };
            // Clamped so that an unexpected category still lands in the array: 7 would go under
            // BASS.
            categories[juce::jlimit(0, 3, factoryRigCategory(n))].children.push_back(std::move(rig));
        }
    }
    for (auto& category : categories)
    {
        category.detail = juce::String(int(category.children.size()));
        // Empty categories are left out, so a row's place under FACTORY need not be its category
        // number.
        if (category.children.empty())
            continue;
        for (const auto& child : category.children)
            category.containsCurrent = category.containsCurrent || child.current;
        // The mark is passed up before the move below, which leaves the category's contents
        // unspecified.
        factory.containsCurrent = factory.containsCurrent || category.containsCurrent;
        factory.children.push_back(std::move(category));
    }
    root.children.push_back(std::move(factory));

    Item user;
    user.label = user.title = "USER";
    user.hasSubmenu = true;
    user.subtitle = "Your saved rigs";
    const auto rigs = host.userRigFiles();
    const auto loadedFile = host.loadedFile();
    for (const auto& entry : rigs)
    {
        Item rig;
        rig.label = entry.name;
        // Two files that store one name are two rigs: each row shows its file.
        if (entry.file != juce::File() && presetNameShared(rigs, entry.name))
            rig.detail = entry.file.getFileName();
        // The name must match, and the file too when both are known. With two files that store
        // "Lead", a known loaded file marks its own row; an unknown one marks both.
        rig.current = kind == RigKind::user && loadedName == entry.name
                      && (entry.file == juce::File() || loadedFile == juce::File() || loadedFile == entry.file);
        // entry is captured by value, because the list it comes from ends with this function.
        rig.action = [this, entry] { host.loadUserFile(entry.name, entry.file); };
        user.containsCurrent = user.containsCurrent || rig.current;
        user.children.push_back(std::move(rig));
    }
    if (rigs.empty())
    {
        Item none;
        none.label = "No saved rigs yet: use SAVE AS";
        none.enabled = false;
        user.children.push_back(std::move(none));
    }
    else
    {
        user.children.push_back(separatorItem());
        user.children.push_back(actionItem("Rename / delete...", [this] { host.showManageMenu(); }));
    }
    // Counts the rigs, not the children, which also hold the placeholder or the separator and the
    // manage row.
    user.detail = juce::String(int(rigs.size()));
    root.children.push_back(std::move(user));

    root.children.push_back(separatorItem());
    root.children.push_back(actionItem("Save current rig as...", [this] { host.saveAs(); }));

    const auto setlist = host.readSetlist();
    auto add = actionItem("Add to setlist", [this] {
        if (host.addCurrentToSetlist())
            host.repaintRigBar();
    });
    add.detail = juce::String(int(setlist.size())) + " of " + juce::String(maxSetlistEntries);
    bool listed = false;
    // A factory rig is recognised by its index, a user rig by its name.
    for (const auto& entry : setlist)
        listed = listed
                 || (entry.kind == kind
                     && ((kind == RigKind::factory && entry.factoryIndex == factoryIndex)
                         || (kind == RigKind::user && entry.name == loadedName)));
    // At most one less than the limit means there is room for one more. The rig bar checks for
    // itself when the row is clicked.
    add.enabled = kind != RigKind::none && int(setlist.size()) <= maxSetlistEntries - 1 && !listed;
    root.children.push_back(std::move(add));
    root.children.push_back(actionItem("Edit setlist...", [this] { host.showSetlistEditor(); }));
    auto clear = actionItem("Clear setlist", [this] { host.clearSetlist(); });
    clear.enabled = !setlist.empty();
    root.children.push_back(std::move(clear));
    root.children.push_back(actionItem("Show rigs folder", [this] {
        auto folder = host.userRigsFolder();
        // The folder may not exist yet, and is created so that there is something to reveal.
        if (!folder.isDirectory())
            folder.createDirectory();
        host.revealRigsFolder(folder);
    }));
}

float PresetMenu::panelWidthFor(const Item& item) const
{
    float w = titleFont().getStringWidthFloat(item.title) + 36.0f;
    if (item.subtitle.isNotEmpty())
        w = juce::jmax(w, subtitleFont().getStringWidthFloat(item.subtitle) + 36.0f);
    for (const auto& child : item.children)
    {
        if (child.separator)
            continue;
        // Label, the space before it, a gap and the space after it: a 100 px label needs 100 + 18
        // + 22 + 26 = 166 px as a plain row and 100 + 40 + 22 + 22 = 184 px, before the bold
        // font's extra width, as a submenu.
        float row =
            rowFont(child.hasSubmenu).getStringWidthFloat(child.label) + (child.hasSubmenu ? 40.0f : 18.0f) + 22.0f;
        if (child.detail.isNotEmpty())
            row += detailFont().getStringWidthFloat(child.detail) + 12.0f;
        row += child.hasSubmenu ? 22.0f : 26.0f;
        w = juce::jmax(w, row);
    }
    return std::ceil(juce::jlimit(minPanelWidth, maxPanelWidth, w));
}

// Walks openPath from the root: panel k shows the item reached after k steps. All panels are made
// anew, so no reference into panels survives a call.
void PresetMenu::layoutPanels()
{
    panels.clear();
    const float usable = float(getHeight()) - bottomKeepOut;
    const Item* item = &root;
    for (size_t k = 0;; ++k)
    {
        Panel p;
        p.item = item;
        p.headerHeight = item->subtitle.isNotEmpty() ? headerWithSubtitle : headerPlain;
        float content = 0.0f;
        for (const auto& child : item->children)
            content += heightOf(child);
        float height = p.headerHeight + margin + content + margin;
        // A list too tall for the space above bottomKeepOut is cut to fit and becomes scrollable.
        if (height > usable - margin)
        {
            p.scrollable = true;
            height = std::floor(usable - margin);
        }
        float x, width;
        float desiredTop;
        if (k == 0)
        {
            x = float(anchor.getX());
            width = float(anchor.getWidth());
            desiredTop = float(anchor.getBottom()) + 4.0f;
        }
        else
        {
            const auto& parent = panels[k - 1];
            width = panelWidthFor(*item);
            x = parent.bounds.getX() - margin - width;
            // Submenus open to the left of their parent and move to its right when the left has no
            // room.
            if (x < margin)
                x = parent.bounds.getRight() + margin;
            // Puts the submenu's first row level with the row that opened it: the margin and
            // header added back below give that row's top again.
            desiredTop = parent.rows[size_t(openPath[k - 1])].getY() - margin - p.headerHeight;
        }
        // The height was capped at usable - margin, so the panel can keep both the top margin and
        // the bottom limit.
        const float top = juce::jmax(margin, juce::jmin(desiredTop, usable - height));
        p.bounds = { x, top, width, height };
        p.listArea = { x, top + margin + p.headerHeight, width, height - 2.0f * margin - p.headerHeight };
        if (p.scrollable)
        {
            // The arrow strips come off both ends of the list; the limit at 0 covers a window too
            // low for them.
            p.listArea = { x, p.listArea.getY() + arrowStrip, width,
                           juce::jmax(0.0f, p.listArea.getHeight() - 2.0f * arrowStrip) };
            p.maxScroll = juce::jmax(0.0f, content - p.listArea.getHeight());
        }
        auto found = scrollOffsets.find(item);
        // The first time an item's panel is shown after open(), its list starts with the current
        // row, or the submenu holding it, in the middle.
        if (found == scrollOffsets.end())
        {
            float initial = 0.0f, above = 0.0f;
            for (const auto& child : item->children)
            {
                if (!child.separator && (child.current || (child.hasSubmenu && child.containsCurrent)))
                {
                    initial = above - (p.listArea.getHeight() - rowHeight) / 2.0f;
                    break;
                }
                above += heightOf(child);
            }
            found = scrollOffsets.emplace(item, initial).first;
        }
        // The starting value may be negative for a row near the top, or past the end for one near
        // the bottom. The clamped value is stored back, so the next scroll starts from what is
        // shown.
        p.scroll = p.scrollable ? juce::jlimit(0.0f, p.maxScroll, found->second) : 0.0f;
        found->second = p.scroll;
        float y = p.listArea.getY() - p.scroll;
        for (const auto& child : item->children)
        {
            // Separators get a rectangle too, which keeps row numbers equal to child numbers. Rows
            // scrolled out of view keep theirs, so a hit must also lie inside listArea.
            p.rows.emplace_back(x + rowInset, y, width - 2.0f * rowInset, heightOf(child));
            y += heightOf(child);
        }
        panels.push_back(std::move(p));

        if (k < openPath.size() && openPath[k] >= 0 && size_t(openPath[k]) < item->children.size()
            && item->children[size_t(openPath[k])].hasSubmenu)
        {
            item = &item->children[size_t(openPath[k])];
            continue;
        }
        // Drops steps that lead nowhere, leaving one step fewer in openPath than there are panels.
        openPath.resize(k);
        return;
    }
}

void PresetMenu::open(juce::Rectangle<int> anchorArea, int logicalHeight)
{
    // The bounds come first because layoutPanels() reads the height, and the old path and offsets
    // must go before it runs, as they belong to the former tree.
    setBounds(0, 0, 1280, logicalHeight);
    anchor = anchorArea;
    rebuild();
    openPath.clear();
    scrollOffsets.clear();
    hoverPanel = hoverRow = -1;
    autoScrollPanel = -1;
    autoScrollDir = 0;
    touchActive = touchScrolled = false;
    layoutPanels();
    setVisible(true);
    toFront(true);
    grabKeyboardFocus();
    repaint();
}

void PresetMenu::close()
{
    stopTimer();
    setVisible(false);
    openPath.clear();
    scrollOffsets.clear();
}

bool PresetMenu::findRow(juce::Point<float> p, int& panel, int& row) const
{
    // Searched from the deepest panel back, so where panels overlap the submenu wins over its
    // parent.
    for (int k = int(panels.size()); --k >= 0;)
    {
        const auto& candidate = panels[size_t(k)];
        if (!candidate.bounds.contains(p))
            continue;
        panel = k;
        // Row -1 with a true result means the point is on a header, a margin, an arrow strip or
        // another part without a row.
        row = -1;
        if (candidate.listArea.contains(p))
            for (size_t r = 0; r < candidate.rows.size(); ++r)
                if (candidate.rows[r].contains(p))
                    row = int(r);
        return true;
    }
    return false;
}

void PresetMenu::setHover(int p, int r)
{
    if (p < 0 || size_t(p) >= panels.size() || r < 0 || size_t(r) >= panels[size_t(p)].item->children.size())
        return;
    const auto& item = panels[size_t(p)].item->children[size_t(r)];
    hoverPanel = p;
    // Such a row takes no highlight, and the submenus already open stay open.
    if (item.separator || !item.enabled)
    {
        hoverRow = -1;
        repaint();
        return;
    }
    hoverRow = r;
    // Keeps the steps above panel p and drops the deeper ones. With the path {0, 2}, moving to
    // submenu row 1 of the first panel gives {1}; a plain row there gives an empty path.
    std::vector<int> path(openPath.begin(), openPath.begin() + std::min(size_t(p), openPath.size()));
    if (item.hasSubmenu)
        path.push_back(r);
    if (path != openPath)
    {
        openPath = std::move(path);
        layoutPanels();
    }
    repaint();
}

void PresetMenu::scrollPanel(int panel, float newOffset)
{
    auto& p = panels[size_t(panel)];
    const float clamped = juce::jlimit(0.0f, p.maxScroll, newOffset);
    if (clamped == p.scroll)
        return;
    // Stored before the layout, which reads the offset from this map. The layout also refills
    // panels, so p must not be used after it.
    scrollOffsets[p.item] = clamped;
    layoutPanels();
    repaint();
}

void PresetMenu::activateAt(juce::Point<float> point)
{
    int panel = -1, row = -1;
    if (!findRow(point, panel, row))
    {
        close();
        return;
    }
    const auto& p = panels[size_t(panel)];
    const float listTop = p.listArea.getY(), listBottom = p.listArea.getBottom();
    // The strips lie just outside listArea, so no row is found there. A point exactly at listTop
    // already belongs to the rows.
    if (p.scrollable && point.y >= listTop - arrowStrip && point.y < listTop)
    {
        scrollPanel(panel, p.scroll - arrowClickStep);
        return;
    }
    if (p.scrollable && point.y >= listBottom && point.y < listBottom + arrowStrip)
    {
        scrollPanel(panel, p.scroll + arrowClickStep);
        return;
    }
    if (row < 0)
        return;
    const auto& item = p.item->children[size_t(row)];
    if (item.separator || !item.enabled)
        return;
    // Opens the submenu on a tap as well, where no pointer movement came before.
    if (item.hasSubmenu)
    {
        setHover(panel, row);
        return;
    }
    auto action = item.action; // the tree goes with the next rebuild; keep a copy
    // Closed before the action runs, so an action that opens something of its own does not have it
    // hidden or lose the focus to the menu.
    close();
    if (action)
        action();
}

void PresetMenu::pointerMoved(juce::Point<float> point)
{
    int panel = -1, row = -1;
    const bool inPanel = findRow(point, panel, row);
    // Cleared on each move, so automatic scrolling lasts only while the pointer is over a strip.
    autoScrollPanel = -1;
    autoScrollDir = 0;
    if (inPanel && panels[size_t(panel)].scrollable)
    {
        const auto& list = panels[size_t(panel)].listArea;
        if (point.y >= list.getY() - arrowStrip && point.y < list.getY())
            autoScrollDir = -1;
        else if (point.y >= list.getBottom() && point.y < list.getBottom() + arrowStrip)
            autoScrollDir = 1;
        if (autoScrollDir != 0)
            autoScrollPanel = panel;
    }
    if (autoScrollDir != 0)
    {
        // A running timer is not started again: that would put off its next tick with every small
        // movement.
        if (!isTimerRunning())
            startTimerHz(60);
    }
    else
        stopTimer();
    if (inPanel && row >= 0)
        setHover(panel, row);
    else if (hoverRow != -1)
    {
        // Only the highlight goes. The submenus stay open, so the pointer can cross the gap
        // between two panels.
        hoverRow = -1;
        repaint();
    }
}

void PresetMenu::mouseMove(const juce::MouseEvent& e) { pointerMoved(e.position); }

void PresetMenu::mouseExit(const juce::MouseEvent&)
{
    hoverPanel = hoverRow = -1;
    repaint();
}

void PresetMenu::mouseDown(const juce::MouseEvent& e)
{
    // A mouse acts on the press. A touch waits for the release, because it may turn into a scroll.
    if (!e.source.isTouch())
    {
        activateAt(e.position);
        return;
    }
    int panel = -1, row = -1;
    if (!findRow(e.position, panel, row))
    {
        close();
        return;
    }
    touchActive = true;
    touchScrolled = false;
    touchPanel = panel;
    touchStart = e.position;
    touchStartScroll = panels[size_t(panel)].scroll;
}

void PresetMenu::mouseDrag(const juce::MouseEvent& e)
{
    if (!touchActive || touchPanel < 0 || size_t(touchPanel) >= panels.size())
        return;
    const float dy = e.position.y - touchStart.y;
    const auto& p = panels[size_t(touchPanel)];
    // Movement up to touchSlop still counts as a tap. Once past it the touch stays a scroll, even
    // if the finger returns to where it began.
    if (!touchScrolled && std::abs(dy) > touchSlop && p.scrollable)
    {
        touchScrolled = true;
        hoverRow = -1;
    }
    if (touchScrolled && p.scrollable)
        scrollPanel(touchPanel, touchStartScroll - dy);
}

void PresetMenu::mouseUp(const juce::MouseEvent&)
{
    if (!touchActive)
        return;
    touchActive = false;
    // A tap counts where the finger went down, not where it was lifted.
    if (!touchScrolled)
        activateAt(touchStart);
    touchScrolled = false;
}

void PresetMenu::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    int panel = -1, row = -1;
    if (!findRow(e.position, panel, row) || !panels[size_t(panel)].scrollable)
        return;
    scrollPanel(panel, panels[size_t(panel)].scroll - wheel.deltaY * wheelStep);
    // The rows have moved under a resting pointer, so the row is looked up again. It is set
    // directly, not through setHover(), to leave the open panels as they are.
    if (findRow(e.position, panel, row) && row >= 0 && !panels[size_t(panel)].item->children[size_t(row)].hasSubmenu)
    {
        hoverPanel = panel;
        hoverRow = row;
        repaint();
    }
}

bool PresetMenu::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        close();
        return true;
    }
    return false;
}

void PresetMenu::timerCallback()
{
    // The panels may have changed since the pointer last moved, so the index is checked on each
    // tick.
    if (autoScrollPanel < 0 || size_t(autoScrollPanel) >= panels.size() || autoScrollDir == 0)
    {
        stopTimer();
        return;
    }
    const float before = panels[size_t(autoScrollPanel)].scroll;
    if (panels[size_t(autoScrollPanel)].scrollable)
        scrollPanel(autoScrollPanel, before + hoverScrollStep * float(autoScrollDir));
    // No change means the list has reached its end. The panel is indexed afresh here because
    // scrollPanel() refills the vector.
    if (panels[size_t(autoScrollPanel)].scroll == before)
        stopTimer();
}

} // namespace virn::ui
