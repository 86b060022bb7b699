#pragma once

#include "ui/editor/PageBase.h"
#include "ui/pages/prefx/PedalBoardGeometry.h"
#include "ui/pages/prefx/PedalFaceTable.h"
#include "ui/pages/prefx/SignalPathLine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace virn::ui
{

class StompSwitch;
class HoldTapPad;
class PressButton;
class SingKnobLnF;

// An invisible hot zone over art the page paints (a printed mode name, half of a switch): a
// pointing-hand cursor, a tooltip, and on mouse-up a call with the area itself, which menus take
// as their anchor. Message thread.
class BoardClickArea : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoardClickArea(std::function<void(juce::Component&)> onClick);
    void mouseUp(const juce::MouseEvent& e) override;

    std::function<void(juce::Component&)> onClick;
};

// The FX LOOP buttons' nine-slice corner for a button height: a third of it, 5 to 12 px.
float fxLoopCornerLimit(float buttonHeight);

// The PRE FX page: the pedal board as photographs of the pedals with live controls over them.
// The upper row holds the seven built-in pedals in play order, the lower row REDSHIFT,
// SINGULARITY, the FX-loop pedals and the capture pedal slots; the FX LOOP switch and the DAVODO
// panel sit at the bottom. Built once per chain (the dual view builds one on chain B); every
// control binds to its own processor's parameters. Message thread.
class PreFxPage : public PageBase, public juce::SettableTooltipClient
{
public:
    PreFxPage(EditorModel& model, EditorServices& services);
    ~PreFxPage() override;

    juce::Colour pageColour() const override { return juce::Colour(0xff000000); }
    uint64_t stateSignature() override;
    void refreshFromState() override;
    bool fileDropped(const juce::File& file, juce::Point<int> at) override;
    std::vector<std::vector<TallSection>> tallLayoutSections() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // The drag handle above each built-in pedal.
    class Grip : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Grip(PreFxPage& page, int code);
        void mouseEnter(const juce::MouseEvent&) override { repaint(); }
        void mouseExit(const juce::MouseEvent&) override { repaint(); }
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;
        PreFxPage& page;
        const int code;
    };

    // Glides the pedals and raises the lifted one, every 16 ms while anything moves; it reads
    // the widget clock, so tests drive it by hand.
    class LiftTimer : public juce::Timer
    {
    public:
        explicit LiftTimer(PreFxPage& p) : page(p) {}
        void timerCallback() override { page.liftTick(); }
        PreFxPage& page;
        double lastTickSeconds = 0.0;
    };

    // A control that moves with a pedal: its code, its bounds when recorded, the shift applied.
    struct FollowEntry
    {
        juce::Component* control = nullptr;
        int code = 0;
        juce::Rectangle<int> designBounds;
        int appliedDx = 0;
    };

    enum SlotAction
    {
        previousCapture = 0,
        nextCapture = 1,
        pickCapture = 2,
        fullNetwork = 3,
        liteNetwork = 4
    };

    // The board's geometry: the orders shown, the lower row's scroll, the pedals' glide.
    PedalBoardGeometry board;
    juce::Rectangle<int> elementBounds(int id) const;

    // Moving the controls with their pedals.
    void relayoutUpperRow();
    void relayoutLowerRow();
    void layoutSingularityKnobs();
    void buildLowerFollowers();
    // The built-in pedal under a point of the page (no child control there), or -1.
    int pedalAt(juce::Point<float> p) const;

    // Actions of the controls.
    void stepDavodoVoice(int step);
    void setFxLoop(bool loop);
    void flipSwitch(const juce::String& pid);
    bool switchOn(const juce::String& pid) const;
    float paramValue(const juce::String& pid) const;
    juce::PopupMenu davodoVoiceMenu() const;
    juce::PopupMenu redshiftMenu() const;
    juce::PopupMenu miraMenu() const;
    void applyDavodoVoiceChoice(int result);
    void applyRedshiftChoice(int result);
    void applyMiraChoice(int result);
    // The HOLD / TAP pad's trigger: 1 on a left press, 0 on its release; hover writes nothing.
    void padStateChanged(bool down, bool rightButton);

    // Capture slots. Loads and folder listings run on the page's loader thread; their results
    // come back on the message thread (never after the page is gone).
    void addCaptureClicked();
    void addCapture(int slot);
    void slotButtonClicked(int slot, int action);
    void removeCapture(int slot);
    juce::PopupMenu pedalCaptureMenu(int slot, const juce::Array<juce::File>& siblings) const;
    void loadCaptureIntoSlot(int slot, const juce::File& file);
    void loadCaptureIntoSlot(int slot, const juce::File& file, uint32_t arrivals);
    void addCaptureFromFile(int slot, const juce::File& file, bool fromDrop);
    bool rigArrivedSince(uint32_t arrivals, const juce::File& file);
    void buildIntoSlot(int slot, const juce::File& file, uint32_t arrivals,
                       std::function<void(PreFxPage&, const juce::String&)> then);
    bool loaderIdle() const;

    // What the signal-path line at the foot of the page reads, from the processor as it stands.
    SignalPathInputs signalPathInputs() const;

    // Art.
    std::array<juce::Image, 6> faceArt, ledOffArt;
    juce::Image magnetarArt, magnetarLedOff, neutronArt, neutronLedOff, crescentArt, crescentLedOff;
    std::array<juce::Image, 5> postArt, postLedOff;
    juce::Image singularityLitArt, singularityUnlitArt;
    bool boardArtLoaded = false;
    std::array<juce::Image, 7> singKnobArt;
    std::unique_ptr<SingKnobLnF> singKnobLnF; // the SINGULARITY knobs' own look

    // Controls (owned by the widget list).
    std::array<std::vector<juce::Component*>, 4> slotControls;
    std::array<juce::Rectangle<float>, 4> slotBaseRect;
    std::array<std::vector<juce::Rectangle<int>>, 4> slotBaseBounds;
    juce::Component* addCaptureButton = nullptr;
    const juce::Rectangle<float> fxLoopSwitchArea { 520.0f, 648.0f, 240.0f, 36.0f };
    std::array<juce::TextButton*, 4> removeCaptureButtons {};
    const juce::Rectangle<float> davodoPanel { 786.0f, 598.0f, 470.0f, 102.0f };
    std::array<juce::Slider*, 7> singKnobs {};
    StompSwitch* singularitySwitch = nullptr;
    std::array<std::array<juce::Component*, 5>, 4> slotButtons {};
    HoldTapPad* holdTapPad = nullptr;
    std::vector<FollowEntry> upperFollowers, lowerFollowers;
    std::vector<Grip*> grips;

    // Dragging (upper-row lifts, lower-row items onto the chain, loop pedals among themselves).
    int pressedPedal = -1;
    bool pedalDragging = false;
    juce::Point<float> pressPos;
    int liftedCode = -1, liftTargetIndex = -1;
    juce::Point<float> liftPointer;
    int liftState = 0; // 0 idle, 1 lifted, 2 settling
    int liftIndex = -1;
    juce::Image liftSnapshot;
    float grabOffset = 0.0f, liftAmount = 0.0f, liftAmountTarget = 0.0f;
    bool showCancel = false;
    std::array<float, 7> slideTarget {};
    std::unique_ptr<LiftTimer> liftTimer;
    int lowerDragId = -1, lowerDropTarget = -1;
    bool lowerDragging = false;
    juce::Point<float> lowerDragPos;
    int postDragCode = -1, postDropTarget = -1;
    bool postDragging = false;
    juce::Point<float> postDragPos;

    void beginLift(int code, juce::Point<float> pointer);
    void updateLiftTargets();
    void moveLift(juce::Point<float> pointer);
    void dropLift();
    void settleFrom(const std::array<int, 7>& oldOrder);
    void liftTick();
    void restoreFactoryOrder();
    // The drop target of a lower-row item at a page point: an upper-row boundary 0..7, -2 its
    // home area (the shown capture slots, or REDSHIFT and SINGULARITY), -1 none.
    int lowerDropTargetAt(int item, juce::Point<float> p) const;

    // Painting state: the slate at the page's physical size, the CEPHEID lamp's recent peak, and
    // each capture's place in its folder (listed on the loader, never while painting).
    juce::Image backdropCache;
    float cepheidLedPeak = 0.0f;
    struct FolderPlace
    {
        juce::String path;
        int index = 0, count = 0;
    };
    std::array<FolderPlace, 4> folderPlaces;
    // Each slot's newest request (a load asked for, or REMOVE): a built capture goes into its
    // slot only while its request is still the newest one.
    std::array<uint32_t, 4> slotRequests {};

private:
    // Control making (the board's factories, over the page base's own).
    juce::Slider* addBoardKnob(const juce::String& pid, juce::Point<float> centre, float radius);
    StompSwitch* addStompSwitch(const PedalFace& face, juce::Rectangle<float> faceRect, const juce::String& pid,
                                const juce::String& tooltip);
    void addThreeWayToggle(const juce::String& pid, juce::Rectangle<float> faceRect, float artX,
                           const juce::String& tooltip);
    void addLowerRowKnob(int pedal, int knob, const juce::String& pid, const juce::String& tooltip);
    void addLowerRowPressButton(int pedal, float u, float v, const juce::String& pid, const juce::String& tooltip);
    // The board's own zone, not the page base's: a right-click (MIDI learn, the host's menu)
    // must not flip a switch, and a release inside counts even after the pointer wandered.
    BoardClickArea* addBoardClickArea(juce::Rectangle<int> bounds, std::function<void(juce::Component&)> onClick,
                                      const juce::String& tooltip);
    void addOnTop(juce::Component* c);

    void loadKnobArt();
    void loadBoardArt();
    void createUpperRow();
    void createCaptureSlots();
    void createLowerRow();
    void createDavodoPanel();
    void registerUpperFollowers();
    void createGrips();
    void showMenu(juce::PopupMenu menu, juce::Component& target, std::function<void(int)> onResult);
    void runOnLoader(std::function<void()> job);
    void refreshSlotControls();
    void refreshFolderPlace(int slot, const juce::String& path);
    void paintUpperRow(juce::Graphics& g);
    void paintUpperFace(juce::Graphics& g, int code);
    void paintMagnetar(juce::Graphics& g);
    void paintCaptureSlots(juce::Graphics& g);
    void paintPostPedals(juce::Graphics& g);
    void paintSingularity(juce::Graphics& g);
    void paintDavodoPanel(juce::Graphics& g);
    void paintFxLoopSwitch(juce::Graphics& g);
    void paintMoveOverlay(juce::Graphics& g);
    void paintSignalPath(juce::Graphics& g);

    std::unique_ptr<juce::ThreadPool> loader;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> loadsInFlight = std::make_shared<std::atomic<int>>(0);
    bool padDown = false;
};

} // namespace virn::ui
