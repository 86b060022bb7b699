// The parts of the board that have no photograph: the DAVODO synth panel, the FX LOOP switch,
// the look of a pedal moved without a lift, and the signal-path line along the foot of the page.
#include "ui/pages/prefx/PreFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"
#include "ui/look/Palette.h"
#include "ui/pages/prefx/SignalPathLine.h"

namespace virn::ui
{

namespace
{
void label(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, juce::Colour colour)
{
    drawReadableText(g, text, area, height, colour, juce::Justification::centred, juce::Font::bold);
}

int rounded(float v) { return juce::roundToInt(v); }

// Fills with whatever colour or gradient the context holds, so the caller must set one first; the
// size is a diameter, not a radius.
void fillCircle(juce::Graphics& g, juce::Point<float> c, float diameter)
{
    g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(c));
}

void paintScrew(juce::Graphics& g, juce::Point<float> c)
{
    g.setColour(juce::Colour(0xff4a4d56));
    fillCircle(g, c, 6.0f);
    g.setColour(juce::Colour(0xff1a1b20));
    g.drawLine(c.x - 2.0f, c.y, c.x + 2.0f, c.y, 1.0f);
}

// The footswitch's jewel: ring, dark well and a domed cap, glowing amber while the synth plays.
void paintJewel(juce::Graphics& g, juce::Point<float> c, bool on)
{
    // The glow goes down first, so the ring, well and cap cover its centre. Its radial gradient
    // reaches zero alpha 34 px out, which is the edge of the 68 px circle, so no rim shows.
    if (on)
    {
        g.setGradientFill(juce::ColourGradient(Palette::amber.withAlpha(juce::uint8(0x73)), c,
                                               Palette::amber.withAlpha(juce::uint8(0)), c.translated(34.0f, 0.0f),
                                               true));
        fillCircle(g, c, 68.0f);
    }
    g.setColour(on ? Palette::amber : juce::Colour(0xff4a3a22));
    g.drawEllipse(juce::Rectangle<float>(50.0f, 50.0f).withCentre(c), 2.4f);
    g.setColour(juce::Colour(0xff0c0c0e));
    fillCircle(g, c, 46.0f);
    // Light falls from the upper left: the gradient runs from pale to dark across the cap, and the
    // small white ellipse below sits up and left of the centre. The 40 px cap leaves a 3 px band
    // of the 46 px well showing around it.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd8d9de), c.translated(-12.0f, -14.0f),
                                           juce::Colour(0xff5d6068), c.translated(12.0f, 16.0f), false));
    fillCircle(g, c, 40.0f);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x59)));
    g.drawEllipse(juce::Rectangle<float>(40.0f, 40.0f).withCentre(c), 1.0f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x80)));
    g.fillEllipse(c.x - 10.0f, c.y - 13.0f, 9.0f, 6.0f);
}
} // namespace

// Takes 32 % of the button height as the corner size, held between 5 and 12. A height of 26 gives
// 8.32, a height of 10 would give 3.2 and is raised to 5, and a height of 50 would give 16 and is
// cut to 12.
float fxLoopCornerLimit(float buttonHeight) { return juce::jlimit(5.0f, 12.0f, 0.32f * buttonHeight); }

// Paints from back to front: shadow, body, colour strip, border, screws, jewel, voice display,
// step buttons, captions. Positions are fixed offsets from the panel's edges, so the drawing moves
// with davodoPanel, but its inner parts do not scale with it.
void PreFxPage::paintDavodoPanel(juce::Graphics& g)
{
    const auto P = davodoPanel;
    const bool on = switchOn("auOn");

    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    g.fillRoundedRectangle(P.translated(0.0f, 3.0f), 10.0f);
    g.setGradientFill(
        juce::ColourGradient::vertical(juce::Colour(0xff262932), P.getY(), juce::Colour(0xff111216), P.getBottom()));
    g.fillRoundedRectangle(P, 10.0f);
    {
        // The clip gives the square-cornered strip the panel's rounded top corners. The saved
        // state ends with this block, and the clip must end with it, or the later parts would be
        // cut to the body too.
        juce::Graphics::ScopedSaveState state(g);
        juce::Path body;
        body.addRoundedRectangle(P, 10.0f);
        g.reduceClipRegion(body);
        juce::ColourGradient strip(juce::Colour(0xff3fe0c0), P.getX(), 0.0f, juce::Colour(0xffffb04a), P.getRight(),
                                   0.0f, false);
        strip.addColour(0.5, juce::Colour(0xff9a6cff));
        g.setGradientFill(strip);
        // after the fill: a new fill comes at full opacity
        g.setOpacity(on ? 0.85f : 0.35f);
        g.fillRect(P.withHeight(4.0f));
        g.setOpacity(1.0f);
    }
    g.setColour(juce::Colour(0xff3a3d46));
    // The 0.6 px inset is half the 1.2 px stroke, which keeps the border inside the body. The max
    // calls stop an empty panel from giving a negative size.
    g.drawRoundedRectangle(P.getX() + 0.6f, P.getY() + 0.6f, std::max(0.0f, P.getWidth() - 1.2f),
                           std::max(0.0f, P.getHeight() - 1.2f), 10.0f, 1.2f);
    for (const auto& c : { juce::Point<float>(P.getX() + 9, P.getY() + 11),
                           { P.getRight() - 9, P.getY() + 11 },
                           { P.getX() + 9, P.getBottom() - 9 },
                           { P.getRight() - 9, P.getBottom() - 9 } })
        paintScrew(g, c);
    paintJewel(g, { P.getX() + 46.0f, P.getY() + 60.0f }, on);

    label(g, "DAVODO", { rounded(P.getX() + 84), rounded(P.getY() + 18), 92, 22 }, 17, juce::Colour(0xfff2efe8));
    label(g, "SYNTH", { rounded(P.getX() + 84), rounded(P.getY() + 42), 92, 14 }, 10, juce::Colour(0xffb9b9c2));

    // The voice display. The black bezel below reaches 2 px past it on each side, hence 128 by 46
    // around 124 by 42.
    const juce::Rectangle<float> D(P.getX() + 178, P.getY() + 16, 124, 42);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(D.getX() - 2, D.getY() - 2, 128, 46, 5.0f);
    g.setGradientFill(
        juce::ColourGradient::vertical(juce::Colour(0xff1c1408), D.getY(), juce::Colour(0xff100b04), D.getBottom()));
    g.fillRoundedRectangle(D, 4.0f);

    const auto nameInk = on ? Palette::amber : Palette::amber.withAlpha(juce::uint8(0x73));
    // The cast gives null when the parameter is not a choice; the display then stays dark and
    // without text.
    if (auto* voice = dynamic_cast<juce::AudioParameterChoice*>(model.parameters.getParameter("auVoice")))
    {
        // The value is used as a zero-based index, while the readout counts from one: index 2 of 8
        // choices reads "VOICE 3/8", with the OFF suffix added while the synth is off. An index
        // outside the list blanks the name but still prints the number.
        const int index = juce::roundToInt(paramValue("auVoice"));
        const int count = voice->choices.size();
        label(g, index >= 0 && index < count ? voice->choices[index] : juce::String(),
              { rounded(D.getX()), rounded(D.getY()), 124, 28 }, 14, nameInk);
        juce::String number = "VOICE " + juce::String(index + 1) + "/" + juce::String(count);
        if (!on)
            number << juce::String::fromUTF8(" \xc2\xb7 OFF");
        label(g, number, { rounded(D.getX()), rounded(D.getY() + 27), 124, 15 }, 8,
              Palette::amber.withAlpha(juce::uint8(on ? 191 : 86)));
    }

    const auto& up = getAssetImage("btn_up");
    // Two 40 px buttons at offsets 0 and 84 span the display's 124 px and leave 44 px between them
    // for the word VOICE. The corner value 8.32 is what fxLoopCornerLimit gives for their height
    // of 26.
    const juce::Rectangle<float> back(D.getX(), D.getY() + 48, 40, 26), next(D.getX() + 84, D.getY() + 48, 40, 26);
    drawNineSlice(g, up, back, 40, 8.32f);
    drawNineSlice(g, up, next, 40, 8.32f);
    label(g, juce::String::fromUTF8("\xe2\x97\x80"), back.toNearestInt(), 12, juce::Colour(0xffd8d8de));
    label(g, juce::String::fromUTF8("\xe2\x96\xb6"), next.toNearestInt(), 12, juce::Colour(0xffd8d8de));
    label(g, "VOICE", { rounded(D.getX() + 40), rounded(D.getY() + 48), 44, 26 }, 10, Palette::textDim);

    // The three captions are 42 px wide and start 43 px apart, so neighbours keep a 1 px gap.
    const int captionY = rounded(P.getY() + 70);
    label(g, "BLEND", { rounded(P.getX() + 336), captionY, 42, 12 }, 9, juce::Colour(0xffeeeeea));
    label(g, "CHORUS", { rounded(P.getX() + 379), captionY, 42, 12 }, 9, juce::Colour(0xffeeeeea));
    label(g, "SUSTAIN", { rounded(P.getX() + 422), captionY, 42, 12 }, 9, juce::Colour(0xffeeeeea));

    // The lit word shows where the synth joins the chain.
    const bool pre = switchOn("auPre");
    const juce::Colour dark(0xff6a6a72);
    label(g, "PRE", { rounded(P.getX() + 301), rounded(P.getY() + 5), 32, 10 }, 9, pre ? Palette::amber : dark);
    label(g, "POST", { rounded(P.getX() + 301), rounded(P.getY() + 57), 32, 10 }, 9, pre ? dark : Palette::amber);
    // This setting outlasts the method: it stays on the context until it is changed or an earlier
    // saved state is restored.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
}

void PreFxPage::paintFxLoopSwitch(juce::Graphics& g)
{
    const auto F = fxLoopSwitchArea;
    const bool loop = switchOn("fxLoop");
    label(g, "FX LOOP", { rounded(F.getX()), rounded(F.getY() - 20), rounded(F.getWidth()), 16 }, 11, Palette::textDim);
    for (int k = 0; k < 2; ++k)
    {
        // Exactly one half is lit: with the loop off, k = 0 (PRE) matches, and with it on, k = 1
        // (LOOP) does.
        const bool lit = (k == 1) == loop;
        const float x0 = k == 0 ? F.getX() : F.getX() + F.getWidth() / 2.0f;
        // Each button gives up 2 px on either side of its half. An area 100 px wide gives two 46
        // px buttons, at offsets 2 and 52, with 4 px between them.
        const juce::Rectangle<float> B(x0 + 2.0f, F.getY(), std::max(0.0f, F.getWidth() / 2.0f - 4.0f),
                                       std::max(0.0f, F.getHeight()));
        drawNineSlice(g, getAssetImage(lit ? "btn_down" : "btn_up"), B, 40, fxLoopCornerLimit(B.getHeight()));
        // The one-pixel drop makes the lit button look pressed.
        label(g, k == 0 ? "PRE" : "LOOP",
              { rounded(B.getX()), rounded(B.getY()) + (lit ? 1 : 0), rounded(B.getWidth()), rounded(B.getHeight()) },
              13, lit ? Palette::amber : juce::Colour(0xff8a8a92));
    }
}

void PreFxPage::paintMoveOverlay(juce::Graphics& g)
{
    // Draws only for a built-in pedal, codes 0 to 6, and only while liftState is 0. The range
    // check also comes before the code is used to look up a body.
    if (liftedCode < 0 || liftedCode > 6 || liftState != 0)
        return;
    const float X = board.upperBody(liftedCode).getX(), W = PedalBoardGeometry::bodyWidth(liftedCode);
    g.setColour(Palette::amber);
    g.drawRoundedRectangle(X + 1.0f, 13.0f, std::max(0.0f, W - 2.0f), 280.6f, 6.0f, 2.0f);
    label(g, "moving " + pedalDisplayName(liftedCode), { rounded(X), 281, rounded(W), 14 }, 10, Palette::amber);
    // A negative target means there is no place to mark, so the outline and caption appear without
    // the insertion bar.
    const int k = liftTargetIndex;
    if (k < 0)
        return;
    const auto& order = board.builtinOrder;
    // The bar marks the gap before position k. For 0 it sits 3.5 px left of the first pedal;
    // otherwise it sits 3.5 px right of pedal k - 1, so k = 3 marks the right side of order[2].
    // Capping k at 7 keeps the index at or below 6, the last built-in pedal.
    float cx = board.upperBody(order[0]).getX() - 3.5f;
    if (k > 0)
    {
        const auto body = board.upperBody(order[size_t(std::min(k, 7) - 1)]);
        cx = body.getRight() + 3.5f;
    }
    g.setColour(Palette::amber);
    g.fillRoundedRectangle(cx - 2.0f, 14.0f, 4.0f, 278.6f, 2.0f);
}

// Reads the switches, both orders and the slots straight from the model rather than from the
// board's cached copies, so the text does not depend on refreshFromState having run.
SignalPathInputs PreFxPage::signalPathInputs() const
{
    SignalPathInputs in;
    in.bass = switchOn("bassOn");
    in.keys = switchOn("keysOn");
    in.ampOn = switchOn("ampOn");
    in.fxLoop = switchOn("fxLoop");
    in.davodoOn = switchOn("auOn");
    in.davodoPre = switchOn("auPre");
    in.pedalOrder = model.rigs().getPedalOrder();
    in.postOrder = model.rigs().getPostOrder();
    for (int i = 0; i < 4; ++i)
        in.slotLoaded[size_t(i)] = model.captures().hasPedalCapture(i);
    return in;
}

void PreFxPage::paintSignalPath(juce::Graphics& g)
{
    label(g, signalPathText(signalPathInputs()), { 0, 700, 1280, 18 }, 10, Palette::textDim);
}

} // namespace virn::ui
