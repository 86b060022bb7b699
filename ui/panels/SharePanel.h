#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The paste field of a received code. A one-line field lays out and draws its whole line, and
// the framework's glyph drawing crashes once that line runs some eight million pixels wide (a
// million characters), while the code of a rig with the player's own IRs inside runs to
// megabytes. So a paste that would make the line longer than maxShownChars is held whole, and
// the field shows its start and its length instead; any further typing or paste replaces it.
// The framework also counts a word's characters in 16 bits: a code of 65536 characters without
// a break would wrap that count, and clearing the field would then leave the code in it. The
// limit stays well below.
class CodePasteField : public juce::TextEditor
{
public:
    static constexpr int maxShownChars = 32768;

    void insertTextAtCaret(const juce::String& text) override;
    // What was pasted or typed: the held paste while the field still shows its summary.
    juce::String pastedText() const;

private:
    juce::String held, heldSummary;
};

// The share card over the editor: it points up at the rig bar's SHARE button and offers three
// actions for the loaded rig (save a preset file, copy a link, copy a code), the player's
// creator name, a message line and a paste field for a received code, link or preset text. A
// view only: the editor fills its fields, installs the callbacks and shows it. Message thread.
class SharePanel : public juce::Component, private juce::Timer
{
public:
    SharePanel();
    ~SharePanel() override;

    std::function<void()> onSaveFile, onCopyLink, onCopyCode;
    std::function<void(const juce::String&)> onImport;
    // The creator name, trimmed. Reported once typing pauses (and when the panel closes), not
    // at every keystroke, since each report rewrites the settings file.
    std::function<void(const juce::String&)> onCreatorChanged;

    // The creator name joins rig names and the settings file: a name, not a paste of anything.
    static constexpr int maxCreatorChars = 256;
    juce::TextEditor creatorEditor;
    CodePasteField codeEditor;
    juce::TextButton importButton { "IMPORT" };
    juce::String message;
    juce::Rectangle<float> card;
    juce::Rectangle<int> anchor;
    juce::String presetName, linkText, codeText;
    int hoverRow = -1;

    // The action row (0 save, 1 link, 2 code) under a point of the panel, -1 for none.
    int rowAt(juce::Point<float> point) const;
    // The card's place for a panel size and an anchor.
    static juce::Rectangle<float> cardFor(int width, int height, juce::Rectangle<int> anchor);
    // Puts the creator name in without reporting it, and reports a pending change at once.
    void setCreatorText(const juce::String& text);
    void flushCreator();
    bool creatorChangePending() const noexcept { return creatorPending; }
    void hidePanel();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;

    // How long typing must pause before the creator name is reported.
    static constexpr int creatorSettleMs = 600;

private:
    void timerCallback() override;
    bool creatorPending = false;
};

} // namespace virn::ui
