// The CABINET page's IR actions: LOAD IR menus, the arrows, DEFAULT CAB, the VIRIVU 810, the
// cab-type buttons and dropped files. Every load goes through the processor's IR services.
#include "ui/pages/cab/CabPage.h"

#include "processor/interfaces/EditorModel.h"
#include "rig/PedalOrderEdit.h"
#include "storage/ContentFolders.h"
#include "storage/PlainFile.h"
#include "ui/panels/ContentLibrary.h"

#include <map>

namespace virn::ui
{
namespace
{
// Both LOAD IR file choosers filter with these patterns. Dropped files are tested by
// matchesContentPattern instead, so a new format has to be considered in both places.
const juce::String irPatterns = "*.wav;*.aif;*.aiff;*.flac";
// loadVirivu810 passes these names to resolveFactoryContent, the dynamic for mic 1 and the ribbon
// for mic 2, so they have to change together with the factory files.
const char* const virivuDynamic = "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav";
const char* const virivuRibbon = "VIRN Bass 8x10 - Ribbon (VIRN original, CC0).wav";

// Compares full paths, not bare file names, and returns the first match or -1. Callers test for a
// negative result before doing arithmetic with the index.
int indexIgnoringCase(const juce::Array<juce::File>& list, const juce::File& file)
{
    const auto path = file.getFullPathName();
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference(i).getFullPathName().equalsIgnoreCase(path))
            return i;
    return -1;
}
} // namespace

// The factory IRs in the IR menu's order: packs by key in code-point order ("Cabs" for names
// without " - "), each pack in factory order.
juce::Array<juce::File> factoryIrStepList()
{
    // compare goes by character value, so capitals sort before small letters: a pack "Zeta" comes
    // before a pack "alpha".
    struct CodePointOrder
    {
        bool operator()(const juce::String& a, const juce::String& b) const { return a.compare(b) < 0; }
    };
    std::map<juce::String, juce::Array<juce::File>, CodePointOrder> packs;
    for (const auto& file : listFactoryContent(Library::Kind::irs))
    {
        // The pack key is the text before the first " - ": "VIRN Bass 8x10 - Dynamic (...)" goes
        // into "VIRN Bass 8x10", and a second separator later in the name changes nothing.
        const auto name = file.getFileNameWithoutExtension();
        const auto key = name.contains(" - ") ? name.upToFirstOccurrenceOf(" - ", false, false) : juce::String("Cabs");
        packs[key].add(file);
    }
    juce::Array<juce::File> list;
    for (auto& [key, files] : packs)
        list.addArray(files);
    return list;
}

// The shared load path of the menus and dropped files. An empty error string is the sign of
// success, so exactly one of the two texts is shown. Note that the two load calls take mic and
// file in opposite order.
void CabPage::loadInto(int cab, int mic, const juce::File& file, const juce::String& successText)
{
    juce::String error;
    if (cab == 1)
        model.cabinets().loadCabBIr(error, file, mic);
    else
        model.cabinets().loadCabIr(error, mic, file);
    services.showStatus(error.isNotEmpty() ? error : successText);
}

// The returned function may be called after the page is gone. The SafePointer turns null when the
// component is deleted, and the text is then dropped.
std::function<void(const juce::String&)> CabPage::notRememberedSayer()
{
    juce::Component::SafePointer<CabPage> self(this);
    return [self](const juce::String& text) {
        if (self != nullptr)
            self->services.showStatus(text);
    };
}

void CabPage::loadIr(int mic)
{
    // The cab is fixed at the moment of the press and copied into the callbacks, so switching the
    // edited cab while the menu or file chooser is open does not redirect the load.
    const int cab = targetCab();
    model.chain().logEvent("USER pressed LOAD IR (" + juce::String(cab == 1 ? "CAB B " : "CAB A ") + "mic "
                           + juce::String(mic + 1) + ")");
    juce::Component::SafePointer<CabPage> self(this);
    auto pick = [self, cab, mic](const juce::File& file) {
        if (self == nullptr)
            return;
        self->model.chain().logEvent("USER picked IR from LOAD IR: " + file.getFileName());
        self->loadInto(cab, mic, file,
                       "IR loaded on " + juce::String(cab == 1 ? "CAB B " : "") + "mic " + juce::String(mic + 1) + ": "
                           + file.getFileName());
    };
    // Holds its own copy of pick, because the user may choose a file long after loadIr has
    // returned.
    auto browse = [self, pick] {
        if (self != nullptr)
            self->services.chooseFile("Load an impulse response (.wav)", irPatterns, pick);
    };
    // The menu opens at the mic's own button where there is one, otherwise at the page itself.
    auto* target = curLoadIrButtons[mic] != nullptr ? static_cast<juce::Component*>(curLoadIrButtons[mic]) : this;
    Library::showMenu(*target, Library::Kind::irs, pick, browse, {}, {}, notRememberedSayer());
}

// Goes to CAB B, mic 1, whatever cab the page is editing, unlike loadIr, which asks targetCab.
// dualLoadIrButton is dereferenced unchecked, so it must exist before this is called.
void CabPage::loadIrB()
{
    juce::Component::SafePointer<CabPage> self(this);
    auto pick = [self](const juce::File& file) {
        if (self != nullptr)
            self->loadInto(1, 0, file, "IR loaded on CAB B: " + file.getFileName());
    };
    auto browse = [self, pick] {
        if (self != nullptr)
            self->services.chooseFile("Load an impulse response for CAB B (.wav)", irPatterns, pick);
    };
    Library::showMenu(*dualLoadIrButton, Library::Kind::irs, pick, browse, {}, {}, notRememberedSayer());
}

// Works in two stages: first it chooses a list, a start index and a number of tries, then it loads
// candidates from there until one succeeds. An own file walks its folder; everything else walks
// the factory list.
void CabPage::stepIr(int mic, int direction)
{
    const int cab = targetCab();
    const auto current = currentIr(cab, mic);
    const int step = direction < 0 ? -1 : 1;

    // The files the arrow walks, where it starts, and how many it may try: every one but the
    // current IR, in the arrow's direction.
    juce::Array<juce::File> list;
    int first = -1, tries = 0;
    // An IR counts as the user's own when the file still exists, is not factory content and does
    // not sit in a folder named "VIRN-builtin". A deleted own file therefore steps through the
    // factory list.
    const bool ownFile = current != juce::File() && current.existsAsFile()
                         && !isFactoryContentFile(Library::Kind::irs, current)
                         && current.getParentDirectory().getFileName() != "VIRN-builtin";
    if (ownFile)
    {
        const auto userFolder = getUserIrFolder();
        // A file anywhere below the user IR folder uses the list made from that folder, not from
        // its own subfolder. Files from elsewhere use their parent folder.
        const auto folder = liesWithin(current, userFolder) ? userFolder : current.getParentDirectory();
        list = listIrFilesIn(folder);
        const int i = indexIgnoringCase(list, current);
        // With no second file to go to, or when the current one is not listed, first stays -1 and
        // the factory list below takes over.
        if (i >= 0 && list.size() >= 2)
        {
            // Adding the size keeps the left side from going negative: index 0 with step -1 in a
            // list of 5 gives 4.
            first = (i + step + list.size()) % list.size();
            tries = list.size() - 1;
        }
    }
    if (first < 0)
    {
        list = factoryIrStepList();
        const int n = list.size();
        if (n > 0)
        {
            // The path is tried first, then the bare file name, which still finds the place of a
            // factory IR recorded under another path.
            int i = indexIgnoringCase(list, current);
            if (i < 0 && current != juce::File())
                for (int k = 0; k < n && i < 0; ++k)
                    if (list.getReference(k).getFileName() == current.getFileName())
                        i = k;
            // When the current IR is not in the list, NEXT starts at the first entry and PREV at
            // the last, and all n entries may be tried. Otherwise the current one is left out,
            // giving n - 1 tries.
            first = i < 0 ? (step < 0 ? n - 1 : 0) : ((i + step) % n + n) % n;
            tries = i < 0 ? n : n - 1;
        }
    }
    const juce::File next = first >= 0 ? list[first] : juce::File();
    model.chain().logEvent("USER pressed IR " + juce::String(direction < 0 ? "PREV" : "NEXT") + " arrow (mic "
                           + juce::String(mic + 1) + "): " + next.getFileName());
    if (next == juce::File())
    {
        services.showStatus("No factory IRs installed");
        return;
    }

    // A file that does not load (a Mac's "._" twin of an IR, notes saved as .wav) is passed
    // over for the next one: stopping there, the arrow would try it again on every press and
    // never get past it. The mic keeps its IR when nothing loads; the first failure is shown.
    juce::String firstError;
    // Time limit in milliseconds for a run of failing files. It is checked after a failed load, so
    // one candidate is tried in any case and a slow load is not cut short.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    for (int k = 0; k < tries; ++k)
    {
        // The remainder of a negative number is negative in C++, hence the second wrap: first 0, k
        // 2, step -1 and size 5 give -2, which becomes 3.
        const auto& candidate = list.getReference(((first + k * step) % list.size() + list.size()) % list.size());
        juce::String error;
        if (cab == 1)
            model.cabinets().loadCabBIr(error, candidate, mic);
        else
            model.cabinets().loadCabIr(error, mic, candidate);
        if (error.isEmpty())
        {
            services.showStatus("IR loaded on mic " + juce::String(mic + 1) + ": " + candidate.getFileName());
            return;
        }
        if (firstError.isEmpty())
            firstError = error;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            break;
    }
    services.showStatus(firstError);
}

// Going back requires both that CAB A plays the built-in IRs and that a cab is remembered. In
// other cases the default cab is loaded.
void CabPage::toggleDefaultCab()
{
    juce::String message;
    if (model.cabinets().cabAPlaysBuiltinIrs() && model.cabinets().hasRememberedGuitarCab())
    {
        model.cabinets().restoreGuitarCab();
        message = "Your IR is back";
    }
    else if (model.cabinets().loadDefaultCab(true))
    {
        // Asked after the load. With nothing remembered the message stays empty and the status
        // line is left alone.
        if (model.cabinets().hasRememberedGuitarCab())
            message = "Built-in cab loaded. Press DEFAULT CAB again to get your IR back";
    }
    else
    {
        message = "No default cab IRs in this build";
    }
    if (message.isNotEmpty())
        services.showStatus(message);
}

// Loads into both mics of CAB A, whichever cab is being edited. One failed mic is tolerated and
// reported; the cab is switched on and set to stereo if at least one IR loaded.
void CabPage::loadVirivu810()
{
    juce::String errors[2];
    model.cabinets().loadCabIr(errors[0], 0, resolveFactoryContent(Library::Kind::irs, virivuDynamic));
    model.cabinets().loadCabIr(errors[1], 1, resolveFactoryContent(Library::Kind::irs, virivuRibbon));
    if (errors[0].isNotEmpty() && errors[1].isNotEmpty())
    {
        // Neither IR is there: say so instead of announcing a cab that does not play.
        services.showStatus("VIRIVU 810 bass cab not loaded: " + errors[0]);
        return;
    }
    setParam("cabOn", 1.0f);
    setParam("cabStereo", 1.0f);
    // Past the early return at most one error is set, so this picks the one that failed, or an
    // empty text when both loaded.
    const auto& failed = errors[0].isNotEmpty() ? errors[0] : errors[1];
    services.showStatus(failed.isEmpty() ? juce::String("VIRIVU 810 bass cab loaded (VIRN 8x10: dynamic L / ribbon R)")
                                         : "VIRIVU 810 bass cab loaded on one mic only: " + failed);
}

// CAB B just gets its parameter. On CAB A, user IRs recognised by name as bass cabs are cleared
// first, while other user IRs stay loaded over the new type.
void CabPage::selectCabType(int cab, int type)
{
    if (cab == 1)
    {
        setParam("cabBType", float(type));
        return;
    }
    const auto view = model.cabinets().cabIrView(0);
    for (int mic = 0; mic < 2; ++mic)
        if (view.userIr[mic] && isBassCabName(view.irPath[mic]))
            model.cabinets().clearCabIr(mic);
    setParam("cabType", float(type));
}

// Returns true once the file matches the IR patterns, even if loading it then fails, because
// loadInto has already shown the error. False means the file was not taken.
bool CabPage::fileDropped(const juce::File& file, juce::Point<int> at)
{
    if (!matchesContentPattern(Library::Kind::irs, file))
        return false;
    int cab = targetCab();
    const bool dual = paramValue("cabBOn") > 0.5f;
    // In the dual view a drop on a cab picture, widened by 8 on each side, selects that cab. The
    // loop does not stop at a hit, so CAB B wins where both areas overlap.
    if (dual && at.x < 818)
        for (int c = 0; c < 2; ++c)
        {
            const auto type = cabgeo::clampType(paramValue(c == 1 ? "cabBType" : "cabType"));
            const auto r = cabgeo::cabRect(true, c, type).expanded(8.0f);
            const juce::Point<float> p(float(at.x), float(at.y));
            if (p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom())
            {
                cab = c;
                if (editCab != c)
                {
                    editCab = c;
                    refreshFromState();
                    repaint();
                }
            }
        }
    const auto view = model.cabinets().cabIrView(cab);
    // The automatic choice is mic 2 only when mic 1 has a user IR and mic 2 has none. With both
    // filled, mic 1 is replaced.
    const int automatic = view.userIr[0] && !view.userIr[1] ? 1 : 0;
    int mic = automatic;
    // From x 818 on, the height picks the mic; in the single view x 401 to 817 means mic 2.
    // Elsewhere the automatic choice holds: a drop at x 200 goes to mic 2 if only mic 1 has an IR.
    if (at.x >= 818)
        mic = at.y >= 345 ? 1 : 0;
    else if (!dual && at.x >= 401)
        mic = 1;
    model.chain().logEvent("USER dropped IR on the CAB page (mic " + juce::String(mic + 1)
                           + "): " + file.getFileName());
    loadInto(cab, mic, file, "IR loaded on mic " + juce::String(mic + 1) + ": " + file.getFileName());
    return true;
}

} // namespace virn::ui
