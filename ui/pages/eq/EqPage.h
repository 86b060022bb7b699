#pragma once

#include "processor/TenEqModel.h"
#include "ui/editor/PageBase.h"
#include "ui/editor/PageJobs.h"

namespace virn::ui
{

class TenPresetBar;
class TenPresetMenu;

// One pointer event in page coordinates, as the EQ page's handlers read it: the component
// callbacks turn their juce::MouseEvent into this, and tests drive the handlers with it (a
// second touch is a source index above 0).
struct EqPointer
{
    juce::Point<float> pos, downPos;
    juce::ModifierKeys mods;
    int source = 0;
};

// What a TEN press edits (see EqPage::pointerDown).
enum TenDragKind : int
{
    noPress = 0,
    faderGain = 1,     // GRAPHIC fader: teqG, 3.4 px per dB
    stripGain = 2,     // GRAPHIC strip: teqG of the nearest band from the pointer height
    dotMove = 3,       // PARAMETRIC dot: teqF and teqG together
    cardGain = 4,      // card: teqG, 6 px per dB
    cardThreshold = 5, // dynamic card's bottom row: teqThr, 3 px per dB
    cardQ = 6,         // bottom row of a card that is neither dynamic nor a shelf: teqQ, 90 px for the range
    cardFreq = 7,      // card frequency row: teqF, 140 px for the range
    boxPressed = 10,   // + k for HPF (0), LPF (1), OUT (2): pressed, not yet moved 3 px
    boxDragged = 20    // + k: dragged, 180 px for the whole range
};

// The EQ page: the 9-band graphic EQ face (nine painted caps, two cut knobs, the EQ switch and the
// "EQ PRESETS" box) and the VIRN TEN panel (keys, response graph, faders or band cards, preset
// bar and menu, inline value entry), both edited by the page's own pointer handlers.
//
// Every host gesture the page begins is ended: a drag's gestures stay open from press to release,
// and a new press, a view switch or the page's end closes whatever a lost release left open.
// Preset files are read and written by the page's worker; their outcome comes back as a status
// line. Message thread.
class EqPage : public PageBase, public juce::SettableTooltipClient
{
public:
    EqPage(EditorModel& model, EditorServices& services);
    ~EqPage() override;

    void selectEqView(bool ten);
    void applyGraphicPreset(int index);

    // Inline value entry over a card row (kind: TenValueKind).
    void openValueEditor(int kind, int band);
    void commitValueEditor();
    void cancelValueEditor();

    // TEN presets.
    void loadTenFactoryPreset(int index);
    void loadTenUserPreset(const juce::String& name);
    void stepTenPreset(int delta);
    void tenSave(bool asNew);
    void saveTenPresetAs(const juce::String& name, bool replace);
    void tenRename();
    void tenDelete();
    void showTenPresetMenu(bool show);
    // What the preset bar shows: the preset's name (or "TEN PRESETS") and whether the TEN
    // settings changed since it was taken.
    juce::String tenPresetLabel() const;
    bool tenPresetEdited();
    // Lists the user presets on the worker, then keeps them in knownUserPresets and calls then.
    void refreshUserPresets(std::function<void()> then = {});

    // Component callbacks: each maps its event and hands it to the plain handler below.
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify(const juce::MouseEvent& e, float scaleFactor) override;
    void paint(juce::Graphics& g) override;
    uint64_t stateSignature() override;
    std::vector<std::vector<TallSection>> tallLayoutSections() override;
    void tallLayoutApplied() override;

    void pointerDown(const EqPointer& p);
    void pointerDrag(const EqPointer& p);
    void pointerUp(const EqPointer& p);
    void pointerDoubleClick(const EqPointer& p);
    // false when the view does not use the wheel (it then goes on to the parent).
    bool pointerWheel(const EqPointer& p, float delta);
    void pointerMagnify(const EqPointer& p, float scaleFactor);
    juce::String helpTextAt(juce::Point<float> p);

    void refreshTenBands();
    void paintGraphicView(juce::Graphics& g);
    void paintTenPanel(juce::Graphics& g);

    // Host gestures of the current press.
    void openGesture(const juce::String& paramId);
    void endOpenGestures();
    void toggleSwitch(const juce::String& paramId);
    void scaleBandQ(int band0, float factor);

    juce::ComboBox* eqPresetCombo = nullptr;
    juce::Image eqArtImage, capImage, capOffImage, tenPlateImage;
    int eqDragBand = -1;
    float eqDragStartDb = 0.0f;
    bool tenViewShown = false;
    bool lastTenOn = false;
    juce::TextButton* viewButtons[2] = { nullptr, nullptr };
    TenEqModel tenModel;

    int tenDragTarget = -1;
    int tenDragKind = noPress;
    int tenSelectedBand = -1;
    int pinchSource = -1;
    float dragStartValue = 0.0f, dragStartFreq = 0.0f;
    float pinchBaseDistance = 0.0f, pinchStartQ = 1.0f;
    juce::Point<float> pressPos, pinchPressPos, lastDragPos;
    juce::StringArray gestureIds;
    bool movedSincePress = false;

    TenPresetBar* tenPresetBar = nullptr;
    juce::Component* tenPresetMenu = nullptr;
    juce::TextEditor* valueEditor = nullptr;
    int valueEditKind = 0, valueEditBand = -1;
    // The text the editor was opened with: a card rounds the frequency it shows, so that text
    // left as it was is no value the player typed.
    juce::String valueEditorShownText;

    int tenPresetKind = 0; // 0 none, 1 factory, 2 user
    int tenFactoryIndex = -1;
    juce::String tenUserPresetName, tenPresetKey;
    juce::File userPresetFolder;
    juce::StringArray knownUserPresets;
    PageJobs jobs;

private:
    void initTenChrome();
    void showTenView(bool ten);
    void pressGraphic(const EqPointer& p);
    void pressTen(const EqPointer& p);
    void pressCard(const EqPointer& p, int band);
    void applyTenDrag(const EqPointer& p);
    void releaseTen(const EqPointer& p);
    void startBandDrag(int band, int kind, const juce::String& paramId);
    TenPresetMenu* menu() const;
    void afterPresetFilesChanged();

    juce::RangedAudioParameter* parameter(const juce::String& id) const;
    void writeRaw(const juce::String& id, float value);
};

// teq + field + band number: teqParamId("G", 0) is "teqG1".
juce::String teqParamId(const char* field, int band0);

} // namespace virn::ui
