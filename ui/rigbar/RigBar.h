#pragma once

#include "rig/Setlist.h"
#include "storage/PresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace virn
{
class EditorModel;

namespace ui
{
class NameDialog;

// The strip at the top right of the editor that names the loaded rig and carries the rig
// actions: step < >, DELETE, SAVE, SAVE AS..., SHARE, the three-dot menu and the name well.
// The identity (kind, name, edited) lives in the processor's state ("rigName", "rigKind",
// "rigEdited"), so it outlives the editor; the bar mirrors it and follows the sound eight times
// a second to tell when the rig was edited. Every action runs on mouse-up. Message thread.
class RigBar : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    // What the bar asks of the editor.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Loads factory rig `index` and shows its own status line.
        virtual void loadFactoryRig(int index) = 0;
        virtual void showToast(const juce::String& text) = 0;
        virtual NameDialog& getNameDialog() = 0;
        // An asynchronous save chooser at `proposed` that asks before replacing a file; the
        // callback runs only when a file was chosen.
        virtual void chooseSave(const juce::String& title, const juce::File& proposed,
                                std::function<void(const juce::File&)> onChosen) = 0;
        virtual void chooseFile(const juce::String& title, const juce::String& patterns,
                                std::function<void(const juce::File&)> onChosen) = 0;
        // Opens or closes the rig browser popup; false when the editor has none.
        virtual bool togglePresetMenu() { return false; }
        virtual void shareRigFile() {}
        virtual void importShare(const juce::File&) {}
        virtual void openShare() {}
    };

    enum class Zone
    {
        None,
        Previous,
        Next,
        Delete,
        Save,
        SaveAs,
        Share,
        Menu
    };

    // A menu with the action of each item: item ids are positions in the table (from 1), so two
    // items can never share one, however many rigs the menu lists.
    struct Menu
    {
        juce::PopupMenu menu;
        std::vector<std::function<void()>> actions;
        // Adds an item whose id is the next row of the table.
        void add(juce::PopupMenu& into, const juce::String& text, bool enabled, bool ticked,
                 std::function<void()> action);
        void add(const juce::String& text, bool enabled, bool ticked, std::function<void()> action)
        {
            add(menu, text, enabled, ticked, std::move(action));
        }
        // Runs the action of a result id; 0 and unknown ids do nothing.
        void run(int id) const;
    };

    RigBar(EditorModel& model, Host& host);
    ~RigBar() override;

    // Identity (RigBar.cpp).
    void refreshFromState();
    void publishIdentity();
    void writeRigIdentity(juce::ValueTree& out) const;
    void readRigIdentity(const juce::ValueTree& rigId);
    int findCurrentInSetlist(const std::vector<SetlistEntry>& entries) const;
    // The loaded rig's place in the setlist: where the bar last loaded it from while it is still
    // there, as a rig listed twice has two places, else its first place. -1 when it is not in it.
    int placeInSetlist(const std::vector<SetlistEntry>& entries) const;
    Zone hitTestZone(juce::Point<float> point) const;
    // Whether the bar shows the user rig of that name read from that file (a null file: the one
    // the name finds).
    bool showsUserRig(const juce::String& rigName, const juce::File& file = {}) const;
    // The file of the loaded user rig: rigFile, else the one its name finds; null when none.
    juce::File loadedRigFile() const;
    // A zone's rectangle for a bar of that width (left and top edges inside).
    static juce::Rectangle<float> zoneArea(Zone zone, int width);
    static juce::Rectangle<int> nameWell(int width) { return { 8, 25, width - 16, 30 }; }
    void timerCallback() override;

    // Loading and saving (RigBarLoading.cpp). loadUser is false when the file could not be read
    // as a rig (the sound and the identity then stay as they were). A file given is the one read
    // (a row of a list keeps the file it shows); otherwise the file the name finds. doSave writes
    // `into` when given, else the file of the name.
    bool loadUser(const juce::String& rigName, const juce::File& file = {});
    void loadFactory(int index);
    void saveAs();
    void doSave(const juce::String& rigName, bool replace, const juce::File& into = {});
    // Saves the loaded user rig back into the file it came from.
    void saveInPlace();

    // Clicks, menus and stepping (RigBarMenus.cpp). The build functions make what the show
    // functions show, so that a test can read and run a menu without opening it.
    void mouseUp(const juce::MouseEvent& e) override;
    void stepRig(int direction);
    // A file given is the one renamed or deleted, else the one the name finds.
    void renameRig(const juce::String& rigName, const juce::File& file = {});
    void deleteRig(const juce::String& rigName, const juce::File& file = {});
    Menu buildSaveMenu();
    Menu buildRigMenu();
    Menu buildClassicList();
    Menu buildSetlistEditor();
    Menu buildManageMenu();
    void showClassicList();
    void showSetlistEditor();
    void showManageMenu();

    // Files, the default rig, rename and delete (RigBarFiles.cpp).
    void importRigFile(const juce::File& file);
    juce::String importSharedPreset(const juce::ValueTree& rig, const juce::String& creator);
    void doImport();
    void doExport();
    void exportTo(const juce::File& chosen);
    void finishRename(const juce::String& oldName, const juce::String& newName, const juce::File& file = {});
    void finishDelete(const juce::String& rigName, const juce::File& file = {});
    void saveAsDefault();
    void resetDefault();
    void loadDefaultRig();
    void showRigsFolder();

    // The setlist (RigBarSetlist.cpp).
    bool addCurrentToSetlist();
    void moveSetlistEntry(int index, int delta);
    void removeSetlistEntry(int index);
    // False when the emptied setlist could not be written: the old one stays, and the status line
    // says so.
    bool clearSetlist();

    // Painting and the mouse (RigBarPaint.cpp).
    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    juce::String getTooltip() override;
    void drawStepArrow(juce::Graphics& g, Zone zone, juce::Rectangle<float> area, bool hovered) const;
    // The tooltip for a point of the bar (getTooltip asks it with the mouse position).
    juce::String tooltipAt(juce::Point<int> point) const;

    EditorModel& model;
    Host& host;
    RigKind kind = RigKind::none;
    int artistIndex = -1;
    juce::String name;
    // The file the loaded user rig was read from or saved into: two files may store one name, and
    // a save, rename or delete of the loaded rig is of this one. A null file when it is not known
    // (a rig named by an older session), which the name then finds.
    juce::File rigFile;
    int factoryIndex = -1;
    juce::String baseline;
    bool dirty = false;
    // Timer ticks (125 ms each) left during which the edited mark's baseline follows the sound,
    // so that the updates a load or a refresh sets off do not count as edits.
    int settleTicksLeft = 0;
    static constexpr int settleTicksAfterRefresh = 3;
    // A rig switched from outside the bar (a program change) names itself before its files are
    // in, and no answer of that load reaches the bar: the settle a refresh starts does not run
    // down until they are in, however long a large IR or capture takes.
    bool settleAwaitsRigFiles = false;
    // The bar's own loads and saves come after the sound is in place, so a shorter wait settles
    // them than a refresh after a change made elsewhere.
    static constexpr int settleTicksAfterLoad = 2;
    Zone hoverZone = Zone::None;
    // The setlist position the bar loaded last (-1 for none): a rig listed twice is stepped on
    // from the place it was stepped to, or the steps would keep coming back to its first place.
    int setlistPlace = -1;
    // Why the last step passed rigs by, until the factory rig it landed on has answered: that
    // answer's line takes it, which would otherwise cover it. Any other load drops it.
    juce::String stepNote;
    int stepNoteIndex = -1;
    juce::ValueTree baselineRig;

    // Shows a folder in the system file manager; tests replace it.
    std::function<void(const juce::File&)> revealFolder;

private:
    void show(Menu built, juce::PopupMenu::Options options);
    void setLoadedIdentity(RigKind newKind, const juce::String& newName, int newFactoryIndex,
                           const juce::File& newFile = {});
    void matchLoudnessAfterSave(const juce::String& rigName, const juce::File& file, const juce::ValueTree& tree);
    void remeasureStale(const juce::String& rigName, const juce::File& file, const juce::ValueTree& tree);
    // A call a moment later, on a timer the bar owns, so that none is left behind when it goes.
    void callAfter(int milliseconds, std::function<void()> call);
    struct DelayedCall : juce::Timer
    {
        std::function<void()> call;
        bool done = false;
        void timerCallback() override;
    };
    std::vector<std::unique_ptr<DelayedCall>> delayedCalls;
    bool factoryRigStillClean() const;
    // The file name the state and the identity record carry for the loaded rig ("" for none).
    juce::String publishedRigFile() const;
    juce::String freeImportName(const juce::String& wanted) const;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // The setlist as the badge shows it. Reading it means reading every rig file for its name,
    // too much for each repaint: it is read again only when the stored text or the rig folder
    // (a file saved, renamed or deleted) changed.
    const std::vector<SetlistEntry>& setlistForBadge();
    std::vector<SetlistEntry> badgeSetlist;
    juce::String badgeSetlistText;
    juce::Time badgeFolderTime, badgeReadAt;
    bool badgeSetlistRead = false;
};

// A user rig's row in a list: its name, and its file too when another file of the listing stores
// that name, so that the two rows can be told apart.
juce::String userRigLabel(const std::vector<PresetFileEntry>& listing, const PresetFileEntry& rig);

// The shown text of a rig kind's badge: "FACTORY", "USER", "ARTIST", "" for none.
juce::String rigKindBadge(RigKind kind);
// The stored text of a rig kind ("rigKind" of the state, "defaultKind" of the default rig):
// "user", "artist", else "factory".
juce::String rigKindText(RigKind kind);

} // namespace ui
} // namespace virn
