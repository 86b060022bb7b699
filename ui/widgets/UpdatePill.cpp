/*
 * Holds the last update state it was given, sizes itself to its label and turns mouse presses into
 * a download or a menu. refreshFrom copies the state in and leaves visibility as it was; the pill
 * starts hidden and hides itself again on menu result 3. Mouse down handles the right-click and
 * mouse up the click and the long press, with menuShown linking the two. Click and menu both open
 * the download through openUrl.
 */
#include "ui/widgets/UpdatePill.h"

#include "storage/UserDataStore.h"
#include "ui/editor/DesktopOpen.h"
#include "ui/editor/UiSettings.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// Shared by measuring and painting, so that the width computed for a label fits the text as drawn.
juce::Font pillFont() { return juce::Font(10.0f, juce::Font::bold).withExtraKerningFactor(0.08f); }

// f must keep each channel within a byte; 0.8 turns 255 into 204.
juce::Colour scaledAmber(float f)
{
    const auto a = Palette::amber;
    return juce::Colour::fromRGB(juce::uint8(float(a.getRed()) * f), juce::uint8(float(a.getGreen()) * f),
                                 juce::uint8(float(a.getBlue()) * f));
}
} // namespace

UpdatePill::UpdatePill()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(false);
    setVisible(false);
    setBounds(1052, 70, 88, 28);
    openUrl = [](const juce::String& address) { openHttpsInBrowser(address); };
}

juce::String UpdatePill::label() const { return version.isEmpty() ? juce::String("UPDATE") : "UPDATE " + version; }

int UpdatePill::widthForLabel(const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(pillFont(), text, 0.0f, 0.0f);
    const int m = int(std::ceil(glyphs.getBoundingBox(0, -1, true).getWidth()));
    // paint gives the text 32 pixels less than the pill's width, so 37 leaves 5 to spare. A 60
    // pixel text makes 97, a 40 pixel one is raised to 88, and a 100 pixel one is held at 122 and
    // drawn with an ellipsis.
    return juce::jmin(juce::jmax(m + 37, minWidth), maxWidth);
}

void UpdatePill::refreshFrom(const update::UpdateInfo& info)
{
    available = info.available;
    version = info.version;
    url = info.url;
    notes = info.notes;
    auto tip = "VIRN " + version + " is available. Click to download.";
    if (notes.isNotEmpty())
        tip << "\n" << notes;
    tip << "\nRight-click to skip this version.";
    setTooltip(tip);
    const int width = widthForLabel(label());
    // The right edge stays at 1140 and the pill grows to the left: 97 wide starts at 1043.
    setBounds(rightEdge - width, 70, width, 28);
    repaint();
}

void UpdatePill::mouseEnter(const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void UpdatePill::mouseExit(const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void UpdatePill::mouseDown(const juce::MouseEvent& e)
{
    // Set on every press, so that releasing the right button after the menu opened does not start
    // a download as well.
    menuShown = e.mods.isRightButtonDown();
    if (menuShown)
        showMenu();
}

void UpdatePill::mouseUp(const juce::MouseEvent& e)
{
    if (menuShown || !getLocalBounds().contains(e.getPosition()))
        return;
    if (e.getLengthOfMousePress() > longPressMs)
        showMenu();
    else if (url.isNotEmpty() && openUrl)
        openUrl(url);
}

void UpdatePill::showMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader("VIRN " + version + " is available");
    menu.addItem(1, "Download VIRN " + version);
    menu.addItem(2, "Skip this version");
    menu.addItem(3, "Remind me later");
    // The menu answers later, when the pill may already be gone.
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                       [safe = juce::Component::SafePointer<UpdatePill>(this)](int result) {
                           if (safe != nullptr)
                               safe->handleMenuResult(result);
                       });
}

void UpdatePill::handleMenuResult(int result)
{
    if (result == 1 && url.isNotEmpty() && openUrl)
        openUrl(url);
    else if (result == 2)
    {
        // A copy, so the sentence names the skipped version even if version changes during the
        // call.
        const auto skipped = version;
        if (!update::skipVersion(skipped) && onNotRemembered)
            onNotRemembered(ui::settingsNotWrittenText() + ", so VIRN " + skipped
                            + " is offered again at the next start.");
    }
    else if (result == 3)
    {
        dismissed = true;
        setVisible(false);
    }
}

void UpdatePill::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    const juce::Rectangle<float> body(0.5f, 3.5f, w - 1.0f, h - 7.0f);
    const float r = (h - 7.0f) / 2.0f;
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x73)));
    g.fillRoundedRectangle(body.translated(0.0f, 1.0f), r);
    g.setGradientFill(juce::ColourGradient(Palette::amber.brighter(hover ? 0.25f : 0.1f), 0.0f, 3.5f, scaledAmber(0.8f),
                                           0.0f, 3.5f + h - 7.0f, false));
    g.fillRoundedRectangle(body, r);
    g.setColour(scaledAmber(0.625f));
    g.drawRoundedRectangle(body, r, 1.0f);

    const juce::Colour ink(0xff1a1206);
    // At width 88, e is 69 and f is 9, which leaves 56 for the text. A very narrow pill shrinks f,
    // and the text width stops at zero.
    const float e = juce::jmax(w - 1.0f - 18.0f, 0.0f), f = juce::jmin(e, 9.0f);
    const float gx = 9.5f + (f - 9.0f) / 2.0f, jy = 3.5f + (h - 7.0f - 9.0f) / 2.0f;
    juce::Path icon;
    icon.addRectangle(gx + 3.5f, jy, 2.0f, 5.0f);
    icon.addTriangle(gx, jy + 4.0f, gx + 9.0f, jy + 4.0f, gx + 4.5f, jy + 8.0f);
    g.setColour(ink);
    g.fillPath(icon);
    g.setFont(pillFont());
    g.drawText(label(), juce::Rectangle<float>(13.5f + f, 3.5f, juce::jmax(e - f - 4.0f, 0.0f), h - 7.0f),
               juce::Justification::centred, true);
}

} // namespace virn::ui
