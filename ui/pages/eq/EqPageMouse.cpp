// Pointer editing of both EQ views: 9-band cap drags and resets; TEN keys, faders, strip, dots,
// cards, boxes, wheel, pinch and magnify. Every drag's gestures stay open from its press to its
// release; anything that cuts a drag short closes them (see endOpenGestures).
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/TenValueParser.h"

#include <cmath>

namespace virn::ui
{
namespace
{
// Turns mouse, wheel and magnify events into page-space pointers and edits the EQ parameters with
// them. A press chooses a target and keeps its start value, most drags compute the new value from
// the travel since that press, and the release closes the gestures and clears the target. In the
// TEN view tenDragTarget is a band index, 100 to 102 for a box, or -1 for none, while tenDragKind
// says how travel becomes a value. A second touch during a parametric band drag runs beside it
// through pinchSource and sets that band's Q.
EqPointer toPointer(const juce::MouseEvent& e)
{
    return { e.position, e.mouseDownPosition, e.mods, e.source.getIndex() };
}

// Scales travel, not the value: 34 units up on a fader give 10 dB, or 2.5 dB with Shift held.
float fineFactor(const EqPointer& p) { return p.mods.isShiftDown() ? 0.25f : 1.0f; }

// Travel in page units that separates a click from a drag. It is compared with the unscaled
// travel, so Shift does not change it.
constexpr float moveThreshold = 3.0f;
// Same order as the boxes in boxAt: its index k picks the id here and is also the offset in 100 +
// k, boxPressed + k and boxDragged + k.
const char* const boxIds[3] = { "teqHpf", "teqLpf", "teqOut" };

// Where the page's mapping puts a pointer that is outside every section of a tall window.
bool outsideEverySection(juce::Point<float> p) { return p == juce::Point<float>(-10000.0f, -10000.0f); }

int boxAt(juce::Point<float> p)
{
    const juce::Rectangle<float>* boxes[3] = { &eqgeo::tenHpfBox, &eqgeo::tenLpfBox, &eqgeo::tenOutBox };
    for (int k = 0; k < 3; ++k)
        if (eqgeo::holds(*boxes[k], p))
            return k;
    return -1;
}
} // namespace

void EqPage::mouseDown(const juce::MouseEvent& e) { pointerDown(toPointer(mapEventToPage(e))); }
void EqPage::mouseDrag(const juce::MouseEvent& e) { pointerDrag(toPointer(mapEventToPage(e))); }
void EqPage::mouseUp(const juce::MouseEvent& e) { pointerUp(toPointer(mapEventToPage(e))); }
void EqPage::mouseDoubleClick(const juce::MouseEvent& e) { pointerDoubleClick(toPointer(mapEventToPage(e))); }

void EqPage::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A false result means the 9-band view is showing; the base class then passes the wheel on to
    // the parent component.
    if (!pointerWheel(toPointer(mapEventToPage(e)), wheel.deltaY))
        juce::Component::mouseWheelMove(e, wheel);
}

void EqPage::mouseMagnify(const juce::MouseEvent& e, float scaleFactor)
{
    if (!tenViewShown)
        juce::Component::mouseMagnify(e, scaleFactor);
    else
        pointerMagnify(toPointer(mapEventToPage(e)), scaleFactor);
}

//==============================================================================
void EqPage::pointerDown(const EqPointer& p)
{
    if (tenViewShown)
        pressTen(p);
    else
        pressGraphic(p);
}

void EqPage::pressGraphic(const EqPointer& p)
{
    // A second finger, or a press whose earlier release never came, ends the open drag first.
    endOpenGestures();
    const int band = eqgeo::graphicBandAt(p.pos);
    if (band < 0)
        return;
    eqDragBand = band;
    const auto id = "eq" + juce::String(band + 1);
    // The drag adds its travel to this value, so grabbing a cap off its centre does not make it
    // jump.
    eqDragStartDb = paramValue(id);
    if (auto* prm = parameter(id))
        prm->beginChangeGesture();
}

void EqPage::pressTen(const EqPointer& p)
{
    refreshTenBands();
    // A second touch while a band is held becomes a pinch. It returns before endOpenGestures, so
    // the first finger's drag and its gestures carry on.
    if (tenModel.parametric && pinchSource < 0 && p.source > 0 && tenDragTarget >= 0
        && tenDragTarget < TenEqModel::numBands)
    {
        pinchSource = p.source;
        pinchPressPos = p.pos;
        pinchStartQ = paramValue(teqParamId("Q", tenDragTarget));
        // Zero means not measured yet; the pinch's first drag event fills it in.
        pinchBaseDistance = 0.0f;
        tenSelectedBand = tenDragTarget;
        return;
    }

    // Any press that is not a pinch starts anew: gestures of an earlier press still open (a
    // second touch, a lost release) end here, so every begin the host saw gets its end.
    endOpenGestures();
    tenDragTarget = -1;
    tenDragKind = noPress;
    pressPos = lastDragPos = p.pos;
    movedSincePress = false;

    if (eqgeo::holds(eqgeo::tenPowerBox, p.pos))
    {
        toggleSwitch("teqOn");
        repaint();
        return;
    }
    if (eqgeo::holds(eqgeo::tenGraphicBox, p.pos) || eqgeo::holds(eqgeo::tenParametricBox, p.pos))
    {
        setParam("teqMode", eqgeo::holds(eqgeo::tenParametricBox, p.pos) ? 1.0f : 0.0f);
        repaint();
        return;
    }
    // No gesture opens here, because the press may still turn out to be a click that switches the
    // filter. applyTenDrag opens it once the pointer has moved far enough.
    if (const int k = boxAt(p.pos); k >= 0)
    {
        tenDragKind = boxPressed + k;
        auto* prm = parameter(boxIds[k]);
        // Boxes keep the normalised 0 to 1 value, unlike the band drags, whose start value is in
        // dB, Hz or Q.
        dragStartValue = prm != nullptr ? prm->getValue() : 0.0f;
        tenDragTarget = 100 + k;
        return;
    }

    float freqs[TenEqModel::numBands], gains[TenEqModel::numBands];
    for (int b = 0; b < TenEqModel::numBands; ++b)
        freqs[b] = tenModel.bands[b].frequency, gains[b] = tenModel.bands[b].gain;

    if (tenModel.parametric)
    {
        if (eqgeo::holds(eqgeo::tenGraphArea, p.pos))
        {
            const int dot = eqgeo::dotAt(freqs, gains, p.pos);
            // A press on empty graph gives -1 here and so clears the selection.
            tenSelectedBand = dot;
            // Alt switches the band's dynamics and leaves tenDragTarget at -1, so moving on with
            // the button down changes nothing.
            if (dot >= 0 && p.mods.isAltDown())
                toggleSwitch(teqParamId("Dyn", dot));
            else if (dot >= 0)
            {
                tenDragTarget = dot;
                tenDragKind = dotMove;
                dragStartValue = paramValue(teqParamId("G", dot));
                dragStartFreq = paramValue(teqParamId("F", dot));
                // A dot moves gain and frequency together, so both gestures open at the press.
                openGesture(teqParamId("G", dot));
                openGesture(teqParamId("F", dot));
            }
            repaint();
            return;
        }
        if (p.pos.y >= 474.0f && p.pos.y < 538.0f)
        {
            const int c = eqgeo::cardColumnAt(p.pos);
            if (c >= 0)
                pressCard(p, c);
        }
        return;
    }

    if (const int c = eqgeo::faderColumnAt(p.pos); c >= 0)
    {
        startBandDrag(c, faderGain, teqParamId("G", c));
        repaint();
        return;
    }
    if (eqgeo::holds(eqgeo::tenStripArea, p.pos))
    {
        const int b = eqgeo::stripMarkerAt(p.pos.x);
        tenDragTarget = b;
        tenDragKind = stripGain;
        openGesture(teqParamId("G", b));
        // The strip sets gain from the pointer's height, not from travel, so the press itself
        // already writes a value.
        applyTenDrag(p);
    }
}

// Reads the start value in the parameter's own units, which must suit the kind: applyTenDrag picks
// its scale and limits by kind alone.
void EqPage::startBandDrag(int band, int kind, const juce::String& paramId)
{
    tenDragTarget = band;
    tenDragKind = kind;
    dragStartValue = paramValue(paramId);
    openGesture(paramId);
}

// The order of the tests decides what the bottom row does. With dynamics off, card 0 or 9 toggles
// its shelf and card 4 drags Q; with dynamics on, all three drag the threshold. Alt comes before
// everything and toggles dynamics on any row. A row that is neither bottom nor frequency drags
// gain.
void EqPage::pressCard(const EqPointer& p, int c)
{
    tenSelectedBand = c;
    const auto row = eqgeo::cardRowAt(p.pos.y);
    const bool dynamic = paramValue(teqParamId("Dyn", c)) > 0.5f;
    if (p.mods.isAltDown())
        toggleSwitch(teqParamId("Dyn", c));
    else if ((c == 0 || c == 9) && row == eqgeo::CardRow::bottom && !dynamic)
        toggleSwitch(c == 0 ? "teqShelfLo" : "teqShelfHi");
    else if (dynamic && row == eqgeo::CardRow::bottom)
        startBandDrag(c, cardThreshold, teqParamId("Thr", c));
    else if (row == eqgeo::CardRow::bottom)
        startBandDrag(c, cardQ, teqParamId("Q", c));
    else if (row == eqgeo::CardRow::frequency)
        startBandDrag(c, cardFreq, teqParamId("F", c));
    else
        startBandDrag(c, cardGain, teqParamId("G", c));
    repaint();
}

void EqPage::pointerDrag(const EqPointer& p)
{
    // A tall window shows the face as a section of the page: over the space around it the
    // pointer stands for no place on the face, and the drag holds what it set until the pointer
    // is back. It has left its press, though: its release is no click.
    if (outsideEverySection(p.pos))
    {
        movedSincePress = true;
        // Changing pressed to dragged keeps releaseTen from toggling the filter when the pointer
        // is let go out here.
        if (tenDragTarget >= 100 && tenDragKind >= boxPressed && tenDragKind < boxPressed + 3)
            tenDragKind = boxDragged + (tenDragKind - boxPressed);
        return;
    }
    if (tenViewShown)
    {
        applyTenDrag(p);
        return;
    }
    if (eqDragBand < 0)
        return;
    const float dy = std::round(p.pos.y - p.downPos.y);
    // 7.75 units make 1 dB, the scale the caps are painted with: from 0 dB, 31 units up give +4
    // dB, or +1 dB with Shift.
    const float gain = juce::jlimit(-12.0f, 12.0f, eqDragStartDb - dy / 7.75f * fineFactor(p));
    writeRaw("eq" + juce::String(eqDragBand + 1), gain);
    repaint();
}

void EqPage::applyTenDrag(const EqPointer& p)
{
    // Checked before the drag target, so the second finger's moves never reach the band drag
    // below.
    if (pinchSource >= 0 && p.source == pinchSource)
    {
        if (tenSelectedBand < 0)
            return;
        // Measured from where the first pointer pressed, not from where it is now.
        const float d = p.pos.getDistanceFrom(pressPos);
        if (pinchBaseDistance <= 0.0f)
            pinchBaseDistance = juce::jmax(d, 20.0f);
        // Spreading lowers Q and closing raises it: from Q 1 at base distance 100, a distance of
        // 200 gives 0.5 and 50 gives 2. The floors of 20 and 10 keep tiny distances from causing
        // huge jumps or a division by zero.
        const float q = juce::jlimit(0.3f, 12.0f, pinchStartQ * pinchBaseDistance / juce::jmax(d, 10.0f));
        const auto id = teqParamId("Q", tenSelectedBand);
        openGesture(id);
        writeRaw(id, q);
        repaint();
        return;
    }
    if (tenDragTarget < 0)
        return;
    const float s = fineFactor(p);
    const float dy = (p.pos.y - pressPos.y) * s;

    if (tenDragTarget >= 100)
    {
        const int k = tenDragTarget - 100;
        // Within 3 units up or down of the press nothing is written, so a slightly shaky click
        // still toggles the filter.
        if (std::abs(p.pos.y - pressPos.y) < moveThreshold)
            return;
        openGesture(boxIds[k]);
        tenDragKind = boxDragged + k;
        // 180 units cover the whole normalised range, so 90 units up add 0.5.
        if (auto* prm = parameter(boxIds[k]))
            prm->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, dragStartValue - dy / 180.0f));
        repaint();
        return;
    }

    const int b = tenDragTarget;
    switch (tenDragKind)
    {
    case faderGain:
        writeRaw(teqParamId("G", b), juce::jlimit(-15.0f, 15.0f, dragStartValue - dy / 3.4f));
        break;
    case stripGain:
        writeRaw(teqParamId("G", b), eqgeo::stripGain(p.pos.y));
        break;
    case dotMove:
    {
        // Starts from where the dot stood at the press, adds the travel and converts back, so
        // frequency follows the graph's own scale. The vertical travel in dy already includes the
        // Shift factor.
        const float x = eqgeo::graphX(dragStartFreq) + (p.pos.x - pressPos.x) * s;
        const float y = eqgeo::graphY(dragStartValue) + dy;
        writeRaw(teqParamId("G", b), juce::jlimit(-15.0f, 15.0f, eqgeo::graphGain(y)));
        writeRaw(teqParamId("F", b), juce::jlimit(20.0f, 20000.0f, eqgeo::graphFrequency(x)));
        break;
    }
    case cardGain:
        writeRaw(teqParamId("G", b), juce::jlimit(-15.0f, 15.0f, dragStartValue - dy / 6.0f));
        break;
    case cardThreshold:
        writeRaw(teqParamId("Thr", b), juce::jlimit(-60.0f, 0.0f, dragStartValue - dy / 3.0f));
        break;
    case cardQ:
    {
        // Works in logarithms so that equal travel multiplies Q equally: 90 units make a factor of
        // 40, the whole range from 0.3 to 12. From Q 1, 45 units up give about 6.3. The floor of
        // 0.3 keeps the logarithm's argument positive.
        const float q = std::exp(std::log(juce::jmax(dragStartValue, 0.3f)) - dy * std::log(40.0f) / 90.0f);
        writeRaw(teqParamId("Q", b), juce::jlimit(0.3f, 12.0f, q));
        break;
    }
    case cardFreq:
    {
        // Here 140 units make a factor of 1000, the whole range from 20 Hz to 20 kHz: from 100 Hz,
        // 70 units up give about 3162 Hz.
        const float f =
            std::exp(std::log(juce::jlimit(20.0f, 20000.0f, dragStartValue)) - dy * std::log(1000.0f) / 140.0f);
        writeRaw(teqParamId("F", b), juce::jlimit(20.0f, 20000.0f, f));
        break;
    }
    default:
        break;
    }
    // The value above follows even smaller moves; this flag only decides whether the release
    // counts as a click. It stays set if the pointer returns to its press.
    if (p.pos.getDistanceFrom(pressPos) >= moveThreshold)
        movedSincePress = true;
    lastDragPos = p.pos;
    repaint();
}

void EqPage::pointerUp(const EqPointer& p)
{
    if (!tenViewShown)
    {
        endOpenGestures();
        repaint();
        return;
    }
    releaseTen(p);
}

void EqPage::releaseTen(const EqPointer& p)
{
    if (pinchSource >= 0 && p.source == pinchSource)
    {
        // Only the pinch ends. The return skips endOpenGestures, so the band drag goes on and the
        // Q gesture stays open with it.
        pinchSource = -1;
        return;
    }
    lastDragPos = p.pos;
    // The threshold is left out, so a click on it opens no editor.
    const bool cardValue = tenDragKind == cardGain || tenDragKind == cardQ || tenDragKind == cardFreq;
    // Must come before the target and kind are cleared below, since both are passed to the editor.
    if (!movedSincePress && tenDragTarget >= 0 && tenDragTarget < TenEqModel::numBands && cardValue
        && valueEditor != nullptr)
        openValueEditor(tenDragKind, tenDragTarget);
    // Holds for the first two boxes if they were not dragged; the output box, boxPressed + 2, has
    // no switch to toggle.
    if (tenDragTarget >= 100 && (tenDragKind == boxPressed || tenDragKind == boxPressed + 1))
        toggleSwitch(tenDragKind == boxPressed ? "teqHpfOn" : "teqLpfOn");
    endOpenGestures();
    tenDragTarget = -1;
    tenDragKind = noPress;
    pinchSource = -1;
    repaint();
}

void EqPage::pointerDoubleClick(const EqPointer& p)
{
    // Wraps the single write in its own gesture, so the host sees a complete edit.
    auto resetToDefault = [this](const juce::String& id) {
        if (auto* prm = parameter(id))
        {
            prm->beginChangeGesture();
            prm->setValueNotifyingHost(prm->getDefaultValue());
            prm->endChangeGesture();
        }
    };
    if (!tenViewShown)
    {
        if (const int band = eqgeo::graphicBandAt(p.pos); band >= 0)
            setParam("eq" + juce::String(band + 1), 0.0f);
        return;
    }
    refreshTenBands();
    if (const int k = boxAt(p.pos); k >= 0)
    {
        resetToDefault(boxIds[k]);
        return;
    }
    float freqs[TenEqModel::numBands], gains[TenEqModel::numBands];
    for (int b = 0; b < TenEqModel::numBands; ++b)
        freqs[b] = tenModel.bands[b].frequency, gains[b] = tenModel.bands[b].gain;
    int band = -1;
    if (!tenModel.parametric)
        band = eqgeo::faderColumnAt(p.pos);
    else
    {
        // A dot is tried before the cards, so it wins where both could match.
        band = eqgeo::dotAt(freqs, gains, p.pos);
        if (band < 0)
            band = eqgeo::cardColumnAt(p.pos);
    }
    if (band < 0)
        return;
    const bool inCard = tenModel.parametric && eqgeo::cardColumnAt(p.pos) == band;
    const auto row = eqgeo::cardRowAt(p.pos.y);
    const bool shelf = (band == 0 && paramValue("teqShelfLo") > 0.5f) || (band == 9 && paramValue("teqShelfHi") > 0.5f);
    // Q is reset only where the bottom row stands for Q, that is without dynamics or shelf. The
    // return then leaves gain alone.
    if (inCard && row == eqgeo::CardRow::bottom && paramValue(teqParamId("Dyn", band)) < 0.5f && !shelf)
    {
        setParam(teqParamId("Q", band), 1.0f);
        tenSelectedBand = band;
        repaint();
        return;
    }
    // Any other hit resets gain; a double-click on a card's frequency row resets gain and
    // frequency both.
    resetToDefault(teqParamId("G", band));
    if (inCard && row == eqgeo::CardRow::frequency)
        resetToDefault(teqParamId("F", band));
    repaint();
}

// Returns whether the wheel was used up. The TEN view answers true even with no band to change, so
// the event is not passed on.
bool EqPage::pointerWheel(const EqPointer& p, float delta)
{
    if (!tenViewShown)
        return false;
    refreshTenBands();
    const float s = fineFactor(p);
    if (!tenModel.parametric)
    {
        if (const int c = eqgeo::faderColumnAt(p.pos); c >= 0)
        {
            const auto id = teqParamId("G", c);
            // Only the direction counts here: each event moves the fader by 0.5 dB, however large
            // the delta.
            setParam(id, juce::jlimit(-15.0f, 15.0f, paramValue(id) + (delta > 0 ? 0.5f : -0.5f)));
            repaint();
        }
        return true;
    }
    float freqs[TenEqModel::numBands], gains[TenEqModel::numBands];
    for (int b = 0; b < TenEqModel::numBands; ++b)
        freqs[b] = tenModel.bands[b].frequency, gains[b] = tenModel.bands[b].gain;
    int band = eqgeo::dotAt(freqs, gains, p.pos);
    if (band < 0)
        band = eqgeo::cardColumnAt(p.pos);
    if (band < 0)
        band = tenSelectedBand;
    if (band < 0)
        return true;
    const bool inCard = eqgeo::cardColumnAt(p.pos) == band;
    if (inCard && eqgeo::cardRowAt(p.pos.y) == eqgeo::CardRow::frequency)
    {
        const auto id = teqParamId("F", band);
        // An exponential step keeps the ratio equal at any frequency: a delta of 1 takes 1000 Hz
        // to about 1419 Hz, and a delta of -1 brings it back.
        setParam(id, juce::jlimit(20.0f, 20000.0f, paramValue(id) * std::exp(0.35f * s * delta)));
        tenSelectedBand = band;
        repaint();
    }
    else if (inCard && p.pos.y >= 508.0f && p.pos.y < 522.0f)
    {
        const auto id = teqParamId("G", band);
        setParam(id, juce::jlimit(-15.0f, 15.0f, paramValue(id) + (delta > 0 ? s * 0.5f : -s * 0.5f)));
        tenSelectedBand = band;
        repaint();
    }
    else
        scaleBandQ(band, std::exp(1.2f * s * delta));
    return true;
}

void EqPage::pointerMagnify(const EqPointer& p, float scaleFactor)
{
    if (!tenViewShown)
        return;
    refreshTenBands();
    float freqs[TenEqModel::numBands], gains[TenEqModel::numBands];
    for (int b = 0; b < TenEqModel::numBands; ++b)
        freqs[b] = tenModel.bands[b].frequency, gains[b] = tenModel.bands[b].gain;
    int band = eqgeo::dotAt(freqs, gains, p.pos);
    if (band < 0)
        band = tenSelectedBand;
    // Spreading the fingers widens the band: a scale of 1.25 multiplies Q by 0.8. The floor of 0.2
    // avoids a division by zero and limits the factor to 5.
    scaleBandQ(band, 1.0f / juce::jmax(scaleFactor, 0.2f));
}

} // namespace virn::ui
