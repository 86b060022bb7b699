#pragma once

#include "rig/RigKind.h"
#include "storage/PresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace virn::ui
{

// One setlist entry as the rig library stores it.
struct PresetSetlistEntry
{
    RigKind kind = RigKind::none; // factory or user
    int factoryIndex = -1;
    juce::String name;
};

// What the preset menu needs of the rig bar and the rig library (the rig bar implements it).
class PresetMenuHost
{
public:
    virtual ~PresetMenuHost() = default;
    // The loaded rig.
    virtual RigKind loadedKind() const = 0;
    virtual int loadedFactoryIndex() const = 0;
    virtual juce::String loadedName() const = 0;
    virtual juce::StringArray userRigNames() = 0; // sorted display names of the user rigs
    // The user rigs with the file each was listed from, in the order of userRigNames: two files
    // may store one name, and each row loads its own. Without files (a null file each) by default.
    virtual std::vector<PresetFileEntry> userRigFiles();
    // The file of the loaded user rig; null when not known.
    virtual juce::File loadedFile() const { return {}; }
    virtual juce::File userRigsFolder() = 0;
    virtual std::vector<PresetSetlistEntry> readSetlist() = 0; // valid entries, at most 6
    virtual void loadFactory(int index) = 0;
    virtual void loadUser(const juce::String& name) = 0;
    // A user rig from the file its row was listed from (a null file: the one its name finds).
    virtual void loadUserFile(const juce::String& name, const juce::File& file)
    {
        juce::ignoreUnused(file);
        loadUser(name);
    }
    virtual void saveAs() = 0;
    virtual bool addCurrentToSetlist() = 0;
    virtual void showSetlistEditor() = 0;
    virtual void showManageMenu() = 0;
    virtual void clearSetlist() = 0;
    virtual void repaintRigBar() = 0;
    // Shows the (existing) rigs folder in the system file browser.
    virtual void revealRigsFolder(const juce::File& folder) { folder.revealToUser(); }
};

// The cascading rig menu under the rig bar: a root panel (FACTORY, USER and the actions) and a
// panel beside it for each submenu the pointer rests on. While open it covers the editor, so a
// click anywhere outside its panels closes it. Message thread, every member.
class PresetMenu : public juce::Component, private juce::Timer
{
public:
    static constexpr int maxSetlistEntries = 6;
    static constexpr float rowHeight = 30.0f, separatorHeight = 11.0f;
    static constexpr float headerWithSubtitle = 46.0f, headerPlain = 32.0f;
    static constexpr float margin = 6.0f, bottomKeepOut = 22.0f, rowInset = 5.0f, arrowStrip = 18.0f;
    static constexpr float arrowClickStep = 90.0f, wheelStep = 224.0f, hoverScrollStep = 6.0f, touchSlop = 6.0f;
    static constexpr float minPanelWidth = 210.0f, maxPanelWidth = 380.0f;

    struct Item
    {
        juce::String label, detail, title, subtitle;
        bool hasSubmenu = false, current = false, enabled = true, containsCurrent = false, separator = false;
        std::function<void()> action;
        std::vector<Item> children;
    };

    struct Panel
    {
        const Item* item = nullptr;
        juce::Rectangle<float> bounds, listArea;
        std::vector<juce::Rectangle<float>> rows;
        float headerHeight = headerPlain, scroll = 0.0f, maxScroll = 0.0f;
        bool scrollable = false;
    };

    explicit PresetMenu(PresetMenuHost& host);
    ~PresetMenu() override;

    void rebuild();
    void layoutPanels();
    // The open sequence: covers (0, 0, 1280, logicalHeight) and opens under `anchor`.
    void open(juce::Rectangle<int> anchor, int logicalHeight);
    void close();
    bool findRow(juce::Point<float> p, int& panel, int& row) const;
    void setHover(int panel, int row);
    void activateAt(juce::Point<float> p);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;

    PresetMenuHost& host;
    Item root;
    std::vector<Panel> panels;
    std::vector<int> openPath;
    int hoverPanel = -1, hoverRow = -1;
    juce::Rectangle<int> anchor;
    std::map<const Item*, float> scrollOffsets;
    int autoScrollPanel = -1, autoScrollDir = 0;
    bool touchActive = false, touchScrolled = false;
    int touchPanel = -1;
    juce::Point<float> touchStart;
    float touchStartScroll = 0.0f;

private:
    float panelWidthFor(const Item& item) const;
    void scrollPanel(int panel, float newOffset);
    void paintPanel(juce::Graphics& g, int index);
    void paintRow(juce::Graphics& g, const Panel& panel, int index, int row);
    void drawScrollArrow(juce::Graphics& g, juce::Rectangle<float> list, float y, bool up, bool active);
    void pointerMoved(juce::Point<float> p);
};

// The category names of the FACTORY submenu, in menu order.
extern const char* const presetMenuCategories[4];

} // namespace virn::ui
