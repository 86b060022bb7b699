// Chrome bat handles and three-way levers. The handle unit (13 interface pixels) spans 68.5 of
// the picture's 256 pixels, with the pivot at the picture centre.
#include "Pictures.h"

#include <cmath>

namespace art
{

namespace
{
constexpr float unit = 68.5f;

// A chrome bat handle from the pivot towards angle (0 = up), foreshortened by length (0..1).
void batHandle(Graphics& g, Point<float> pivot, float angle, float length, bool tight)
{
    const float len = unit * 1.7f * length;
    // d points along the handle and n across it. At angle 0, d is (0, -1) and n is (1, 0).
    const Point<float> d(std::sin(angle), -std::cos(angle));
    const Point<float> n(-d.y, d.x);
    const float stem = unit * 0.22f, bat = unit * (tight ? 0.36f : 0.4f);
    const auto tip = pivot + d * len;
    juce::Path p;
    p.startNewSubPath(pivot + n * stem);
    // The sides widen from the stem to the full bat width at three quarters of the length; the two
    // curves then close the round end.
    p.lineTo(tip - d * (len * 0.25f) + n * bat);
    // The end lies 0.9 bat beyond tip, so the drawn handle is longer than len: at length 0.8 it
    // reaches 93.16 + 24.66 = 117.82 pixels.
    p.quadraticTo(tip + d * (bat * 0.8f) + n * bat, tip + d * (bat * 0.9f));
    p.quadraticTo(tip + d * (bat * 0.8f) - n * bat, tip - d * (len * 0.25f) - n * bat);
    p.lineTo(pivot - n * stem);
    p.closeSubPath();
    g.setColour(Colour(0x70000000));
    g.fillPath(p, juce::AffineTransform::translation(5, 7));
    const Rectangle<float> across(pivot - n * bat * 1.2f, pivot + n * bat * 1.2f);
    juce::ColourGradient chrome =
        chromeGradient({ std::min(across.getX(), across.getRight()), 0, std::abs(across.getWidth()) + 1, 1 }, false);
    // Replaces the helper's end points and keeps its colour stops, so the sheen runs across the
    // handle at whatever angle it lies.
    chrome.point1 = pivot - n * bat;
    chrome.point2 = pivot + n * bat;
    g.setGradientFill(chrome);
    g.fillPath(p);
    g.setColour(Colour(0x80ffffff));
    g.strokePath(p, juce::PathStrokeType(1.5f));
    g.setColour(Colour(0xff2a2c30));
    g.strokePath(p, juce::PathStrokeType(0.8f), juce::AffineTransform::translation(0.6f, 0.6f));
}

// Must follow batHandle: its radius of 20.55 covers the handle's flat end, which is 15.07 to each
// side of the pivot.
void pivotBoss(Graphics& g, Point<float> c)
{
    const float r = unit * 0.3f;
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0xff202226));
    g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, 1.2f);
}
} // namespace

Image paintBatSide(bool up, bool tight)
{
    Image img(Image::ARGB, 256, 256, true);
    Graphics g(img);
    const Point<float> c(128, 128);
    // Both positions lean left by 0.35 radians, about 20 degrees, one from straight up and the
    // other from straight down, so they mirror each other.
    batHandle(g, c, up ? -0.35f : juce::MathConstants<float>::pi + 0.35f, 1.0f, tight);
    pivotBoss(g, c);
    return img;
}

Image paintBatFront(int which) // 0 down, 1 mid, 2 up
{
    Image img(Image::ARGB, 256, 256, true);
    Graphics g(img);
    const Point<float> c(128, 128);
    if (which == 1)
    {
        // Seen end-on: the round tip of the bat straight at the viewer.
        const float r = unit * 0.42f;
        g.setColour(Colour(0x70000000));
        g.fillEllipse(c.x - r + 5, c.y - r + 7, 2 * r, 2 * r);
        g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
        g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
        g.setColour(Colour(0xa0ffffff));
        g.fillEllipse(c.x - r * 0.4f, c.y - r * 0.6f, r * 0.5f, r * 0.35f);
    }
    else
    {
        // Any value of which other than 1 or 2 is drawn as down.
        batHandle(g, c, which == 2 ? 0.0f : juce::MathConstants<float>::pi, 0.8f, false);
    }
    pivotBoss(g, c);
    return img;
}

Image paintLeverMid()
{
    Image img(Image::ARGB, 256, 256, true);
    Graphics g(img);
    const Point<float> c(128, 128);
    // Only the length is foreshortened, to about 40.8 pixels; the bat keeps its full width, as a
    // lever tilted towards the viewer would.
    batHandle(g, c, 0.0f, 0.35f, false);
    pivotBoss(g, c);
    return img;
}

} // namespace art
