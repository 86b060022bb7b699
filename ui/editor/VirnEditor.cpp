/*
 * Builds the editor's component tree on a fixed canvas, wires it to the processor and takes it
 * apart again. The constructor runs its build steps in the order they depend on: chain A's pages
 * come before the dual view that listens to them, and the window gets its size once the content
 * exists. Function-local statics carry what editors share across the process: a weakly held
 * default look, the editor count, and the handler and waiting list for files to open. The
 * destructor withdraws listeners, callbacks and modal boxes while the members they refer to are
 * still there.
 */
#include "ui/editor/VirnEditor.h"

#include "processor/EditorFactory.h"
#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/StandaloneHolder.h"
#include "ui/editor/UiSettings.h"
#include "ui/editor/UndoHistory.h"
#include "ui/look/Palette.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/postfx/PostFxPage.h"
#include "ui/pages/practice/PracticePage.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/panels/AboutPanel.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/SharePanel.h"
#include "ui/panels/TunerPanel.h"
#include "ui/panels/WhatsNewCard.h"
#include "ui/rigbar/RigBarPresetHost.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/PresetMenu.h"
#include "ui/widgets/UndoArrow.h"
#include "ui/widgets/UpdatePill.h"

#include <cmath>

namespace virn
{

juce::AudioProcessorEditor* createVirnEditor(VirnProcessor& processor) { return new VirnEditor(processor); }

namespace
{
// One default look and feel for every editor of the process (windows without a parent draw
// with it), released with the last editor. Plug-in instances may build editors on more than
// one thread of a host, hence the lock.
struct SharedLookAndFeel
{
    juce::SpinLock lock;
    // Weak, so this holder keeps nothing alive: the editors' shared_ptr members own the look, and
    // the first editor after the last one has gone makes a fresh one.
    std::weak_ptr<ui::VirnLookAndFeel> current;
};

SharedLookAndFeel& sharedLookAndFeel()
{
    static SharedLookAndFeel holder;
    return holder;
}

std::shared_ptr<ui::VirnLookAndFeel> takeSharedLookAndFeel()
{
    auto& holder = sharedLookAndFeel();
    // Held over both the lookup and the making, so two threads that find no live look cannot each
    // make one.
    const juce::SpinLock::ScopedLockType lock(holder.lock);
    if (auto live = holder.current.lock())
        return live;
    auto made = std::make_shared<ui::VirnLookAndFeel>();
    holder.current = made;
    return made;
}

// Hands files to the editor once the clock reaches `dueMs` (on the millisecond counter). A JUCE
// timer counts its first period from its timer thread's last wake-up, which can lie a few hundred
// ms back while the message thread was busy (building an editor is such a while): one timer alone
// may come almost at once, so an early call waits again for what is left.
void openFilesWhenDue(juce::Component::SafePointer<VirnEditor> editor, juce::StringArray paths, double dueMs)
{
    // With 300 ms to wait and a first call after 40 ms, 260 ms are left and a new timer takes
    // those; at zero or below the files are handed over.
    const double left = dueMs - juce::Time::getMillisecondCounterHiRes();
    if (left > 0.0)
    {
        // Rounding up with a floor of 1 keeps a remainder such as 0.4 ms from becoming a delay of
        // 0. The lambda holds copies, because this call has returned by the time it runs.
        juce::Timer::callAfterDelay(juce::jmax(1, (int)std::ceil(left)),
                                    [editor, paths, dueMs] { openFilesWhenDue(editor, paths, dueMs); });
        return;
    }
    // An editor deleted during the wait reads as null here, and its files are then not opened.
    if (editor != nullptr)
        editor->filesDropped(paths, 0, 0);
}

int& editorCount()
{
    static int count = 0;
    return count;
}

} // namespace

std::function<void(const juce::File&)>& VirnEditor::openFileHandler()
{
    static std::function<void(const juce::File&)> handler;
    return handler;
}

juce::StringArray& VirnEditor::pendingOpenFiles()
{
    static juce::StringArray files;
    return files;
}

int VirnEditor::openEditorCount() { return editorCount(); }

std::unique_ptr<ui::PageBase> VirnEditor::makeDefaultPage(int index, EditorModel& chain, ui::EditorServices& services)
{
    if (index == 0)
        return std::make_unique<ui::AmpPage>(chain, services);
    if (index == 1)
        return std::make_unique<ui::PreFxPage>(chain, services);
    if (index == 2)
        return std::make_unique<ui::CabPage>(chain, services);
    if (index == 3)
        return std::make_unique<ui::EqPage>(chain, services);
    if (index == 4)
        return std::make_unique<ui::PostPage>(chain, services);
    if (index == 5)
        return std::make_unique<ui::PracticePage>(chain, services);
    // Reached for an index outside 0 to 5. The clamp keeps the name lookup inside the array: 7
    // takes the last tab's name, -1 the first.
    return std::make_unique<ui::PlaceholderPage>(chain, services, tabNames[juce::jlimit(0, 5, index)]);
}

VirnEditor::VirnEditor(VirnProcessor& p, PageFactory factory)
    : juce::AudioProcessorEditor(p), processorRef(p), defaultLookAndFeel(takeSharedLookAndFeel()),
      standalone(ui::isStandaloneEditorOf(p))
{
    setLookAndFeel(&lookAndFeel);
    ++editorCount();
    // JUCE does not own the default look; the shared_ptr member keeps it alive.
    juce::LookAndFeel::setDefaultLookAndFeel(defaultLookAndFeel.get());

    root = std::make_unique<Root>(*this);
    root->setBounds(0, 0, ui::canvasWidth, ui::canvasHeight);
    addAndMakeVisible(*root);

    // The default argument covers an omitted factory; this covers a caller that passes an empty
    // function, which would throw when called.
    if (!factory)
        factory = makeDefaultPage;
    buildPages(factory);
    // Without a chain B, `pagesB`, `dualMixer` and `dualFrame` stay empty, so code that uses them
    // has to allow for that.
    if (processorRef.getChainB() != nullptr)
        buildDualView(factory);
    buildHeaderButtons();
    buildPanels();
    buildRigBar();
    buildTopBar();

    currentPage = ui::Page::amp;
    for (int i = 0; i < pages.size(); ++i)
    {
        pages[i]->setVisible(i == 0);
        // Set without notification, so preparing the tabs does not count as the player choosing
        // one.
        pageTabs[i]->setToggleState(i == 0, juce::dontSendNotification);
    }
    if (!pages.isEmpty())
        pages[0]->pollState();
    layoutPages();

    processorRef.addChangeListener(this);
    // The `true` makes it hear presses on nested children too, so controls deep inside a page are
    // covered without registering each.
    root->addMouseListener(&midiLearn, true);
    // The chain outlives the editor, hence the safe pointer in the callback. Empty texts are
    // skipped, so they do not wipe a message that is on show.
    processorRef.editorModel().chain().setStatusLine(
        [safe = juce::Component::SafePointer<VirnEditor>(this)](const juce::String& text) {
            if (safe != nullptr && text.isNotEmpty())
                safe->showStatus(text);
        });

    // Comes after the build steps because a change of size calls resized() before setBounds
    // returns.
    applyWindowSize();
    // 33 ms gives about 30 refresh ticks a second.
    startTimer(33);
    scheduleStartupTasks();

    // Replaces the handler of an earlier editor, so files go to the one built last.
    openFileHandler() = [safe = juce::Component::SafePointer<VirnEditor>(this)](const juce::File& file) {
        if (safe != nullptr)
            safe->filesDropped(juce::StringArray(file.getFullPathName()), 0, 0);
    };
    if (!pendingOpenFiles().isEmpty())
    {
        // Copied before the clear, since the accessor returns a reference to the shared list.
        // Clearing it keeps the next editor from opening the same files again.
        auto paths = pendingOpenFiles();
        pendingOpenFiles().clear();
        openFilesWhenDue(this, paths, juce::Time::getMillisecondCounterHiRes() + 300.0);
    }
}

// Callbacks and listeners are cut first, then the count drops, then modal boxes are closed. The
// looks go after that, because the search for this editor's boxes compares their addresses.
VirnEditor::~VirnEditor()
{
    // A knob still held by the pointer ends its host gesture while its attachment is there.
    ui::releaseHeldSliders(*this);
    openFileHandler() = nullptr;
    processorRef.editorModel().chain().setStatusLine(nullptr);
    root->removeMouseListener(&midiLearn);
    // JUCE ignores the removal of a listener that is not registered, so these calls need no record
    // of what was added.
    root->removeMouseListener(&popCloser);
    removeMouseListener(&popCloser);
    root->removeMouseListener(&undoTouch);
    forgetMenuTouches();
    root->removeMouseListener(&clickFocus);
    // The attachments go before the top bar's widgets they listen to, which are declared later.
    sliderAttachments.clear();
    comboAttachments.clear();
    buttonAttachments.clear();
    if (auto& history = session().undoHistory)
        history->detach();
    update::broadcaster().removeChangeListener(this);
    // `hoverA` is declared after `pages` and is therefore destroyed before them; the pages must
    // not keep a pointer to it.
    for (auto* page : pages)
        page->removeMouseListener(&hoverA);
    for (auto* page : pagesB)
        page->removeMouseListener(&hoverB);
    stopTimer();
    processorRef.removeChangeListener(this);

    // Dropped before the search for modal boxes, which takes a count of 0 to mean that this was
    // the last editor.
    --editorCount();
    juce::PopupMenu::dismissAllActiveMenus();
    // Modal boxes of this editor (or, with the last editor, of the shared look) must not call
    // back into it once it is gone.
    for (bool again = true; again;)
    {
        again = false;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = modal.getNumModalComponents(); --i >= 0;)
        {
            auto* c = modal.getModalComponent(i);
            if (c == nullptr)
                continue;
            // A box is ours when it sits inside the editor or draws with its look. Boxes on the
            // shared look are claimed just by the last editor, as they may belong to another one
            // until then.
            const bool ours = isParentOf(c) || &c->getLookAndFeel() == &lookAndFeel
                              || (editorCount() == 0 && &c->getLookAndFeel() == defaultLookAndFeel.get());
            if (ours)
            {
                c->exitModalState(0);
                // Ending a modal state changes the list being walked, so the scan starts over
                // until a full pass finds none of ours.
                again = true;
                break;
            }
        }
    }
    fileChooser.reset();
    // Compared first, so a default look that something else has installed since is left in place.
    if (editorCount() == 0 && &juce::LookAndFeel::getDefaultLookAndFeel() == defaultLookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // The `lookAndFeel` member is destroyed before the Component base class, which must no longer
    // refer to it by then.
    setLookAndFeel(nullptr);
    tooltipWindow.reset();
}

// Gives the value in the parameter's own units, not normalised to 0..1; an unknown id gives
// `fallback`.
float VirnEditor::rawParam(const char* id, float fallback) const
{
    if (auto* v = processorRef.parameters.getRawParameterValue(id))
        return v->load(std::memory_order_relaxed);
    return fallback;
}

void VirnEditor::buildPages(const PageFactory& factory)
{
    for (int i = 0; i < 6; ++i)
    {
        auto page = factory(i, processorRef.editorModel(), *this);
        // A factory may return null for a tab; the placeholder keeps `pages` at six entries, so
        // tab and page indices stay matched.
        if (page == nullptr)
            page = std::make_unique<ui::PlaceholderPage>(processorRef.editorModel(), *this, tabNames[i]);
        auto* raw = pages.add(page.release());
        raw->setBounds(0, ui::pageTop, ui::PageBase::designWidth, ui::PageBase::designHeight);
        // Added hidden; the constructor and the layout decide which page shows.
        root->addChildComponent(raw);

        auto* tab = new juce::TextButton(tabNames[i]);
        pageTabs.add(tab);
        // Tabs are 106 wide at a pitch of 112, leaving gaps of 6. The last one spans 796 to 902,
        // just short of the DUAL MODE button at 908.
        tab->setBounds(236 + 112 * i, 70, 106, 28);
        tab->onClick = [this, i] { selectPage(i); };
        root->addAndMakeVisible(tab);
    }
}

// Needs a processor with a chain B, which the constructor checks, and chain A's pages already
// built, as the loop indexes into them.
void VirnEditor::buildDualView(const PageFactory& factory)
{
    auto& chainB = processorRef.getChainB()->editorModel();
    // Covers AMP, PRE FX and CAB, the first three tabs, in step with hasChainBPage().
    for (int i = 0; i < 3; ++i)
    {
        auto page = factory(i, chainB, *this);
        if (page == nullptr)
            page = std::make_unique<ui::PlaceholderPage>(chainB, *this, tabNames[i]);
        auto* raw = pagesB.add(page.release());
        raw->setBounds(0, ui::pageTop, ui::PageBase::designWidth, ui::PageBase::designHeight);
        root->addChildComponent(raw);
        raw->addMouseListener(&hoverB, true);
        pages[i]->addMouseListener(&hoverA, true);
    }

    dualMixer = std::make_unique<ui::DualMixer>(processorRef.editorModel(), *this);
    for (const auto& [pid, x] : { std::pair<const char*, float> { "aLevel", 280.0f },
                                  { "aPan", 380.0f },
                                  { "bLevel", 680.0f },
                                  { "bPan", 780.0f },
                                  { "bDelay", 880.0f } })
        dualMixer->addKnob(pid, { x, 186.0f }, 24.0f, ui::KnobShape::arc, ui::Palette::amber,
                           juce::String(pid).contains("Pan"));
    {
        auto phase = std::make_unique<ui::PhaseButton>();
        phase->setBounds(930, 164, 116, 38);
        phase->setTooltip(juce::String::fromUTF8("\xc3\x98 PHASE B: push to flip chain B's polarity (lit = inverted). "
                                                 "Try it when A+B sounds thin or hollow: the fuller setting is right"));
        phase->getProperties().set("glow", true);
        // The cast relies on addToggle() handing back the very button it was given.
        dualMixer->phaseButton = static_cast<ui::PhaseButton*>(dualMixer->addToggle(std::move(phase), "bPhase"));
    }
    auto* link = dualMixer->addBatToggle("dualLink", { 490, 124, 80, 100 }, { 530.0f, 178.0f }, 1.9f, true,
                                         "LINK A+B: on (lit) = the levels and amp knobs move together on A and B "
                                         "(each keeps its offset) and the pre FX pedals match. Off = independent");
    link->fitBoundsToGlow(0.0f);
    for (auto* child : dualMixer->getChildren())
        if (auto* bat = dynamic_cast<ui::BatToggle*>(child))
            bat->frontView = true;
    dualMixer->setBounds(0, 490, 1280, 334);
    root->addChildComponent(*dualMixer);

    // The panes themselves let clicks through, while children placed in them still receive theirs.
    paneA.setInterceptsMouseClicks(false, true);
    paneB.setInterceptsMouseClicks(false, true);
    root->addChildComponent(paneA);
    root->addChildComponent(paneB);

    dualFrame = std::make_unique<DualFrame>(*this);
    // Lies over the pages, so neither it nor any child may take the mouse.
    dualFrame->setInterceptsMouseClicks(false, false);
    root->addAndMakeVisible(*dualFrame);
}

void VirnEditor::buildHeaderButtons()
{
    auto* dual = new juce::TextButton("DUAL MODE");
    headerWidgets.add(dual);
    // The attachment below reads the button's toggle state on a click, so the click has to flip
    // it.
    dual->setClickingTogglesState(true);
    dual->setBounds(908, 70, 104, 28);
    dual->setTooltip("Dual rig: two pre FX / amp / cab chains (A left, B right) into the shared post FX");
    root->addAndMakeVisible(dual);
    dualModeButton = dual;
    // If the parameter is missing, the button is still shown but drives nothing.
    if (auto* parameter = processorRef.parameters.getParameter("dualOn"))
        buttonAttachments.add(new juce::ButtonParameterAttachment(*parameter, *dual));

    const char* texts[] = { "A", "A+B", "B" };
    const juce::Rectangle<int> bounds[] = { { 1018, 70, 34, 28 }, { 1054, 70, 48, 28 }, { 1104, 70, 34, 28 } };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = new juce::TextButton(texts[i]);
        headerWidgets.add(b);
        b->setBounds(bounds[i]);
        b->setTooltip(i == 1 ? juce::String("Show both chains side by side, with the mixer")
                             : "Edit chain " + juce::String(texts[i]) + " full size");
        b->onClick = [this, i] { selectDualView(i); };
        // Hidden at first, unlike DUAL MODE, because a choice of view means something just while
        // the dual rig is laid out.
        root->addChildComponent(b);
        viewButtons[size_t(i)] = b;
    }

    // In a plug-in `latencyLabel` stays null, so its users must check it.
    if (standalone)
    {
        auto* label = new juce::Label();
        headerWidgets.add(label);
        label->setBounds(96, 68, 78, 32);
        label->setFont(juce::Font(10.5f, juce::Font::bold));
        label->setJustificationType(juce::Justification::centred);
        label->setColour(juce::Label::textColourId, juce::Colour(0xffd8dde4));
        label->setTooltip("Round trip: device input + output latency (incl. safety offsets and buffers) + VIRN");
        root->addAndMakeVisible(label);
        latencyLabel = label;
    }
}

void VirnEditor::buildPanels()
{
    auto* about = new juce::TextButton("ABOUT");
    about->setBounds(1212, 70, 58, 28);
    about->setTooltip("About VIRN and attributions for the bundled captures and IRs");
    aboutButton = about;

    auto* tuner = new juce::TextButton("TUNER");
    headerWidgets.add(tuner);
    tuner->setClickingTogglesState(true);
    tuner->setBounds(1146, 70, 62, 28);
    tuner->setTooltip("DARIVOZORO strobe tuner (mutes the rig while open; MUTE can be turned off)");
    root->addAndMakeVisible(tuner);
    tunerButton = tuner;
    if (auto* parameter = processorRef.parameters.getParameter("tunerOn"))
        buttonAttachments.add(new juce::ButtonParameterAttachment(*parameter, *tuner));
    tunerPanel = std::make_unique<ui::TunerPanel>(processorRef.editorModel());
    tunerPanel->setBounds((1280 - 760) / 2, 254, 760, 300);
    root->addChildComponent(*tunerPanel);
    // Closing writes the parameter instead of hiding the panel, so the attached TUNER button and
    // the host follow as well.
    tunerPanel->onClose = [this] {
        if (auto* parameter = processorRef.parameters.getParameter("tunerOn"))
            parameter->setValueNotifyingHost(0.0f);
    };

    headerWidgets.add(about);
    root->addAndMakeVisible(about);

    aboutPanel = std::make_unique<ui::AboutPanel>(true);
    aboutPanel->setBounds((1280 - 760) / 2, 144, 760, 560);
    root->addChildComponent(*aboutPanel);
    about->onClick = [this] {
        if (aboutPanel->isVisible())
        {
            aboutPanel->setVisible(false);
            return;
        }
        aboutPanel->setVisible(true);
        // False: raised above its siblings without taking the keyboard focus.
        aboutPanel->toFront(false);
    };
    aboutPanel->onClose = [this] { aboutPanel->setVisible(false); };
    aboutPanel->onNotRemembered = [this](const juce::String& text) { showToast(text); };
    aboutPanel->onShowTipsChanged = [this](bool on) {
        // The switch acts now all the same; the player hears that the next start will not know it.
        if (!ui::writeUiSetting("showTips", on))
            showToast(juce::String(on ? "Hover help is on" : "Hover help is off")
                      + " for now: couldn't write the settings file in " + userDataDir().getFullPathName()
                      + ", so it is not remembered for the next start.");
        // An existing tooltip window is kept. Destroying the window is what turns hover help off;
        // 1000 is the delay in ms before a tip appears.
        if (on && tooltipWindow == nullptr)
            tooltipWindow = std::make_unique<juce::TooltipWindow>(this, 1000);
        else if (!on)
            tooltipWindow.reset();
    };
    const auto tips = readUiSetting("showTips");
    // A setting that was not stored reads as void and counts as on.
    const bool showTips = tips.isVoid() ? true : bool(tips);
    aboutPanel->showTipsToggle.setToggleState(showTips, juce::dontSendNotification);
    if (showTips)
        tooltipWindow = std::make_unique<juce::TooltipWindow>(this, 1000);

    nameDialog = std::make_unique<ui::NameDialog>();
    nameDialog->setBounds(0, 0, 1280, 840);
    root->addChildComponent(*nameDialog);
}

void VirnEditor::applyWindowSize()
{
    setResizable(true, true);
    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio(double(ui::canvasWidth) / double(ui::canvasHeight));
        // The limits are half and twice the canvas, so both have its aspect ratio and can be
        // reached exactly.
        constrainer->setSizeLimits(640, 420, 2560, 1680);
    }
    // Stays empty when there is no primary display, leaving the choice of size to
    // editorSizeForDisplay().
    std::optional<juce::Rectangle<int>> area;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    const auto size = ui::editorSizeForDisplay(area);
    // Stored before setBounds(), whose resized() call can then already compare against it.
    sizeForScreen = size;
    setBounds(getX(), getY(), size.x, size.y);
}

} // namespace virn
