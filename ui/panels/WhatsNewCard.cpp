/*
 * Picks the release notes for a version, decides at start whether to show them, and draws them as
 * a card over a dimmed editor. decideWhatsNewAtStart() gives the decision that
 * recordWhatsNewSeen() acts on. showForVersion() fills the lines from the feed if it has some,
 * otherwise from the built-in lists, and a change message from the update broadcaster fetches them
 * again. The line count sets the card's height, so cardBounds(), resized() and paint() must agree
 * on the row layout.
 */
#include "ui/panels/WhatsNewCard.h"

#include "processor/UpdateCheck.h"
#include "storage/UserDataStore.h"
#include "ui/editor/UiSettings.h"
#include "ui/look/Palette.h"

namespace virn::ui
{

namespace
{
constexpr int cardWidth = 460, rowHeight = 26, titleHeight = 54;
} // namespace

juce::StringArray builtInWhatsNew(const juce::String& version)
{
    // The newest list comes first: 1.80 passes both tests and must get the 1.76 notes, which the
    // 1.56 test would hide if asked first.
    if (update::compareVersions(version, "1.76") >= 0)
        return { "ROVAVURAD: new 5-channel amp, clean to high gain",
                 "SINGULARITY fuzz pedal with six circuits",
                 "VIRN TEN 10-band graphic / parametric EQ",
                 "TRANSPOSE your guitar up or down 12 semitones",
                 "Three shimmer styles: AIR, CLASSIC, VIOLIN",
                 "REDSHIFT MOMENTARY and LATCH modes",
                 "AUDITION your own captures with the arrow keys",
                 "Switch amps and keep your pedals and effects",
                 "New IIC+ RHYTHM and IIC+ LEAD presets",
                 "Lower CPU and many more fixes, on Linux" };
    if (update::compareVersions(version, "1.56") >= 0)
        return { "DJENT FULL RIG is back in the factory rigs", "New Davodo SPACE VOICE", "Ohms labels on the cab page",
                 "VIRN now tells you when an update is ready", "Bug fixes and polish" };
    return {};
}

WhatsNewAtStart decideWhatsNewAtStart(bool validatorHost, const juce::String& seen, const juce::String& current,
                                      bool settingsHoldAnything, bool rigsFolderExists, bool haveNotes)
{
    if (validatorHost || seen == current)
        return WhatsNewAtStart::nothing;
    // An empty seen alone does not make a first start: with settings stored or a Rigs folder
    // there, the card still shows if there are notes.
    const bool firstStart = seen.isEmpty() && !settingsHoldAnything && !rigsFolderExists;
    return firstStart || !haveNotes ? WhatsNewAtStart::recordOnly : WhatsNewAtStart::show;
}

// The order of the tests matters: nothing returns before the write runs, and a failed write is
// reported just for show.
juce::String recordWhatsNewSeen(WhatsNewAtStart decision, const juce::String& current)
{
    // A file that cannot be read is left for the player, who hears of it as the editor opens.
    if (decision == WhatsNewAtStart::nothing || writeUiSetting("whatsNewSeen", current, UnreadableSettings::leave)
        || decision != WhatsNewAtStart::show || uiSettingsUnreadable())
        return {};
    return ui::settingsNotWrittenText() + ", so this version's notes show again at the next start.";
}

WhatsNewCard::WhatsNewCard()
{
    setWantsKeyboardFocus(true);
    addAndMakeVisible(gotIt);
    gotIt.onClick = [this] { setVisible(false); };
    setVisible(false);
    setBounds(0, 0, 1280, 840);
    update::broadcaster().addChangeListener(this);
}

WhatsNewCard::~WhatsNewCard() { update::broadcaster().removeChangeListener(this); }

juce::StringArray WhatsNewCard::linesFor(const juce::String& v)
{
    auto fromFeed = update::whatsNewFor(v);
    return fromFeed.isEmpty() ? builtInWhatsNew(v) : fromFeed;
}

void WhatsNewCard::showForVersion(const juce::String& v)
{
    version = v;
    lines = linesFor(v);
    setVisible(true);
    toFront(true);
    // JUCE gives focus to a component that is showing, so this comes after setVisible(). Escape
    // reaches keyPressed() through that focus.
    grabKeyboardFocus();
    // The component's size has not changed, so JUCE would not call this itself, yet a new line
    // count moves the button.
    resized();
    repaint();
}

void WhatsNewCard::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // Empty until the first showForVersion(). After that the lines are kept fresh even while the
    // card is hidden.
    if (version.isEmpty())
        return;
    auto fresh = linesFor(version);
    if (fresh != lines)
    {
        lines = std::move(fresh);
        resized();
        repaint();
    }
}

juce::Rectangle<int> WhatsNewCard::cardBounds() const
{
    const int n = juce::jmax(lines.size(), 1);
    // 112 is 54 for the title, 12 of gap, 30 for the button and 16 below it. Ten lines give 26 *
    // 10 + 112 = 372, so in 1280 x 840 the card sits at x 410, y 194.
    const int c = rowHeight * n + 112;
    return { (getWidth() - cardWidth) / 2, (getHeight() - c) / 2 - 40, cardWidth, c };
}

void WhatsNewCard::resized()
{
    const auto card = cardBounds();
    const int n = juce::jmax(lines.size(), 1);
    gotIt.setBounds(card.getX() + 175, card.getY() + rowHeight * n + 66, 110, 30);
}

void WhatsNewCard::mouseDown(const juce::MouseEvent& e)
{
    if (!cardBounds().contains(e.getPosition()))
        setVisible(false);
}

bool WhatsNewCard::keyPressed(const juce::KeyPress& key)
{
    const auto m = key.getModifiers();
    // Returning false lets JUCE offer the key to the parent components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || m.isShiftDown() || m.isCtrlDown() || m.isAltDown())
        return false;
    setVisible(false);
    return true;
}

void WhatsNewCard::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(juce::uint8(0x80)));
    const auto card = cardBounds().toFloat();
    const float x0 = card.getX(), y0 = card.getY(), c = card.getHeight();
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x80)));
    // Two pixels wider on both sides and reaching five below, so a dark rim shows round the card
    // drawn over it.
    g.fillRoundedRectangle(x0 - 2.0f, y0 + 1.0f, 464.0f, c + 4.0f, 12.0f);
    g.setColour(juce::Colour(0xff141417));
    g.fillRoundedRectangle(card, 10.0f);
    g.setColour(Palette::amber.withAlpha(juce::uint8(0x8c)));
    g.drawRoundedRectangle(x0 + 0.5f, y0 + 0.5f, 459.0f, juce::jmax(c - 1.0f, 0.0f), 10.0f, 1.0f);
    const float title = juce::jmin(c, float(titleHeight));
    g.setColour(Palette::amber);
    g.setFont(juce::Font(16.0f, juce::Font::bold).withExtraKerningFactor(0.2f));
    g.drawText("WHAT'S NEW IN " + version, juce::Rectangle<float>(x0 + 24.0f, y0, 412.0f, title),
               juce::Justification::centredLeft, true);
    g.setFont(juce::Font(13.0f));
    float top = y0 + title, remaining = c - title;
    for (const auto& line : lines)
    {
        const float h = juce::jmin(remaining, float(rowHeight));
        g.setColour(Palette::amber);
        g.fillEllipse(x0 + 26.0f, top + h / 2.0f - 3.0f, 6.0f, 6.0f);
        g.setColour(Palette::text);
        g.drawText(line, juce::Rectangle<float>(x0 + 42.0f, top, 394.0f, h), juce::Justification::centredLeft, true);
        top += h;
        remaining -= h;
    }
}

} // namespace virn::ui
