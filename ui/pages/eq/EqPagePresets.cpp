// The EQ page's VIRN TEN presets: factory loads, user preset files through the page's worker,
// stepping, save, rename and delete, and the bar's name and EDITED mark.
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenPresetFiles.h"
#include "ui/pages/eq/TenPresets.h"

namespace virn::ui
{

// Loads, steps through, saves, renames and deletes TEN presets, and tracks which one is current.
// tenPresetKind is 0 for none, 1 for factory and 2 for user; it changes together with the factory
// index, the user name and tenPresetKey, a key of the parameter state that later tells whether
// anything was edited. File work goes through jobs.run: the first function does the file access,
// and the second receives its result and updates the page. Changes to the files end in
// afterPresetFilesChanged, which lists the folder again before the menu and bar are redrawn.
TenPresetMenu* EqPage::menu() const { return dynamic_cast<TenPresetMenu*>(tenPresetMenu); }

// Returns before the list is there. Whatever needs the new names belongs in then, which runs after
// knownUserPresets has been replaced and may be empty.
void EqPage::refreshUserPresets(std::function<void()> then)
{
    // A local copy, so the worker's function does not touch the page.
    const auto folder = userPresetFolder;
    jobs.run<juce::StringArray>([folder] { return tenfiles::list(folder); },
                                [this, then = std::move(then)](juce::StringArray names) {
                                    knownUserPresets = std::move(names);
                                    if (then)
                                        then();
                                });
}

// Writes every band and filter setting, including those the preset does not store, such as fixed
// centres, Q 1 and output 0, so nothing of the earlier sound remains. An index out of range
// changes nothing.
void EqPage::loadTenFactoryPreset(int index)
{
    if (index < 0 || index >= numTenFactoryPresets)
        return;
    const auto& preset = tenFactoryPresets[index];
    setParam("teqOn", 1.0f);
    setParam("teqMode", 0.0f);
    for (int b = 0; b < TenEqModel::numBands; ++b)
    {
        setParam(teqParamId("G", b), preset.gains[b]);
        setParam(teqParamId("F", b), TenEqModel::fixedCentres[b]);
        setParam(teqParamId("Q", b), 1.0f);
        // Bit b of the mask stands for band b: a mask of 5 turns on dynamics for bands 0 and 2.
        setParam(teqParamId("Dyn", b), (preset.dynamicMask >> b) & 1u ? 1.0f : 0.0f);
        setParam(teqParamId("Thr", b), preset.threshold);
    }
    setParam("teqShelfLo", 1.0f);
    setParam("teqShelfHi", 1.0f);
    setParam("teqHpfOn", preset.highPassOn ? 1.0f : 0.0f);
    setParam("teqHpf", preset.highPassHz);
    setParam("teqLpfOn", preset.lowPassOn ? 1.0f : 0.0f);
    setParam("teqLpf", preset.lowPassHz);
    setParam("teqOut", 0.0f);

    tenPresetKind = 1;
    tenFactoryIndex = index;
    tenUserPresetName = {};
    // Taken after the last setParam; an earlier key would make the preset count as edited at once.
    tenPresetKey = tenStateKey(model.parameters);
    if (tenPresetBar != nullptr)
        tenPresetBar->repaint();
    services.showStatus("TEN: " + juce::String(preset.name));
    repaint();
}

void EqPage::loadTenUserPreset(const juce::String& name)
{
    const auto folder = userPresetFolder;
    // The name is captured by value, since the caller's string may be gone when the result
    // arrives.
    jobs.run<juce::ValueTree>([folder, name] { return tenfiles::read(folder, name); },
                              [this, name](juce::ValueTree tree) {
                                  // On failure the preset fields stay as they were, so the bar
                                  // goes on showing the earlier preset.
                                  if (!applyTenPresetTree(model.parameters, tree))
                                  {
                                      services.showStatus("Couldn't load \"" + name + "\"");
                                      return;
                                  }
                                  tenPresetKind = 2;
                                  tenFactoryIndex = -1;
                                  tenUserPresetName = name;
                                  tenPresetKey = tenStateKey(model.parameters);
                                  if (tenPresetBar != nullptr)
                                      tenPresetBar->repaint();
                                  services.showStatus("TEN USER: " + name);
                                  repaint();
                              });
}

// Steps through one ring, factory presets first and user presets after them. The folder is listed
// first because the ring's length and the user positions depend on it.
void EqPage::stepTenPreset(int delta)
{
    refreshUserPresets([this, delta] {
        const auto& names = knownUserPresets;
        const int count = names.size();
        int current = 0;
        // A user preset no longer in the list gives -1, which jmax turns into the first user
        // position.
        if (tenPresetKind == 2)
            current = numTenFactoryPresets + juce::jmax(0, names.indexOf(tenUserPresetName));
        else if (tenPresetKind == 1)
            current = tenFactoryIndex;
        const int cycle = numTenFactoryPresets + count;
        // The second modulo is needed because % keeps a negative sign in C++: in a ring of 13,
        // stepping back from 0 gives -1, then 12, the last entry.
        const int d = ((current + delta) % cycle + cycle) % cycle;
        if (d >= numTenFactoryPresets)
            loadTenUserPreset(names[d - numTenFactoryPresets]);
        else
            loadTenFactoryPreset(d);
    });
}

void EqPage::tenSave(bool asNew)
{
    // A plain save over the current user preset replaces it without asking; everything else asks
    // for a name first.
    if (!asNew && tenPresetKind == 2 && tenUserPresetName.isNotEmpty())
    {
        saveTenPresetAs(tenUserPresetName, true);
        return;
    }
    juce::String suggested = "My TEN preset";
    if (tenPresetKind == 2 && tenUserPresetName.isNotEmpty())
        suggested = tenUserPresetName;
    else if (tenPresetKind == 1 && tenFactoryIndex >= 0 && tenFactoryIndex < numTenFactoryPresets)
        suggested = tenFactoryPresets[tenFactoryIndex].name;
    // The page may be deleted while the dialog is open; the SafePointer then becomes null, and
    // each later callback checks it.
    juce::Component::SafePointer<EqPage> self(this);
    services.askText("SAVE TEN PRESET", "Name this VIRN TEN preset:", suggested, "SAVE", [self](const juce::String& t) {
        if (self == nullptr || t.trim().isEmpty())
            return;
        // Lists the folder again, so the question about replacing rests on the files present now
        // and not on an older list.
        self->refreshUserPresets([self, t] {
            if (self == nullptr)
                return;
            if (self->knownUserPresets.contains(t))
                self->services.confirm("REPLACE PRESET?", "\"" + t + "\" already exists. Replace it?", "REPLACE",
                                       [self, t] {
                                           if (self != nullptr)
                                               self->saveTenPresetAs(t, true);
                                       });
            else
                self->saveTenPresetAs(t, false);
        });
    });
}

void EqPage::afterPresetFilesChanged()
{
    refreshUserPresets([this] {
        if (auto* m = menu())
            m->rebuildRows();
        if (tenPresetBar != nullptr)
            tenPresetBar->repaint();
        repaint();
    });
}

void EqPage::saveTenPresetAs(const juce::String& name, bool replace)
{
    const auto n = name.trim();
    const auto folder = userPresetFolder;
    // The values are taken now, on the message thread; only the writing goes to the worker.
    const auto tree = makeTenPresetTree(model.parameters, n);
    // Taken together with the tree, not when the writing ends: a change made in between then
    // counts as an edit of the saved preset.
    const auto key = tenStateKey(model.parameters);
    jobs.run<juce::String>([folder, n, tree, replace] { return tenfiles::save(folder, n, tree, replace); },
                           [this, n, key](juce::String error) {
                               // An empty string means success; any other text is the message to
                               // show, and the current preset stays as it was.
                               if (error.isNotEmpty())
                               {
                                   services.showStatus(error);
                                   return;
                               }
                               tenPresetKind = 2;
                               tenFactoryIndex = -1;
                               tenUserPresetName = n;
                               tenPresetKey = key;
                               services.showStatus("Saved TEN preset \"" + n + "\"");
                               afterPresetFilesChanged();
                           });
}

void EqPage::tenRename()
{
    if (tenPresetKind != 2 || tenUserPresetName.isEmpty())
        return;
    // Kept by value, because another preset may become current while the dialog is open.
    const auto current = tenUserPresetName;
    juce::Component::SafePointer<EqPage> self(this);
    services.askText("RENAME TEN PRESET", "New name:", current, "RENAME", [self, current](const juce::String& t) {
        if (self == nullptr)
            return;
        const auto folder = self->userPresetFolder;
        self->jobs.run<juce::String>([folder, current, t] { return tenfiles::rename(folder, current, t); },
                                     [self, t](juce::String error) {
                                         if (self == nullptr)
                                             return;
                                         if (error.isNotEmpty())
                                         {
                                             self->services.showStatus(error);
                                             return;
                                         }
                                         self->tenUserPresetName = t.trim();
                                         self->tenPresetKey = tenStateKey(self->model.parameters);
                                         self->services.showStatus("Renamed to \"" + t.trim() + "\"");
                                         self->afterPresetFilesChanged();
                                     });
    });
}

// Applies to user presets only. The name is fixed before the question, so what gets deleted is the
// preset named in the dialog.
void EqPage::tenDelete()
{
    if (tenPresetKind != 2 || tenUserPresetName.isEmpty())
        return;
    const auto name = tenUserPresetName;
    juce::Component::SafePointer<EqPage> self(this);
    services.confirm("DELETE PRESET?", "Delete the VIRN TEN preset \"" + name + "\"? It moves to the Trash.", "DELETE",
                     [self, name] {
                         if (self == nullptr)
                             return;
                         const auto folder = self->userPresetFolder;
                         self->jobs.run<juce::String>([folder, name] { return tenfiles::remove(folder, name); },
                                                      [self, name](juce::String error) {
                                                          if (self == nullptr)
                                                              return;
                                                          self->services.showStatus(
                                                              error.isEmpty() ? "Deleted \"" + name + "\"" : error);
                                                          // After a successful delete no preset is current, so
                                                          // the label falls back to TEN PRESETS and the edited
                                                          // mark goes off. The parameters keep their values.
                                                          if (error.isEmpty())
                                                          {
                                                              self->tenPresetKind = 0;
                                                              self->tenFactoryIndex = -1;
                                                              self->tenUserPresetName = {};
                                                              self->tenPresetKey = {};
                                                          }
                                                          // Runs after a failure too, so the menu shows what
                                                          // is really in the folder.
                                                          self->afterPresetFilesChanged();
                                                      });
                     });
}

void EqPage::showTenPresetMenu(bool show)
{
    auto* m = menu();
    if (m == nullptr)
        return;
    if (!show)
    {
        m->setVisible(false);
        return;
    }
    // Comes before getHeight, so the placement below uses the height of the rebuilt menu.
    m->rebuildRows();
    const int x = tenPresetBar != nullptr ? tenPresetBar->getX() + 30 : 730;
    const int top = tenPresetBar != nullptr ? tenPresetBar->getBottom() + 4 : 46;
    const int h = m->getHeight();
    const int H = getHeight();
    // Hangs the menu under the bar if 8 units stay free below it, otherwise moves it up to end 8
    // above the page's bottom, but not higher than 8. With H 560 and top 46, a height of 300 gives
    // y 46, 520 gives 32 and 550 gives 8.
    const int y = H - 8 >= top + h ? top : (H - h <= 16 ? 8 : H - h - 8);
    m->setBounds(x, y, TenPresetMenu::width, h);
    // In a tall window the bar is pinned where the window shows it; the menu hangs below it there.
    if (!placements.empty() && tenPresetBar != nullptr)
        m->setTransform(tenPresetBar->getTransform());
    m->setVisible(true);
    m->toFront(false);
    // A preset file added or removed on disk shows up once the worker has listed the folder.
    juce::Component::SafePointer<TenPresetMenu> shown(m);
    // The menu is already visible with the names known so far; it may be closed or deleted before
    // the new list arrives, hence both checks.
    refreshUserPresets([shown] {
        if (shown != nullptr && shown->isVisible())
            shown->rebuildRows();
    });
}

juce::String EqPage::tenPresetLabel() const
{
    if (tenPresetKind == 2 && tenUserPresetName.isNotEmpty())
        return tenUserPresetName;
    if (tenPresetKind == 1 && tenFactoryIndex >= 0 && tenFactoryIndex < numTenFactoryPresets)
        return tenFactoryPresets[tenFactoryIndex].name;
    return "TEN PRESETS";
}

// Compares states rather than recording edits, so setting a control back to its loaded value
// clears the mark again. With no current preset the answer is false.
bool EqPage::tenPresetEdited()
{
    return tenPresetKind != 0 && tenPresetKey.isNotEmpty() && tenStateKey(model.parameters) != tenPresetKey;
}

} // namespace virn::ui
