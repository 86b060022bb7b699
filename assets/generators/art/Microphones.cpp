// Microphone thumbnails and side views. In a side view the capsule tip sits at the registration
// point the cabinet page places on the speaker (tip y 682 in every sprite).
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace art
{

const MicSpriteSpec micSprites[9] = {
    { 368, 96, 470, 759 }, { 391, 91, 490, 763 }, { 409, 84, 501, 767 }, { 78, 133, 230, 771 }, { 394, 91, 490, 775 },
    { 51, 126, 177, 779 }, { 414, 87, 501, 783 }, { 71, 129, 210, 787 }, { 368, 87, 470, 791 },
};

namespace
{
// Side-address voices (ribbons and condensers) have a tall body; the rest a round dynamic head.
bool sideAddress(int voice) { return voice == 1 || voice == 3 || voice == 5 || voice == 7; }

Colour bodyTone(int voice)
{
    const Colour tones[9] = { Colour(0xff3a3c42), Colour(0xff2a2a2e), Colour(0xff4a4c52),
                              Colour(0xffb8b4a8), Colour(0xff202024), Colour(0xff56585e),
                              Colour(0xff35373c), Colour(0xffc8c2b0), Colour(0xff2e3036) };
    return tones[voice];
}
} // namespace

Image paintMicThumb(int voice)
{
    Image img(Image::ARGB, 96, 96, true);
    Graphics g(img);
    const Rectangle<float> head =
        sideAddress(voice) ? Rectangle<float>(30, 8, 36, 80) : Rectangle<float>(14, 14, 68, 68);
    softShadow(g, head.translated(2, 4), 4, 0.6f);
    g.setGradientFill(chromeGradient(head, false));
    g.fillRoundedRectangle(head, sideAddress(voice) ? 12.0f : 34.0f);
    const auto mesh = head.reduced(6);
    juce::Path clip;
    clip.addRoundedRectangle(mesh, sideAddress(voice) ? 8.0f : 28.0f);
    g.saveState();
    g.reduceClipRegion(clip);
    g.drawImageAt(grilleCloth(96, 96, bodyTone(voice).darker(0.8f), Colour(0xff8a8c92), 3.0f, 801 + voice), 0, 0);
    g.restoreState();
    g.setColour(Colour(0xff101012));
    g.drawRoundedRectangle(head, sideAddress(voice) ? 12.0f : 34.0f, 1.5f);
    return img;
}

Image paintMicSprite(int voice, int side)
{
    const auto& spec = micSprites[voice];
    Image img(Image::ARGB, spec.width, spec.height, true);
    Graphics g(img);
    const float tipX = static_cast<float>(side == 0 ? spec.tipX1 : spec.tipX2), tipY = 682.0f;
    // Seen from the front and a little above: the capsule at the speaker, the body foreshortened
    // as it leaves the cabinet outwards and down-stage, so it clears the badge in the corner.
    const float lean = side == 0 ? -1.0f : 1.0f;
    const bool tall = sideAddress(voice);
    const float headW = tall ? 84.0f : 96.0f, bodyW = tall ? 74.0f : 62.0f;
    const float room = side == 0 ? tipX - headW : static_cast<float>(spec.width) - tipX - headW;
    const float len = 290.0f;
    const Point<float> tip(tipX, tipY);
    const Point<float> top(tipX + lean * std::clamp(room, 0.0f, 300.0f), tipY - len);
    const auto axis = (tip - top) / tip.getDistanceFrom(top);
    const Point<float> n(-axis.y, axis.x);
    const auto tone = bodyTone(voice);
    const auto along = [&](float back, float across) { return tip - axis * back + n * across; };

    // The shadow the mic throws on the grille cloth behind it.
    {
        juce::Path shadow;
        shadow.startNewSubPath(along(0, -headW * 0.5f));
        shadow.lineTo(along(len, -bodyW * 0.45f));
        shadow.lineTo(along(len, bodyW * 0.45f));
        shadow.lineTo(along(0, headW * 0.5f));
        shadow.closeSubPath();
        g.setColour(Colour(0x70000000));
        g.fillPath(shadow, juce::AffineTransform::translation(lean * -10.0f + 6.0f, 16.0f));
    }

    // Body: a satin barrel with a bright edge on the lit side, ending in the XLR shell.
    const float headLen = tall ? 150.0f : 120.0f;
    juce::Path body;
    body.startNewSubPath(along(headLen - 6, -bodyW * 0.5f));
    body.lineTo(along(len - 40, -bodyW * 0.42f));
    body.lineTo(along(len - 40, bodyW * 0.42f));
    body.lineTo(along(headLen - 6, bodyW * 0.5f));
    body.closeSubPath();
    juce::ColourGradient barrel(tone.brighter(0.9f), along(0, -bodyW * 0.5f), tone.darker(1.2f), along(0, bodyW * 0.5f),
                                false);
    barrel.addColour(0.22, tone.brighter(0.35f));
    barrel.addColour(0.55, tone);
    g.setGradientFill(barrel);
    g.fillPath(body);
    g.setColour(Colour(0xff0a0a0c));
    g.strokePath(body, juce::PathStrokeType(2.5f));
    // A polished ring where the head screws on, and the maker's band.
    for (const auto& [at, width, bright] :
         { std::tuple { headLen + 6.0f, 14.0f, 1.5f }, { headLen + 70.0f, 6.0f, 0.9f } })
    {
        juce::Path ring;
        ring.startNewSubPath(along(at, -bodyW * 0.52f));
        ring.lineTo(along(at + width, -bodyW * 0.51f));
        ring.lineTo(along(at + width, bodyW * 0.51f));
        ring.lineTo(along(at, bodyW * 0.52f));
        ring.closeSubPath();
        juce::ColourGradient chrome(Colour(0xfff4f5f8), along(0, -bodyW * 0.5f), Colour(0xff2a2c30),
                                    along(0, bodyW * 0.5f), false);
        chrome.addColour(0.35, Colour(0xffa8abb2).brighter(bright - 1.0f));
        chrome.addColour(0.7, Colour(0xff5a5d64));
        g.setGradientFill(chrome);
        g.fillPath(ring);
    }
    // XLR shell and the cable leaving it.
    {
        juce::Path shell;
        shell.startNewSubPath(along(len - 44, -bodyW * 0.4f));
        shell.lineTo(along(len, -bodyW * 0.34f));
        shell.lineTo(along(len, bodyW * 0.34f));
        shell.lineTo(along(len - 44, bodyW * 0.4f));
        shell.closeSubPath();
        juce::ColourGradient satin(Colour(0xffd8dadf), along(0, -bodyW * 0.4f), Colour(0xff3c3e44),
                                   along(0, bodyW * 0.4f), false);
        g.setGradientFill(satin);
        g.fillPath(shell);
        g.setColour(Colour(0xff111113));
        g.strokePath(shell, juce::PathStrokeType(2.0f));
        g.setColour(Colour(0xff141416));
        g.drawLine({ along(len, 0), along(len + 36, lean * -4.0f) }, 16.0f);
        g.setColour(Colour(0x30ffffff));
        g.drawLine({ along(len, -4), along(len + 36, lean * -4.0f - 4) }, 3.0f);
    }

    // Head: a chrome basket with a woven mesh (round nose), or a slotted box (side address).
    juce::Path head;
    if (tall)
    {
        head.startNewSubPath(along(headLen, -headW * 0.5f));
        head.lineTo(along(10, -headW * 0.5f));
        head.quadraticTo(along(0, -headW * 0.5f), along(0, -headW * 0.35f));
        head.lineTo(along(0, headW * 0.35f));
        head.quadraticTo(along(0, headW * 0.5f), along(10, headW * 0.5f));
        head.lineTo(along(headLen, headW * 0.5f));
        head.closeSubPath();
    }
    else
    {
        head.startNewSubPath(along(headLen, -bodyW * 0.52f));
        head.lineTo(along(58, -headW * 0.5f));
        head.cubicTo(along(18, -headW * 0.5f), along(0, -headW * 0.3f), along(0, 0));
        head.cubicTo(along(0, headW * 0.3f), along(18, headW * 0.5f), along(58, headW * 0.5f));
        head.lineTo(along(headLen, bodyW * 0.52f));
        head.closeSubPath();
    }
    juce::ColourGradient basket(Colour(0xffe9ebef), along(0, -headW * 0.5f), Colour(0xff33353a), along(0, headW * 0.5f),
                                false);
    basket.addColour(0.3, Colour(0xffb4b7be));
    basket.addColour(0.62, Colour(0xff6c6f76));
    g.setGradientFill(basket);
    g.fillPath(head);
    g.saveState();
    g.reduceClipRegion(head);
    // Mesh: two sets of fine wires across each other, darker than the chrome between them.
    g.setColour(Colour(0x66000000));
    for (float t = -headW; t <= headLen + headW; t += 7.0f)
    {
        g.drawLine({ along(t, -headW), along(t + headW * 0.8f, headW) }, 1.6f);
        g.drawLine({ along(t, headW), along(t + headW * 0.8f, -headW) }, 1.6f);
    }
    if (tall)
    {
        g.setColour(Colour(0xcc0c0c0e));
        for (int i = 0; i < 9; ++i)
        {
            const float at = 18.0f + 13.0f * static_cast<float>(i);
            g.drawLine({ along(at, -headW * 0.36f), along(at, headW * 0.36f) }, 5.0f);
        }
    }
    // A soft highlight along the lit flank.
    juce::ColourGradient sheen(Colour(0x90ffffff), along(0, -headW * 0.28f), Colour(0x00ffffff),
                               along(0, -headW * 0.05f), false);
    g.setGradientFill(sheen);
    g.fillPath(head);
    g.restoreState();
    g.setColour(Colour(0xff0c0c0e));
    g.strokePath(head, juce::PathStrokeType(2.5f));
    return img;
}

namespace
{
// Side views are drawn at three device pixels per design pixel.
constexpr float sideK = 3.0f;
} // namespace

Image paintMicSide(int voice)
{
    // Design size 96 x 34, the capsule's front at x 2, its axis at y 17; facing left.
    Image img(Image::ARGB, static_cast<int>(96 * sideK), static_cast<int>(34 * sideK), true);
    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(sideK));
    const bool tall = sideAddress(voice);
    const auto tone = bodyTone(voice);
    const float cy = 17.0f;
    const float headLen = tall ? 16.0f : 14.0f, headR = tall ? 9.0f : 8.0f, bodyR = tall ? 7.0f : 6.0f;
    const float x0 = 2.0f, bodyEnd = 74.0f;

    boxShadow(g, { x0 + 2, cy - bodyR + 3, bodyEnd - x0, 2 * bodyR }, bodyR, 3.0f, 0.5f);
    // Cable out of the back.
    g.setColour(Colour(0xff121214));
    g.fillRoundedRectangle(bodyEnd + 6, cy - 2.2f, 96 - bodyEnd - 6, 4.4f, 2.0f);
    // XLR shell.
    juce::Path shell;
    shell.addRoundedRectangle(bodyEnd - 2, cy - bodyR * 0.82f, 9, bodyR * 1.64f, 1.5f);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xffe2e4e8), 0, cy - bodyR, Colour(0xff3a3c42), 0, cy + bodyR, false));
    g.fillPath(shell);
    // Barrel, slightly tapered towards the back.
    juce::Path barrel;
    barrel.startNewSubPath(x0 + headLen - 1, cy - bodyR);
    barrel.lineTo(bodyEnd, cy - bodyR * 0.84f);
    barrel.lineTo(bodyEnd, cy + bodyR * 0.84f);
    barrel.lineTo(x0 + headLen - 1, cy + bodyR);
    barrel.closeSubPath();
    juce::ColourGradient satin(tone.brighter(0.9f), 0, cy - bodyR, tone.darker(1.1f), 0, cy + bodyR, false);
    satin.addColour(0.25, tone.brighter(0.3f));
    satin.addColour(0.6, tone);
    g.setGradientFill(satin);
    g.fillPath(barrel);
    g.setColour(Colour(0xff0b0b0d));
    g.strokePath(barrel, juce::PathStrokeType(0.8f));
    for (const auto& [at, width] : { std::pair { x0 + headLen, 3.0f }, { x0 + headLen + 26.0f, 1.5f } })
    {
        g.setGradientFill(chromeGradient({ at, cy - bodyR - 0.4f, width, 2 * bodyR + 0.8f }, true));
        g.fillRect(at, cy - bodyR - 0.4f, width, 2 * bodyR + 0.8f);
    }
    // Head: chrome mesh basket, round-nosed or a flat slotted front.
    juce::Path head;
    if (tall)
        head.addRoundedRectangle(x0, cy - headR, headLen, 2 * headR, 2.5f);
    else
    {
        head.startNewSubPath(x0 + headLen, cy - headR);
        head.lineTo(x0 + headLen * 0.45f, cy - headR);
        head.cubicTo(x0 + 1.5f, cy - headR, x0, cy - headR * 0.5f, x0, cy);
        head.cubicTo(x0, cy + headR * 0.5f, x0 + 1.5f, cy + headR, x0 + headLen * 0.45f, cy + headR);
        head.lineTo(x0 + headLen, cy + headR);
        head.closeSubPath();
    }
    juce::ColourGradient chrome(Colour(0xfff0f2f5), 0, cy - headR, Colour(0xff3a3c41), 0, cy + headR, false);
    chrome.addColour(0.35, Colour(0xffc0c3c9));
    chrome.addColour(0.7, Colour(0xff73767d));
    g.setGradientFill(chrome);
    g.fillPath(head);
    g.saveState();
    g.reduceClipRegion(head);
    g.setColour(Colour(0x5a000000));
    for (float t = -20.0f; t < 40.0f; t += 1.6f)
    {
        g.drawLine(x0 + t, cy - headR, x0 + t + 2 * headR, cy + headR, 0.35f);
        g.drawLine(x0 + t, cy + headR, x0 + t + 2 * headR, cy - headR, 0.35f);
    }
    if (tall)
    {
        g.setColour(Colour(0xb00c0c0e));
        for (int i = 0; i < 4; ++i)
            g.fillRect(x0 + 3.0f + 3.2f * static_cast<float>(i), cy - headR * 0.7f, 1.2f, headR * 1.4f);
    }
    g.restoreState();
    g.setColour(Colour(0xff0b0b0d));
    g.strokePath(head, juce::PathStrokeType(0.8f));
    return img;
}

Image paintCabSide()
{
    // The cabinet seen from the side, cut through the speaker: design 96 x 168 (page x 30..126,
    // y 504..672), the baffle's front at x 92, the cone's axis at y 69.
    Image img(Image::ARGB, static_cast<int>(96 * sideK), static_cast<int>(168 * sideK), true);
    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(sideK));
    const Rectangle<float> box(14, 6, 78, 158);
    boxShadow(g, box, 3.0f, 5.0f, 0.6f);
    juce::Path shell;
    shell.addRoundedRectangle(box, 3.0f);
    fillTextured(g, shell, tolex(288, 504, Colour(0xff1c1c1f), 611, 1.0f), juce::AffineTransform::scale(1.0f / sideK));
    // Corner protectors.
    for (const auto& c : { Point<float>(box.getX(), box.getY()),
                           { box.getRight() - 10, box.getY() },
                           { box.getX(), box.getBottom() - 10 },
                           { box.getRight() - 10, box.getBottom() - 10 } })
    {
        g.setGradientFill(chromeGradient({ c.x, c.y, 10, 10 }, true));
        g.fillRoundedRectangle(c.x, c.y, 10, 10, 2.0f);
    }
    // Baffle board and grille cloth at the front.
    g.setColour(Colour(0xff2e2a26));
    g.fillRect(86.0f, box.getY() + 2, 4.0f, box.getHeight() - 4);
    g.drawImageAt(grilleCloth(4, 154, Colour(0xff2a2a2e), Colour(0xff5a5a60), 1.0f, 612), 90, 8);
    g.saveState();
    g.setOrigin({ 90, 8 });
    g.setColour(Colour(0xff4a4a52));
    g.fillRect(0.0f, 0.0f, 2.0f, 154.0f);
    g.restoreState();
    // The speaker in section: basket, cone, surround, dust cap, magnet.
    const float axisY = 69.0f;
    juce::Path cone;
    cone.startNewSubPath(86, axisY - 30);
    cone.quadraticTo(74, axisY - 20, 64, axisY - 8);
    cone.lineTo(64, axisY + 8);
    cone.quadraticTo(74, axisY + 20, 86, axisY + 30);
    cone.closeSubPath();
    juce::ColourGradient paper(Colour(0xff5a544c), 86, axisY - 30, Colour(0xff1e1c1a), 64, axisY + 30, false);
    g.setGradientFill(paper);
    g.fillPath(cone);
    g.setColour(Colour(0xff8a847a));
    g.strokePath(cone, juce::PathStrokeType(0.8f));
    // Dust cap bulging forward from the cone's neck.
    g.setColour(Colour(0xff6a645a));
    g.fillEllipse(62, axisY - 8, 9, 16);
    // Basket frame and magnet.
    g.setColour(Colour(0xff6c6f76));
    g.drawLine(86, axisY - 31, 58, axisY - 10, 1.6f);
    g.drawLine(86, axisY + 31, 58, axisY + 10, 1.6f);
    g.setGradientFill(chromeGradient({ 44, axisY - 14, 16, 28 }, true));
    g.fillRoundedRectangle(44, axisY - 14, 16, 28, 2.0f);
    g.setColour(Colour(0xff1a1a1c));
    g.fillRect(58.0f, axisY - 10, 3.0f, 20.0f);
    // Surround rolls at the cone's edge.
    g.setColour(Colour(0xff26241f));
    g.fillEllipse(83, axisY - 33, 5, 6);
    g.fillEllipse(83, axisY + 27, 5, 6);
    return img;
}

} // namespace art
