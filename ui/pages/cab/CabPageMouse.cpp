// Direct manipulation of the CABINET page's drawings: mics dragged on the cab, the dual view's
// cab choice, the distance markers and the IR-EQ handles (with Ctrl or a pinch for the MID Q),
// the wheel and double-click resets. Writes go through the parameters' host-notifying setters
// inside their change gestures.
#include "ui/look/GrabCursor.h"
#include "ui/pages/cab/CabPage.h"

#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"

#include <cmath>

namespace virn::ui
{
namespace
{
// The pinch, the Ctrl drag and the wheel all clamp Q to this range before they write it.
constexpr float minQ = 0.3f, maxQ = 6.0f;
// Smallest finger distance a pinch works with, applied at its start and on each move, so the ratio
// of the two can't divide by zero or leap when the fingers nearly touch.
constexpr float pinchFloor = 8.0f;

// The three tables are indexed by handle, 0 to 4 from low to high, and must keep the same order. A
// null gain name means that the handle's vertical movement writes nothing.
const char* const bandFrequencyField[5] = { "EqLc", "EqLowHz", "EqFreq", "EqHighHz", "EqHc" };
const char* const bandGainField[5] = { nullptr, "EqLow", "EqMid", "EqHigh", nullptr };
// Every field a handle can write. A press opens a gesture on each and a double-click resets each,
// so a field written by a drag but left out here would change outside a gesture.
const char* const bandFields[5][3] = { { "EqLc", nullptr, nullptr },
                                       { "EqLowHz", "EqLow", nullptr },
                                       { "EqFreq", "EqMid", "EqQ" },
                                       { "EqHighHz", "EqHigh", nullptr },
                                       { "EqHc", nullptr, nullptr } };

const cabgeo::SpriteAlpha& spriteAlpha()
{
    // Static because mouseDown hands its address to the hit test.
    static const cabgeo::SpriteAlpha alpha = [](int voice, int mic, int column, int row) {
        const auto& image = getMicSpriteImage(voice, mic);
        // -1 says that there is no pixel to ask about, which differs from 0, a fully transparent
        // pixel inside the sprite.
        if (!image.isValid() || column < 0 || row < 0 || column >= image.getWidth() || row >= image.getHeight())
            return -1;
        return int(image.getPixelAt(column, row).getAlpha());
    };
    return alpha;
}

// Where the page's mapping puts a pointer that is outside every section of a tall window.
bool outsideEverySection(juce::Point<float> p) { return p == juce::Point<float>(-10000.0f, -10000.0f); }

// Null is accepted, so a failed parameter lookup can be passed straight in, and the wheel code can
// pass null to skip the gesture.
void gesture(juce::RangedAudioParameter* p, bool starting)
{
    if (p == nullptr)
        return;
    if (starting)
        p->beginChangeGesture();
    else
        p->endChangeGesture();
}
} // namespace

void CabPage::openDragGesture(const juce::String& paramId)
{
    // An id without a parameter is neither begun nor remembered, so endDrag closes just the
    // gestures that were opened here.
    if (auto* p = model.parameters.getParameter(paramId))
    {
        p->beginChangeGesture();
        dragGestureIds.add(paramId);
    }
}

// The gestures end on the parameters they began on, whatever cab the page targets by now.
void CabPage::endDrag()
{
    for (const auto& id : dragGestureIds)
        gesture(model.parameters.getParameter(id), false);
    dragGestureIds.clear();
    // Kept aside because resetEqDrag clears eqDragMic, and the panel still needs a repaint without
    // the drag.
    const int mic = eqDragMic;
    resetEqDrag();
    dragMic = distDragMic = -1;
    if (mic >= 0)
        repaint(cabgeo::eqPanelArea(mic));
}

// Clears the EQ drag and pinch fields only. It ends no gesture, so a running drag has to finish
// through endDrag, which does both.
void CabPage::resetEqDrag()
{
    eqDragMic = eqDragHandle = eqDragSource = pinchSource = -1;
    eqDragStartPos = pinchStartPos1 = pinchStartPos2 = {};
    eqDragStartFreq = eqDragStartValue = eqDragStartValue2 = pinchStartDistance = pinchStartQ = 0.0f;
    eqDragHasValue2 = false;
}

// The first hit takes the press, in this order: EQ handle, mic, cab choice in the dual view,
// distance marker. While an EQ drag runs, a press from another pointer can only start a pinch or
// be ignored.
void CabPage::mouseDown(const juce::MouseEvent& e)
{
    const auto p = mapEventToPage(e).position;
    const int source = e.source.getIndex();
    const int cab = targetCab();
    if (eqDragMic >= 0)
    {
        // Only band 2 has a Q, so only its drag can turn into a pinch. The second finger may land
        // anywhere on the page.
        if (e.source.isTouch() && source != eqDragSource && eqDragHandle == 2)
        {
            pinchSource = source;
            pinchStartPos2 = p;
            // pinchStartPos1 follows the first finger during the drag, so the distance is measured
            // from where that finger is now and not from where it first pressed.
            pinchStartDistance = juce::jmax(pinchFloor, pinchStartPos1.getDistanceFrom(p));
            pinchStartQ = paramValue(cabMicParamId(cab, eqDragMic, "EqQ"));
            return;
        }
        if (source != eqDragSource)
            return;
    }
    else
    {
        const auto h = cabgeo::hitEqHandle(leftView, eqHandlePoints(), p, e.source.isTouch());
        if (h.mic >= 0)
        {
            resetEqDrag();
            eqDragMic = h.mic;
            eqDragHandle = h.band;
            eqDragSource = source;
            eqDragStartPos = pinchStartPos1 = p;
            eqDragStartFreq = handleFrequency(targetMicTone(h.mic), h.band);
            // The outer bands have no gain field; their 0 is never used, as mouseDrag skips the
            // gain for them.
            eqDragStartValue =
                bandGainField[h.band] != nullptr ? paramValue(cabMicParamId(cab, h.mic, bandGainField[h.band])) : 0.0f;
            eqDragStartValue2 = h.band == 2 ? paramValue(cabMicParamId(cab, h.mic, "EqQ")) : 0.0f;
            // Ctrl is read once at the press, so pressing or letting go of it during the drag
            // doesn't switch between Q and frequency with gain.
            eqDragHasValue2 = h.band == 2 && e.mods.isCtrlDown();
            // mouseDrag compares this with the current target cab and ends the drag when they
            // differ.
            dragCab = cab;
            // Band 2 opens frequency, gain and Q together, whichever the drag goes on to write. A
            // pinch that starts later therefore finds the Q gesture already open.
            for (const char* field : bandFields[h.band])
                if (field != nullptr)
                    openDragGesture(cabMicParamId(cab, h.mic, field));
            repaint(cabgeo::eqPanelArea(h.mic));
            return;
        }
    }
    // A press whose earlier release never came ends that drag first.
    endDrag();
    const auto scene = micScene();
    const int m = cabgeo::hitMic(scene, p, 20.0f, 14.0f, &spriteAlpha());
    if (m >= 0)
    {
        dragMic = m;
        dragStartPos = p;
        // The drag works from these start values and the total pointer movement, not from step to
        // step, so snapping on one move doesn't add up over the next ones.
        dragStartMicPos = paramValue(cabMicParamId(cab, m, "Pos"));
        dragStartMicDist = paramValue(cabMicParamId(cab, m, "Dist"));
        dragCab = cab;
        openDragGesture(cabMicParamId(cab, m, "Pos"));
        openDragGesture(cabMicParamId(cab, m, "Dist"));
        return;
    }
    if (paramValue("cabBOn") > 0.5f)
    {
        const std::array<int, 2> types { cabgeo::clampType(paramValue("cabType")),
                                         cabgeo::clampType(paramValue("cabBType")) };
        const int c = cabgeo::hitCab(true, types, p);
        if (c >= 0)
        {
            // A press on the cab already being edited changes nothing but is still used up, so it
            // can't reach the distance markers.
            if (c != editCab)
            {
                editCab = c;
                refreshFromState();
                repaint();
            }
            return;
        }
    }
    // A shown value below zero counts as not set, and the mic's own distance stands in. With { -1,
    // 0.4 } the first marker is tested at targetMicDist(0) and the second at 0.4.
    const std::array<float, 2> fractions { distMarkerShown[0] >= 0 ? distMarkerShown[0] : targetMicDist(0),
                                           distMarkerShown[1] >= 0 ? distMarkerShown[1] : targetMicDist(1) };
    const int s = cabgeo::hitDistMarker(leftView, fractions, p);
    if (s >= 0)
    {
        // No start value is kept, because the marker drag takes the distance from the pointer's
        // absolute x.
        distDragMic = s;
        dragCab = cab;
        openDragGesture(cabMicParamId(cab, s, "Dist"));
    }
}

void CabPage::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = mapEventToPage(e).position;
    const int source = e.source.getIndex();
    const int cab = targetCab();
    // The cab the drag grabbed is no longer the one edited (a rig came in, Cab B went off): the
    // drag is over rather than carried on to the other cab's mic.
    if ((eqDragMic >= 0 || distDragMic >= 0 || dragMic >= 0) && cab != dragCab)
    {
        endDrag();
        return;
    }
    // A tall window shows the page in sections: over the space between them the pointer stands
    // for no place on the page, and the drag holds what it set until the pointer is back.
    if (outsideEverySection(p))
        return;
    if (eqDragMic >= 0)
    {
        // Either finger moves its own end of the pinch. While it lasts, frequency and gain stay as
        // they are.
        if (pinchSource >= 0)
        {
            (source == pinchSource ? pinchStartPos2 : pinchStartPos1) = p;
            const float span = juce::jmax(pinchFloor, pinchStartPos1.getDistanceFrom(pinchStartPos2));
            // Spreading the fingers lowers Q and closing them raises it. Starting at Q 1 and 100
            // px, a span of 200 px gives 0.5 and one of 50 px gives 2.
            setMicParam(eqDragMic, "EqQ", juce::jlimit(minQ, maxQ, pinchStartQ * pinchStartDistance / span));
            repaint(cabgeo::eqPanelArea(eqDragMic));
            return;
        }
        if (source != eqDragSource)
            return;
        // Kept up to date so that a pinch starting later measures from here.
        pinchStartPos1 = p;
        const float dx = p.x - eqDragStartPos.x, dy = p.y - eqDragStartPos.y;
        if (eqDragHasValue2)
        {
            // Dragging up raises Q: 50 px multiply it by e.
            setMicParam(eqDragMic, "EqQ", juce::jlimit(minQ, maxQ, eqDragStartValue2 * std::exp(-0.02f * dy)));
        }
        else
        {
            float f = cabgeo::eqFrequencyAt(eqDragMic, eqDragStartFreq, dx);
            if (auto* fp =
                    model.parameters.getParameter(cabMicParamId(cab, eqDragMic, bandFrequencyField[eqDragHandle])))
            {
                const auto range = fp->getNormalisableRange();
                // Clamped to the parameter's own range first; the two end snaps below then act on
                // a value the parameter can hold.
                f = juce::jlimit(range.start, range.end, f);
                // The snap makes the end easy to reach: 21.5 becomes exactly 20, without the
                // pointer having to land on it.
                if (eqDragHandle == 0 && f <= 22.0f)
                    f = 20.0f; // off
                if (eqDragHandle == 4 && f >= 19000.0f)
                    f = 20000.0f; // off
                setMicParam(eqDragMic, bandFrequencyField[eqDragHandle], f);
            }
            if (const char* gainField = bandGainField[eqDragHandle])
            {
                // Three pixels make one unit and up is positive. From 6, a drag of 30 px up gives
                // 16, which is held at 12.
                float g = juce::jlimit(-12.0f, 12.0f, eqDragStartValue - dy / 3.0f);
                // Values near zero settle on it, so 0.2 becomes 0. Alt turns this off for fine
                // settings.
                if (std::abs(g) < 0.25f && !e.mods.isAltDown())
                    g = 0.0f;
                setMicParam(eqDragMic, gainField, g);
            }
        }
        repaint(cabgeo::eqPanelArea(eqDragMic));
        return;
    }
    if (distDragMic >= 0)
    {
        if (auto* dp = model.parameters.getParameter(cabMicParamId(cab, distDragMic, "Dist")))
        {
            // The fraction becomes a real distance for dragDistance and is then normalised again,
            // since the host setter takes 0 to 1.
            const float v = dp->convertFrom0to1(cabgeo::distFractionAt(p.x));
            dp->setValueNotifyingHost(dp->convertTo0to1(cabgeo::dragDistance(v, e.mods.isAltDown())));
        }
        return;
    }
    if (dragMic >= 0)
    {
        // Horizontal movement sets Pos and vertical movement sets Dist. The scene is fetched on
        // each move, so the pixels are converted at the current scale.
        const auto scene = micScene();
        const float pos =
            cabgeo::draggedPos(dragStartMicPos, p.x - dragStartPos.x, dragMic, scene.drawing, scene.transform.scale);
        const float dist = cabgeo::draggedDistInches(dragStartMicDist, p.y - dragStartPos.y,
                                                     cabgeo::cabZoom(scene.transform), e.mods.isAltDown());
        setMicParam(dragMic, "Pos", pos);
        setMicParam(dragMic, "Dist", dist);
    }
}

void CabPage::mouseUp(const juce::MouseEvent& e)
{
    const int source = e.source.getIndex();
    const int cab = targetCab();
    if (eqDragMic >= 0)
    {
        // Lifting the second finger ends the pinch but not the drag. The start point, frequency
        // and gain are taken afresh from the present state; otherwise the next move would count
        // the first finger's travel during the pinch and the handle would jump.
        if (pinchSource >= 0 && source == pinchSource)
        {
            pinchSource = -1;
            eqDragStartPos = pinchStartPos1;
            const auto tone = targetMicTone(eqDragMic);
            eqDragStartFreq = handleFrequency(tone, eqDragHandle);
            eqDragStartValue = bandGainField[eqDragHandle] != nullptr
                                   ? paramValue(cabMicParamId(cab, eqDragMic, bandGainField[eqDragHandle]))
                                   : 0.0f;
            return;
        }
        // Another pointer's release is ignored. When the first finger goes up, the whole drag
        // ends, with any pinch still running.
        if (source != eqDragSource)
            return;
    }
    endDrag();
}

void CabPage::mouseMove(const juce::MouseEvent& e)
{
    const auto p = mapEventToPage(e).position;
    const auto h = cabgeo::hitEqHandle(leftView, eqHandlePoints(), p, false);
    // Repaints happen only when the hovered handle changes. The old and the new handle may belong
    // to different mics, so both panels are redrawn.
    if (h.mic != hoverEqMic || h.band != hoverEqHandle)
    {
        const int previous = hoverEqMic;
        hoverEqMic = h.mic;
        hoverEqHandle = h.band;
        if (previous >= 0)
            repaint(cabgeo::eqPanelArea(previous));
        if (h.mic >= 0)
            repaint(cabgeo::eqPanelArea(h.mic));
        setMouseCursor(h.mic >= 0 ? grabCursor() : juce::MouseCursor::NormalCursor);
    }
    if (h.mic >= 0 || paramValue("cabBOn") <= 0.5f)
        return;
    // A click can only switch to the cab not being edited, so the pointing hand appears over that
    // cab or its label alone.
    const int other = 1 - editCab;
    const int type = cabgeo::clampType(paramValue(other == 1 ? "cabBType" : "cabType"));
    const auto area = cabgeo::cabHitArea(true, other, type);
    const bool over = area.contains(p) || cabgeo::cabLabelArea(other).contains(p);
    setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void CabPage::mouseExit(const juce::MouseEvent&)
{
    if (hoverEqMic < 0)
        return;
    const int mic = hoverEqMic;
    hoverEqMic = hoverEqHandle = -1;
    repaint(cabgeo::eqPanelArea(mic));
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void CabPage::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = mapEventToPage(e).position;
    const int cab = targetCab();
    // During an EQ drag the wheel acts on the held handle, even if the pointer has left it.
    const auto h = eqDragMic >= 0 ? cabgeo::EqHandleRef { eqDragMic, eqDragHandle }
                                  : cabgeo::hitEqHandle(leftView, eqHandlePoints(), p, false);
    if (h.mic >= 0 && h.band == 2)
    {
        // Undoes the system's reversed scrolling, so the same physical turn changes Q the same
        // way.
        const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
        if (auto* qp = model.parameters.getParameter(cabMicParamId(cab, h.mic, "EqQ")))
        {
            // The step is a factor, not a sum: a delta of 0.5 multiplies Q by about 1.82, and -0.5
            // takes it back unless a limit was reached.
            const float q =
                juce::jlimit(minQ, maxQ, paramValue(cabMicParamId(cab, h.mic, "EqQ")) * std::exp(1.2f * delta));
            // A band 2 drag already holds the Q gesture open, and beginning it again would nest
            // the two.
            const bool ownGesture = eqDragMic < 0;
            gesture(ownGesture ? qp : nullptr, true);
            setMicParam(h.mic, "EqQ", q);
            gesture(ownGesture ? qp : nullptr, false);
        }
        hoverEqMic = h.mic;
        hoverEqHandle = h.band;
        repaint(cabgeo::eqPanelArea(h.mic));
        return;
    }
    if (eqDragMic < 0 && dragMic < 0)
    {
        const int m = cabgeo::hitMic(micScene(), p, 26.0f, 16.0f, nullptr);
        if (m >= 0)
            if (auto* dp = model.parameters.getParameter(cabMicParamId(cab, m, "Dist")))
            {
                // Turning the wheel up brings the distance down. With Alt the step is 0.1, so 3.0
                // goes to dragDistance as 2.9.
                const bool fine = e.mods.isAltDown();
                const float current = paramValue(cabMicParamId(cab, m, "Dist"));
                // A coarse notch moves to the next snap point in its direction, so it always shows.
                const float target = fine ? cabgeo::dragDistance(current + (wheel.deltaY > 0 ? -0.1f : 0.1f), true)
                                          : cabgeo::nextSnapPoint(current, wheel.deltaY > 0 ? -1 : 1);
                dp->beginChangeGesture();
                dp->setValueNotifyingHost(dp->convertTo0to1(juce::jlimit(0.0f, 12.0f, target)));
                dp->endChangeGesture();
                repaint();
                return;
            }
    }
    // A wheel turn that met no target goes to the base class, which passes it to the parent, so an
    // enclosing view can still scroll.
    juce::Component::mouseWheelMove(e, wheel);
}

void CabPage::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto h = cabgeo::hitEqHandle(leftView, eqHandlePoints(), mapEventToPage(e).position, e.source.isTouch());
    if (h.mic < 0)
        return;
    // JUCE sends the double-click after the second release, so the gestures of that press have
    // already ended and this one doesn't nest in them.
    eqBandGesture(h.mic, h.band, true);
    // getDefaultValue is already normalised and goes to the host setter without conversion.
    for (const char* field : bandFields[h.band])
        if (field != nullptr)
            if (auto* fp = model.parameters.getParameter(cabMicParamId(targetCab(), h.mic, field)))
                fp->setValueNotifyingHost(fp->getDefaultValue());
    eqBandGesture(h.mic, h.band, false);
    repaint(cabgeo::eqPanelArea(h.mic));
}

} // namespace virn::ui
