// The CABINET page's lower-left panel: the mic distance view, the IR EQ view and the DUAL CAB
// view, each drawn around the controls the constructor placed there.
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
const auto left = juce::Justification::centredLeft;
const auto right = juce::Justification::centredRight;
const auto centre = juce::Justification::centred;
// In the dual view green marks CAB A and orange CAB B. Green also marks a good blend result, and
// combRed a comb warning.
const juce::Colour orange(0xffe8a33a), green(0xff4cd964), combRed(0xffff6b5a);

// Keeps five sevenths of each channel's distance to white: 0 becomes 73 and 255 stays 255. The
// result is opaque, since the alpha of the input is not carried over.
juce::Colour lightOf(juce::Colour c)
{
    auto lift = [](juce::uint8 v) { return juce::uint8(255 - (255 - int(v)) * 5 / 7); };
    return juce::Colour(lift(c.getRed()), lift(c.getGreen()), lift(c.getBlue()));
}

// A picture of the art set stretched into its design rectangle (drawn at three times that).
void drawArt(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    // A missing picture is skipped, and the rest of the view still paints.
    if (!image.isValid())
        return;
    // Resampling quality belongs to the graphics context, so it is put back on return. An opacity
    // set by the caller still applies to the image.
    juce::Graphics::ScopedSaveState state(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
}

// Moves a coordinate to the centre of the physical pixel it falls in, where s is pixels per unit:
// 10.3 at scale 2 becomes 20.5 / 2 = 10.25. A scale of zero or less returns the value unchanged.
float snapped(float v, float s) { return s > 0 ? (std::floor(v * s) + 0.5f) / s : v; }

// Takes fractional boxes, which the EQ graph needs for labels that follow handles. Text that does
// not fit is shortened with an ellipsis. The context's colour and font are left changed.
void plainText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height, bool bold,
               juce::Colour colour, juce::Justification j)
{
    g.setColour(colour);
    g.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    g.drawText(text, box, j, true);
}
} // namespace

// The plate goes first because the views draw on top of it. Values of leftView other than 0 and 2
// show the EQ view.
void CabPage::paintLeftView(juce::Graphics& g)
{
    drawPlate(g, leftViewPlate(), {}, 0.0f);
    if (leftView == 2)
        paintDualCabView(g);
    else if (leftView == 0)
        paintDistanceView(g);
    else
        paintIrEqView(g);
}

// The side view on the left and the readouts on the right are painted together, one pass per mic.
// Marker positions come from distMarkerShown when it is set, while the figures are read from the
// parameters, so the two can differ for a while.
void CabPage::paintDistanceView(juce::Graphics& g)
{
    const int cab = targetCab();
    drawReadableText(g, "Drag a mic or its slider", distanceHintArea(), 9.5f,
                     Palette::textDim.withAlpha(juce::uint8(0xcc)), right, juce::Font::plain);
    g.setColour(juce::Colour(0xff09090b));
    g.fillRoundedRectangle(34.0f, 486.0f, 476.0f, 212.0f, 5.0f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x14)));
    g.drawRoundedRectangle(34.5f, 486.5f, 475.0f, 211.0f, 5.0f, 1.0f);
    const auto dim = Palette::textDim.withAlpha(juce::uint8(0xcc));
    drawReadableText(g, "SIDE VIEW", { 42, 491, 80, 12 }, 8.5f, dim, left, juce::Font::plain);
    drawReadableText(g, "CLOSE MIC", { 438, 491, 64, 12 }, 8.5f, dim, right, juce::Font::plain);

    // The cabinet cut through its speaker, the grille cloth's face on the scale's zero.
    drawArt(g, getAssetImage("cab_side"), { 32.0f, 504.0f, 96.0f, 168.0f });
    // Eight arcs spread out from the speaker, with radius 30 for the first and 184 for the last.
    // Their alpha falls from 0.064 to 0.022; with this formula it would drop below zero from the
    // twelfth arc on.
    for (int k = 1; k <= 8; ++k)
    {
        juce::Path arc;
        const float radius = 22.0f * float(k) + 8.0f;
        // JUCE measures these angles clockwise from twelve o'clock, so 0.18 pi to 0.82 pi opens to
        // the right, towards the mics.
        arc.addCentredArc(126, 573, radius, radius, 0, 0.18f * juce::MathConstants<float>::pi,
                          0.82f * juce::MathConstants<float>::pi, true);
        g.setColour(juce::Colours::white.withAlpha(0.07f - 0.006f * float(k)));
        g.strokePath(arc, juce::PathStrokeType(1.0f));
    }
    g.setColour(juce::Colour(0xff2a2a2e));
    // The floor line. The stands' feet start at 664 and are 4 high, so they rest on its top edge.
    g.fillRect(40.0f, 668.0f, 464.0f, 2.0f);
    // Mic 1's distance parameter of the cab being edited supplies the scale for all ticks, and
    // both mics share it.
    auto* distParam = model.parameters.getParameter(cabMicParamId(cab, 0, "Dist"));
    const std::pair<float, const char*> ticks[6] = { { 0.0f, "GRILLE" }, { 2.0f, "2 in" }, { 4.0f, "4 in" },
                                                     { 6.0f, "6 in" },   { 8.0f, "8 in" }, { 12.0f, "12 in" } };
    for (const auto& [inch, label] : ticks)
    {
        // The parameter's own conversion is used, so the ticks follow its range and any skew.
        // Without the parameter the ticks all fall on the grille.
        const float n = distParam != nullptr ? distParam->convertTo0to1(inch) : 0.0f;
        // The scale starts at x 126 and is 362 long, so a normalised 0.5 lands at 307 and 1 at
        // 488.
        const float x = 126.0f + 362.0f * juce::jlimit(0.0f, 1.0f, n);
        g.setColour(Palette::textDim.withAlpha(juce::uint8(0x80)));
        g.fillRect(x - 0.5f, 671.0f, 1.0f, 5.0f);
        drawReadableText(g, label, { int(x) - 27, 678, 54, 12 }, 8.5f, Palette::textDim.withAlpha(juce::uint8(0xd9)),
                         centre, juce::Font::plain);
    }

    // Time alignment changes just the wording of the air readout below; the marker and the
    // milliseconds stay as they are.
    const bool aligned = paramValue("cabTimeAlign") > 0.5f;
    for (int m = 0; m < 2; ++m)
    {
        // A mic that is off is still drawn, in dim colours, so its distance remains visible.
        const bool on = paramValue(cabMicParamId(cab, m, "On")) > 0.5f;
        const juce::Colour profile = on ? micColour(m) : Palette::textDim.withAlpha(juce::uint8(0x99));
        const juce::Colour readout = on ? micColour(m) : Palette::textDim;
        // A negative distMarkerShown means there is no shown position yet, and the target distance
        // is used directly.
        const float fraction = distMarkerShown[m] >= 0.0f ? distMarkerShown[m] : targetMicDist(m);
        // The capsule's front sits on the scale at the mic's distance.
        const auto front = cabgeo::distMarkerPoint(m, fraction);
        // Mic 2 is drawn at 88 percent size. The factor k scales the body, clamp and focus ring
        // position, but not the stand's foot or the ring itself.
        const float x = front.x, y = front.y, k = m == 0 ? 1.0f : 0.88f;
        const float inches = paramValue(cabMicParamId(cab, m, "Dist"));
        // The stand: a chrome rod from under the body to its foot on the floor line.
        const float rod = x + 40.0f * k;
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd6d8dc), rod - 1.2f, 0.0f, juce::Colour(0xff55585e),
                                               rod + 1.2f, 0.0f, false));
        // The height is worked out back from the foot at 664, so the rod meets it at whatever
        // height the mic is: y 560 and k 1 give a rod 99 high.
        g.fillRect(rod - 1.2f, y + 5.0f * k, 2.4f, 664.0f - y - 5.0f * k);
        g.setColour(juce::Colour(0xff2a2b2f));
        g.fillRoundedRectangle(rod - 11.0f, 664.0f, 22.0f, 4.0f, 1.5f);
        g.setColour(juce::Colour(0xff6a6c72));
        g.fillRoundedRectangle(rod - 3.0f, y + 2.0f * k, 6.0f, 6.0f * k, 1.5f);
        // The voice number becomes part of the picture's name, so it is limited to 0 to 8 first.
        const int voice = juce::jlimit(0, 8, int(paramValue(focusMicParamId(m, "Voice"))));
        {
            // The reduced opacity for a switched-off mic must not reach the ring, beam and labels
            // drawn afterwards, hence the saved state.
            juce::Graphics::ScopedSaveState state(g);
            if (!on)
                g.setOpacity(0.55f);
            // toRawUTF8 points into a temporary string, which lives until this whole statement
            // ends. Keeping the pointer in a variable for later use would leave it dangling.
            drawArt(g, getAssetImage(("micside_" + juce::String(voice)).toRawUTF8()),
                    { x - 2.0f * k, y - 17.0f * k, 96.0f * k, 34.0f * k });
        }
        // Centres the ring 7 units behind the capsule's front for mic 1, slightly less for mic 2.
        const float len = 14.0f * k;
        g.setColour(profile);
        g.drawEllipse(x + 0.5f * len - 13.0f, y - 13.0f, 26.0f, 26.0f, 1.4f);
        juce::Path beam;
        // The wedge is 20 high at the speaker and narrows to 3 at the capsule's front.
        beam.startNewSubPath(126, 563);
        beam.lineTo(x, y - 1.5f);
        beam.lineTo(x, y + 1.5f);
        beam.lineTo(126, 583);
        beam.closeSubPath();
        g.setColour(profile.withAlpha(juce::uint8(0x14)));
        g.fillPath(beam);
        // The label follows its mic but is held inside the panel: 408 plus its width of 96 ends at
        // 504. Fixed heights of 528 and 600 keep the two labels apart even when both mics stand at
        // the same distance.
        const float px = juce::jlimit(134.0f, 408.0f, x - 6.0f), py = m == 0 ? 528.0f : 600.0f;
        g.setColour(juce::Colour(0xe0101012));
        g.fillRoundedRectangle(px, py, 96, 16, 8);
        g.setColour(profile.withAlpha(juce::uint8(0xe6)));
        g.drawRoundedRectangle(px, py, 96, 16, 8, 1.0f);
        // The text gets 80 of the 96 units, leaving the right end for the small ring with the mic
        // number.
        drawReadableText(g, cabtext::inches(inches) + " " + cabtext::middleDot() + " " + cabtext::metric(inches),
                         { juce::roundToInt(px), juce::roundToInt(py), 80, 16 }, 9.5f, profile, centre,
                         juce::Font::bold);
        g.setColour(profile);
        g.drawEllipse(px + 81, py + 2, 12, 12, 1.0f);
        drawReadableText(g, juce::String(m + 1), { juce::roundToInt(px + 81), juce::roundToInt(py + 2), 12, 12 }, 8.5f,
                         profile, centre, juce::Font::bold);

        // Shifts the whole readout block for mic 2 down by 106.
        const int dy = 106 * m;
        const float d = targetMicTone(m).distance;
        drawReadableText(g, "MIC " + juce::String(m + 1), { 540, 492 + dy, 40, 14 }, 10.5f, readout, left,
                         juce::Font::bold);
        drawReadableText(g, "DISTANCE", { 584, 492 + dy, 80, 14 }, 9.5f, Palette::textDim, left, juce::Font::bold);
        drawReadableText(g, cabtext::inches(d), { 676, 490 + dy, 92, 16 }, 13.0f, Palette::text, right,
                         juce::Font::bold);
        drawReadableText(g, cabtext::metric(d), { 676, 506 + dy, 92, 12 }, 9.0f, Palette::textDim, right,
                         juce::Font::plain);
        // Unlike the ticks in the side view, these captions have fixed places. A change to the
        // distance parameter's range or skew has to be carried over here by hand.
        const auto faint = Palette::textDim.withAlpha(juce::uint8(0xd9));
        drawReadableText(g, "GRILLE", { 534, 546 + dy, 60, 12 }, 8.5f, faint, left, juce::Font::plain);
        drawReadableText(g, "3 in", { 582, 546 + dy, 40, 12 }, 8.5f, faint, centre, juce::Font::plain);
        drawReadableText(g, "6 in", { 634, 546 + dy, 40, 12 }, 8.5f, faint, centre, juce::Font::plain);
        drawReadableText(g, "12 in", { 714, 546 + dy, 60, 12 }, 8.5f, faint, right, juce::Font::plain);
        drawReadableText(g, "AIR", { 534, 562 + dy, 28, 12 }, 9.0f, Palette::textDim, left, juce::Font::bold);
        // Uses the marker's fraction, not the parameter, so the boxes move along with the drawn
        // mic. A fraction of 0.7 gives 7 and lights the first seven.
        const auto lit = cabtext::roundEven(10.0 * double(fraction));
        // One alpha per box, rising with distance; the array must be as long as the loop below.
        const juce::uint8 steps[10] = { 0x59, 0x6a, 0x7a, 0x8b, 0x9c, 0xac, 0xbd, 0xcd, 0xde, 0xee };
        for (int k = 0; k < 10; ++k)
        {
            g.setColour(lit >= k + 1 ? readout.withAlpha(steps[k]) : juce::Colour(0xff222226));
            g.fillRoundedRectangle(566.0f + 11.0f * float(k), 564.0f + float(dy), 8, 8, 1.5f);
        }
        drawReadableText(g,
                         cabtext::fixed(cabtext::airMs(d), 2) + " ms air " + cabtext::middleDot()
                             + (aligned ? " aligned" : " arrives late"),
                         { 680, 560 + dy, 88, 14 }, 8.5f, Palette::textDim, right, juce::Font::plain);
        // The dividing line is drawn once, between mic 1's last text, ending at 574, and mic 2's
        // first, starting at 596.
        if (m == 0)
        {
            g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x12)));
            g.fillRect(534.0f, 586.0f, 238.0f, 1.0f);
        }
    }
}

// Each mic gets a panel painted from back to front: grid, response curve, handles, value row, then
// the bubble for the active handle. The graph spans 342 by 94 units from y 514, with 0 dB at y 561
// and 3 units per dB.
void CabPage::paintIrEqView(juce::Graphics& g)
{
    // Physical pixels per design unit. It sets the hairline width, the snapping and the number of
    // curve points, so the graph stays sharp on scaled displays.
    const float s = float(g.getInternalContext().getPhysicalPixelScaleFactor());
    const int cab = targetCab();
    drawReadableText(
        g,
        cabtext::utf8("drag \xe2\x86\x94 frequency \xc2\xb7 drag \xe2\x86\x95 gain \xc2\xb7 scroll / pinch = Q "
                      "\xc2\xb7 double-click = reset band"),
        irEqHintArea(), 9.0f, Palette::textDim.withAlpha(juce::uint8(0xcc)), right, juce::Font::plain);
    static const char* const shortLabels[5] = { "LC", "L", "M", "H", "HC" };
    static const char* const longLabels[5] = { "LOW CUT", "LOW", "MID", "HIGH", "HIGH CUT" };
    static const char* const headers[6] = { "LOW CUT", "LOW", "MID", "FREQ", "HIGH", "HIGH CUT" };
    const auto view = model.cabinets().cabIrView(cab);
    for (int m = 0; m < 2; ++m)
    {
        // The panels are 362 wide and 376 apart, so mic 1's starts at 34 and mic 2's at 410. gx is
        // the left edge of the graph, 10 further in.
        const float x0 = 34.0f + 376.0f * float(m), gx = x0 + 10.0f;
        const auto colour = micColour(m);
        g.setColour(juce::Colour(0xd90b0b0d));
        g.fillRoundedRectangle(x0, 486, 362, 214, 5);
        g.setColour(colour.withAlpha(juce::uint8(0x8c)));
        g.drawRoundedRectangle(x0, 486, 362, 214, 5, 1.3f);
        drawReadableText(g, "MIC " + juce::String(m + 1) + " IR", { int(x0) + 10, 492, 60, 12 }, 10.5f, colour, left,
                         juce::Font::bold);
        // A user IR is named by its file. Otherwise the label is put together from the cab type
        // and mic voice, both limited to their range before being used for a lookup.
        const juce::String source =
            view.userIr[m]
                ? cabtext::shortIrName(juce::File(view.irPath[m]))
                : "VIRN built-in " + cabTypeChoices()[cabgeo::clampType(paramValue(cab == 1 ? "cabBType" : "cabType"))]
                      + " " + cabtext::middleDot() + " "
                      + micVoiceName(juce::jlimit(0, 8, int(paramValue(cabMicParamId(cab, m, "Voice")))));
        drawReadableText(g, source, { int(x0) + 72, 492, 222, 12 }, 10.0f, Palette::text.withAlpha(juce::uint8(0xd9)),
                         left, juce::Font::plain);
        g.setColour(juce::Colour(0xff0d0e10));
        g.fillRoundedRectangle(gx, 514, 342, 94, 4);

        // One physical pixel, 0.5 units at scale 2, and at most one unit when the scale is below
        // 1.
        const float hair = 1.0f / juce::jmax(s, 1.0f);
        for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        {
            g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0f)));
            // snapped returns a pixel centre, so taking off half the hairline makes the line cover
            // that one pixel instead of blurring over two.
            g.fillRect(snapped(cabgeo::eqGraphX(m, f), s) - hair / 2, 514.0f, hair, 94.0f);
        }
        // At 3 units per dB, +12 lies at y 525 and -12 at 597. The 0 dB line is drawn brighter
        // than the others.
        for (float db : { -12.0f, -6.0f, 6.0f, 12.0f, 0.0f })
        {
            g.setColour(juce::Colours::white.withAlpha(juce::uint8(db == 0.0f ? 0x24 : 0x0f)));
            g.fillRect(gx, snapped(561.0f - 3.0f * db, s) - hair / 2, 342.0f, hair);
        }
        const auto axis = Palette::textDim.withAlpha(juce::uint8(0xcc));
        // The +12 text hangs just below its line and the -12 text stands just above its own, so
        // both stay inside the graph.
        plainText(g, "+12", { gx + 3, 524, 24, 10 }, 8.5f, false, axis, left);
        plainText(g, "-12", { gx + 3, 588, 24, 10 }, 8.5f, false, axis, left);
        for (auto [f, label] :
             { std::pair { 100.0f, "100" }, std::pair { 1000.0f, "1k" }, std::pair { 10000.0f, "10k" } })
            plainText(g, label, { cabgeo::eqGraphX(m, f) - 12, 597, 24, 10 }, 8.5f, false, axis, centre);

        const auto tone = targetMicTone(m);
        // At least one segment per physical pixel, 684 at scale 2. The minimum of 160 also keeps
        // the divisions by segments valid at very small scales.
        const int segments = juce::jmax(160, int(std::ceil(342.0f * s)));
        juce::Path curve, area;
        std::vector<juce::Point<float>> points;
        points.reserve(size_t(segments) + 1);
        // Runs up to and including segments, so both graph edges get a point and the list is never
        // empty when front is called.
        for (int i = 0; i <= segments; ++i)
        {
            // Equal steps along the graph are equal frequency ratios from 20 Hz to 20 kHz; the
            // middle of the graph is about 632 Hz.
            const double f = 20.0 * std::pow(1000.0, double(i) / segments);
            // With the tone EQ off the curve is a flat 0 dB line, drawn in grey below.
            const double db = tone.eqOn ? micToneMagnitude(tone, f) : 0.0;
            points.emplace_back(gx + 342.0f * float(i) / float(segments), cabgeo::eqGraphY(float(db)));
        }
        curve.startNewSubPath(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            curve.lineTo(points[i]);
        // The fill is made of two closed shapes that meet the 0 dB line, one for boost and one for
        // cut. Since y grows downwards, a point at 541 adds 541 to the first shape and 561 to the
        // second.
        for (bool above : { true, false })
        {
            area.startNewSubPath(gx, 561);
            for (const auto& pt : points)
                area.lineTo(pt.x, above ? juce::jmin(561.0f, pt.y) : juce::jmax(561.0f, pt.y));
            area.lineTo(gx + 342, 561);
            area.closeSubPath();
        }
        {
            // Steep cuts run far below the graph, so fill and curve are clipped to its rounded
            // frame. The clip ends with this block, because handles and their labels may reach
            // over the edge.
            juce::Graphics::ScopedSaveState state(g);
            juce::Path clip;
            clip.addRoundedRectangle(gx, 514.0f, 342.0f, 94.0f, 4.0f);
            g.reduceClipRegion(clip);
            g.setColour(tone.eqOn ? colour.withAlpha(juce::uint8(0x2e))
                                  : Palette::textDim.withAlpha(juce::uint8(0x0f)));
            g.fillPath(area);
            g.setColour(tone.eqOn ? colour : Palette::textDim.withAlpha(juce::uint8(0x8c)));
            g.strokePath(curve,
                         juce::PathStrokeType(1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        const bool grabbed = eqDragMic == m;
        // A drag on this mic takes precedence over hovering, so the highlight stays on the dragged
        // band even when the pointer crosses another handle. -1 means no band is active.
        const int active = grabbed ? eqDragHandle : hoverEqMic == m ? hoverEqHandle : -1;
        if (tone.eqOn)
            for (int b = 0; b < 5; ++b)
            {
                // A band may have no point to show, and the result has to be tested before it is
                // dereferenced.
                const auto handle = eqHandlePoint(m, b);
                if (!handle)
                    continue;
                const juce::Point<float> pt(snapped(handle->x, s), snapped(handle->y, s));
                const bool isActive = b == active;
                // The disc is 9 wide at rest, 11 under the pointer and 13 while dragged.
                const float dia = isActive ? (grabbed ? 13.0f : 11.0f) : 9.0f;
                if (isActive)
                {
                    // A radial glow that fades to nothing at 1.4 times the disc's diameter, which
                    // is also the radius of the ellipse it fills.
                    g.setGradientFill(juce::ColourGradient(colour.withAlpha(juce::uint8(0x59)), pt.x, pt.y,
                                                           colour.withAlpha(0.0f), pt.x + 1.4f * dia, pt.y, true));
                    g.fillEllipse(pt.x - 1.4f * dia, pt.y - 1.4f * dia, 2.8f * dia, 2.8f * dia);
                }
                g.setColour(isActive ? colour : juce::Colour(0xffe8e8ea));
                g.fillEllipse(pt.x - dia / 2, pt.y - dia / 2, dia, dia);
                g.setColour(isActive ? lightOf(colour) : juce::Colour(0xff101012));
                // The ring is inset by half its 1.2 stroke, so the stroke's outer edge meets the
                // edge of the disc: a disc of 9 gets a ring of 7.8.
                const float ring = juce::jmax(dia - 1.2f, 0.0f);
                g.drawEllipse(pt.x - dia / 2 + 0.6f, pt.y - dia / 2 + 0.6f, ring, ring, 1.2f);
                if (isActive && grabbed)
                {
                    juce::Path arrows;
                    arrows.addTriangle(pt.x - 15.5f, pt.y, pt.x - 11.5f, pt.y - 3.2f, pt.x - 11.5f, pt.y + 3.2f);
                    arrows.addTriangle(pt.x + 15.5f, pt.y, pt.x + 11.5f, pt.y - 3.2f, pt.x + 11.5f, pt.y + 3.2f);
                    // Bands 1 to 3 have a gain, so they also get up and down arrows. The two cuts
                    // move in frequency alone.
                    if (b >= 1 && b <= 3)
                    {
                        arrows.addTriangle(pt.x, pt.y - 15.5f, pt.x - 3.2f, pt.y - 11.5f, pt.x + 3.2f, pt.y - 11.5f);
                        arrows.addTriangle(pt.x, pt.y + 15.5f, pt.x - 3.2f, pt.y + 11.5f, pt.x + 3.2f, pt.y + 11.5f);
                    }
                    g.setColour(colour.withAlpha(juce::uint8(0xe6)));
                    g.fillPath(arrows);
                }
                else
                {
                    // The short name appears when the handle is not being dragged, as the upper
                    // arrow would take its place.
                    plainText(g, shortLabels[b], { pt.x - 12, pt.y - 16, 24, 10 }, 8.0f, true,
                              Palette::text.withAlpha(juce::uint8(isActive ? 0xf2 : 0xb2)), centre);
                }
            }

        // Same order as headers, which pairs with it by index. A low cut up to 20.5 Hz or a high
        // cut from 19950 Hz reads as OFF, and the mid frequency changes to kHz at 1000.
        const juce::String values[6] = {
            tone.lowCut <= 20.5f ? juce::String("OFF") : cabtext::hzText(tone.lowCut),
            cabtext::gainText(tone.lowGain),
            cabtext::gainText(tone.midGain),
            tone.midFreq >= 1000.0f ? cabtext::khz1Text(tone.midFreq) : cabtext::hzText(tone.midFreq),
            cabtext::gainText(tone.highGain),
            tone.highCut >= 19950.0f ? juce::String("OFF") : cabtext::khz1Text(tone.highCut),
        };
        for (int i = 0; i < 6; ++i)
        {
            // Six columns of 57 fill the graph's 342. The first column's centre for mic 1 is 44 +
            // 28.5 = 72.5, which is rounded before half of the 60 wide box is taken off.
            const int l = int(cabtext::roundEven(gx + 57.0 * (i + 0.5))) - 30;
            drawReadableText(g, headers[i], { l, 656, 60, 12 }, 9.0f, Palette::textDim, centre, juce::Font::bold);
            drawReadableText(g, values[i], { l, 670, 60, 12 }, 10.0f, tone.eqOn ? Palette::text : Palette::textDim,
                             centre, juce::Font::plain);
        }

        if (active >= 0 && tone.eqOn)
            if (const auto handle = eqHandlePoint(m, active))
            {
                // The bubble is 118 wide and starts 14 to the right of the handle. If that would
                // pass the panel's inner edge it flips to the left: for mic 1 a handle at 300
                // would end at 432, beyond 392, so it starts at 168.
                float bx = handle->x + 14;
                if (handle->x + 132 > x0 + 358)
                    bx = handle->x - 132;
                // Kept within its own panel, as mic 2's panel is painted later and would cover
                // whatever mic 1's bubble put there.
                bx = juce::jlimit(x0 + 4, x0 + 240, bx);
                // Sits 44 above the handle where there is room. The lower limit of 662 plus the
                // height of 34 ends at 696, just inside the panel.
                const float by = juce::jlimit(490.0f, 662.0f, handle->y - 44);
                g.setColour(juce::Colour(0xf0121214));
                g.fillRoundedRectangle(bx, by, 118, 34, 5);
                g.setColour(colour.withAlpha(juce::uint8(0xf2)));
                g.drawRoundedRectangle(bx + 0.5f, by + 0.5f, 117, 33, 5, 1.2f);
                // The OFF limits mirror those of the value row above, including the exact boundary
                // values. Change them together, or the bubble and the row will disagree.
                const juce::String frequency[5] = {
                    tone.lowCut > 20.5f ? cabtext::freqText(tone.lowCut) : juce::String("OFF"),
                    cabtext::freqText(tone.lowFreq),
                    cabtext::freqText(tone.midFreq),
                    cabtext::freqText(tone.highFreq),
                    tone.highCut < 19950.0f ? cabtext::freqText(tone.highCut) : juce::String("OFF"),
                };
                // Indexed by band like the frequencies. The cuts show a fixed slope because they
                // have no gain, and the mid band adds its Q.
                const juce::String second[5] = { "12 dB/oct", cabtext::gainText(tone.lowGain) + " shelf",
                                                 cabtext::gainText(tone.midGain) + " " + cabtext::middleDot() + " Q "
                                                     + cabtext::fixed(tone.midQ, 2),
                                                 cabtext::gainText(tone.highGain) + " shelf", "12 dB/oct" };
                plainText(g, juce::String(longLabels[active]) + "  " + frequency[active], { bx, by + 2, 118, 17 },
                          10.5f, true, colour, centre);
                plainText(g, second[active], { bx, by + 15, 118, 17 }, 10.0f, false, Palette::text, centre);
            }
    }
}

// Shows CAB B's settings on the left and the blend with its measured result on the right. The
// measured texts have three states: CAB B off, analysis not valid yet, and result available.
void CabPage::paintDualCabView(juce::Graphics& g)
{
    // The smart-bypass badge goes over everything, whichever way the paint ends.
    struct BadgeOnExit
    {
        CabPage& page;
        juce::Graphics& g;
        // badge is constructed before any drawing in this function, so its destructor runs last,
        // also after an early return. It holds references to the page and the context, which both
        // outlive the paint call. The dark veil covers the view, and the notice sits above it at y
        // 404.
        ~BadgeOnExit()
        {
            if (!page.fullRigCabActive())
                return;
            g.setColour(juce::Colour(0x99000000));
            g.fillRect(20.0f, 474.0f, 782.0f, 224.0f);
            g.setColour(juce::Colour(0xc7000000));
            g.fillRoundedRectangle(40.0f, 404.0f, 560.0f, 22.0f, 4.0f);
            g.setColour(juce::Colour(0xe6ffae42));
            g.drawRoundedRectangle(40.5f, 404.5f, 559.0f, 21.0f, 4.0f, 1.0f);
            drawReadableText(g, cabtext::utf8("CAB INCLUDED IN CAPTURE \xc2\xb7 CAB A / CAB B INACTIVE (SMART BYPASS)"),
                             { 40, 404, 560, 22 }, 10.5f, Palette::amber, juce::Justification::centred,
                             juce::Font::bold);
        }
    } badge { *this, g };

    const bool autoAlign = paramValue("cabBAutoAlign") > 0.5f, autoLevel = paramValue("cabBAutoLevel") > 0.5f;
    const bool bOn = paramValue("cabBOn") > 0.5f;
    const bool series = paramValue("cabWiring") > 0.5f;
    // The parameters hold list choices, so they are turned into ohms before the combined load is
    // worked out for the heading.
    const int ohmsA = cabtext::ohmsOfChoice(paramValue("cabOhms")),
              ohmsB = cabtext::ohmsOfChoice(paramValue("cabBOhms"));
    const auto dot = cabtext::middleDot();
    drawReadableText(g,
                     cabtext::utf8("AMP \xe2\x86\x92 CAB A + CAB B ") + dot + " " + (series ? "series" : "parallel")
                         + ", amp sees " + cabtext::loadText(ohmsA, ohmsB, series) + cabtext::ohmSuffix() + " " + dot
                         + " zero added latency",
                     { 430, 451, 352, 26 }, 9.0f, juce::Colour(0xcc8d8e94), right, juce::Font::plain);

    g.setColour(juce::Colour(0xd90b0b0d));
    g.fillRoundedRectangle(34, 486, 486, 214, 5);
    // The same orange in both cases, with the alpha lowered while CAB B is off.
    g.setColour(juce::Colour(bOn ? 0xb2e8a33a : 0x4ce8a33a));
    g.drawRoundedRectangle(34, 486, 486, 214, 5, 1.3f);
    drawReadableText(g, "CAB B", { 44, 492, 50, 18 }, 12.0f, bOn ? orange : Palette::textDim, left, juce::Font::bold);

    // The view for CAB B; its first slot, the one loadIrB fills, supplies the name shown here.
    const auto viewB = model.cabinets().cabIrView(1);
    juce::String name;
    if (viewB.userIr[0])
        name = cabtext::shortIrName(juce::File(viewB.irPath[0]));
    else
        name = "VIRN built-in " + cabTypeChoices()[cabgeo::clampType(paramValue("cabBType"))] + " " + dot + " "
               + micVoiceName(juce::jlimit(0, 8, int(paramValue("cabBVoice"))));
    drawReadableText(g, name, { 168, 522, 214, 24 }, 10.0f, juce::Colour(0xd9e6e6ea), left, juce::Font::plain);

    const juce::String captions[6] = { "POSITION", "ANGLE", "DISTANCE", "LEVEL", "PAN", "ALIGN" };
    // Listed in the order of captions, since both are read with the same index.
    const juce::String values[6] = {
        cabtext::cabBPositionText(paramValue("cabBPos")), cabtext::cabBAngleText(paramValue("cabBAngle")),
        cabtext::inches(paramValue("cabBDist")),          cabtext::cabBLevelText(paramValue("cabBLevel")),
        cabtext::panText(paramValue("cabBPan")),          cabtext::cabBAlignText(paramValue("cabBAlign"))
    };
    for (int i = 0; i < 6; ++i)
    {
        // Columns are 80 apart and 76 wide, so the last one ends at 511, inside the panel's edge
        // at 520.
        const int x = 35 + 80 * i;
        drawReadableText(g, captions[i], { x, 604, 76, 12 }, 9.0f, Palette::textDim, centre, juce::Font::bold);
        drawReadableText(g, values[i], { x, 617, 76, 14 }, 10.5f, bOn ? Palette::text : Palette::textDim, centre,
                         juce::Font::plain);
    }

    // Read once, so the status line and the blend verdict below describe the same measurement.
    const auto analysis = model.cabinets().dualCabAnalysis();
    const double rate = model.chain().preparedSampleRate();
    if (!bOn)
        drawReadableText(g, "CAB B is off: this cab plays alone (bit-identical to single cab)", { 130, 674, 384, 18 },
                         9.5f, Palette::textDim, left, juce::Font::plain);
    else if (!analysis.valid)
        drawReadableText(g, "measuring...", { 130, 674, 384, 18 }, 9.5f, juce::Colour(0xe6e8a33a), left,
                         juce::Font::plain);
    else
    {
        // Converts the measured lag to milliseconds: 48 samples at 48000 Hz are 1.0 ms. It counts
        // as zero with AUTO ALIGN off, or before a sample rate is known, which also avoids
        // dividing by zero.
        const double automatic = autoAlign && rate > 0 ? analysis.lagSamples * 1000.0 / rate : 0.0;
        // The manual shift is limited to 3 ms either way before the automatic part is added, so
        // the total can be larger: 3 ms by hand plus 1 ms automatic shows 4.
        const float total = float(juce::jlimit(-3.0, 3.0, double(paramValue("cabBAlign"))) + automatic);
        drawReadableText(g, cabtext::dualStatusLine(autoLevel, analysis.levelRatio, total), { 130, 674, 384, 18 }, 9.5f,
                         juce::Colour(0xe6e8a33a), left, juce::Font::plain);
    }

    g.setColour(juce::Colour(0x24ffffff));
    g.drawRoundedRectangle(530, 486, 252, 214, 5, 1.2f);
    drawReadableText(g, "CAB BLEND", { 540, 490, 120, 16 }, 10.5f, Palette::text, left, juce::Font::bold);
    drawReadableText(g, "CAB A", { 534, 564, 56, 12 }, 9.0f, green, centre, juce::Font::bold);
    drawReadableText(g, "A", { 540, 614, 16, 18 }, 12.0f, green, centre, juce::Font::bold);
    drawReadableText(g, "B", { 760, 614, 16, 18 }, 12.0f, orange, centre, juce::Font::bold);
    drawReadableText(g, cabtext::blendSplit(paramValue("cabBBlend")), { 540, 638, 232, 14 }, 11.0f, Palette::text,
                     centre, juce::Font::bold);
    // Runs through the same states as the status line, so both say "measuring..." until the
    // analysis is valid.
    if (!bOn)
        drawReadableText(g, "turn CAB B ON to blend", { 536, 656, 240, 14 }, 9.0f, Palette::textDim, centre,
                         juce::Font::plain);
    else if (!analysis.valid)
        drawReadableText(g, "measuring...", { 536, 656, 240, 14 }, 9.0f, Palette::textDim, centre, juce::Font::plain);
    else
    {
        // One verdict drives both the colour of the result and the extra hint. The hint starts at
        // y 672, below the result line, which ends at 670.
        const bool comb = cabtext::isComb(analysis.worstCombDb);
        if (comb)
            drawReadableText(g, "try AUTO ALIGN, " + cabtext::utf8("\xc3\x98") + " INVERT or ALIGN",
                             { 540, 672, 232, 14 }, 9.0f, combRed, centre, juce::Font::plain);
        drawReadableText(g, cabtext::combLine(analysis.correlation, analysis.worstCombDb, analysis.worstCombHz),
                         { 536, 656, 240, 14 }, 9.0f, comb ? combRed : green, centre, juce::Font::plain);
    }
}

} // namespace virn::ui
