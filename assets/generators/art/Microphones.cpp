// Microphone thumbnails and side views. In a side view the capsule tip sits at the registration
// point the cabinet page places on the speaker (tip y 682 in every sprite).
#include "Pictures.h"

#include <algorithm>
#include <cmath>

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
    // The body reaches up from the capsule, leaning away from the cabinet's centre.
    const float lean = side == 0 ? -1.0f : 1.0f;
    const float bodyW = sideAddress(voice) ? 110.0f : 70.0f;
    const float len = 560.0f;
    const Point<float> tip(tipX, tipY);
    const float room = side == 0 ? tipX - bodyW * 0.5f : static_cast<float>(spec.width) - tipX - bodyW * 0.5f;
    const Point<float> top(tipX + lean * std::clamp(room, 0.0f, 260.0f), tipY - len);
    const auto axis = (tip - top) / tip.getDistanceFrom(top);
    const Point<float> n(-axis.y, axis.x);
    juce::Path body;
    const float headW = sideAddress(voice) ? bodyW * 0.5f : bodyW * 0.62f;
    body.startNewSubPath(top + n * (bodyW * 0.32f));
    body.lineTo(tip - axis * 130.0f + n * headW);
    body.lineTo(tip - axis * 8.0f + n * headW);
    body.quadraticTo(tip + n * headW * 0.6f, tip);
    body.quadraticTo(tip - n * headW * 0.6f, tip - axis * 8.0f - n * headW);
    body.lineTo(tip - axis * 130.0f - n * headW);
    body.lineTo(top - n * (bodyW * 0.32f));
    body.closeSubPath();
    g.setColour(Colour(0x60000000));
    g.fillPath(body, juce::AffineTransform::translation(8, 10));
    juce::ColourGradient shade(bodyTone(voice).brighter(0.7f), tip - n * headW, bodyTone(voice).darker(0.9f),
                               tip + n * headW, false);
    shade.addColour(0.3, bodyTone(voice).brighter(0.2f));
    g.setGradientFill(shade);
    g.fillPath(body);
    // Grille over the head.
    g.saveState();
    g.reduceClipRegion(body);
    g.setColour(Colour(0x60000000));
    for (int i = 0; i < 14; ++i)
    {
        const float t = static_cast<float>(i) / 13.0f;
        const auto a = tip - axis * (10 + 120 * t);
        g.drawLine({ a - n * headW, a + n * headW }, 2.0f);
    }
    g.restoreState();
    g.setColour(Colour(0xff0c0c0e));
    g.strokePath(body, juce::PathStrokeType(2.0f));
    // Cable from the top.
    g.setColour(Colour(0xff111113));
    g.drawLine({ top, top - axis * 80.0f }, 14.0f);
    return img;
}

} // namespace art
