/*
 * Draws the rig bar and answers the mouse moving over it. Moving the mouse stores the zone under
 * it and asks for a repaint, and paint() then picks its colours from that zone, the rig's kind and
 * the edited flag. The positions are fixed pixel offsets from the left or right edge, so the name
 * box takes up the change when the bar is resized. The badge needs the setlist at every paint, so
 * a cached copy is kept and read again only when it may be out of date.
 */
#include "storage/UserDataStore.h"
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/rigbar/RigBar.h"

namespace virn::ui
{

namespace
{
juce::Font barFont(float height, float kerning)
{
    return juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning);
}

// Colour::withAlpha takes either a byte or a float, and a plain int would be ambiguous. The cast
// picks the byte form, so `a` has to lie within 0 to 255.
juce::Colour withAlpha(juce::Colour c, int a) { return c.withAlpha(juce::uint8(a)); }

juce::PathStrokeType roundStroke(float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// Runs inside paint(), so the rig files are read only when the stored text or the folder's time
// has changed, or the last reading came too soon after that time. The reference points at the
// member and its contents change with the next reading.
const std::vector<SetlistEntry>& RigBar::setlistForBadge()
{
    const auto text = readUiSetting("setlist").toString();
    const auto folderTime = rigsDir().getLastModificationTime();
    // The folder's time is kept in whole seconds: a rig deleted or renamed in the second the list
    // was read leaves the time as it was. A list read then is not trusted, and read again. The
    // file system stamps from a coarse clock that runs a few milliseconds behind ours, so a change
    // just after a second turns over can still carry the second before: the margin covers that.
    const bool readAfterThatSecond =
        badgeReadAt >= folderTime + juce::RelativeTime::seconds(1.0) + juce::RelativeTime::milliseconds(100);
    // With a folder time of 5 s, a list read at 5.4 s is read again at the next paint, as 5.4 is
    // below 6.1; one read at 6.2 s is kept until the text or the time changes.
    if (!badgeSetlistRead || text != badgeSetlistText || folderTime != badgeFolderTime || !readAfterThatSecond)
    {
        // Taken before the files are read: a later time could vouch for a change that came in
        // during the reading.
        badgeReadAt = juce::Time::getCurrentTime();
        badgeSetlist = text.isEmpty() ? std::vector<SetlistEntry>() : readSetlist();
        badgeSetlistText = text;
        badgeFolderTime = folderTime;
        badgeSetlistRead = true;
    }
    return badgeSetlist;
}

void RigBar::mouseMove(const juce::MouseEvent& e)
{
    const auto zone = hitTestZone(e.position);
    const bool pointing = zone != Zone::None || nameWell(getWidth()).contains(e.getPosition());
    setMouseCursor(pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints on a change of zone, not on every movement. The name well is no zone, so it changes
    // the cursor but lights nothing up.
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void RigBar::mouseExit(const juce::MouseEvent&)
{
    hoverZone = Zone::None;
    repaint();
}

juce::String RigBar::getTooltip() { return tooltipAt(getMouseXYRelative()); }

// Gives an empty text, for which JUCE shows no tip, unless the rig is edited and the point is in
// the name well. The advice differs because only a user rig can be saved in place.
juce::String RigBar::tooltipAt(juce::Point<int> point) const
{
    if (!dirty || !nameWell(getWidth()).contains(point))
        return {};
    if (kind == RigKind::user)
        return "EDITED: changed since it was loaded or saved. SAVE keeps the changes; pick \"" + name
               + "\" again to go back to the saved rig";
    return "EDITED: changed since it was loaded. SAVE AS keeps your version; pick \"" + name
           + "\" again to go back to the original";
}

void RigBar::drawStepArrow(juce::Graphics& g, Zone zone, juce::Rectangle<float> area, bool hovered) const
{
    const auto c = area.getCentre();
    // Mirrors one shape for both arrows: with d = 1 the tip lies 3.5 pixels left of the centre,
    // with d = -1 as far to the right.
    const float d = zone == Zone::Previous ? 1.0f : -1.0f;
    juce::Path path;
    path.startNewSubPath(c.x + 3.5f * d, c.y - 7);
    path.lineTo(c.x - 3.5f * d, c.y);
    path.lineTo(c.x + 3.5f * d, c.y + 7);
    g.setColour(withAlpha(juce::Colours::black, 0xa6));
    g.strokePath(path, roundStroke(2.0f), juce::AffineTransform::translation(0, 1));
    g.setColour(hovered ? Palette::amber : withAlpha(Palette::text, 0xc7));
    g.strokePath(path, roundStroke(2.0f));
}

void RigBar::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const auto fw = float(w);
    auto hovered = [this](Zone z) { return hoverZone == z; };

    drawStepArrow(g, Zone::Previous, zoneArea(Zone::Previous, w), hovered(Zone::Previous));
    drawStepArrow(g, Zone::Next, zoneArea(Zone::Next, w), hovered(Zone::Next));

    g.setFont(barFont(11.0f, 0.12f));
    // Being inactive wins over hovering, so a dimmed label does not light up under the mouse.
    auto label = [&](Zone zone, const char* text, bool active) {
        g.setColour(!active         ? withAlpha(Palette::textDim, 0x66)
                    : hovered(zone) ? Palette::amber
                                    : withAlpha(Palette::text, 0xe0));
        g.drawText(text, zoneArea(zone, w), juce::Justification::centred, false);
    };
    label(Zone::Delete, "DELETE", kind == RigKind::user);
    label(Zone::Save, "SAVE", kind == RigKind::none || dirty);
    label(Zone::SaveAs, "SAVE AS...", true);

    const float u = fw - 96;
    const auto share = hovered(Zone::Share) ? Palette::amber.brighter(0.25f) : Palette::amber;
    g.setColour(withAlpha(share, hovered(Zone::Share) ? 0x29 : 0x14));
    g.fillRoundedRectangle({ u, 2, 62, 20 }, 3.0f);
    g.setColour(share);
    g.drawRoundedRectangle({ u + 0.5f, 2.5f, 61, 19 }, 3.0f, 1.2f);
    const float v = u + 6;
    // Three strokes in one path: the open tray, the shaft, and the arrow head above it.
    juce::Path icon;
    icon.startNewSubPath(v + 2, 11);
    icon.lineTo(v, 11);
    icon.lineTo(v, 18);
    icon.lineTo(v + 9, 18);
    icon.lineTo(v + 9, 11);
    icon.lineTo(v + 7, 11);
    icon.startNewSubPath(v + 4.5f, 14);
    icon.lineTo(v + 4.5f, 6);
    icon.startNewSubPath(v + 2, 8.5f);
    icon.lineTo(v + 4.5f, 6);
    icon.lineTo(v + 7, 8.5f);
    g.strokePath(icon, roundStroke(1.2f));
    g.drawText("SHARE", juce::Rectangle<float>(u + 17, 2, 45, 20), juce::Justification::centred, false);

    g.setColour(hovered(Zone::Menu) ? Palette::amber : withAlpha(Palette::text, 0xd9));
    for (const float top : { 5.4f, 10.4f, 15.4f })
        g.fillEllipse(fw - 20.6f, top, 3.2f, 3.2f);

    drawNineSlice(g, getAssetImage("well"), nameWell(w).toFloat(), 22, 7.0f);

    // The badge: the place in the setlist, else the kind.
    const auto& setlist = setlistForBadge();
    const int inSet = placeInSetlist(setlist);
    const auto badge =
        inSet >= 0 ? "SET " + juce::String(inSet + 1) + "/" + juce::String(int(setlist.size())) : rigKindBadge(kind);
    // The badge gets 56 pixels, less once the bar is narrower than 96. At a width of 600, r below
    // is 504 and the chevron's centre falls at 572.
    const float bw = juce::jmin(juce::jmax(fw - 40, 0.0f), 56.0f);
    g.setFont(barFont(9.0f, 0.1f));
    g.setColour(inSet >= 0 || kind == RigKind::user || kind == RigKind::artist ? withAlpha(Palette::amber, 0xd9)
                                                                               : Palette::textDim);
    g.drawText(badge, juce::Rectangle<float>(20, 25, bw, 30), juce::Justification::centredLeft, false);

    const float r = fw - 40 - bw;
    const float cw = juce::jmin(r, 16.0f);
    const float chevronX = 20 + bw + r - cw + cw / 2;
    juce::Path chevron;
    chevron.startNewSubPath(chevronX - 5, 37.5f);
    chevron.lineTo(chevronX, 42.5f);
    chevron.lineTo(chevronX + 5, 37.5f);
    g.setColour(withAlpha(Palette::text, 0xcc));
    g.strokePath(chevron, roundStroke(1.8f));

    const auto nameFont = barFont(15.0f, 0.04f);
    g.setFont(nameFont);
    g.setColour(kind != RigKind::none ? Palette::text : Palette::textDim);
    const auto shown = kind != RigKind::none ? name.toUpperCase() : juce::String("UNSAVED RIG");
    const float nw = juce::jmax(fw - 194, 0.0f);
    drawFittedTextUniform(g, shown, { 97, 25, juce::roundToInt(nw), 30 }, juce::Justification::centred, 1);
    // Estimates how wide the name ends up after fitting, to place the marks behind it. At a bar
    // width of 600 the box is 406: a name of 500 shrinks to 404, while one of 900 stops at 0.6,
    // giving 540, and is then cut to 406. The test for tw > 0 keeps an empty name in a box of no
    // width from dividing by zero.
    float tw = nameFont.getStringWidthFloat(shown);
    if (tw > nw - 2 && tw > 0)
        tw *= juce::jmax((nw - 2) / tw, 0.6f);
    // A name still too wide at the smallest font is cut with an ellipsis inside its box, so the
    // marks after it start at the box's end, not over the browse chevron.
    tw = juce::jmin(tw, nw);
    const float e = 97 + nw / 2 + tw / 2;

    const auto defaultName = getDefaultRigName();
    // DEFAULT and EDITED never show together: an edited sound is no longer the stored default.
    if (!dirty && kind != RigKind::none && defaultName.isNotEmpty() && defaultName == name)
    {
        const float x0 = e + 8;
        g.setColour(withAlpha(Palette::textDim, 0xcc));
        g.drawRoundedRectangle({ x0 + 0.5f, 33.5f, 49, 13 }, 2.5f, 1.0f);
        g.setFont(barFont(8.5f, 0.1f));
        g.drawText("DEFAULT", juce::Rectangle<float>(x0, 33, 50, 14), juce::Justification::centred, false);
        g.setFont(nameFont);
    }
    if (dirty)
    {
        const float x = e + 7;
        g.setColour(withAlpha(Palette::amber, 0x47));
        g.fillEllipse(x - 2.5f, 35, 11, 11);
        g.setColour(Palette::amber);
        g.fillEllipse(x, 37.5f, 6, 6);
        g.setColour(withAlpha(juce::Colours::white, 0x59));
        g.fillEllipse(x + 1, 38.5f, 2, 2);
        const auto labelFont = barFont(9.5f, 0.12f);
        const float ew = labelFont.getStringWidthFloat("EDITED");
        const float room = r - cw;
        const float lw = juce::jmax(juce::jmin(room, 60.0f) - 4, 0.0f);
        const float lx = 20 + bw + room - juce::jmin(room, 60.0f);
        // The word is right-aligned, so its left edge is lx + lw - ew, and it is dropped when that
        // would touch the dot. At a width of 600 the right edge is 560; a word 44 wide starts at
        // 516, which clears a name ending at 400 but not one ending at 503. The dot alone then
        // marks the edit.
        if (lx + lw - ew > x + 12)
        {
            g.setFont(labelFont);
            g.setColour(withAlpha(Palette::amber, 0xeb));
            g.drawText("EDITED", juce::Rectangle<float>(lx, 25, lw, 30), juce::Justification::centredRight, false);
        }
        g.setFont(nameFont);
    }

    // Drawn twice, the dark copy first and one pixel lower, so it shows as a shadow under the
    // second.
    g.setFont(barFont(9.0f, 0.25f));
    g.setColour(withAlpha(juce::Colours::black, 0x8c));
    g.drawText("RIGS", juce::Rectangle<float>(72, 4, 80, 18), juce::Justification::centredLeft, false);
    g.setColour(Palette::warmGrey);
    g.drawText("RIGS", juce::Rectangle<float>(72, 3, 80, 18), juce::Justification::centredLeft, false);
}

} // namespace virn::ui
