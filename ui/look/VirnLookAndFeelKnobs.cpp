// The rotary looks of VirnLookAndFeel: ring knobs with a glowing value arc, and the amp-face
// knobs (film strips, tick rings, LED rings, the bass knob).
#include "ui/look/EmbeddedImage.h"
#include "ui/look/KnobImages.h"
#include "ui/look/KnobStyle.h"
#include "ui/look/Palette.h"
#include "ui/look/VirnLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace virn::ui
{

namespace
{

// The variable is read once, on the first call, and kept in a static, so changing it while the
// program runs has no effect. Exactly "1" turns the mode on; "true" or "01" does not.
bool legacyGlowForKnobs()
{
    static const bool legacy = [] {
        const char* v = std::getenv("VIRN_LEGACY_GLOW");
        return v != nullptr && juce::String(v) == "1";
    }();
    return legacy;
}

bool crosshairOn()
{
    static const bool on = [] {
        const char* v = std::getenv("VIRN_KNOB_CROSSHAIR");
        return v != nullptr && juce::String(v) == "1";
    }();
    return on;
}

// Angles run clockwise from twelve o'clock in radians, the convention juce::Path::addCentredArc
// also uses, and y grows downwards, hence the minus before the cosine. From (100, 100) a quarter
// turn (pi/2) at distance 10 gives (110, 100). Ticks and LEDs placed with this therefore line up
// with arcs drawn from the same angles.
juce::Point<float> along(juce::Point<float> c, float angle, float d)
{
    return { c.x + d * std::sin(angle), c.y - d * std::cos(angle) };
}

// Darkens an ellipse with black of byte alpha a, which must stay within 0..255. The cast picks the
// byte overload of withAlpha; the float one expects 0..1. The 0x47 used for disabled strips is
// 71/255, about 28 percent.
void overlay(juce::Graphics& g, juce::Rectangle<float> area, int a)
{
    g.setColour(juce::Colour(0xff000000).withAlpha(static_cast<juce::uint8>(a)));
    g.fillEllipse(area);
}

// Draws 11 marks at tenths of the span, with the first, middle and last longer and thicker. Each
// mark is stroked twice along the same line: the halo first, wider by haloExtra, then the tick
// over it. The other order would bury the tick under its halo.
void drawTicks(juce::Graphics& g, juce::Point<float> c, float start, float span, float inner, float majorOuter,
               float minorOuter, float majorTh, float minorTh, float haloExtra, juce::Colour halo, juce::Colour tick)
{
    for (int i = 0; i <= 10; ++i)
    {
        const float a = start + span * static_cast<float>(i) / 10.0f;
        const bool major = i == 0 || i == 5 || i == 10;
        const juce::Line<float> line(along(c, a, inner), along(c, a, major ? majorOuter : minorOuter));
        const float th = major ? majorTh : minorTh;
        g.setColour(halo);
        g.drawLine(line, th + haloExtra);
        g.setColour(tick);
        g.drawLine(line, th);
    }
}

// A knob's 64 frames at 1x and 2x, each decoded when first drawn: the strips are tall (the 2x ones
// several megabytes decoded), and a display shows one density. Message thread.
struct FilmStrip
{
    // Only the pointers are kept, so the names must outlive the strip; the callers pass string
    // literals.
    FilmStrip(const char* normal, const char* twice) : names { normal, twice } {}

    const char* names[2];
    juce::Image images[2];
    bool loaded[2] = { false, false };

    const juce::Image& image(bool twice)
    {
        const size_t i = twice ? 1 : 0;
        if (!loaded[i])
        {
            // Marked before the decode, so a picture that fails to load is tried once and stays
            // null instead of being looked up again on every paint.
            loaded[i] = true;
            images[i] = loadEmbeddedImage(names[i]);
        }
        return images[i];
    }
};

// Shows one frame of a strip whose square frames are stacked top to bottom. The two areas let the
// 1x and 2x artwork sit at slightly different places; both are in the same logical coordinates,
// not in image pixels.
void drawFilmStrip(juce::Graphics& g, FilmStrip& strip, float position, juce::Rectangle<float> area1x,
                   juce::Rectangle<float> area2x)
{
    // The scale is tested first, so a 1x display never decodes the large 2x strip. If the 2x
    // picture is missing, the 1x strip is used with its own area.
    const bool hiDensity = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f && strip.image(true).isValid();
    const auto& image = strip.image(hiDensity);
    if (image.isNull())
        return;
    // The strip's width is also the height of one frame, so a strip with frames that are not
    // square would be cut in the wrong places.
    const int S = image.getWidth();
    // Rounds to the nearest of 64 frames: position 0.25 gives 15.75 and so frame 16, and 1.0 gives
    // frame 63. The inner clamp keeps a position outside 0..1 on an end frame.
    const int frame = std::clamp(static_cast<int>(std::lround(std::clamp(position, 0.0f, 1.0f) * 63.0f)), 0, 63);
    // drawImage uses the opacity of the current fill, so a translucent colour left by earlier
    // drawing would fade the knob without this.
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image.getClippedImage({ 0, frame * S, S, S }), hiDensity ? area2x : area1x,
                juce::RectanglePlacement::stretchToFit);
}

} // namespace

// Strokes part of a circle with rounded caps, which reach half the width past each end angle.
// Callers pass the smaller angle first.
void strokeKnobArc(juce::Graphics& g, juce::Point<float> centre, float radius, float startAngle, float endAngle,
                   juce::Colour colour, float width)
{
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    if (arc.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.setColour(colour);
    g.strokePath(arc, { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

juce::Font VirnLookAndFeel::getSliderPopupFont(juce::Slider&) { return juce::Font(13.0f, juce::Font::bold); }

// Works out the centre, radius and pointer angle, then hands over by shape: the amp and bxKnob
// shapes go to their own methods, each shape other than arc gets a track, value arc and black
// knob, and the rest of the method draws the arc shape. In that last part the knob body comes
// before the ring, because a layered knob reports where its centre ended up.
void VirnLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                       float start, float end, juce::Slider& slider)
{
    const auto s = knobStyle(slider);
    const auto shape = s.shape.value_or(KnobShape::plain);
    // A knob is dim when its style says unlit or its slider is disabled. The legacy setting
    // switches this off, so even a disabled knob keeps its accent colour.
    const bool dim = !legacyGlowForKnobs() && (s.unlit.value_or(false) || !slider.isEnabled());
    const juce::Colour value = dim ? juce::Colour(0xff3a3a3a) : s.accent.value_or(juce::Colour(0xffffae42));

    juce::Point<float> centre;
    float radius = 0;
    if (s.centre)
    {
        centre = { static_cast<float>(x) + static_cast<float>(s.centre->x),
                   static_cast<float>(y) + static_cast<float>(s.centre->y) };
        // The skirt is enlarged here and divided by the same factor further on, so the skirt size
        // survives the trip: an amp knob with skirt 20 gets radius 21.6, and drawAmpFaceKnob
        // divides by 1.08 to get 20 back. Change a factor in both places or the knob changes size.
        radius = static_cast<float>(s.skirt.value_or(0.0)) * (shape == KnobShape::amp ? 1.08f : 1.45f);
    }
    else
    {
        centre = { static_cast<float>(x) + static_cast<float>(width) / 2,
                   static_cast<float>(y) + static_cast<float>(height) / 2 };
        radius = static_cast<float>(std::min(width, height)) / 2;
    }
    const bool bipolar = s.bipolar.value_or(false);
    const float angle = start + position * (end - start), span = end - start;

    if (shape == KnobShape::amp)
    {
        drawAmpFaceKnob(g, slider, position, start, span, angle, centre, radius, value);
        return;
    }
    if (shape == KnobShape::bxKnob)
    {
        drawBassKnob(g, slider, start, span, angle, centre);
        return;
    }
    // A bipolar arc grows from the middle of the travel. With start -2.4 and end 2.4 it begins at
    // 0, so position 0.25 gives angle -1.2 and an arc from -1.2 to 0.
    const float arcStart = bipolar ? (start + end) / 2 : start;
    if (shape != KnobShape::arc)
    {
        strokeKnobArc(g, centre, 0.86f * radius, start, end, Palette::outline, 3.0f);
        // An arc shorter than 0.01 radians is skipped, since its rounded caps would leave a dot on
        // a knob at rest. The min and max order the ends, because a bipolar angle can lie on
        // either side of the start.
        if (std::abs(angle - arcStart) > 0.01f)
            strokeKnobArc(g, centre, 0.86f * radius, std::min(angle, arcStart), std::max(angle, arcStart), value, 3.0f);
        drawBlackKnob(g, centre, 0.54f * radius, angle);
        return;
    }

    const float r = s.skirt ? static_cast<float>(*s.skirt) : radius / 1.45f;
    const bool sprite = s.sprite.value_or(false);
    const bool knurl = sprite && s.knurl.value_or(false);
    juce::Point<float> knobCentre = centre, ringCentre = centre;
    float ringRadius = r + static_cast<float>(s.ringPad.value_or(6.0));
    if (knurl)
    {
        // drawLayeredKnob returns the centre of the knob it drew, which need not be the one passed
        // in. The ring takes that point, so the two stay concentric.
        knobCentre = drawLayeredKnob(g, slider, knobCentre, angle, s.view.value_or(0), s.davodoMount.value_or(false));
        ringCentre = knobCentre;
        // Alignment aid: magenta lines cross at the knob centre, a cyan circle marks the ring
        // centre, and each paint writes the measured positions to stderr.
        if (crosshairOn())
        {
            g.setColour(juce::Colour(0xffff00ff));
            g.drawLine(knobCentre.x - 16, knobCentre.y, knobCentre.x + 16, knobCentre.y, 1.0f);
            g.drawLine(knobCentre.x, knobCentre.y - 16, knobCentre.x, knobCentre.y + 16, 1.0f);
            g.setColour(juce::Colour(0xff00ffff));
            g.drawEllipse(ringCentre.x - 14, ringCentre.y - 14, 28, 28, 1.0f);
            std::cerr << "KNOB " << slider.getProperties()["pid"].toString() << " page " << slider.getX() + knobCentre.x
                      << " " << slider.getY() + knobCentre.y << " d " << knobCentre.getDistanceFrom(ringCentre)
                      << " skirt " << r << " ra " << ringRadius << " pov " << s.view.value_or(0) << "\n";
        }
    }
    else
    {
        // An explicit ring radius separates the ring from the knob: its centre is then an offset
        // from the slider's x and y, and the ringPad distance is replaced. Without a ringCentre
        // the offset is zero, which is the slider's corner and not its middle.
        if (s.ringRadius)
        {
            const auto offset = s.ringCentre.value_or(juce::Point<double>());
            ringCentre = { static_cast<float>(x) + static_cast<float>(offset.x),
                           static_cast<float>(y) + static_cast<float>(offset.y) };
            ringRadius = static_cast<float>(*s.ringRadius);
        }
        if (sprite)
            drawBlackKnob(g, knobCentre, r, angle);
    }
    // Without a set thickness the ring is a tenth of the skirt, held within 2 to 3.2: a skirt of
    // 25 gives 2.5, one of 40 gives 3.2.
    const float th = s.ringThickness ? static_cast<float>(*s.ringThickness) : std::clamp(0.1f * r, 2.0f, 3.2f);
    // The dark track is left out when the style sets a ring radius, leaving the value arc alone.
    if (!s.ringRadius)
        strokeKnobArc(g, ringCentre, ringRadius, start, end,
                      juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x59)), th);
    if (std::abs(angle - arcStart) > 0.01f)
    {
        const float a0 = std::min(angle, arcStart), a1 = std::max(angle, arcStart);
        // The glow is a wider, 35 percent opaque stroke laid under the value arc. With thickness
        // 2.5 and glow scale 1 it is 2.5 * 2.4 = 6 wide. Dim knobs get the plain arc only.
        if (!dim)
            strokeKnobArc(g, ringCentre, ringRadius, a0, a1, value.withAlpha(static_cast<juce::uint8>(0x59)),
                          th * (1 + 1.4f * static_cast<float>(s.glowScale.value_or(1.0))));
        strokeKnobArc(g, ringCentre, ringRadius, a0, a1, value, th);
    }
    // Without a sprite no knob body has been drawn, so a pointer line from 0.15 to 0.62 of the
    // skirt radius shows the angle.
    if (!sprite)
    {
        const juce::Point<float> dir(std::sin(angle), -std::cos(angle));
        const auto base = knobCentre + dir * (0.15f * r), tip = knobCentre + dir * (0.62f * r);
        const float w = std::max(2.0f, 0.09f * r);
        // The shadow starts half a unit further back than the pointer, so it also shows behind the
        // inner end. Base and tip coincide when r is 0, and the test avoids dividing by that zero
        // distance.
        const auto shadowBase = base == tip ? base : base - (tip - base) / base.getDistanceFrom(tip) * 0.5f;
        g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x8c)));
        g.drawLine({ shadowBase, tip }, w + 1.8f);
        g.setColour(juce::Colour(0xffeeeef0));
        g.drawLine({ base, tip }, w);
    }
}

// The first style that matches wins: white strip, vega strip, hardware ticks, and otherwise the
// LED ring. The strips take their frame from position and ignore angle, while the drawn knobs turn
// by angle.
void VirnLookAndFeel::drawAmpFaceKnob(juce::Graphics& g, juce::Slider& slider, float position, float start, float span,
                                      float angle, juce::Point<float> c, float radius, juce::Colour value)
{
    const bool disabled = !slider.isEnabled();
    const auto s = knobStyle(slider);
    const int hw = s.hardware.value_or(0);
    if (s.whiteStrip.value_or(false))
    {
        // The static strip is shared by every knob of this look, so its pictures are decoded once
        // and not per slider or per paint.
        static FilmStrip white("knob_white_strip64_1x_png", "knob_white_strip64_2x_png");
        drawFilmStrip(g, white, position, { c.x - 43, c.y - 45, 86, 86 }, { c.x - 43, c.y - 45.05f, 86, 86 });
        if (disabled)
            overlay(g, { c.x - 23, c.y - 23, 46, 46 }, 0x47);
        return;
    }
    if (s.vegaStrip.value_or(false))
    {
        static FilmStrip vega("knob_vega_strip64_1x_png", "knob_vega_strip64_2x_png");
        const juce::Rectangle<float> area(c.x - 56.7f, c.y - 57, 114, 114);
        drawFilmStrip(g, vega, position, area, area);
        if (disabled)
            overlay(g, { c.x - 30, c.y - 30, 60, 60 }, 0x47);
        return;
    }
    if (hw >= 1)
    {
        const float r = radius / 1.08f;
        const juce::Colour tick(hw == 2 ? 0xff0e0802 : 0xbfd8d6d0);
        // Scales the tick's own alpha, so a translucent tick gets a fainter halo: at 0.18 the
        // opaque tick gives 46 and the 0xbf one gives 34.
        auto haloOf = [&](float k) {
            return tick.withAlpha(static_cast<juce::uint8>(juce::roundToInt(tick.getAlpha() * k)));
        };
        if (!s.betel46.value_or(false))
        {
            const float f = hw == 2 ? 1.25f : 1.0f;
            drawTicks(g, c, start, span, 1.06f * r, 1.3f * r, 1.22f * r, 1.3f * f, 1.1f * f, 0.9f, haloOf(0.18f), tick);
            if (s.cycKnob.value_or(false) || s.blackKnob.value_or(false))
            {
                if (s.cycKnob.value_or(false))
                    drawCycKnob(g, c, 0.93f * r, angle);
                else
                    drawBlackKnob(g, c, 0.93f * r, angle);
                // The diameter 1.86r is twice the 0.93r passed to the knob, so the shade ends at
                // the knob and leaves the ticks bright.
                if (disabled)
                    overlay(g, juce::Rectangle<float>(1.86f * r, 1.86f * r).withCentre(c), 0x73);
            }
            else
            {
                drawBlackKnob(g, c, 0.89f * r, angle);
            }
        }
        else
        {
            // This variant uses fixed sizes and ignores r, matching a knob that is drawn without a
            // radius; the skirt setting does not scale it.
            drawTicks(g, c, start, span, 26.4f, 30.6f, 29.0f, 1.6f, 1.35f, 1.1f, haloOf(0.22f), tick);
            drawBlackKnobPixelExact(g, c, angle);
            if (disabled)
                overlay(g, { c.x - 23, c.y - 23, 46, 46 }, 0x73);
        }
        return;
    }

    // LED ring: 17 LEDs around a black knob; a dim knob shows through its LEDs' dim colour.
    const float r = radius / 1.08f, u = 0.05f * r;
    for (int i = 0; i <= 16; ++i)
    {
        const auto p = along(c, start + span * static_cast<float>(i) / 16.0f, r);
        auto disc = [&](float diameter) { return juce::Rectangle<float>(diameter, diameter).withCentre(p); };
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xd9161310), p - juce::Point<float>(u, u),
                                               juce::Colour(0x479b8058), p + juce::Point<float>(u, u), false));
        g.fillEllipse(disc(2.6f * u));
        // LED i lights from position i/16, and the 0.001 absorbs rounding just below a step.
        // Position 0.5 lights LEDs 0 to 8, nine in all, and position 0 still lights the first.
        if (position + 0.001f >= static_cast<float>(i) / 16.0f)
        {
            // The glow fades to nothing at 2.4u, inside the disc's radius of 2.55u, so no hard rim
            // shows.
            g.setGradientFill(juce::ColourGradient(value.withAlpha(static_cast<juce::uint8>(0x8c)), p,
                                                   value.withAlpha(static_cast<juce::uint8>(0)),
                                                   p + juce::Point<float>(2.4f * u, 0), true));
            g.fillEllipse(disc(5.1f * u));
            g.setGradientFill(juce::ColourGradient(value.brighter(0.25f), p - juce::Point<float>(0.15f * u, 0.15f * u),
                                                   value.darker(0.55f), p + juce::Point<float>(0.85f * u, 0.85f * u),
                                                   true));
            g.fillEllipse(disc(2.0f * u));
            g.setColour(value.brighter(0.15f).withAlpha(static_cast<juce::uint8>(0x8c)));
            g.fillEllipse(disc(1.3f * u));
        }
        else
        {
            g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1c1a18), p - juce::Point<float>(0.7f * u, 0.7f * u),
                                                   juce::Colour(0xff38322a), p + juce::Point<float>(0.7f * u, 0.7f * u),
                                                   false));
            g.fillEllipse(disc(1.8f * u));
            g.setColour(juce::Colour(0x389b8058));
            g.drawEllipse(disc(1.64f * u), 0.18f * u);
        }
    }
    // Drawn after the LEDs so that it lies over their glow, which reaches inwards to about 0.87r
    // while the knob is drawn at 0.89r.
    drawBlackKnob(g, c, 0.89f * r, angle);
}

// Takes its size from the skirt alone, so a style without one gives radius 0. Ticks appear only
// with hardware 1 or more, and a disabled knob is shaded over exactly its own diameter of 2r.
void VirnLookAndFeel::drawBassKnob(juce::Graphics& g, juce::Slider& slider, float start, float span, float angle,
                                   juce::Point<float> c)
{
    const auto s = knobStyle(slider);
    const float r = static_cast<float>(s.skirt.value_or(0.0));
    if (s.hardware.value_or(0) >= 1)
        drawTicks(g, c, start, span, 1.14f * r, 1.4f * r, 1.3f * r, 1.3f, 1.1f, 0.9f, juce::Colour(0x24d8d6d0),
                  juce::Colour(0xbfd8d6d0));
    drawCycKnob(g, c, r, angle);
    if (!slider.isEnabled())
        overlay(g, juce::Rectangle<float>(2 * r, 2 * r).withCentre(c), 0x73);
}

} // namespace virn::ui
