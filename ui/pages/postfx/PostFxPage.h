#pragma once

#include "ui/editor/PageBase.h"
#include "ui/editor/PageJobs.h"
#include "ui/pages/postfx/PostFxPresetMenu.h"

#include <array>

namespace virn::ui
{

class BatToggle;
class PressButton;
class ThreeWayChoiceToggle;

// The POST FX page: BINARY (doubler), ZADA ZAZ (delay), DARUV EDO (reverb with shimmer, freeze
// and a reverb IR) and VOICELAB (harmoniser), their controls laid over the rack art in rack
// coordinates (page = rackLeft + rackScale * rack x), a plain column of framework controls on
// the left and the voice pans and tempo on the right, module preset menus on the displays.
// Message thread.
//
// Files: PostFxPage.cpp builds it; PostFxPageMenus.cpp the module preset menus;
// PostFxPageModules.cpp the factory presets, harmonies, shimmer style and reverb IR;
// PostFxPageBehaviour.cpp the mouse, signature and refresh; PostFxPagePaint.cpp the painting.
class PostPage : public PageBase, public juce::SettableTooltipClient
{
public:
    PostPage(EditorModel& model, EditorServices& services);
    ~PostPage() override;

    // One record of the VOICELAB harmony table: voices 1 to 3 (voice 4 is always off).
    struct Harmony
    {
        const char* name;
        struct Voice
        {
            bool on;
            float step, pan, level;
        } voices[3];
    };
    static const std::array<Harmony, 9>& harmonies();

    juce::Slider* addArcKnob(const juce::String& pid, juce::Point<float> centre, float radius, juce::Colour accent,
                             bool bipolar, float lift, float ringPad);
    void showChoiceList(juce::Component& target, const juce::StringArray& items, int currentIndex,
                        std::function<void(int)> onPick);
    void showModulePresetMenu(juce::Component& target, const juce::String& module, const juce::String& displayName,
                              const juce::StringArray& factoryItems, int currentFactoryIndex,
                              std::function<void(int)> onFactoryPick);
    // A menu result of showModulePresetMenu, handled (public so that tests can pick items).
    void handleModulePresetResult(const ModulePresetMenu& menu, int resultId, const juce::String& module,
                                  const juce::String& displayName, const std::function<void(int)>& onFactoryPick);
    void saveModulePresetAndReport(const juce::String& module, const juce::String& displayName,
                                   const juce::String& name, bool replace);
    void openTimeLabMenu(juce::Component& target);
    void openSpaceLabMenu(juce::Component& target);
    void openHarmonyMenu(juce::Component& target);

    void selectTimeLabPreset(int index);
    void selectSpaceLabPreset(int index);
    void applyHarmonyPreset(int index);
    void changeShimmerStyle(int position);
    void showLoadIrMenu();
    void handleLoadIrResult(int result);
    void loadReverbIr(const juce::File& file); // on the page's worker; reports back
    void chooseDoublerVersion(int result);

    std::vector<std::vector<TallSection>> tallLayoutSections() override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    uint64_t stateSignature() override;
    void refreshFromState() override;

    // Page geometry (plain functions of the rack mapping, for the painter and the tests).
    juce::Point<float> rackPoint(float x, float y) const
    {
        return { rackLeft + rackScale * x, rackTop + rackScale * y };
    }
    juce::Point<float> stripPoint(float x, float y) const
    {
        return { rackLeft + rackScale * x, binaryTop + rackScale * y };
    }
    juce::Rectangle<float> rackRect(float x1, float y1, float x2, float y2) const;
    juce::Rectangle<float> rackCentred(float cx, float cy, float w, float h) const;
    juce::Rectangle<int> versionSelectorArea() const;
    juce::Rectangle<float> harmonyPadArea() const { return rackRect(258, 704, 688, 808); }
    juce::Point<float> voicePadPoint(int voice) const;
    // The voice nearest to a pad point within 24 px among the voices that are on; -1 for none.
    int pickVoice(juce::Point<float> at) const;
    juce::String helpTextAt(juce::Point<float> at) const;

    juce::Image rackImage, binaryImage;
    const float rackScale = 0.615f, rackLeft = 246.4f, rackTop = 99.71f, binaryTop = 3.0f;

    juce::Slider* doubleKnob = nullptr;
    juce::Slider* spreadKnob = nullptr;
    juce::Slider* centerKnob = nullptr;
    juce::Slider* spread2Knob = nullptr;
    juce::Slider* driftKnob = nullptr;
    BatToggle* wideToggle = nullptr;
    juce::TextButton* loadIrButton = nullptr;
    juce::Slider* shimmerKnob = nullptr;
    ThreeWayChoiceToggle* shimStyleSwitch = nullptr;
    std::array<juce::Label*, 3> styleLabels {};
    juce::Slider* widthKnob = nullptr;
    juce::Slider* timeKnob = nullptr;
    juce::Slider* noteKnob = nullptr;
    PressButton* syncButton = nullptr;
    PressButton* freezeButton = nullptr;
    int harmonyIndex = 1;
    int dragTarget = -1;
    int timeLabPresetIndex = -1;
    int spaceLabPresetIndex = -1;
    juce::Label* delayReadout = nullptr;
    juce::Label* tempoReadout = nullptr;
    // The BINARY version menu's last build, for tests: item ids 1 and 2.
    juce::PopupMenu lastVersionMenu;
    bool showMenus = true; // tests build the menus without showing them

private:
    void buildDelayControls();
    void buildReverbControls();
    void buildBinaryControls();
    void buildVoiceLabControls();
    void buildPressButtons();
    void buildSideColumns();
    void buildClickAreas();
    void onFreezeStateChanged();
    void writeVoice(int voice, float step, float pan, float level);
    // Ends the change gestures of the voice being dragged on the pad, if any.
    void endVoiceDrag();

    void paintArtwork(juce::Graphics& g);
    void paintBinaryStrip(juce::Graphics& g);
    void paintDelayLights(juce::Graphics& g);
    void paintVeils(juce::Graphics& g);
    void paintDelayDisplay(juce::Graphics& g);
    void paintReverbDisplay(juce::Graphics& g);
    void paintFreezeGlow(juce::Graphics& g);
    void paintVoiceLab(juce::Graphics& g);
    void paintSideColumns(juce::Graphics& g);

    struct FreezePress
    {
        bool down = false, turnedOn = false;
        double pressMs = 0.0;
    } freezePress;

    PageJobs worker;
};

} // namespace virn::ui
