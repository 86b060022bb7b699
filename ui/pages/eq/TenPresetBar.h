#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace virn::ui
{

class EqPage;

// The zones of the preset bar: 1 previous, 2 name field (opens the menu), 3 next, 4 SAVE,
// 5 SAVE AS, 0 none (the gaps and the rows from y 28 down). Bar coordinates.
int tenBarZoneAt(juce::Point<int> p);
juce::String tenBarZoneTooltip(int zone);

// The VIRN TEN preset bar above the TEN panel: previous, name field, next, SAVE and SAVE AS. It
// acts when a press is released in the zone it went down in. Message thread.
class TenPresetBar : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TenPresetBar(EqPage& owner);

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The action of a zone, as a release in it runs it.
    void activate(int zone);

    EqPage& page;
    int hoverZone = -1;
    int pressedZone = -1;
};

struct TenMenuRow
{
    enum Kind : int
    {
        factoryHeader = 0,
        factoryPreset = 1,
        userHeader = 2,
        userPreset = 3, // index -1: the "None yet: save one" placeholder
        renameRow = 4,
        deleteRow = 5
    };
    int kind;
    int index;
    juce::String label;
};

// The menu's rows: two collapsible groups, then rename and delete while a user preset is current.
std::vector<TenMenuRow> buildTenMenuRows(bool factoryOpen, bool userOpen, const juce::StringArray& userNames,
                                         bool userPresetCurrent);

// The drop-down list of the TEN presets. A long list scrolls (wheel) so every preset can be
// reached, whatever the number of user presets. Message thread.
class TenPresetMenu : public juce::Component
{
public:
    static constexpr int width = 260;
    static constexpr int rowHeight = 22;
    static constexpr int top = 42;
    static constexpr int maxHeight = 560;
    // Rows that fit in the tallest menu.
    static constexpr int visibleRowsMax = (maxHeight - top - 10) / rowHeight;

    explicit TenPresetMenu(EqPage& owner);

    void rebuildRows();
    // The row under a point in menu coordinates (scroll included); -1 for none.
    int rowAt(juce::Point<float> p) const;
    // Runs what a click on that row does.
    void activateRow(int row);
    void scrollBy(int rows);
    int maxScroll() const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    EqPage& page;
    int hoverRow = -1;
    bool factoryOpen = true, userOpen = true;
    std::vector<TenMenuRow> rows;
    juce::StringArray userNames;
    int scrollRow = 0;
    float wheelCarry = 0.0f;
};

} // namespace virn::ui
