/*
 * Shows the credits text with the update status and a row of buttons. The constructor wires the
 * buttons, subscribes to the update broadcaster and fills the credits, unless they are left for
 * visibilityChanged to fill at first showing. Each broadcast leads to refreshUpdateButton, which
 * sets the two update buttons and repaints, and paint then asks statusLineText for the current
 * sentence. The panel keeps no copy of the update state: every reader fetches it afresh.
 */
#include "ui/panels/AboutPanel.h"

#include "processor/UpdateCheck.h"
#include "storage/ContentFolders.h"
#include "storage/CreditText.h"
#include "storage/EmbeddedAssets.h"
#include "storage/UserDataStore.h"
#include "ui/editor/DesktopOpen.h"
#include "ui/editor/UiSettings.h"
#include "ui/look/Palette.h"

namespace virn::ui
{

namespace
{
constexpr size_t maxAttributionBytes = 1 << 20;
// In characters: "10.2.3" has six and is shown after DOWNLOAD, while "1.10.12" has seven and
// leaves the plain word, so the label stays within its 120 pixel button.
constexpr int maxDownloadVersionLength = 6;

// The credits in the program's look: headings (the program's capitals and the attributions'
// "#" lines) in bold amber, licence texts (indented four spaces) in a small monospaced warm
// grey, the rest in the panel's text colour.

void setStyledCredits(juce::TextEditor& editor, const juce::String& text)
{
    const juce::Font body(12.5f), heading(juce::Font(13.5f, juce::Font::bold).withExtraKerningFactor(0.06f));
    const juce::Font licence(juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain);
    enum Style
    {
        plain,
        title,
        licenceText
    };
    // The order of the tests matters: an indented "#" line is still a heading, and an indented
    // line in capitals is licence text. The capitals test needs at least one letter, so a line
    // such as "1.0" or "====" stays plain, and a leading dash keeps list items plain.
    const auto styleOf = [](const juce::String& line) {
        if (line.trimStart().startsWithChar('#'))
            return title;
        if (line.startsWith("    "))
            return licenceText;
        const bool caps = line.isNotEmpty() && line == line.toUpperCase()
                          && line.containsAnyOf("ABCDEFGHIJKLMNOPQRSTUVWXYZ") && !line.startsWithChar('-')
                          && !line.startsWithChar(' ');
        return caps ? title : plain;
    };
    // A run of lines of one style goes in as one insertion: the editor lays its text out again
    // after each, so line by line would cost the square of a long licence.
    editor.clear();
    juce::String run;
    Style runStyle = plain;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        // The editor gives inserted text the font and colour set at that moment, so both have to
        // be set before the insertion.
        editor.setFont(runStyle == title ? heading : runStyle == licenceText ? licence : body);
        editor.setColour(juce::TextEditor::textColourId, runStyle == title         ? Palette::amber
                                                         : runStyle == licenceText ? Palette::warmGrey
                                                                                   : Palette::text);
        editor.insertTextAtCaret(run);
        run.clear();
    };
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // Blank lines join the run before them.
        const auto style = line.trim().isEmpty() ? runStyle : styleOf(line);
        // flush reads runStyle, so the finished run must go in before runStyle takes the new
        // style. On the first line the run is still empty and flush does nothing.
        if (style != runStyle)
            flush();
        runStyle = style;
        // Removes the marker as well as the space after it: "## Fonts" becomes "Fonts".
        if (style == title)
            run << line.trimStart().trimCharactersAtStart("#").trimStart() << "\n";
        else if (style == licenceText)
            run << line.substring(4) << "\n";
        else
            run << line << "\n";
    }
    flush();
    // The insertions leave the caret at the end; this brings the view back to the top.
    editor.setCaretPosition(0);
}
} // namespace

AboutPanel::AboutPanel(bool creditsWhenShown)
{
    credits.setMultiLine(true);
    credits.setReadOnly(true);
    credits.setScrollbarsShown(true);
    credits.setCaretVisible(false);
    credits.setColour(juce::TextEditor::backgroundColourId, Palette::background);
    credits.setColour(juce::TextEditor::outlineColourId, Palette::outline);
    credits.setColour(juce::TextEditor::focusedOutlineColourId, Palette::amber.withAlpha(juce::uint8(0x8c)));
    credits.setColour(juce::TextEditor::highlightColourId, Palette::amber.withAlpha(juce::uint8(0x50)));
    download.getProperties().set("tint", "ffffae42");
    autoCheck.setTooltip(juce::String("Once a day VIRN asks ") + updateServerHost
                         + " for the latest version number. Nothing about you or your computer is sent.");
    checkNow.setTooltip(juce::String("Check ") + updateServerHost + " for a newer VIRN now");
    whatsNew.setTooltip("What changed in this version");
    manual.setTooltip("Open the VIRN user manual for this version");

    closeButton.onClick = [this] {
        // Calling an empty std::function throws, so each optional callback is tested before use.
        if (onClose)
            onClose();
    };
    showTipsToggle.onClick = [this] {
        if (onShowTipsChanged)
            onShowTipsChanged(showTipsToggle.getToggleState());
    };
    autoCheck.onClick = [this] {
        const bool on = autoCheck.getToggleState();
        // The setting is stored before anything acts on it. If the write fails, the switch goes
        // back to the stored value without a notification, which would otherwise count as another
        // click and run this handler again.
        if (!writeUiSetting("updAuto", on))
        {
            // The daily check asks the file, not the switch: a switch left as clicked would claim
            // a choice that does not hold even now.
            const bool stored = update::autoUpdateCheckEnabled();
            autoCheck.setToggleState(stored, juce::dontSendNotification);
            if (onNotRemembered)
                onNotRemembered(ui::settingsNotWrittenText() + ", so the automatic update check stays "
                                + (stored ? "on." : "off."));
            return;
        }
        if (on)
            update::startUpdateCheck(false);
    };
    checkNow.onClick = [] { update::startUpdateCheck(true); };
    download.onClick = [] {
        // Read at the time of the click, since the state may have changed after the button was
        // last refreshed.
        const auto info = update::getUpdateInfo();
        if (info.available)
            openHttpsInBrowser(info.url);
    };
    whatsNew.onClick = [this] {
        if (onWhatsNew)
            onWhatsNew();
    };
    manual.onClick = [this] { openManual(); };

    // The casts give the braced list a single element type; a range-for cannot deduce one from
    // pointers to different classes.
    for (juce::Component* c : { static_cast<juce::Component*>(&credits), static_cast<juce::Component*>(&showTipsToggle),
                                static_cast<juce::Component*>(&closeButton), static_cast<juce::Component*>(&autoCheck),
                                static_cast<juce::Component*>(&checkNow), static_cast<juce::Component*>(&download),
                                static_cast<juce::Component*>(&whatsNew), static_cast<juce::Component*>(&manual) })
        addAndMakeVisible(c);
    // Set without a notification, so opening the panel neither writes the setting nor starts a
    // check.
    autoCheck.setToggleState(update::autoUpdateCheckEnabled(), juce::dontSendNotification);
    update::broadcaster().addChangeListener(this);
    refreshUpdateButton();
    // Calls resized, which gives the credits their width of 760 - 32 = 728 pixels. It has to come
    // before fillCredits, which lays the text out at that width.
    setSize(760, 560);
    if (!creditsWhenShown)
        fillCredits();
}

void AboutPanel::fillCredits()
{
    // Both the constructor and visibilityChanged can lead here; the flag keeps hiding and showing
    // the panel from laying the text out again.
    if (creditsFilled)
        return;
    creditsFilled = true;
    // Filled at its final width: text laid out at no width costs seconds for the licences.
    setStyledCredits(credits, aboutCreditsText());
}

void AboutPanel::visibilityChanged()
{
    if (isVisible())
        fillCredits();
}

// The broadcaster does not belong to the panel, so a listener left registered would be called
// after the panel is gone.
AboutPanel::~AboutPanel() { update::broadcaster().removeChangeListener(this); }

void AboutPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Of the 126 pixels taken off, 44 are the title row above and 82 the two control rows below,
    // which are placed from the bottom edge.
    credits.setBounds(16, 44, w - 32, h - 126);
    autoCheck.setBounds(16, h - 76, 270, 28);
    whatsNew.setBounds(w - 136, 12, 120, 24);
    manual.setBounds(w - 264, 12, 120, 24);
    checkNow.setBounds(292, h - 74, 96, 24);
    download.setBounds(w - 136, h - 74, 120, 24);
    closeButton.setBounds(w - 106, h - 40, 90, 28);
    showTipsToggle.setBounds(16, h - 40, 240, 28);
}

void AboutPanel::refreshUpdateButton()
{
    const auto info = update::getUpdateInfo();
    download.setVisible(info.available);
    const auto label = info.available && info.version.length() <= maxDownloadVersionLength ? "DOWNLOAD " + info.version
                                                                                           : juce::String("DOWNLOAD");
    if (download.getButtonText() != label)
        download.setButtonText(label);
    checkNow.setEnabled(update::updateCheckAllowed());
    // The status line is painted by the panel itself rather than by a child, so a change of state
    // needs this repaint to show.
    repaint();
}

juce::String AboutPanel::statusLineText() const
{
    // The first match wins. A running check hides older results, and an available version is still
    // announced when an error is also recorded. A lastCheckMs of 0 or less counts as never
    // checked.
    const auto status = update::getUpdateStatus();
    const auto info = update::getUpdateInfo();
    if (status.running)
        return "Checking for updates...";
    if (info.available)
        return "VIRN " + info.version + " is available";
    if (status.lastError.isNotEmpty())
        return status.lastError;
    if (status.lastCheckMs > 0)
        return "Up to date (checked " + juce::Time(status.lastCheckMs).formatted("%b %d, %H:%M") + ")";
    return "Not checked yet";
}

void AboutPanel::openManual()
{
    // "x.nam" serves only to get a path inside the captures folder: from A/B/x.nam the manual is
    // looked for as A/VIRN User Manual.pdf. If that file cannot be opened, the web copy for the
    // running version is used.
    const auto content = resolveFactoryContent(Library::Kind::captures, "x.nam");
    const auto file = content.getParentDirectory().getParentDirectory().getChildFile("VIRN User Manual.pdf");
    if (!openFileWithDefaultApp(file))
        openHttpsInBrowser(juce::String(makerWebSite) + "/manual/VIRN-User-Manual-v" + update::currentVersion()
                           + ".pdf");
}

void AboutPanel::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> box(1.0f, 1.0f, float(w - 2), float(h - 2));
    g.setColour(juce::Colour(0xfa141417));
    g.fillRoundedRectangle(box, 10.0f);
    g.setColour(Palette::amber.withAlpha(juce::uint8(0x8c)));
    g.drawRoundedRectangle(box, 10.0f, 1.0f);
    g.setColour(Palette::text);
    g.setFont(juce::Font(16.0f, juce::Font::bold).withExtraKerningFactor(0.2f));
    g.drawText("VIRN RIG PLAYER  -  ABOUT & ATTRIBUTIONS", 20, 12, 600, 24, juce::Justification::centredLeft, true);

    const bool available = update::getUpdateInfo().available;
    g.setFont(juce::Font(11.0f));
    g.setColour(available ? Palette::amber : Palette::textDim);
    // Starts 12 pixels after CHECK NOW, which ends at 388. At width 760 the text is 208 wide with
    // DOWNLOAD showing, ending 16 short of the button at 624, and 344 wide without it.
    g.drawText(statusLineText(), 400, h - 76, download.isVisible() ? w - 552 : w - 416, 28,
               juce::Justification::centredLeft, true);
}

juce::String aboutCreditsText()
{
    // setStyledCredits styles this text by its form: section names must stay all capitals to
    // become headings, and the guide's items must keep their leading dash to stay plain.
    juce::String text = "CAB IR CREDITS - THANK YOU\n"
                        "Cabinet impulse responses: synthesised by the program from its built-in cabinet models, "
                        "and the IRs you load yourself.\n\n"
                        "PHOTO CREDITS\n"
                        "Microphone pictures: drawn by the program's own art generator.\n\n"
                        "COMMUNITY CAPTURES\n"
                        "The built-in amp captures are generated by the program's content tools.\n\n"
                        "QUICK GUIDE\n"
                        "- HORIZON vs NEUTRON: HORIZON is a noise gate with gentle SUSTAIN levelling (no attack or "
                        "blend controls); use it to kill hiss and even out notes. NEUTRON is the full compressor "
                        "(SQUEEZE, ATTACK, LEVEL, BLEND); use it to shape pick attack, squash or parallel-compress.\n"
                        "- Load captures: AMP page LOAD CAPTURE (.nam), PRE FX + slot for pedal captures, CAB LOAD IR "
                        "(.wav), POST FX Daruv Edo LOAD IR for reverb spaces.\n";
    size_t size = 0;
    // Without the embedded document the built-in block stands alone. The size is capped before the
    // cast to int, so the cast cannot overflow.
    if (const void* data = findEmbeddedResource("ATTRIBUTIONS_md", size); data != nullptr && size > 0)
        text << "\n"
             << cleanCreditText(
                    juce::String::fromUTF8(static_cast<const char*>(data), int(juce::jmin(size, maxAttributionBytes))));
    return text;
}

} // namespace virn::ui
