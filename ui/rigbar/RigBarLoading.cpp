// Putting rigs into the processor and keeping the sound as a user rig. After a save the rig's
// loudness is measured on the processor's worker (16 s of audio rendered offline) and written
// back into the file; a user rig whose stored gain came from an older measurement is measured
// again on load. Answers arrive on the message thread. A measurement that has begun ends with
// the file and the processor's gain even when the window was closed meanwhile: it outlives the
// bar, not the processor.
#include "processor/interfaces/EditorModel.h"
#include "rig/FactoryRig.h"
#include "rig/RigTreeKeys.h"
#include "storage/BoundedXml.h"
#include "storage/UserDataStore.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"

#include <algorithm>
#include <new>

namespace virn::ui
{

namespace
{
const juce::String dot = juce::String::fromUTF8("  \xc2\xb7  ");
// The status line of a save stays up this long before the measurement starts.
constexpr int measureDelayMs = 120;

// True while the rig file still holds the tree that was saved under the name. A save over it
// since (from this bar or another instance on the same user folder) comes with its own
// measurement; the gain of the older sound written back with its tree would undo that save.
bool fileStillHolds(const juce::File& file, const juce::String& rigName, const juce::ValueTree& saved)
{
    if (!file.existsAsFile())
        return false;
    const auto onDisk = readBoundedValueTree(file);
    if (!onDisk.isValid())
        return false;
    try
    {
        auto expected = saved.createCopy();
        expected.setProperty("name", rigName.trim(), nullptr);
        const auto want = expected.createXml();
        const auto have = onDisk.createXml();
        return want != nullptr && have != nullptr && want->isEquivalentTo(have.get(), false);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// The rig the processor plays, as the bar publishes it: what a closed window's bar would show.
bool playsUserRig(EditorModel& model, const juce::String& rigName, const juce::File& file)
{
    const auto& state = model.parameters.state;
    const auto stateFile = state.getProperty("rigFile").toString();
    return state.getProperty("rigKind").toString() == "user" && state.getProperty("rigName").toString() == rigName
           && (stateFile.isEmpty() || file == juce::File() || stateFile == file.getFileName());
}

} // namespace

bool RigBar::loadUser(const juce::String& rigName, const juce::File& given)
{
    stepNote.clear();
    // A file that holds XML but no rig is refused here too: the processor would refuse it, and
    // the bar would name it while the previous rig plays on.
    const auto file = given != juce::File() ? given : findPresetFile(rigsDir(), rigName, ".virnrig");
    const auto tree = file != juce::File() ? readBoundedValueTree(file) : juce::ValueTree();
    if (!tree.isValid() || !tree.hasType("VIRN_RIG"))
    {
        host.showToast("Couldn't read rig \"" + rigName + "\"");
        return false;
    }
    // The bar names the rig at once, as callers that say more after it (an import) expect; the
    // problems the load met come with its answer, and the edited mark settles again then, with
    // the rig's files in place.
    juce::Component::SafePointer<RigBar> safe(this);
    auto answered = std::make_shared<bool>(false);
    model.rigs().applyUserRigAsync(tree, [safe, rigName, file, tree, answered](const juce::String& message) {
        *answered = true;
        if (safe == nullptr)
            return;
        if (rigInt(tree.getProperty("matchV"), 1) <= 1 && rigNumber(tree.getProperty("matchDb", 0.0)) > 0.0)
            safe->remeasureStale(rigName, file, tree.createCopy());
        safe->setLoadedIdentity(RigKind::user, rigName, -1, file);
        if (message.isNotEmpty())
            safe->host.showToast(message);
    });
    if (!*answered)
    {
        setLoadedIdentity(RigKind::user, rigName, -1, file);
        host.showToast("RIG: " + rigName);
    }
    return true;
}

void RigBar::DelayedCall::timerCallback()
{
    stopTimer();
    auto now = std::move(call);
    call = nullptr;
    if (now)
        now();
    done = true;
}

void RigBar::callAfter(int milliseconds, std::function<void()> call)
{
    // Calls that have run are dropped here; the one running now (not yet done) stays.
    delayedCalls.erase(std::remove_if(delayedCalls.begin(), delayedCalls.end(), [](const auto& c) { return c->done; }),
                       delayedCalls.end());
    auto& next = delayedCalls.emplace_back(std::make_unique<DelayedCall>());
    next->call = std::move(call);
    next->startTimer(milliseconds);
}

void RigBar::remeasureStale(const juce::String& rigName, const juce::File& file, const juce::ValueTree& tree)
{
    juce::Component::SafePointer<RigBar> safe(this);
    // A factory rig may carry the name of a player's own rig: the bar shows this rig only while
    // it shows a user rig of that name.
    callAfter(measureDelayMs, [safe, rigName, file, tree] {
        if (safe == nullptr || !safe->showsUserRig(rigName, file))
            return;
        const auto stored = float(rigNumber(tree.getProperty("matchDb", 0.0)));
        auto& model = safe->model;
        model.rigs().remeasureLoadedRigAsync(tree, [safe, &model, rigName, file, stored](const RigLevel& level) {
            // Only a real measurement may lower the gain, and only of the rig still shown.
            const bool shown = safe != nullptr ? safe->showsUserRig(rigName, file) : playsUserRig(model, rigName, file);
            if (!shown || !level.measured)
                return;
            if (stored > level.gainDb)
                model.rigs().setMatchDb(level.gainDb);
        });
    });
}

void RigBar::loadFactory(int index)
{
    stepNote.clear();
    const auto& rigs = factoryRigs();
    if (index < 0 || size_t(index) >= rigs.size())
        return;
    if (kind != RigKind::factory || index != factoryIndex || !baselineRig.isValid())
    {
        host.loadFactoryRig(index);
        setLoadedIdentity(RigKind::factory, rigs[size_t(index)].name, index);
        return;
    }
    juce::String message;
    model.rigs().applyRigTree(message, baselineRig);
    baseline = model.rigs().rigSnapshotKey();
    dirty = false;
    settleTicksLeft = settleTicksAfterLoad;
    publishIdentity();
    repaint();
    host.showToast(message.isNotEmpty() ? message : "RIG: " + name + dot + "back to the saved settings");
}

void RigBar::saveAs()
{
    juce::String proposed = "My Rig", prompt = "Name this rig:";
    if (kind == RigKind::factory || kind == RigKind::artist)
    {
        proposed = name + " (mine)";
        prompt = "Factory rigs are read-only. Name your copy:";
    }
    else if (kind == RigKind::user)
        proposed = name + " 2";
    juce::Component::SafePointer<RigBar> safe(this);
    host.getNameDialog().ask("SAVE RIG AS", prompt, proposed, true, "SAVE", false, [safe](const juce::String& typed) {
        if (safe == nullptr)
            return;
        const auto text = plainPresetName(typed);
        // A rig file of another name (a copy made in a file manager) may hold the name: that rig
        // is the one the name means, so it is asked about and replaced in its own file. A second
        // file of the name would list as a second rig of one name.
        const auto legal = rigsDir().getChildFile(legalPresetName(text) + ".virnrig");
        auto into = findPresetFile(rigsDir(), text.trim(), ".virnrig");
        if (into == legal)
            into = juce::File();
        if (into == juce::File() && !presetExists(rigsDir(), text, ".virnrig"))
        {
            safe->doSave(text, false);
            return;
        }
        // Names that share a file name share the file: the question names the rig it holds, which
        // is the one replaced.
        auto held = into != juce::File() ? text.trim() : presetNameInFileOf(rigsDir(), text, ".virnrig");
        if (held.isEmpty())
            held = text;
        safe->host.getNameDialog().ask("REPLACE RIG?", "A rig called \"" + held + "\" already exists. Replace it?", {},
                                       false, "REPLACE", true, [safe, text, into](const juce::String&) {
                                           if (safe != nullptr)
                                               safe->doSave(text, true, into);
                                       });
    });
}

void RigBar::saveInPlace()
{
    // A rig read from a file of another name (a copy beside the rig its name finds) goes back
    // into that file, not over the other rig.
    doSave(name, true, loadedRigFile());
}

void RigBar::doSave(const juce::String& rigName, bool replace, const juce::File& into)
{
    auto tree = model.rigs().makeSettledRigTree(rigName);
    // The gain the rig writer puts in belongs to the sound played before; it counts as measured
    // only once the measurement below has written its own. A file whose measurement never ran
    // (the window closed first, the render failed) is then measured again when it is loaded.
    tree.removeProperty("matchV", nullptr);
    if (const auto error = savePresetTree(rigsDir(), rigName, ".virnrig", tree, replace, into); error.isNotEmpty())
    {
        host.showToast(error);
        return;
    }
    const auto file = into != juce::File() && into.getParentDirectory() == rigsDir()
                          ? into
                          : rigsDir().getChildFile(legalPresetName(rigName) + ".virnrig");
    setLoadedIdentity(RigKind::user, rigName, -1, file);
    baselineRig = tree.createCopy();
    host.showToast("Saved rig \"" + rigName + "\"" + dot + "matching loudness...");
    matchLoudnessAfterSave(rigName, file, tree);
}

void RigBar::matchLoudnessAfterSave(const juce::String& rigName, const juce::File& file, const juce::ValueTree& tree)
{
    juce::Component::SafePointer<RigBar> safe(this);
    callAfter(measureDelayMs, [safe, rigName, file, tree] {
        if (safe == nullptr)
            return;
        auto& model = safe->model;
        model.rigs().measureRigLevelAsync(tree, [safe, &model, rigName, file, tree](const RigLevel& level) {
            // A failed render proves nothing about the rig: the file keeps what it has.
            if (!level.measured)
            {
                if (safe != nullptr)
                    safe->host.showToast("MATCH: \"" + rigName + "\" could not be measured (" + level.failure + ")");
                return;
            }
            auto measured = tree.createCopy();
            measured.setProperty("matchDb", double(level.gainDb), nullptr);
            measured.setProperty("matchV", 2, nullptr);
            if (fileStillHolds(file, rigName, tree))
                savePresetTree(rigsDir(), rigName, ".virnrig", measured, true, file);
            if (safe == nullptr)
            {
                if (playsUserRig(model, rigName, file))
                    model.rigs().setMatchDb(level.gainDb);
                return;
            }
            auto& bar = *safe;
            if (bar.showsUserRig(rigName, file))
            {
                bar.model.rigs().setMatchDb(level.gainDb);
                if (!bar.dirty)
                {
                    bar.baseline = bar.model.rigs().rigSnapshotKey();
                    bar.dirty = false;
                    bar.settleTicksLeft = settleTicksAfterLoad;
                    bar.publishIdentity();
                    bar.repaint();
                }
            }
            bar.host.showToast("MATCH: \"" + rigName + "\" measured " + juce::String(level.loudness, 1) + " LUFS  ->  "
                               + (level.gainDb >= 0.0f ? "+" : "") + juce::String(level.gainDb, 1) + " dB");
        });
    });
}

} // namespace virn::ui
