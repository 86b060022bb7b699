/*
 * Paints labels, combo boxes, popup menu rows, bubbles and linear sliders for the whole interface,
 * and fills the colour table that the constructor shares with the framework's own drawing. The
 * framework calls the overrides one at a time; each picks its variant from a component property,
 * the knobStyle result or the item text, and hands cases it doesn't restyle to LookAndFeel_V4.
 * Microphone voices link several of them: the position in one name table selects the thumbnail,
 * while the sizing and positioning overrides reserve the room that the drawing overrides then
 * fill. Fader drawing goes from slot to coloured track to cap, so later layers cover earlier ones.
 */
#include "ui/look/VirnLookAndFeel.h"

#include "ui/look/AssetImages.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/FittedText.h"
#include "ui/look/KnobStyle.h"
#include "ui/look/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace virn::ui
{

namespace
{

// Replaces a linear slider's accent when it is unlit or disabled, so the value track turns grey
// instead of disappearing.
constexpr juce::uint32 dimAccent = 0xff3a3a3a;

bool legacyGlowForFaders()
{
    // The static is initialised on the first call, so changing the variable later in the process
    // has no effect. Only the exact value "1" turns it on; "true" or an empty value leaves it off.
    static const bool legacy = [] {
        const char* v = std::getenv("VIRN_LEGACY_GLOW");
        return v != nullptr && juce::String(v) == "1";
    }();
    return legacy;
}

// Replaces the colour's alpha instead of multiplying it. The cast selects the 0 to 255 overload of
// withAlpha rather than the 0 to 1 float one, so a must stay within 0 to 255 or it wraps.
juce::Colour alpha(juce::Colour c, int a) { return c.withAlpha(static_cast<juce::uint8>(a)); }

// The position in this table is the voice index given to drawMicThumb. A combo box with
// "micThumbs" passes its selected item index instead, so its items must follow the same order. The
// search in micVoiceIndex has the length 9 written out and must change along with the table.
const char* const micVoiceNames[9] = { "DYNAMIC 57", "RIBBON 160", "DYN",       "CONDENSER 414", "DYNAMIC 7B",
                                       "RIBBON 121", "DYNAMIC 20", "CONDENSER", "DYNAMIC 30" };

// Draws the slot in three pieces so its end caps keep their shape at any slider width: 64 source
// columns for each cap, and the columns between them stretched. The slot reaches 8 units past the
// slider on both sides.
void drawFaderSlot(juce::Graphics& g, int x, int width, float trackTop, float t)
{
    const auto& slot = getAssetImage("fader_slot");
    if (slot.isNull() || slot.getHeight() <= 0)
        return;
    const float s = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounds to whole physical pixels: at scale 2, 10.3 becomes 10.5.
    auto snap = [s](float v) { return std::round(v * s) / s; };
    // A cap is scaled by the same factor as the track height: with a slot image 64 high and t = 16
    // it is 16 wide. The first term limits it to half the widened slot, so the two caps can't
    // overlap on a very short slider; a width of 10 allows 13 at most.
    const float e = std::min((static_cast<float>(width) + 16.0f) / 2.0f,
                             64.0f * t / static_cast<float>(std::max(1, slot.getHeight())));
    const float left = snap(static_cast<float>(x) - 8.0f), right = snap(static_cast<float>(x + width) + 8.0f);
    const float leftCapEnd = snap(left + e), rightCapStart = snap(right - e);
    const int iw = slot.getWidth(), ih = slot.getHeight();
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    auto piece = [&](float from, float to, int sx, int sw) {
        const int dx = static_cast<int>(from), dw = static_cast<int>(to) - dx, th = static_cast<int>(t);
        if (dw <= 0 || th <= 0 || sw <= 0)
            return;
        g.drawImage(slot, dx, static_cast<int>(trackTop), dw, th, sx, 0, sw, ih);
    };
    // The middle goes first and is widened by one physical pixel at both ends, so the caps painted
    // after it cover the joints and rounding opens no gap. An image of 128 columns or fewer has no
    // middle to stretch.
    if (iw > 128)
        piece(leftCapEnd - 1.0f / s, rightCapStart + 1.0f / s, 64, iw - 128);
    piece(left, leftCapEnd, 0, std::min(64, iw));
    piece(rightCapStart, right, std::max(0, iw - 64), std::min(64, iw));
}

} // namespace

// Needs the whole text to match, case included: "DYN" gives 2, while "DYNAMIC" gives -1. Any popup
// menu row with one of these texts gets the thumbnail look, whichever menu it is in.
int micVoiceIndex(const juce::String& text)
{
    for (int i = 0; i < 9; ++i)
        if (text == micVoiceNames[i])
            return i;
    return -1;
}

// JUCE's isEnabled already returns false when a parent is disabled, so no walk up the parents is
// needed here.
bool isEffectivelyDisabled(const juce::Component& c) { return !c.isEnabled(); }

// The font scale factor set first is a static JUCE default, so it applies to text throughout the
// process and not just to components using this look.
VirnLookAndFeel::VirnLookAndFeel()
{
    // Captions are shrunk uniformly (drawFittedTextUniform), never squeezed sideways.
    juce::Font::setDefaultMinimumHorizontalScaleFactor(1.0f);

    // These are defaults: a colour set on a component itself takes precedence when findColour
    // looks it up.
    setColour(juce::ResizableWindow::backgroundColourId, Palette::background);
    setColour(juce::Label::textColourId, Palette::text);
    setColour(juce::ComboBox::backgroundColourId, Palette::surface);
    setColour(juce::ComboBox::textColourId, Palette::text);
    setColour(juce::ComboBox::outlineColourId, Palette::outline);
    setColour(juce::ComboBox::arrowColourId, Palette::textDim);
    setColour(juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour(juce::PopupMenu::textColourId, Palette::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x40ffae42));
    setColour(juce::PopupMenu::highlightedTextColourId, Palette::text);
    setColour(juce::TextButton::buttonColourId, Palette::surface);
    setColour(juce::TextButton::buttonOnColourId, Palette::amber);
    setColour(juce::TextButton::textColourOffId, Palette::text);
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xff000000));
    setColour(juce::Slider::textBoxTextColourId, Palette::text);
    // Fully transparent, because the base class copies it to the value box's label and drawLabel
    // always strokes the label's outline.
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000));
    // drawBubble has its own colours written out and doesn't read these two entries, so changing
    // them here leaves its bubbles as they are.
    setColour(juce::BubbleComponent::backgroundColourId, juce::Colour(0xee111114));
    setColour(juce::BubbleComponent::outlineColourId, juce::Colour(0x99ffae42));
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xee111114));
}

// ---- labels

juce::Label* VirnLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox(slider);
    // The text editor exists only while the box is being edited, so the limit has to be applied
    // each time one opens. The callback belongs to the box it captures, so the raw pointer can't
    // outlive it.
    box->onEditorShow = [box] {
        if (auto* editor = box->getCurrentTextEditor())
            editor->setInputRestrictions(maxValueBoxChars);
    };
    return box;
}

void VirnLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    const float a = label.isEnabled() ? 1.0f : 0.5f;
    // Scales the existing alpha, so a transparent colour stays transparent and an opaque one
    // becomes 128 on a disabled label.
    auto withAlpha = [a](juce::Colour c) {
        return c.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(c.getAlpha() * a))));
    };
    if (!label.isBeingEdited())
    {
        const juce::Font font = getLabelFont(label);
        g.setFont(font);
        g.setColour(withAlpha(label.findColour(juce::Label::textColourId)));
        const auto box = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        const auto text = label.getText();
        // Only text with a space can wrap. The line count is how many font heights fit in the box:
        // 30 units at a font height of 14 give 2, and a box lower than one line still gets 1.
        const int lines = text.containsChar(' ')
                              ? std::max(1, static_cast<int>(static_cast<float>(box.getHeight()) / font.getHeight()))
                              : 1;
        drawFittedTextUniform(g, text, box, label.getJustificationType(), lines);
        g.setColour(withAlpha(label.findColour(juce::Label::outlineColourId)));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    // Uses whichever outline colour the branches above set last. While the label is being edited
    // its text is skipped, since the editor shows it.
    g.drawRect(label.getLocalBounds());
}

// ---- combo boxes, menus, bubbles

void VirnLookAndFeel::drawComboBox(juce::Graphics& g, int w, int h, bool, int, int, int, int, juce::ComboBox& box)
{
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    drawNineSlice(g, getAssetImage("well"), { 0, 0, fw, fh }, 22, std::min(0.3f * fh, 7.0f));
    // The false argument means that focus in a child component doesn't count, so the amber ring
    // appears only when the box itself has focus.
    if (box.hasKeyboardFocus(false))
    {
        g.setColour(alpha(Palette::amber, 0x80));
        g.drawRoundedRectangle(1.5f, 1.5f, std::max(0.0f, fw - 3), std::max(0.0f, fh - 3), 4.0f, 1.0f);
    }
    juce::Path arrow;
    arrow.startNewSubPath(fw - 16, fh / 2 - 2);
    arrow.lineTo(fw - 12, fh / 2 + 2);
    arrow.lineTo(fw - 8, fh / 2 - 2);
    // The same arrow is stroked twice, first in dark one unit lower, which gives it a shadow.
    g.setColour(alpha(juce::Colours::black, 0x99));
    g.strokePath(arrow, { 1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded },
                 juce::AffineTransform::translation(0, 1));
    g.setColour(alpha(Palette::text, 0xd9));
    g.strokePath(arrow, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });

    // With nothing selected the index is -1 and the thumbnail is skipped, though
    // positionComboBoxText still keeps its space free.
    if (box.getProperties().contains("micThumbs") && box.getSelectedItemIndex() >= 0)
    {
        const juce::Rectangle<float> well(3, 1, fh - 2, fh - 2);
        g.setColour(juce::Colour(0xff0b0b0d));
        g.fillRoundedRectangle(well, 3.0f);
        drawMicThumb(g, well, box.getSelectedItemIndex());
    }
}

juce::Font VirnLookAndFeel::getComboBoxFont(juce::ComboBox&) { return juce::Font(12.0f, juce::Font::bold); }

void VirnLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Has to run first, as it sets the bounds that are shifted below. For a box 130 x 24 the base
    // label is 100 wide at x = 1; it becomes 76 wide at x = 25, just where the thumbnail well ends
    // (3 + 22).
    LookAndFeel_V4::positionComboBoxText(box, label);
    if (box.getProperties().contains("micThumbs"))
    {
        const auto b = label.getBounds();
        label.setBounds(b.getX() + box.getHeight(), b.getY(), std::max(0, b.getWidth() - box.getHeight()),
                        b.getHeight());
    }
}

void VirnLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Ordinary rows and separators go to the base class. A voice row draws its own background,
    // thumbnail, tick and text, and uses neither the shortcut, the icon, the submenu flag nor the
    // passed text colour.
    const int voice = isSeparator ? -1 : micVoiceIndex(text);
    if (voice < 0)
    {
        LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                          shortcutKeyText, icon, textColour);
        return;
    }
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int t = std::max(0, w - 4), o = std::max(0, h - 2);
    if (isActive && isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle(juce::Rectangle<int>(x + 2, y + 1, t, o).toFloat(), 3.0f);
    }
    // For a row of 200 x 44, t = 196 and o = m = 42, so the thumbnail is 40 x 40 at x + 3. The
    // lower limit of 2 on mm and q keeps its size from going negative in tiny rows.
    const int m = std::min(t, o);
    const int mm = m >= 3 ? m : 2, q = h - 2 >= 3 ? h - 2 : 2;
    const auto thumb = juce::Rectangle<int>(x + 3, y + 2, mm - 2, q - 2).toFloat();
    g.setColour(juce::Colour(0xff0b0b0d));
    g.fillRoundedRectangle(thumb, 4.0f);
    drawMicThumb(g, thumb, voice);
    if (isTicked)
    {
        g.setColour(Palette::amber);
        g.fillEllipse(static_cast<float>(x + 2 + t - 10) - 3.0f, static_cast<float>(y + 1 + o / 2) - 3.0f, 6.0f, 6.0f);
    }
    auto colour = findColour(isHighlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);
    if (!isActive)
        colour = colour.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(colour.getAlpha() * 0.5f))));
    g.setColour(colour);
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    // In the same 200 x 44 row the text runs from x + 54 to x + 180, which stops short of the tick
    // dot that starts at x + 185.
    g.drawText(text, juce::Rectangle<int>(x + m + 12, y + 1, std::max(0, t - m - 28), o),
               juce::Justification::centredLeft, true);
}

void VirnLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // Uses the same test as drawPopupMenuItem, so exactly the rows drawn with a thumbnail get the
    // extra room. The height of 44 replaces the base result, while the width is added to it.
    if (!isSeparator && micVoiceIndex(text) >= 0)
    {
        idealHeight = 44;
        idealWidth += 52;
    }
}

void VirnLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                                 const juce::Rectangle<float>& body)
{
    // The tip position is ignored: the bubble is a plain rounded box without a pointer.
    g.setColour(juce::Colour(0xee111114));
    g.fillRoundedRectangle(body, 5.0f);
    g.setColour(alpha(Palette::amber, 0x99));
    g.drawRoundedRectangle(body, 5.0f, 1.0f);
}

// ---- linear sliders

void VirnLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    const auto look = knobStyle(slider);
    // Dimming wins over the slider's own accent, and the amber default applies only when neither
    // is given. The legacy switch turns dimming off for both kinds of fader below.
    const bool dim = !legacyGlowForFaders() && (look.unlit.value_or(false) || !slider.isEnabled());
    const juce::Colour accent = dim ? juce::Colour(dimAccent) : look.accent.value_or(juce::Colour(0xffffae42));

    if (style == juce::Slider::LinearVertical && look.shape == KnobShape::bxFader)
    {
        static const juce::Image cap = loadEmbeddedImage("bx_fader_cap_png");
        const float capScale = static_cast<float>(look.capScale.value_or(1.0));
        // The cap is shown at half its pixel size times capScale: 80 x 120 pixels at scale 1 cover
        // 40 x 60 units. It is centred on sliderPos, which is a y position for a vertical slider.
        const float cw = 0.5f * capScale * static_cast<float>(cap.getWidth());
        const float ch = 0.5f * capScale * static_cast<float>(cap.getHeight());
        const juce::Rectangle<float> capArea(static_cast<float>(x) + static_cast<float>(width) / 2 - cw / 2,
                                             sliderPos - ch / 2, cw, ch);
        // Each row holds x offset, y offset, spread and corner radius. The layers are about 10%
        // black and shrink towards the cap, so they add up to roughly 28% where all three overlap
        // and fade outwards.
        const float layers[3][4] = { { 2.8f, 4.8f, 2.4f, 6 }, { 2.2f, 3.7f, 1.6f, 5 }, { 1.6f, 2.6f, 0.8f, 4 } };
        g.setColour(alpha(juce::Colours::black, 0x1a));
        for (const auto& l : layers)
        {
            auto r = capArea.translated(l[0], l[1]).expanded(l[2]);
            g.fillRoundedRectangle(r.withSize(std::max(0.0f, r.getWidth()), std::max(0.0f, r.getHeight())), l[3]);
        }
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        // Images are drawn with the current colour's opacity, so without this the cap would come
        // out as faint as the shadow.
        g.setOpacity(1.0f);
        if (cap.isValid())
            g.drawImage(cap, capArea, juce::RectanglePlacement::stretchToFit);
        if (dim)
        {
            g.setColour(alpha(juce::Colours::black, 0x66));
            g.fillRoundedRectangle(capArea, 3.0f);
        }
        return;
    }
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The track is at most 16 thick and centred: a slider 24 high has trackTop at y + 4.
    const float t = std::min(16.0f, static_cast<float>(height));
    const float cy = static_cast<float>(y) + static_cast<float>(height) / 2;
    const float trackTop = cy - t / 2;
    drawFaderSlot(g, x, width, trackTop, t);

    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0xcc)));
    if (look.bipolar.value_or(false))
    {
        // A bipolar value grows from the middle to either side. With x = 0, width 200 and
        // sliderPos 60, the bar starts at 60 and is 40 wide; a small tick above the slot marks the
        // centre.
        const float cx = static_cast<float>(x) + static_cast<float>(width) / 2;
        g.fillRoundedRectangle(std::min(cx, sliderPos), cy - 1, std::abs(sliderPos - cx), 2.0f, 1.0f);
        const auto trackColour = accent.withAlpha(static_cast<juce::uint8>(0xcc));
        g.setColour(alpha(Palette::textDim, 0xb2));
        g.fillRect(cx - 0.5f, trackTop - 4, 1.0f, 3.0f);
        // The cap image below takes its opacity from the current colour, so the tick's alpha must
        // not stay set; this gives bipolar and plain faders the same cap opacity.
        g.setColour(trackColour);
    }
    else
    {
        g.fillRoundedRectangle(static_cast<float>(x), cy - 1, sliderPos - static_cast<float>(x), 2.0f, 1.0f);
    }

    const auto& cap = getAssetImage("fader_cap");
    if (cap.isValid())
    {
        // The cap may be taller than the track, up to 26, and its width follows the image's
        // proportions.
        const float c = std::min(26.0f, static_cast<float>(height));
        const float cw = static_cast<float>(cap.getWidth()) * c / static_cast<float>(cap.getHeight());
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(cap, { sliderPos - cw / 2, cy - c / 2, cw, c }, juce::RectanglePlacement::stretchToFit);
    }
}

int VirnLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // A radius from the style takes precedence. JUCE also insets a linear slider's travel by this
    // value, so it changes where the cap can go as well as its size.
    if (const auto thumb = knobStyle(slider).thumbRadius)
        return *thumb;
    return LookAndFeel_V4::getSliderThumbRadius(slider);
}

} // namespace virn::ui
