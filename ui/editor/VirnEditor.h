#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/EditorServices.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/MidiLearnMenu.h"
#include "ui/editor/PageBase.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/panels/AudioDeviceLog.h"
#include "ui/rigbar/RigBar.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace virn
{

class VirnProcessor;

namespace share
{
struct ShareReadResult;
}

namespace ui
{
class AboutPanel;
class CalPrompt;
class DualMixer;
class InterfaceChip;
class InterfaceSetupPanel;
class NameDialog;
class PresetMenu;
class RigBarPresetHost;
class SharePanel;
class TunerPanel;
class UndoArrow;
class UpdatePill;
class WhatsNewCard;

// The editor's pages, in the order of their tabs.
enum class Page
{
    amp,
    preFx,
    cab,
    eq,
    postFx,
    practice
};
constexpr int pageCount = 6;
// A page's place among the tabs, which is its index into the editor's pages.
constexpr int pageIndex(Page page) { return static_cast<int>(page); }
// The page of a tab index; indices past the tabs clamp to the nearest.
constexpr Page pageAt(int index) { return static_cast<Page>(std::clamp(index, 0, pageCount - 1)); }
// Chain B has only AMP, PRE FX and CAB pages, so only these can be shown for both chains.
constexpr bool hasChainBPage(Page page) { return page <= Page::cab; }

// What the editor shows of the dual rig, in the order of the view buttons (A, A+B, B).
enum class DualView
{
    chainA,     // chain A's page full size
    sideBySide, // both halves side by side, with the mixer below
    chainB      // chain B's page full size
};
constexpr int dualViewIndex(DualView view) { return static_cast<int>(view); }
// The view of a button index; indices past the buttons clamp to the nearest.
constexpr DualView dualViewAt(int index) { return static_cast<DualView>(std::clamp(index, 0, 2)); }
} // namespace ui

// The processor's editor: the header and status strip, the six pages of chain A under their
// tabs, chain B's AMP, PRE FX and CAB pages with the A/B mixer for the dual view, the panels and
// the status toast, on a fixed 1280 x 840 canvas scaled as a whole into the window. Pages reach
// it only through EditorServices. Message thread, every member.
class VirnEditor : public juce::AudioProcessorEditor,
                   public juce::FileDragAndDropTarget,
                   public ui::EditorServices,
                   public ui::RigBar::Host,
                   private juce::Timer,
                   private juce::ChangeListener
{
public:
    // Builds a page of a tab (0 AMP, 1 PRE FX, 2 CAB, 3 EQ, 4 POST FX, 5 PRACTICE) for a chain.
    using PageFactory =
        std::function<std::unique_ptr<ui::PageBase>(int index, EditorModel& chain, ui::EditorServices& services)>;
    static std::unique_ptr<ui::PageBase> makeDefaultPage(int index, EditorModel& chain, ui::EditorServices& services);

    explicit VirnEditor(VirnProcessor& processor, PageFactory pageFactory = makeDefaultPage);
    ~VirnEditor() override;

    static constexpr const char* tabNames[6] = { "AMP", "PRE FX", "CAB", "EQ", "POST FX", "PRACTICE" };

    // Tabs and the dual view (VirnEditorLayout.cpp). The index forms take a tab's or a view
    // button's index, clamped.
    void selectPage(ui::Page page);
    void selectPage(int index) { selectPage(ui::pageAt(index)); }
    void selectDualView(ui::DualView view);
    void selectDualView(int index) { selectDualView(ui::dualViewAt(index)); }
    void layoutPages();
    // Both chains' halves are on show side by side: the dual rig laid out, a page that chain B
    // has, the A+B view. The view alone is not enough: it stays A+B while the dual rig is off.
    bool sideBySideShown() const
    {
        return dualShown && ui::hasChainBPage(currentPage) && dualView == ui::DualView::sideBySide;
    }

    // Files dropped from the desktop or handed over from the command line (VirnEditorDrop.cpp).
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    // A dropped rig file goes to the rig bar's import.
    void importRigFile(const juce::File& file);

    // The rig bar's host and the share actions (VirnEditorShare.cpp, VirnEditorRigBar.cpp).
    void showToast(const juce::String& text) override;
    ui::NameDialog& getNameDialog() override;
    void chooseSave(const juce::String& title, const juce::File& proposed,
                    std::function<void(const juce::File&)> onChosen) override;
    void shareRigFile() override;
    void importShare(const juce::File& file) override;
    void openShare() override;
    // Opens the preset menu under the rig bar's name field, or closes it when it is open.
    bool togglePresetMenu() override;
    // The share of the current sound under a name, built afresh for every action.
    juce::ValueTree makeCurrentShare(const juce::String& shareName);
    // A pasted code, link or preset text; the result goes to the share panel's message line
    // when it is shown, else to the status line.
    void importPastedShare(const juce::String& text);
    juce::String shareName() const;

    // EditorServices (VirnEditorServices.cpp).
    void chooseFile(const juce::String& title, const juce::String& patterns,
                    std::function<void(const juce::File&)> onChosen) override;
    void showStatus(const juce::String& text) override;
    void askText(const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                 const juce::String& buttonText, std::function<void(const juce::String&)> onOk) override;
    void confirm(const juce::String& title, const juce::String& message, const juce::String& buttonText,
                 std::function<void()> onYes) override;
    bool loadRigForAmp(int ampType) override;
    bool loadFactoryRigByName(const juce::String& name) override;
    void loadFactoryRig(int index) override;
    void loadFactoryRigFromBar(int index);
    // The answer of a factory rig load: its status line.
    void finishFactoryRigLoad(int index, const juce::String& problems);

    // Window behaviour (VirnEditorWindow.cpp).
    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void setScaleFactor(float newScale) override;

    // The top bar (VirnEditorTopBar.cpp): its controls, their state and the start-up tasks.
    void buildTopBar();
    void refreshTopBarStatus();
    void refreshUpdatePill();
    void toggleLoudnessMatch();
    void abButtonClicked(int slot, bool shift);
    void toggleQualityPopover();
    void toggleInterfacePanel();
    void openInterfacePanel();
    bool undo();
    bool redo();
    void scheduleStartupTasks();
    // The delayed start-up tasks, run from the refresh tick so that they end with the editor
    // (a pending one-shot timer would outlive it).
    void runDueStartupTasks();
    void pollCalibrationPrompt();
    juce::Slider* makeTopBarKnob(const char* paramId, juce::Rectangle<int> bounds, bool bipolar, bool detent);

    // The newest editor's handler for files named on a later command line; empty while no
    // editor lives. Files found meanwhile wait in pendingOpenFiles.
    static std::function<void(const juce::File&)>& openFileHandler();
    static juce::StringArray& pendingOpenFiles();
    static int openEditorCount();

    // The canvas and everything on it. The root paints the header and the status strip.
    class Root : public juce::Component
    {
    public:
        explicit Root(VirnEditor& e) : editor(e) {}
        void paint(juce::Graphics& g) override;
        void paintOverChildren(juce::Graphics& g) override;
        // Tab still walks the controls; but a click on something that takes no keys (a knob, a
        // page's drawing, the rig bar) or a panel closing hands the focus to the editor, not to
        // the first control the framework finds (the input knob's box, a toggle).
        std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
        VirnEditor& editor;
    };

    // The outline, labels and divider over the side-by-side dual view; takes no clicks.
    class DualFrame : public juce::Component
    {
    public:
        explicit DualFrame(VirnEditor& e) : editor(e) {}
        void paint(juce::Graphics& g) override;
        VirnEditor& editor;
    };

    // Hover tips naming the chain and value of a half's knobs; a double-click on a half's empty
    // spot opens that half full size.
    class DualHover : public juce::MouseListener
    {
    public:
        DualHover(VirnEditor& e, bool b) : editor(e), isChainB(b) {}
        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        VirnEditor& editor;
        const bool isChainB;
    };

    // Right-click MIDI learn on any control that carries a "pid" (VirnEditorMidiLearn.cpp).
    class MidiLearn : public juce::MouseListener
    {
    public:
        explicit MidiLearn(VirnEditor& e) : editor(e) {}
        void mouseDown(const juce::MouseEvent& e) override;
        VirnEditor& editor;
    };
    // The control's request, or none when the press names no learnable parameter.
    std::optional<ui::MidiLearnRequest> midiLearnRequestAt(juce::Component* pressed);

    // Touches in the editor for the undo history, and the quality pop-over's outside click.
    class UndoTouch : public juce::MouseListener
    {
    public:
        explicit UndoTouch(VirnEditor& e) : editor(e) {}
        void mouseDown(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        VirnEditor& editor;
    };
    // The framework shows a pop-up menu in a window of its own, outside the root, so a pick
    // from a menu this editor opened is a touch too: heard on the whole desktop, taken only for
    // a menu window while this editor is the one last pressed.
    class MenuTouch : public juce::MouseListener
    {
    public:
        explicit MenuTouch(VirnEditor& e) : editor(e) {}
        void mouseDown(const juce::MouseEvent&) override;
        void mouseUp(const juce::MouseEvent&) override;
        VirnEditor& editor;
    };
    // Stops hearing menu windows and forgets this editor as the one last pressed.
    void forgetMenuTouches();
    class PopCloser : public juce::MouseListener
    {
    public:
        explicit PopCloser(VirnEditor& e) : editor(e) {}
        void mouseDown(const juce::MouseEvent& e) override;
        VirnEditor& editor;
    };
    // A click leaves the keyboard focus with what takes keys for itself (the editor, a panel, a
    // text field), never on a button, choice box or knob text box: in a host a Return or an
    // arrow the player meant for the host would otherwise switch, reload or turn the control
    // that was clicked last. Done on release: a button that loses the focus while pressed
    // forgets the press and never clicks.
    class ClickFocus : public juce::MouseListener
    {
    public:
        explicit ClickFocus(VirnEditor& e) : editor(e) {}
        void mouseUp(const juce::MouseEvent& e) override;
        VirnEditor& editor;
    };

    // The header's text for the status strip's right side (Root paints it).
    juce::String statusStripRightText() const;
    // Repaints the status strip's texts when what they say has changed since they were last
    // drawn (the timer's repaint covers only the strip's meters); true when it repainted.
    bool refreshStatusStrip();
    juce::String shownStatusStrip;

    // State that the painter, the layout, the timer and the tests read.
    int deviceBufferSize = 0;
    double roundTripMs = 0.0;
    int logicalHeight = 840;
    VirnProcessor& processorRef;
    ui::VirnLookAndFeel lookAndFeel;
    std::shared_ptr<ui::VirnLookAndFeel> defaultLookAndFeel;
    std::unique_ptr<Root> root;
    juce::OwnedArray<ui::PageBase> pages;
    juce::OwnedArray<juce::TextButton> pageTabs;
    ui::Page currentPage = ui::Page::amp;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String statusText;
    double statusUntilMs = 0.0;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    DualHover hoverA { *this, false }, hoverB { *this, true };
    juce::String lastChooserFolder;
    juce::OwnedArray<juce::Component> headerWidgets;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    MidiLearn midiLearn { *this };
    juce::TextButton* tunerButton = nullptr;
    std::unique_ptr<ui::TunerPanel> tunerPanel;
    bool tallLayout = false;
    juce::Label* latencyLabel = nullptr;
    juce::String lastDeviceSignature;
    std::unique_ptr<ui::AboutPanel> aboutPanel;
    std::unique_ptr<ui::NameDialog> nameDialog;
    std::unique_ptr<ui::RigBar> rigBar;
    // Declared after the rig bar they serve, so that they go before it.
    std::unique_ptr<ui::RigBarPresetHost> presetMenuHost;
    std::unique_ptr<ui::PresetMenu> presetMenu;
    std::unique_ptr<ui::SharePanel> sharePanel;
    juce::TextButton* aboutButton = nullptr;
    juce::OwnedArray<ui::PageBase> pagesB;
    std::unique_ptr<ui::DualMixer> dualMixer;
    juce::TextButton* dualModeButton = nullptr;
    std::array<juce::TextButton*, 3> viewButtons {};
    ui::DualView dualView = ui::DualView::sideBySide;
    bool noAudio = true;
    std::unique_ptr<DualFrame> dualFrame;
    juce::Component paneA, paneB;
    bool dualShown = false;
    std::array<int, 2> shownAmpModels { -1, -1 };
    int64_t lastBlockCount = -1;
    // What the header's meters and the strip's load figures last showed: CPU load in thousandths
    // (-1: no audio), the lit LEDs of the level meters (none: no audio), the latency in samples, the gate's gain in
    // thousandths (-1: the gate is off).
    struct MeterReadings
    {
        int load = -2, inputPeak = -1, outputPeak = -1, latency = -1, gate = -2;
    };
    MeterReadings shownReadings;
    static constexpr int hiddenPagePollTicks = 15;
    int timerTicks = 0;
    double lastBlockChangeMs = 0.0;
    ui::AudioDeviceLog audioLog { ui::AudioDeviceLog::defaultFile() };
    const bool standalone;
    bool bufferDefaultChecked = false; // the standalone's one-time buffer default was looked at

    // The top bar's widgets (owned by topBarWidgets or by the pointers below).
    juce::OwnedArray<juce::Component> topBarWidgets;
    juce::OwnedArray<juce::SliderParameterAttachment> sliderAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> comboAttachments;
    ui::InterfaceChip* interfaceChip = nullptr;
    std::unique_ptr<ui::InterfaceSetupPanel> interfaceSetupPanel;
    std::unique_ptr<ui::CalPrompt> calPrompt;
    std::unique_ptr<juce::Component> qualityPopover;
    juce::TextButton *fullButton = nullptr, *liteButton = nullptr, *monoButton = nullptr, *stereoButton = nullptr;
    juce::ComboBox* oversampleBox = nullptr;
    juce::TextButton* qualityButton = nullptr;
    std::array<juce::TextButton*, 2> abButtons {};
    juce::TextButton* matchButton = nullptr;
    juce::ToggleButton* doublerToggle = nullptr;
    juce::Slider* doublerWidthKnob = nullptr;
    ui::UndoArrow *undoArrow = nullptr, *redoArrow = nullptr;
    std::unique_ptr<ui::WhatsNewCard> whatsNewCard;
    std::unique_ptr<ui::UpdatePill> updatePill;
    UndoTouch undoTouch { *this };
    MenuTouch menuTouch { *this };
    PopCloser popCloser { *this };
    ClickFocus clickFocus { *this };
    juce::String lastCaptureIdentity;
    juce::uint32 startupMs = 0;
    bool updateCheckDue = false, whatsNewDue = false;

private:
    // Chain A's undo history and A/B slots, which outlive this editor.
    ui::EditorSession& session();

    // The refresh timer (VirnEditorTimer.cpp) and change messages (VirnEditorWindow.cpp).
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void watchAudioDevice();
    void applyStandaloneBufferDefault();

    // Construction steps (VirnEditor.cpp).
    void buildPages(const PageFactory& factory);
    void buildDualView(const PageFactory& factory);
    void buildHeaderButtons();
    void buildPanels();
    void buildRigBar();
    juce::String importShareTree(const juce::ValueTree& share);
    void finishShareImport(const share::ShareReadResult& result,
                           const std::function<void(const juce::String&)>& report);
    void applyWindowSize();
    // The size the editor last gave itself for its screen; while it keeps it, a host's new scale
    // factor sizes it again (VirnEditorWindow.cpp).
    juce::Point<int> sizeForScreen;
    float hostScale = 1.0f;
    void fitScreenAtHostScale();

    float rawParam(const char* id, float fallback = 0.0f) const;
};

} // namespace virn
