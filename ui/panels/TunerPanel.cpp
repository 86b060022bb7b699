/*
 * Runs and draws the tuner. While the panel is visible, a timer copies the newest input samples
 * from the model, has the detector find a pitch in them, passes that to the tracker and repaints;
 * painting then reads the tracker and never analyses. The mute and the reference pitch live in the
 * parameters and the mode in a property of the parameter state, so the buttons only mirror values
 * that can change elsewhere. Positions are fixed numbers for a panel of 760 by 300.
 */
#include "ui/panels/TunerPanel.h"

#include "params/ParameterLookup.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// Makes the two mode buttons exclusive; a sibling button with the same id would join them.
constexpr int modeRadioGroup = 31249;
constexpr float refLow = 430.0f, refHigh = 450.0f;
const juce::Colour inTuneGreen(0xff28ff6e), offOrange(0xffff9614), darkBar(0xff141c36), scaleInk(0xffe1e8f8),
    dimInk(0xff7884a2);

// setValueNotifyingHost expects a value from 0 to 1, so a plain one such as 441 Hz is converted
// first. An unknown id does nothing.
void writePlain(juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    if (auto* p = tree.getParameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(value));
}

// Missing, empty or oversized data gives an invalid image, which paint answers with a flat fill.
// The limit of 64 MiB also keeps the size within an int.
juce::Image embeddedImage(const char* name)
{
    size_t size = 0;
    if (const void* data = findEmbeddedPicture(name, size); data != nullptr && size > 0 && size < (64u << 20))
        return juce::ImageCache::getFromMemory(data, int(size));
    return {};
}

// Coordinates snapped to the device pixel grid.
float snap(float v, float s) { return std::round(v * s) / s; }
// Snaps the edges rather than the size, so rectangles that share an edge still meet. At scale 1, a
// span from 10.4 to 12.6 becomes 10 to 13.
juce::Rectangle<float> snapped(juce::Rectangle<float> r, float s)
{
    const float x0 = snap(r.getX(), s), y0 = snap(r.getY(), s);
    return { x0, y0, snap(r.getRight(), s) - x0, snap(r.getBottom(), s) - y0 };
}
} // namespace

// The face is 6 shorter than the button, which leaves room to move down by 2 when pressed: at a
// height of 30 it covers 2 to 26, or 4 to 28 while down. The shadow and the top highlight are left
// out when pressed, so the face looks sunk.
void RackButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float W = float(juce::jmax(0, getWidth() - 4)), H = float(juce::jmax(0, getHeight() - 6));
    const float y0 = down ? 4.0f : 2.0f;
    if (!down)
    {
        g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x73)));
        g.fillRoundedRectangle(1.0f, 4.0f, W + 2.0f, H + 2.0f, 7.0f);
    }
    const juce::Colour top(down ? 0xff2a2a2d : 0xff4a4a4e), bottom(down ? 0xff26262a : 0xff2c2c30);
    g.setGradientFill(juce::ColourGradient(top, 2.0f, y0, bottom, 2.0f, y0 + H, false));
    g.fillRoundedRectangle(2.0f, y0, W, H, 6.0f);
    if (!down)
    {
        g.setColour(juce::Colour(0xff7d7d82));
        g.fillRect(6.0f, y0 + 1.0f, W - 8.0f, 1.0f);
    }
    g.setColour(juce::Colour(0xff121214));
    g.fillRect(6.0f, y0 + H - 2.0f, W - 8.0f, 2.0f);
    if (highlighted && !down)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0d)));
        g.fillRoundedRectangle(2.0f, y0, W, H, 6.0f);
    }
}

// The buffer is sized for the largest read analyseTick makes, so a tick does not allocate.
TunerPanel::TunerPanel(EditorModel& chainA)
    : model(chainA), parameters(chainA.parameters),
      analysisBuffer(size_t(maxReadFactor * PitchDetector::analysisLength))
{
    // The button toggles before onClick runs, so the handler reads the new state.
    muteButton.setClickingTogglesState(true);
    muteButton.setTooltip("Mute the rig while tuning (silent tuning on stage)");
    muteButton.onClick = [this] { writePlain(parameters, "tunerMute", muteButton.getToggleState() ? 1.0f : 0.0f); };
    refDown.setTooltip("Reference pitch down 1 Hz");
    refUp.setTooltip("Reference pitch up 1 Hz");
    refDown.onClick = [this] { stepReference(-1); };
    refUp.onClick = [this] { stepReference(1); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    for (auto* b : { &chromaticButton, &strobeButton })
    {
        b->setClickingTogglesState(true);
        b->setRadioGroupId(modeRadioGroup);
    }
    chromaticButton.setTooltip("Chromatic: rack meter tuner");
    strobeButton.setTooltip("Strobe: bands stand still when in tune");
    // The button that the radio group switches off gets a click callback too, so each handler acts
    // only when its own button is now on.
    chromaticButton.onClick = [this] {
        if (chromaticButton.getToggleState())
            setMode(true);
    };
    strobeButton.onClick = [this] {
        if (strobeButton.getToggleState())
            setMode(false);
    };
    for (juce::Component* b :
         { static_cast<juce::Component*>(&muteButton), static_cast<juce::Component*>(&refDown),
           static_cast<juce::Component*>(&refUp), static_cast<juce::Component*>(&closeButton),
           static_cast<juce::Component*>(&chromaticButton), static_cast<juce::Component*>(&strobeButton) })
        addAndMakeVisible(b);
    // Setting the size runs resized(), which places the buttons added above.
    setSize(760, 300);
    // Any value other than "chromatic", a missing property included, selects the strobe.
    setMode(parameters.state.getProperty("tunerMode").toString() == "chromatic");
}

// The buttons are set without notification, or their click handlers would call back into here. The
// property is written only when it differs, and without an undo step.
void TunerPanel::setMode(bool chromaticOn)
{
    chromatic = chromaticOn;
    chromaticButton.setToggleState(chromaticOn, juce::dontSendNotification);
    strobeButton.setToggleState(!chromaticOn, juce::dontSendNotification);
    const juce::String mode = chromaticOn ? "chromatic" : "strobe";
    if (parameters.state.getProperty("tunerMode").toString() != mode)
        parameters.state.setProperty("tunerMode", mode, nullptr);
    repaint();
}

float TunerPanel::reference() const { return plainParameterValue(parameters, "tunerRef").value_or(440.0f); }

// At the limits a step changes nothing: 450 + 1 is cut back to 450.
void TunerPanel::stepReference(int direction)
{
    writePlain(parameters, "tunerRef", juce::jlimit(refLow, refHigh, reference() + float(direction)));
    repaint();
}

// paint relies on these places: the reference text fills the gap from 470 to 566 between its two
// buttons, and the lamps at 624 and 680 sit over the centres of the mode buttons.
void TunerPanel::resized()
{
    muteButton.setBounds(66, 244, 80, 30);
    refDown.setBounds(440, 244, 30, 30);
    refUp.setBounds(566, 244, 30, 30);
    closeButton.setBounds(624, 244, 80, 30);
    chromaticButton.setBounds(600, 84, 48, 46);
    strobeButton.setBounds(656, 84, 48, 46);
}

// The timer runs only while the panel shows, about 30 times a second. Mute and mode are read again
// on opening, since both may have changed while it was hidden.
void TunerPanel::visibilityChanged()
{
    if (!isVisible())
    {
        stopTimer();
        return;
    }
    startTimer(33);
    showMuteAsItIs();
    setMode(parameters.state.getProperty("tunerMode").toString() == "chromatic");
}

// A mute parameter that cannot be read shows as on. The button is set without notification, or its
// click handler would write the value back to the parameter.
void TunerPanel::showMuteAsItIs()
{
    const bool muted = plainParameterValue(parameters, "tunerMute").value_or(1.0f) > 0.5f;
    if (muteButton.getToggleState() != muted)
        muteButton.setToggleState(muted, juce::dontSendNotification);
}

void TunerPanel::timerCallback()
{
    // The mute also moves while the panel is open, by host automation, a learnt controller or an
    // undo; the button must not show a silent rig as sounding, or the other way round.
    showMuteAsItIs();
    analyseTick();
}

void TunerPanel::analyseTick()
{
    // Above 96 kHz the newest analysis window holds less than two periods of a bass's low E: the
    // panel reads two (up to 192 kHz) or four times as many samples and hands the detector the
    // means of each run of that many, at a rate of 96 kHz or below, where it finds every string
    // as it does at 48 kHz.
    const double rate = model.chain().preparedSampleRate();
    // At 176400 Hz the step is 2: 16384 samples are read and become 8192 at 88200 Hz. Exactly
    // 96000 Hz still gives a step of 1.
    const int step = rate > 192000.0 ? maxReadFactor : rate > 96000.0 ? 2 : 1;
    float* samples = analysisBuffer.data();
    model.inputPanels().copyTunerSamples(samples, step * PitchDetector::analysisLength);
    if (step > 1)
        for (int i = 0; i < PitchDetector::analysisLength; ++i)
        {
            // Averaging in place works because the read position step * i is never behind the
            // write position i, so no sample is overwritten before it is used.
            float sum = 0.0f;
            for (int k = 0; k < step; ++k)
                sum += samples[step * i + k];
            samples[i] = sum / float(step);
        }
    // The detector needs the rate after averaging; with the full rate it would report a pitch step
    // times too high. Its 0 for no pitch goes to the tracker as well.
    const double f = detector.detect(samples, rate / step);
    tracker.update(f, double(reference()));
    repaint();
}

void TunerPanel::paint(juce::Graphics& g)
{
    const float s = juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillAll(juce::Colour(0xff1a1b1e));
    // The plates are decoded when the panel is first drawn, not with every editor.
    if (!platesLoaded)
    {
        // Set before loading, so a plate that fails to load is not tried again at every paint.
        platesLoaded = true;
        plateImage = embeddedImage("tuner_plate_1x_png");
        plateImage2x = embeddedImage("tuner_plate_2x_png");
    }
    // The larger plate is used only above a scale of 1.25, and the smaller one stands in when it
    // is invalid.
    const auto& plate = plateImage2x.isValid() && s > 1.25f ? plateImage2x : plateImage;
    if (plate.isValid())
    {
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(plate, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
        g.fillAll(juce::Colour(0xffa8a8ae));

    const auto& t = tracker;
    // A note that is still shown after its sound has stopped is drawn at half strength.
    const float dim = t.note >= 0 && t.silenceTime > 0.0 ? 0.5f : 1.0f;
    const bool lit = t.note >= 0 && t.inTune;
    const auto state =
        (lit ? inTuneGreen : offOrange).withAlpha(juce::uint8(juce::jmin(255, juce::roundToInt(255 * dim))));

    paintReadout(g, s, state, dim);
    {
        // Both meters draw inside this window; the strobe's bars start left of it and run past its
        // right edge, so they depend on the clip, which ends with this block.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(212, 44, 368, 156);
        if (chromatic)
            paintChromatic(g, s, state, lit);
        else
            paintStrobe(g, s, state);
    }
    paintModeLamps(g, s);

    g.setColour(scaleInk);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText("A = " + juce::String(int(reference())) + " Hz", 470, 244, 96, 30, juce::Justification::centred);
    g.setColour(dimInk);
    g.setFont(juce::Font(11.0f));
    g.drawText(chromatic ? "Lit bar on the triangle + green = in tune." : "Bands stand still when you're in tune.", 156,
               244, 280, 30, juce::Justification::centredLeft, true);
}

// A negative note means there is none: a dash and a prompt are drawn instead of the name, cents,
// octave and frequency.
void TunerPanel::paintReadout(juce::Graphics& g, float s, juce::Colour state, float dim)
{
    const auto& t = tracker;
    juce::Graphics::ScopedSaveState save(g);
    g.reduceClipRegion(62, 44, 122, 156);
    const auto box = [s](float x0, float y0, float x1, float y1) {
        return snapped(juce::Rectangle<float>::leftTopRightBottom(x0, y0, x1, y1), s);
    };
    g.setFont(juce::Font(72.0f, juce::Font::bold));
    if (t.note >= 0)
    {
        g.setColour((t.inTune ? inTuneGreen : juce::Colour(0xffaaf0ff)).withMultipliedAlpha(dim));
        g.drawText(noteName(t.note), box(62, 54, 184, 134), juce::Justification::centred, false);
        g.setColour(state);
        g.setFont(juce::Font(18.0f, juce::Font::bold));
        g.drawText((t.displayCents >= 0.0f ? "+" : "") + juce::String(t.displayCents, 1)
                       + juce::String::fromUTF8("\xc2\xa2"),
                   box(62, 150, 184, 176), juce::Justification::centred, false);
        g.setColour(dimInk);
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        // Octaves change at multiples of twelve: note 69 gives 69 / 12 - 1 = 4, and note 28 gives
        // 1.
        g.drawText("OCT " + juce::String(t.note / 12 - 1) + "  " + juce::String(t.displayHz, 1) + " Hz",
                   box(62, 178, 184, 194), juce::Justification::centred, false);
        return;
    }
    g.setColour(dimInk.withAlpha(juce::uint8(0x80)));
    g.drawText("-", box(62, 54, 184, 134), juce::Justification::centred, false);
    g.setColour(dimInk);
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.drawText("PLAY A STRING", box(62, 150, 184, 176), juce::Justification::centred, false);
}

void TunerPanel::paintChromatic(juce::Graphics& g, float s, juce::Colour state, bool lit)
{
    const auto& t = tracker;
    // Maps cents to a shallow arc: -50, 0 and +50 land at x = 234, 396 and 558, and the middle
    // lies 6 above the ends. The bars and the scale share it with different base heights, so they
    // stay aligned.
    const auto curve = [](float c, float base) {
        return juce::Point<float>(234.0f + 3.24f * (c + 50.0f), base - 6.0f * (1.0f - (c / 50.0f) * (c / 50.0f)));
    };
    for (int i = 0; i <= 40; ++i)
    {
        const float c = -50.0f + 2.5f * float(i);
        const auto p = curve(c, 118.0f);
        // With no note the distance is set to 99, so every bar stays dark.
        const float d = t.note >= 0 ? std::abs(c - t.displayCents) : 99.0f;
        // The nearest bar is fully lit and its neighbours partly. At +3 cents the bar at 2.5 is
        // lit, those at 0 and 5 are blended, and 7.5 stays dark.
        g.setColour(d <= 1.25f ? state : d <= 3.75f ? darkBar.interpolatedWith(state, 0.45f) : darkBar);
        g.fillRoundedRectangle(snapped({ p.x - 3.5f, p.y - 8.0f, 7.0f, 16.0f }, s), 1.0f);
    }
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    for (int c = -50; c <= 50; c += 5)
    {
        auto q = curve(float(c), 88.0f);
        q = { snap(q.x, s), snap(q.y, s) };
        if (c % 10 == 0)
        {
            g.setColour(scaleInk);
            g.fillRect(q.x - 1.0f, q.y - 7.0f, 2.0f, 7.0f);
            g.drawText((c > 0 ? "+" : "") + juce::String(c),
                       juce::Rectangle<float>::leftTopRightBottom(q.x - 20.0f, q.y - 22.0f, q.x + 20.0f, q.y - 9.0f),
                       juce::Justification::centred, false);
        }
        else
        {
            g.setColour(dimInk);
            g.fillRect(q.x - 0.5f, q.y - 3.0f, 1.0f, 3.0f);
        }
    }
    // x = 396 is the arc's position for 0 cents, so the triangle marks the in-tune bar.
    const juce::Point<float> tip(snap(396.0f, s), snap(125.0f, s));
    juce::Path pointer;
    pointer.addTriangle(tip, tip + juce::Point<float>(-6.0f, 9.0f), tip + juce::Point<float>(6.0f, 9.0f));
    g.setColour(scaleInk);
    g.fillPath(pointer);
    if (t.note >= 0)
    {
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        // The neighbouring notes are centred under -40 and +40 cents, where the arc gives x =
        // 266.4 and 525.6.
        g.drawText(juce::String(noteName(t.note - 1)) + juce::String::fromUTF8(" \xe2\x99\xad"),
                   juce::Rectangle<float>(266.4f - 30.0f, tip.y + 4.0f, 60.0f, 16.0f), juce::Justification::centred,
                   false);
        g.drawText(juce::String::fromUTF8("\xe2\x99\xaf ") + noteName(t.note + 1),
                   juce::Rectangle<float>(525.6f - 30.0f, tip.y + 4.0f, 60.0f, 16.0f), juce::Justification::centred,
                   false);
    }
    g.setColour(lit ? state : juce::Colour(0xff122028));
    g.fillEllipse(tip.x - 4.0f, tip.y + 22.0f, 8.0f, 8.0f);
}

// Draws three bands whose pattern repeats every 48, 24 and 12 pixels. Dark bars mark each half
// period, and lit bars, one per period, are laid over them at the tracker's phase for that band.
void TunerPanel::paintStrobe(juce::Graphics& g, float s, juce::Colour state)
{
    const auto& t = tracker;
    const float periods[] = { 48.0f, 24.0f, 12.0f };
    for (int i = 0; i < 3; ++i)
    {
        const float p = periods[i], top = 61.0f + 44.0f * float(i), bottom = 95.0f + 44.0f * float(i);
        const auto segment = [&](float x) {
            g.fillRect(
                snapped(juce::Rectangle<float>::leftTopRightBottom(x + 1.0f, top, x + p / 2.0f - 1.0f, bottom), s));
        };
        g.setColour(darkBar);
        // Starting one period left of the window keeps its left edge covered at any shift.
        for (float x = 212.0f - p; x < 580.0f; x += p / 2.0f)
            segment(x);
        if (t.note < 0)
            continue;
        // The phase counts whole periods, and only its fraction moves the bars. With p = 48, a
        // phase of 1.25 gives 60, then 12; a phase of -0.25 gives -12, which the next step lifts
        // to 36.
        float o = float(std::fmod(t.strobePhase[size_t(i)] * p, double(p)));
        if (o < 0.0f)
            o += p;
        g.setColour(state);
        for (float x = 212.0f - p + o; x < 580.0f; x += p)
            segment(x);
    }
}

// Draws a lamp above each mode button, lit for the current mode and dull for the other.
void TunerPanel::paintModeLamps(juce::Graphics& g, float s)
{
    for (const bool forChromatic : { true, false })
    {
        const float x = forChromatic ? 624.0f : 680.0f;
        const auto ellipse = [&](float ex, float ey, float size, juce::Colour c) {
            g.setColour(c);
            g.fillEllipse(snapped({ ex, ey, size, size }, s));
        };
        if (forChromatic == chromatic)
        {
            // The glow is radial and fades to the same colour at zero alpha, 26 from the centre,
            // which is the radius of the ellipse it fills.
            g.setGradientFill(juce::ColourGradient(juce::Colour(0x55ff9628), x, 66.0f, juce::Colour(0x00ff9628),
                                                   x + 26.0f, 66.0f, true));
            g.fillEllipse(x - 26.0f, 40.0f, 52.0f, 52.0f);
            ellipse(x - 10.0f, 56.0f, 20.0f, juce::Colour(0xff969699));
            ellipse(x - 8.0f, 58.0f, 16.0f, juce::Colour(0xff1a1a1d));
            ellipse(x - 6.0f, 60.0f, 12.0f, juce::Colour(0xffffaa28));
            ellipse(x - 3.0f, 63.0f, 6.0f, juce::Colour(0xffffecbe));
            ellipse(x - 4.0f, 61.0f, 3.0f, juce::Colours::white);
        }
        else
        {
            ellipse(x - 6.0f, 60.0f, 12.0f, juce::Colour(0xff46240e));
            ellipse(x - 4.0f, 61.0f, 3.0f, juce::Colour(0xffa08c82));
        }
    }
}

} // namespace virn::ui
