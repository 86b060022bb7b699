/*
 * Shows the current preset with its step and save keys, and a folding menu of factory and user
 * presets. Mouse positions become a zone number in the bar or a row index in the menu, and these
 * become calls on the page, which holds the preset state. The two components keep only view state
 * such as hover, press, folding and scroll. The menu works on a flat list of rows built in
 * advance, so it has to be rebuilt when the names or the current preset change.
 */
#include "ui/pages/eq/TenPresetBar.h"

#include "ui/look/AssetImages.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/eq/TenKey.h"
#include "ui/pages/eq/TenPresets.h"

#include <cmath>

namespace virn::ui
{

// Both ends of each range are inclusive, and they mirror the rectangles in TenPresetBar::paint:
// the key drawn at 314 with a width of 28 answers from 314 to 341. Points in the gaps, such as x =
// 28 or 345, give 0, as does anything above or below the bar. Move a key in one place and the
// other must follow.
int tenBarZoneAt(juce::Point<int> p)
{
    if (p.y < 0 || p.y > 27)
        return 0;
    struct Zone
    {
        int from, to, zone;
    };
    static const Zone zones[] = { { 0, 27, 1 }, { 30, 313, 2 }, { 314, 341, 3 }, { 352, 435, 4 }, { 444, 563, 5 } };
    for (const auto& z : zones)
        if (p.x >= z.from && p.x <= z.to)
            return z.zone;
    return 0;
}

// Zone 0 and the -1 used for no hover fall through to an empty text.
juce::String tenBarZoneTooltip(int zone)
{
    switch (zone)
    {
    case 1:
        return "Previous VIRN TEN preset";
    case 2:
        return "FACTORY / USER presets";
    case 3:
        return "Next VIRN TEN preset";
    case 4:
        return "Save this user preset";
    case 5:
        return "Save as a new user preset";
    default:
        return {};
    }
}

TenPresetBar::TenPresetBar(EqPage& owner) : page(owner) {}

// Takes the zone numbers of tenBarZoneAt; a number without a key does nothing.
void TenPresetBar::activate(int zone)
{
    switch (zone)
    {
    case 1:
        page.stepTenPreset(-1);
        break;
    case 2:
        // Works as a toggle: a menu that is missing or hidden is opened, a visible one is closed.
        page.showTenPresetMenu(page.tenPresetMenu == nullptr || !page.tenPresetMenu->isVisible());
        break;
    case 3:
        page.stepTenPreset(1);
        break;
    case 4:
        page.tenSave(false);
        break;
    case 5:
        page.tenSave(true);
        break;
    default:
        break;
    }
}

void TenPresetBar::mouseMove(const juce::MouseEvent& e)
{
    hoverZone = tenBarZoneAt(e.getPosition());
    setTooltip(tenBarZoneTooltip(hoverZone));
    repaint();
}

// Entering sets the hover zone and tooltip at once, without waiting for the first move.
void TenPresetBar::mouseEnter(const juce::MouseEvent& e) { mouseMove(e); }

void TenPresetBar::mouseExit(const juce::MouseEvent&)
{
    hoverZone = -1;
    // Clearing the press as well keeps a key from staying drawn as sunk.
    pressedZone = -1;
    setTooltip({});
    repaint();
}

void TenPresetBar::mouseDown(const juce::MouseEvent& e)
{
    pressedZone = tenBarZoneAt(e.getPosition());
    repaint();
}

// A key fires on release, and only if the press began in the same zone, so sliding off it cancels
// the click. A press and release in a gap match too, which is why zone 0 is ruled out.
void TenPresetBar::mouseUp(const juce::MouseEvent& e)
{
    const int z = tenBarZoneAt(e.getPosition());
    // Copied and cleared before activate runs, so the key is already up whatever the page does in
    // response.
    const int pressed = pressedZone;
    pressedZone = -1;
    repaint();
    if (z != 0 && z == pressed)
        activate(z);
}

void TenPresetBar::paint(juce::Graphics& g)
{
    // direction is 1 for an arrow pointing left and -1 for one pointing right, since the tip lies
    // at c - 5 * direction. A pressed arrow moves by the 1.2 px that drawTenKey sinks the key.
    auto arrowKey = [&](juce::Rectangle<float> r, bool pressed, float direction) {
        drawTenKey(g, r, {}, {}, pressed, -1, false);
        const float c = r.getCentreX();
        const float d = r.getCentreY() + (pressed ? 1.2f : 0.0f);
        juce::Path t;
        t.addTriangle(c + 2.0f * direction, d - 7.0f, c + 2.0f * direction, d + 7.0f, c - 5.0f * direction, d);
        g.setColour(juce::Colour(0xffe6e7ea));
        g.fillPath(t);
    };
    arrowKey({ 0, 0, 28, 28 }, pressedZone == 1, 1.0f);
    arrowKey({ 314, 0, 28, 28 }, pressedZone == 3, -1.0f);
    drawTenKey(g, { 352, 0, 84, 28 }, {}, "SAVE", pressedZone == 4, -1, false);
    drawTenKey(g, { 444, 0, 120, 28 }, {}, "SAVE AS", pressedZone == 5, -1, false);

    drawNineSlice(g, getAssetImage("well"), { 30, 0, 284, 28 }, 22, 7.0f);

    const auto label = page.tenPresetLabel();
    const bool edited = page.tenPresetEdited();
    const auto bright = tencolour::light.withAlpha(static_cast<juce::uint8>(0xf2));
    // Must have the same height and spacing as the label's drawTenText call, because the label is
    // measured with it to place the EDITED mark.
    const juce::Font font = juce::Font(11.0f, juce::Font::bold).withExtraKerningFactor(0.08f);
    // The label TEN PRESETS is treated as the text for no preset: it is grey and never marked as
    // edited.
    if (edited && label != "TEN PRESETS")
    {
        // The 2 px of slack keep a label that fits from being shortened by rounding. At the limit
        // of 190 the mark starts at x = 236 and still has 50 px.
        const float lw = juce::jlimit(0.0f, 190.0f, std::ceil(font.getStringWidthFloat(label) + 2.0f));
        drawTenText(g, label, { 40, 0, lw, 28 }, 11.0f, 0.08f, bright, juce::Justification::centredLeft);
        // The label starts at 40, so this leaves 6 px between it and the mark.
        const float x = lw + 46.0f;
        drawTenText(g, "EDITED", { x, 0, juce::jmax(juce::jmax(288.0f - x, 0.0f) - 2.0f, 0.0f), 28 }, 9.5f, 0.16f,
                    tencolour::amber, juce::Justification::centredLeft);
    }
    else
    {
        drawTenText(g, label, { 40, 0, 248, 28 }, 11.0f, 0.08f, label == "TEN PRESETS" ? tencolour::midGrey : bright,
                    juce::Justification::centredLeft);
    }

    juce::Path down;
    down.addTriangle(297.5f, 11.8f, 306.5f, 11.8f, 302.0f, 17.2f);
    g.setColour(tencolour::midGrey);
    g.fillPath(down);

    if (hoverZone == 2)
    {
        g.setColour(tencolour::amber.withAlpha(static_cast<juce::uint8>(0x2e)));
        g.drawRoundedRectangle({ 32, 2, 280, 24 }, 5.0f, 1.0f);
    }
}

//==============================================================================
std::vector<TenMenuRow> buildTenMenuRows(bool factoryOpen, bool userOpen, const juce::StringArray& userNames,
                                         bool userPresetCurrent)
{
    // A row's index points into the factory table or into userNames, depending on its kind. With
    // both groups closed only the headers are listed; the user group opened without any names adds
    // one row of index -1, which the menu shows but does not load.
    std::vector<TenMenuRow> rows;
    rows.push_back({ TenMenuRow::factoryHeader, 0, "FACTORY" });
    if (factoryOpen)
        for (int i = 0; i < numTenFactoryPresets; ++i)
            rows.push_back({ TenMenuRow::factoryPreset, i, tenFactoryPresets[i].name });
    rows.push_back({ TenMenuRow::userHeader, 0, "USER" });
    if (userOpen)
    {
        for (int i = 0; i < userNames.size(); ++i)
            rows.push_back({ TenMenuRow::userPreset, i, userNames[i] });
        if (userNames.isEmpty())
            rows.push_back({ TenMenuRow::userPreset, -1, "None yet: save one" });
    }
    // These rows act on the current user preset, so they depend on it and not on whether the user
    // group is open. 0x2026 is the ellipsis character.
    if (userPresetCurrent)
    {
        rows.push_back({ TenMenuRow::renameRow, 0, juce::String("RENAME") + juce::String::charToString(0x2026) });
        rows.push_back({ TenMenuRow::deleteRow, 0, juce::String("DELETE") + juce::String::charToString(0x2026) });
    }
    return rows;
}

TenPresetMenu::TenPresetMenu(EqPage& owner) : page(owner) {}

// Copies the names and builds the rows from that copy, so the indices in rows and userNames always
// belong together.
void TenPresetMenu::rebuildRows()
{
    userNames = page.knownUserPresets;
    rows = buildTenMenuRows(factoryOpen, userOpen, userNames,
                            page.tenPresetKind == 2 && page.tenUserPresetName.isNotEmpty());
    // Closing a group can leave fewer rows than the scroll position assumes. The limit must follow
    // the new rows, because maxScroll reads their number.
    scrollRow = juce::jlimit(0, maxScroll(), scrollRow);
    // The height follows the rows, with 10 px below the last one, but stays between 80 and
    // maxHeight; a longer list scrolls.
    const int h = juce::jlimit(80, maxHeight, static_cast<int>(rows.size()) * rowHeight + top + 10);
    setSize(width, h);
    repaint();
}

// Zero when all rows fit, which also switches off the scroll mark in paint.
int TenPresetMenu::maxScroll() const { return juce::jmax(0, static_cast<int>(rows.size()) - visibleRowsMax); }

void TenPresetMenu::scrollBy(int delta)
{
    const int next = juce::jlimit(0, maxScroll(), scrollRow + delta);
    if (next != scrollRow)
    {
        scrollRow = next;
        // Another row now lies under the pointer, so the highlight goes until the mouse moves
        // again.
        hoverRow = -1;
        repaint();
    }
}

// Gives an index into rows, scrolling included, or -1 for the title area, the space after the last
// row and points outside the menu.
int TenPresetMenu::rowAt(juce::Point<float> p) const
{
    if (!getLocalBounds().toFloat().contains(p))
        return -1;
    // Rounded down rather than cut: a point just above the first row gives -0.1, which must become
    // -1 and not row 0.
    const int r = static_cast<int>(std::floor((p.y - top) / rowHeight));
    if (r < 0 || r >= visibleRowsMax)
        return -1;
    const int absolute = r + scrollRow;
    return absolute < static_cast<int>(rows.size()) ? absolute : -1;
}

void TenPresetMenu::activateRow(int r)
{
    if (r < 0 || r >= static_cast<int>(rows.size()))
        return;
    // A copy, because rebuildRows replaces the rows while this one is still in use.
    const auto row = rows[size_t(r)];
    switch (row.kind)
    {
    // The headers fold their group and leave the menu open; the working rows close it.
    case TenMenuRow::factoryHeader:
        factoryOpen = !factoryOpen;
        rebuildRows();
        break;
    case TenMenuRow::userHeader:
        userOpen = !userOpen;
        rebuildRows();
        break;
    case TenMenuRow::factoryPreset:
        page.loadTenFactoryPreset(row.index);
        page.showTenPresetMenu(false);
        break;
    case TenMenuRow::userPreset:
        // The row that stands for an empty list has index -1 and stops here, so clicking it leaves
        // the menu open.
        if (row.index >= 0 && row.index < userNames.size())
        {
            page.loadTenUserPreset(userNames[row.index]);
            page.showTenPresetMenu(false);
        }
        break;
    case TenMenuRow::renameRow:
        page.showTenPresetMenu(false);
        page.tenRename();
        break;
    case TenMenuRow::deleteRow:
        page.showTenPresetMenu(false);
        page.tenDelete();
        break;
    default:
        break;
    }
}

void TenPresetMenu::mouseMove(const juce::MouseEvent& e)
{
    const int last = static_cast<int>(rows.size()) - 1;
    const int r = juce::jlimit(-1, juce::jmin(last, scrollRow + visibleRowsMax - 1),
                               static_cast<int>(std::floor((e.position.y - top) / rowHeight)) + scrollRow);
    // Over the title the sum falls below the first shown row. With scrollRow at 5 it gives 4 or
    // less, a row scrolled out of view, and so counts as no hover.
    const int h = r < scrollRow ? -1 : r;
    if (h != hoverRow)
    {
        hoverRow = h;
        repaint();
    }
}

void TenPresetMenu::mouseExit(const juce::MouseEvent&)
{
    hoverRow = -1;
    repaint();
}

// A release off the rows gives -1, which activateRow ignores.
void TenPresetMenu::mouseUp(const juce::MouseEvent& e) { activateRow(rowAt(e.position)); }

void TenPresetMenu::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One notch of a mouse wheel is about 0.23 of JUCE's delta; three rows per notch.
    wheelCarry -= wheel.deltaY * 13.0f;
    // Whole rows are taken out and the fraction is kept for the next event, so small trackpad
    // steps add up. Two notches of -2.99 move 2 rows and then 3, with -0.98 carried on.
    const int whole = static_cast<int>(wheelCarry);
    wheelCarry -= static_cast<float>(whole);
    scrollBy(whole);
}

void TenPresetMenu::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // Three faint layers of different size add up to a soft shadow, so they have to come before
    // the opaque-looking body.
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x1a)));
    g.fillRoundedRectangle({ -4, 1, juce::jmax(0.0f, w + 8), juce::jmax(0.0f, h + 8) }, 11.0f);
    g.fillRoundedRectangle({ -2, 2, juce::jmax(0.0f, w + 4), juce::jmax(0.0f, h + 4) }, 10.0f);
    g.fillRoundedRectangle({ 0, 3, w, h }, 9.0f);
    g.setColour(juce::Colour(0xf6121215));
    g.fillRoundedRectangle({ 0, 0, w, h }, 8.0f);
    g.setColour(juce::Colour(0xff34343c));
    g.drawRoundedRectangle({ 0.5f, 0.5f, w - 1, h - 1 }, 8.0f, 1.0f);
    g.setColour(tencolour::amber.withAlpha(static_cast<juce::uint8>(0x8c)));
    g.fillRect(juce::Rectangle<float>(10, 0.5f, w - 20, 1));
    drawTenText(g, "PRESETS", { 18, 8, w - 36, 24 }, 10.5f, 0.22f,
                tencolour::amber.withAlpha(static_cast<juce::uint8>(0xeb)), juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff2a2a30));
    g.fillRect(juce::Rectangle<float>(10, 36, w - 20, 1));

    // Keeps the rows out of the title area; the state is restored when the method returns.
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(0, top, getWidth(), juce::jmax(0, getHeight() - top));
    // One row more than visibleRowsMax is drawn, to fill a strip at the bottom too low for a full
    // row.
    const int last = juce::jmin(static_cast<int>(rows.size()), scrollRow + visibleRowsMax + 1);
    for (int r = scrollRow; r < last; ++r)
    {
        const auto& row = rows[size_t(r)];
        const float y = static_cast<float>(top + rowHeight * (r - scrollRow));
        const float cy = y + 11.0f;
        const bool hovered = r == hoverRow;
        // A factory preset is recognised by its index, a user preset by its name. The test for
        // index >= 0 keeps the placeholder row from ever being marked.
        const bool current =
            (row.kind == TenMenuRow::factoryPreset && page.tenPresetKind == 1 && row.index == page.tenFactoryIndex)
            || (row.kind == TenMenuRow::userPreset && row.index >= 0 && page.tenPresetKind == 2
                && row.label == page.tenUserPresetName);
        if (hovered || current)
        {
            g.setColour(tencolour::amber.withAlpha(static_cast<juce::uint8>(hovered ? 0x29 : 0x1a)));
            g.fillRoundedRectangle({ 8, y + 1, juce::jmax(w - 16, 0.0f), 20 }, 5.0f);
        }
        if (row.kind == TenMenuRow::factoryHeader || row.kind == TenMenuRow::userHeader)
        {
            const bool open = row.kind == TenMenuRow::factoryHeader ? factoryOpen : userOpen;
            g.setColour(tencolour::amber.withAlpha(static_cast<juce::uint8>(0xd9)));
            g.fillRoundedRectangle({ 14, cy - 2.5f, 13, 8 }, 1.5f);
            g.fillRoundedRectangle({ 14, cy - 5.5f, 5.85f, 4 }, 1.2f);
            drawTenText(g, row.label, { 34, y, juce::jmax(w - 42, 0.0f), 22 }, 10.5f, 0.18f,
                        tencolour::amber.withAlpha(static_cast<juce::uint8>(0xeb)), juce::Justification::centredLeft);
            juce::Path t;
            if (open)
                t.addTriangle(w - 26, cy - 2, w - 18, cy - 2, w - 22, cy + 3.5f);
            else
                t.addTriangle(w - 24, cy - 4, w - 24, cy + 4, w - 18.5f, cy);
            g.setColour(tencolour::midGrey);
            g.fillPath(t);
            // Headers are finished here; the text colours and the current mark below are for the
            // other rows.
            continue;
        }
        const bool small = row.kind == TenMenuRow::renameRow || row.kind == TenMenuRow::deleteRow;
        juce::Colour colour = tencolour::light.withAlpha(static_cast<juce::uint8>(0xeb));
        // The order sets the priority: the placeholder stays grey and the delete row stays red
        // even under the pointer.
        if (row.kind == TenMenuRow::userPreset && row.index < 0)
            colour = tencolour::midGrey.withAlpha(static_cast<juce::uint8>(0xb2));
        else if (row.kind == TenMenuRow::deleteRow)
            colour = juce::Colour(0xffff8a7a);
        else if (hovered || current)
            colour = tencolour::amber;
        const float x0 = small ? 22.0f : 34.0f;
        drawTenText(g, row.label, { x0, y, juce::jmax(juce::jmax(w - 8 - x0, 0.0f) - 8, 0.0f), 22 },
                    small ? 10.0f : 11.0f, 0.0f, colour, juce::Justification::centredLeft);
        if (current)
        {
            g.setColour(tencolour::amber);
            g.fillEllipse(w - 24, cy - 2.5f, 5, 5);
        }
    }
    if (maxScroll() > 0)
    {
        // Where the shown rows lie in the whole list.
        const float trackTop = static_cast<float>(top), trackHeight = h - top - 10.0f;
        // maxScroll above zero means there are more rows than fit, so the division is safe from
        // zero and share is below 1. With twice as many rows as fit, the mark is half the track
        // long, and at full scroll it starts halfway and ends exactly at the track's end.
        const float share = static_cast<float>(visibleRowsMax) / static_cast<float>(rows.size());
        const float offset = static_cast<float>(scrollRow) / static_cast<float>(rows.size());
        g.setColour(tencolour::amber.withAlpha(static_cast<juce::uint8>(0x66)));
        g.fillRoundedRectangle({ w - 5, trackTop + offset * trackHeight, 2, share * trackHeight }, 1.0f);
    }
}

} // namespace virn::ui
