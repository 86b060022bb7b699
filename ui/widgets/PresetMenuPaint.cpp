// The preset menu's drawing: the dim over the editor, each open panel with its shadow, header,
// rows, fades, arrows and scroll thumb.
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/widgets/PresetMenu.h"

namespace virn::ui
{

namespace
{
// The body colour is slightly see-through, and the scroll fades reuse it so that rows dissolve
// into the panel's own tone.
const juce::Colour body(0xf6121215), border(0xff34343c);

juce::Font titleFont() { return juce::Font(10.5f, juce::Font::bold).withExtraKerningFactor(0.22f); }
juce::Font rowFont(bool submenu) { return juce::Font(13.0f, submenu ? juce::Font::bold : juce::Font::plain); }
juce::Font detailFont() { return juce::Font(9.5f, juce::Font::bold).withExtraKerningFactor(0.08f); }

// Joins the points in order as one open stroke with rounded ends and joints. The first point has
// to start the subpath, since a line needs somewhere to begin.
void strokeLine(juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath(p);
        else
            path.lineTo(p);
        first = false;
    }
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void PresetMenu::paint(juce::Graphics& g)
{
    // The cast picks the 0 to 255 overload of withAlpha, where 0x2e is about 18 %. A plain int
    // would be ambiguous between that overload and the float one.
    g.fillAll(juce::Colours::black.withAlpha(juce::uint8(0x2e)));
    // Index order puts each later panel, with its shadow, over the ones before it.
    for (size_t k = 0; k < panels.size(); ++k)
        paintPanel(g, int(k));
}

void PresetMenu::paintPanel(juce::Graphics& g, int index)
{
    const auto& p = panels[size_t(index)];
    const float x = p.bounds.getX(), y = p.bounds.getY(), w = p.bounds.getWidth(), h = p.bounds.getHeight();
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x21)));
    // Each entry is the shift left, the shift up, the total growth and the corner radius. The
    // first reaches 8 px past both sides, 1 px above and 15 px below (16 - 1), and the last only 6
    // px below. The fills overlap, so the shadow is darkest near the panel and falls downwards.
    const float grow[4][4] = { { 8, 1, 16, 13 }, { 6, 0, 12, 12 }, { 4, -1, 8, 11 }, { 2, -2, 4, 10 } };
    for (const auto& s : grow)
        g.fillRoundedRectangle(x - s[0], y - s[1], juce::jmax(0.0f, w + s[2]), juce::jmax(0.0f, h + s[2]), s[3]);
    g.setColour(body);
    g.fillRoundedRectangle(p.bounds, 8.0f);
    g.setColour(border);
    // The half-pixel inset centres the 1 px stroke on whole pixels and keeps it inside the bounds.
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);
    g.setColour(Palette::amber.withAlpha(juce::uint8(0x8c)));
    g.fillRect(x + 10.0f, y + 0.5f, w - 20.0f, 1.0f);

    const auto& item = *p.item;
    g.setFont(titleFont());
    g.setColour(index == 0 ? Palette::textDim : Palette::amber.withAlpha(juce::uint8(0xeb)));
    // With a subtitle the title is centred at y + 20 and the subtitle at y + 36. Without one the
    // title's band is as tall as the header.
    const float titleHeight = item.subtitle.isNotEmpty() ? 28.0f : p.headerHeight;
    g.drawText(item.title, juce::Rectangle<float>(x + 18.0f, y + 6.0f, w - 36.0f, titleHeight).toNearestInt(),
               juce::Justification::centredLeft, true);
    if (item.subtitle.isNotEmpty())
    {
        g.setFont(juce::Font(11.0f));
        g.setColour(Palette::textDim);
        drawFittedTextUniform(g, item.subtitle,
                              juce::Rectangle<float>(x + 18.0f, y + 28.0f, w - 36.0f, 16.0f).toNearestInt(),
                              juce::Justification::centredLeft, 1);
    }
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x12)));
    g.fillRect(x + 10.0f, y + p.headerHeight + 5.0f, w - 20.0f, 1.0f);

    {
        // The clip must end with this block: the arrows drawn later lie outside the list area and
        // would be cut off.
        juce::Graphics::ScopedSaveState save(g);
        if (p.scrollable)
            g.reduceClipRegion(p.listArea.getSmallestIntegerContainer());
        // Rows are tested and painted at their stored positions with no scroll added here, so the
        // rectangles must already include the offset. Index r also picks the child item, so rows
        // and children must stay parallel.
        for (size_t r = 0; r < p.rows.size(); ++r)
            if (!p.scrollable || p.rows[r].intersects(p.listArea))
                paintRow(g, p, index, int(r));
    }

    if (!p.scrollable)
        return;
    const auto& list = p.listArea;
    const float lx = list.getX(), ly = list.getY(), lw = list.getWidth(), lh = list.getHeight();
    // The half-pixel margin hides the fade and arrow when only a rounding remainder is left to
    // scroll.
    if (p.scroll > 0.5f)
    {
        g.setGradientFill(juce::ColourGradient(body, 0.0f, ly, body.withAlpha(0.0f), 0.0f, ly + 14.0f, false));
        g.fillRect(lx, ly, lw, 14.0f);
        drawScrollArrow(g, list, ly - 9.0f, true, autoScrollPanel == index && autoScrollDir < 0);
    }
    if (p.scroll < p.maxScroll - 0.5f)
    {
        g.setGradientFill(
            juce::ColourGradient(body.withAlpha(0.0f), 0.0f, ly + lh - 14.0f, body, 0.0f, ly + lh, false));
        g.fillRect(lx, ly + lh - 14.0f, lw, 14.0f);
        drawScrollArrow(g, list, ly + lh + 9.0f, false, autoScrollPanel == index && autoScrollDir > 0);
    }
    // The thumb covers the visible share of the content: a 200 px list with maxScroll 200 gets 200
    // * 200 / 400 = 100 px. At scroll 50, f is 0.25 and the thumb sits 25 px down. The 24 px
    // minimum keeps it visible in very long lists.
    const float th = juce::jmax(24.0f, lh * lh / (lh + p.maxScroll));
    const float f = p.maxScroll > 0.0f ? p.scroll / p.maxScroll : 0.0f;
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x29)));
    g.fillRoundedRectangle(x + w - 5.0f, ly + (lh - th) * f, 2.5f, th, 1.25f);
}

// The label gets whatever width is left after the folder icon on the left, then the arrow or tick
// strip and the detail text on the right. Each step takes at most what remains, so tw never drops
// below zero.
void PresetMenu::paintRow(juce::Graphics& g, const Panel& p, int index, int row)
{
    const auto& r = p.rows[size_t(row)];
    const auto& item = p.item->children[size_t(row)];
    const float rx = r.getX(), ry = r.getY(), rw = r.getWidth(), rh = r.getHeight();
    if (item.separator)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x12)));
        g.fillRect(rx + 5.0f, ry + rh / 2.0f, rw - 10.0f, 1.0f);
        return;
    }
    // A panel at or past the end of openPath has no open row, so the size test must come before
    // the lookup.
    const bool isOpen = size_t(index) < openPath.size() && openPath[size_t(index)] == row;
    if (isOpen || (hoverPanel == index && hoverRow == row))
    {
        g.setColour(Palette::amber.withAlpha(isOpen ? 0.16f : 0.10f));
        g.fillRoundedRectangle(rx, ry + 1.0f, rw, rh - 2.0f, 5.0f);
    }
    const bool marked = item.current || item.containsCurrent;
    // Disabled wins over marked, so a disabled current row has dim text, though its tick is still
    // amber.
    const auto textColour = !item.enabled ? Palette::textDim.withAlpha(juce::uint8(0x99))
                            : marked      ? Palette::amber
                                          : Palette::text.withAlpha(juce::uint8(0xeb));
    float tx = rx + 13.0f, tw = juce::jmax(0.0f, rw - 13.0f - 12.0f);
    const float cy = ry + rh / 2.0f;
    if (item.hasSubmenu)
    {
        juce::Path folder;
        const float fx = tx, fy = cy - 7.0f;
        folder.startNewSubPath(fx, fy + 2.0f);
        folder.lineTo(fx + 5.0f, fy + 2.0f);
        folder.lineTo(fx + 6.5f, fy + 3.5f);
        folder.lineTo(fx + 15.0f, fy + 3.5f);
        folder.lineTo(fx + 15.0f, fy + 12.0f);
        folder.lineTo(fx, fy + 12.0f);
        folder.closeSubPath();
        g.setColour(marked ? Palette::amber.withAlpha(juce::uint8(0xe6)) : Palette::textDim.brighter(0.15f));
        g.strokePath(folder, juce::PathStrokeType(1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
        const float step = juce::jmin(tw, 25.0f);
        tx += step;
        tw -= step;
        // The arrow is placed from the right edge of the row's content, so this must be computed
        // before its 18 px strip is taken off tw.
        const float ax = tx + tw - 4.0f;
        g.setColour(isOpen ? Palette::amber : Palette::textDim.brighter(0.2f));
        strokeLine(g, { { ax - 2.5f, cy - 5.0f }, { ax + 2.5f, cy }, { ax - 2.5f, cy + 5.0f } }, 1.6f);
        tw -= juce::jmin(tw, 18.0f);
    }
    else
    {
        // The strip is reserved even without a tick, so details line up whichever row is current.
        // A 200 px row has 175 px after its margins and 157 px after the strip.
        const float c = juce::jmin(tw, 18.0f);
        if (item.current)
        {
            const float cx = tx + tw - c / 2.0f;
            g.setColour(Palette::amber);
            strokeLine(g, { { cx - 5.0f, cy + 0.5f }, { cx - 1.5f, cy + 4.0f }, { cx + 5.5f, cy - 4.5f } }, 2.0f);
        }
        tw -= c;
    }
    if (item.detail.isNotEmpty())
    {
        g.setFont(detailFont());
        // The extra 4 px keep a detail that fits from being shortened with an ellipsis. The detail
        // is served before the label, which gives way first in a narrow row.
        const float dw = juce::jmin(tw, detailFont().getStringWidthFloat(item.detail) + 4.0f);
        g.setColour(Palette::textDim.withAlpha(juce::uint8(0xd9)));
        g.drawText(item.detail, juce::Rectangle<float>(tx + tw - dw, ry, dw, rh), juce::Justification::centredRight,
                   true);
        tw -= dw;
        tw -= juce::jmin(tw, 10.0f);
    }
    // Font and colour are set only now because the detail text changes both.
    g.setFont(rowFont(item.hasSubmenu));
    g.setColour(textColour);
    drawFittedTextUniform(g, item.label, juce::Rectangle<float>(tx, ry, tw, rh).toNearestInt(),
                          juce::Justification::centredLeft, 1);
}

void PresetMenu::drawScrollArrow(juce::Graphics& g, juce::Rectangle<float> list, float y, bool up, bool active)
{
    // The sign of d flips the chevron: for up, the tip lies 2.5 px above y and the ends 2.5 px
    // below it.
    const float cx = list.getCentreX(), d = up ? 2.5f : -2.5f;
    g.setColour(Palette::amber.withAlpha(active ? 1.0f : 0.7f));
    strokeLine(g, { { cx - 6.0f, y + d }, { cx, y - d }, { cx + 6.0f, y + d } }, 1.6f);
}

} // namespace virn::ui
