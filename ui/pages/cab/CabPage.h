#pragma once

#include "processor/interfaces/EditorModel.h"
#include "ui/editor/PageBase.h"
#include "ui/pages/cab/CabGeometry.h"
#include "ui/pages/cab/CabPageWidgets.h"

#include <array>
#include <vector>

namespace virn::ui
{

// The CABINET page: the cabinet, microphone, IR, speaker, impedance and dual-cab controls of
// its chain. Index conventions: cab 0 CAB A, cab 1 CAB B; mic 0 Mic 1, mic 1 Mic 2; [cab][mic].
// Every control is placed once at construction; applyCabView decides which show, the refresh
// renames and dims, the painters and mouse handlers share the geometry of CabGeometry.h.
// Message thread.
class CabPage : public PageBase
{
public:
    CabPage(EditorModel& model, EditorServices& services);
    ~CabPage() override;

    uint64_t stateSignature() override;
    void refreshFromState() override;
    bool fileDropped(const juce::File& file, juce::Point<int> at) override;
    void paint(juce::Graphics& g) override;
    std::vector<std::vector<TallSection>> tallLayoutSections() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

    // Cab selection and visibility.
    void applyCabView();
    bool isBassCab() const;
    void selectLeftView(int view);

    // IR actions.
    void loadIr(int mic);
    void loadIrB();
    // Shows, as the page's status, why a folder chosen from the IR menu was not kept.
    std::function<void(const juce::String&)> notRememberedSayer();
    void stepIr(int mic, int direction);
    void toggleDefaultCab();
    void loadVirivu810();
    void selectCabType(int cab, int type);

    // Reading the chain.
    int targetCab() const;
    int focusCab() const;
    juce::String focusMicParamId(int mic, const char* field) const;
    float micDistNorm(int cab, int mic) const;
    float targetMicDist(int mic) const;
    float targetMicInches(int mic) const;
    MicTone targetMicTone(int mic) const;
    bool fullRigCabActive() const;
    bool cabBypassed() const;
    juce::File currentIr(int cab, int mic) const;

    // Geometry of the focus cab, as the painters and hit tests use it.
    cabgeo::MicScene micScene() const;
    float shownMicDist(int mic) const;
    cabgeo::EqHandlePoints eqHandlePoints() const;
    std::optional<juce::Point<float>> eqHandlePoint(int mic, int band) const;
    static float handleFrequency(const MicTone& tone, int band);
    // Where the printed lines go, clear of the view tabs and of the plates' screws.
    static juce::Rectangle<float> leftViewPlate() { return { 16.0f, 444.0f, 784.0f, 268.0f }; }
    static juce::Rectangle<int> distanceHintArea() { return { 384, 451, 126, 26 }; }
    static juce::Rectangle<int> irEqHintArea() { return { 384, 451, 398, 26 }; }
    static juce::Rectangle<float> micStripPlate(int mic)
    {
        return { 818.0f, 100.0f + 245.0f * float(mic), 454.0f, 230.0f };
    }
    static juce::Rectangle<int> irSpeakerLineArea(int mic) { return { 990, 245 * mic + 311, 256, 14 }; }

    // Parameter writes of the direct manipulation.
    void setMicParam(int mic, const char* field, float value);
    void eqBandGesture(int mic, int band, bool starting);

    // Members (widgets are owned by PageBase).
    // The cabinet photos (1x and, for the two bass cabinets, 2x), each decoded when first drawn.
    const juce::Image& cabPhoto(int type, bool twice);
    juce::Image cabImages[5], cabImages2x[5];
    bool cabPhotoLoaded[2][5] = {};
    int editCab = 0;
    int forcedCab = -1;
    int shownCab = -1;
    std::vector<juce::Component*> cabWidgets[2];
    juce::TextButton* cabTypeButtons[2][4] {};
    juce::TextButton *loadIrButtons[2][2] {}, *clearIrButtons[2][2] {}, *prevIrButtons[2][2] {},
        *nextIrButtons[2][2] {};
    MenuTextCombo *ohmsCombos[2] {}, *speakerCombos[2] {};
    eqmic::SnapDistSlider* distSliders[2][2] {};
    juce::Slider* irEqKnobs[2][2][6] {};
    juce::Button* irEqToggles[2][2] {};
    juce::Button* dualCabToggle = nullptr;
    juce::Slider* topBlendSlider = nullptr;
    juce::Button* phaseButton = nullptr;
    int dragMic = -1;
    juce::Point<float> dragStartPos;
    float dragStartMicPos = 0.0f, dragStartMicDist = 1.0f;
    MenuTextCombo* ampTapCombo = nullptr;
    MenuTextCombo *curOhmsCombo = nullptr, *curSpeakerCombo = nullptr;
    juce::TextButton *curCabTypeButtons[4] {}, *curLoadIrButtons[2] {}, *curClearIrButtons[2] {},
        *curPrevIrButtons[2] {}, *curNextIrButtons[2] {};
    int leftView = 0;
    juce::String lastRigKey;
    juce::TextButton *micDistanceTab = nullptr, *irEqTab = nullptr, *dualCabTab = nullptr;
    std::vector<juce::Component*> dualWidgets;
    juce::TextButton* dualCabTypeButtons[3] {};
    juce::TextButton *dualLoadIrButton = nullptr, *dualClearIrButton = nullptr;
    juce::Button* timeAlignToggle = nullptr;
    eqmic::SnapDistSlider* curDistSliders[2] {};
    juce::Slider* curIrEqKnobs[2][6] {};
    juce::Button* curIrEqToggles[2] {};
    float distMarkerShown[2] { -1.0f, -1.0f };
    int distDragMic = -1;
    int eqDragMic = -1, eqDragHandle = -1, eqDragSource = -1;
    juce::Point<float> eqDragStartPos;
    float eqDragStartFreq = 0.0f, eqDragStartValue = 0.0f, eqDragStartValue2 = 0.0f;
    bool eqDragHasValue2 = false;
    int pinchSource = -1;
    juce::Point<float> pinchStartPos1, pinchStartPos2;
    float pinchStartDistance = 0.0f, pinchStartQ = 0.0f;
    int hoverEqMic = -1, hoverEqHandle = -1;
    // The parameters whose change gestures the current drag opened, and the cab it grabbed.
    juce::StringArray dragGestureIds;
    int dragCab = 0;

private:
    // Construction (CabPage.cpp).
    void buildCabHeader(int cab);
    void buildMicStrip(int cab, int mic);
    void buildTabs();
    void buildDualView();
    void buildLeftPanel(int cab);
    void buildBottomAndTopStrip();
    juce::Slider* bar(const juce::String& pid, juce::Rectangle<int> bounds, double doubleClickValue);

    // Loading (CabPageIr.cpp).
    void loadInto(int cab, int mic, const juce::File& file, const juce::String& successText);
    void resetEqDrag();
    // Mouse drags (CabPageMouse.cpp): a gesture opened for the drag, and the end of every one it
    // opened, the drag then over.
    void openDragGesture(const juce::String& paramId);
    void endDrag();

    // Painting (CabPagePaint.cpp, CabPageDrawings.cpp, CabPageLeftViews.cpp).
    void paintMicStrip(juce::Graphics& g, int mic);
    void paintIrThumbnail(juce::Graphics& g, int mic, float y1);
    void paintIrLines(juce::Graphics& g, int mic, int stripOrigin);
    void drawCabPair(juce::Graphics& g, bool bypassed);
    void drawMics(juce::Graphics& g, bool bypassed, bool highlighted);
    void paintLeftView(juce::Graphics& g);
    void paintDistanceView(juce::Graphics& g);
    void paintIrEqView(juce::Graphics& g);
    void paintDualCabView(juce::Graphics& g);
};

// The widest candidate that fits the combo's text area (width - 36 px) in its look and feel's
// font; the last when none fits; empty without candidates.
juce::String pickFittingText(juce::ComboBox& combo, const juce::StringArray& candidates);

// The factory IRs the arrows step through, in the IR menu's order: packs by key in code-point
// order ("Cabs" for names without " - "), each pack in factory order. Reads the disk.
juce::Array<juce::File> factoryIrStepList();

} // namespace virn::ui
