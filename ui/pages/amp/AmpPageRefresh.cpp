// What the AMP page shows follows the processor: the face rule, the state signature and the
// refresh that shows, hides, lights and re-texts the controls.
#include "processor/interfaces/EditorModel.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/widgets/BatToggle.h"

namespace virn::ui
{
namespace
{
constexpr int captureAmp = 3, virivuAmp = 4, rovavuradFace = 4;
// The banner holds for 2.1 seconds and then fades until 2.5. The end has to agree with
// bannerSeconds in AmpPageMouse.cpp, or the click area would outlive the picture or go before it.
constexpr double bannerFull = 2.1, bannerEnd = 2.5;

const char* const gainTips[4] = {
    "GAIN: how hard the clean preamp is pushed: low = glassy clean, high = warm edge",
    "GAIN: from edge-of-breakup to full tweed crunch (roll your guitar's volume back to clean up)",
    "GAIN: saturation, from tight crunch to full high-gain lead",
    "GAIN: drive into the loaded capture (5 = the capture as it was recorded)",
};
// GAIN's entry is empty because its text depends on the amp and comes from gainTips. The strings
// are split after \xb1 because a hex escape takes in every hex digit that follows, and the "12"
// would become part of the character.
const char* const knobTips[7] = {
    "",
    "BASS: low end around 110 Hz (\xc2\xb1"
    "12 dB)",
    "MID: midrange around 700 Hz (\xc2\xb1"
    "10 dB): cut for a scooped sound, boost to cut through a band",
    "TREBLE: highs from 2.5 kHz up (\xc2\xb1"
    "12 dB)",
    "MASTER: the amp's level (\xc2\xb1"
    "6 dB around 5)",
    "PRESENCE: top-end air above 5 kHz (\xc2\xb1"
    "8 dB)",
    "OUTPUT: overall amp volume into the cab (\xc2\xb1"
    "12 dB around 5)",
};

void setLit(juce::Button* b, bool lit)
{
    if (b != nullptr)
        b->setToggleState(lit, juce::dontSendNotification);
}

void show(juce::Component* c, bool visible)
{
    // Some controls are not made in every setup, so a null pointer is accepted and ignored.
    if (c != nullptr)
        c->setVisible(visible);
}

void setText(juce::TextButton* b, const juce::String& text)
{
    // Comparing first spares a repaint when the text has not changed.
    if (b != nullptr && b->getButtonText() != text)
    {
        b->setButtonText(text);
        b->repaint();
    }
}

void dim(juce::Component* c, bool keys)
{
    if (c == nullptr)
        return;
    c->setEnabled(!keys);
    c->setAlpha(keys ? 0.35f : 1.0f);
}
} // namespace

// Returns 0 for the amp's ordinary face, 1 to 3 for a special capture face and 4 for ROVAVURAD.
// ROVAVURAD is tested first and so wins over a loaded capture. The capture faces need amp 3, a
// loaded capture and both marks in its name; the first match counts.
int AmpPage::ampFaceIndex() const
{
    // Chain B has no ROVAVURAD channels to play: its switch there changes nothing that sounds.
    if (paramValue("anOn") > 0.5f && !model.chain().isChainB())
        return rovavuradFace;
    if (int(paramValue("ampModel")) != captureAmp || !model.captures().ampCaptureView().loaded)
        return 0;
    const auto name = model.captures().ampCaptureInfo().name;
    if (!name.contains("PRIVATE TEST"))
        return 0;
    if (name.contains("DODUVUD UV34"))
        return 1;
    if (name.contains("ROZIZA Rozire"))
        return 2;
    if (name.contains(thirdTestCaptureTitle))
        return 3;
    return 0;
}

int AmpPage::ampIndex() const
{
    const int m = int(paramValue("ampModel"));
    if (m < virivuAmp)
        return juce::jlimit(0, 3, m);
    // While ROVAVURAD is showing, the bass head counts as guitar amp 2, so the guitar knobs are
    // shown and placed. paint() makes the same substitution for the picture.
    return ampFaceIndex() == 0 ? virivuAmp : 2;
}

double AmpPage::keysBannerLevel(double now) const
{
    const double e = (now - keysBannerStartMs) * 0.001;
    if (e < 0.0 || e >= bannerEnd)
        return 0.0;
    // The fade is a straight line over the last 0.4 seconds: at 2.3 seconds the level is 0.5. A
    // start set to -1e9 by a click gives 0 at once.
    return e <= bannerFull ? 1.0 : (bannerEnd - e) / (bannerEnd - bannerFull);
}

// Folds what the page shows into one number, so that a change can be noticed by comparing it with
// the previous one. It is more than a query: the first call that finds KEYS on also starts the
// banner's clock.
uint64_t AmpPage::stateSignature()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    double level = 0.0;
    if (paramValue("keysOn") <= 0.5f)
    {
        keysOnSeen = false;
    }
    else
    {
        // The start is set only on the change from off to on. Without the flag the banner would
        // start afresh at every call and never fade.
        if (!keysOnSeen)
            keysBannerStartMs = now;
        keysOnSeen = true;
        level = keysBannerLevel(now);
    }

    SignatureHash params;
    // A parameter that the refresh reads belongs in this list or in the lines below; otherwise its
    // change does not reach the signature.
    for (const char* id : { "ampOn", "ampModel", "ampBright", "qbEqOn", "capQuality", "cabAuto", "cabOn", "bassOn",
                            "bxXover", "keysOn", "rtOn", "rtFast" })
        params.addParam(paramValue(id));

    const auto view = model.captures().ampCaptureView();
    uint64_t nameHash = 0;
    for (auto p = model.captures().ampCaptureInfo().name.getCharPointer(); !p.isEmpty();)
        nameHash = nameHash * 101u + uint64_t(p.getAndAdvance());

    uint64_t h = params.h ^ nameHash;
    h ^= uint64_t(int64_t(view.folderIndex) + 1) << 22;
    h ^= uint64_t(view.folderCount) << 48;
    // The 2 keeps the unanswered choice out of negative numbers, which would turn into huge ones
    // as unsigned: -1 becomes 1.
    h ^= uint64_t(uint32_t(view.fullRigChoice + 2)) << 44;
    if (view.loaded)
        h ^= 1ull << 40;
    if (paramValue("anOn") > 0.5f)
        h ^= 1ull << 49;
    h ^= uint64_t(int64_t(paramValue("anChannel"))) << 46;
    h ^= uint64_t(int64_t(paramValue("anVoicing"))) << 45;
    if (model.rovavurad().rovavuradLoadedCount() > 0)
        h ^= 1ull << 44;
    if (juce::Time::getMillisecondCounter() < noticeUntilMs)
        h ^= 1ull << 43;
    if (level > 0.0)
        h ^= uint64_t(int(40.0 * level) + 1) << 56;
    return h;
}

// Runs in a fixed order: first what is visible and lit, then dimming, then placement, then the
// capture controls. The later steps override the earlier ones or read the bounds they set.
void AmpPage::refreshFromState()
{
    const int face = ampFaceIndex();
    const int amp = ampIndex();
    const bool guitar = amp != virivuAmp;
    if (radioZone != nullptr)
    {
        radioZone->setVisible(face == 3);
        radioZone->toFront(false);
    }

    for (size_t i = 0; i < ampKnobs.size(); ++i)
    {
        auto* k = ampKnobs[i];
        editKnobStyle(*k, [amp](KnobStyle& style) { style.accent = ampAccent(amp); });
        k->setVisible(guitar);
        k->repaint();
        if (guitar)
        {
            // GAIN's tip depends on the amp, the others do not. The limit keeps the index within
            // the four texts of gainTips.
            const juce::String tip = i == 0 ? gainTips[std::min(amp, 3)] : juce::String::fromUTF8(knobTips[i]);
            k->setTooltip(tip);
            // A knob that keeps a second copy of its tip under "tip0" gets that updated too, so
            // the two never disagree.
            if (k->getProperties().contains("tip0"))
                k->getProperties().set("tip0", tip);
        }
    }

    const auto view = model.captures().ampCaptureView();
    // The capture amp shows its nameplate instead of the general face area.
    show(faceArea, amp != captureAmp);
    show(previousButton, amp == captureAmp && view.folderCount > 0);
    show(nextButton, amp == captureAmp && view.folderCount > 0);
    if (faceArea != nullptr)
    {
        faceArea->setBounds(amp == virivuAmp ? juce::Rectangle<int>(100, 78, 990, 183)
                                             : juce::Rectangle<int>(60, 70, 1160, 250));
        faceArea->setTooltip(face == rovavuradFace
                                 ? juce::String("ROVAVURAD: CLEAN 1 / CLEAN 2, CRUNCH, BLAST 1 / BLAST 2.")
                                 : ampDescription(amp));
    }

    const bool eqIn = paramValue("qbEqOn") > 0.5f;
    for (auto* k : bxKnobs)
        show(k, amp == virivuAmp);
    for (auto* f : bxEqSliders)
    {
        f->setVisible(amp == virivuAmp);
        editKnobStyle(*f, [eqIn](KnobStyle& style) { style.unlit = !eqIn; });
        f->repaint();
    }
    for (auto* s : bxSwitches)
        show(s, amp == virivuAmp);
    show(brightToggle, guitar);
    // Later steps may still change this: placeSpecialFace() and placeRovavuradFace() turn the
    // toggle on again for their faces.
    show(ampOnBatToggle, amp == 0 || amp == 1);

    // Amp selector lighting: the special faces have no buttons of their own (none is made).
    for (int i = 0; i < 5; ++i)
        setLit(ampSelectButtons[size_t(i)], face != rovavuradFace && i == amp);
    for (int r = 0; r < 4; ++r)
        setLit(familyButtons[size_t(r)], face == rovavuradFace && r == 3);
    // Hidden on chain B, where ampFaceIndex() never gives the ROVAVURAD face.
    show(familyButtons[3], !model.chain().isChainB());
    // Where the fourth family button was not made, the underlying amp's button is lit so that the
    // selector does not go dark.
    if (face == rovavuradFace && familyButtons[3] == nullptr)
        setLit(ampSelectButtons[size_t(amp)], true);

    const bool bass = paramValue("bassOn") > 0.5f, keys = paramValue("keysOn") > 0.5f;
    // Exactly one mode button is lit. With both parameters on, KEYS wins over BASS.
    setLit(modeButtons[0], !bass && !keys);
    setLit(modeButtons[1], bass && !keys);
    setLit(modeButtons[2], keys);
    for (auto* k : bassKnobs)
        show(k, bass && !keys);
    show(bassCabButton, bass && !keys);
    // The casts to the common base are needed because the list mixes knobs and buttons and must
    // have a single type.
    for (juce::Component* c : { (juce::Component*)rotorDriveKnob, (juce::Component*)rotorBalanceKnob,
                                (juce::Component*)spinarButton, (juce::Component*)rotorSpeedButton })
        show(c, keys);
    setLit(spinarButton, paramValue("rtOn") > 0.5f);
    const bool fast = paramValue("rtFast") > 0.5f;
    setText(rotorSpeedButton, fast ? "FAST" : "SLOW");
    setLit(rotorSpeedButton, fast);

    // Dimming has to come before placement: a special face sets its toggles to alpha 0, and dim()
    // would make them visible again.
    for (auto* k : ampKnobs)
        dim(k, keys);
    for (auto* k : bxKnobs)
        dim(k, keys);
    for (auto* f : bxEqSliders)
        dim(f, keys);
    for (auto* s : bxSwitches)
        dim(s, keys);
    dim(brightToggle, keys);
    dim(ampOnBatToggle, keys);

    placeControlsForFace(amp, face);
    // This keeps the model as selected, not the substituted amp, since paint() does its own
    // substitution from 4 to 2. Both values are stored only once the controls are in place.
    placedModel = juce::jlimit(0, 4, int(paramValue("ampModel")));
    placedFace = face;
    // Comes after placement because the nameplate is cut to fit the knobs' new bounds.
    refreshCaptureControls(amp, face);
}

void AmpPage::refreshCaptureControls(int amp, int face)
{
    const auto view = model.captures().ampCaptureView();
    juce::Rectangle<int> area(150, 185, 980, 165);
    if (amp == captureAmp)
    {
        auto cut = area;
        for (auto* k : ampKnobs)
        {
            const auto kb = k->getBounds();
            if (k->isVisible() && !cut.isEmpty() && !kb.isEmpty() && cut.intersects(kb))
            {
                // The plate ends 4 pixels above the highest knob that reaches into it: a knob at y
                // 300 leaves 185 to 296. If the knob starts above the plate, the top moves with it
                // and the height becomes 0, never negative.
                const int top = std::min(cut.getY(), kb.getY() - 4);
                cut = { cut.getX(), top, cut.getWidth(), kb.getY() - 4 - top };
            }
        }
        // Less than 80 pixels would be too low for the texts, so the full area is kept and
        // overlaps the knobs. A knob at y 260 would leave 71 and falls under this.
        if (cut.getHeight() >= 80)
            area = cut;
    }
    if (nameplateArea != nullptr)
    {
        nameplateArea->setBounds(area);
        nameplateArea->setVisible(amp == captureAmp && face != rovavuradFace);
    }

    const bool chainB = model.chain().isChainB();
    // On chain B the capture buttons stay up whichever amp is selected.
    const bool shown = (amp == captureAmp && face != rovavuradFace) || chainB;
    show(importButton, shown);
    show(getCapturesButton, shown);
    show(auditionButton, shown && !chainB);
    if (captureBrowser != nullptr)
        captureBrowser->noticeSlotChanges();
    setLit(auditionButton, captureBrowser != nullptr && captureBrowser->isVisible());
    if (captureBrowser != nullptr && captureBrowser->isVisible() && !auditionButton->isVisible())
    {
        // The CAPTURE amp was left: an audition under way must not stay in the rig unseen, so
        // the rig's own capture goes back under the amp the player chose.
        captureBrowser->restoreRigCaptureKeepingAmp();
        captureBrowser->setVisible(false);
    }
    show(removeButton, shown && (view.loaded || chainB));
    // On chain B the button can be visible with nothing loaded, so it is disabled until there is a
    // capture to remove.
    removeButton->setEnabled(view.loaded);
    const bool sizes = amp == captureAmp && face != rovavuradFace && view.loaded && view.slimmable;
    show(fullButton, sizes);
    show(liteButton, sizes);
    setLit(fullButton, paramValue("capQuality") <= 0.5f);
    setLit(liteButton, paramValue("capQuality") > 0.5f);
    setText(importButton, "LOAD CAPTURE");

    const bool cabAuto = paramValue("cabAuto") > 0.5f;
    // Must stay equal to the test in paintCaptureBlock() that paints the question. An answer makes
    // fullRigChoice non-negative, which hides these two buttons and brings up the change button
    // instead.
    const bool asks = cabAuto && paramValue("cabOn") > 0.5f && int(paramValue("ampModel")) == captureAmp && view.loaded
                      && !view.includesCab && view.mayIncludeCab && view.fullRigChoice < 0;
    show(bypassCabButton, asks);
    show(keepCabButton, asks);
    const bool change = amp == captureAmp && view.loaded && view.mayIncludeCab && !view.includesCab
                        && view.fullRigChoice >= 0 && cabAuto;
    show(changeCabButton, change);
    if (change)
        changeCabButton->setBounds(area.getRight() - 86, area.getBottom() - 28, 74, 22);

    if (amp == captureAmp)
    {
        // Each call puts its component on top of the earlier ones, so the knobs end up above the
        // nameplate and the buttons above the knobs.
        for (auto* k : ampKnobs)
            k->toFront(false);
        brightToggle->toFront(false);
        for (auto* b : { bypassCabButton, keepCabButton, changeCabButton, previousButton, nextButton })
            if (b->isVisible())
                b->toFront(false);
    }
    // The open browser is raised last so that none of the controls raised above covers it.
    if (captureBrowser != nullptr && captureBrowser->isVisible())
        captureBrowser->toFront(false);
}

} // namespace virn::ui
