#pragma once

#include "ui/PageBase.h"

namespace virn::ui
{

class EqPage;

// The VIRN TEN preset bar and its list: components the EQ page owns; what they draw and do is
// the EQ page's own behaviour.
class TenPresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TenPresetBar(EqPage& page) : owner(page) {}
    EqPage& owner;
    int item = -1;
};

class TenPresetMenu : public juce::Component
{
public:
    explicit TenPresetMenu(EqPage& page) : owner(page) {}
    EqPage& owner;
    int item = -1;
};

// The EQ page of chain A: the 9-band graphic view and the VIRN TEN view. What construction
// builds: its pictures, the cut knobs, the EQ switch, the preset box, the two view switches and
// the TEN controls; the page opens in the view "teqOn" names. Message thread.
class EqPage : public PageBase
{
public:
    EqPage(VirnProcessor& processor, EditorServices& services);

    void applyGraphicPreset(int index);
    void commitValueEdit();
    void selectEqView(bool ten);

    juce::Image faceArt, capOn, capOff, tenPlate;
    bool tenView = false;
    juce::ComboBox* presetCombo = nullptr;
    juce::Button* graphicViewButton = nullptr;
    juce::Button* tenViewButton = nullptr;
    TenPresetBar* tenPresetBar = nullptr;
    TenPresetMenu* tenPresetMenu = nullptr;
    juce::TextEditor* valueEditor = nullptr;
    int editingBand = -1;

private:
    void initTenChrome();
};

} // namespace virn::ui
