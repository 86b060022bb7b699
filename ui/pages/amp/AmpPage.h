#pragma once

#include "processor/interfaces/CaptureControls.h"
#include "ui/editor/PageBase.h"
#include "ui/pages/amp/RozeruvRadioZone.h"

#include <array>
#include <memory>

namespace virn::ui
{

class BatToggle;
class CaptureBrowser;

// The AMP page of one chain: the painted face of the chosen amp with its knobs and switches, the
// amp selector and the ROVAVURAD family button, the CAPTURE amp's capture controls, the VIRIVU BX
// bass head's own controls and the GUITAR / BASS / KEYS mode panel. Every control sits at a fixed
// place of the 1280 x 720 design; the refresh shows, hides, moves and restyles them per face.
// Message thread.
class AmpPage : public PageBase
{
public:
    // The mode plate, and the label under the rotary's balance knob: clear of the plate's screw.
    static juce::Rectangle<float> modePlateArea() { return { 926.0f, 602.0f, 344.0f, 94.0f }; }
    static juce::Rectangle<int> hornDrumLabelArea() { return { 1186, 676, 68, 14 }; }
    static constexpr float hornDrumLabelHeight = 10.0f;
    static constexpr const char* hornDrumLabel = "HORN/DRUM";

    AmpPage(EditorModel& model, EditorServices& services);
    ~AmpPage() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    uint64_t stateSignature() override;
    void refreshFromState() override;
    bool fileDropped(const juce::File& file, juce::Point<int> at) override;

    // Which face is painted: 4 ROVAVURAD, 1..3 the private test captures' faces, else 0.
    int ampFaceIndex() const;
    // The amp whose controls show: ampModel, but ZOZEROZOVO under the ROVAVURAD face.
    int ampIndex() const;

    // Amp choice and modes.
    void pickAmp(int amp);
    void switchMode(int mode);
    void loadBassCab();
    void pickFamily(int row);
    void setRovavuradChannel(int channel);
    void setRovavuradVoicing(int voicing);

    // Captures.
    void importCapture();
    void loadImportedCapture(const juce::File& file);
    void stepCapture(int direction);
    void removeCapture();
    void openCaptureLibrary();
    void showCaptureBrowser(bool show);
    void showNotice(const juce::String& text);
    void chooseCab(bool bypass); // BYPASS or KEEP CAB

    // The KEYS banner's strength at a time of the high-resolution clock (1 shown, 0 gone).
    double keysBannerLevel(double nowMs) const;
    // Where the KEYS banner is, in page pixels, while it shows; empty once it has gone.
    juce::Rectangle<float> keysBannerArea() const;

    // Where the sprite-sized knobs go per face, and the accent of each amp.
    static juce::Colour ampAccent(int amp);
    static const juce::String& ampDescription(int amp);

    // Pictures. A face's pictures are decoded when the face is first drawn: the page shows one
    // face at a time, and decoding all of them was most of what building the page cost. Face 0..4
    // of the amps, or of the alternative faces (only the ROVAVURAD face, 4, has one); at 1x or 2x.
    const juce::Image& facePicture(int face, bool alternative, bool twice);
    std::array<juce::Image, 20> facePictures;
    std::array<bool, 20> facePictureLoaded {};
    std::unique_ptr<RozeruvRadioZone> radioZone;

    // Controls (owned by the page's widget list).
    juce::TextButton* bassModeButton = nullptr;
    std::array<juce::Slider*, 6> bxKnobs {};
    std::array<juce::Slider*, 9> bxEqSliders {};
    std::array<BatToggle*, 4> bxSwitches {};
    bool ampChangeGuard = false;
    std::array<juce::TextButton*, 3> modeButtons {};
    juce::TextButton* bassCabButton = nullptr;
    juce::TextButton* spinarButton = nullptr;
    juce::TextButton* rotorSpeedButton = nullptr;
    std::array<juce::Slider*, 4> bassKnobs {};
    juce::Slider* rotorDriveKnob = nullptr;
    juce::Slider* rotorBalanceKnob = nullptr;
    std::array<juce::Slider*, 7> ampKnobs {};
    std::array<juce::TextButton*, 5> ampSelectButtons {};
    std::array<juce::TextButton*, 4> familyButtons {};
    juce::String noticeText;
    juce::uint32 noticeUntilMs = 0;
    juce::TextButton* importButton = nullptr;
    juce::TextButton* removeButton = nullptr;
    juce::TextButton* fullButton = nullptr;
    juce::TextButton* liteButton = nullptr;
    BatToggle* brightToggle = nullptr;
    BatToggle* ampOnBatToggle = nullptr;
    juce::TextButton* getCapturesButton = nullptr;
    juce::TextButton* previousButton = nullptr;
    juce::TextButton* nextButton = nullptr;
    juce::TextButton* bypassCabButton = nullptr;
    juce::TextButton* keepCabButton = nullptr;
    juce::TextButton* changeCabButton = nullptr;
    juce::Image brightSwitchImages[4];
    ClickArea* nameplateArea = nullptr;
    ClickArea* faceArea = nullptr;
    double keysBannerStartMs = -1e9;
    bool keysOnSeen = false;
    juce::TextButton* auditionButton = nullptr;
    std::unique_ptr<CaptureBrowser> captureBrowser;

    // The amp model and face the controls were last placed for (-1 before the first poll). The
    // face is painted from these, not from the parameters: a paint that falls between a change
    // and the page's next poll (a knob's own repaint under host automation) would otherwise draw
    // the new face under controls still standing where the old one has them.
    int placedModel = -1, placedFace = -1;

    // A load the page started has not answered yet. Only the newest of its loads ever answers,
    // so any answer ends the wait.
    bool captureLoading = false;

private:
    void buildAmpControls();
    void buildBassAmpControls();
    void buildCaptureControls();
    void buildModePanel();
    void buildRadioZone();
    void placeControlsForFace(int amp, int face);
    void placeSpecialFace(int face);
    void placeRovavuradFace();
    void refreshCaptureControls(int amp, int face);
    void afterCaptureLoad(const CaptureControls::AmpCaptureOutcome& outcome, const juce::String& success);

    void paintBassFace(juce::Graphics& g);
    void paintKnobRow(juce::Graphics& g, float s);
    void paintModePlate(juce::Graphics& g);
    void paintKeysBanner(juce::Graphics& g, int drawn);
    void paintRovavuradDetails(juce::Graphics& g);
    void paintFaceDetails(juce::Graphics& g, int drawn, int face);
    void paintCaptureBlock(juce::Graphics& g, int face);
    void paintArrows(juce::Graphics& g);

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

// The ROVAVURAD model set of a channel (0 CLEAN, 1 CRUNCH, 2 BLAST) and voicing: CLEAN 1,
// CLEAN 2, CRUNCH, BLAST 1, BLAST 2 as 0..4.
int rovavuradSetOf(int channel, int voicing);
// A channel has a delivered voicing in the mask.
bool rovavuradChannelAvailable(unsigned mask, int channel);
// The embedded model mask the page works with; tests may set another (negative: the real one).
unsigned rovavuradMask();
void overrideRovavuradMask(int mask);

// The title of the third private test capture, whose face is number 3.
inline const char* const thirdTestCaptureTitle = "ZAVIRA Zavire";

} // namespace virn::ui
