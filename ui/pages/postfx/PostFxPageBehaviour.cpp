// How the POST FX page follows the processor (signature and refresh) and the mouse work it does
// itself: the help tooltip, the BINARY version menu and dragging voices on the harmony pad.
#include "ui/pages/postfx/PostFxPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/ThreeWayToggle.h"

#include <cmath>

namespace virn::ui
{
namespace
{

// The search starts from this distance and needs a strictly smaller one, so a dot exactly 24 px
// away is not picked.
constexpr float pickRadius = 24.0f;    // page px around a voice's dot
constexpr uint32_t freezeFrameMs = 60; // the frozen display's animation step

// Parameters whose values feed stateSignature(). A control or painted part that depends on another
// parameter needs its id here, or a change of that parameter alone leaves the signature as it was.
const char* const signatureIds[] = { "tlOn",   "tlPingPong", "slOn",     "vlOn",     "vlKey",   "vlScale",
                                     "tlTime", "tlSync",     "tlNote",   "slFreeze", "slAlgo",  "slShimOn",
                                     "dbOn",   "dbAmt",      "dbSpread", "dbDrift",  "dbWidth", "dbCenter",
                                     "dbSpr2", "dbWide",     "v1On",     "v2On",     "v3On",    "v4On",
                                     "v1Step", "v2Step",     "v3Step",   "v4Step",   "v1Pan",   "v2Pan",
                                     "v3Pan",  "v4Pan",      "v1Level",  "v2Level",  "v3Level", "v4Level" };

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so dragging above and below the pad's centre
// behaves alike.
float roundHalfAway(float v) { return std::round(v); }
} // namespace

// The corner follows the strip mapping and is rounded, here to (408, 34), while the 200 by 40 size
// is already in page pixels and does not scale with the rack.
juce::Rectangle<int> PostPage::versionSelectorArea() const
{
    return { juce::roundToInt(262 * rackScale + rackLeft), juce::roundToInt(50 * rackScale + binaryTop), 200, 40 };
}

// Pan and step map to offsets from the pad's centre, with 0.45 of the pad's size as full travel,
// which leaves a margin at each edge. The pad is about 264 by 64 px, so pan 1 lies 119 px right of
// centre and step 14 lies 29 px above it. mouseDrag() inverts this mapping, so the two must change
// together.
juce::Point<float> PostPage::voicePadPoint(int voice) const
{
    const auto pad = harmonyPadArea();
    const float pan = paramValue(voiceParamId(voice, "Pan"));
    const float step = paramValue(voiceParamId(voice, "Step"));
    return { pad.getCentreX() + pan * 0.45f * pad.getWidth(),
             pad.getCentreY() - (step / 14.0f) * 0.45f * pad.getHeight() };
}

int PostPage::pickVoice(juce::Point<float> at) const
{
    int best = -1;
    float bestDistance = pickRadius;
    for (int i = 0; i < 4; ++i)
    {
        const auto id = voiceParamId(i, "On");
        // The parameter's existence is checked before its value is read.
        if (model.parameters.getParameter(id) == nullptr || paramValue(id) < 0.5f)
            continue;
        const float d = voicePadPoint(i).getDistanceFrom(at);
        // With two dots equally near, the lower-numbered voice wins.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

juce::String PostPage::helpTextAt(juce::Point<float> at) const
{
    if (at.x < rackLeft || at.x > rackLeft + 1280 * rackScale)
        return {};
    if (at.y >= binaryTop && at.y < rackTop)
        return "BINARY (doubler / widener): makes one guitar sound like two takes panned left and right, for a wide "
               "stereo sound.";
    // Back to rack units, in which the module boundaries below are given: page y 300 gives about
    // 326, in the delay, and y 320 gives about 358, in the reverb. Heights outside the ranges
    // return an empty text.
    const float u = (at.y - rackTop) / rackScale;
    if (u >= 10 && u < 345)
        return "ZADA ZAZ (delay): repeats what you play, like an echo. Set the gap between repeats, how many repeats "
               "you hear and how loud they are.";
    if (u >= 345 && u < 670)
        return "DARUV EDO (reverb): puts your guitar in a room, hall or plate so it sounds like a real space. DECAY "
               "sets how long it rings; the mix sets how much of the room you hear.";
    if (u >= 670 && u < 1000)
        return "VOICELAB (harmonizer): adds up to four harmony notes that follow what you play, in the key and scale "
               "you pick.";
    return {};
}

void PostPage::mouseMove(const juce::MouseEvent& e) { setTooltip(helpTextAt(mapEventToPage(e).position)); }

void PostPage::mouseDown(const juce::MouseEvent& e)
{
    const auto at = mapEventToPage(e).position;
    // A press whose earlier release never came ends that drag first.
    endVoiceDrag();
    if (versionSelectorArea().toFloat().contains(at))
    {
        const int version = model.chain().getDoublerVersion();
        lastVersionMenu = juce::PopupMenu();
        lastVersionMenu.addSectionHeader("BINARY");
        // The item ids are the version numbers themselves, so the menu result goes straight to
        // chooseDoublerVersion(); a dismissed menu passes 0.
        lastVersionMenu.addItem(2, "BINARY (stark double, WIDE mode)", true, version == 2);
        lastVersionMenu.addItem(1, "CLASSIC (original in the centre, as in v1.24)", true, version == 1);
        if (showMenus)
        {
            // The menu answers later, when the page may already be deleted, so the callback holds
            // a pointer that turns null with it.
            juce::Component::SafePointer<PostPage> page(this);
            // Under the selector, drawn at the page's scale (the host's and the window's).
            const auto options = juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                localAreaToGlobal(versionSelectorArea()));
            lastVersionMenu.showMenuAsync(options, [page](int r) {
                if (page != nullptr)
                    page->chooseDoublerVersion(r);
            });
        }
        return;
    }
    if (!harmonyPadArea().contains(at))
        return;
    // A miss leaves -1 here, which makes mouseDrag() and endVoiceDrag() do nothing.
    dragTarget = pickVoice(at);
    if (dragTarget < 0)
        return;
    // One gesture spans the whole drag for each parameter, so the host sees a single edit.
    // endVoiceDrag() closes the same pair, which relies on dragTarget staying unchanged in
    // between.
    for (const char* field : { "Pan", "Step" })
        if (auto* parameter = model.parameters.getParameter(voiceParamId(dragTarget, field)))
            parameter->beginChangeGesture();
}

void PostPage::mouseDrag(const juce::MouseEvent& e)
{
    if (dragTarget < 0)
        return;
    const auto at = mapEventToPage(e).position;
    const auto pad = harmonyPadArea();
    const float pan = juce::jlimit(-1.0f, 1.0f, (at.x - pad.getCentreX()) / (0.45f * pad.getWidth()));
    // Screen y grows downwards, hence centre minus pointer. A pointer 10 px above centre gives 10
    // / 28.8 * 14 = 4.9, rounded to step 5; beyond the travel the value stays at 14 or -14.
    const float step =
        juce::jlimit(-14.0f, 14.0f, roundHalfAway((pad.getCentreY() - at.y) / (0.45f * pad.getHeight()) * 14.0f));
    if (auto* p = model.parameters.getParameter(voiceParamId(dragTarget, "Pan")))
        p->setValueNotifyingHost(p->convertTo0to1(pan));
    if (auto* p = model.parameters.getParameter(voiceParamId(dragTarget, "Step")))
        p->setValueNotifyingHost(p->convertTo0to1(step));
}

void PostPage::mouseUp(const juce::MouseEvent&) { endVoiceDrag(); }

// Clearing the target makes a second call harmless, so press and release can both call this
// without ending a gesture twice.
void PostPage::endVoiceDrag()
{
    if (dragTarget >= 0)
        for (const char* field : { "Pan", "Step" })
            if (auto* parameter = model.parameters.getParameter(voiceParamId(dragTarget, field)))
                parameter->endChangeGesture();
    dragTarget = -1;
}

// The rack as the top row (never shown larger than its own art), the four side panels below.
std::vector<std::vector<TallSection>> PostPage::tallLayoutSections()
{
    // The side columns keep 6 px clear of the rack: the left one runs from 6 to 240.4, with the
    // rack starting at 246.4.
    const float rackWidth = designWidth * rackScale, side = rackLeft - 12.0f, right = rackWidth + rackLeft + 6.0f;
    return {
        { { rackLeft - 2.0f, 0, rackWidth + 4.0f, float(designHeight), 1.0f / rackScale } },
        { { 6, 4, side, 190, 0 }, { 6, 242, side, 166, 0 }, { right, 4, side, 74, 0 }, { right, 482, side, 204, 0 } }
    };
}

uint64_t PostPage::stateSignature()
{
    SignatureHash h;
    for (const char* id : signatureIds)
        h.addParam(paramValue(id));
    // While frozen, the clock in 60 ms steps joins the hash, so the signature keeps changing with
    // no parameter moving. Otherwise time stays out and an idle page keeps its signature.
    if (paramOn("slFreeze"))
        h.add(int64_t(juce::Time::getMillisecondCounter() / freezeFrameMs));
    // State held outside the parameter table. Tempo counts in tenths, matching the one decimal of
    // its readout: 120.04 hashes as 1200 and 120.06 as 1201.
    for (int64_t v : { int64_t(model.chain().getShimStyle()), int64_t(model.chain().getDoublerVersion()),
                       int64_t(harmonyIndex), int64_t(std::llround(model.practice().getTempoBpm() * 10.0)) })
        h.add(v);
    return h.h;
}

namespace
{
int styleSwitchPosition(int code) { return code == 9 ? 0 : code == 6 ? 1 : 2; }
} // namespace

void PostPage::refreshFromState()
{
    const int code = model.chain().getShimStyle();
    const int position = styleSwitchPosition(code);
    // A negative position also forces the update, even when the index already matches.
    if (position != shimStyleSwitch->index || shimStyleSwitch->position < 0.0f)
    {
        shimStyleSwitch->index = position;
        // Index 0, 1 or 2 becomes position 1, 0.5 or 0.
        shimStyleSwitch->position = 1.0f - 0.5f * float(position);
        shimStyleSwitch->repaint();
    }
    for (int k = 0; k < 3; ++k)
        styleLabels[size_t(k)]->setAlpha(k == position ? 1.0f : 115.0f / 255.0f);
    // The double-click value depends on the style, so it is set again on each refresh.
    shimmerKnob->setDoubleClickReturnValue(true, code == 9 ? 0.8 : code == 6 ? 0.45 : 0.5);

    const bool binary = model.chain().getDoublerVersion() == 2;
    // dbWide can stay on under the other version, so it counts only with BINARY; otherwise the
    // drift knob, visible in both, would be dimmed there.
    const bool wide = binary && paramOn("dbWide");
    doubleKnob->setVisible(!binary);
    spreadKnob->setVisible(!binary);
    centerKnob->setVisible(binary);
    spread2Knob->setVisible(binary);
    wideToggle->setVisible(binary);
    spread2Knob->setAlpha(wide ? 0.4f : 1.0f);
    driftKnob->setAlpha(wide ? 0.4f : 1.0f);

    const bool sync = paramOn("tlSync");
    timeKnob->setVisible(!sync);
    noteKnob->setVisible(sync);
    // Clamped because it indexes the table of note lengths.
    const int note = juce::jlimit(0, 11, int(paramValue("tlNote")));
    // Beats times the length of a beat: half a beat at 100 BPM is 0.5 * 60000 / 100 = 300 ms.
    const double ms =
        sync ? delayNoteBeats()[size_t(note)] * 60000.0 / model.practice().getTempoBpm() : double(paramValue("tlTime"));
    delayReadout->setText(juce::String(juce::roundToInt(ms)) + " ms", juce::dontSendNotification);
    delayReadout->setColour(juce::Label::textColourId, paramOn("tlOn") ? Palette::amber : Palette::textDim);
    tempoReadout->setText(juce::String(model.practice().getTempoBpm(), 1) + " BPM", juce::dontSendNotification);

    const juce::String irText = model.cabinets().getSpaceIrPath().isEmpty() ? "LOAD IR" : "IR LOADED";
    if (loadIrButton->getButtonText() != irText)
        loadIrButton->setButtonText(irText);
}

} // namespace virn::ui
