// Each amp face has its own artwork, so the seven amp knobs and the BRIGHT and POWER switches
// move and change their look with the amp and the face.
#include "processor/interfaces/EditorModel.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/amp/AmpPageFaces.h"
#include "ui/widgets/BatToggle.h"

namespace virn::ui
{
namespace
{
constexpr int virivuAmp = 4, rovavuradFace = 4;

int nearest(float v) { return juce::roundToInt(v); }

// These tables follow the order of ampKnobs: GAIN, BASS, MID, TREBLE, MASTER, PRESENCE, OUTPUT.
// BRIGHT is a toggle and has no entry.
const juce::Point<float> dovudoCentres[7] = { { 361, 404 }, { 457, 404 }, { 557, 404 }, { 659, 404 },
                                              { 755, 404 }, { 848, 404 }, { 941, 404 } };
const juce::Point<float> dazuCentres[7] = { { 359, 422 }, { 454, 422 }, { 550, 422 }, { 654, 421 },
                                            { 751, 422 }, { 848, 421 }, { 945, 421 } };
const juce::Point<float> blackCentres[7] = { { 280, 396 }, { 476, 396 }, { 574, 396 }, { 671, 396 },
                                             { 769, 396 }, { 867, 396 }, { 965, 396 } };

void setCentre(juce::Slider& k, juce::Rectangle<int> bounds, juce::Point<float> c, double skirt)
{
    k.setBounds(bounds);
    editKnobStyle(k, [&](KnobStyle& style) {
        // The centre is kept relative to the rounded bounds, so rounding the box does not shift
        // the knob. A centre of 555.4 with a left edge rounded from 498.7 to 499 is stored as
        // 56.4, and 499 + 56.4 is 555.4 again.
        style.centre = juce::Point<double>(double(c.x) - bounds.getX(), double(c.y) - bounds.getY());
        style.skirt = skirt;
    });
}

void setLook(juce::Slider& k, bool vega, bool white, bool black, int hw)
{
    editKnobStyle(k, [=](KnobStyle& style) {
        // All the look flags are written each time, so nothing of the previous amp's look
        // survives. betel46 is not among them, and the callers have to set it themselves.
        style.vegaStrip = vega;
        style.whiteStrip = white;
        style.blackKnob = black;
        style.hardware = hw;
        style.cycKnob = false;
    });
}

void placeToggle(BatToggle& t, juce::Point<float> pivot, float scale, juce::Rectangle<int> bounds, bool ortho)
{
    t.pivot = pivot;
    t.handleScale = scale;
    t.setBounds(bounds);
    t.baseBounds = bounds;
    t.frontView = ortho;
    t.backdrop = juce::Image(); // the glow is rebuilt for the new geometry
    t.repaint();
}
} // namespace

void placeVegaStripKnob(juce::Slider& k, juce::Point<float> c)
{
    setCentre(k, { nearest(c.x - 56.7f), nearest(c.y - 57.0f), 114, 114 }, c, 30.0);
    setLook(k, true, false, false, 0);
    k.repaint();
}

void AmpPage::placeControlsForFace(int amp, int face)
{
    // The bass head does not use these controls. refreshFromState() hides them, so they keep their
    // last places.
    if (amp != virivuAmp)
    {
        for (size_t i = 0; i < ampKnobs.size(); ++i)
        {
            auto& k = *ampKnobs[i];
            if (amp == 0)
            {
                const auto c = dovudoCentres[i];
                editKnobStyle(k, [](KnobStyle& style) { style.betel46 = false; });
                setCentre(k, { nearest(c.x - 43), nearest(c.y - 45), 86, 86 }, c, 23.0);
                setLook(k, false, true, false, 0);
            }
            else if (amp == 1)
            {
                editKnobStyle(k, [](KnobStyle& style) { style.betel46 = false; });
                placeVegaStripKnob(k, dazuCentres[i]);
            }
            else
            {
                const auto c = blackCentres[i];
                // The hardware for special face 2 is chosen here because placeSpecialFace()
                // changes position and skirt but leaves this setting alone.
                setLook(k, false, false, true, face == 2 ? 2 : 1);
                // A knob drawn from a sprite needs a box one and a half times as large around the
                // same centre.
                const float r = knobStyle(k).sprite.value_or(false) ? 31.89375f : 21.2625f;
                setCentre(k, { nearest(c.x - r), nearest(c.y - r), nearest(2 * r), nearest(2 * r) }, c, 19.6875);
                editKnobStyle(k, [amp](KnobStyle& style) { style.betel46 = amp == 2; });
                if (amp == 2)
                {
                    // This amp's knobs get a taller box with a fixed top: 346 plus the inner
                    // centre of 50 is 396, the same height as in blackCentres. Both numbers depend
                    // on that table.
                    const juce::Rectangle<int> b(nearest(c.x - 50), 346, 100, 100);
                    k.setBounds(b);
                    editKnobStyle(
                        k, [&](KnobStyle& style) { style.centre = juce::Point<double>(double(c.x) - b.getX(), 50.0); });
                }
            }
            k.repaint();
        }
        if (amp == 0)
        {
            placeToggle(*brightToggle, { 258, 399 }, 19.0f / 13.0f, { 221, 362, 74, 74 }, true);
            placeToggle(*ampOnBatToggle, { 1093, 396 }, 19.0f / 13.0f, { 1056, 359, 74, 74 }, true);
        }
        else if (amp == 1)
        {
            placeToggle(*brightToggle, { 272, 416 }, 17.0f / 13.0f, { 240, 384, 64, 64 }, true);
            placeToggle(*ampOnBatToggle, { 1088, 416 }, 17.0f / 13.0f, { 1056, 384, 64, 64 }, true);
            // The knob boxes are 114 wide but stand about 95 apart, so they overlap, and GAIN's
            // box also reaches under BRIGHT's. Raising the toggles after the knobs lets them take
            // the clicks in the shared strip.
            for (auto* k : ampKnobs)
                k->toFront(false);
            brightToggle->toFront(false);
            ampOnBatToggle->toFront(false);
        }
        else
        {
            // POWER is not placed here, since amps 2 and 3 do not show that toggle on their
            // ordinary face.
            placeToggle(*brightToggle, { 377.6f, 396.1f }, 1.0f, { 359, 356, 40, 86 }, false);
        }
    }

    const bool keys = paramValue("keysOn") > 0.5f;
    // The special faces come after the ordinary layout because they override only parts of it.
    if (face >= 1 && face <= 3 && amp != virivuAmp)
    {
        placeSpecialFace(face);
    }
    else
    {
        for (auto* t : { brightToggle, ampOnBatToggle })
            if (t->getAlpha() == 0.0f)
                t->setAlpha(keys ? 0.35f : 1.0f);
    }
    if (face == rovavuradFace)
        placeRovavuradFace();
}

void AmpPage::placeSpecialFace(int face)
{
    // The table starts with face 1, so face must be from 1 to 3.
    const auto& layout = specialFaceLayouts[face - 1];
    for (size_t i = 0; i < ampKnobs.size(); ++i)
    {
        auto& k = *ampKnobs[i];
        const auto c = layout.knobs[i];
        setCentre(k, { nearest(c.x - 34), nearest(c.y - 34), 68, 68 }, c, layout.skirt);
        editKnobStyle(k, [](KnobStyle& style) { style.betel46 = false; });
        k.repaint();
    }
    auto place = [](BatToggle& t, juce::Point<float> p) {
        placeToggle(t, p, 1.0f, { nearest(p.x - 18), nearest(p.y - 23), 36, 46 }, t.frontView);
        t.setAlpha(0.0f); // the face's artwork shows the switch; the toggle still takes the clicks
    };
    place(*brightToggle, layout.brightPivot);
    place(*ampOnBatToggle, layout.powerPivot);
    // refreshFromState() has hidden this toggle, as it shows it for amps 0 and 1 only. On a
    // special face it must be visible to take clicks, even at alpha 0.
    ampOnBatToggle->setVisible(true);
}

void AmpPage::placeRovavuradFace()
{
    brightToggle->setVisible(false);
    // All the knobs are hidden first, and the loop below brings back the six that this face uses.
    for (auto* k : ampKnobs)
    {
        k->setVisible(false);
        editKnobStyle(*k, [](KnobStyle& style) { style.vegaStrip = false; });
    }
    // GAIN, BASS, MID, TREBLE, PRESENCE, MASTER from the left; OUTPUT stays hidden
    const std::pair<size_t, juce::Point<float>> row[6] = { { 0, { 458, 422 } },    { 1, { 555.4f, 422 } },
                                                           { 2, { 652.8f, 422 } }, { 3, { 750.2f, 422 } },
                                                           { 5, { 847.6f, 422 } }, { 4, { 945, 422 } } };
    for (const auto& [index, centre] : row)
    {
        auto& k = *ampKnobs[index];
        editKnobStyle(k, [](KnobStyle& style) { style.betel46 = false; });
        placeVegaStripKnob(k, centre);
        k.setVisible(true);
        k.toFront(false);
    }
    placeToggle(*ampOnBatToggle, { 1088, 416 }, 17.0f / 13.0f, { 1056, 384, 64, 64 }, true);
    ampOnBatToggle->setVisible(true);
    // Set outright, because coming from a special face the toggle may still be at alpha 0. The
    // values are those of dim().
    ampOnBatToggle->setAlpha(paramValue("keysOn") > 0.5f ? 0.35f : 1.0f);
    ampOnBatToggle->toFront(false);
}

} // namespace virn::ui
