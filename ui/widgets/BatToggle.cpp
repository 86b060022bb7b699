/*
 * Draws a two-way handle whose place is one number, position: 0 is down, 1 is up, and a negative
 * value means not painted yet. A change of the button's state starts a timer, the ticks walk
 * position towards target(), and painting takes both the handle picture and the strength of the
 * light from it. The pivot, the backdrop position and the click area are in the parent's
 * coordinates, so painting and hit testing convert them.
 */
#include "ui/widgets/BatToggle.h"

#include "ui/look/EmbeddedImage.h"
#include "ui/widgets/WidgetClock.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

namespace
{
// The index is 0 for down, 1 for the middle and 2 for up, and is not range checked. The pictures
// load on the first call and are shared by all toggles.
const juce::Image& frontImage(int which)
{
    static const juce::Image images[3] = { loadEmbeddedImage("toggle_ortho_down_png"),
                                           loadEmbeddedImage("toggle_ortho_mid_png"),
                                           loadEmbeddedImage("toggle_ortho_up_png") };
    return images[which];
}
} // namespace

const juce::Image& toggleHandleImageWide(bool up)
{
    static const juce::Image upImage = loadEmbeddedImage("toggle_up_png");
    static const juce::Image downImage = loadEmbeddedImage("toggle_down_png");
    return up ? upImage : downImage;
}

const juce::Image& toggleHandleImage(bool tight, bool up)
{
    static const juce::Image upImage = loadEmbeddedImage("toggle_up_tight_png");
    static const juce::Image downImage = loadEmbeddedImage("toggle_down_tight_png");
    if (!tight)
        return toggleHandleImageWide(up);
    return up ? upImage : downImage;
}

// The third argument is the toggle state that shows as handle up: with false, a toggle that is on
// draws its handle down.
BatToggle::BatToggle(juce::Point<float> p, float scale, bool up)
    : juce::Button("toggle"), pivot(p), handleScale(scale), upState(up)
{
    setClickingTogglesState(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void BatToggle::startSwingIfNeeded()
{
    // Before the first paint there is no place to swing from, so paintButton() puts the handle
    // straight at its end. A running timer is left as it is: it reads target() on each tick, so a
    // flip in mid swing just turns the handle round.
    if (position >= 0.0f && std::abs(position - target()) > 0.001f && !isTimerRunning())
    {
        lastTickMs = widgetNowMs();
        startTimer(8);
    }
    repaint();
}

void BatToggle::clicked() { startSwingIfNeeded(); }

void BatToggle::buttonStateChanged() { startSwingIfNeeded(); }

void BatToggle::timerCallback()
{
    const double now = widgetNowMs();
    // The step follows the clock, not the tick count: 9 ms gives 0.1 of the way, and a tick 90 ms
    // late or more finishes the swing at once.
    const float step = static_cast<float>((now - lastTickMs) / 90.0);
    lastTickMs = now;
    const float t = target();
    // Within one step of the end the handle lands exactly on it; adding the step would overshoot
    // and swing back.
    if (std::abs(t - position) <= step)
        position = t;
    else
        position += t > position ? step : -step;
    if (std::abs(position - t) < 0.0001f)
    {
        position = t;
        stopTimer();
    }
    repaint();
}

bool BatToggle::hitTest(int x, int y)
{
    if (!glowEnabled)
        return true;
    // x and y are local to the enlarged component while baseBounds is in the parent's coordinates,
    // hence the shift.
    return baseBounds.contains(x + getX(), y + getY());
}

void BatToggle::fitBoundsToGlow(float radius)
{
    // Only the first call records the click area, so the toggle must have its bounds by then; a
    // second call would otherwise record the enlarged square.
    if (!glowEnabled)
        baseBounds = getBounds();
    glowEnabled = true;
    // This overwrites an earlier choice, so a toggle meant to be lit when off has to clear
    // litWhenOn after this call.
    litWhenOn = true;
    const float b = unit();
    // Halo, nut and dark ring added up: with both scales at 1, b is 13 and R is 10 + 16.9 + 1.17 =
    // 28.07. It is not worked out again when sizeScale changes later.
    const float R = std::min(10.0f, 1.14f * b) + 1.3f * b + std::max(0.09f * b, 0.8f);
    // A caller can shrink the glow but not widen it; zero or a larger radius gives R.
    glowRadius = (radius > 0.0f && radius < R) ? radius : R;
    const int left = static_cast<int>(std::floor(pivot.x - glowRadius));
    const int top = static_cast<int>(std::floor(pivot.y - glowRadius));
    const int right = static_cast<int>(std::ceil(pivot.x + glowRadius));
    const int bottom = static_cast<int>(std::ceil(pivot.y + glowRadius));
    const juce::Rectangle<int> square(left, top, right - left, bottom - top);
    if (!square.isEmpty() && !baseBounds.isEmpty())
        setBounds(square.getUnion(baseBounds));
    else if (baseBounds.isEmpty())
        setBounds(square);
    else
        setBounds(baseBounds);
    repaint();
}

void BatToggle::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    // At rest the handle follows the toggle state directly; during a swing the timer owns
    // position.
    if (position < 0.0f || !isTimerRunning())
        position = target();
    if (backdrop.isValid())
        g.drawImageAt(backdrop, backdropPosition.x - getX(), backdropPosition.y - getY());
    const auto p = pivot - getPosition().toFloat();
    const float b = unit();
    // L is the brightness. position tells how far up the handle is, the first flip turns that into
    // how far on, the second into how far off. On with upState false: position 0, so L is 1.
    float L = 1.0f;
    if (!alwaysLit)
    {
        L = position;
        if (!upState)
            L = 1.0f - L;
        if (!litWhenOn)
            L = 1.0f - L;
    }
    // The glow goes under the handle and the nut over it, so the mount is drawn in two calls with
    // the handle between them.
    if (glowEnabled)
        drawBatMount(g, p, b, L, true, glowRadius);

    const float v = b * 256.0f / 68.5f;
    const juce::Rectangle<float> area(p.x - v / 2, p.y - v / 2, v, v);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.setOpacity(1.0f);
    if (frontView)
    {
        const float a = std::clamp(position, 0.0f, 1.0f);
        int frame = 1;
        if (a >= 0.999f)
            frame = 2;
        else if (a <= 0.001f)
            frame = 0;
        else
        {
            const float k = a >= 0.5f ? 2.0f * (a - 0.5f) : 2.0f * a;
            // In effect the down picture shows below 0.25, the middle one from 0.25 and the up one
            // from 0.75.
            frame = k >= 0.5f ? (a >= 0.5f ? 2 : 1) : (a >= 0.5f ? 1 : 0);
        }
        if (frontImage(frame).isValid())
            g.drawImage(frontImage(frame), area, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        const bool tight = handleScale * sizeScale > 0.7f;
        const float u = std::clamp(position, 0.0f, 1.0f);
        if (const auto& first = toggleHandleImage(tight, u >= 0.5f); first.isValid())
            g.drawImage(first, area, juce::RectanglePlacement::stretchToFit);
        const float w = u >= 0.5f ? 2.0f * (1.0f - u) : 2.0f * u;
        if (w > 0.001f)
        {
            g.setOpacity(std::min(w, 1.0f));
            if (const auto& second = toggleHandleImage(tight, u < 0.5f); second.isValid())
                g.drawImage(second, area, juce::RectanglePlacement::stretchToFit);
        }
        g.setOpacity(1.0f);
    }
    if (glowEnabled)
        drawBatMount(g, p, b, L, false, glowRadius);
    if (highlighted)
    {
        const float r = 15.0f * handleScale * sizeScale;
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(15)));
        g.fillEllipse(p.x - r, p.y - r, 2 * r, 2 * r);
    }
}

void drawBatMount(juce::Graphics& g, juce::Point<float> c, float b, float glow, bool glowPass, float R)
{
    const float L = std::clamp(glow, 0.0f, 1.0f);
    const float ro = 1.3f * b + std::max(0.09f * b, 0.8f), rn = 1.3f * b, ri = 1.02f * b;
    auto circle = [c](float r) { return juce::Rectangle<float>(c.x - r, c.y - r, 2 * r, 2 * r); };
    if (glowPass)
    {
        if (L <= 0.001f)
            return;
        float r = R;
        // A radius that does not reach past the dark ring is replaced by the default size.
        if (r <= ro)
            r = std::min(10.0f, 1.14f * b) + ro;
        if (r <= ro + 0.5f)
            return;
        const juce::Colour amber(0xfffaa61c);
        juce::ColourGradient grad(amber.withAlpha(0.5f * L), c, amber.withAlpha(0.0f), c + juce::Point<float>(r, 0),
                                  true);
        // The stops are fractions of r and stay below 1 because rn < ro < r here: with b 13 and r
        // 28.07 they lie at 0.60 and 0.80.
        grad.addColour(rn / r, amber.withAlpha(0.42f * L));
        grad.addColour((rn + r) / 2 / r, amber.withAlpha(0.12f * L));
        g.setGradientFill(grad);
        g.fillEllipse(circle(r));
        return;
    }
    juce::Path ring;
    ring.addEllipse(circle(ro));
    ring.addEllipse(circle(0.95f * ri));
    // Even-odd filling leaves the inner circle open; otherwise the disc would be solid and cover
    // the handle.
    ring.setUsingNonZeroWinding(false);
    g.setColour(juce::Colour(0xff121214));
    g.fillPath(ring);

    juce::Path rim;
    // Angles run clockwise from the top in radians, so this arc lies along the bottom edge.
    rim.addCentredArc(c.x, c.y, ro - 0.3f, ro - 0.3f, 0.0f, 1.9f, 3.9f, true);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x38)));
    g.strokePath(rim, juce::PathStrokeType(std::max(0.06f * b, 0.5f)));

    const auto c1 = juce::Colour(0xff4a3418).interpolatedWith(juce::Colour(0xfffff2c0), L);
    const auto c2 = juce::Colour(0xff4a3418).interpolatedWith(juce::Colour(0xfffaa61c), L);
    const auto c3 = juce::Colour(0xff20160b).interpolatedWith(juce::Colour(0xffc4600a), L);
    juce::Path nut;
    nut.addEllipse(circle(rn));
    nut.addEllipse(circle(ri));
    nut.setUsingNonZeroWinding(false);
    juce::ColourGradient grad(c1, c, c3, c + juce::Point<float>(rn, 0), true);
    // Both stops are independent of b: the hole's edge is at 0.78 of the radius and c2 at 0.90.
    grad.addColour(ri / rn, c1);
    grad.addColour((ri + 0.55f * (rn - ri)) / rn, c2);
    g.setGradientFill(grad);
    g.fillPath(nut);

    juce::Path shine;
    const float rm = (ri + rn) / 2;
    shine.addCentredArc(c.x, c.y, rm, rm, 0.0f, -1.55f, -0.35f, true);
    g.setColour(juce::Colours::white.withAlpha(0.25f * L + 0.2f));
    g.strokePath(shine,
                 { std::max(0.32f * (rn - ri), 0.45f), juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
}

} // namespace virn::ui
