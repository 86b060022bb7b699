/*
 * Draws and drives the share card, and keeps a paste too long to draw out of the field's line. The
 * anchor rectangle decides where the card goes: resized() turns it into the card rectangle, and
 * painting, hover, clicks and the child fields all work from that one. The three rows call
 * whichever callbacks are installed, and IMPORT or the return key hands over the pasted text. A
 * typed creator name stays pending until the timer, a row click, hiding or destruction flushes it.
 */
#include "ui/panels/SharePanel.h"

#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/widgets/ShareEllipsis.h"

namespace virn::ui
{

namespace
{
const juce::Colour cardColour { 0xff1e1f23 }, rowColour { 0xff26272c }, rowHover { 0xff2e3036 },
    lineColour { 0xff3a3b42 }, fieldColour { 0xff121316 };
// cardFor and the outline in paint repeat these sizes as plain numbers (360 and 518, 359 and 517),
// so they have to change together.
constexpr float cardWidth = 360, cardHeight = 518;
// The rows start 118, 182 and 246 below the card's top; the last ends at 302, just above the
// "Includes" line at 306.
constexpr int rowTop = 118, rowPitch = 64, rowHeight = 56, rowLeft = 16, rowWidth = 328;
const juce::String dot = juce::String::fromUTF8("  \xc2\xb7  ");

void styleField(juce::TextEditor& field)
{
    field.setMultiLine(false);
    field.setColour(juce::TextEditor::backgroundColourId, fieldColour);
    field.setColour(juce::TextEditor::outlineColourId, lineColour);
    field.setColour(juce::TextEditor::focusedOutlineColourId, Palette::amber);
    field.setColour(juce::TextEditor::textColourId, Palette::text);
    field.setFont(juce::Font(13.0f));
}

// Draws one line, cut with an ellipsis at the box's width. The font and colour stay set on g
// afterwards.
void text(juce::Graphics& g, const juce::String& s, juce::Rectangle<float> box, float height, bool bold,
          juce::Colour colour, float kerning = 0.0f)
{
    g.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor(kerning));
    g.setColour(colour);
    g.drawText(s, box, juce::Justification::centredLeft, true);
}
} // namespace

// Works out the resulting length before anything is laid out: a short result goes to the base
// class, a longer one goes into held and only its summary reaches the field.
void CodePasteField::insertTextAtCaret(const juce::String& text)
{
    // The summary is no part of any code, so it is removed before the selection is read; new text
    // then lands in an empty field.
    if (heldSummary.isNotEmpty() && getText() == heldSummary)
    {
        held.clear();
        heldSummary.clear();
        setText({}, false);
    }
    auto selected = getHighlightedRegion();
    if (selected.isEmpty())
        selected = juce::Range<int>::emptyRange(getCaretPosition());
    // Selected text is about to be replaced, so it does not count: 30000 characters with 5000
    // selected accept a paste of 7768 (32768 in all), and one character more is held instead.
    if (getText().length() - selected.getLength() + text.length() <= maxShownChars)
    {
        juce::TextEditor::insertTextAtCaret(text);
        return;
    }
    const auto current = getText();
    // held is the whole line as it would have read, including the text on both sides of the
    // selection, not the paste alone.
    held = current.substring(0, selected.getStart()) + text + current.substring(selected.getEnd());
    heldSummary = ellipsizeText(held, 24) + "  (" + juce::String(held.length()) + " characters)";
    setText(heldSummary, true);
    moveCaretToEnd();
}

// The field's own text is compared rather than a flag, so a setText from elsewhere makes the held
// paste lapse by itself.
juce::String CodePasteField::pastedText() const
{
    return heldSummary.isNotEmpty() && getText() == heldSummary ? held : getText();
}

SharePanel::SharePanel()
{
    styleField(creatorEditor);
    styleField(codeEditor);
    // These replace colours that styleField has just set, so they must come after it.
    creatorEditor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    creatorEditor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    creatorEditor.setColour(juce::TextEditor::textColourId, Palette::amber);
    creatorEditor.setInputRestrictions(maxCreatorChars);
    creatorEditor.setTextToShowWhenEmpty("your name (shown as \"by ...\")", Palette::textDim);
    creatorEditor.setTooltip("Your name, shown as \"by ...\" on the presets you share. Click to change it");
    creatorEditor.onTextChange = [this] {
        creatorPending = true;
        // Starting a running timer begins its interval again, so the pause is counted from the
        // last change.
        startTimer(creatorSettleMs);
    };
    codeEditor.setTextToShowWhenEmpty("Paste a code or link...", Palette::textDim);
    codeEditor.onReturnKey = [this] {
        if (onImport)
            onImport(codeEditor.pastedText());
    };
    importButton.setColour(juce::TextButton::textColourOffId, Palette::amber);
    importButton.getProperties().set("tint", Palette::amber.toString());
    importButton.onClick = [this] {
        if (onImport)
            onImport(codeEditor.pastedText());
    };
    addAndMakeVisible(creatorEditor);
    addAndMakeVisible(codeEditor);
    addAndMakeVisible(importButton);
    setWantsKeyboardFocus(true);
    setVisible(false);
}

// A pending name is still reported from here, so whatever onCreatorChanged refers to must outlive
// the panel.
SharePanel::~SharePanel()
{
    stopTimer();
    flushCreator();
}

// A typed name that was not yet reported is dropped here: its text is overwritten, its flag
// cleared and its timer stopped.
void SharePanel::setCreatorText(const juce::String& t)
{
    creatorEditor.setText(t, false);
    creatorPending = false;
    stopTimer();
}

void SharePanel::flushCreator()
{
    stopTimer();
    if (!creatorPending)
        return;
    // Cleared before the call, so a callback that hides the panel or flushes again does not report
    // the name twice.
    creatorPending = false;
    if (onCreatorChanged)
        onCreatorChanged(creatorEditor.getText().trim());
}

// Runs once per pause, since the flush stops the timer.
void SharePanel::timerCallback() { flushCreator(); }

void SharePanel::hidePanel() { setVisible(false); }

// Flushing here rather than in hidePanel also covers an owner that calls setVisible(false)
// directly.
void SharePanel::visibilityChanged()
{
    if (!isVisible())
        flushCreator();
}

// The card's right edge lies 40 beyond the anchor's, and the card keeps 8 from the panel's edges;
// in a panel too small for it the left and top margins win. With a panel of 1200 by 800 and an
// anchor of 100 by 30 at (1000, 20), x is 1100 - 320 = 780 and y is 50 + 10 = 60.
juce::Rectangle<float> SharePanel::cardFor(int width, int height, juce::Rectangle<int> a)
{
    int x = a.getX() + a.getWidth() - 360 + 40;
    x = x < 8 ? 8 : juce::jmin(x, juce::jmax(8, width - 368));
    const int y = juce::jmax(8, juce::jmin(height - 518 - 8, a.getBottom() + 10));
    return { float(x), float(y), cardWidth, cardHeight };
}

// The card is placed only here, so a changed anchor has no effect until the next layout.
void SharePanel::resized()
{
    card = cardFor(getWidth(), getHeight(), anchor);
    const int cx = int(card.getX()), cy = int(card.getY());
    creatorEditor.setBounds(cx + 34, cy + 76, 304, 24);
    codeEditor.setBounds(cx + 18, cy + 440, 224, 36);
    importButton.setBounds(cx + 248, cy + 440, 94, 36);
}

// A row includes its top edge but not its bottom one, and the gaps of 8 between rows give -1. With
// the card's top at 60, row 1 covers y from 242 up to 298.
int SharePanel::rowAt(juce::Point<float> p) const
{
    const float cx = card.getX(), cy = card.getY();
    if (p.x < cx + rowLeft || p.x >= cx + rowLeft + rowWidth)
        return -1;
    for (int r = 0; r < 3; ++r)
    {
        const float top = cy + float(rowTop + rowPitch * r);
        if (p.y >= top && p.y < top + float(rowHeight))
            return r;
    }
    return -1;
}

void SharePanel::mouseMove(const juce::MouseEvent& e)
{
    const int row = rowAt(e.position);
    // Only a change of row repaints, not each movement within one.
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
    setMouseCursor(row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SharePanel::mouseExit(const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void SharePanel::mouseUp(const juce::MouseEvent& e)
{
    // A click on the anchor does not close the card, although the anchor lies outside it.
    if (!card.contains(e.position) && !anchor.toFloat().contains(e.position))
    {
        hidePanel();
        return;
    }
    // The order must match rowAt's numbering. The test below checks for -1 before it indexes, and
    // skips a callback that is not installed.
    const std::function<void()>* actions[] = { &onSaveFile, &onCopyLink, &onCopyCode };
    if (const int row = rowAt(e.position); row >= 0 && *actions[row])
    {
        // Each action shares under the stored creator name: a name still being typed is stored
        // first, or a click soon after the last key would share under the one before.
        flushCreator();
        (*actions[row])();
    }
}

bool SharePanel::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only Escape without these modifiers closes the card; any other key is passed on.
    if (key.isKeyCode(juce::KeyPress::escapeKey) && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        hidePanel();
        return true;
    }
    return false;
}

void SharePanel::paint(juce::Graphics& g)
{
    const float cx = card.getX(), cy = card.getY();
    g.fillAll(juce::Colours::black.withAlpha(juce::uint8(0x2e)));
    const float px = float(anchor.getX() + anchor.getWidth() / 2);
    juce::Path pointer;
    // The arrow points at the anchor's centre even where cardFor has shifted the card, and its
    // base reaches one pixel into the card so that no gap shows.
    pointer.addTriangle(px - 9, cy + 1, px + 9, cy + 1, px, cy - 9);
    g.setColour(cardColour);
    g.fillPath(pointer);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x80)));
    g.fillRoundedRectangle({ cx, cy + 6, cardWidth, cardHeight }, 12.0f);
    g.setColour(cardColour);
    g.fillRoundedRectangle(card, 12.0f);
    g.setColour(lineColour);
    // Inset by half a pixel, so the one-pixel line falls inside the card's edge.
    g.drawRoundedRectangle({ cx + 0.5f, cy + 0.5f, 359, 517 }, 12.0f, 1.0f);

    text(g, "SHARE PRESET", { cx + 18, cy + 14, 324, 16 }, 11, true, Palette::textDim, 0.2f);
    g.setFont(juce::Font(24.0f, juce::Font::bold));
    g.setColour(Palette::text);
    drawFittedTextUniform(g, presetName.toUpperCase(), juce::Rectangle<float>(cx + 18, cy + 36, 324, 32).toNearestInt(),
                          juce::Justification::centredLeft, 1);
    text(g, "by", { cx + 18, cy + 76, 20, 24 }, 13, false, Palette::amber);
    g.setColour(lineColour);
    g.fillRect(juce::Rectangle<float>(cx + 18, cy + 106, 324, 1));

    const char* titles[] = { "Save preset file", "Copy link", "Copy code" };
    // createLegalFileName drops characters a file name cannot hold, so this name can differ from
    // the title above.
    const juce::String subtitles[] = { juce::File::createLegalFileName(presetName) + ".virnpreset" + dot
                                           + "for AirDrop, text or email",
                                       linkText, codeText + dot + "paste it anywhere" };
    for (int r = 0; r < 3; ++r)
    {
        const float rx = cx + rowLeft, ry = cy + float(rowTop + rowPitch * r);
        g.setColour(hoverRow == r ? rowHover : rowColour);
        g.fillRoundedRectangle({ rx, ry, float(rowWidth), float(rowHeight) }, 8.0f);
        g.setColour(lineColour);
        g.drawRoundedRectangle({ rx + 0.5f, ry + 0.5f, 327, 55 }, 8.0f, 1.0f);
        const juce::Rectangle<float> frame(rx + 12, ry + 13, 30, 30);
        g.setColour(Palette::amber);
        g.drawRoundedRectangle(frame, 6.0f, 1.6f);
        const float ix = frame.getX(), iy = frame.getY();
        if (r == 0)
        {
            juce::Path page;
            page.startNewSubPath(ix + 9, iy + 7);
            page.lineTo(ix + 17, iy + 7);
            page.lineTo(ix + 21, iy + 11);
            page.lineTo(ix + 21, iy + 23);
            page.lineTo(ix + 9, iy + 23);
            page.closeSubPath();
            g.strokePath(page, juce::PathStrokeType(1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            g.setFont(juce::Font(12.0f, juce::Font::bold));
            g.drawText(r == 1 ? "oo" : "</>", frame, juce::Justification::centred, false);
        }
        text(g, titles[r], { rx + 54, ry + 8, 264, 22 }, 16, true, Palette::text);
        text(g, subtitles[r], { rx + 54, ry + 30, 264, 18 }, 11.5f, false, Palette::textDim);
    }

    text(g, "Includes: amp, cabs, pedals, settings, your custom IRs", { cx + 18, cy + 306, 324, 18 }, 12, true,
         Palette::text.withAlpha(juce::uint8(0xe6)));
    text(g, "Factory and licensed IRs are referenced, not embedded.", { cx + 18, cy + 324, 324, 16 }, 11, false,
         Palette::textDim);
    // Up to three lines between 342 and 388, clear of the divider at 406.
    if (message.isNotEmpty())
    {
        g.setFont(juce::Font(11.5f, juce::Font::bold));
        g.setColour(Palette::amber);
        drawFittedTextUniform(g, message, juce::Rectangle<float>(cx + 18, cy + 342, 324, 46).toNearestInt(),
                              juce::Justification::topLeft, 3);
    }
    g.setColour(lineColour);
    g.fillRect(juce::Rectangle<float>(cx + 18, cy + 406, 324, 1));
    text(g, "IMPORT", { cx + 18, cy + 414, 324, 18 }, 11, true, Palette::textDim, 0.2f);
    text(g, "or drop a .virnpreset file anywhere on VIRN", { cx + 18, cy + 484, 324, 18 }, 11, false, Palette::textDim);
}

} // namespace virn::ui
