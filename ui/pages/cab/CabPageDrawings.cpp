// The cab and mic drawings: the two cabinets of the dual view on their floor, and the mics in
// front of a cab with their distance ring, angle wedge, sprite, badge and distance tag.
#include "ui/pages/cab/CabPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"
#include "ui/look/Palette.h"
#include "ui/pages/cab/CabPageDraw.h"
#include "ui/pages/cab/CabPageText.h"

#include <cmath>

namespace virn::ui
{
namespace
{
juce::Colour alphaOf(juce::Colour c, float fraction)
{
    return c.withAlpha(juce::uint8(fraction <= 0 ? 0 : fraction >= 1 ? 255 : juce::roundToInt(fraction * 255.0f)));
}

juce::Rectangle<float> nonNegative(float x, float y, float w, float h)
{
    return { x, y, juce::jmax(0.0f, w), juce::jmax(0.0f, h) };
}
} // namespace

// Paints back to front: backdrop and floor, then for each cab its shadow, reflection, glow, photo,
// frame, mics and name plate. CAB B is painted after CAB A, so it lies on top wherever the two
// drawings meet.
void CabPage::drawCabPair(juce::Graphics& g, bool bypassed)
{
    g.setColour(juce::Colour(0xff050506));
    g.fillRect(8.0f, 0.0f, 800.0f, 440.0f);
    // Radial, with the second point setting the radius: 878 - 408 = 470 px around (408, 120).
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff1b1c1f), 408.0f, 120.0f, juce::Colour(0xff050506), 878.0f, 120.0f, true));
    g.fillRect(8.0f, 0.0f, 800.0f, 388.0f);
    juce::ColourGradient floor(juce::Colour(0xff17181a), 408.0f, 388.0f, juce::Colour(0xff050506), 408.0f, 440.0f,
                               false);
    floor.addColour(0.25, juce::Colour(0xff0e0f10));
    g.setGradientFill(floor);
    g.fillRect(8.0f, 388.0f, 800.0f, 52.0f);
    // Transparent at both ends and brightest at x = 408, so the line where wall meets floor fades
    // out before the sides of the panel.
    juce::ColourGradient horizon(juce::Colours::white.withAlpha(0.0f), 8.0f, 388.0f,
                                 juce::Colours::white.withAlpha(0.0f), 808.0f, 388.0f, false);
    horizon.addColour(0.5, juce::Colours::white.withAlpha(juce::uint8(0x12)));
    g.setGradientFill(horizon);
    g.fillRect(8.0f, 387.5f, 800.0f, 1.0f);

    // The highlighted cab. With CAB B off it is CAB A whatever editCab holds, so the highlight
    // cannot sit on a cab that is switched off.
    const int e = paramValue("cabBOn") > 0.5f ? editCab : 0;
    for (int i = 0; i < 2; ++i)
    {
        const int type = cabgeo::clampType(paramValue(i == 1 ? "cabBType" : "cabType"));
        const auto rect = cabgeo::cabRect(true, i, type);
        const auto t = cabgeo::cabTransform(true, i, type);
        const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
        const float cx = x + w / 2;
        const auto& photo = cabPhoto(type, false);

        // Each row holds a width factor, height, rise and alpha. The rise is half the height, so
        // all five ellipses centre on y + h + 1; their overlap makes the shadow darkest under the
        // cab and softer outwards.
        const float shadows[5][4] = { { 1.02f, 10, 5, 0x38 },
                                      { 1.08f, 17, 8.5f, 0x2f },
                                      { 1.14f, 24, 12, 0x26 },
                                      { 1.20f, 31, 15.5f, 0x1d },
                                      { 1.26f, 38, 19, 0x14 } };
        for (const auto& s : shadows)
        {
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(s[3])));
            g.fillEllipse(cx - s[0] * w / 2, y + h + 1 - s[2], s[0] * w, s[1]);
        }
        // Height of the floor reflection: 32 % of the cab, but no more than the room left above y
        // = 440 and never negative. A cab 300 px high that ends at y = 388 gets min(52, 96) = 52
        // px.
        const float rh = juce::jmax(juce::jmin(440.0f - (y + h), 0.32f * h), 0.0f);
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(juce::Rectangle<float>(x, y + h, w, rh).toNearestInt());
            if (photo.isValid())
            {
                g.setOpacity(float(0x1a) / 255.0f);
                // Mirrors the photo about the cab's bottom edge. A row normally drawn at Y lands
                // at 2 * (y + h) - Y, so what is 10 px above the edge appears 10 px below it.
                g.drawImageTransformed(
                    photo, juce::AffineTransform(t.scale, 0, t.offsetX, 0, -t.scale, 2 * (y + h) - t.offsetY));
                g.setOpacity(1.0f);
            }
            // Laid over the mirrored photo, from transparent at the cab's edge to opaque at the
            // end of the strip, so the reflection dissolves into the floor instead of stopping at
            // a hard line.
            g.setGradientFill(juce::ColourGradient(juce::Colour(0x000e0f10), 0, y + h, juce::Colour(0xff060607), 0,
                                                   y + h + rh, false));
            g.fillRect(x, y + h, w, rh);
        }
        if (i == e)
        {
            // Goes down before the photo so that it shows only around the cab. The gradient is
            // fully transparent at 0.78 w from the centre, just inside the rectangle's sides at
            // 0.8 w, so no vertical edge appears; the intersection keeps it within the panel and
            // above y = 394.
            auto glow = juce::Rectangle<float>(x - 0.3f * w, y - 40, 1.6f * w, h + 80)
                            .getIntersection({ 8.0f, 0.0f, 800.0f, 394.0f });
            if (!glow.isEmpty())
            {
                g.setGradientFill(juce::ColourGradient(Palette::amber.withAlpha(juce::uint8(0x29)), cx, y + h / 2,
                                                       Palette::amber.withAlpha(0.0f), cx + 0.78f * w, y + h / 2,
                                                       true));
                g.fillRect(glow);
            }
        }
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(rect.toNearestInt());
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.setOpacity(1.0f); // images take the opacity of the last colour set
            if (photo.isValid())
                g.drawImageTransformed(photo, juce::AffineTransform(t.scale, 0, t.offsetX, 0, t.scale, t.offsetY));
            g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(juce::uint8(0x12)), cx, y,
                                                   juce::Colours::white.withAlpha(0.0f), cx, y + 0.55f * h, false));
            g.fillRect(rect);
        }
        if (i == e)
        {
            // Each row starts with outset, corner radius, stroke width and alpha. The three soft
            // rings abut, covering 8 to 10, 6 to 8 and 4 to 6 px outside the cab, and gain alpha
            // inwards to the nearly opaque innermost one.
            const float rings[4][5] = {
                { 9, 12, 2, 0x1a, 0 }, { 7, 10, 2, 0x33, 0 }, { 5, 8, 2, 0x4c, 0 }, { 3, 6, 1.6f, 0xf2, 0 }
            };
            for (const auto& ring : rings)
            {
                g.setColour(Palette::amber.withAlpha(juce::uint8(ring[3])));
                g.drawRoundedRectangle(nonNegative(x - ring[0], y - ring[0], w + 2 * ring[0], h + 2 * ring[0]), ring[1],
                                       ring[2]);
            }
        }
        else
        {
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x4c)));
            g.fillRoundedRectangle(rect, 3.0f);
            g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0f)));
            // The half-pixel inset keeps the whole 1 px stroke inside the cab instead of
            // straddling its edge.
            g.drawRoundedRectangle(x + 0.5f, y + 0.5f, w - 1, h - 1, 4.0f, 1.0f);
        }
        // Darkens the cab before the mics are drawn, so they are not covered; drawMics gets the
        // bypass flag and dims them itself.
        if (bypassed)
        {
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x80)));
            g.fillRoundedRectangle(rect, 3.0f);
        }
        // drawMics has no cab argument and asks the focus helpers, so the cab is handed over
        // through forcedCab. It must go back to -1 right after the call, or later focus queries
        // would stay tied to this cab; an early exit added in between has to reset it too.
        forcedCab = i;
        drawMics(g, bypassed, i == e);
        forcedCab = -1;

        // Left edges of the 184 px name plates, whose centres at x = 214 and 602 lie equally far
        // from the panel's middle at 408.
        const float v = i == 0 ? 122.0f : 510.0f;
        g.setColour(juce::Colour(0xf0101012));
        g.fillRoundedRectangle(v, 406.0f, 184.0f, 22.0f, 11.0f);
        g.setColour(i == e ? Palette::amber : juce::Colour(0xff4a4b50));
        g.drawRoundedRectangle(v + 0.5f, 406.5f, 183.0f, 21.0f, 11.0f, i == e ? 1.6f : 1.0f);
        g.setColour(i == e ? Palette::amber : juce::Colour(0xff3a3b40));
        g.fillEllipse(v + 4, 408, 18, 18);
        const juce::String letter = i == 0 ? "A" : "B";
        drawReadableText(g, letter, { int(v) + 4, 408, 18, 18 }, 11.0f,
                         i == e ? juce::Colour(0xff141416) : Palette::text.withAlpha(juce::uint8(0xcc)),
                         juce::Justification::centred, juce::Font::bold);
        juce::String micText;
        const auto view = model.cabinets().cabIrView(i);
        // Two active mics take precedence over any name; the other cases read mic 0 only. "IR"
        // needs both a loaded user IR and its switch on, so a loaded but switched-off IR still
        // shows the voice name. The limit to 0..8 keeps that name from being empty.
        if (paramValue(cabMicParamId(i, 0, "On")) > 0.5f && paramValue(cabMicParamId(i, 1, "On")) > 0.5f)
            micText = "2 MICS";
        else if (view.userIr[0] && paramValue(cabMicParamId(i, 0, "IrOn")) > 0.5f)
            micText = "IR";
        else
            micText = micVoiceName(juce::jlimit(0, 8, int(paramValue(cabMicParamId(i, 0, "Voice")))));
        const auto dot = "  " + cabtext::middleDot() + "  ";
        drawReadableText(g, "CAB " + letter + dot + cabTypeChoices()[type] + dot + micText,
                         { int(v) + 26, 406, 150, 22 }, 10.5f,
                         i == e ? Palette::amber : Palette::text.withAlpha(juce::uint8(0x99)),
                         juce::Justification::centred, juce::Font::plain);
    }
    // These labels come after the loop so that neither cab's drawing can cover them.
    drawReadableText(g, "click a cab to edit it", { 150, 12, 170, 26 }, 9.5f,
                     Palette::textDim.withAlpha(juce::uint8(0xd9)), juce::Justification::centredLeft,
                     juce::Font::plain);
    drawReadableText(g, "CAB BLEND", { 358, 34, 100, 12 }, 8.5f, Palette::textDim.withAlpha(juce::uint8(0xe6)),
                     juce::Justification::centred, juce::Font::plain);
    drawReadableText(g, "A", { 300, 12, 16, 26 }, 10.5f,
                     e == 0 ? Palette::amber : Palette::text.withAlpha(juce::uint8(0xb2)), juce::Justification::centred,
                     juce::Font::bold);
    drawReadableText(g, "B", { 500, 12, 16, 26 }, 10.5f,
                     e == 1 ? Palette::amber : Palette::text.withAlpha(juce::uint8(0xb2)), juce::Justification::centred,
                     juce::Font::bold);
}

// Draws the mics of whichever cab the focus helpers report, so the caller settles that first. Two
// points drive it: p, the spot on the cab, carries the ring and cross, while q, the mic's body,
// carries the wedge, sprite, badge and tag. Only the highlighted cab gets full colour and distance
// tags.
void CabPage::drawMics(juce::Graphics& g, bool bypassed, bool highlighted)
{
    const auto scene = micScene();
    const float z = cabgeo::cabZoom(scene.transform);
    for (int m = 0; m < 2; ++m)
    {
        const bool on = paramValue(focusMicParamId(m, "On")) > 0.5f;
        // On CAB B a switched-off second mic is left out altogether; any other switched-off mic is
        // still drawn, but dimmed.
        if (focusCab() == 1 && m == 1 && !on)
            continue;
        const auto p = cabgeo::micPoint(scene, m);
        const float d = scene.shownDist[size_t(m)];
        const auto q = cabgeo::micBodyPoint(scene, m);
        const bool dim = !on || bypassed;
        juce::Colour c = micColour(m);
        // Off or bypassed wins over highlighting: such a mic turns grey on either cab, and only an
        // active mic on the other cab gets the muted version of its own colour.
        if (dim)
            c = Palette::textDim.withAlpha(juce::uint8(0x99));
        else if (!highlighted)
            c = c.withMultipliedSaturation(0.55f).withMultipliedBrightness(0.8f);
        // Base size that the shadow, ring, wedge, badge and tag are measured from. It shrinks with
        // distance, from 15 z at d = 0 to 8.7 z at d = 1.
        const float g0 = (1.0f - 0.42f * d) * 15.0f * z;

        // Distance moves the shadow away, widens it and thins it out. From d = 0 to d = 1 the drop
        // grows from 1.8 z to about 12.4 z and the radius from 15.75 z to about 30 z, while the
        // peak alpha falls from 0.62 to about 0.17.
        const float sh = (1.3f * d + 0.12f) * g0;
        const juce::Point<float> sc(p.x + 0.55f * sh, p.y + sh);
        const float r = (2.4f * d + 1.05f) * g0;
        juce::ColourGradient shadow(alphaOf(juce::Colours::black, 0.62f * (1 - 0.72f * d)), sc.x, sc.y,
                                    juce::Colours::black.withAlpha(0.0f), sc.x + r, sc.y, true);
        shadow.addColour(0.45, alphaOf(juce::Colours::black, 0.38f * (1 - 0.72f * d)));
        g.setGradientFill(shadow);
        g.fillEllipse(sc.x - r, sc.y - 0.8f * r, 2 * r, 1.6f * r);

        if (d > 0.01f)
        {
            const float radius = 4 * z + g0 + 62 * d * z;
            g.setColour(alphaOf(c, 0.04f * (1 - 0.5f * d)));
            g.fillEllipse(p.x - radius, p.y - radius, 2 * radius, 2 * radius);
            juce::Path ring, dashed;
            ring.addEllipse(p.x - radius, p.y - radius, 2 * radius, 2 * radius);
            const float dashes[2] = { 4.0f, 4.0f };
            // The dashed stroke comes back as an outline path, which is why it is filled rather
            // than stroked.
            juce::PathStrokeType(1.2f).createDashedStroke(dashed, ring, dashes, 2);
            g.setColour(c.withAlpha(juce::uint8(0x47)));
            g.fillPath(dashed);
            // Fades the cross and the connecting line in as the mic leaves the cab, reaching full
            // strength at d = 1/12, so they do not pop up at the 0.01 threshold.
            const float crossAlpha = juce::jmin(12 * d, 1.0f);
            g.setColour(alphaOf(c, crossAlpha * 0.8f));
            g.drawLine(p.x - 4, p.y, p.x + 4, p.y, 1.2f);
            g.drawLine(p.x, p.y - 4, p.x, p.y + 4, 1.2f);
            if (p.getDistanceFrom(q) > 1.0f)
            {
                const float lineDashes[2] = { 3.0f, 3.0f };
                g.setColour(alphaOf(c, crossAlpha * 0.75f));
                g.drawDashedLine({ p, q }, lineDashes, 2, 1.4f);
            }
        }
        // The angle is in degrees, measured from straight up; below half a degree no wedge is
        // drawn. Mic 1 leans left and Mic 2 right: at 30 degrees Mic 2's line ends 0.5 len to the
        // right of q and 0.87 len above it. The wedge spreads 0.12 rad to each side.
        const float a = paramValue(focusMicParamId(m, "Angle"));
        if (a >= 0.5f)
        {
            const float rad = a * juce::MathConstants<float>::pi / 180.0f;
            const float sign = m == 0 ? -1.0f : 1.0f;
            const float len = g0 + 16;
            juce::Path wedge;
            wedge.startNewSubPath(q);
            wedge.lineTo(q.x + sign * std::sin(rad - 0.12f) * len, q.y - std::cos(rad - 0.12f) * len);
            wedge.lineTo(q.x + sign * std::sin(rad + 0.12f) * len, q.y - std::cos(rad + 0.12f) * len);
            wedge.closeSubPath();
            g.setColour(c.withAlpha(juce::uint8(0x59)));
            g.fillPath(wedge);
            g.setColour(c.withAlpha(juce::uint8(0xe6)));
            g.drawLine(q.x, q.y, q.x + sign * std::sin(rad) * len, q.y - std::cos(rad) * len, 1.6f);
        }
        const int voice = int(paramValue(focusMicParamId(m, "Voice")));
        const auto& sprite = getMicSpriteImage(voice, m);
        // Without a valid sprite only the picture is skipped; the marker, badge and tag still show
        // where the mic is.
        if (sprite.isValid())
        {
            const float k = cabgeo::micSpriteScale(scene, m);
            const float tx = cabgeo::spriteTipX(voice, m);
            juce::Graphics::ScopedSaveState state(g);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.setOpacity(dim ? 0.8f : 1.0f);
            // Offsets the scaled image by its tip position, so that the mic's tip, not the image
            // corner, lands exactly on q at any scale.
            g.drawImage(sprite, { q.x - tx * k, q.y - cabgeo::spriteTipY * k, float(sprite.getWidth()) * k,
                                  float(sprite.getHeight()) * k });
        }
        g.setColour(c.withAlpha(juce::uint8(0xd9)));
        g.drawEllipse(q.x - 3.5f * z, q.y - 3.5f * z, 7 * z, 7 * z, 1.2f);

        const float bo = g0 + 6;
        // The badge sits diagonally below the tip, on the left for Mic 1 and on the right for Mic
        // 2, which helps keep the two apart when the mics are close together.
        const juce::Point<float> badge(q.x + (m == 0 ? -bo : bo), q.y + bo);
        const juce::Rectangle<float> badgeBox(badge.x - 6, badge.y - 6, 12, 12);
        g.setColour(juce::Colour(0xee101012));
        g.fillEllipse(badgeBox);
        g.setColour(dim ? Palette::textDim : micColour(m));
        g.drawEllipse(badgeBox, 1.0f);
        drawReadableText(g, juce::String(m + 1), badgeBox.toNearestInt(), 9.0f, Palette::text,
                         juce::Justification::centred, juce::Font::bold);

        if (!highlighted)
            continue;
        const auto tag = cabtext::inches(targetMicInches(m));
        const auto tagColour = dim ? Palette::textDim : micColour(m);
        // View 0 shows the distance in a framed pill at any distance, zero included. It starts at
        // g0 + 14.5 below q, 2.5 px under the badge, whose box ends at g0 + 12. The other views
        // show just faint text above the mic, and only once it is off the cab.
        if (leftView == 0)
        {
            const juce::Rectangle<float> pill(q.x - 23, q.y + g0 + 14.5f, 46, 15);
            g.setColour(juce::Colour(0xe0101012));
            g.fillRoundedRectangle(pill, 7.0f);
            g.setColour(c.withAlpha(juce::uint8(0xe6)));
            g.drawRoundedRectangle(pill, 7.0f, 1.0f);
            drawReadableText(g, tag, pill.toNearestInt(), 9.5f, tagColour, juce::Justification::centred,
                             juce::Font::bold);
        }
        else if (d > 0.01f)
        {
            drawReadableText(g, tag, juce::Rectangle<float>(q.x - 23, q.y - g0 - 18.5f, 46, 13).toNearestInt(), 9.0f,
                             tagColour.withAlpha(juce::uint8(0x8c)), juce::Justification::centred, juce::Font::bold);
        }
    }
}

} // namespace virn::ui
